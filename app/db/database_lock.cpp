#include "app/db/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "app/db/pasta_de_dados.h"
#include "base/files.h"
#include "base/pastas.h"

namespace db {
namespace {

// The server holds the lock for the session that took it: while it lives the
// connection keeps to that session, and a task whose link was lost goes no further.
class SessionLock final : public DatabaseLock {
 public:
  SessionLock(std::shared_ptr<Connection> connection, std::string name)
      : FConnection(std::move(connection)), FName(std::move(name)) {
    FConnection->HoldSession();
  }
  ~SessionLock() override {
    try {
      Query(FConnection).SQL(FConnection->GetDialect().UnlockSql()).ParamAsString("recurso", FName).ExecSQL();
    } catch (...) {
      // A session that ended took its lock with it.
    }
    FConnection->ReleaseSession();
  }

 private:
  std::shared_ptr<Connection> FConnection;
  std::string FName;
};

// The lock follows the folder at the database's name: one put in its place during the
// work (a restore that moves the data folder away and copies a backup in) is locked in
// its turn before the next statement, as the lock of the folder left behind keeps no
// other program out of it; when another program holds it already, the work ends
// there. So two programs never work on the database at that name at once, whatever
// folder stands there, and whatever file its connection has open.
class FolderLock final : public DatabaseLock {
 public:
  FolderLock(std::shared_ptr<Connection> connection, std::filesystem::path pasta, int fd)
      : FConnection(std::move(connection)), FPasta(std::move(pasta)), FFd(fd) {
    FConnection->Guard([this] { Seguir(); });
  }
  ~FolderLock() override {
    FConnection->Guard(nullptr);
    ::close(FFd);  // closing the folder drops its lock
  }

 private:
  void Seguir();

  std::shared_ptr<Connection> FConnection;
  std::filesystem::path FPasta;
  int FFd;
};

class NoLock final : public DatabaseLock {};

// The system's name of the file (dev, ino) in its list of locks: "fe:00:1234".
std::string NaListaDeTravas(dev_t dispositivo, ino_t inode) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%02x:%02x:%llu", ::major(dispositivo), ::minor(dispositivo),
                static_cast<unsigned long long>(inode));
  return texto;
}

bool SoDigitos(const std::string& texto) {
  return !texto.empty() && texto.find_first_not_of("0123456789") == std::string::npos;
}

struct Seguradores {
  std::vector<pid_t> pids;
  // Whether every process's open files could be looked at (only root may look at
  // other accounts').
  bool todos_vistos = true;
};

// The processes that hold the lock on the folder `pasta`. A flock belongs to the open
// file it was taken through, shared by every process that has it (the taker may have
// ended, leaving it to a process it started): a process holds it when a descriptor of
// its own is that file, and the system shows the lock among that descriptor's. The
// list of locks names only the taker, and keeps its number after it ended, when another
// process may have it: it names no one here.
Seguradores QuemSegura(const struct stat& pasta) {
  const std::string inode = ":" + std::to_string(pasta.st_ino) + " ";
  Seguradores achados;
  std::error_code ec;
  for (const auto& processo : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = processo.path().filename().string();
    if (!SoDigitos(pid)) continue;
    std::error_code sem_acesso;
    std::filesystem::directory_iterator abertos(processo.path() / "fd", sem_acesso);
    if (sem_acesso == std::errc::permission_denied || sem_acesso == std::errc::operation_not_permitted)
      achados.todos_vistos = false;
    for (; !sem_acesso && abertos != std::filesystem::directory_iterator(); abertos.increment(sem_acesso)) {
      std::ifstream info(processo.path() / "fdinfo" / abertos->path().filename());
      bool segura = false;
      for (std::string linha; !segura && std::getline(info, linha);)
        segura = linha.starts_with("lock:") && linha.find(" FLOCK ") != std::string::npos &&
                 linha.find(inode) != std::string::npos;
      // The file itself, looked at only now: whatever else is open (a disk that does
      // not answer) is never waited on.
      struct stat st {};
      if (segura && ::stat(abertos->path().c_str(), &st) == 0 && st.st_dev == pasta.st_dev &&
          st.st_ino == pasta.st_ino) {
        achados.pids.push_back(static_cast<pid_t>(std::stol(pid)));
        break;
      }
    }
  }
  return achados;
}

// Root's command that ends every process holding the lock on the folder `pasta`,
// whoever they are: those whose descriptors show the lock, told as above.
std::string ComandoQueEncerraOsSeguradores(const struct stat& pasta) {
  return "kill $(grep -ls '^lock:.* FLOCK .* " + NaListaDeTravas(pasta.st_dev, pasta.st_ino) +
         " ' /proc/[0-9]*/fdinfo/* | cut -d/ -f3 | sort -u)";
}

