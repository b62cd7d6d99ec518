#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <netinet/in.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "app/db/backends.h"
#include "app/db/pasta_de_dados.h"
#include "base/text.h"

namespace db {
namespace {

// Text goes to and from the driver as UTF-16 (SQLWCHAR), the one form every SQL
// Server driver converts without depending on the client code page.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

struct Diagnostics {
  std::string state;  // of the first record
  long native = 0;    // of the first record
  std::string message;
  // A record of the server's login refusal (SQL Server's error 18456, which FreeTDS
  // reports under another state, after a record of its own).
  bool login_refused = false;
  // The native error of every record, in order.
  std::vector<long> natives;
};

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics d;
  std::vector<std::string> seen;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> text(1024);
    SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
    // A message longer than the buffer comes back cut with SUCCESS_WITH_INFO;
    // ask again with room for all of it rather than losing the record.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.assign(static_cast<std::size_t>(length) + 1, 0);
      rc = SQLGetDiagRec(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()),
                         &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    if (d.state.empty()) {
      d.state = reinterpret_cast<char*>(state);
      d.native = native;
    }
    d.natives.push_back(native);
    if (native == 18456 || std::string_view(reinterpret_cast<char*>(state)) == kSqlStateLoginRefused) d.login_refused = true;
    // A driver may report one failure once for each way it tried (FreeTDS's
    // "Unable to connect" for each address of the server): the user reads it once.
    const std::string line = base::DecodeUtf8OrCp1252(reinterpret_cast<char*>(text.data()));
    if (std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    seen.push_back(line);
    if (!d.message.empty()) d.message += "\n";
    d.message += line;
  }
  if (d.message.empty()) d.message = "Unknown ODBC error";
  return d;
}

base::TDateTime FromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  base::TDateTime out = 0;
  base::DateTimeParts p{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                        static_cast<int>(ts.fraction / 1000000)};
  base::TryEncodeDateTime(p, out);
  return out;
}

SQL_TIMESTAMP_STRUCT ToTimestamp(base::TDateTime value) {
  const base::DateTimeParts p = base::DecodeDateTime(value);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(p.year);
  ts.month = static_cast<SQLUSMALLINT>(p.month);
  ts.day = static_cast<SQLUSMALLINT>(p.day);
  ts.hour = static_cast<SQLUSMALLINT>(p.hour);
  ts.minute = static_cast<SQLUSMALLINT>(p.minute);
  ts.second = static_cast<SQLUSMALLINT>(p.second);
  ts.fraction = static_cast<SQLUINTEGER>(p.millisecond) * 1000000u;
  return ts;
}

// unixODBC hands a wide connection string to a driver without wide entry points
// (the SQLite one) converted to the character set of the thread's locale at the
// time the connection handle was allocated, and keeps that conversion for the
// connection's life. Our text is UTF-8 whatever the process locale is, so the
// handle is allocated and connected under a UTF-8 character locale, set for this
// thread and only for that while.
class Utf8CharacterLocale {
 public:
  Utf8CharacterLocale() {
    FUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (FUtf8) FPrevious = uselocale(FUtf8);
  }
  ~Utf8CharacterLocale() {
    if (!FUtf8) return;
    uselocale(FPrevious);
    freelocale(FUtf8);
  }
  Utf8CharacterLocale(const Utf8CharacterLocale&) = delete;
  Utf8CharacterLocale& operator=(const Utf8CharacterLocale&) = delete;

 private:
  locale_t FUtf8 = nullptr;
  locale_t FPrevious = nullptr;
};

// Whether the driver has the wide connect entry point. For a driver without it
// unixODBC turns the wide connection string into an 8-bit one itself, in a buffer
// with room for one byte per character: a value whose UTF-8 form is longer (two
// accented letters) is cut back to single bytes and reaches the driver mangled. Such
// a driver gets the 8-bit call with our UTF-8 text as it is.
bool DriverTakesWideText(const std::string& driver) {
  std::string library = driver;
  if (driver.find('/') == std::string::npos) {
    std::vector<char> path(4096, '\0');
    SQLGetPrivateProfileString(driver.c_str(), "Driver", "", path.data(), static_cast<int>(path.size()),
                               "ODBCINST.INI");
    library = path.data();
  }
  // A driver that cannot be found or loaded here (a bare library name that only the
  // driver manager's own folder holds) is taken as wide, as every SQL Server driver
  // is; the driver manager reports one that cannot be loaded at all.
  if (library.empty()) return true;
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return true;
  const bool wide = dlsym(handle, "SQLDriverConnectW") != nullptr;
  dlclose(handle);
  return wide;
}

// The bound data of one parameter; it must stay in place until the statement ran.
struct ParamBuffer {
  std::u16string text;
  std::int64_t integer = 0;
  double number = 0;
  SQL_TIMESTAMP_STRUCT timestamp{};
  SQLLEN indicator = 0;
};

