// What a till user puts at the names of the files SQLite makes beside the database
// and the ERP's database, in the data folder the group writes in, while root's and the
// owner's tasks run on them, directly and through SQLite's ODBC driver: a FIFO
// exchanged with a file of its own holds no task; a journal it forged, naming a file
// elsewhere as its super-journal, opens and removes nothing but the databases' own
// names; and a write of its that died midway is still rolled back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/services/importar_notas_erp.h"
#include "app/services/service.h"
#include "support/comandos_da_mensagem.h"
#include "support/diario_quente.h"
#include "support/fila_servidor.h"
#include "support/outra_conta.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;

// The ERP's sales of a day, all imported by one task: enough statements that a run
// meets the FIFO many times over (each statement looks at the journal's name).
constexpr int kVendasPorDia = 60;

// Takes the account in a child process, as ComoOutraConta does.
bool TomarConta(const nfce_teste::Conta& conta) {
  return ::setgroups(conta.grupos.size(), conta.grupos.data()) == 0 && ::setgid(conta.gid) == 0 &&
         ::setuid(conta.uid) == 0;
}

void EscreverTudo(int fd, const std::string& texto) {
  for (std::size_t feito = 0; feito < texto.size();) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n <= 0) return;
    feito += static_cast<std::size_t>(n);
  }
}

std::string LerTudo(int fd) {
  std::string texto;
  char bloco[4096];
  for (ssize_t n; (n = ::read(fd, bloco, sizeof bloco)) > 0;) texto.append(bloco, static_cast<std::size_t>(n));
  return texto;
}

// Whether a thread of the process sleeps on a FIFO: in its open, waiting for the other
// end, or in a read or a write of it. The system shows where each thread sleeps (its
// wait channel); a thread is looked at, never timed.
bool EsperaNumFifo(pid_t pid) {
  std::error_code ec;
  for (const auto& tarefa : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string onde;
    std::getline(std::ifstream(tarefa.path() / "wchan"), onde);
    if (onde == "wait_for_partner" || onde == "pipe_read" || onde == "pipe_write" || onde == "pipe_wait")
      return true;
  }
  return false;
}

// How a task run in a process of its own ended: its last line ("Importação
// concluída."), or what it ended with; or that a thread of it was found sleeping on a
// FIFO, where it was killed (a task held there would never end).
struct Desfecho {
  std::string dito;
  bool esperou = false;
};

// A till user's exchanges in the data folder: its FIFO and an empty file of its own
// swapped, over and over, between the journal's name and another name, each swap in
// one step (renameat2 with RENAME_EXCHANGE). When a run removed what stood at the
// journal's name (its own journal done, or the FIFO in its place), the missing one is
// made again and the file emptied: it may hold a journal whose name the run removed,
// which must not come back as one to roll back.
class Trocas {
 public:
  Trocas(const nfce_teste::Conta& conta, const fs::path& pasta, std::string nome, std::string outro) {
    int pronto[2], parar[2];
    if (::pipe2(pronto, O_CLOEXEC) != 0) return;
    if (::pipe2(parar, O_CLOEXEC) != 0) {
      ::close(pronto[0]);
      ::close(pronto[1]);
      return;
    }
    FPid = testsrv::ForkComServidoresEmRepouso();
    if (FPid == 0) {
      ::close(pronto[0]);
      ::close(parar[1]);
      std::string relato = "sem troca de conta";
      if (TomarConta(conta)) relato = Trocar(pasta, nome, outro, pronto[1], parar[0]);
      EscreverTudo(pronto[1], relato);
      ::_exit(0);
    }
    ::close(pronto[1]);
    ::close(parar[0]);
    FPronto = pronto[0];
    FParar = parar[1];
    // The first swap is done before the tasks begin.
    char c = 0;
    FComecou = FPid > 0 && ::read(FPronto, &c, 1) == 1;
  }
  ~Trocas() { Parar(); }
  Trocas(const Trocas&) = delete;
  Trocas& operator=(const Trocas&) = delete;

  bool Comecou() const { return FComecou; }

