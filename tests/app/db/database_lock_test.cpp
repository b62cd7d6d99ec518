// The lock the programs sharing a SQLite database take through a file beside it:
// every account that can use the database can take it, whoever created the file; a
// link at its name is never followed; a file that cannot serve is refused in
// Portuguese, naming it and what to do.
#include "app/db/database_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "support/outra_conta.h"

namespace {

namespace fs = std::filesystem;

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
  std::string RecusaDeArquivoFechado(const std::string& dono, const std::string& modo) const {
    return "Sem permissão para abrir o arquivo de trava " + trava_.string() + " (dono " + dono + ", permissões " +
           modo +
           "): ele não deixa todas as contas que usam esta base de dados tomarem a trava. Feche o programa em todos "
           "os caixas e contas que usam esta base de dados; com ele fechado em todos, apague esse arquivo, e a "
           "próxima tarefa o cria de novo, aberto a todas essas contas.";
  }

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

  // A file its owner keeps to himself is refused, saying what to do: not to remove a
  // file another program may be holding the lock on.
  fs::permissions(trava_, fs::perms(0600));
  EXPECT_EQ(ComoOutroUsuario([&] { return Tentar(banco_); }), RecusaDeArquivoFechado("root", "0600"));
}

// Till users of one group share a database of that group; another account owns it.
// Whichever of them ran a task first, or root, the lock file lets in every account
// the database lets in, and still shuts each of them out while another holds it.
TEST_F(DatabaseLockFile, EveryAccountTheDatabaseLetsInTakesTheLockWhoeverMadeTheFile) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const nfce_teste::Conta kRoot{0, 0}, kDono{loja.dono.uid, loja.dono.gid}, kCaixa1 = loja.caixa,
      kCaixa2 = loja.outro_caixa, kSozinho{loja.caixa.uid, loja.caixa.gid};
  struct Caso {
    const char* nome;
    uid_t dono;
    gid_t grupo;
    mode_t modo;
    nfce_teste::Conta primeira;
    std::vector<nfce_teste::Conta> outras;
  } casos[] = {
      {"a group's database, a till user first", kDono.uid, loja.grupo, 0660, kCaixa1, {kCaixa2, kDono, kRoot}},
      {"a group's database, root first", kDono.uid, loja.grupo, 0660, kRoot, {kCaixa1, kCaixa2, kDono}},
      {"a till user's own database, root first", kSozinho.uid, kSozinho.gid, 0600, kRoot, {kSozinho}},
  };
  const auto tentar_como = [&](const nfce_teste::Conta& conta) {
    return conta.uid == 0 ? Tentar(banco_) : nfce_teste::ComoOutraConta(conta, [&] { return Tentar(banco_); });
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove(trava_);
    ASSERT_EQ(::chown(banco_.c_str(), caso.dono, caso.grupo), 0);
    fs::permissions(banco_, fs::perms(caso.modo));
    // Under a umask that keeps everything to the account, as a till user's may.
    const mode_t antes = ::umask(077);
    EXPECT_EQ(tentar_como(caso.primeira), "travada");
    ::umask(antes);
    for (const auto& conta : caso.outras) {
      SCOPED_TRACE(conta.uid);
      EXPECT_EQ(tentar_como(conta), "travada");
      if (conta.uid == 0) continue;
      auto root = db::DatabaseLock::TryAcquire(Abrir(banco_), kNome);
      ASSERT_TRUE(root);
      EXPECT_EQ(tentar_como(conta), "ocupada");
    }
  }
}

