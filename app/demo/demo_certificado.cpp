/*
 * Builds a self-signed RSA-2048 certificate and packs it with its key into PKCS#12 bytes using
 * OpenSSL. Each OpenSSL object is held in a Ptr, so it is freed on every exit, including the
 * throws. Each failing step throws through Falha with that step's name.
 */
#include "app/demo/demo_certificado.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <type_traits>

#include "base/exceptions.h"

namespace app::demo {
namespace {

// A unique_ptr whose deleter is the free function itself, wrapped as an empty type, so each Ptr
// holds only the pointer.
template <typename T, void (*Free)(T*)>
using Ptr = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

[[noreturn]] void Falha(const char* etapa) {
  throw base::Exception(std::string("Certificado de demonstração: falha em ") + etapa);
}

// A length of -1 makes OpenSSL measure the value up to its terminating null. Position -1 appends
// the entry, so the fields land in the order of the calls.
void Nome(X509_NAME* nome, const char* campo, const std::string& valor) {
  if (X509_NAME_add_entry_by_txt(nome, campo, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(valor.c_str()),
                                 -1, -1, 0) != 1)
    Falha("o nome do titular");
}

void Extensao(X509* cert, int nid, const char* valor) {
  X509V3_CTX ctx;
  // The certificate is both issuer and subject in the context, since it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Ptr<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) Falha("uma extensão");
}

}  // namespace

std::string GerarCertificadoDemo(const std::string& nome, const std::string& cnpj, const std::string& senha,
                                 std::int64_t inicio, std::int64_t fim) {
  Ptr<EVP_PKEY, EVP_PKEY_free> chave(EVP_RSA_gen(2048));
  if (!chave) Falha("a chave RSA");
  Ptr<X509, X509_free> cert(X509_new());
  // The version value 2 stands for X.509 v3, which the extensions added below need.
  if (!cert || X509_set_version(cert.get(), 2) != 1) Falha("o certificado");
  unsigned char serie[16];
  if (RAND_bytes(serie, sizeof serie) != 1) Falha("o número de série");
  // Clearing the top bit keeps the 128-bit serial positive, since ASN.1 integers are signed.
  serie[0] &= 0x7F;
  Ptr<BIGNUM, BN_free> numero(BN_bin2bn(serie, sizeof serie, nullptr));
  if (!numero || !BN_to_ASN1_INTEGER(numero.get(), X509_get_serialNumber(cert.get()))) Falha("o número de série");
  if (!ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>(inicio)) ||
      !ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>(fim)))
    Falha("a validade");
  X509_NAME* titular = X509_get_subject_name(cert.get());
  Nome(titular, "C", "BR");
  Nome(titular, "O", "Velmora NFC-e Sync - demonstração");
  Nome(titular, "CN", nome + ":" + cnpj);
  // Setting the issuer equal to the subject makes the certificate self-signed.
  if (X509_set_issuer_name(cert.get(), titular) != 1 || X509_set_pubkey(cert.get(), chave.get()) != 1)
    Falha("o certificado");
  Extensao(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  Extensao(cert.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
  Extensao(cert.get(), NID_ext_key_usage, "clientAuth,emailProtection");
  // Signing comes after every field and extension, because the signature covers them.
  if (X509_sign(cert.get(), chave.get(), EVP_sha256()) <= 0) Falha("a assinatura do certificado");

  Ptr<PKCS12, PKCS12_free> p12(
      PKCS12_create(senha.c_str(), nome.c_str(), chave.get(), cert.get(), nullptr, 0, 0, 0, 0, 0));
  if (!p12) Falha("o PKCS#12");
  unsigned char* dados = nullptr;
  // With dados null, i2d_PKCS12 allocates the buffer itself; its bytes are copied into the string
  // and the buffer is then released with OPENSSL_free.
  const int tamanho = i2d_PKCS12(p12.get(), &dados);
  if (tamanho <= 0) Falha("o PKCS#12");
  std::string pfx(reinterpret_cast<const char*>(dados), static_cast<std::size_t>(tamanho));
  OPENSSL_free(dados);
  return pfx;
}

}  // namespace app::demo
