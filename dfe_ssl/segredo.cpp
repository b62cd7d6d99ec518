/*
 * Wipes secret strings with OPENSSL_cleanse and holds a password scrambled under a key taken from
 * the clock, so its clear value lives only in short-lived copies.
 */
#include "dfe_ssl/segredo.h"

#include <openssl/crypto.h>

#include "base/datetime.h"
#include "base/system.h"
#include "dfe_ssl/texto.h"

namespace DUDeSegredo {

void Limpar(std::string& segredo) {
  // Growing to the capacity lets the cleanse also reach bytes left past the end by an earlier,
  // longer value.
  segredo.resize(segredo.capacity());
  OPENSSL_cleanse(segredo.data(), segredo.size());
  segredo.clear();
}

void Trocar(std::string& segredo, const std::string& novo) {
  Limpar(segredo);
  segredo = novo;
}

SenhaEmbaralhada& SenhaEmbaralhada::operator=(const SenhaEmbaralhada& outra) {
  if (this != &outra) {
    Trocar(FSenha, outra.FSenha);
    FK = outra.FK;
  }
  return *this;
}

std::string SenhaEmbaralhada::Valor() const { return DUDeDFeSSLTexto::Embaralhar(FSenha, FK); }

bool SenhaEmbaralhada::Definir(const std::string& valor) {
  if (!FK.empty()) {
    // The candidate is scrambled with the current key and compared in scrambled form; Copia wipes
    // the trial when it goes out of scope.
    Copia tentativa(DUDeDFeSSLTexto::Embaralhar(valor, FK));
    if (tentativa.Valor() == FSenha) return false;
  }
  FK = base::FormatDateTime("hhnnsszzz", base::Now());
  Trocar(FSenha, DUDeDFeSSLTexto::Embaralhar(valor, FK));
  return true;
}

void SenhaEmbaralhada::Apagar() {
  Limpar(FSenha);
  FK.clear();
}

}  // namespace DUDeSegredo
