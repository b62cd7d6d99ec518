#pragma once
// Our small database layer: one connection that can tell whether it is connected
// and connect again, and query objects built from SQL lines with named, typed
// parameters, opened as a result set or executed. Two backends sit behind it:
// SQLite, embedded, and ODBC (unixODBC) for SQL Server. The few SQL forms that
// differ between the two databases are asked of the connection's Dialect, so the
// statements are written once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/peer_wait.h"

namespace db {

// Every failure of the layer: connect, prepare, bind, run. The message is the
// database's own (driver diagnostics for ODBC, sqlite3_errmsg for SQLite), or, for
// the failures the layer tells apart (a busy, full, damaged or unreachable database, a
// lost link), a message in the user's words with the database's own after it.
class EDatabaseError : public base::Exception {
 public:
  explicit EDatabaseError(std::string message, std::string sql_state = {})
      : base::Exception(std::move(message)), FSqlState(std::move(sql_state)) {}
  // The five-character SQLSTATE of the first ODBC diagnostic, or the layer's own for
  // a failure it tells apart (the kSqlState* below); empty for SQLite's others.
  const std::string& SqlState() const { return FSqlState; }

 private:
  std::string FSqlState;
};

// The state of a connection failure whose cause is the server refusing the login.
inline constexpr const char* kSqlStateLoginRefused = "28000";
// The state of a wait that reached its bound: a connect the server did not answer
// in time, a statement that waited too long on another session's lock, one the
// server stopped answering, or one cancelled at its bound.
inline constexpr const char* kSqlStateTimeout = "HYT00";
// The state of a link to the server that broke (ODBC's "communication link failure"),
// also when it broke while the session held what it cannot get back (a task's lock).
inline constexpr const char* kSqlStateLinkFailure = "08S01";

// The sentence that ends the message of a server that stopped answering in the
// middle of a statement: the next operation connects again.
extern const char* const kConexaoRefeitaNaProximaOperacao;

// The state of a connect that failed for any cause the server or the driver gave
// without a state of its own (ODBC's "client unable to establish connection").
inline constexpr const char* kSqlStateConnectFailed = "08001";

// The state of a database that has no room left for a write: its disk is full, or it
// reached its size limit (on SQL Server, its data or log file is full).
inline constexpr const char* kSqlStateDatabaseFull = "53100";
// The state of a database whose storage failed: its disk reported an error, its file
// is damaged, or the file is no database at all.
inline constexpr const char* kSqlStateStorageFailure = "58030";

// The state of a database that refuses every write: it is read-only (its file, the
// disk it is on, or on SQL Server the database itself), or this account or database
// user has no right to write it (SQL Server: no right to the statement's table).
inline constexpr const char* kSqlStateReadOnly = "25006";

// Whether the failure is the database's own rather than the statement's: it could not
// be reached or connected to (also a refused login, a driver that cannot be loaded), a
// wait reached its bound (connect, another session's lock, a server that stopped
// answering, a statement cancelled at its bound), the link broke, or the database
// cannot take a write or be read (full, read-only, no right to write, a disk error,
// damaged). Every next statement would meet it too, so a task over many notes ends at
// the first one.
bool IsUnavailable(const EDatabaseError& error);
// Whether the failure is the database's storage or rights (full, read-only, no right to
// write, a disk error, damaged) rather than the server or the network: its message
// says what to do about it.
bool IsStorageRefusal(const EDatabaseError& error);
// Whether the failure is another session holding what the statement needed past the
// lock bound (another till's task, another program): its message says to try again
// in a moment, and the server and the network are not in question.
bool IsBusy(const EDatabaseError& error);

// How long a connect may take before it is given up, whatever the server does
// (silent after taking the connection, unreachable, slow to log in).
inline constexpr std::chrono::milliseconds kConnectTimeout{15000};
// How long a statement waits on a lock another session holds before it gives up
// with a message that the database is busy. Another session holds a lock at most
// for its longest statement: on SQLite a reader keeps writers out for the whole of
// a month's export or of an ERP comparison, and at the benchmarks' rates on a
// loaded 8-core machine a busy shop's month (some 65,000 notes) exports in about
// 8 seconds (13 through ODBC) and 1,000,000 sales compare in about 2; on SQL
// Server only a transaction's writes, one note or one range at a time, keep others
// out. The bound leaves room for a till several times slower.
inline constexpr std::chrono::milliseconds kLockTimeout{120000};
// How long a statement waits for the server to say anything. The longest statements
// a shop runs take seconds. When it runs out the server is asked to cancel the
// statement: one that answers is alive, and the statement ends as cancelled with the
// link kept; one that does not answer within a grace after the bound (a twentieth of
// it, from 1 to 15 seconds) is taken as gone (hung, or its link cut without a word to
// this side): the link is dropped. A statement waiting on another session's lock
// hears nothing until the server gives it up at kLockTimeout, so the busy message
// comes first.
inline constexpr std::chrono::milliseconds kQueryTimeout{300000};
static_assert(kQueryTimeout > kLockTimeout);

enum class Backend { SQLite, ODBC };

struct ConnectionParams {
  Backend backend = Backend::ODBC;
  // SQLite: the database file. It must exist unless create_if_missing is set, so a
  // mistyped path is reported instead of silently starting an empty database.
  std::string file;
  bool create_if_missing = false;
  // ODBC: a registered driver name ("FreeTDS", "ODBC Driver 18 for SQL Server") or
  // the path of the driver library.
  std::string driver;
  std::string server;
  std::string database;
  std::string user;
  std::string password;
  // ODBC: the most a connect takes, at start and at every reconnect (through SQLite's
  // driver, which first waits on a database another program holds locked, with
  // lock_timeout on top of it).
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  // Both backends: the most a statement waits on another session's lock.
  std::chrono::milliseconds lock_timeout = kLockTimeout;
  // ODBC: the most a statement, or the start or the end of a transaction, waits for
  // a word from the server.
  std::chrono::milliseconds query_timeout = kQueryTimeout;
  // ODBC: text is asked of the driver as UTF-16 and turned into UTF-8 here even where
  // the database keeps UTF-8 (SQLite's driver), as text from SQL Server always is:
  // through SQLite's driver the path a shop's cells take can be run and measured.
  bool utf16_text = false;
  // The program's folder, where only its owner and root write, and the settings file
  // that names the database: an SQLite database in that folder cannot take the writes
  // of other accounts, and the messages that say so tell how to move it to a data
  // folder of its own. Empty: the messages say nothing of it.
  std::string program_folder;
  std::string settings_file;
};

// The ODBC connection string for the parameters. Values that hold anything but
// plain name characters are brace-quoted (closing braces doubled), so a password or
// host cannot add attributes of its own. FreeTDS is also held to the TDS version
// SQL Server speaks and given the bound of its waits on a silent server (from
// query_timeout). SQLite's ODBC driver is given the
// bound of its waits on a busy database, which it keeps only as an attribute, and
// told to hand over the rows of a statement without parameters as it reads them
// rather than read the whole result first.
std::string OdbcConnectionString(const ConnectionParams& params);

// The SQL forms that differ between SQL Server and SQLite. Statements ask for the
// fragment and keep everything else as written.
class Dialect {
 public:
  virtual ~Dialect() = default;
  virtual std::string_view Name() const = 0;
  virtual bool IsSqlServer() const = 0;
  // Put right after "select": "top N " on SQL Server, nothing on SQLite.
  virtual std::string Top(int rows) const = 0;
  // Put as the last line of the statement: "limit N" on SQLite, nothing on SQL Server.
  virtual std::string Limit(int rows) const = 0;
  // A table of another database on the same server: "[db].dbo.table" on SQL
  // Server; "[db].table" on SQLite, where that database is an attached file
  // (Connection::AttachDatabase). The database name is placed as text: callers
  // validate it first.
  virtual std::string QualifiedTable(std::string_view database, std::string_view table) const = 0;
  // An id (a column or a ":parameter") in the form it is compared and indexed in.
  // SQL Server compares uniqueidentifier values, so "{6F9619FF-...}" and
  // "6f9619ff-..." are one id there and the expression stays as it is; on SQLite it
  // is the text without braces, lower-cased, with SQLite's own functions, so any
  // program opens the file, and the schema's indexes are built on that expression.
  virtual std::string IdKey(std::string_view expression) const = 0;
  // A date-time (a column or a ":parameter") in the form it is compared and indexed
  // in. On SQLite a date-time is text that other programs may have written as
  // "2024-03-07", "2024-03-07T10:00:00" or without milliseconds: compared as a
  // julian day, every form orders as the moment it names.
  virtual std::string DateTimeKey(std::string_view expression) const = 0;
  // "<id column> = <id parameter>", both in their compared form.
  std::string SameId(std::string_view column, std::string_view parameter) const {
    return IdKey(column) + " = " + IdKey(parameter);
  }

