#pragma once
// The two backends behind db::CreateConnection.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/db/database.h"

struct sqlite3_vfs;

namespace db {

std::shared_ptr<Connection> CreateSqliteConnection(const ConnectionParams& params);

// Why SQLite is not let near the database `banco`: what stands at its name, or at a
// name of the files SQLite makes beside it (its journal, its WAL and the WAL's shared
// memory), is a link, anything else but a regular file (a FIFO would hold the open
// for good, a link lead the reads and writes elsewhere), or a file with other names
// too that the accounts that may put names in its folder could not write themselves
// (another account's file, which this account would write for them). With
// `ao_falhar`, after SQLite failed to open one of its files, and when nothing stands
// there now, what the guard refused on this thread at the open. Told in Portuguese,
// naming it, its owner and rights, and what to do, which never loses what holds the
// database's rows; nothing when all is well.
std::optional<std::string> RecusaDoSqlite(const std::string& banco, bool ao_falhar = false);
// Every SQLite connection of the process, the embedded backend's and those of
// SQLite's ODBC driver (the same library), opens the database and every file beside
// it without waiting and without following a link, and refuses, on what it opened,
// what RecusaDoSqlite tells, as unable to open it; run as root, it gives the
// database's owner only a file that open made. It opens, writes and removes nothing
// but a database the process opened (or attached), the files SQLite makes beside it
// and, in its folder, the super-journals of a write to several databases (whichever
// database they are named after) and the journals they list, which it only reads. What
// SQLite asks of those names is answered truly; a name read from a file (a journal's
// trailer, a super-journal) that is none of them, or a database's WAL, shared memory
// or the database itself named as a super-journal, is refused, so a journal a till
// user forged is neither rolled back nor removes anything. A journal or a WAL that has
// other names too is emptied before SQLite removes its name, so no other name of it is
// left holding what SQLite is done with. Where the library cannot take the guard, it
// raises EDatabaseError saying why, in Portuguese, and no SQLite connection opens:
// the start ends with it.
void GuardarArquivosDoSqlite();
// Why the guard cannot be put into the VFS `vfs`; nothing when it can.
std::optional<std::string> FaltaNaGuarda(const sqlite3_vfs& vfs);
std::shared_ptr<Connection> CreateOdbcConnection(const ConnectionParams& params);

// Whether an ODBC driver (its registered name or library path) is SQLite's.
bool IsSqliteOdbcDriver(std::string_view driver);

// A bound in whole seconds, rounded up, at least one: as drivers take it, where
// zero is no bound at all, and as the user reads it.
std::int64_t WholeSeconds(std::chrono::milliseconds bound);

// A failed connect told with the server and the database it tried (the SQLite file
// stands for both), ahead of the driver's own message, so the user can tell a wrong
// setting from a server that is down.
std::string ConnectFailureMessage(const ConnectionParams& params, const std::string& message);

// SQLite's file that could not be opened (SQLite's `message`, "unable to open database
// file"), told as ConnectFailureMessage tells it, with why where this account can see
// it: a folder on the way or the file that is missing, or that keeps this account out
// (its owner, group and rights, and what to have done).
std::string SqliteOpenFailureMessage(const ConnectionParams& params, const std::string& message);

// The most a connect of the connection waits: the connect bound; through SQLite's
// driver, which waits on a database another program holds locked before it
// connects, the lock bound on top of it, so that what is told is that the database
// is busy.
std::chrono::milliseconds ConnectBound(const ConnectionParams& params);

// How long after a statement's bound the server has to answer the cancel the driver
// sends it then: a server that still works answers at once, one that hung does not.
std::chrono::milliseconds CancelGrace(std::chrono::milliseconds bound);

// A connect that the server did not finish within its bound.
EDatabaseError ConnectTimeoutError(const ConnectionParams& params);

// A connect that reached no server at the address (nothing listens there, the name
// is unknown, the network refuses it): what was not reached and what to check, in the
// user's words, then the driver's own (`detail`).
EDatabaseError ServerNotReachedError(const ConnectionParams& params, const std::string& detail,
                                     const std::string& state);

// A connect whose login the server accepted, but that got no answer to the session's
// set-up within `waited` (the connect's bound, or the set-up's own when the server
// answered its cancel).
EDatabaseError SessionSetUpTimeoutError(const ConnectionParams& params, std::chrono::milliseconds waited);

// A statement that gave up waiting on another session's lock, told as a busy
// database, with the bound it waited and the driver's own words.
EDatabaseError BusyError(const ConnectionParams& params, const std::string& message);

// A statement the server stopped answering: no word from it within the statement's
// bound, nor an answer to the cancel sent then, so the link is taken as lost;
// `silence` is how long the server was waited on without a word when the wait was
// given up. With `task_held`, a task's lock lived on the session
// (Connection::HoldSession): the task ends, and nothing connects again before it has.
EDatabaseError StatementTimeoutError(const ConnectionParams& params, bool task_held,
                                     std::chrono::milliseconds silence);

// A link to the server that broke during a request, told with the driver's words
// (`detail`, when there are any). With `task_held`, a task's lock lived on the session
// (Connection::HoldSession): the task ends, and nothing connects again before it has.
EDatabaseError LinkLostError(const ConnectionParams& params, bool task_held, const std::string& detail);

// A statement the server still worked on when its bound ran out: it was cancelled,
// and the server, which answered the cancel, keeps the link.
EDatabaseError StatementCancelledError(const ConnectionParams& params);

// A write to an SQLite database the account may only read (the file, or the folder
// where SQLite writes its journal).
EDatabaseError ReadOnlyError(const ConnectionParams& params);

// A write SQLite refused without room to tell why (SQLITE_READONLY, SQLITE_PERM, or
// SQLITE_CANTOPEN for the journal it makes beside the file), told by what this side
// sees of the file: the disk it is on mounted read-only, this account kept out of
// writing the file or its folder (ReadOnlyError), no free inodes or no free space on
// that disk; SQLite's own words (`detail`) after it.
EDatabaseError SqliteWriteRefusedError(const ConnectionParams& params, const std::string& detail);

// A write to an SQLite database whose file another one replaced (or that was removed)
// after the connection opened it: nothing was written, and the next operation connects
// again to the file at the name. SQLite's own words (`detail`) after it.
EDatabaseError DatabaseReplacedError(const ConnectionParams& params, const std::string& detail);

// How a database's storage failed: no room left for a write, its disk reported an
// error, it is damaged, (SQLite) its file is no database, it is read-only (SQLite: the
// disk it is on; SQL Server: the database), or (SQL Server) the user may not touch a
// table.
enum class Storage { Full, DiskError, Damaged, NotADatabase, ReadOnly, Denied };
// The storage failure an SQLite result code (primary or extended) tells, if any.
std::optional<Storage> SqliteStorageFailure(int code);
// The storage failure a SQL Server error number tells, if any.
std::optional<Storage> SqlServerStorageFailure(long error);
// The failure in the user's words, naming the database and what to do, with the
// database's own (`detail`) after it.
EDatabaseError StorageError(const ConnectionParams& params, Storage kind, const std::string& detail);

}  // namespace db