// Who holds the lock of the folder open as `fd`, as the message that refuses a task
// goes on to name it: the processes, their commands and accounts, and the command that
// ends them when they are no task of the program's. Where this account cannot see them,
// it says so, with root's command. A lock let go of by the time it is looked at is
// taken instead: true then.
bool TomarOuDizerQuemSegura(int fd, std::string& texto) {
  texto.clear();
  struct stat pasta {};
  if (::fstat(fd, &pasta) != 0) return false;
  constexpr const char* kAguardeOuEncerre =
      ". Se é o programa fazendo uma tarefa, aguarde o fim dela; se não é, ou se ela não termina, encerre-";
  Seguradores achados;
  // A holder that ended as it was looked for may have left it to another at once.
  for (int vez = 0; vez < 3; ++vez) {
    achados = QuemSegura(pasta);
    if (!achados.pids.empty()) break;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (!achados.todos_vistos) {
      texto = std::string(" Esta conta não pode ver que processo segura a trava (só root vê os das outras contas)") +
              kAguardeOuEncerre + "o: como root, " + RodeOsComandos({ComandoQueEncerraOsSeguradores(pasta)});
      return false;
    }
  }
  const std::vector<pid_t>& pids = achados.pids;
  if (pids.empty()) {
    texto = " A trava foi tomada de novo a cada vez que esta tarefa procurou quem a segura. Tente de novo em "
            "instantes.";
    return false;
  }
  std::string quais, comando = "kill";
  std::optional<uid_t> conta;
  bool uma_conta = true;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const std::string proc = "/proc/" + std::to_string(pids[i]);
    std::string nome;
    std::getline(std::ifstream(proc + "/comm"), nome);
    std::ifstream status(proc + "/status");
    std::optional<uid_t> dono;
    for (std::string linha; std::getline(status, linha);)
      if (linha.starts_with("Uid:")) {
        std::istringstream valores(linha.substr(4));
        unsigned long real = 0;
        if (valores >> real) dono = static_cast<uid_t>(real);
      }
    if (!dono || (conta && *conta != *dono)) uma_conta = false;
    if (!conta) conta = dono;
    quais += (i == 0 ? "" : i + 1 == pids.size() ? " e " : ", ") + std::to_string(pids[i]) +
             (nome.empty() ? std::string() : " (" + base::NomeNoShell(nome) + ")");
    comando += " " + std::to_string(pids[i]);
  }
  const bool varios = pids.size() > 1;
  const std::string de_quem =
      uma_conta && conta ? " da conta " + base::NomeDaConta(*conta) : std::string();
  const std::string quem_roda = uma_conta && conta && *conta != 0
                                    ? "como " + base::NomeDaConta(*conta) + " ou como root"
                                    : std::string("como root");
  texto = std::string(" A trava está com ") + (varios ? "os processos " : "o processo ") + quais + de_quem +
          kAguardeOuEncerre + (varios ? "os" : "o") + ": " + quem_roda + ", " + RodeOsComandos({comando});
  return false;
}

// The folder of the database, opened for its lock: reading it is all a lock needs.
int AbrirPastaDaTrava(const std::filesystem::path& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int erro = errno;
  struct stat st {};
  const bool existe = ::stat(pasta.c_str(), &st) == 0;
  if ((erro == EACCES || erro == EPERM) && existe)
    throw EDatabaseError(
        "Sem permissão para abrir a pasta da base de dados " + base::CaminhoNoShell(pasta.string()) + " (" +
        base::DonoEDireitos(st) +
        ") para tomar a trava que impede dois caixas de fazer uma tarefa ao mesmo tempo: esta conta (" +
        base::NomeDaConta(::geteuid()) +
        ") não pode ler essa pasta. Dê a todas as contas que usam o programa o direito de ler a pasta da base de "
        "dados (o dono da pasta ou root, com chmod g+r quando elas são do grupo dela).");
  if (erro == EMFILE || erro == ENFILE)
    throw EDatabaseError("Não foi possível abrir a pasta da base de dados " + base::CaminhoNoShell(pasta.string()) +
                         ": há arquivos abertos demais. Feche outros programas e tente de novo.");
  throw EDatabaseError("Não foi possível abrir a pasta da base de dados " + base::CaminhoNoShell(pasta.string()) +
                       " para tomar a trava das tarefas (erro do sistema " + base::SystemErrorName(erro) +
                       "). Verifique a pasta e tente de novo.");
}