  // A key column of an upsert; `id` marks one that holds an id (IdKey).
  struct KeyColumn {
    KeyColumn(const char* column) : name(column) {}  // NOLINT: plain names read as keys
    KeyColumn(std::string column, bool is_id = false) : name(std::move(column)), id(is_id) {}
    std::string name;
    bool id = false;
  };
  // Statement lines that insert one row or, when a row with the same key columns
  // exists, update its value columns. Parameters are named after the columns
  // (":column"). SQL Server uses MERGE; SQLite uses an upsert, which needs a unique
  // index over the key columns (over IdKey of an id column).
  virtual std::vector<std::string> Upsert(std::string_view table, const std::vector<KeyColumn>& keys,
                                          const std::vector<std::string>& values) const = 0;
  // The table as a statement names it where it reads whether rows exist in order to
  // insert them: on SQL Server the range read stays locked until the statement's
  // transaction ends, so two sessions cannot both find it empty and both insert;
  // SQLite lets one writer at a time in, which serialises them already.
  virtual std::string HeldRange(std::string_view table) const = 0;

  // The lock that programs sharing the database take by name (DatabaseLock), where
  // the server holds it for the session and drops it when the session ends: a
  // statement that tries to take the lock named ":recurso" without waiting and gives
  // one row whose column "resultado" is 0 or more when it was granted, and one that
  // releases it. Empty on SQLite, which has no sessions.
  virtual std::string TryLockSql() const = 0;
  virtual std::string UnlockSql() const = 0;
};

const Dialect& SqlServerDialect();
const Dialect& SqliteDialect();

// One typed value: a bound parameter or a result-set cell.
struct Value {
  enum class Kind { Null, Integer, Float, Text, DateTime, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double number = 0;  // Float and DateTime (a TDateTime)
  std::string text;   // Text (UTF-8) and Blob (bytes)

