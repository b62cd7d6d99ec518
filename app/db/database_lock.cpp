#include "app/db/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

class FileLock final : public DatabaseLock {
 public:
  explicit FileLock(int fd) : FFd(fd) {}
  ~FileLock() override {
    if (FFd >= 0) ::close(FFd);  // closing the file drops its lock
  }

 private:
  int FFd;
};

class NoLock final : public DatabaseLock {};

// The system's name of an error (EIO), which a user can look up; its description
// would be English.
std::string NomeDoErro(int error) {
  const char* nome = ::strerrorname_np(error);
  return nome ? nome : std::to_string(error);
}

[[noreturn]] void RecusarArquivo(const std::string& file, int error) {
  struct stat st {};
  const bool existe = ::lstat(file.c_str(), &st) == 0;
  switch (error) {
    case ELOOP:
      throw EDatabaseError("O arquivo de trava " + file +
                           " é um link simbólico, e o programa não segue links nesse nome. Apague o link; o "
                           "programa cria o arquivo na próxima tarefa.");
    case EACCES:
    case EPERM:
      if (existe)
        throw EDatabaseError("Sem permissão para ler o arquivo de trava " + file +
                             ". Dê permissão de leitura nele a todos os usuários que usam esta base de dados, ou "
                             "apague-o para que a próxima tarefa o crie de novo.");
      throw EDatabaseError("Sem permissão para criar o arquivo de trava " + file +
                           ". Dê permissão de escrita na pasta da base de dados a todos os usuários que a usam.");
    case EROFS:
      throw EDatabaseError("Não foi possível criar o arquivo de trava " + file +
                           ": a pasta da base de dados está num disco somente de leitura. Use a base de dados num "
                           "disco gravável.");
    case ENOSPC:
    case EDQUOT:
      throw EDatabaseError("Não foi possível criar o arquivo de trava " + file +
                           ": não há espaço livre no disco da base de dados. Libere espaço e tente de novo.");
    case EMFILE:
    case ENFILE:
      throw EDatabaseError("Não foi possível abrir o arquivo de trava " + file +
                           ": há arquivos abertos demais. Feche outros programas e tente de novo.");
    default:
      throw EDatabaseError("Não foi possível abrir o arquivo de trava " + file + " (erro do sistema " +
                           NomeDoErro(error) + "). Verifique a pasta da base de dados e tente de novo.");
  }
}

// Opens the lock file beside the database, creating it when missing. Reading is all
// flock needs, so a file another account created (a run as root) serves every user
// who can read it. A link at its name is not followed: its target, anywhere, would
// be created or locked in its place. A FIFO there would hold the open for good.
int AbrirArquivoTrava(const std::string& file, const std::string& database) {
  constexpr int kAbrir = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 3; ++tentativa) {
    fd = ::open(file.c_str(), kAbrir);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::open(file.c_str(), kAbrir | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;  // another program created it meanwhile
    if (fd < 0) break;
    // Whoever may read the database may take its lock, whatever the umask of the
    // account that created the file.
    struct stat banco {};
    if (::stat(database.c_str(), &banco) == 0) ::fchmod(fd, 0600 | (banco.st_mode & 0044));
  }
  if (fd < 0) RecusarArquivo(file, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EDatabaseError("O arquivo de trava " + file +
                         " não é um arquivo comum. Apague-o ou mova-o para outro lugar; o programa cria o arquivo "
                         "na próxima tarefa.");
  }
  return fd;
}

std::string MainDatabaseFile(Connection& connection) {
  auto rows = connection.Open({"select file from pragma_database_list where name = 'main'", {}});
  if (rows->IsEmpty()) return {};
  rows->First();
  return rows->FieldByName("file").AsString();
}

}  // namespace

std::unique_ptr<DatabaseLock> DatabaseLock::TryAcquire(const std::shared_ptr<Connection>& connection,
                                                       const std::string& name) {
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  // The name becomes a file name.
  if (!valid) throw EDatabaseError("Invalid lock name: " + name);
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
  const std::string file = database + "-" + name + ".lock";
  // The file stays: removing it would let a program that opened it before the
  // removal hold a lock on a file the next one no longer finds.
  const int fd = AbrirArquivoTrava(file, database);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    if (error == ENOLCK)
      throw EDatabaseError("Não foi possível travar o arquivo " + file +
                           ": o disco da base de dados não oferece travas de arquivo. Use a base de dados num disco "
                           "que as ofereça (um disco local).");
    throw EDatabaseError("Não foi possível travar o arquivo " + file + " (erro do sistema " + NomeDoErro(error) +
                         "). Tente de novo; se o erro continuar, verifique o disco da base de dados.");
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace db
