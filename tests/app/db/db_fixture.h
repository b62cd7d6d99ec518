#pragma once
// A fresh database file per test, reached either directly through SQLite or through
// unixODBC with the SQLite ODBC driver, so one test body runs on both backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/db/database.h"
#include "app/db/sqlite_odbc.h"

namespace dbtest {

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / ("nfce_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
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
