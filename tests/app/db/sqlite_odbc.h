#pragma once
// The SQLite ODBC driver (scripts/install-deps installs it): the database tests and
// the benchmarks reach an SQLite file through unixODBC with it, the path a shop's SQL
// Server takes, without a server.
#include <string>

#include "app/db/database.h"

namespace dbtest {

inline constexpr const char* kSqliteOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// The parameters that open the SQLite database `file` through unixODBC.
inline db::ConnectionParams OdbcSqliteParams(const std::string& file) {
  db::ConnectionParams p;
  p.backend = db::Backend::ODBC;
  p.driver = kSqliteOdbcDriver;
  p.database = file;
  return p;
}

}  // namespace dbtest
