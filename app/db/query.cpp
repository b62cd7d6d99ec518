/*
 * Builds SQL text line by line with named parameters and turns it into a statement for a
 * connection. ToPositional scans the text once. It copies quoted runs and comments untouched, and
 * replaces each ":name" with "?" while recording the names in order. Take joins the lines,
 * converts them and pairs each recorded name with its value. Open, ForEachRow and ExecSQL each
 * call Take, connect if needed and pass the statement on, so every run leaves the query empty for
 * the next one.
 */
#include "app/db/database.h"
#include "base/text.h"

namespace db {
namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Copies a quoted run (literal or identifier) that starts at i; a doubled closing
// quote stays inside the run. Returns the index after it.
std::size_t SkipQuoted(std::string_view sql, std::size_t i, char close, std::string& out) {
  // The opening quote is copied before the loop so the scan starts past it; an unterminated run
  // copies to the end of the text and returns its size.
  out += sql[i++];
  while (i < sql.size()) {
    out += sql[i];
    if (sql[i++] == close) {
      // For 'it''s' the quote after "it" is doubled, so both are copied and the run goes on to the
      // final quote.
      if (i < sql.size() && sql[i] == close) {
        out += sql[i++];
        continue;
      }
      break;
    }
  }
  return i;
}

}  // namespace

PositionalSql ToPositional(std::string_view sql) {
  PositionalSql result;
  std::string& out = result.sql;
  out.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'') {
      i = SkipQuoted(sql, i, '\'', out);
    } else if (c == '"') {
      i = SkipQuoted(sql, i, '"', out);
    } else if (c == '[') {
      i = SkipQuoted(sql, i, ']', out);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // find gives npos when a line comment runs to the end of the text; min turns that into the
      // text's size.
      const std::size_t end = std::min(sql.find('\n', i), sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? sql.size() : close + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      // A name used twice is recorded twice, once per "?", so Take binds its value at both places.
      result.names.emplace_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return result;
}

Query& Query::SQL(std::string_view line) {
  FLines.emplace_back(line);
  return *this;
}

Query& Query::SetParam(std::string_view name, Value value) {
  for (auto& [n, v] : FParams) {
    // Names are compared with SameText; setting one again replaces its value instead of adding a
    // second entry.
    if (base::SameText(n, name)) {
      v = std::move(value);
      return *this;
    }
  }
  FParams.emplace_back(std::string(name), std::move(value));
  return *this;
}

Query& Query::ParamAsString(std::string_view name, std::string value) { return SetParam(name, Value::Str(std::move(value))); }
Query& Query::ParamAsInteger(std::string_view name, std::int32_t value) { return SetParam(name, Value::Int(value)); }
Query& Query::ParamAsFloat(std::string_view name, double value) { return SetParam(name, Value::Real(value)); }
Query& Query::ParamAsDateTime(std::string_view name, base::TDateTime value) {
  return SetParam(name, Value::Date(value));
}

std::string Query::Text() const { return base::Join(FLines, "\n"); }

Statement Query::Take() {
  const PositionalSql positional = ToPositional(Text());
  // The query is emptied before the names are checked, so a missing value still leaves it empty.
  auto params = std::move(FParams);
  FLines.clear();
  FParams.clear();
  Statement statement{positional.sql, {}};
  for (const auto& name : positional.names) {
    const Value* found = nullptr;
    for (const auto& [n, v] : params)
      if (base::SameText(n, name)) found = &v;
    // Example: text with ":id" and no SetParam for "id" throws here.
    if (!found) throw EDatabaseError("Parameter '" + name + "' has no value");
    statement.params.push_back(*found);
  }
  return statement;
}

std::unique_ptr<ResultSet> Query::Open() {
  const Statement statement = Take();
  if (!FConnection->Connected()) FConnection->Connect();
  return FConnection->Open(statement);
}

void Query::ForEachRow(const std::function<void(ResultSet& row)>& each) {
  const Statement statement = Take();
  if (!FConnection->Connected()) FConnection->Connect();
  FConnection->ForEachRow(statement, each);
}

std::int64_t Query::ExecSQL() {
  const Statement statement = Take();
  if (!FConnection->Connected()) FConnection->Connect();
  return FConnection->Execute(statement);
}

}  // namespace db
