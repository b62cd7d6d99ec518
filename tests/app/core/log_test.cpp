#include "app/core/log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/system.h"
#include "core_fixture.h"
#include "support/outra_conta.h"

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

// A till is run by several accounts, and root may be the first to log, on a new
// day or in a folder an older run left to itself: the lines of every other account
// are still kept, on that day and the next.
TEST_F(DailyLog, EveryAccountsLinesAreKeptWhoeverLoggedFirst) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  const nfce_teste::Conta caixa{1001, 1001};
  const auto pasta = Folder() / "Log/Util";
  std::filesystem::permissions(Folder(), std::filesystem::perms(0755));
  const auto registrar_como_caixa = [&](const std::string& linha) {
    return nfce_teste::ComoOutraConta(caixa, [&] {
      app::TOstrelComponentsLog::New()->Log(linha);
      return std::string("registrou");
    });
  };
  for (const bool deixada_por_outra_versao : {false, true}) {
    SCOPED_TRACE(deixada_por_outra_versao);
    std::filesystem::remove_all(Folder() / "Log");
    clock_->Set(base::EncodeDateTime(2024, 3, 7, 10, 0, 0));
    std::string antes;
    if (deixada_por_outra_versao) {
      std::filesystem::create_directories(pasta);
      std::filesystem::permissions(pasta, std::filesystem::perms(0755));
      antes = "09:00:00  antiga\r\n";
      std::ofstream(pasta / "2024-03-07.txt", std::ios::binary) << antes;
      std::filesystem::permissions(pasta / "2024-03-07.txt", std::filesystem::perms(0644));
    }
    const mode_t umask = ::umask(022);
    app::TOstrelComponentsLog::New()->Log("de root");
    ::umask(umask);
    ASSERT_EQ(registrar_como_caixa("do caixa"), "registrou");
    EXPECT_EQ(antes + "10:00:00  de root\r\n10:00:00  do caixa\r\n", Day("2024-03-07.txt"));

    clock_->Set(base::EncodeDateTime(2024, 3, 8, 8, 0, 0));
    ASSERT_EQ(registrar_como_caixa("no dia seguinte"), "registrou");
    app::TOstrelComponentsLog::New()->Log("root depois");
    EXPECT_EQ("08:00:00  no dia seguinte\r\n08:00:00  root depois\r\n", Day("2024-03-08.txt"));
  }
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
