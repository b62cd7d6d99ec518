#include "app/db/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

[[noreturn]] void RecusarArquivo(const std::string& file, const std::string& database, int error,
                                 const ConnectionParams& params) {
  struct stat st {};
  const bool existe = ::lstat(file.c_str(), &st) == 0;
  switch (error) {
    case ELOOP:
      throw EDatabaseError("O arquivo de trava " + file +
                           " é um link simbólico, e o programa não segue links nesse nome. Apague o link; o "
                           "programa cria o arquivo na próxima tarefa.");
    case EACCES:
    case EPERM:
      // Another program may hold the lock on this very file: removing it while one
      // runs would let the next task run beside it.
      if (existe)
        throw EDatabaseError(
            "Sem permissão para abrir o arquivo de trava " + file + " (dono " + base::NomeDaConta(st.st_uid) +
            ", permissões " + base::TextoDireitos(st.st_mode) +
            "): ele não deixa todas as contas que usam esta base de dados tomarem a trava. Feche o programa em "
            "todos os caixas e contas que usam esta base de dados; com ele fechado em todos, apague esse arquivo, e "
            "a próxima tarefa o cria de novo, aberto a todas essas contas.");
      // The program's folder is its owner's alone: no other account may be let write
      // there, so the way out is a folder of the database's own.
      if (const std::string mover = ComoMoverParaPastaDeDados(params); !mover.empty())
        throw EDatabaseError("Sem permissão para criar o arquivo de trava " + file + ". " + mover);
      throw EDatabaseError("Sem permissão para criar o arquivo de trava " + file +
                           ". Dê permissão de escrita na pasta da base de dados a todos os usuários que a usam.");
    case ENAMETOOLONG: {
      const std::string nome = std::filesystem::path(file).filename().string();
      const std::string nome_banco = std::filesystem::path(database).filename().string();
      long limite = ::pathconf(std::filesystem::path(file).parent_path().c_str(), _PC_NAME_MAX);
      if (limite <= 0) limite = 255;
      if (nome.size() > static_cast<std::size_t>(limite)) {
        const std::size_t acrescimo = nome.size() - nome_banco.size();
        throw EDatabaseError(
            "O nome do arquivo da base de dados " + database + " é longo demais (" +
            std::to_string(nome_banco.size()) + " bytes): o arquivo de trava ao lado dele, que acrescenta \"" +
            nome.substr(nome_banco.size()) + "\" ao nome, passaria do limite de " + std::to_string(limite) +
            " bytes por nome do disco, e nenhuma tarefa pode rodar. Dê à base de dados um nome de até " +
            std::to_string(static_cast<std::size_t>(limite) - acrescimo) +
            " bytes e ajuste o caminho dela nas configurações.");
      }
      throw EDatabaseError("O caminho do arquivo de trava " + file +
                           " é longo demais para o sistema. Ponha a base de dados numa pasta de caminho mais curto "
                           "e ajuste o caminho dela nas configurações.");
    }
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
                           base::SystemErrorName(error) + "). Verifique a pasta da base de dados e tente de novo.");
  }
}

// The rights the lock file needs, given its owner and group, so that every account
// that may reach the database (enter its folder) can open it for reading (all flock
// needs). A class of accounts that the file's owner or group no longer lines up with
// (the folder's owner, when another account made the file and could not give it
// away) is reached through the rights of everyone. Root needs no rights.
mode_t ModoDaTrava(const struct stat& trava, const struct stat& pasta) {
  const bool dono = pasta.st_uid != 0;
  const bool grupo = (pasta.st_mode & S_IXGRP) != 0;
  const bool outros = (pasta.st_mode & S_IXOTH) != 0;
  const bool todos = outros || (dono && trava.st_uid != pasta.st_uid) || (grupo && trava.st_gid != pasta.st_gid);
  return 0600 | (todos ? 0044 : grupo ? 0040 : 0);
}

// Gives the lock file the owner and group of the database's folder where this account
// may (root always, taking over a file another account made; another account, a group
// it belongs to) and the rights above, as the program's folders are given theirs. The
// folder and not the database file: in a data folder the group writes in, any account
// of the group may put a file of its own at the database's name, but none changes
// whose the folder is. Only the file's owner or root can; a file of several names, or
// that holds bytes, is no lock file the program made, and is left as it is.
void AjustarTrava(int fd, const struct stat& pasta) {
  struct stat trava {};
  if (::fstat(fd, &trava) != 0) return;
  if (!S_ISREG(trava.st_mode) || trava.st_nlink != 1 || trava.st_size != 0) return;
  if (::geteuid() == 0 && trava.st_uid != pasta.st_uid) {
    if (::fchown(fd, pasta.st_uid, pasta.st_gid) != 0) {
      // Left as it is; the rights below still let every account in.
    }
  }
  base::Partilhar(fd, pasta, ModoDaTrava);
}

// Opens the lock file beside the database, through the database's folder, creating it
// when missing. Every account that can open the database takes the lock through it,
// whoever created it (a run as root, a till user under a narrow umask): each open by
// its owner or by root sets its owner, group and rights again, so a file an earlier
// run left narrow is opened up too. A link at its name is not followed: its target,
// anywhere, would be created or locked in its place. A FIFO there would hold the open
// for good.
int AbrirArquivoTrava(const std::string& file, const std::string& database, const ConnectionParams& params) {
  const std::filesystem::path caminho(file);
  const std::string nome = caminho.filename().string();
  const int pasta = ::open(caminho.has_parent_path() ? caminho.parent_path().c_str() : ".",
                           O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st_pasta {};
  if (pasta < 0 || ::fstat(pasta, &st_pasta) != 0) {
    const int erro = errno;
    if (pasta >= 0) ::close(pasta);
    RecusarArquivo(file, database, erro, params);
  }
  constexpr int kAbrir = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 3; ++tentativa) {
    fd = ::openat(pasta, nome.c_str(), kAbrir);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::openat(pasta, nome.c_str(), kAbrir | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;  // another program created it meanwhile
  }
  const int erro = errno;
  ::close(pasta);
  if (fd < 0) RecusarArquivo(file, database, erro, params);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EDatabaseError("O arquivo de trava " + file +
                         " não é um arquivo comum. Apague-o ou mova-o para outro lugar; o programa cria o arquivo "
                         "na próxima tarefa.");
  }
  AjustarTrava(fd, st_pasta);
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
  const int fd = AbrirArquivoTrava(file, database, connection->Params());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    if (error == ENOLCK)
      throw EDatabaseError("Não foi possível travar o arquivo " + file +
                           ": o disco da base de dados não oferece travas de arquivo. Use a base de dados num disco "
                           "que as ofereça (um disco local).");
    throw EDatabaseError("Não foi possível travar o arquivo " + file + " (erro do sistema " +
                         base::SystemErrorName(error) +
                         "). Tente de novo; se o erro continuar, verifique o disco da base de dados.");
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace db
