// A till user who keeps exchanging a FIFO and an empty file of its own at the name of
// the database's journal, in the data folder the group writes in, while root's and the
// owner's tasks run on the database, directly and through SQLite's ODBC driver. No
// task waits on the FIFO: each one ends, having imported its notes or refused the
// database naming the FIFO it met, the till user's file stays its own, and once the
// exchanges stop every one of those tasks runs to its end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/importar_notas_erp.h"
#include "app/services/service.h"
#include "support/fila_servidor.h"
#include "support/outra_conta.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;
using ::testing::AnyOf;
using ::testing::HasSubstr;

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

}  // namespace
}  // namespace tarefas
