#pragma once
// What the certificate targets share: a front over the OpenSSL provider, and the
// data a loaded certificate gives compared with what its DER form gives when it is
// loaded again as a public certificate.
#include "dfe_ssl/dfe_ssl.h"
#include "fuzz.h"

namespace fuzz {

inline TDFeSSL& FrenteOpenSSL() {
  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL();  // the process's for its lifetime
    s->SetSSLCryptLib(cryOpenSSL);
    return s;
  }();
  return *ssl;
}

// The certificate the front holds, reloaded from its DER form into another front,
// gives the same data.
inline void MesmosDadosDoDER(TDFeSSL& ssl) {
  const TDadosCertificado dados = ssl.DadosCertificado();
  FUZZ_CHECK(!dados.DERBase64().empty());
  TDFeSSL outra;
  outra.SetSSLCryptLib(cryOpenSSL);
  FUZZ_CHECK(outra.CarregarCertificadoPublico(dados.DERBase64()));
  const TDadosCertificado& de_novo = outra.DadosCertificado();
  FUZZ_CHECK(de_novo.NumeroSerie() == dados.NumeroSerie());
  FUZZ_CHECK(de_novo.ThumbPrint() == dados.ThumbPrint());
  FUZZ_CHECK(de_novo.SubjectName() == dados.SubjectName());
  FUZZ_CHECK(de_novo.IssuerName() == dados.IssuerName());
  FUZZ_CHECK(de_novo.CNPJ() == dados.CNPJ());
  FUZZ_CHECK(de_novo.RazaoSocial() == dados.RazaoSocial());
  FUZZ_CHECK(de_novo.DataVenc() == dados.DataVenc());
  FUZZ_CHECK(de_novo.DataInicioValidade() == dados.DataInicioValidade());
  FUZZ_CHECK(de_novo.DERBase64() == dados.DERBase64());
}

}  // namespace fuzz