  // Stops the exchanges; what the till user found of its own files: empty when each
  // one stayed its own.
  std::string Parar() {
    if (FPid <= 0) return "sem processo";
    ::close(FParar);
    const std::string relato = LerTudo(FPronto);
    ::close(FPronto);
    int estado = 0;
    ::waitpid(FPid, &estado, 0);
    FPid = -1;
    return relato;
  }

 private:
  static std::string Trocar(const fs::path& caminho, const std::string& nome, const std::string& outro, int pronto,
                            int parar) {
    ::umask(007);
    const int pasta = ::open(caminho.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (pasta < 0) return "sem pasta";
    std::string relato;
    int arquivo = -1;  // the till user's file, while it is there
    const auto conferir = [&] {
      struct stat st {};
      if (arquivo >= 0 && ::fstat(arquivo, &st) == 0 && st.st_uid != ::getuid())
        relato += "o arquivo da conta " + std::to_string(::getuid()) + " passou à conta " +
                  std::to_string(st.st_uid) + "\n";
    };
    const auto repor = [&] {
      struct stat a {}, b {};
      const bool tem_a = ::fstatat(pasta, nome.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0;
      const bool tem_b = ::fstatat(pasta, outro.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0;
      const char* livre = !tem_a ? nome.c_str() : !tem_b ? outro.c_str() : nullptr;
      if (!livre) return;
      const bool fifo = (tem_a && S_ISFIFO(a.st_mode)) || (tem_b && S_ISFIFO(b.st_mode));
      conferir();
      if (fifo) {
        // The file left is emptied, or a new one made when the run removed it.
        if (arquivo >= 0) ::close(arquivo);
        const bool arquivo_ficou = (tem_a && S_ISREG(a.st_mode)) || (tem_b && S_ISREG(b.st_mode));
        arquivo = arquivo_ficou
                      ? ::openat(pasta, tem_a ? nome.c_str() : outro.c_str(),
                                 O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                      : ::openat(pasta, livre, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
      } else {
        ::mkfifoat(pasta, livre, 0660);
      }
    };
    repor();
    repor();
    bool avisou = false;
    pollfd fim{parar, POLLIN, 0};
    for (unsigned volta = 0;; ++volta) {
      if ((volta & 255) == 0 && ::poll(&fim, 1, 0) > 0) break;
      if (::renameat2(pasta, nome.c_str(), pasta, outro.c_str(), RENAME_EXCHANGE) != 0) {
        repor();
        continue;
      }
      if (!avisou) EscreverTudo(pronto, "!");
      avisou = true;
    }
    conferir();
    if (arquivo >= 0) ::close(arquivo);
    ::close(pasta);
    return relato;
  }

  pid_t FPid = -1;
  int FPronto = -1;
  int FParar = -1;
  bool FComecou = false;
};

class DiarioTrocado : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    NFCe(1);  // read here, as root: the accounts may not reach the checkout
    // The ERP's sales, one day per run.
    {
      auto erp = AbrirBancoErp();
      erp->StartTransaction();
      for (int dia = 1; dia <= 8; ++dia)
        for (int i = 1; i <= kVendasPorDia; ++i) {
          const int numero = dia * 1000 + i;
          InserirVenda(*erp, Chave(numero, 1), numero, Dia(dia) + 0.5, ProcNFe(NFCe(numero, 1)));
        }
      erp->Commit();
    }
    direct_.reset();
    for (const char* pasta : {"Plugin", "Certificados", "Log"}) fs::remove_all(dir_.path() / pasta);
    // The README's layout: the program's folder and settings the owner's, the database
    // in a data folder the group writes in.
    dados_ = dir_.path() / "dados";
    fs::create_directory(dados_);
    for (const char* banco : {"local.db", "TORVALHONET.db"}) {
      fs::rename(dir_.path() / banco, dados_ / banco);
      ASSERT_EQ(::chown((dados_ / banco).c_str(), kDono.uid, kContas.grupo), 0);
      fs::permissions(dados_ / banco, fs::perms(0660));
    }
    ASSERT_EQ(::chown(dados_.c_str(), kDono.uid, kContas.grupo), 0);
    fs::permissions(dados_, fs::perms(02770));
    for (const char* nome : {"sefaz.ini", "ac.pem"}) fs::permissions(dir_.path() / nome, fs::perms(0644));
    ASSERT_EQ(::chown(dir_.path().c_str(), kDono.uid, kContas.grupo), 0);
    fs::permissions(dir_.path(), fs::perms(02755));
  }

  static base::TDateTime Dia(int dia) { return base::EncodeDate(2024, 3, dia); }

  // The settings of the layout, the database reached by the program or through SQLite's
  // ODBC driver.
  void Configurar(bool odbc) {
    const fs::path arquivo = dir_.path() / app::kSettingsFileName;
    nlohmann::json settings = nlohmann::json::parse(base::ReadFileBytes(arquivo));
    settings["DatabaseDriver"] = odbc ? std::string(dbtest::kSqliteOdbcDriver) : "sqlite:dados/local.db";
    settings["DatabaseAlias"] = (dados_ / "local.db").string();
    base::WriteFileAtomic(arquivo, settings.dump());
    ASSERT_EQ(::chown(arquivo.c_str(), kDono.uid, kContas.grupo), 0);
    fs::permissions(arquivo, fs::perms(0640));
    app::TOstrelResources::FreeInstance();
  }

  // The ERP import of the day's sales, run by the account in a process of its own, as
  // a start of the program would run it. The test waits on the process's end, or on a
  // thread of it sleeping on a FIFO.
  static Desfecho Importar(const nfce_teste::Conta& conta, int dia) {
    int canal[2];
    if (::pipe2(canal, O_CLOEXEC) != 0) return {"sem pipe"};
    const pid_t pid = testsrv::ForkComServidoresEmRepouso();
    if (pid == 0) {
      ::close(canal[0]);
      std::string dito = "sem troca de conta";
      if (TomarConta(conta)) {
        ::umask(077);
        try {
          auto controller = app::NewOstrelController();
          controller->Components()->Log()->OnLog([&](const std::string& linha) { dito = linha; });
          controller->Service()->ImportarNotasERP()->IdEmpresa(kIdEmpresaBanco)
              .Ambiente(app::TNFCeAmbiente::taHomologacao).BancoERP("TORVALHONET").DataInicio(Dia(dia))
              .DataFim(Dia(dia)).EnviarParaZelt(false).Importar();
        } catch (const std::exception& e) {
          dito = e.what();
        }
      }
      EscreverTudo(canal[1], dito);
      ::_exit(0);
    }
    ::close(canal[1]);
    Desfecho desfecho;
    int estado = 0;
    while (pid > 0 && ::waitpid(pid, &estado, WNOHANG) != pid) {
      if (EsperaNumFifo(pid)) {
        desfecho.esperou = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    desfecho.dito = LerTudo(canal[0]);
    ::close(canal[0]);
    return desfecho;
  }

  fs::path dados_;
};

TEST_F(DiarioTrocado, NoTaskWaitsOnAFifoExchangedAtTheJournalsNameAndEachEnds) {
  const fs::path diario = dados_ / "local.db-journal";
  struct Caso {
    const char* quem;
    nfce_teste::Conta conta;
    bool odbc;
  } const casos[] = {
      {"root, SQLite", kRoot, false},
      {"the owner, SQLite", kDono, false},
      {"root, ODBC", kRoot, true},
      {"the owner, ODBC", kDono, true},
  };
  int dia = 0;
  {
    Trocas trocas(kCaixa, dados_, "local.db-journal", "local.db-journal.troca");
    ASSERT_TRUE(trocas.Comecou());
    for (const auto& caso : casos) {
      SCOPED_TRACE(caso.quem);
      Configurar(caso.odbc);
      const Desfecho desfecho = Importar(caso.conta, ++dia);
      EXPECT_FALSE(desfecho.esperou) << desfecho.dito;
      EXPECT_THAT(desfecho.dito, AnyOf("Importação concluída.",
                                       HasSubstr("\"" + diario.string() + "\" é um FIFO (pipe com nome) (dono " +
                                                 base::NomeDaConta(kCaixa.uid) + ", grupo " +
                                                 base::NomeDoGrupo(kContas.grupo) + ", permissões 0660)")));
    }
    EXPECT_EQ(trocas.Parar(), "");
  }

  // With the till user's things gone, each of those tasks runs to its end.
  for (const char* nome : {"local.db-journal", "local.db-journal.troca"}) fs::remove(dados_ / nome);
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.quem) + ", after");
    Configurar(caso.odbc);
    const Desfecho desfecho = Importar(caso.conta, ++dia);
    EXPECT_FALSE(desfecho.esperou);
    EXPECT_EQ(desfecho.dito, "Importação concluída.");
  }
}

// Whose task meets what a test left, and through what: the program's own SQLite or
// SQLite's ODBC driver.
struct Quem {
  const char* quem;
  nfce_teste::Conta conta;
  bool odbc;
};
const std::vector<Quem> kRootEDono = {
    {"root, SQLite", kRoot, false},
    {"the owner, SQLite", kDono, false},
    {"root, ODBC", kRoot, true},
    {"the owner, ODBC", kDono, true},
};
// Those and a till user's.
std::vector<Quem> ComUmCaixa() {
  std::vector<Quem> todos = kRootEDono;
  todos.push_back({"a till user, SQLite", kCaixa, false});
  return todos;
}

// A file outside the databases' names, as it was: its bytes, owner and group.
struct Arquivo {
  fs::path caminho;
  std::string bytes;
  uid_t dono;
  gid_t grupo;
};

std::string Estado(const Arquivo& arquivo) {
  struct stat st {};
  if (::lstat(arquivo.caminho.c_str(), &st) != 0) return "apagado";
  if (base::ReadFileBytes(arquivo.caminho) != arquivo.bytes) return "mudado";
  if (st.st_uid != arquivo.dono || st.st_gid != arquivo.grupo) return "de outra conta";
  return "intacto";
}

// What the `sqlite3` shell, run by the account on the database, prints for its tables
// and its integrity: how anyone looks at a database, a copy of it included.
std::string LidoPeloSqlite3(const nfce_teste::Conta& conta, const fs::path& banco) {
  return nfce_teste::ComoOutraConta(conta, [&] {
    const std::string comando = "sqlite3 " + base::CaminhoNoShell(banco.string()) +
                                " 'select count(*) from sqlite_master; pragma integrity_check;' 2>&1";
    std::string saida;
    if (FILE* shell = ::popen(comando.c_str(), "r")) {
      char bloco[4096];
      for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, shell)) > 0;) saida.append(bloco, n);
      ::pclose(shell);
    }
    return saida;
  });
}

