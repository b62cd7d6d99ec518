// The lock the programs sharing a SQLite database take on its folder: every account
// that can use the database takes it and waits while another holds it; one held for
// good names who holds it and how to end it; a folder that cannot serve is refused in
// Portuguese, naming it and what to do.
#include "app/db/database_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// What a task is told when it finds the lock held: empty when it took it.
std::string Recusa(const fs::path& banco) {
  std::string quem;
  return db::DatabaseLock::TryAcquire(Abrir(banco), kNome, &quem) ? std::string() : quem;
}

// A process that is no child of the test's, watched until it ends: once it is seen
// gone, so are its descriptors and the lock they held.
class Observado {
 public:
  explicit Observado(pid_t pid) : FFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~Observado() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Valido() const { return FFd >= 0; }
  void AguardarOFim() const {
    pollfd espera{FFd, POLLIN, 0};
    while (::poll(&espera, 1, -1) < 0 && errno == EINTR) {
    }
  }

 private:
  int FFd;
};

// `cat` running under a till user with the lock of the folder `dados` it inherited from
// `flock`, which took it; or from a taker of the test's that ended as soon as it had
// started it. Known to hold it once it echoes a line, `cat` by then.
class CatComATrava {
 public:
  CatComATrava(const fs::path& dados, const nfce_teste::Conta& conta, bool taker_ends) {
    int entrada[2], saida[2], pid_do_cat[2];
    if (::pipe(entrada) != 0 || ::pipe(saida) != 0 || ::pipe(pid_do_cat) != 0) return;
    FTomador = ::fork();
    if (FTomador == 0) {
      ::dup2(entrada[0], STDIN_FILENO);
      ::dup2(saida[1], STDOUT_FILENO);
      for (const int fd : {entrada[0], entrada[1], saida[0], saida[1], pid_do_cat[0]}) ::close(fd);
      if (::setgroups(conta.grupos.size(), conta.grupos.data()) != 0 || ::setgid(conta.gid) != 0 ||
          ::setuid(conta.uid) != 0)
        ::_exit(1);
      if (!taker_ends) {
        ::execlp("flock", "flock", "-x", dados.c_str(), "cat", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const int pasta = ::open(dados.c_str(), O_RDONLY | O_DIRECTORY);
      if (pasta < 0 || ::flock(pasta, LOCK_EX) != 0) ::_exit(1);
      const pid_t cat = ::fork();
      if (cat == 0) {
        ::close(pid_do_cat[1]);
        ::execlp("cat", "cat", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::_exit(::write(pid_do_cat[1], &cat, sizeof cat) == sizeof cat ? 0 : 1);
    }
    for (const int fd : {entrada[0], saida[1], pid_do_cat[1]}) ::close(fd);
    FEntrada = entrada[1];
    FSaida = saida[0];
    if (taker_ends) {
      if (::read(pid_do_cat[0], &FCat, sizeof FCat) != sizeof FCat) FCat = 0;
      int estado = 0;
      ::waitpid(FTomador, &estado, 0);
      FTomadorAguardado = true;  // its number may be another process's from now on
    }
    ::close(pid_do_cat[0]);
    char eco[2] = {};
    if (::write(FEntrada, "x\n", 2) != 2 || ::read(FSaida, eco, 2) != 2) return;
    if (!taker_ends)
      std::ifstream("/proc/" + std::to_string(FTomador) + "/task/" + std::to_string(FTomador) + "/children") >> FCat;
    if (FCat > 0) FObservado = std::make_unique<Observado>(FCat);
  }
  ~CatComATrava() {
    ::close(FEntrada);  // cat ends at the end of its input, flock with it
    ::close(FSaida);
    if (FObservado) FObservado->AguardarOFim();
    AguardarOTomador();
  }
  bool Pronto() const { return FObservado && FObservado->Valido(); }
  pid_t Tomador() const { return FTomador; }
  pid_t Cat() const { return FCat; }
  // Once the processes that held the lock were ended.
  void AguardarOFim() {
    FObservado->AguardarOFim();
    AguardarOTomador();
  }

 private:
  void AguardarOTomador() {
    if (FTomadorAguardado || FTomador <= 0) return;
    int estado = 0;
    ::waitpid(FTomador, &estado, 0);
    FTomadorAguardado = true;
  }

  pid_t FTomador = -1;
  bool FTomadorAguardado = false;
  pid_t FCat = 0;
  int FEntrada = -1, FSaida = -1;
  std::unique_ptr<Observado> FObservado;
};

// The data folder of the README's layout, of the shop's owner and group.
fs::path PastaDeDados(const fs::path& dir, const fs::path& banco_vazio) {
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const fs::path dados = dir / "dados", banco = dados / "local.db";
  fs::create_directory(dados);
  fs::copy_file(banco_vazio, banco);
  if (::chown(dados.c_str(), loja.dono.uid, loja.grupo) != 0 || ::chown(banco.c_str(), loja.dono.uid, loja.grupo) != 0)
    ADD_FAILURE() << "chown";
  fs::permissions(dados, fs::perms(02770));
  fs::permissions(banco, fs::perms(0660));
  return banco;
}

// What an account that cannot see the holders of the lock of the folder `dados` is
// told, and the one command it is to have root run.
std::string NaoPodeVer(const fs::path& dados, std::string* comando) {
  struct stat st {};
  ::stat(dados.c_str(), &st);
  char dispositivo[64];
  std::snprintf(dispositivo, sizeof dispositivo, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  *comando = std::string("kill $(grep -ls '^lock:.* FLOCK .* ") + dispositivo +
             " ' /proc/[0-9]*/fdinfo/* | cut -d/ -f3 | sort -u)";
  return " Esta conta não pode ver que processo segura a trava (só root vê os das outras contas). Se é o programa "
         "fazendo uma tarefa, aguarde o fim dela; se não é, ou se ela não termina, encerre-o: como root, rode este "
         "comando:\n" +
         *comando + "\n";
}

// A till user's process that takes the lock and keeps it (flock on the data folder,
// running cat, which holds it with it) shuts every account out, root's too, for as long
// as it lives. Root is told the processes, their command and account, and the command
// that ends them; the owner, who cannot see another account's processes, is told so,
// with the one command root runs. Either command, run as printed by whom it names, lets
// the next task take the lock.
TEST_F(DatabaseLockFile, AHeldLockNamesItsHolderAndTheCommandThatEndsItWhichWorks) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const fs::path banco = PastaDeDados(dir_.path(), banco_), dados = banco.parent_path();
  const std::string conta = base::NomeDaConta(loja.caixa.uid);
  for (const bool pelo_root : {false, true}) {
    SCOPED_TRACE(pelo_root ? "root's command" : "the till user's command");
    CatComATrava segurador(dados, loja.caixa, false);
    ASSERT_TRUE(segurador.Pronto());
    // Named in the order of their numbers, which the system hands out from the start
    // again once at the end.
    std::vector<std::pair<pid_t, std::string>> processos = {{segurador.Tomador(), "flock"}, {segurador.Cat(), "cat"}};
    std::sort(processos.begin(), processos.end());
    const std::string comando =
        "kill " + std::to_string(processos[0].first) + " " + std::to_string(processos[1].first);
    const std::string quem = Recusa(banco);
    EXPECT_EQ(quem, " A trava está com os processos " + std::to_string(processos[0].first) + " (" +
                        processos[0].second + ") e " + std::to_string(processos[1].first) + " (" +
                        processos[1].second + ") da conta " + conta +
                        ". Se é o programa fazendo uma tarefa, aguarde o fim dela; se não é, ou se ela não termina, "
                        "encerre-os: como " + conta + " ou como root, rode este comando:\n" + comando + "\n");
    ASSERT_EQ(nfce_teste::ComandosDaMensagem(quem), std::vector<std::string>{comando});
    std::string do_root;
    const std::string ao_dono = nfce_teste::ComoOutraConta(loja.dono, [&] { return Recusa(banco); });
    EXPECT_EQ(ao_dono, NaoPodeVer(dados, &do_root));
    ASSERT_EQ(nfce_teste::ComandosDaMensagem(ao_dono), std::vector<std::string>{do_root});
    // The command, as printed, run by the account it names.
    if (pelo_root)
      EXPECT_EQ(nfce_teste::RodarComandos(ao_dono), "");
    else
      EXPECT_EQ(nfce_teste::ComoOutraConta(loja.caixa, [&] { return nfce_teste::RodarComandos(quem); }), "");
    segurador.AguardarOFim();
    EXPECT_EQ(Tentar(banco), "travada");
  }
}

// The process that took the lock ended as soon as it had started the one that keeps
// it, and another process, of root's, has its number since: the system's list of
// locks still gives the taker's number, and names no one here. Root is told the one
// process that holds the lock, never the one that has the number; the owner, who
// cannot see the holder, is told so; root's command ends the holder and nothing else.
TEST_F(DatabaseLockFile, AProcessThatTookTheNumberOfTheLocksTakerIsNeverNamed) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const fs::path banco = PastaDeDados(dir_.path(), banco_), dados = banco.parent_path();
  CatComATrava segurador(dados, loja.caixa, true);
  ASSERT_TRUE(segurador.Pronto());
  const pid_t tomador = segurador.Tomador();
  struct stat st {};
  ASSERT_EQ(::stat(dados.c_str(), &st), 0);
  {
    bool listado = false;
    std::ifstream travas("/proc/locks");
    for (std::string linha; std::getline(travas, linha);)
      listado = listado || (linha.find(" " + std::to_string(tomador) + " ") != std::string::npos &&
                            linha.find(":" + std::to_string(st.st_ino) + " ") != std::string::npos);
    ASSERT_TRUE(listado) << "the list of locks gives the taker that ended";
  }
  // The taker's number given to a process of root's that holds nothing: the system
  // hands out the number after the last one handed out.
  int fim_do_outro[2];
  ASSERT_EQ(::pipe(fim_do_outro), 0);
  pid_t outro = -1;
  // Another process of the machine may take it first: it has it then, and holds no lock.
  const auto tomado = [&] { return outro == tomador || fs::exists("/proc/" + std::to_string(tomador)); };
  for (int tentativa = 0; tentativa < 100 && !tomado(); ++tentativa) {
    const int ultimo = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    if (ultimo < 0) GTEST_SKIP() << "this system does not let the next process number be set";
    const std::string anterior = std::to_string(tomador - 1);
    const bool escrito = ::write(ultimo, anterior.data(), anterior.size()) == static_cast<ssize_t>(anterior.size());
    ::close(ultimo);
    if (!escrito) GTEST_SKIP() << "this system does not let the next process number be set";
    outro = ::fork();
    if (outro == 0) {
      char c;
      ::close(fim_do_outro[1]);
      ::_exit(static_cast<int>(::read(fim_do_outro[0], &c, 1)));
    }
    if (outro != tomador) {
      ::kill(outro, SIGKILL);
      int estado = 0;
      ::waitpid(outro, &estado, 0);
    }
  }
  ::close(fim_do_outro[0]);
  ASSERT_TRUE(tomado());

  const std::string conta = base::NomeDaConta(loja.caixa.uid);
  const std::string comando = "kill " + std::to_string(segurador.Cat());
  const std::string quem = Recusa(banco);
  EXPECT_EQ(quem, " A trava está com o processo " + std::to_string(segurador.Cat()) + " (cat) da conta " + conta +
                      ". Se é o programa fazendo uma tarefa, aguarde o fim dela; se não é, ou se ela não termina, "
                      "encerre-o: como " + conta + " ou como root, rode este comando:\n" + comando + "\n");
  std::string do_root;
  const std::string ao_dono = nfce_teste::ComoOutraConta(loja.dono, [&] { return Recusa(banco); });
  EXPECT_EQ(ao_dono, NaoPodeVer(dados, &do_root));
  EXPECT_EQ(nfce_teste::RodarComandos(ao_dono), "");
  segurador.AguardarOFim();
  EXPECT_EQ(Tentar(banco), "travada");
  int estado = 0;
  if (outro == tomador) {
    EXPECT_EQ(::waitpid(outro, &estado, WNOHANG), 0) << "root's command ended the process that had the number";
  }
  ::close(fim_do_outro[1]);
  if (outro == tomador) {
    EXPECT_EQ(::waitpid(outro, &estado, 0), outro);
  }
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
