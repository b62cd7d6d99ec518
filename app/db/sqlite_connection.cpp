#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>

#include "app/db/backends.h"
#include "base/files.h"
#include "base/pastas.h"

namespace db {
namespace {

// The files SQLite makes beside a database, by the suffix of their names, and what
// each is to the user.
struct AoLado {
  const char* sufixo;
  const char* o_que;
};
constexpr AoLado kAoLado[] = {
    {"-journal", "o diário das alterações"},
    {"-wal", "o registro de gravações (WAL)"},
    {"-shm", "a memória compartilhada do registro de gravações (WAL)"},
};

// Something at the name that is no regular file (a link is looked at, not followed).
bool OutraCoisa(const char* nome, struct stat& st) { return ::lstat(nome, &st) == 0 && !S_ISREG(st.st_mode); }

std::string Descrito(const std::string& nome, const struct stat& st) {
  return "\"" + nome + "\" é " + base::TipoDoArquivo(st.st_mode) + " (" + base::DonoEDireitos(st) + ")";
}

// The default VFS, which the guard hands every open on to.
sqlite3_vfs* g_vfs_do_sistema = nullptr;
sqlite3_vfs g_vfs_guardado;

// SQLite opens the database, its journal and its WAL through the VFS, and makes the
// WAL's shared memory beside the WAL on its own: each is looked at as it is opened,
// so one put there after the connection was made, between two tasks, is refused too.
int AbrirGuardado(sqlite3_vfs*, const char* nome, sqlite3_file* arquivo, int flags, int* saida) {
  constexpr int kGuardados = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;
  struct stat st {};
  bool recusar = nome && (flags & kGuardados) && OutraCoisa(nome, st);
  if (nome && !recusar && (flags & SQLITE_OPEN_WAL)) {
    std::string shm = nome;
    if (shm.ends_with("-wal")) recusar = OutraCoisa((shm.substr(0, shm.size() - 4) + "-shm").c_str(), st);
  }
  if (recusar) {
    arquivo->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  return g_vfs_do_sistema->xOpen(g_vfs_do_sistema, nome, arquivo, flags, saida);
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(ConnectionParams params) : FParams(std::move(params)) {}
  ~SqliteConnection() override { Disconnect(); }

  Backend GetBackend() const override { return Backend::SQLite; }
  bool Connected() override { return FDb != nullptr; }
  const Dialect& GetDialect() const override { return SqliteDialect(); }

  void Disconnect() override {
    for (auto& cached : FCache) sqlite3_finalize(cached.second);
    FCache.clear();
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
  }

 protected:
  const ConnectionParams& Params() const override { return FParams; }
  void DoConnect() override {
    Disconnect();
    if (auto recusa = RecusaDoSqlite(FParams.file)) throw EDatabaseError(*recusa, kSqlStateConnectFailed);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (FParams.create_if_missing) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(FParams.file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      throw EDatabaseError((rc & 0xFF) == SQLITE_CANTOPEN ? SqliteOpenFailureMessage(FParams, message)
                                                          : ConnectFailureMessage(FParams, message),
                           kSqlStateConnectFailed);
    }
    // A statement that meets another connection's lock waits for it, up to the bound.
    sqlite3_busy_timeout(db, static_cast<int>(std::min<std::int64_t>(FParams.lock_timeout.count(), INT32_MAX)));
    FDb = db;
  }

  void DoStartTransaction() override { Run({"begin immediate", {}}, nullptr); }
  void DoCommit() override { Run({"commit", {}}, nullptr); }
  void DoRollback() override {
    if (FDb && !sqlite3_get_autocommit(FDb)) Run({"rollback", {}}, nullptr);
  }

  [[noreturn]] void Fail() const {
    const int code = sqlite3_errcode(FDb) & 0xFF;
    if (code == SQLITE_BUSY) throw BusyError(FParams, sqlite3_errmsg(FDb));
    if (code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN)
      throw SqliteWriteRefusedError(FParams, sqlite3_errmsg(FDb));
    if (const auto storage = SqliteStorageFailure(code)) throw StorageError(FParams, *storage, sqlite3_errmsg(FDb));
    throw EDatabaseError(sqlite3_errmsg(FDb));
  }

  void Bind(sqlite3_stmt* stmt, int index, const Value& v) const {
    int rc = SQLITE_OK;
    switch (v.kind) {
      case Value::Kind::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case Value::Kind::Integer:
        rc = sqlite3_bind_int64(stmt, index, v.integer);
        break;
      case Value::Kind::Float:
        rc = sqlite3_bind_double(stmt, index, v.number);
        break;
      case Value::Kind::DateTime: {
        const std::string text = DateTimeToSqlText(v.number);
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
      }
      case Value::Kind::Text:
        rc = sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
      case Value::Kind::Blob:
        rc = sqlite3_bind_blob(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) Fail();
  }

  static Value Cell(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
      case SQLITE_INTEGER:
        return Value::Int(sqlite3_column_int64(stmt, col));
      case SQLITE_FLOAT:
        return Value::Real(sqlite3_column_double(stmt, col));
      case SQLITE_NULL:
        return Value{};
      case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        Value v{Value::Kind::Blob, 0, 0, std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))};
        return v;
      }
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return Value::Str(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
      }
    }
  }