// The rows of the database and its integrity (nfce_teste::ConteudoDoBanco), read in a
// process of its own: what this test process opens through the guard, the guard knows
// of in every task it starts after.
std::string ConteudoEmOutroProcesso(const fs::path& banco) {
  return nfce_teste::ComoOutraConta(kRoot, [&] { return nfce_teste::ConteudoDoBanco(banco); });
}

// The rows of one table in ConteudoDoBanco's text.
std::string Tabela(const std::string& conteudo, const std::string& tabela) {
  const std::size_t inicio = conteudo.find(tabela + ":\n");
  if (inicio == std::string::npos) return "sem a tabela " + tabela;
  std::size_t fim = inicio + tabela.size() + 2;
  for (std::size_t linha; fim < conteudo.size() && (linha = conteudo.find('\n', fim)) != std::string::npos &&
                          conteudo[linha - 1] == '|';)
    fim = linha + 1;
  return conteudo.substr(inicio, fim - inicio);
}

// The journal of a till user's write that died midway, at a name of the files SQLite
// makes beside a database, with its trailer naming as the super-journal a file outside
// the databases' names: a root-only file, the settings, the company's certificate.
// Root's and the owner's tasks, directly and through the ODBC driver, open and remove
// none of them, and end; nor does the journal hand anyone a file.
TEST_F(DiarioTrocado, AJournalATillUserForgedRemovesNothingOutsideTheDatabasesNames) {
  const fs::path so_root = dir_.path() / "so-root";
  fs::create_directory(so_root);
  fs::permissions(so_root, fs::perms(0700));
  const fs::path certificado = ArquivoCertificadoLocal();
  fs::create_directories(certificado.parent_path());
  std::vector<Arquivo> alheios = {
      {so_root / "segredo", "segredo do root", 0, 0},
      {dir_.path() / app::kSettingsFileName, "", kDono.uid, kContas.grupo},
      {certificado, PfxLoja(), kDono.uid, kContas.grupo},
  };
  base::WriteFileAtomic(alheios[0].caminho, alheios[0].bytes, fs::perms(0600));
  base::WriteFileAtomic(certificado, alheios[2].bytes, fs::perms(0640));
  ASSERT_EQ(::chown(certificado.c_str(), kDono.uid, kContas.grupo), 0);
  Configurar(false);
  alheios[1].bytes = base::ReadFileBytes(alheios[1].caminho);

  // A journal of each database, left by a write of the till user's that died.
  const fs::path modelo = dir_.path() / "modelo";
  fs::create_directory(modelo);
  for (const char* banco : {"local.db", "TORVALHONET.db"}) {
    fs::copy_file(dados_ / banco, modelo / banco);
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&] {
                return nfce_teste::EscreverSemTerminar(
                    dados_ / banco, "create table escrita (x); insert into escrita values (randomblob(400000));");
              }),
              "ok");
    const fs::path diario = dados_ / (std::string(banco) + "-journal");
    ASSERT_TRUE(nfce_teste::DiarioQuente(diario)) << banco;
    fs::copy_file(dados_ / banco, modelo / (std::string(banco) + ".meio"));
    fs::copy_file(diario, modelo / (std::string(banco) + "-journal"));
  }

  const struct {
    const char* quem;
    nfce_teste::Conta conta;
    bool odbc;
  } contas[] = {
      {"root, SQLite", kRoot, false},
      {"the owner, SQLite", kDono, false},
      {"root, ODBC", kRoot, true},
      {"the owner, ODBC", kDono, true},
  };
  int dia = 0, caso = 0;
  for (const auto& conta : contas)
    for (const char* banco : {"local.db", "TORVALHONET.db"})
      for (const char* sufixo : {"-journal", "-wal"}) {
        const Arquivo& alheio = alheios[static_cast<std::size_t>(caso++) % alheios.size()];
        SCOPED_TRACE(std::string(conta.quem) + ": " + banco + sufixo + " naming " + alheio.caminho.string());
        for (const char* cada : {"local.db", "TORVALHONET.db"}) {
          for (const char* lado : {"-journal", "-wal", "-shm"}) fs::remove(dados_ / (std::string(cada) + lado));
          // The database as the write left it, and the journal forged by the till user.
          fs::copy_file(modelo / (std::string(cada) + (cada == std::string(banco) ? ".meio" : "")), dados_ / cada,
                        fs::copy_options::overwrite_existing);
          ASSERT_EQ(::chown((dados_ / cada).c_str(), kDono.uid, kContas.grupo), 0);
        }
        const fs::path forjado = dados_ / (std::string(banco) + sufixo);
        ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                             [&] {
                                               fs::copy_file(modelo / (std::string(banco) + "-journal"), forjado);
                                               nfce_teste::NomearSuperDiario(forjado, alheio.caminho.string());
                                               return std::string();
                                             }),
                  "");
        Configurar(conta.odbc);
        alheios[1].bytes = base::ReadFileBytes(alheios[1].caminho);
        const Desfecho desfecho = Importar(conta.conta, ++dia);
        EXPECT_FALSE(desfecho.esperou) << desfecho.dito;
        for (const Arquivo& cada : alheios) EXPECT_EQ(Estado(cada), "intacto") << cada.caminho;
        struct stat st {};
        if (::lstat(forjado.c_str(), &st) == 0) {
          EXPECT_EQ(st.st_uid, kCaixa.uid);
        }
      }
}

