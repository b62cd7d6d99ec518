#include "app/services/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

#include "tests/app/services/zip_reader.h"

namespace app {
namespace {

TEST(ZipMemoryWriterTest, EntriesReadBackDeflated) {
  ZipMemoryWriter writer;
  const std::string big(100000, 'x');
  writer.Add("1/a.xml", "<a>São</a>");
  writer.Add("SemSerie/b.xml", big);
  writer.Add("2/vazio.xml", "");
  const std::string bytes = writer.Finish();
  EXPECT_LT(bytes.size(), big.size() / 10);

  const auto entries = testing_zip::ReadZip(bytes);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "1/a.xml");
  EXPECT_EQ(entries[0].content, "<a>São</a>");
  EXPECT_EQ(entries[1].content, big);
  EXPECT_EQ(entries[2].content, "");
  for (const auto& e : entries) EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
}

TEST(ZipMemoryWriterTest, WithoutEntriesIsAValidEmptyArchive) {
  ZipMemoryWriter writer;
  const std::string bytes = writer.Finish();
  EXPECT_EQ(bytes.size(), 22u);
  EXPECT_TRUE(testing_zip::ReadZip(bytes).empty());
}

TEST(ZipMemoryWriterTest, CannotBeUsedAfterFinish) {
  ZipMemoryWriter writer;
  writer.Add("a", "1");
  writer.Finish();
  EXPECT_ANY_THROW(writer.Add("b", "2"));
  EXPECT_ANY_THROW(writer.Finish());
}

}  // namespace
}  // namespace app
