#include "app/db/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace db {
namespace {

class SessionLock final : public DatabaseLock {
 public:
  SessionLock(std::shared_ptr<Connection> connection, std::string name)
      : FConnection(std::move(connection)), FName(std::move(name)) {}
  ~SessionLock() override {
    try {
      Query(FConnection).SQL(FConnection->GetDialect().UnlockSql()).ParamAsString("recurso", FName).ExecSQL();
    } catch (...) {
      // A session that ended took its lock with it.
    }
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
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw EDatabaseError("Cannot open the lock file " + file + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return nullptr;
    throw EDatabaseError("Cannot lock the file " + file + ": " + std::strerror(error));
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace db
