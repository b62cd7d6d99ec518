#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"
#include "base/object_list.h"
#include "base/scope_exit.h"
#include "base/system.h"
#include "base/text.h"
#include "support/pasta_temporaria.h"

namespace base {
namespace {

// Counts live instances so the tests can see what the list frees.
struct Tracked {
  static inline int alive = 0;
  int value = 0;
  Tracked() { ++alive; }
  ~Tracked() { --alive; }
  void Assign(const Tracked& o) { value = o.value; }
};

TEST(OwningList, OwnsReplacesAndFreesItsItems) {
  Tracked::alive = 0;
  {
    OwningList<Tracked> list;
    list.New()->value = 1;
    list.Add()->value = 2;
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Tracked::alive, 2);

    list.SetItems(0, std::make_unique<Tracked>());  // the replaced item is freed
    EXPECT_EQ(Tracked::alive, 2);
    EXPECT_EQ(list.Items(0)->value, 0);

    EXPECT_THROW(list.Items(2), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Items(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(list.SetItems(2, std::make_unique<Tracked>()), EArgumentOutOfRangeException);

    OwningList<Tracked> copy;
    copy.New();
    copy.Assign(list);  // deep copy, old content freed
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(1)->value, 2);
    EXPECT_NE(copy.Items(1), list.Items(1));
    EXPECT_EQ(Tracked::alive, 4);

    copy.Assign(copy);  // self-assignment keeps the items
    EXPECT_EQ(copy.Count(), 2);

    list.Clear();
    EXPECT_EQ(Tracked::alive, 2);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(Exceptions, DfeFamilyIsCaughtAsItsBase) {
  try {
    throw EDUDeDFeExceptionTimeOut("tempo esgotado");
  } catch (const EDUDeDFeException& e) {
    EXPECT_EQ(e.Message(), "tempo esgotado");
  }
  EXPECT_THROW(throw EDUDeDFeExceptionNoPrivateKey("x"), EDUDeException);
  EXPECT_EQ(EDUDeDFeException::CreateDef("falha", 42).Message(), EDUDeDFeException("falha").Message());
  EXPECT_THROW(throw EDUDeXmlException("x"), base::Exception);
}

TEST(System, GuidTextAndInjectableSources) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string g = NewGuidText();
    EXPECT_TRUE(std::regex_match(g, form)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);

  for (int i = 0; i < 1000; ++i) EXPECT_LT(CurrentRandom().Next(7), 7u);

  auto fake = std::make_shared<FakeClock>(EncodeDate(2026, 1, 1));
  {
    ScopedClock scoped(fake);
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2026, 1, 1));
    SleepMs(60000);  // a fake sleep advances the clock at once
    EXPECT_EQ(FormatDateTime("hh:nn", Now()), "00:01");
  }
  EXPECT_GT(Now(), EncodeDate(2026, 1, 1));  // the system clock is back
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const nfce_teste::PastaTemporaria pasta{"nfce-files"};
  const std::filesystem::path& dir = pasta.Caminho();
  const auto file = dir / "store.json";
  WriteFileAtomic(file, "first");
  WriteFileAtomic(file, "second");
  EXPECT_EQ(ReadFileBytes(file), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_THROW(WriteFileAtomic(dir / "missing" / "x.json", "x"), base::Exception);
  EXPECT_THROW(ReadFileBytes(dir / "absent"), base::Exception);
}

// Written in pieces, the file keeps the target's old content until the commit; its
// temporary file is private from the first byte when asked; without a commit, or
// after a failed one, nothing is left beside the target.
TEST(Files, AtomicFileTakesTheTargetsNameOnlyAtCommit) {
  const nfce_teste::PastaTemporaria pasta{"nfce-files"};
  const std::filesystem::path& dir = pasta.Caminho();
  const auto file = dir / "notas.zip";
  const auto others = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path() != file) found.push_back(e.path());
    return found;
  };
  WriteFileAtomic(file, "earlier");
  {
    AtomicFile abandoned(file);
    abandoned.Write("half");
  }
  EXPECT_EQ(ReadFileBytes(file), "earlier");
  EXPECT_TRUE(others().empty());

  AtomicFile piecewise(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  piecewise.Write("one, ");
  piecewise.Write("");
  piecewise.Write("two");
  ASSERT_EQ(others().size(), 1u);
  EXPECT_EQ(std::filesystem::status(others()[0]).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadFileBytes(file), "earlier");
  piecewise.Commit();
  EXPECT_EQ(ReadFileBytes(file), "one, two");
  EXPECT_TRUE(others().empty());
  EXPECT_THROW(piecewise.Write("more"), base::Exception);
  EXPECT_THROW(piecewise.Commit(), base::Exception);

  // A target that is a folder cannot be replaced: the rename fails, the temporary goes.
  std::filesystem::create_directories(dir / "pasta" / "dentro");
  AtomicFile onto_folder(dir / "pasta");
  onto_folder.Write("x");
  EXPECT_THROW(onto_folder.Commit(), base::Exception);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

// The temporary file takes more than the target's name: a name near the folder's
// limit of 255 bytes, which the target itself can have, is still written, and its
// temporary is a valid name too (cut between two characters, never inside one).
TEST(Files, AnyNameTheFolderTakesCanBeWrittenAtomically) {
  const auto dir = std::filesystem::temp_directory_path() / ("nfce_files_" + std::to_string(CurrentRandom().Next(1000000000)));
  std::filesystem::create_directories(dir);
  std::string cedilhas;
  for (int i = 0; i < 125; ++i) cedilhas += "ç";
  const std::string nomes[] = {std::string(218, 'a'), std::string(219, 'b'), std::string(250, 'c'),
                               std::string(255, 'd'), cedilhas, std::string(240, 'e') + "-1.zip",
                               std::string(240, 'e') + "-2.zip"};
  for (const auto& nome : nomes) {
    SCOPED_TRACE(nome.size());
    AtomicFile arquivo(dir / nome);
    arquivo.Write(nome);
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string visto = e.path().filename().string();
      EXPECT_LE(visto.size(), 255u);
      EXPECT_TRUE(IsValidUtf8(visto));
    }
    arquivo.Commit();
    EXPECT_EQ(ReadFileBytes(dir / nome), nome);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), static_cast<std::ptrdiff_t>(std::size(nomes)));
  std::filesystem::remove_all(dir);
}

TEST(ScopeExit, RunsOnBothWaysOutAndKeepsTheFirstFailure) {
  int runs = 0;
  { const ScopeExit step([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  try {
    const ScopeExit step([&] { ++runs; });
    throw Exception("send failed");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "send failed");
  }
  EXPECT_EQ(runs, 2);
  // A restore that fails while the work's own failure leaves is dropped...
  try {
    const ScopeExit step([] { throw Exception("restore failed"); });
    throw Exception("send failed");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "send failed");
  }
  // ...and reaches the caller when the work went well.
  EXPECT_THROW(([] { const ScopeExit step([] { throw Exception("restore failed"); }); })(), Exception);
}

TEST(Files, SanitizedNamePartsCannotClimbOut) {
  EXPECT_EQ(SanitizeFileNamePart("35180834128745000152550010000476861118934859"),
            "35180834128745000152550010000476861118934859");
  EXPECT_EQ(SanitizeFileNamePart("../../etc/passwd"), "etcpasswd");
  EXPECT_EQ(SanitizeFileNamePart("a\\b:c"), "abc");
}

}  // namespace
}  // namespace base