// A write of a till user's that died midway, in either database, is rolled back by
// the next task of root's, the owner's or a till user's, directly and through the ODBC
// driver, though a copy of the data folder made with hard links (`cp -al`) gave each
// journal a second name: every row as before it, the databases whole, and the
// journal, which the task did not make, still the till user's under its other name,
// emptied: the owner's sqlite3 reading the copy, the same file as the live database,
// rolls no stale page into it.
TEST_F(DiarioTrocado, ATillUsersWriteThatDiedMidwayIsRolledBackByTheNextTask) {
  const fs::path modelo = dir_.path() / "modelo";
  fs::create_directory(modelo);
  std::map<std::string, std::string> antes;
  for (const char* banco : {"local.db", "TORVALHONET.db"}) {
    fs::copy_file(dados_ / banco, modelo / banco);
    antes[banco] = nfce_teste::ConteudoDoBanco(dados_ / banco);
  }
  const std::vector<Quem> casos = ComUmCaixa();
  int dia = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.quem);
    for (const char* banco : {"local.db", "TORVALHONET.db"}) {
      fs::copy_file(modelo / banco, dados_ / banco, fs::copy_options::overwrite_existing);
      ASSERT_EQ(::chown((dados_ / banco).c_str(), kDono.uid, kContas.grupo), 0);
      ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa, [&] {
                  return nfce_teste::EscreverSemTerminar(
                      dados_ / banco, std::string(std::string(banco) == "local.db" ? "delete from velmora_empresa; "
                                                                                   : "delete from SaleCustody; ") +
                                          "create table escrita (x); insert into escrita values (randomblob(400000));");
                }),
                "ok");
      ASSERT_TRUE(nfce_teste::DiarioQuente(dados_ / (std::string(banco) + "-journal"))) << banco;
      ASSERT_NE(base::ReadFileBytes(dados_ / banco), base::ReadFileBytes(modelo / banco)) << banco;
    }
    // A copy of the data folder made with hard links, taken then: the journal has a
    // second name, which is no reason to refuse it, nor to give it to anyone.
    const fs::path copia = dir_.path() / "dados-copia";
    fs::remove_all(copia);
    fs::create_directory(copia);
    for (const auto& entrada : fs::directory_iterator(dados_))
      fs::create_hard_link(entrada.path(), copia / entrada.path().filename());
    ASSERT_EQ(::chown(copia.c_str(), kDono.uid, kContas.grupo), 0);
    fs::permissions(copia, fs::perms(02770));
    Configurar(caso.odbc);
    const Desfecho desfecho = Importar(caso.conta, ++dia);
    EXPECT_EQ(desfecho.dito, "Importação concluída.");
    for (const char* banco : {"local.db", "TORVALHONET.db"}) {
      EXPECT_FALSE(fs::exists(dados_ / (std::string(banco) + "-journal"))) << banco;
      struct stat st {};
      ASSERT_EQ(::stat((copia / (std::string(banco) + "-journal")).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kCaixa.uid) << banco;
      // The owner looks at the copy, as at a backup: the same file, whose journal under
      // the copy's name holds nothing left to roll back into it.
      EXPECT_THAT(LidoPeloSqlite3(kDono, copia / banco), EndsWith("\nok\n")) << banco;
      const std::string depois = nfce_teste::ConteudoDoBanco(dados_ / banco);
      // The task's import is the one change the local database has besides the rollback.
      if (std::string(banco) == "local.db")
        EXPECT_THAT(depois, AllOf(Not(HasSubstr("escrita:")), EndsWith("\nok"))) << depois;
      else
        EXPECT_EQ(depois, antes[banco]) << banco;
    }
  }
  // The day's log says once that the database has other names, the same file, and how
  // to make a real copy; its command, run as printed, makes one of one name.
  std::string log;
  for (const auto& dia_do_log : fs::directory_iterator(dir_.path() / "Log" / "Util"))
    log += base::ReadFileBytes(dia_do_log.path());
  const std::string aviso = "O banco de dados " + base::CaminhoNoShell(fs::weakly_canonical(dados_ / "local.db")) +
                            " tem outros nomes (links físicos), como os que uma cópia da pasta de dados feita com cp "
                            "-al deixa: esses nomes não são uma cópia, são este mesmo arquivo";
  const std::size_t onde = log.find(aviso);
  ASSERT_NE(onde, std::string::npos) << log;
  EXPECT_EQ(log.find(aviso, onde + 1), std::string::npos) << log;
  const std::vector<std::string> comandos = nfce_teste::ComandosDaMensagem(log.substr(onde));
  ASSERT_FALSE(comandos.empty());
  ASSERT_THAT(comandos[0], ::testing::StartsWith("sqlite3 "));
  // As a user copies it from the day's file, without the line's end.
  std::string comando = comandos[0];
  if (comando.ends_with('\r')) comando.pop_back();
  EXPECT_EQ(nfce_teste::ComoOutraConta(kDono, [&] { return nfce_teste::RodarComandos(comando); }), "");
  const fs::path copia_de_verdade = fs::weakly_canonical(dados_ / "local.db").string() + ".copia";
  struct stat st {};
  ASSERT_EQ(::stat(copia_de_verdade.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(nfce_teste::ConteudoDoBanco(copia_de_verdade), nfce_teste::ConteudoDoBanco(dados_ / "local.db"));
}

// SQLite's file system in a process that writes as the ERP's own tool does, dying as
// SQLite begins the second phase of a commit over several databases (it removes the
// super-journal): the first phase done, both databases written, both journals naming
// the super-journal.
sqlite3_vfs* g_vfs_de_baixo = nullptr;
sqlite3_vfs g_vfs_que_morre;

int ApagarOuMorrer(sqlite3_vfs*, const char* nome, int sincronizar) {
  if (std::string_view(nome).find("-mj") != std::string_view::npos) ::raise(SIGKILL);
  return g_vfs_de_baixo->xDelete(g_vfs_de_baixo, nome, sincronizar);
}

// The ERP's database opened as the main one, the program's attached, a write to both
// committed and cut after the first phase; what failed, or nothing when it died there.
std::string EscreverNosDoisAtePrimeiraFase(const fs::path& erp, const fs::path& local) {
  g_vfs_de_baixo = sqlite3_vfs_find(nullptr);
  g_vfs_que_morre = *g_vfs_de_baixo;
  g_vfs_que_morre.zName = "morre-na-segunda-fase";
  g_vfs_que_morre.pNext = nullptr;
  g_vfs_que_morre.xDelete = ApagarOuMorrer;
  sqlite3_vfs_register(&g_vfs_que_morre, 0);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(erp.c_str(), &db, SQLITE_OPEN_READWRITE, "morre-na-segunda-fase") != SQLITE_OK)
    return std::string("open: ") + sqlite3_errmsg(db);
  const std::string sql = "attach database '" + local.string() +
                          "' as nfce; begin immediate; delete from SaleCustody; delete from nfce.velmora_empresa; "
                          "create table escrita (x); insert into escrita values (randomblob(400000)); "
                          "create table nfce.escrita (x); insert into nfce.escrita values (randomblob(400000)); commit;";
  char* erro = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) != SQLITE_OK) return erro ? erro : "erro";
  return "a gravação terminou";
}

