#pragma once
// The commands a message of the program gives root, as a user copies them: each on a
// line of its own. Run as they stand, through /bin/sh, as root runs them.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nfce_teste {

// The lines of the message that are commands (they begin with one of the commands the
// program tells to run), in order.
inline std::vector<std::string> ComandosDaMensagem(const std::string& mensagem) {
  std::vector<std::string> comandos;
  for (std::size_t inicio = 0; inicio <= mensagem.size();) {
    std::size_t fim = mensagem.find('\n', inicio);
    if (fim == std::string::npos) fim = mensagem.size();
    const std::string linha = mensagem.substr(inicio, fim - inicio);
    for (const std::string_view verbo :
         {"chmod ", "chown ", "chgrp ", "mkdir ", "mv ", "rm ", "cp ", "kill ", "find ", "ln ", "sqlite3 "})
      if (linha.starts_with(verbo)) {
        comandos.push_back(linha);
        break;
      }
    inicio = fim + 1;
  }
  return comandos;
}

// Every command of the message run as it stands, in order: what each one that failed
// was, with its exit status; empty when all ran.
inline std::string RodarComandos(const std::string& mensagem) {
  std::string falhas;
  for (const std::string& comando : ComandosDaMensagem(mensagem))
    if (const int estado = std::system(comando.c_str()); estado != 0)
      falhas += comando + " -> " + std::to_string(estado) + "\n";
  return falhas;
}

// The value a message tells to give "DatabaseDriver" ("... \"DatabaseDriver\" para
// \"sqlite:dados/nfce.db\""); empty when it tells none.
inline std::string DriverDaMensagem(const std::string& mensagem) {
  const std::string para = "\"DatabaseDriver\" para \"";
  const std::size_t inicio = mensagem.find(para);
  if (inicio == std::string::npos) return {};
  const std::size_t valor = inicio + para.size();
  return mensagem.substr(valor, mensagem.find('"', valor) - valor);
}

}  // namespace nfce_teste
