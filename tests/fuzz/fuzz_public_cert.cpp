// fuzz-seeds: tests/fuzz/seeds/certificado/*
// The certificate a signed document carries (its X509Certificate), loaded as the
// signature verifier loads it. The first byte says what the rest is: even, the DER
// bytes, which the target puts into Base64 (in lines when the second bit is set);
// odd, the element's text as it stands. It loads or is refused; a loaded certificate
// gives its data (the ICP-Brasil CNPJ or CPF read from its names) and its DER form,
// loaded again, gives the same.
#include "base/base64.h"
#include "certificado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t forma = in.Byte();
  const std::string_view resto = in.Rest();
  std::string texto;
  if (forma & 1)
    texto = std::string(resto);
  else
    texto = forma & 2 ? base::EncodeBase64Lines(resto) : base::EncodeBase64(resto);

  TDFeSSL& ssl = fuzz::FrenteOpenSSL();
  bool lido = false;
  FUZZ_CHECK(fuzz::Quietly([&] { lido = ssl.CarregarCertificadoPublico(texto); }));
  if (lido) {
    fuzz::MesmosDadosDoDER(ssl);
    fuzz::Quietly([&] { ssl.ValidarCNPJCertificado("12345678000195"); });
  }
  ssl.DescarregarCertificado();
  return 0;
}