  // Runs every statement of the text in turn, taking the parameters in order; the
  // rows of each statement that returns columns go to `rows`. A text of one
  // statement is prepared once and kept, since the same statements come again and
  // again (one per note of an export).
  std::int64_t Run(const Statement& statement, RowSink* rows) override {
    std::size_t next_param = 0;
    std::int64_t changes = -1;
    if (sqlite3_stmt* kept = Take(statement.sql)) {
      const Prepared prepared(kept, [this, &statement](sqlite3_stmt* stmt) { Keep(statement.sql, stmt); });
      Step(kept, statement, next_param, changes, rows);
      return changes;
    }
    const char* tail = statement.sql.c_str();
    bool first = true;
    while (tail && *tail) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(FDb, tail, -1, &raw, &tail) != SQLITE_OK) Fail();
      if (!raw) break;  // only blanks or comments were left
      const bool whole = first && OnlyBlanks(tail);
      first = false;
      const Prepared prepared(raw, [this, &statement, whole](sqlite3_stmt* stmt) {
        if (whole)
          Keep(statement.sql, stmt);
        else
          sqlite3_finalize(stmt);
      });
      Step(raw, statement, next_param, changes, rows);
    }
    return changes;
  }

 private:
  // Hands a statement back when its run ends, also by a failure.
  class Prepared {
   public:
    Prepared(sqlite3_stmt* stmt, std::function<void(sqlite3_stmt*)> release)
        : FStmt(stmt), FRelease(std::move(release)) {}
    ~Prepared() { FRelease(FStmt); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

   private:
    sqlite3_stmt* FStmt;
    std::function<void(sqlite3_stmt*)> FRelease;
  };

  static bool OnlyBlanks(const char* text) {
    for (; *text; ++text)
      if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';') return false;
    return true;
  }

  void Step(sqlite3_stmt* raw, const Statement& statement, std::size_t& next_param, std::int64_t& changes,
            RowSink* rows) {
    const int count = sqlite3_bind_parameter_count(raw);
    for (int i = 1; i <= count; ++i) {
      if (next_param >= statement.params.size()) throw EDatabaseError("Statement has more parameters than values");
      Bind(raw, i, statement.params[next_param++]);
    }
    const int columns = sqlite3_column_count(raw);
    if (columns == 0 || !rows) {
      int rc;
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) Fail();
      if (columns == 0) changes = sqlite3_changes64(FDb);
      return;
    }
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(raw, c));
    rows->Columns(std::move(names));
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(Cell(raw, c));
      rows->Row(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail();
  }

  // The kept statement of the text, taken out of the cache; null when there is none.
  sqlite3_stmt* Take(const std::string& sql) {
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
      if (it->first == sql) {
        sqlite3_stmt* stmt = it->second;
        FCache.erase(it);
        return stmt;
      }
    return nullptr;
  }

  // Puts a statement back, reset, as the most recent; the oldest goes when the cache is full.
  void Keep(const std::string& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    FCache.emplace_front(sql, stmt);
    if (FCache.size() > kCacheSize) {
      sqlite3_finalize(FCache.back().second);
      FCache.pop_back();
    }
  }

  static constexpr std::size_t kCacheSize = 32;
  std::list<std::pair<std::string, sqlite3_stmt*>> FCache;
  ConnectionParams FParams;
  sqlite3* FDb = nullptr;
};

}  // namespace

std::optional<std::string> RecusaDoSqlite(const std::string& banco) {
  if (banco.empty()) return std::nullopt;
  struct stat st {};
  if (OutraCoisa(banco.c_str(), st))
    return "O programa não abre o banco de dados " + Descrito(banco, st) +
           ", não o arquivo do banco: a pasta dele é do grupo que usa o programa, e outra conta pode ter posto ali "
           "outra coisa, que o levaria a esperar para sempre ou a ler e gravar em outro lugar. Ponha nesse lugar o "
           "arquivo do banco de dados e tente de novo.";
  for (const AoLado& lado : kAoLado) {
    const std::string nome = banco + lado.sufixo;
    if (OutraCoisa(nome.c_str(), st))
      return "O programa não abre o banco de dados \"" + banco + "\": " + Descrito(nome, st) +
             ", e não um arquivo comum, no nome de " + lado.o_que +
             " que o banco cria ao lado dele. Abri-lo faria o programa esperar para sempre ou ler e gravar em outro "
             "lugar. Apague \"" + nome + "\" (o banco cria o arquivo de novo quando precisar) e tente de novo.";
  }
  return std::nullopt;
}

void GuardarArquivosDoSqlite() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    g_vfs_do_sistema = sqlite3_vfs_find(nullptr);
    if (!g_vfs_do_sistema) return;
    g_vfs_guardado = *g_vfs_do_sistema;
    g_vfs_guardado.pNext = nullptr;
    g_vfs_guardado.zName = "nfce-guardado";
    g_vfs_guardado.xOpen = AbrirGuardado;
    sqlite3_vfs_register(&g_vfs_guardado, 1);
  });
}

std::shared_ptr<Connection> CreateSqliteConnection(const ConnectionParams& params) {
  GuardarArquivosDoSqlite();
  return std::make_shared<SqliteConnection>(params);
}

}  // namespace db
