#include "app/db/database.h"
#include "base/text.h"

namespace db {
namespace {

std::string Joined(const std::vector<std::string>& names, std::string_view prefix) {
  std::vector<std::string> parts;
  for (const auto& n : names) parts.push_back(std::string(prefix) + n);
  return base::Join(parts, ", ");
}

class SqlServer final : public Dialect {
 public:
  std::string_view Name() const override { return "SQL Server"; }
  bool IsSqlServer() const override { return true; }
  std::string Top(int rows) const override { return "top " + std::to_string(rows) + " "; }
  std::string Limit(int) const override { return {}; }
  std::string QualifiedTable(std::string_view database, std::string_view table) const override {
    return base::Format("[%s].dbo.%s", {database, table});
  }
  std::vector<std::string> Upsert(std::string_view table, const std::vector<std::string>& keys,
                                  const std::vector<std::string>& values) const override {
    std::vector<std::string> source, match, update;
    for (const auto& k : keys) {
      source.push_back(":" + k + " AS " + k);
      match.push_back("target." + k + " = source." + k);
    }
    for (const auto& v : values) update.push_back(v + " = :" + v);
    std::vector<std::string> all = keys;
    all.insert(all.end(), values.begin(), values.end());
    return {
        base::Format("MERGE INTO %s AS target", {table}),
        "USING (SELECT " + base::Join(source, ", ") + ") AS source",
        "ON " + base::Join(match, " AND "),
        "WHEN MATCHED THEN UPDATE SET " + base::Join(update, ", "),
        "WHEN NOT MATCHED THEN INSERT (" + Joined(all, "") + ")",
        "  VALUES (" + Joined(all, ":") + ");",
    };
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
  std::vector<std::string> Upsert(std::string_view table, const std::vector<std::string>& keys,
                                  const std::vector<std::string>& values) const override {
    std::vector<std::string> all = keys;
    all.insert(all.end(), values.begin(), values.end());
    std::vector<std::string> update;
    for (const auto& v : values) update.push_back(v + " = excluded." + v);
    return {
        base::Format("INSERT INTO %s (%s)", {table, Joined(all, "")}),
        "VALUES (" + Joined(all, ":") + ")",
        "ON CONFLICT (" + Joined(keys, "") + ") DO UPDATE SET " + base::Join(update, ", ") + ";",
    };
  }
};

}  // namespace

const Dialect& SqlServerDialect() {
  static const SqlServer dialect;
  return dialect;
}

const Dialect& SqliteDialect() {
  static const Sqlite dialect;
  return dialect;
}

}  // namespace db
