/*
 * Two dialects supply the SQL text that differs between SQL Server and SQLite: row limits,
 * qualified table names, key expressions for comparing ids and date-times, upserts, ranged row
 * locks and the named-lock statements. Each dialect is a single static instance returned by
 * reference from SqlServerDialect or SqliteDialect. Upsert returns its statement as a list of
 * lines, with each parameter named after its column and prefixed by ':'.
 */
#include "app/db/database.h"
#include "base/format.h"
#include "base/text.h"

namespace db {
namespace {

// Prefixes each name and joins them with commas: {"a", "b"} with ":" gives ":a, :b".
std::string Joined(const std::vector<std::string>& names, std::string_view prefix) {
  std::vector<std::string> parts;
  for (const auto& n : names) parts.push_back(std::string(prefix) + n);
  return base::Join(parts, ", ");
}

std::vector<std::string> Names(const std::vector<Dialect::KeyColumn>& keys) {
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k.name);
  return names;
}

class SqlServer final : public Dialect {
 public:
  std::string_view Name() const override { return "SQL Server"; }
  bool IsSqlServer() const override { return true; }
  // Goes before the column list, hence the trailing space: Top(10) gives "top 10 ", while Limit
  // gives nothing here.
  std::string Top(int rows) const override { return "top " + std::to_string(rows) + " "; }
  std::string Limit(int) const override { return {}; }
  std::string QualifiedTable(std::string_view database, std::string_view table) const override {
    return base::Format("[%s].dbo.%s", {database, table});
  }
  std::string IdKey(std::string_view expression) const override { return std::string(expression); }
  std::string DateTimeKey(std::string_view expression) const override { return std::string(expression); }
  // The HOLDLOCK hint keeps the key range locked from the match to the insert, so two sessions
  // cannot both insert the same key. For keys {id} and values {v} it gives USING (SELECT :id AS
  // id), then UPDATE SET v = :v, then INSERT (id, v) VALUES (:id, :v);.
  std::vector<std::string> Upsert(std::string_view table, const std::vector<KeyColumn>& keys,
                                  const std::vector<std::string>& values) const override {
    std::vector<std::string> source, match, update;
    for (const auto& k : keys) {
      source.push_back(":" + k.name + " AS " + k.name);
      match.push_back("target." + k.name + " = source." + k.name);
    }
    for (const auto& v : values) update.push_back(v + " = :" + v);
    std::vector<std::string> all = Names(keys);
    all.insert(all.end(), values.begin(), values.end());
    return {
        base::Format("MERGE INTO %s WITH (HOLDLOCK) AS target", {table}),
        "USING (SELECT " + base::Join(source, ", ") + ") AS source",
        "ON " + base::Join(match, " AND "),
        "WHEN MATCHED THEN UPDATE SET " + base::Join(update, ", "),
        "WHEN NOT MATCHED THEN INSERT (" + Joined(all, "") + ")",
        "  VALUES (" + Joined(all, ":") + ");",
    };
  }
  std::string HeldRange(std::string_view table) const override {
    return base::Format("%s with (updlock, holdlock)", {table});
  }
  // With @LockTimeout = 0 the call never waits, and a refused lock yields a negative result, which
  // TryAcquire takes as another holder. The lock is owned by the session, so it lasts until
  // UnlockSql runs or the session ends.
  std::string TryLockSql() const override {
    return "set nocount on; declare @resultado int; "
           "exec @resultado = sp_getapplock @Resource = :recurso, @LockMode = 'Exclusive', "
           "@LockOwner = 'Session', @LockTimeout = 0; "
           "select @resultado as resultado;";
  }
  std::string UnlockSql() const override {
    return "exec sp_releaseapplock @Resource = :recurso, @LockOwner = 'Session';";
  }
};

class Sqlite final : public Dialect {
 public:
  std::string_view Name() const override { return "SQLite"; }
  bool IsSqlServer() const override { return false; }
  std::string Top(int) const override { return {}; }
  std::string Limit(int rows) const override { return "limit " + std::to_string(rows); }
  std::string QualifiedTable(std::string_view database, std::string_view table) const override {
    return base::Format("[%s].%s", {database, table});
  }
  // Strips braces and lowercases, so "{ABC}" and "abc" compare equal.
  std::string IdKey(std::string_view expression) const override {
    return base::Format("lower(replace(replace(%s, '{', ''), '}', ''))", {expression});
  }
  std::string DateTimeKey(std::string_view expression) const override {
    return base::Format("julianday(%s)", {expression});
  }
  std::vector<std::string> Upsert(std::string_view table, const std::vector<KeyColumn>& keys,
                                  const std::vector<std::string>& values) const override {
    std::vector<std::string> all = Names(keys);
    all.insert(all.end(), values.begin(), values.end());
    std::vector<std::string> update, conflict;
    for (const auto& v : values) update.push_back(v + " = excluded." + v);
    // The conflict target must match a unique index on the same expressions, including the IdKey
    // form for id columns.
    for (const auto& k : keys) conflict.push_back(k.id ? IdKey(k.name) : k.name);
    return {
        base::Format("INSERT INTO %s (%s)", {table, Joined(all, "")}),
        "VALUES (" + Joined(all, ":") + ")",
        "ON CONFLICT (" + base::Join(conflict, ", ") + ") DO UPDATE SET " + base::Join(update, ", ") + ";",
    };
  }
  // SQLite takes no table hints, so the table name is used as it is.
  std::string HeldRange(std::string_view table) const override { return std::string(table); }
  // An empty statement makes TryAcquire lock the database's folder instead.
  std::string TryLockSql() const override { return {}; }
  std::string UnlockSql() const override { return {}; }
};

}  // namespace

// A function-local static, built once on first use, even when several threads call at the same
// time.
const Dialect& SqlServerDialect() {
  static const SqlServer dialect;
  return dialect;
}

const Dialect& SqliteDialect() {
  static const Sqlite dialect;
  return dialect;
}

}  // namespace db