// A data folder the group writes in, where a till user put its own copy of the
// database at the database's name. Whichever account took the lock first, once root
// has taken it the lock file is the folder's owner's, in the folder's group, never the
// till user's (who could then shut every other account out of it), and every account
// of the group still takes the lock.
TEST_F(DatabaseLockFile, RootGivesTheLockFileToTheDataFoldersOwnerNeverToTheDatabaseFiles) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const nfce_teste::Conta kRoot{0, 0};
  const fs::path dados = dir_.path() / "dados", banco = dados / "local.db";
  const fs::path trava = dados / (std::string("local.db-") + kNome + ".lock");
  fs::create_directory(dados);
  ASSERT_EQ(::chown(dados.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(dados, fs::perms(02770));
  fs::copy_file(banco_, banco);
  ASSERT_EQ(::chown(banco.c_str(), loja.caixa.uid, loja.grupo), 0);
  fs::permissions(banco, fs::perms(0660));
  const auto tentar_como = [&](const nfce_teste::Conta& conta) {
    return conta.uid == 0 ? Tentar(banco) : nfce_teste::ComoOutraConta(conta, [&] { return Tentar(banco); });
  };
  for (const nfce_teste::Conta& primeira : {kRoot, loja.dono, loja.caixa}) {
    SCOPED_TRACE(primeira.uid);
    fs::remove(trava);
    const mode_t antes = ::umask(077);
    EXPECT_EQ(tentar_como(primeira), "travada");
    ::umask(antes);
    EXPECT_EQ(Tentar(banco), "travada");
    struct stat st {};
    ASSERT_EQ(::stat(trava.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, loja.dono.uid);
    EXPECT_EQ(st.st_gid, loja.grupo);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(nfce_teste::ComoOutraConta(loja.caixa,
                                         [&] { return ::chmod(trava.c_str(), 0600) == 0 ? "mudou" : "recusado"; }),
              "recusado");
    for (const nfce_teste::Conta& conta : {loja.dono, loja.caixa, loja.outro_caixa}) {
      SCOPED_TRACE(conta.uid);
      EXPECT_EQ(tentar_como(conta), "travada");
    }
  }
}

// A file an earlier version left to root alone keeps the database's owner out: the
// refusal says how to make sure no program holds it before removing it, and a task
// run by root opens it up again.
TEST_F(DatabaseLockFile, AFileLeftNarrowIsToldClearlyAndOpenedUpByItsOwner) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Conta caixa{nfce_teste::ContasDaLoja().caixa.uid, nfce_teste::ContasDaLoja().caixa.gid};
  ASSERT_EQ(::chown(banco_.c_str(), caixa.uid, caixa.gid), 0);
  fs::permissions(banco_, fs::perms(0600));
  std::FILE* f = std::fopen(trava_.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  fs::permissions(trava_, fs::perms(0600));
  EXPECT_EQ(nfce_teste::ComoOutraConta(caixa, [&] { return Tentar(banco_); }), RecusaDeArquivoFechado("root", "0600"));
  EXPECT_EQ(Tentar(banco_), "travada");
  EXPECT_EQ(nfce_teste::ComoOutraConta(caixa, [&] { return Tentar(banco_); }), "travada");
}

// The lock file's name is the database's with "-" + the lock's name + ".lock" after
// it: a database name that leaves no room for that is told, naming the database.
TEST_F(DatabaseLockFile, ADatabaseNameTooLongForItsLockFileIsNamed) {
  const std::string sufixo = std::string("-") + kNome + ".lock";
  for (const std::size_t tamanho : {255 - sufixo.size(), 256 - sufixo.size()}) {
    SCOPED_TRACE(tamanho);
    const fs::path banco = dir_.path() / (std::string(tamanho - 3, 'b') + ".db");
    Abrir(banco)->Execute({"create table t (x integer)", {}});
    const std::string esperado =
        tamanho + sufixo.size() <= 255
            ? "travada"
            : "O nome do arquivo da base de dados " + banco.string() + " é longo demais (" + std::to_string(tamanho) +
                  " bytes): o arquivo de trava ao lado dele, que acrescenta \"" + sufixo +
                  "\" ao nome, passaria do limite de 255 bytes por nome do disco, e nenhuma tarefa pode rodar. Dê à "
                  "base de dados um nome de até " + std::to_string(255 - sufixo.size()) +
                  " bytes e ajuste o caminho dela nas configurações.";
    EXPECT_EQ(Tentar(banco), esperado);
  }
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

// An account that may read the database but not write it (another account, the file
// readable by all; a member of the file's group, which the file lets only read) takes
// the lock (reading is all the lock file needs), and its first write is refused in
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
    ASSERT_EQ(Tentar(banco_), "travada");  // the lock file, readable by whoever may read the database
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

TEST_F(DatabaseLockFile, AFolderAtTheLocksNameIsRefusedInPortuguese) {
  fs::create_directory(trava_);
  EXPECT_EQ(Tentar(banco_), "O arquivo de trava " + trava_.string() +
                                " não é um arquivo comum. Apague-o ou mova-o para outro lugar; o programa cria o "
                                "arquivo na próxima tarefa.");
}

}  // namespace