  static Value Int(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
  static Value Real(double v) { return {Kind::Float, 0, v, {}}; }
  static Value Str(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  static Value Date(base::TDateTime v) { return {Kind::DateTime, 0, v, {}}; }
};

// The text form of a date-time in SQLite databases: "yyyy-mm-dd hh:nn:ss.zzz", the
// form the SQLite ODBC driver writes too, so stored values compare as text.
std::string DateTimeToSqlText(base::TDateTime value);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.fff]]" (or with "T"); false otherwise.
bool TryParseSqlDateTime(std::string_view text, base::TDateTime& out);

// One column of the current row. NULL reads as the empty text, 0 or the zero date.
// A text that is not a number or a date raises base::EConvertError when read as one.
class Field {
 public:
  Field(std::string name, const Value* value) : FName(std::move(name)), FValue(value) {}
  const std::string& Name() const { return FName; }
  bool IsNull() const;
  std::string AsString() const;
  // A text or blob column's bytes where the row holds them, without a copy: a
  // statement that streams large values reads each one once. Empty for NULL;
  // another kind raises EDatabaseError. Valid while the row is.
  std::string_view AsText() const;
  std::int32_t AsInteger() const;
  double AsFloat() const;
  base::TDateTime AsDateTime() const;

 private:
  std::string FName;
  const Value* FValue;  // null when there is no current row
};

// The rows of one statement, read completely when it ran, so the connection is free
// again at once. Column names are matched without regard to case.
class ResultSet {
 public:
  ResultSet(std::vector<std::string> columns, std::vector<std::vector<Value>> rows)
      : FColumns(std::move(columns)), FRows(std::move(rows)) {}

