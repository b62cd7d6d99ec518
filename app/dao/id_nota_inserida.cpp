#include <openssl/evp.h>

#include "app/dao/daos.h"
#include "base/exceptions.h"
#include "base/system.h"

namespace app {
namespace {

// The name space of the ids of the note rows this program inserts; it never changes,
// or the rows inserted before could no longer be told from the emitter's.
constexpr unsigned char kEspacoIdNotaInserida[16] = {0x25, 0x78, 0xac, 0x94, 0x00, 0xdb, 0x41, 0x61,
                                                     0x8d, 0xb1, 0xeb, 0x81, 0x64, 0x4a, 0x24, 0xa7};

}  // namespace

std::string IdNotaInserida(const std::string& id_empresa, TNFCeAmbiente ambiente, const std::string& chave) {
  // A name-based GUID (RFC 4122, version 5: SHA-1 of the name space and the name).
  const std::string nome = IdNormalizado(id_empresa) + "\n" + AmbienteToStr(ambiente) + "\n" + chave;
  EVP_MD_CTX* contexto = EVP_MD_CTX_new();
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  const bool ok = contexto && EVP_DigestInit_ex(contexto, EVP_sha1(), nullptr) == 1 &&
                  EVP_DigestUpdate(contexto, kEspacoIdNotaInserida, sizeof kEspacoIdNotaInserida) == 1 &&
                  EVP_DigestUpdate(contexto, nome.data(), nome.size()) == 1 &&
                  EVP_DigestFinal_ex(contexto, resumo, &tamanho) == 1;
  EVP_MD_CTX_free(contexto);
  if (!ok || tamanho < 16) throw base::Exception("Falha ao calcular o id da nota (SHA-1).");
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = resumo[i];
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);  // version 5
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return base::GuidText(bytes);
}

}  // namespace app
