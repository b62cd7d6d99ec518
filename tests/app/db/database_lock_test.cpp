// The lock the programs sharing a SQLite database take on its folder: every account
// that can use the database takes it and waits while another holds it; one held for
// good names who holds it and how to end it; a folder that cannot serve is refused in
// Portuguese, naming it and what to do.
#include "app/db/database_lock.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "base/pastas.h"
#include "support/comandos_da_mensagem.h"
#include "support/outra_conta.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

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
  return nfce_teste::ComoOutraConta(nfce_teste::kNinguem, corpo);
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
};

// The README's layout: the data folder the group writes in, in a program folder only
// its owner writes in. Whoever takes the lock first (root, the owner, a till user,
// under a umask that keeps everything to itself), every other account of the shop is
// kept out while it holds it, and takes it once it is let go; the lock leaves no file
// behind, and no account of the group can rename or remove what it is held on.
TEST_F(DatabaseLockFile, EveryAccountOfTheShopTakesTheLockOfTheDataFolderAndWaitsWhileAnotherHoldsIt) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const nfce_teste::Conta kRoot{0, 0};
  const fs::path programa = dir_.path() / "programa", dados = programa / "dados", banco = dados / "local.db";
  fs::create_directories(dados);
  fs::copy_file(banco_, banco);
  ASSERT_EQ(::chown(programa.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(programa, fs::perms(02755));
  ASSERT_EQ(::chown(dados.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(dados, fs::perms(02770));
  ASSERT_EQ(::chown(banco.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(banco, fs::perms(0660));
  const auto tentar_como = [&](const nfce_teste::Conta& conta) {
    const auto tentar = [&] {
      const mode_t antes = ::umask(077);
      const std::string resposta = Tentar(banco);
      ::umask(antes);
      return resposta;
    };
    return conta.uid == 0 ? tentar() : nfce_teste::ComoOutraConta(conta, tentar);
  };
  const std::vector<nfce_teste::Conta> contas = {kRoot, loja.dono, loja.caixa, loja.outro_caixa};
  for (const nfce_teste::Conta& primeira : contas) {
    SCOPED_TRACE(primeira.uid);
    EXPECT_EQ(tentar_como(primeira), "travada");
    // Held by this process, as root, while every account tries.
    {
      auto trava = db::DatabaseLock::TryAcquire(Abrir(banco), kNome);
      ASSERT_TRUE(trava);
      for (const nfce_teste::Conta& conta : contas) EXPECT_EQ(tentar_como(conta), "ocupada") << conta.uid;
      // What a till user does to whatever stands beside the database, or to the folder,
      // takes nothing from it.
      EXPECT_EQ(nfce_teste::ComoOutraConta(loja.caixa,
                                           [&] {
                                             std::string renomeados;
                                             for (const auto& entrada : fs::directory_iterator(dados))
                                               if (entrada.path().filename() != "local.db") {
                                                 fs::rename(entrada.path(), dados / ".x");
                                                 renomeados += entrada.path().filename().string() + " ";
                                               }
                                             return renomeados;
                                           }),
                "");
      for (const nfce_teste::Conta& conta : contas) EXPECT_EQ(tentar_como(conta), "ocupada") << conta.uid;
      for (const nfce_teste::Conta& conta : {loja.caixa, loja.outro_caixa})
        EXPECT_EQ(nfce_teste::ComoOutraConta(conta,
                                             [&] {
                                               std::error_code ec;
                                               fs::rename(dados, programa / "outra", ec);
                                               return ec ? std::string("recusado") : "renomeou";
                                             }),
                  "recusado");
    }
  }
  std::vector<std::string> entradas;
  for (const auto& entrada : fs::directory_iterator(dados)) entradas.push_back(entrada.path().filename().string());
  EXPECT_EQ(entradas, std::vector<std::string>{"local.db"});
}

// A till user's process that takes the lock and keeps it (flock on the data folder)
// shuts every account out, root's too, for as long as it lives: the refusal names the
// process, its command and its account, and the command that ends it, which run as
// that account, exactly as printed, lets the next task take the lock.
TEST_F(DatabaseLockFile, AHeldLockNamesItsHolderAndTheCommandThatEndsItWhichWorks) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const fs::path dados = dir_.path() / "dados", banco = dados / "local.db";
  fs::create_directory(dados);
  fs::copy_file(banco_, banco);
  ASSERT_EQ(::chown(dados.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(dados, fs::perms(02770));
  ASSERT_EQ(::chown(banco.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(banco, fs::perms(0660));
  // flock(1) as the till user, holding the folder until it is killed.
  int pronto[2];
  ASSERT_EQ(::pipe(pronto), 0);
  const pid_t segurador = ::fork();
  if (segurador == 0) {
    ::close(pronto[0]);
    if (::setgroups(loja.caixa.grupos.size(), loja.caixa.grupos.data()) != 0 || ::setgid(loja.caixa.gid) != 0 ||
        ::setuid(loja.caixa.uid) != 0)
      ::_exit(1);
    // Says it holds the lock through its standard output, the pipe.
    ::dup2(pronto[1], STDOUT_FILENO);
    ::execlp("flock", "flock", "-x", dados.c_str(), "sh", "-c", "echo; exec sleep 100000 > /dev/null",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pronto[1]);
  char c = 0;
  ASSERT_EQ(::read(pronto[0], &c, 1), 1);
  ::close(pronto[0]);

  // The process flock started to run the command, which holds the lock with it.
  pid_t filho = 0;
  std::ifstream(("/proc/" + std::to_string(segurador) + "/task/" + std::to_string(segurador) + "/children").c_str()) >>
      filho;
  ASSERT_GT(filho, 0);

  std::string quem;
  EXPECT_FALSE(db::DatabaseLock::TryAcquire(Abrir(banco), kNome, &quem));
  EXPECT_EQ(nfce_teste::ComoOutraConta(loja.dono, [&] { return Tentar(banco); }), "ocupada");
  const std::string conta = base::NomeDaConta(loja.caixa.uid);
  const std::string comando = "kill " + std::to_string(segurador) + " " + std::to_string(filho);
  EXPECT_EQ(quem, " A trava está com os processos " + std::to_string(segurador) + " (flock) e " +
                      std::to_string(filho) + " (sleep) da conta " + conta +
                      ". Se é o programa fazendo uma tarefa, aguarde o fim dela; se não é, ou se ela não termina, "
                      "encerre-os: como " + conta + " ou como root, rode este comando:\n" + comando + "\n");
  // The command, as printed, run by that account.
  ASSERT_EQ(nfce_teste::ComandosDaMensagem(quem), std::vector<std::string>{comando});
  EXPECT_EQ(nfce_teste::ComoOutraConta(loja.caixa, [&] { return nfce_teste::RodarComandos(quem); }), "");
  int estado = 0;
  EXPECT_EQ(::waitpid(segurador, &estado, 0), segurador);
  EXPECT_EQ(Tentar(banco), "travada");
}

// An account that may not read the database's folder cannot take its lock: told in
// Portuguese, naming the folder, its owner, group and rights, and what to grant.
TEST_F(DatabaseLockFile, AFolderTheAccountMayNotReadIsToldWithWhatToGrant) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const fs::path dados = dir_.path() / "dados", banco = dados / "local.db";
  fs::create_directory(dados);
  fs::copy_file(banco_, banco);
  fs::permissions(banco, fs::perms(0666));
  fs::permissions(dados, fs::perms(0733));  // others enter and write, and may not list it
  EXPECT_EQ(ComoOutroUsuario([&] { return Tentar(banco); }),
            "Sem permissão para abrir a pasta da base de dados \"" + dados.string() +
                "\" (dono root, grupo root, permissões 0733) para tomar a trava que impede dois caixas de fazer uma "
                "tarefa ao mesmo tempo: esta conta (nobody) não pode ler essa pasta. Dê a todas as contas que "
                "usam o programa o direito de ler a pasta da base de dados (o dono da pasta ou root, com chmod g+r "
                "quando elas são do grupo dela).");
}

// An account that may read the database but not write it (another account, the file
// readable by all; a member of the file's group, which the file lets only read) takes
// the lock (reading its folder is all the lock needs), and its first write is refused in
// Portuguese, naming the file and what to do, as the database's failure, which every
// next write would meet too: on SQLite directly and through its ODBC driver.
TEST_F(DatabaseLockFile, AnAccountThatMayOnlyReadTheDatabaseIsToldWhatToGrant) {
  if (::geteuid() != 0) GTEST_SKIP() << "another account needs root";
  constexpr gid_t kLoja = 4321;
  const struct {
    const char* quem;
    nfce_teste::Conta conta;
    mode_t modo;
  } casos[] = {
      {"another account, the file readable by all", nfce_teste::kNinguem, 0644},
      {"a member of the file's group", {65534, 65534, {kLoja}}, 0640},
  };
  ASSERT_EQ(::chown(banco_.c_str(), 0, kLoja), 0);
  fs::permissions(dir_.path(), fs::perms(0755));
  for (const auto& caso : casos) {
    fs::permissions(banco_, fs::perms(caso.modo));
    ASSERT_EQ(Tentar(banco_), "travada");  // the folder, which whoever may read the database reads
    for (const db::Backend backend : {db::Backend::SQLite, db::Backend::ODBC}) {
      SCOPED_TRACE(std::string(caso.quem) + (backend == db::Backend::SQLite ? ", SQLite" : ", ODBC"));
      EXPECT_EQ(nfce_teste::ComoOutraConta(caso.conta, [&]() -> std::string {
                  try {
                    auto conexao = db::CreateConnection(dbtest::ParamsFor(backend, banco_));
                    conexao->Connect();
                    auto trava = db::DatabaseLock::TryAcquire(conexao, kNome);
                    if (!trava) return "ocupada";
                    db::Query(conexao).SQL("insert into t (x) values (1)").ExecSQL();
                    return "gravou";
                  } catch (const db::EDatabaseError& e) {
                    return std::string(e.what()) + (db::IsUnavailable(e) ? "" : " [tomada como falha da instrução]");
                  }
                }),
                "Não foi possível gravar no banco de dados \"" + banco_.string() +
                    "\": a conta de usuário que executa o programa só pode lê-lo. Dê a essa conta permissão de "
                    "escrita no arquivo e na pasta dele (onde o banco grava o diário das alterações).");
    }
  }
}

}  // namespace