class StatementHandle {
 public:
  explicit StatementHandle(SQLHDBC dbc) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FHandle))) {
      const Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
      throw EDatabaseError(d.message, d.state);
    }
  }
  ~StatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, FHandle); }
  StatementHandle(const StatementHandle&) = delete;
  StatementHandle& operator=(const StatementHandle&) = delete;
  SQLHSTMT get() const { return FHandle; }

 private:
  SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// The statement that bounds how long the session's statements wait on a lock another
// session holds. Through SQLite's ODBC driver it is SQLite's own wait, as the embedded
// backend's: the driver's busy handler, which its connection string's bound sets for
// its open, is the one SQLite keeps until the session sets its own, and none is left
// at all once it is set to 0 (a statement meeting another's write would then be
// refused at once).
std::string LockBoundSql(const Dialect& dialect, std::chrono::milliseconds bound) {
  if (dialect.IsSqlServer()) return "set lock_timeout " + std::to_string(bound.count());
  return "pragma busy_timeout = " + std::to_string(std::clamp<std::int64_t>(bound.count(), 1, INT32_MAX));
}

// Whether a statement's error is its giving up on another session's lock: SQL
// Server's error 1222 ("Lock request time out period exceeded."), SQLite's
// SQLITE_BUSY (with or without its extended code) as its driver passes it on.
bool IsLockTimeout(const Dialect& dialect, long native_error) {
  if (dialect.IsSqlServer()) return native_error == 1222;
  return (native_error & 0xFF) == 5;
}

// Whether a statement's error is SQLite's refusal of a write: SQLITE_READONLY,
// SQLITE_PERM, or SQLITE_CANTOPEN for the journal it makes beside the file.
bool IsWriteRefused(const Dialect& dialect, long native_error) {
  const long code = native_error & 0xFF;
  return !dialect.IsSqlServer() && (code == 8 || code == 3 || code == 14);
}

// Whether a statement's error is the database's storage failing: SQLite's codes as its
// driver passes them on (the first record's), SQL Server's errors for a full or
// damaged database in any record (the driver may report one of its own first).
std::optional<Storage> StorageFailure(const Dialect& dialect, const Diagnostics& d) {
  if (!dialect.IsSqlServer()) return SqliteStorageFailure(static_cast<int>(d.native));
  for (const long native : d.natives)
    if (const auto storage = SqlServerStorageFailure(native)) return storage;
  return std::nullopt;
}

// The sockets the process holds, each with its inode, so a descriptor closed and
// reused meanwhile is not taken for the same socket.
using Sockets = std::vector<std::pair<int, ino_t>>;

Sockets ProcessSockets() {
  Sockets sockets;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return sockets;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode))
      sockets.emplace_back(static_cast<int>(fd), st.st_ino);
  }
  ::closedir(dir);
  return sockets;
}

int SocketOption(int fd, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  return ::getsockopt(fd, SOL_SOCKET, name, &value, &length) == 0 ? value : -1;
}

// The local TCP port of a socket; -1 when it has none.
int LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// The socket a connect opened to the server, told from the others the process
// opened meanwhile: a TCP stream connected to a peer that no server of this process
// accepted. A descriptor of its own for it (the driver may close its own), or -1
// when it is not the only one.
int DriverSocket(const Sockets& before) {
  const Sockets now = ProcessSockets();
  std::set<int> listening;
  for (const auto& [fd, inode] : now)
    if (SocketOption(fd, SO_ACCEPTCONN) == 1) listening.insert(LocalPort(fd));
  std::pair<int, ino_t> found{-1, 0};
  int count = 0;
  for (const auto& socket : now) {
    const int fd = socket.first;
    if (std::find(before.begin(), before.end(), socket) != before.end()) continue;
    const int domain = SocketOption(fd, SO_DOMAIN);
    if ((domain != AF_INET && domain != AF_INET6) || SocketOption(fd, SO_TYPE) != SOCK_STREAM ||
        SocketOption(fd, SO_ACCEPTCONN) == 1 || listening.count(LocalPort(fd)) > 0)
      continue;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    found = socket;
    ++count;
  }
  if (count != 1) return -1;
  const int copy = ::fcntl(found.first, F_DUPFD_CLOEXEC, 0);
  struct stat st {};
  if (copy >= 0 && (::fstat(copy, &st) != 0 || st.st_ino != found.second)) {
    ::close(copy);
    return -1;
  }
  return copy;
}

