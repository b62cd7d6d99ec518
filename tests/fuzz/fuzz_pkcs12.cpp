// fuzz-seeds: tests/fuzz/seeds/pkcs12/*
// The certificate file (PKCS#12) a user points the program at, or that a download
// brings, loaded by the OpenSSL provider: the first byte picks the password, the rest
// is the file. It loads or fails with a clear error; a loaded certificate gives its
// data (serial, thumbprint, names, validity, the CNPJ of its ICP-Brasil names), the
// same its DER form gives loaded on its own, and the CNPJ check of a document answers
// or refuses clearly.
#include <array>

#include "certificado.h"

namespace {

// The test files' password ("1234"), none, a wrong one, and one beyond ASCII.
constexpr std::array<const char*, 4> kSenhas = {"1234", "", "errada", "s\xC3\xA9nh\xC3\xA3"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const char* senha = kSenhas[in.Pick(kSenhas.size())];
  TDFeSSL& ssl = fuzz::FrenteOpenSSL();
  ssl.SetSenha(senha);
  ssl.SetDadosPFX(std::string(in.Rest()));
  if (fuzz::Quietly([&] { ssl.CarregarCertificado(); })) {
    FUZZ_CHECK(ssl.CertificadoLido());
    fuzz::MesmosDadosDoDER(ssl);
    fuzz::Quietly([&] { ssl.ValidarCNPJCertificado("12345678000195"); });
  } else {
    FUZZ_CHECK(!ssl.CertificadoLido());
  }
  ssl.DescarregarCertificado();
  return 0;
}
