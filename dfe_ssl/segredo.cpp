#include "dfe_ssl/segredo.h"

#include <openssl/crypto.h>

namespace DUDeSegredo {

void Limpar(std::string& segredo) {
  segredo.resize(segredo.capacity());
  OPENSSL_cleanse(segredo.data(), segredo.size());
  segredo.clear();
}

void Trocar(std::string& segredo, const std::string& novo) {
  Limpar(segredo);
  segredo = novo;
}

}  // namespace DUDeSegredo