// Ends the wait of a statement whose server answers nothing, not even the cancel
// the driver sends it when the statement's bound runs out: FreeTDS would wait as
// long again for that answer. Once the bound and the grace for the answer have
// passed with no word from the server (rows count as words), the link to the server
// is shut down under the driver, whose wait then ends at once.
class StatementWatch {
 public:
  StatementWatch(int socket, std::chrono::milliseconds bound)
      : FSocket(socket), FGrace(CancelGrace(bound)), FLimit(bound + FGrace), FThread([this] { Watch(); }) {}
  ~StatementWatch() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWake.notify_one();
    FThread.join();
  }
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

  // The server is waited on from now on, until End.
  void Begin() {
    FHeard.store(Now(), std::memory_order_relaxed);
    FWaiting.store(true, std::memory_order_release);
  }
  void End() { FWaiting.store(false, std::memory_order_release); }
  // Whether the link was shut down because the server said nothing.
  bool Cut() const { return FCut.load(std::memory_order_acquire); }
  // How long the server says nothing before the link is shut down.
  std::chrono::milliseconds Limit() const { return FLimit; }

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Watch() {
    const auto period = FGrace / 4;
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStop) {
      FWake.wait_for(lock, period, [this] { return FStop; });
      if (FStop || FCut || !FWaiting.load(std::memory_order_acquire)) continue;
      if (Now() - FHeard.load(std::memory_order_relaxed) < FLimit.count()) continue;
      FCut.store(true, std::memory_order_release);
      ::shutdown(FSocket, SHUT_RDWR);
    }
  }

  const int FSocket;
  const std::chrono::milliseconds FGrace;
  const std::chrono::milliseconds FLimit;
  std::atomic<std::int64_t> FHeard{0};
  std::atomic<bool> FWaiting{false};
  std::atomic<bool> FCut{false};
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};

// The handles of one session. Each session has an environment of its own, so a
// connect that its caller stopped waiting for frees both whenever the driver returns.
struct SessionHandles {
  SessionHandles() = default;
  ~SessionHandles() {
    watch.reset();
    if (dbc) {
      if (connected) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (socket >= 0) ::close(socket);
  }
  SessionHandles(const SessionHandles&) = delete;
  SessionHandles& operator=(const SessionHandles&) = delete;

  // Shuts the link down: the server sees it closed and ends the session, and the
  // driver's wait on it, if any, ends at once. Our copy of the socket would otherwise
  // keep the connection, and the server's session with all it holds, open after the
  // driver let go of it.
  void ShutDown() const {
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
  }

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  const Dialect* dialect = &SqlServerDialect();
  // A descriptor of our own for the link's socket; -1 when it could not be told
  // apart (the driver's own waits then hold).
  int socket = -1;
  // Null without the socket.
  std::unique_ptr<StatementWatch> watch;
};

// What one connect attempt and its caller share: how far the attempt got and, while
// it sets up the session it logged in to, the session's socket, which a caller that
// gives the attempt up shuts down, so the attempt ends with its caller's wait.
struct AttemptState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::unique_ptr<SessionHandles> session;
  std::exception_ptr failure;
  bool logged_in = false;
  bool given_up = false;
  int socket = -1;
};

// The session's socket, open to its caller's cut while the session is set up; never
// after, so a descriptor closed and reused is never shut down.
class SetUpLink {
 public:
  SetUpLink(AttemptState& state, int socket) : FState(state) {
    std::lock_guard<std::mutex> lock(FState.mutex);
    FState.logged_in = true;
    FState.socket = socket;
    if (FState.given_up && socket >= 0) ::shutdown(socket, SHUT_RDWR);
  }
  ~SetUpLink() {
    std::lock_guard<std::mutex> lock(FState.mutex);
    FState.socket = -1;
  }
  SetUpLink(const SetUpLink&) = delete;
  SetUpLink& operator=(const SetUpLink&) = delete;

 private:
  AttemptState& FState;
};

