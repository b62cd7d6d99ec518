#pragma once
// A write to an SQLite database that died midway, as a till's program killed in the
// middle of a transaction leaves it: the database file already holds some of the
// transaction's pages, and its journal, beside it, the pages as they were before,
// to be rolled back by the next connection (a "hot" journal). And the same journal
// with a super-journal name written into its trailer, as SQLite writes one for a
// transaction over several databases and as a till user may forge one.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace nfce_teste {

// Runs `sql` in a transaction on `banco` with a cache too small to hold its pages, so
// SQLite writes some of them to the database before the commit, and leaves the
// transaction open: the process that ran it must end without closing the database
// (as a child of ComoOutraConta does). "ok", or what failed.
inline std::string EscreverSemTerminar(const std::filesystem::path& banco, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return std::string("open: ") + sqlite3_errmsg(db);
  const std::string tudo = "pragma cache_size = 2; pragma cache_spill = on; begin immediate; " + sql;
  char* erro = nullptr;
  if (sqlite3_exec(db, tudo.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) {
    std::string texto = erro ? erro : "erro";
    sqlite3_free(erro);
    return texto;
  }
  return "ok";  // neither committed nor closed
}

// Whether a journal is hot as SQLite tells it (its first byte is not zero).
inline bool DiarioQuente(const std::filesystem::path& diario) {
  std::ifstream arquivo(diario, std::ios::binary);
  const int primeiro = arquivo.get();
  return primeiro != EOF && primeiro != 0;
}

// Appends to the journal the record that names a super-journal, as SQLite writes it:
// the name, its length and the sum of its bytes (32 bits, big-endian each), then the
// journal's magic number. SQLite reads it from the journal's end.
inline void NomearSuperDiario(const std::filesystem::path& diario, const std::string& super) {
  std::string registro = super;
  const auto inteiro = [&](std::uint32_t valor) {
    for (int deslocamento = 24; deslocamento >= 0; deslocamento -= 8)
      registro += static_cast<char>((valor >> deslocamento) & 0xFF);
  };
  std::uint32_t soma = 0;
  for (const char c : super) soma += static_cast<std::uint32_t>(static_cast<signed char>(c));
  inteiro(static_cast<std::uint32_t>(super.size()));
  inteiro(soma);
  registro += std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  std::ofstream(diario, std::ios::binary | std::ios::app) << registro;
}

// The rows of every table of a database, and its integrity, as text: what a write that
// died midway may have changed, and its rollback must give back.
inline std::string ConteudoDoBanco(const std::filesystem::path& banco) {
  sqlite3* db = nullptr;
  std::string texto;
  if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return "não abriu";
  }
  std::vector<std::string> tabelas;
  const auto cada_linha = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& linha) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      texto += sql + ": " + sqlite3_errmsg(db) + "\n";
      return;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) linha(stmt);
    if (rc != SQLITE_DONE) texto += sql + ": " + sqlite3_errmsg(db) + "\n";
    sqlite3_finalize(stmt);
  };
  const auto coluna = [](sqlite3_stmt* stmt, int i) {
    const auto* valor = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return std::string(valor ? valor : "null");
  };
  cada_linha("select name from sqlite_master where type = 'table' order by name",
             [&](sqlite3_stmt* stmt) { tabelas.push_back(coluna(stmt, 0)); });
  for (const std::string& tabela : tabelas) {
    texto += tabela + ":\n";
    cada_linha("select * from \"" + tabela + "\" order by rowid", [&](sqlite3_stmt* stmt) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) texto += coluna(stmt, i) + "|";
      texto += "\n";
    });
  }
  cada_linha("pragma integrity_check", [&](sqlite3_stmt* stmt) { texto += coluna(stmt, 0); });
  sqlite3_close_v2(db);
  return texto;
}

}  // namespace nfce_teste
