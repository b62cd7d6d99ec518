#pragma once
// A lock that the programs sharing one database take by name, so that one of them
// at a time does a given work. A holder that dies never leaves it behind: on SQL
// Server it is an application lock owned by the session, which the server drops
// with the session; on SQLite, which has no sessions, it is an exclusive lock on the
// database's folder itself, which the system drops with the process: no account that
// writes in the folder can rename or remove it, as it could a lock file there.
// The folder's lock follows the folder at the database's name: before each statement
// and commit on the connection, a folder put in its place since (a restore that moves
// the data folder away and copies a backup in) is locked in its turn, or, when
// another program holds it, the statement raises EDatabaseError (kSqlStateLinkFailure)
// saying the folder was replaced and the work ends there.
#include <memory>
#include <string>

#include "app/db/database.h"

namespace db {

class DatabaseLock {
 public:
  virtual ~DatabaseLock() = default;  // releases the lock

  // Takes the lock without waiting; nothing when another holder has it (another
  // program, or another connection or lock object of this one), and then, in
  // `holder`, who holds it as a message goes on to tell it (on SQLite, each process
  // that holds the folder's lock, its command and account, and how to end it), or
  // empty. The name is made of letters, digits and underscores; on SQLite, where
  // the folder is the lock, every name is the same one. A database the connection
  // cannot name a file for (SQLite in memory) is no other program's: the lock is
  // then granted at once. A folder that cannot be locked raises EDatabaseError
  // saying, in Portuguese, which folder and what to do about it.
  static std::unique_ptr<DatabaseLock> TryAcquire(const std::shared_ptr<Connection>& connection,
                                                  const std::string& name, std::string* holder = nullptr);

 protected:
  DatabaseLock() = default;
};

}  // namespace db