// Connects the driver and sets up the session (the dialect the database speaks and
// the bound of its waits on other sessions' locks), the whole of it within the
// connect's bound from `start`.
std::unique_ptr<SessionHandles> OpenSession(const ConnectionParams& params, AttemptState& state,
                                            std::chrono::steady_clock::time_point start) {
  auto session = std::make_unique<SessionHandles>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &session->env)))
    throw EDatabaseError("Cannot allocate the ODBC environment");
  SQLSetEnvAttr(session->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  // The wide call, as for every other text: an 8-bit connection string reaches a
  // wide driver converted from whatever code page the driver assumes for it.
  const std::string text = OdbcConnectionString(params);
  const bool wide = DriverTakesWideText(params.driver);
  std::u16string wide_text = base::Utf8ToUtf16(text);
  if ((wide ? wide_text.size() : text.size()) > 32767) throw EDatabaseError("Connection parameters too long");

  const Utf8CharacterLocale utf8;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, session->env, &dbc))) {
    const Diagnostics d = ReadDiagnostics(SQL_HANDLE_ENV, session->env);
    throw EDatabaseError(d.message, d.state);
  }
  session->dbc = dbc;
  // The driver's own bound: it ends the attempt, and with it the thread it runs on,
  // whatever the server does (FreeTDS, held to the TDS versions SQL Server speaks).
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(WholeSeconds(ConnectBound(params)))), 0);
  const bool sqlite = IsSqliteOdbcDriver(params.driver);
  const Sockets before = sqlite ? Sockets() : ProcessSockets();
  const SQLRETURN rc =
      wide ? SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(wide_text.data()),
                               static_cast<SQLSMALLINT>(wide_text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)
           : SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                              static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    const Diagnostics d = ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    // The driver manager could not load the driver library: say so in the words
    // the connection component looks for, under the state of a driver that cannot
    // be loaded (unixODBC reports a library it cannot open as a mere warning).
    if (d.state == "IM002" || d.state == "IM003" || base::ContainsText(d.message, "can't open lib"))
      throw EDatabaseError("Cannot load vendor library [" + params.driver + "]: " + d.message,
                           d.state == "IM002" ? d.state : "IM003");
    // The driver's login time-out: the same bound as the caller's.
    if (d.state == kSqlStateTimeout) throw ConnectTimeoutError(params);
    // A refused login is told by its standard state, whichever record came first.
    const std::string state = d.login_refused ? kSqlStateLoginRefused : d.state;
    // No server answered at the address: the class of a link not made (08001, as
    // FreeTDS says of a port where nothing listens or a name it cannot resolve).
    if (!d.login_refused && !sqlite && d.state.rfind("08", 0) == 0)
      throw ServerNotReachedError(params, d.message, state);
    // What the guard refused as the driver opened the database is told as such.
    if (sqlite)
      if (auto recusa = RecusaDoSqlite(params.database, true)) throw EDatabaseError(*recusa, kSqlStateConnectFailed);
    throw EDatabaseError(ConnectFailureMessage(params, d.message), state.empty() ? kSqlStateConnectFailed : state);
  }
  session->connected = true;
  if (!sqlite) session->socket = DriverSocket(before);
  // From here on the server has answered the login: what it leaves unanswered now is
  // the session's set-up, which its caller ends by shutting the link down.
  const SetUpLink link(state, session->socket);
  char name[128] = {};
  SQLSMALLINT length = 0;
  SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length);
  session->dialect = base::ContainsText(name, "sqlite") ? &SqliteDialect() : &SqlServerDialect();

  const std::string bound = LockBoundSql(*session->dialect, params.lock_timeout);
  StatementHandle statement(dbc);
  // The set-up gets what is left of the connect's bound: its caller then shuts the
  // link down. Where the socket could not be told apart nothing can cut the link, and
  // the driver, once the set-up's bound has run out, waits as long again for the
  // answer to the cancel it sends: it is given half of what is left, rounded up to
  // its whole seconds, so the attempt ends about when its caller gives it up, and the
  // next connect, which waits for it, is not held up.
  std::chrono::milliseconds set_up_bound{0};
  if (!sqlite) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const std::chrono::milliseconds left = std::max(ConnectBound(params) - spent, std::chrono::milliseconds(1));
    set_up_bound = std::chrono::seconds(WholeSeconds(session->socket >= 0 ? left : left / 2));
    SQLSetStmtAttr(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(WholeSeconds(set_up_bound))), 0);
  }
  std::u16string sql = base::Utf8ToUtf16(bound);
  const SQLRETURN set = SQLExecDirectW(statement.get(), reinterpret_cast<SQLWCHAR*>(sql.data()),
                                       static_cast<SQLINTEGER>(sql.size()));
  if (!SQL_SUCCEEDED(set) && set != SQL_NO_DATA) {
    const Diagnostics d = ReadDiagnostics(SQL_HANDLE_STMT, statement.get());
    // The set-up's bound ran out and the server answered the cancel.
    if (d.state == kSqlStateTimeout && set_up_bound.count() > 0) throw SessionSetUpTimeoutError(params, set_up_bound);
    throw EDatabaseError(ConnectFailureMessage(params, d.message), d.state);
  }
  if (session->socket >= 0) session->watch = std::make_unique<StatementWatch>(session->socket, params.query_timeout);
  return session;
}

// One connect on a thread of its own, so that its caller waits no longer than the
// bound whatever the driver does. An attempt its caller gives up ends with the wait:
// one that had no answer to its login by the driver's own login time-out, the same
// bound; one that logged in and waits on the session's set-up at once, its link shut
// down. Its thread is joined by the next connect of the connection, which starts no
// other attempt while one still runs, or by the connection's end. An attempt owns
// all it uses (the parameters and its session's handles, freed when the driver
// returns), so it touches nothing of the connection or of its caller.
class ConnectAttempt {
 public:
  // How a wait for the attempt ended.
  enum class Outcome { Finished, NoAnswerToTheLogin, NoAnswerToTheSetUp };

  explicit ConnectAttempt(const ConnectionParams& params) : FState(std::make_shared<AttemptState>()) {
    try {
      FThread = std::thread(
          [state = FState, params, start = std::chrono::steady_clock::now()] { Finish(*state, params, start); });
    } catch (const std::system_error& e) {
      throw EDatabaseError(ConnectFailureMessage(params, e.what()), kSqlStateConnectFailed);
    }
  }
  ~ConnectAttempt() {
    if (FThread.joinable()) FThread.detach();
  }
  ConnectAttempt(const ConnectAttempt&) = delete;
  ConnectAttempt& operator=(const ConnectAttempt&) = delete;

