#pragma once
// Passwords held in memory are overwritten before their buffer is dropped or reused.
#include <string>

namespace DUDeSegredo {

// Overwrites every byte of the buffer (also past the text's end) and empties it.
void Limpar(std::string& segredo);
// Wipes the old value, then takes the new one.
void Trocar(std::string& segredo, const std::string& novo);

// A clear copy that is wiped when it goes out of scope.
class Copia {
 public:
  explicit Copia(std::string valor) : FValor(std::move(valor)) {}
  ~Copia() { Limpar(FValor); }
  Copia(const Copia&) = delete;
  Copia& operator=(const Copia&) = delete;
  const std::string& Valor() const { return FValor; }
  std::string& Valor() { return FValor; }

 private:
  std::string FValor;
};

// A password held scrambled in memory (the repeating-key XOR of DUDeDFeSSLTexto) with a
// key taken from the clock ("hhnnsszzz") each time a new value is set.
class SenhaEmbaralhada {
 public:
  SenhaEmbaralhada() = default;
  SenhaEmbaralhada(const SenhaEmbaralhada&) = default;
  SenhaEmbaralhada& operator=(const SenhaEmbaralhada& outra);
  ~SenhaEmbaralhada() { Limpar(FSenha); }

  // The clear password.
  std::string Valor() const;
  // False, and nothing changes, when the value is the one already held.
  bool Definir(const std::string& valor);
  // Wipes the value and forgets the key.
  void Apagar();

 private:
  std::string FSenha;  // scrambled with FK
  std::string FK;
};

}  // namespace DUDeSegredo