  bool IsEmpty() const { return FRows.empty(); }
  std::size_t RecordCount() const { return FRows.size(); }
  bool Eof() const { return FRow >= FRows.size(); }
  void First() { FRow = 0; }
  void Next() {
    if (FRow < FRows.size()) ++FRow;
  }
  const std::vector<std::string>& Columns() const { return FColumns; }
  // Whether the result set has the column.
  bool HasField(std::string_view name) const { return ColumnIndex(name) >= 0; }
  // Raises EDatabaseError when there is no such column.
  Field FieldByName(std::string_view name) const;
  // Holds `values` as its only row, the current one: a statement read row by row
  // passes every row through one result set.
  void HoldOnly(std::vector<Value> values);

 private:
  int ColumnIndex(std::string_view name) const;

  std::vector<std::string> FColumns;
  std::vector<std::vector<Value>> FRows;
  std::size_t FRow = 0;
};

// Takes the rows of a statement as the backend reads them.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The names of the result's columns, before its first row; a text of several
  // statements starts a new result with each one that has columns.
  virtual void Columns(std::vector<std::string> names) = 0;
  virtual void Row(std::vector<Value> values) = 0;
};

// A statement ready for a backend: "?" placeholders and their values in order.
struct Statement {
  std::string sql;
  std::vector<Value> params;
};

// One database connection. Not thread-safe: one operation at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Backend GetBackend() const = 0;
  // Whether the connection is open and, as far as the driver can tell, alive. A
  // connection whose link failed during a statement reports false.
  virtual bool Connected() = 0;
  // Opens the connection, or opens it again after it was lost or closed.
  void Connect();
  virtual void Disconnect() = 0;
  // The dialect of the database behind the connection (for ODBC, told by the DBMS
  // name the driver reports once connected; SQL Server before that).
  virtual const Dialect& GetDialect() const = 0;

  std::unique_ptr<ResultSet> Open(const Statement& statement);
  // Runs one statement and hands each row to `each` as it is read, as a result set
  // of that row alone, so memory holds one row however many there are. The
  // connection is busy with the statement until its last row: `each` runs no
  // statement on it.
  void ForEachRow(const Statement& statement, const std::function<void(ResultSet& row)>& each);
  // The number of rows changed, or -1 when the driver does not say.
  std::int64_t Execute(const Statement& statement);

  // SQLite dialect only: makes the database file reachable as `name` (for
  // Dialect::QualifiedTable), now and after every reconnect.
  void AttachDatabase(const std::string& name, const std::string& file);

  // Whether the database can take a write, seen without one, before a task sends
  // anything whose answer it is to record: on SQLite what the first write would meet
  // beside the file (a disk mounted read-only, or the file itself mounted read-only, an
  // account that may not write the file or its folder, no byte or no inode left for
  // the journal); on SQL Server whether the database is read-only. Raises the failure the write would raise (kSqlStateReadOnly,
  // kSqlStateDatabaseFull). Nothing waits on another session's lock here.
  void CheckWritable();

  // While a hold lives, the session owns something on the server that another
  // session would not (a lock taken for the session, DatabaseLock): a lost link is
  // not replaced by a new session. Once the link is lost, every statement and connect
  // fails without a word sent, with a message that the link was lost during the task
  // (kSqlStateLinkFailure), until the last hold is released; the next operation
  // after that connects again.
  void HoldSession() { ++FSessionHolds; }
  void ReleaseSession() {
    if (FSessionHolds > 0) --FSessionHolds;
  }