// The work under a lock whose folder was replaced, and what it meets there, ends.
EDatabaseError PastaSubstituida(const std::filesystem::path& pasta, const std::string& o_que) {
  return EDatabaseError("A pasta da base de dados " + base::CaminhoNoShell(pasta.string()) +
                            " foi substituída por outra durante a tarefa (uma cópia restaurada no lugar dela, por "
                            "exemplo), e " + o_que,
                        kSqlStateLinkFailure);
}

std::string MainDatabaseFile(Connection& connection) {
  auto rows = connection.Open({"select file from pragma_database_list where name = 'main'", {}});
  if (rows->IsEmpty()) return {};
  rows->First();
  return rows->FieldByName("file").AsString();
}

void FolderLock::Seguir() {
  struct stat travada {}, agora {};
  if (::fstat(FFd, &travada) == 0 && ::stat(FPasta.c_str(), &agora) == 0 && agora.st_dev == travada.st_dev &&
      agora.st_ino == travada.st_ino)
    return;
  int fd = -1;
  try {
    fd = AbrirPastaDaTrava(FPasta);
  } catch (const EDatabaseError& e) {
    throw PastaSubstituida(FPasta,
                           "a que está agora nesse lugar não pôde ser travada para esta tarefa, que foi encerrada aqui "
                           "sem gravar mais nada nela. Verifique a pasta: " +
                               std::string(e.what()));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    ::close(fd);
    if (erro == EWOULDBLOCK)
      throw PastaSubstituida(
          FPasta,
          "outro programa ligado a esta base de dados já faz uma tarefa na pasta que está agora nesse lugar. Esta "
          "tarefa foi encerrada aqui, sem gravar mais nada, para que as duas não trabalhem nas mesmas notas; o que ela "
          "enviou sem chegar a gravar, a próxima execução registra. Verifique se a outra tarefa terminou e execute "
          "esta de novo.");
    throw PastaSubstituida(FPasta, "a que está agora nesse lugar não pôde ser travada para esta tarefa (erro do "
                                   "sistema " + base::SystemErrorName(erro) +
                                   "). A tarefa foi encerrada aqui, sem gravar mais nada nela. Verifique a pasta e "
                                   "execute a tarefa de novo.");
  }
  ::close(FFd);
  FFd = fd;
}

}  // namespace

std::unique_ptr<DatabaseLock> DatabaseLock::TryAcquire(const std::shared_ptr<Connection>& connection,
                                                       const std::string& name, std::string* holder) {
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  if (!valid) throw EDatabaseError("Invalid lock name: " + name);
  if (holder) holder->clear();
  if (!connection->Connected()) connection->Connect();
  const Dialect& dialect = connection->GetDialect();
  if (!dialect.TryLockSql().empty()) {
    auto rows = Query(connection).SQL(dialect.TryLockSql()).ParamAsString("recurso", name).Open();
    if (rows->IsEmpty()) throw EDatabaseError("The database gave no answer to the lock " + name);
    rows->First();
    if (rows->FieldByName("resultado").AsInteger() < 0) return nullptr;
    return std::make_unique<SessionLock>(connection, name);
  }
  const std::string database = MainDatabaseFile(*connection);
  if (database.empty()) return std::make_unique<NoLock>();
  // The folder itself, which no account that writes in it may rename or remove (that
  // takes the right to write in the folder above it, the program folder's owner's),
  // and which a lock file in it would be open to: renamed while one task holds it, a
  // second task would take a new one.
  const std::filesystem::path pasta = std::filesystem::path(database).parent_path();
  const int fd = AbrirPastaDaTrava(pasta);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      if (holder && TomarOuDizerQuemSegura(fd, *holder)) return std::make_unique<FolderLock>(connection, pasta, fd);
      ::close(fd);
      return nullptr;
    }
    ::close(fd);
    if (error == ENOLCK)
      throw EDatabaseError("Não foi possível travar a pasta da base de dados " + base::CaminhoNoShell(pasta.string()) +
                           ": o disco da base de dados não oferece travas de arquivo. Use a base de dados num disco "
                           "que as ofereça (um disco local).");
    throw EDatabaseError("Não foi possível travar a pasta da base de dados " + base::CaminhoNoShell(pasta.string()) +
                         " (erro do sistema " +
                         base::SystemErrorName(error) +
                         "). Tente de novo; se o erro continuar, verifique o disco da base de dados.");
  }
  return std::make_unique<FolderLock>(connection, pasta, fd);
}

}  // namespace db
