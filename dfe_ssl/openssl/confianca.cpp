#include "dfe_ssl/openssl/confianca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstddef>
#include <filesystem>
#include <memory>

#include "dfe_ssl/openssl/biblioteca.h"

extern const unsigned char kRaizesICPBrasil[];
extern const std::size_t kRaizesICPBrasilTamanho;

namespace DUDeOpenSSLConfianca {
namespace {

struct LiberarBIO {
  void operator()(BIO* b) const { BIO_free(b); }
};

// Every certificate of a PEM text goes into the store; false when none could be read.
bool AdicionarPem(X509_STORE* armazem, const std::string& pem) {
  std::unique_ptr<BIO, LiberarBIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return false;
  int lidos = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // A certificate already in the store (the system may come to hold these roots) is no error.
    X509_STORE_add_cert(armazem, cert);
    X509_free(cert);
    ++lidos;
  }
  DUDeOpenSSL::LimparErros();
  return lidos > 0;
}

}  // namespace

std::string RaizesICPBrasilPem() {
  return std::string(reinterpret_cast<const char*>(kRaizesICPBrasil), kRaizesICPBrasilTamanho);
}

X509_STORE* NovoArmazem(const std::string& arquivoSistema, const std::string& pastaSistema,
                        const std::string& arquivoCA, std::string& erro) {
  DUDeOpenSSL::Inicializar();
  X509_STORE* armazem = X509_STORE_new();
  if (!armazem) {
    erro = "Memória insuficiente para as autoridades certificadoras";
    return nullptr;
  }
  // As libcurl sets its own store: the first trusted certificate found ends the chain,
  // and an intermediate authority added on purpose is enough.
  X509_STORE_set_flags(armazem, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  std::error_code ec;
  if (arquivoSistema.empty() && pastaSistema.empty()) {
    X509_STORE_set_default_paths(armazem);
  } else {
    if (!arquivoSistema.empty() && std::filesystem::is_regular_file(arquivoSistema, ec))
      X509_STORE_load_file(armazem, arquivoSistema.c_str());
    if (!pastaSistema.empty() && std::filesystem::is_directory(pastaSistema, ec))
      X509_STORE_load_path(armazem, pastaSistema.c_str());
  }
  DUDeOpenSSL::LimparErros();
  AdicionarPem(armazem, RaizesICPBrasilPem());
  if (!arquivoCA.empty() && X509_STORE_load_file(armazem, arquivoCA.c_str()) != 1) {
    erro = "Arquivo de autoridades certificadoras ilegível: " + arquivoCA + "\r\n" + DUDeOpenSSL::UltimoErro();
    X509_STORE_free(armazem);
    return nullptr;
  }
  return armazem;
}

}  // namespace DUDeOpenSSLConfianca
