#include "app/core/log.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/system.h"
#include "core_fixture.h"

namespace {

class DailyLog : public coretest::ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    WriteSettings("{}");
  }
  std::string Day(const char* name) const { return base::ReadFileBytes(Folder() / "Log/Util" / name); }

  std::shared_ptr<base::FakeClock> clock_ = std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 3, 7, 23, 59, 59));
  base::ScopedClock scoped_{clock_};
};

TEST_F(DailyLog, OneFileADayOneLineAMessage) {
  std::vector<std::string> seen;
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([&](const std::string& m) { seen.push_back(m); });
  log->Log("primeira").Log("Nota %s: %.0f", {"x", 12.0});
  clock_->Set(base::EncodeDateTime(2024, 3, 8, 0, 0, 0));
  log->Log("linha 1\r\nlinha 2");
  EXPECT_EQ("23:59:59  primeira\r\n23:59:59  Nota x: 12\r\n", Day("2024-03-07.txt"));
  EXPECT_EQ("00:00:00  linha 1\r\nlinha 2\r\n", Day("2024-03-08.txt"));
  EXPECT_EQ((std::vector<std::string>{"primeira", "Nota x: 12", "linha 1\r\nlinha 2"}), seen);

  // A second log object of the process appends to the same file.
  app::TOstrelComponentsLog::New()->OnLog(nullptr).Log("outra");
  EXPECT_EQ("00:00:00  linha 1\r\nlinha 2\r\n00:00:00  outra\r\n", Day("2024-03-08.txt"));
}

TEST_F(DailyLog, AFailedWriteStillReachesTheCallback) {
  std::filesystem::create_directories(Folder() / "Log");
  std::ofstream(Folder() / "Log/Util") << "a file where the folder should be";
  std::string seen;
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([&](const std::string& m) { seen = m; });
  EXPECT_NO_THROW(log->Log("mensagem"));
  EXPECT_EQ("mensagem", seen);
}

TEST_F(DailyLog, AFailingCallbackReachesTheCaller) {
  auto log = app::TOstrelComponentsLog::New();
  log->OnLog([](const std::string&) { throw std::runtime_error("memo"); });
  EXPECT_THROW(log->Log("x"), std::runtime_error);
  EXPECT_EQ("23:59:59  x\r\n", Day("2024-03-07.txt"));
}

}  // namespace
