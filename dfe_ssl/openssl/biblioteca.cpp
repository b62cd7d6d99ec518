#include "dfe_ssl/openssl/biblioteca.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

#include "base/format.h"

namespace DUDeOpenSSL {
namespace {

std::once_flag g_inicializado;
// Held for the life of the process.
OSSL_PROVIDER* g_default = nullptr;
OSSL_PROVIDER* g_legacy = nullptr;

}  // namespace

void Inicializar() {
  std::call_once(g_inicializado, [] {
    // Loading any provider by name stops the default one from loading by itself, so
    // both are named. They stay loaded for the life of the process.
    g_default = OSSL_PROVIDER_load(nullptr, "default");
    g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ERR_clear_error();
  });
}

bool LegacyDisponivel() {
  Inicializar();
  return g_legacy != nullptr;
}

void LimparErros() { ERR_clear_error(); }

std::string UltimoErro() {
  const unsigned long codigo = ERR_get_error();
  char texto[1024] = {};
  ERR_error_string_n(codigo, texto, sizeof texto);
  ERR_clear_error();
  return base::Format("Error: %d - %s", {static_cast<std::int64_t>(codigo), texto});
}

std::string VersaoTexto() { return OpenSSL_version(OPENSSL_VERSION); }

unsigned long VersaoNumero() { return OpenSSL_version_num(); }

}  // namespace DUDeOpenSSL