  // Waits up to `limit` for the attempt; one that has not finished by then is given
  // up, and what it waited on told.
  Outcome Await(std::chrono::milliseconds limit) {
    {
      std::unique_lock<std::mutex> lock(FState->mutex);
      if (!FState->done.wait_for(lock, limit, [&] { return FState->finished; })) {
        FState->given_up = true;
        if (FState->socket >= 0) ::shutdown(FState->socket, SHUT_RDWR);
        return FState->logged_in ? Outcome::NoAnswerToTheSetUp : Outcome::NoAnswerToTheLogin;
      }
    }
    if (FThread.joinable()) FThread.join();
    return Outcome::Finished;
  }

  // Whether the attempt ended within `limit`; its thread is joined then.
  bool Ended(std::chrono::milliseconds limit) {
    {
      std::unique_lock<std::mutex> lock(FState->mutex);
      if (!FState->done.wait_for(lock, limit, [&] { return FState->finished; })) return false;
    }
    if (FThread.joinable()) FThread.join();
    return true;
  }

  // The session, once finished: the driver's failure is raised.
  std::unique_ptr<SessionHandles> Session() {
    if (FState->failure) std::rethrow_exception(FState->failure);
    return std::move(FState->session);
  }

 private:
  static void Finish(AttemptState& state, const ConnectionParams& params,
                     std::chrono::steady_clock::time_point start) {
    std::unique_ptr<SessionHandles> session;
    std::exception_ptr failure;
    try {
      session = OpenSession(params, state, start);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.session = std::move(session);
    state.failure = failure;
    state.finished = true;
    state.done.notify_one();
  }

  std::shared_ptr<AttemptState> FState;
  std::thread FThread;
};

class OdbcConnection final : public Connection {
  // The first room for a text cell, in characters: most cells fit.
  static constexpr std::size_t kFirstRoom = 4096;
  // The rooms text cells are read into, kept from cell to cell of a statement.
  struct Buffers {
    std::u16string units;
    std::string bytes;
  };

 public:
  explicit OdbcConnection(ConnectionParams params) : FParams(std::move(params)) {}
  ~OdbcConnection() override {
    Disconnect();
    // An attempt given up a moment ago ends with its caller's wait, or by the
    // driver's own login bound, the same: it is waited for, so none outlives the
    // connection; one held past that is left to finish.
    if (FAttempt) FAttempt->Ended(ConnectBound(FParams));
  }

  Backend GetBackend() const override { return Backend::ODBC; }
  const Dialect& GetDialect() const override { return *FDialect; }

  bool Connected() override {
    if (!FSession || FBroken) return false;
    // SQLite's driver keeps the file it opened: one replaced at the name after that (a
    // restore renames a copy over it) is not the database any more. Outside a
    // transaction the next operation connects again, to the file at the name.
    if (!InTransaction() && ArquivoSubstituido()) return false;
    // Drivers that cannot tell keep the answer "alive"; a failed statement will tell.
    if (LinkDead() == true) {
      MarkBroken();
      return false;
    }
    return true;
  }

  void Disconnect() override {
    FSession.reset();
    FDbc = SQL_NULL_HDBC;
    FBroken = false;
    FArquivoAberto.reset();
  }

 protected:
  const ConnectionParams& Params() const override { return FParams; }
  void DoConnect() override {
    Disconnect();
    if (const std::string& arquivo = ArquivoSqlite(FParams); !arquivo.empty())
      if (auto recusa = RecusaDoSqlite(arquivo)) throw EDatabaseError(*recusa, kSqlStateConnectFailed);
    // The file the driver is to open, seen before it opens it: one replaced in between
    // is told replaced at the next operation, which connects once more.
    const std::optional<Identidade> arquivo_aberto = IdentidadeDoArquivo();
    const std::chrono::milliseconds bound = ConnectBound(FParams);
    // One attempt at a time: the one given up last ends within its own bound, and no
    // other starts while it runs.
    if (FAttempt && !FAttempt->Ended(bound)) throw ConnectTimeoutError(FParams);
    FAttempt = std::make_unique<ConnectAttempt>(FParams);
    switch (FAttempt->Await(bound)) {
      case ConnectAttempt::Outcome::Finished:
        break;
      case ConnectAttempt::Outcome::NoAnswerToTheLogin:
        throw ConnectTimeoutError(FParams);
      case ConnectAttempt::Outcome::NoAnswerToTheSetUp:
        throw SessionSetUpTimeoutError(FParams, FParams.connect_timeout);
    }
    auto attempt = std::move(FAttempt);
    FSession = attempt->Session();
    FDbc = FSession->dbc;
    FDialect = FSession->dialect;
    FArquivoAberto = arquivo_aberto;
  }

