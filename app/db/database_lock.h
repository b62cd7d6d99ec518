#pragma once
// A lock that the programs sharing one database take by name, so that one of them
// at a time does a given work. A holder that dies never leaves it behind: on SQL
// Server it is an application lock owned by the session, which the server drops
// with the session; on SQLite, which has no sessions, it is an exclusive lock on a
// file beside the database, which the system drops with the process.
#include <memory>
#include <string>

#include "app/db/database.h"

namespace db {

class DatabaseLock {
 public:
  virtual ~DatabaseLock() = default;  // releases the lock

  // Takes the lock without waiting; nothing when another holder has it (another
  // program, or another connection or lock object of this one). The name is made of
  // letters, digits and underscores. A database the connection cannot name a file
  // for (SQLite in memory) is no other program's: the lock is then granted at once.
  // A lock file that cannot be used raises EDatabaseError saying, in Portuguese,
  // which file and what to do about it.
  static std::unique_ptr<DatabaseLock> TryAcquire(const std::shared_ptr<Connection>& connection,
                                                  const std::string& name);

 protected:
  DatabaseLock() = default;
};

}  // namespace db
