#pragma once
// A fresh database file per test, reached either directly through SQLite or through
// unixODBC with the SQLite ODBC driver, so one test body runs on both backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/db/database.h"
#include "app/db/sqlite_odbc.h"
#include "support/pasta_temporaria.h"

namespace dbtest {

// A fresh folder of the run's own, removed with the test.
class TempDir : public nfce_teste::PastaTemporaria {
 public:
  TempDir() : PastaTemporaria("nfce-db") {}
  const std::filesystem::path& path() const { return Caminho(); }
};

// Parameters for the backend under test, on a database file in `dir`.
inline db::ConnectionParams ParamsFor(db::Backend backend, const std::filesystem::path& file) {
  if (backend == db::Backend::ODBC) return OdbcSqliteParams(file.string());
  db::ConnectionParams p;
  p.backend = backend;
  p.file = file.string();
  p.create_if_missing = true;
  return p;
}

inline std::string BackendName(const ::testing::TestParamInfo<db::Backend>& info) {
  return info.param == db::Backend::SQLite ? "SQLite" : "ODBC";
}

}  // namespace dbtest
