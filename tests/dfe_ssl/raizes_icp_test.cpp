// The ICP-Brasil roots the program carries are exactly the six published ones, and the
// store the HTTPS transport checks servers against trusts each of them.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dfe_ssl/openssl/confianca.h"
#include "support/pki.h"

namespace {

std::string ImpressaoSha256(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  X509_digest(cert, EVP_sha256(), digest, &tamanho);
  std::string texto;
  for (unsigned int i = 0; i < tamanho; ++i) {
    char par[4];
    std::snprintf(par, sizeof par, i ? ":%02X" : "%02X", digest[i]);
    texto += par;
  }
  return texto;
}

std::vector<X509*> Raizes() {
  const std::string pem = DUDeOpenSSLConfianca::RaizesICPBrasilPem();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::vector<X509*> raizes;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) raizes.push_back(cert);
  BIO_free(bio);
  return raizes;
}

TEST(RaizesICPBrasil, SaoAsSeisPublicadasPeloITI) {
  const std::vector<std::string> esperadas = {
      "CA:A5:3F:C6:09:1C:69:51:88:7C:97:6E:37:8F:6E:F8:9A:A6:37:7C:55:D9:7B:64:75:42:2B:71:ED:7E:9B:17",  // v5
      "3B:DB:9B:50:93:52:F1:D3:D7:1C:2B:F6:4D:9A:38:A4:E6:CE:BD:A2:78:09:D7:7F:7A:C4:76:CB:DE:6E:31:4A",  // v6
      "56:57:E7:05:80:EB:67:89:83:F3:ED:7D:FC:E0:91:D8:4C:AE:65:49:38:9A:47:FC:CD:A8:D0:E4:DC:2C:F5:76",  // v7
      "6E:0B:FF:06:9A:26:99:4C:15:DE:2C:48:88:CC:54:AF:84:88:2E:54:95:B7:FB:F6:6B:E9:CC:FF:EC:74:89:F6",  // v10
      "14:06:71:00:58:18:0F:A4:08:1A:AB:3F:24:6F:17:02:42:9C:55:2A:11:FA:31:43:B8:4C:88:CB:3A:B8:E5:E7",  // v11
      "D8:47:8E:37:CE:19:C6:90:CF:65:73:81:E6:8F:E6:00:E4:E1:A0:42:53:68:30:F0:68:47:E0:3E:55:4C:4B:01",  // v12
  };
  std::vector<std::string> lidas;
  for (X509* cert : Raizes()) {
    lidas.push_back(ImpressaoSha256(cert));
    X509_free(cert);
  }
  EXPECT_EQ(lidas, esperadas);
}

// The store the HTTPS transport checks servers against holds the six roots on its own:
// the system's authorities (a folder with none here; Debian's holds none of these) and
// a file of extra ones play no part. A root whose key OpenSSL can read is trusted as a
// chain of its own (the check is of trust, not of dates); v7's key algorithm is one
// OpenSSL does not know, so no chain can end there yet, but the store holds it.
TEST(RaizesICPBrasil, OArmazemDoTransporteConfiaEmCadaUma) {
  testpki::PastaTemporaria semAutoridades;
  std::string erro;
  X509_STORE* armazem = DUDeOpenSSLConfianca::NovoArmazem((semAutoridades.Caminho() / "nenhum.pem").string(),
                                                          semAutoridades.Caminho().string(), "", erro);
  ASSERT_NE(armazem, nullptr) << erro;
  std::vector<std::string> guardadas;
  STACK_OF(X509_OBJECT)* objetos = X509_STORE_get0_objects(armazem);
  for (int i = 0; i < sk_X509_OBJECT_num(objetos); ++i)
    if (X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objetos, i))) guardadas.push_back(ImpressaoSha256(cert));

  std::vector<std::string> raizes;
  int confiaveis = 0;
  for (X509* raiz : Raizes()) {
    raizes.push_back(ImpressaoSha256(raiz));
    if (X509_get0_pubkey(raiz)) {
      SCOPED_TRACE(raizes.back());
      X509_STORE_CTX* contexto = X509_STORE_CTX_new();
      ASSERT_EQ(X509_STORE_CTX_init(contexto, armazem, raiz, nullptr), 1);
      X509_VERIFY_PARAM_set_flags(X509_STORE_CTX_get0_param(contexto), X509_V_FLAG_NO_CHECK_TIME);
      EXPECT_EQ(X509_verify_cert(contexto), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(contexto));
      X509_STORE_CTX_free(contexto);
      ++confiaveis;
    }
    X509_free(raiz);
  }
  ERR_clear_error();  // what reading v7's key left behind
  std::sort(guardadas.begin(), guardadas.end());
  std::sort(raizes.begin(), raizes.end());
  EXPECT_EQ(guardadas, raizes);
  EXPECT_EQ(raizes.size(), 6u);
  EXPECT_EQ(confiaveis, 5);
  X509_STORE_free(armazem);
}

}  // namespace