  // ODBC runs every statement in a transaction of its own until autocommit is
  // switched off; it is switched on again when the transaction ends.
  void DoStartTransaction() override {
    const Waiting waiting(*this);
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                         SQL_IS_UINTEGER)))
      Raise(ReadDiagnostics(SQL_HANDLE_DBC, FDbc), Request::Transaction);
  }
  void DoCommit() override { EndTransaction(SQL_COMMIT); }
  void DoRollback() override {
    if (FDbc) EndTransaction(SQL_ROLLBACK);
  }

 private:
  // The span in which the server is waited on.
  class Waiting {
   public:
    explicit Waiting(const OdbcConnection& connection) : FWatch(connection.Watch()) {
      if (FWatch) FWatch->Begin();
    }
    ~Waiting() {
      if (FWatch) FWatch->End();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    StatementWatch* FWatch;
  };

  void EndTransaction(SQLSMALLINT completion) {
    const Waiting waiting(*this);
    const bool ended = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, FDbc, completion));
    const Diagnostics d = ended ? Diagnostics{} : ReadDiagnostics(SQL_HANDLE_DBC, FDbc);
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    if (!ended) Raise(d, Request::Transaction);
  }

  [[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle) { Raise(ReadDiagnostics(type, handle)); }

  // What the server was asked: a statement, or the start or the end of a transaction,
  // which FreeTDS sends on the connection, with no statement to cancel.
  enum class Request { Statement, Transaction };

  // How long the server had said nothing when the driver gave the request up: a
  // statement's bound and, for the answer to the cancel sent then, as long again;
  // the start or the end of a transaction, its bound, after which the driver drops
  // the link.
  std::chrono::milliseconds DriverSilence(Request request) const {
    return request == Request::Statement ? 2 * FParams.query_timeout : FParams.query_timeout;
  }

  // The link is lost: the next use connects again. The server's side of it is closed
  // now, so the server ends the session and frees what it held (a task's lock) at
  // once, not at the next connect.
  void MarkBroken() {
    FBroken = true;
    if (FSession) FSession->ShutDown();
  }

  [[noreturn]] void Raise(const Diagnostics& d, Request request = Request::Statement) {
    // Class 08 is a lost or refused link.
    if (d.state.rfind("08", 0) == 0) MarkBroken();
    if (IsLockTimeout(*FDialect, d.native)) throw BusyError(FParams, d.message);
    if (IsWriteRefused(*FDialect, d.native)) {
      if (ArquivoSubstituido()) throw DatabaseReplacedError(FParams, d.message);
      throw SqliteWriteRefusedError(FParams, d.message);
    }
    if (const auto storage = StorageFailure(*FDialect, d)) throw StorageError(FParams, *storage, d.message);
    // The server said nothing within the bound and the grace after it, not even to
    // the cancel the driver sent it: the link was shut down.
    if (FSession && FSession->watch && FSession->watch->Cut()) {
      MarkBroken();
      throw StatementTimeoutError(FParams, SessionHeld(), FSession->watch->Limit());
    }
    if (d.state == kSqlStateTimeout) {
      // The bound ran out and the server answered the cancel: it is alive and the
      // link sound. Nothing of the statement is due on it any more.
      if (LinkDead() == false) throw StatementCancelledError(FParams);
      // No answer, to the statement nor to its cancel, to the start or the end of a
      // transaction: the driver dropped the link.
      MarkBroken();
      throw StatementTimeoutError(FParams, SessionHeld(), DriverSilence(request));
    }
    // The server closed the link, or it was cut, in the middle of the request: the
    // driver tells it under a state of its own ("Unexpected EOF from the server"
    // under 01000, a reset as "Unknown error" under HY000) or as a communication
    // link failure, and holds the connection dead.
    if (d.state.rfind("08", 0) == 0 || LinkDead() == true) {
      MarkBroken();
      throw LinkLostError(FParams, SessionHeld(), d.message);
    }
    throw EDatabaseError(d.message, d.state);
  }

  // Whether the driver holds the link dead; nothing for a driver that cannot tell.
  std::optional<bool> LinkDead() const {
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!FDbc || !SQL_SUCCEEDED(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
      return std::nullopt;
    return dead == SQL_CD_TRUE;
  }

  void Bind(SQLHSTMT stmt, SQLUSMALLINT index, const Value& v, ParamBuffer& b) {
    SQLRETURN rc = SQL_SUCCESS;
    switch (v.kind) {
      case Value::Kind::Null:
        b.indicator = SQL_NULL_DATA;
        rc = SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.indicator);
        break;
      case Value::Kind::Integer:
        b.integer = v.integer;
        rc = SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.integer, 0,
                              &b.indicator);
        break;
      case Value::Kind::Float:
        b.number = v.number;
        rc = SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.number, 0,
                              &b.indicator);
        break;
      case Value::Kind::DateTime:
        b.timestamp = ToTimestamp(v.number);
        b.indicator = sizeof b.timestamp;
        rc = SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                              &b.timestamp, sizeof b.timestamp, &b.indicator);
        break;
      case Value::Kind::Text:
      case Value::Kind::Blob: {
        b.text = base::Utf8ToUtf16(v.text);
        const auto chars = static_cast<SQLULEN>(b.text.size());
        b.indicator = static_cast<SQLLEN>(chars * sizeof(SQLWCHAR));
        // Long texts (the stored XML) go as long Unicode text.
        const SQLSMALLINT type = chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        rc = SQLBindParameter(stmt, index, SQL_PARAM_INPUT, SQL_C_WCHAR, type, chars == 0 ? 1 : chars, 0,
                              b.text.data(), b.indicator, &b.indicator);
        break;
      }
    }
    if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt);
  }

  // Reads a binary column piece by piece into bytes; false when it is NULL.
  bool ReadLong(SQLHSTMT stmt, SQLUSMALLINT col, std::string& bytes) {
    char buffer[8192];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_BINARY, buffer, sizeof buffer, &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt);
      if (indicator == SQL_NULL_DATA) return false;
      const bool whole = indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= sizeof buffer;
      bytes.append(buffer, whole ? static_cast<std::size_t>(indicator) : sizeof buffer);
      if (rc == SQL_SUCCESS) break;
    }
    return true;
  }

  // Reads a text column into `room`, in the C type whose characters CharT holds;
  // the statement keeps `room` from cell to cell: once it has grown to the longest
  // cell, a cell is one call into it (a driver may convert the whole cell again for
  // every piece asked of it), and the text is copied only once more, into its value.
  // A cell longer than the room is finished in a room made to the length the driver
  // reports; false when it is NULL.
  template <typename CharT>
  bool ReadChars(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT c_type, std::basic_string<CharT>& room,
                 std::size_t& count) {
    constexpr std::size_t kUnit = sizeof(CharT);
    if (room.size() < kFirstRoom) room.resize(kFirstRoom);
    count = 0;
    for (;;) {
      // The driver ends every piece with a terminator, within the room given.
      const std::size_t space = room.size() - count - 1;
      SQLLEN indicator = 0;
      const SQLRETURN rc =
          SQLGetData(stmt, col, c_type, room.data() + count, static_cast<SQLLEN>((space + 1) * kUnit), &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt);
      if (indicator == SQL_NULL_DATA) return false;
      const bool known = indicator != SQL_NO_TOTAL;
      const std::size_t left = known ? static_cast<std::size_t>(indicator) / kUnit : 0;
      const bool whole = known && left <= space;
      count += whole ? left : space;
      if (rc == SQL_SUCCESS) break;
      if (!whole) room.resize(known ? count + (left - space) + 1 : room.size() * 2);
    }
    return true;
  }

  template <typename T>
  bool ReadFixed(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT c_type, T& out) {
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt, col, c_type, &out, sizeof out, &indicator))) Fail(SQL_HANDLE_STMT, stmt);
    return indicator != SQL_NULL_DATA;
  }

  Value Cell(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT type, Buffers& buffers) {
    switch (type) {
      case SQL_BIT:
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT: {
        std::int64_t v = 0;
        return ReadFixed(stmt, col, SQL_C_SBIGINT, v) ? Value::Int(v) : Value{};
      }
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_DECIMAL:
      case SQL_NUMERIC: {
        double v = 0;
        return ReadFixed(stmt, col, SQL_C_DOUBLE, v) ? Value::Real(v) : Value{};
      }
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIMESTAMP:
      case SQL_DATETIME: {
        // SQLite keeps a date-time as text in whatever form its writer chose, and
        // the SQLite driver's own parser reads past the end of some of them: the
        // text is taken as it is, and read as a date where one is asked for, as
        // with the SQLite backend.
        if (!FDialect->IsSqlServer()) return Text(stmt, col, buffers);
        SQL_TIMESTAMP_STRUCT ts{};
        return ReadFixed(stmt, col, SQL_C_TYPE_TIMESTAMP, ts) ? Value::Date(FromTimestamp(ts)) : Value{};
      }
      case SQL_BINARY:
      case SQL_VARBINARY:
      case SQL_LONGVARBINARY: {
        std::string bytes;
        return ReadLong(stmt, col, bytes) ? Value{Value::Kind::Blob, 0, 0, std::move(bytes)} : Value{};
      }
      default:
        return Text(stmt, col, buffers);
    }
  }

  // Text is asked for in the form the database keeps it, so the driver need not
  // convert every cell: SQL Server's nvarchar is UTF-16, which is converted here;
  // SQLite keeps UTF-8, which its driver hands over as it is, unless the parameters
  // ask for SQL Server's path.
  Value Text(SQLHSTMT stmt, SQLUSMALLINT col, Buffers& buffers) {
    std::size_t count = 0;
    if (!FDialect->IsSqlServer() && !FParams.utf16_text) {
      if (!ReadChars(stmt, col, SQL_C_CHAR, buffers.bytes, count)) return Value{};
      return Value::Str(std::string(buffers.bytes.data(), count));
    }
    if (!ReadChars(stmt, col, SQL_C_WCHAR, buffers.units, count)) return Value{};
    return Value::Str(base::Utf16ToUtf8(std::u16string_view(buffers.units.data(), count)));
  }

  void ReadRows(SQLHSTMT stmt, SQLSMALLINT columns, RowSink& sink) {
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      char16_t name[256] = {};
      SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, c, reinterpret_cast<SQLWCHAR*>(name), 255, &length, &type, &size,
                                         &digits, &nullable)))
        Fail(SQL_HANDLE_STMT, stmt);
      // The name ends at its terminator: for a driver without wide entry points
      // unixODBC reports the length of the 8-bit name, longer than the wide one
      // when it holds accented letters.
      const std::size_t chars = std::min(static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, 255)),
                                         std::char_traits<char16_t>::length(name));
      names.push_back(base::Utf16ToUtf8(std::u16string_view(name, chars)));
      types.push_back(type);
    }
    sink.Columns(std::move(names));
    Buffers buffers;
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt);
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
        row.push_back(Cell(stmt, c, types[c - 1], buffers));
      // The time the caller takes over a row is not the server's.
      if (StatementWatch* watch = Watch()) watch->End();
      sink.Row(std::move(row));
      if (StatementWatch* watch = Watch()) watch->Begin();
    }
  }

  StatementWatch* Watch() const { return FSession ? FSession->watch.get() : nullptr; }

  base::PeerWaitBound StatementWait() const override {
    // Without the watch (the link's socket could not be told apart) the driver waits
    // its whole bound again for the answer to its cancel.
    if (FSession && !FSession->watch && !IsSqliteOdbcDriver(FParams.driver))
      return {.silence = DriverSilence(Request::Statement)};
    return Connection::StatementWait();
  }

  // The driver gives the start or the end of a transaction up at its bound, before
  // the watch would.
  base::PeerWaitBound TransactionWait() const override {
    if (IsSqliteOdbcDriver(FParams.driver)) return Connection::StatementWait();
    return {.silence = DriverSilence(Request::Transaction)};
  }

  std::int64_t Run(const Statement& statement, RowSink* rows) override {
    StatementHandle handle(FDbc);
    SQLHSTMT stmt = handle.get();
    // The whole bound: a server still working on the statement gets all of it. When
    // it runs out FreeTDS asks the server to cancel the statement; a live server
    // answers at once, and the watch ends the wait on one that does not. Drivers that
    // keep no such bound (SQLite's, whose waits are on its own file) may refuse it:
    // that changes nothing of the statement.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(WholeSeconds(FParams.query_timeout))), 0);
    const Waiting waiting(*this);
    std::u16string sql = base::Utf8ToUtf16(statement.sql);
    if (!SQL_SUCCEEDED(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()))))
      Fail(SQL_HANDLE_STMT, stmt);
    std::vector<ParamBuffer> buffers(statement.params.size());
    for (std::size_t i = 0; i < statement.params.size(); ++i)
      Bind(stmt, static_cast<SQLUSMALLINT>(i + 1), statement.params[i], buffers[i]);
    SQLRETURN rc = SQLExecute(stmt);
    if (rc == SQL_NEED_DATA) throw EDatabaseError("The driver asked for data at execution");
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) Fail(SQL_HANDLE_STMT, stmt);
    std::int64_t changes = -1;
    bool have_rows = false;
    // Walk every result of the batch: the rows of the first one that has columns,
    // the count of the last one that changed rows.
    for (;;) {
      SQLSMALLINT columns = 0;
      if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns))) Fail(SQL_HANDLE_STMT, stmt);
      if (columns > 0) {
        if (rows && !have_rows) {
          ReadRows(stmt, columns, *rows);
          have_rows = true;
        }
      } else if (rc != SQL_NO_DATA) {
        SQLLEN count = -1;
        if (SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count >= 0) changes = count;
      } else {
        changes = changes < 0 ? 0 : changes;
      }
      rc = SQLMoreResults(stmt);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) Fail(SQL_HANDLE_STMT, stmt);
    }
    return changes;
  }

  // A file as the system tells it apart from another at the same name.
  using Identidade = std::pair<dev_t, ino_t>;
  // The SQLite file at the database's name now; nothing when the driver is not
  // SQLite's or nothing is there.
  std::optional<Identidade> IdentidadeDoArquivo() const {
    if (!IsSqliteOdbcDriver(FParams.driver)) return std::nullopt;
    const std::string& arquivo = ArquivoSqlite(FParams);
    struct stat st {};
    if (arquivo.empty() || ::stat(arquivo.c_str(), &st) != 0) return std::nullopt;
    return Identidade{st.st_dev, st.st_ino};
  }
  // Whether the SQLite file the session opened is no longer the one at the name.
  bool ArquivoSubstituido() const { return FArquivoAberto && IdentidadeDoArquivo() != FArquivoAberto; }

  ConnectionParams FParams;
  std::optional<Identidade> FArquivoAberto;  // of the session, through SQLite's driver
  std::unique_ptr<ConnectAttempt> FAttempt;  // one given up, still running or not joined yet
  std::unique_ptr<SessionHandles> FSession;
  SQLHDBC FDbc = SQL_NULL_HDBC;  // the session's
  bool FBroken = false;
  const Dialect* FDialect = &SqlServerDialect();
};

}  // namespace

std::shared_ptr<Connection> CreateOdbcConnection(const ConnectionParams& params) {
  if (IsSqliteOdbcDriver(params.driver)) GuardarArquivosDoSqlite();
  return std::make_shared<OdbcConnection>(params);
}

}  // namespace db