// A write over both databases by the ERP's own tool (its database the main one, the
// program's attached, as the sqlite3 shell opens them) that died after the first phase
// of its commit: both journals name the super-journal "TORVALHONET.db-mj…", which
// lists them. The next task, root's, the owner's or a till user's, directly and through
// SQLite's ODBC driver, opens the program's database before the ERP's and rolls the
// write back in both: every row as before, both databases whole, no super-journal left.
TEST_F(DiarioTrocado, AWriteOverBothDatabasesCutAfterItsFirstPhaseIsRolledBackInBoth) {
  const fs::path modelo = dir_.path() / "modelo";
  fs::create_directory(modelo);
  std::map<std::string, std::string> antes;
  for (const char* banco : {"local.db", "TORVALHONET.db"}) {
    fs::copy_file(dados_ / banco, modelo / banco);
    antes[banco] = ConteudoEmOutroProcesso(dados_ / banco);
  }
  // As SQLite names them: the folders without links.
  const fs::path dados = fs::weakly_canonical(dados_);
  const std::vector<Quem> casos = ComUmCaixa();
  int dia = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.quem);
    for (const auto& entrada : fs::directory_iterator(dados_))
      if (entrada.path().filename().string().find(".db-") != std::string::npos) fs::remove(entrada.path());
    for (const char* banco : {"local.db", "TORVALHONET.db"}) {
      fs::copy_file(modelo / banco, dados_ / banco, fs::copy_options::overwrite_existing);
      ASSERT_EQ(::chown((dados_ / banco).c_str(), kDono.uid, kContas.grupo), 0);
    }
    ASSERT_EQ(nfce_teste::ComoOutraConta(kContas.outro_caixa, [&] {
                return EscreverNosDoisAtePrimeiraFase(dados / "TORVALHONET.db", dados / "local.db");
              }),
              "");
    std::vector<std::string> supers;
    for (const auto& entrada : fs::directory_iterator(dados_))
      if (entrada.path().filename().string().find("-mj") != std::string::npos)
        supers.push_back(entrada.path().filename().string());
    ASSERT_EQ(supers.size(), 1u);
    ASSERT_THAT(supers[0], ::testing::StartsWith("TORVALHONET.db-mj"));
    for (const char* banco : {"local.db", "TORVALHONET.db"})
      ASSERT_TRUE(nfce_teste::DiarioQuente(dados_ / (std::string(banco) + "-journal"))) << banco;

    Configurar(caso.odbc);
    const Desfecho desfecho = Importar(caso.conta, ++dia);
    EXPECT_EQ(desfecho.dito, "Importação concluída.");
    const std::string local = ConteudoEmOutroProcesso(dados_ / "local.db");
    EXPECT_THAT(local, AllOf(Not(HasSubstr("escrita:")), EndsWith("\nok"))) << local;
    EXPECT_EQ(Tabela(local, "velmora_empresa"), Tabela(antes["local.db"], "velmora_empresa"));
    EXPECT_EQ(ConteudoEmOutroProcesso(dados_ / "TORVALHONET.db"), antes["TORVALHONET.db"]);
    for (const auto& entrada : fs::directory_iterator(dados_))
      EXPECT_EQ(entrada.path().filename().string().find("-mj"), std::string::npos) << entrada.path();
  }
}

