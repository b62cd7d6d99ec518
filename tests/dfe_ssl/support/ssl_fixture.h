#pragma once
// Shared pieces of the secure-transport tests: the certificates most tests use and a
// check of an exception's exact text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exceptions.h"
#include "support/pki.h"

namespace ssltest {

inline constexpr const char* kSenha = "S3nh@-do-Certificado";
inline constexpr const char* kCNPJ = "11222333000181";
inline constexpr const char* kRazao = "VELMORA COMERCIO DE TESTE LTDA";

// The e-CNPJ of the shop, issued once per process by the shared authority.
inline const testpki::Certificado& CertificadoLoja() {
  static const testpki::Certificado cert = testpki::Autoridade::Padrao().Emitir(testpki::ECNPJ(kRazao, kCNPJ));
  return cert;
}

inline const std::string& PfxLoja() {
  static const std::string pfx = testpki::Pkcs12(CertificadoLoja(), kSenha);
  return pfx;
}

// The message of the exception the call raises, as EDUDeDFeException; a call that
// raises nothing, or something else, fails the test.
inline std::string MensagemDe(const std::function<void()>& chamada) {
  try {
    chamada();
  } catch (const EDUDeDFeException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return "";
  }
  ADD_FAILURE() << "nothing was raised";
  return "";
}

}  // namespace ssltest
