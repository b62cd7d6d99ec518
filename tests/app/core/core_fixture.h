#pragma once
// A program folder of its own per test, with the settings singleton pointed at it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/core/settings.h"
#include "app/db/db_fixture.h"

namespace coretest {

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath(dir_.path());
  }
  void TearDown() override {
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath({});
  }
  void WriteSettings(const std::string& bytes) const {
    std::ofstream(dir_.path() / app::kSettingsFileName, std::ios::binary) << bytes;
  }
  const std::filesystem::path& Folder() const { return dir_.path(); }

  dbtest::TempDir dir_;
};

}  // namespace coretest