// In WAL mode, a journal a till user forged beside the program's database naming the
// database's own WAL as its super-journal: no task, root's or the owner's, directly or
// through SQLite's ODBC driver, rolls it back or removes the WAL, whose committed
// write, not yet checkpointed, is kept; each task ends saying what the journal named.
TEST_F(DiarioTrocado, AForgedJournalNamingTheWalAsItsSuperJournalLosesNoCommittedWrite) {
  const fs::path dados = fs::weakly_canonical(dados_), banco = dados / "local.db";
  const fs::path wal = dados / "local.db-wal", diario = dados / "local.db-journal";
  const fs::path modelo = dir_.path() / "modelo.db";
  // Run in a process of its own, as every write here: see ConteudoEmOutroProcesso.
  const auto escrever = [&banco](const nfce_teste::Conta& conta, const std::string& sql) {
    return nfce_teste::ComoOutraConta(conta, [&] {
      sqlite3* db = nullptr;
      sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      return std::string(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? ""
                                                                                               : sqlite3_errmsg(db));
    });
  };
  ASSERT_EQ(escrever(kDono, "pragma journal_mode = wal"), "");
  fs::copy_file(banco, modelo);
  const std::vector<Quem> casos = kRootEDono;
  int dia = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.quem);
    for (const char* lado : {"-journal", "-wal", "-shm"}) fs::remove(banco.string() + lado);
    fs::copy_file(modelo, banco, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown(banco.c_str(), kDono.uid, kContas.grupo), 0);
    // A till's write, committed into the WAL by a process that ended before a
    // checkpoint (the child ends without closing the database).
    ASSERT_EQ(escrever(kContas.outro_caixa,
                       "pragma wal_autocheckpoint = 0; create table marca (x); insert into marca values ('gravada');"),
              "");
    const std::string gravado = base::ReadFileBytes(wal);
    ASSERT_FALSE(gravado.empty());
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           std::ofstream(diario, std::ios::binary) << std::string(512, '\x01');
                                           nfce_teste::NomearSuperDiario(diario, wal.string());
                                           return std::string();
                                         }),
              "");
    Configurar(caso.odbc);
    const Desfecho desfecho = Importar(caso.conta, ++dia);
    EXPECT_THAT(desfecho.dito, HasSubstr("diz que ela fazia parte de uma gravação em vários bancos registrada em " +
                                         base::CaminhoNoShell(wal.string())));
    EXPECT_EQ(base::ReadFileBytes(wal), gravado);
    EXPECT_TRUE(fs::exists(diario));
    // Once someone has looked at the journal and removed it, the write is there.
    fs::remove(diario);
    EXPECT_THAT(ConteudoEmOutroProcesso(banco), HasSubstr("marca:\ngravada|\n"));
  }
}

}  // namespace
}  // namespace tarefas
