// The lock the programs sharing a SQLite database take through a file beside it:
// every account that can use the database can take it, whoever created the file; a
// link at its name is never followed; a file that cannot serve is refused in
// Portuguese, naming it and what to do.
#include "app/db/database_lock.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kNome = "velmora_nfce_tarefa";

std::shared_ptr<db::Connection> Abrir(const fs::path& banco) {
  auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
  conexao->Connect();
  return conexao;
}

// What one attempt to take the lock gave.
std::string Tentar(const fs::path& banco) {
  try {
    return db::DatabaseLock::TryAcquire(Abrir(banco), kNome) ? "travada" : "ocupada";
  } catch (const db::EDatabaseError& e) {
    return e.what();
  }
}

// `corpo` in a child process running under another account (nobody, with no
// supplementary group), and what it returned.
std::string ComoOutroUsuario(const std::function<std::string()>& corpo) {
  int canal[2];
  if (::pipe(canal) != 0) return "sem pipe";
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(canal[0]);
    std::string resposta = "sem troca de usuário";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) resposta = corpo();
    for (std::size_t feito = 0; feito < resposta.size();) {
      const ssize_t n = ::write(canal[1], resposta.data() + feito, resposta.size() - feito);
      if (n <= 0) break;
      feito += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(canal[1]);
  std::string resposta;
  char bloco[4096];
  for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;) resposta.append(bloco, static_cast<std::size_t>(n));
  ::close(canal[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  return resposta;
}

class DatabaseLockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Abrir(banco_)->Execute({"create table t (x integer)", {}});
    // Another account can write the database, as every user of a shared till can.
    fs::permissions(dir_.path(), fs::perms::all);
    fs::permissions(banco_, fs::perms(0666));
  }

  dbtest::TempDir dir_;
  const fs::path banco_ = dir_.path() / "local.db";
  const fs::path trava_ = dir_.path() / (std::string("local.db-") + kNome + ".lock");
};

// A task run as root (or under any umask) made the file; another account that can
// write the database still takes the lock, and still waits while root holds it.
TEST_F(DatabaseLockFile, AnotherAccountTakesTheLockWhoeverCreatedTheFile) {
  if (::geteuid() != 0) {
    // Without root no other account is at hand; a file this account may only read
    // shows the same: reading is all the lock needs.
    ASSERT_EQ(Tentar(banco_), "travada");
    fs::permissions(trava_, fs::perms(0444));
    EXPECT_EQ(Tentar(banco_), "travada");
    GTEST_SKIP() << "another account needs root";
  }
  for (const mode_t umask : {022, 077}) {
    SCOPED_TRACE(umask);
    fs::remove(trava_);
    const mode_t antes = ::umask(umask);
    ASSERT_EQ(Tentar(banco_), "travada");
    ::umask(antes);
    {
      auto dono = db::DatabaseLock::TryAcquire(Abrir(banco_), kNome);
      ASSERT_TRUE(dono);
      EXPECT_EQ(ComoOutroUsuario([&] { return Tentar(banco_); }), "ocupada");
    }
    EXPECT_EQ(ComoOutroUsuario([&] { return Tentar(banco_); }), "travada");
  }

  // A file its owner keeps to himself is refused, saying what to do.
  fs::permissions(trava_, fs::perms(0600));
  EXPECT_EQ(ComoOutroUsuario([&] { return Tentar(banco_); }),
            "Sem permissão para ler o arquivo de trava " + trava_.string() +
                ". Dê permissão de leitura nele a todos os usuários que usam esta base de dados, ou apague-o para "
                "que a próxima tarefa o crie de novo.");
}

// A link at the lock's name, dangling or not, is neither followed nor used: its
// target is not created, and the task is refused until the link is gone.
TEST_F(DatabaseLockFile, ALinkAtTheLocksNameIsNotFollowed) {
  const fs::path alvo = dir_.path() / "alvo";
  const std::string recusa = "O arquivo de trava " + trava_.string() +
                             " é um link simbólico, e o programa não segue links nesse nome. Apague o link; o "
                             "programa cria o arquivo na próxima tarefa.";
  fs::create_symlink(alvo, trava_);
  EXPECT_EQ(Tentar(banco_), recusa);
  EXPECT_FALSE(fs::exists(alvo));

  std::FILE* f = std::fopen(alvo.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_EQ(Tentar(banco_), recusa);

  fs::remove(trava_);
  EXPECT_EQ(Tentar(banco_), "travada");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(trava_)));
}

// An account that may read the database but not write it takes the lock (reading
// is all the lock file needs), and its first write is refused in Portuguese, naming
// the file and what to do: on SQLite directly and through its ODBC driver.
TEST_F(DatabaseLockFile, AnAccountThatMayOnlyReadTheDatabaseIsToldWhatToGrant) {
  if (::geteuid() != 0) GTEST_SKIP() << "another account needs root";
  fs::permissions(banco_, fs::perms(0644));
  fs::permissions(dir_.path(), fs::perms(0755));
  ASSERT_EQ(Tentar(banco_), "travada");  // the lock file, readable by all
  for (const db::Backend backend : {db::Backend::SQLite, db::Backend::ODBC}) {
    SCOPED_TRACE(backend == db::Backend::SQLite ? "SQLite" : "ODBC");
    EXPECT_EQ(ComoOutroUsuario([&]() -> std::string {
                try {
                  auto conexao = db::CreateConnection(dbtest::ParamsFor(backend, banco_));
                  conexao->Connect();
                  auto trava = db::DatabaseLock::TryAcquire(conexao, kNome);
                  if (!trava) return "ocupada";
                  db::Query(conexao).SQL("insert into t (x) values (1)").ExecSQL();
                  return "gravou";
                } catch (const db::EDatabaseError& e) {
                  return e.what();
                }
              }),
              "Não foi possível gravar no banco de dados \"" + banco_.string() +
                  "\": a conta de usuário que executa o programa só pode lê-lo. Dê a essa conta permissão de escrita "
                  "no arquivo e na pasta dele (onde o banco grava o diário das alterações).");
  }
}

TEST_F(DatabaseLockFile, AFolderAtTheLocksNameIsRefusedInPortuguese) {
  fs::create_directory(trava_);
  EXPECT_EQ(Tentar(banco_), "O arquivo de trava " + trava_.string() +
                                " não é um arquivo comum. Apague-o ou mova-o para outro lugar; o programa cria o "
                                "arquivo na próxima tarefa.");
}

}  // namespace
