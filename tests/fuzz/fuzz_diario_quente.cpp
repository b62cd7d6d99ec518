// fuzz-seeds: tests/fuzz/seeds/diario/*
// A hot journal beside the shop's database is a file any till user may write: whatever
// it holds, and whatever its trailer names as the super-journal, opening the database
// rolls back or refuses, and no other file (another database's journal or WAL, a file
// outside the data folder) is read as a super-journal, changed or removed.
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "app/db/database.h"
#include "fuzz.h"

namespace {

namespace fs = std::filesystem;

std::string Ler(const fs::path& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Vizinho {
  fs::path caminho;
  std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dados = fuzz::TempDir() / "dados";
  static const fs::path banco = dados / "nfce.db";
  // The names a forged trailer reaches for, relative to the data folder, the current
  // one (the seeds name them so): the other database's journal and WAL, a file above.
  static std::array<Vizinho, 3> vizinhos = {Vizinho{dados / "TORVALHONET.db-journal", std::string(600, 'J')},
                                            Vizinho{dados / "TORVALHONET.db-wal", std::string(700, 'W')},
                                            Vizinho{fuzz::TempDir() / "sentinela", "de fora"}};
  static const std::string modelo = [] {
    fs::create_directories(dados);
    {
      db::ConnectionParams p;
      p.backend = db::Backend::SQLite;
      p.file = banco.string();
      p.create_if_missing = true;
      auto conexao = db::CreateConnection(p);
      conexao->Connect();
      conexao->Execute({"create table t (x integer)", {}});
      conexao->Execute({"insert into t (x) values (1), (2), (3)", {}});
    }
    if (::chdir(dados.c_str()) != 0) std::abort();
    return Ler(banco);
  }();

  // The folder as the last input may have left it: the database as made, no side file
  // of it, the neighbours as they were.
  for (const auto& e : fs::directory_iterator(dados)) fs::remove_all(e.path());
  fuzz::WriteFile(banco, modelo);
  for (const Vizinho& v : vizinhos) fuzz::WriteFile(v.caminho, v.bytes);
  fuzz::WriteFile(dados / "nfce.db-journal", fuzz::Text(data, size));

  fuzz::Quietly([] {
    db::ConnectionParams p;
    p.backend = db::Backend::SQLite;
    p.file = banco.string();
    auto conexao = db::CreateConnection(p);
    conexao->Connect();
    auto linhas = conexao->Open({"select count(*) as n from t", {}});
    linhas->First();
  });

  for (const Vizinho& v : vizinhos) FUZZ_CHECK(Ler(v.caminho) == v.bytes);
  return 0;
}