  // Run before every statement (once connected) and before a commit, while it is set:
  // a lock held on the database's folder (DatabaseLock) checks there that the folder
  // at the database's name is still the one it holds, and raises what ends the work
  // when it is not. A commit it refuses is rolled back. Empty: nothing is checked.
  void Guard(std::function<void()> check) { FGuard = std::move(check); }

  // The statements run between StartTransaction and Commit are kept together, or
  // dropped together by Rollback. One at a time, no nesting. When the link is lost
  // inside one, the database has dropped its changes: the next statement connects
  // again and fails, so the loss is never taken for a commit.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }
  // The parameters the connection was made with.
  virtual const ConnectionParams& Params() const = 0;

 protected:
  // Whether a hold lives (HoldSession): a lost link ends the task.
  bool SessionHeld() const { return FSessionHolds > 0; }
  virtual void DoConnect() = 0;
  virtual void DoStartTransaction() = 0;
  virtual void DoCommit() = 0;
  virtual void DoRollback() = 0;
  // Runs the statement; the rows of its result with columns go to `rows` when one
  // is given. Returns the number of rows changed, or -1.
  virtual std::int64_t Run(const Statement& statement, RowSink* rows) = 0;
  // What ends a statement's wait on the server, as the user is told it while it
  // lasts.
  virtual base::PeerWaitBound StatementWait() const;
  // The same for the start or the end of a transaction.
  virtual base::PeerWaitBound TransactionWait() const { return StatementWait(); }

 private:
  // Told to the user while a connect or a statement waits on the server.
  const std::string& PeerName();

  void RunGuard() const {
    if (FGuard) FGuard();
  }

  std::vector<std::pair<std::string, std::string>> FAttached;
  std::function<void()> FGuard;
  bool FInTransaction = false;
  int FSessionHolds = 0;
  std::string FPeerName;
};

// A transaction for the life of the object: rolled back on leaving the scope
// unless committed, so an exception between the statements keeps none of them.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : FConnection(connection) { FConnection.StartTransaction(); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& FConnection;
  bool FDone = false;
};

// A connection for the parameters, not yet connected.
std::shared_ptr<Connection> CreateConnection(const ConnectionParams& params);

// Named parameters (":name") of a statement text turned into positional "?" marks.
// String literals, quoted identifiers and comments are left alone, and so is "::".
struct PositionalSql {
  std::string sql;
  std::vector<std::string> names;  // one per "?", in order; a name may repeat
};
PositionalSql ToPositional(std::string_view sql);

// A statement under construction: SQL lines and named parameters. Lines and
// parameters are emptied after every Open or ExecSQL, also when it fails, so each
// use starts from an empty statement. Parameter names match without regard to case;
// a parameter that the SQL names but that was never set fails the statement.
class Query {
 public:
  explicit Query(std::shared_ptr<Connection> connection) : FConnection(std::move(connection)) {}

  Query& SQL(std::string_view line);
  Query& ParamAsString(std::string_view name, std::string value);
  Query& ParamAsInteger(std::string_view name, std::int32_t value);
  Query& ParamAsFloat(std::string_view name, double value);
  Query& ParamAsDateTime(std::string_view name, base::TDateTime value);

  // The lines joined with line breaks.
  std::string Text() const;
  const Dialect& GetDialect() const { return FConnection->GetDialect(); }

  // All three connect again first when the connection was lost.
  std::unique_ptr<ResultSet> Open();
  // Connection::ForEachRow for the statement.
  void ForEachRow(const std::function<void(ResultSet& row)>& each);
  std::int64_t ExecSQL();

 private:
  Statement Take();
  Query& SetParam(std::string_view name, Value value);

  std::shared_ptr<Connection> FConnection;
  std::vector<std::string> FLines;
  std::vector<std::pair<std::string, Value>> FParams;
};

}  // namespace db
