/*
 * Checks the JSON helpers that the queue messages are built from. JsonQuote escapes text,
 * JsonNumber formats doubles, and JsonObjectWriter chains typed members into one compact object.
 * That object's text is also parsed back with nlohmann::json to show it is valid.
 */
#include "app/queue/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/datetime.h"

namespace app {
namespace {

TEST(JsonQuoteTest, EscapesAsTheConsumerExpects) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"C:\\Velmora\\xml/nota.xml", R"("C:\\Velmora\\xml\/nota.xml")"},
      {"diz \"oi\"", R"("diz \"oi\"")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f", R"("\u0001\u001F")"},
      {"\x7f", "\"\x7f\""},
      {"São João ÇÃ", R"("S\u00E3o Jo\u00E3o \u00C7\u00C3")"},
      {"€", R"("\u20AC")"},
      {"\xEF\xBF\xBD", R"("\uFFFD")"},
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},
      // A byte that is not UTF-8 is taken as Windows-1252 (0xE3 = a with tilde).
      {"S\xE3o", R"("S\u00E3o")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

// 0.1 + 0.2 is not exactly 0.3 in binary, yet fifteen significant digits round it to "0.3";
// negative zero prints as plain "0".
TEST(JsonNumberTest, ShortestGeneralFormWithFifteenDigits) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {1234, "1234"}, {25.9, "25.9"}, {10.5, "10.5"},  {0, "0"},          {-0.0, "0"},
      {-3.25, "-3.25"}, {0.1 + 0.2, "0.3"}, {123456789012.34, "123456789012.34"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonNumber(c.in), c.out) << c.in;
}

TEST(JsonObjectWriterTest, WritesCompactObjectInMemberOrderThatParsesBack) {
  const std::string text = JsonObjectWriter()
                               .String("b", "x/y")
                               .Number("a", 25.9)
                               .Integer("n", -7)
                               .Boolean("t", true)
                               .Boolean("f", false)
                               .DateTime("d", base::EncodeDateTime(2024, 3, 7, 14, 5, 9))
                               .Text();
  // Members keep call order rather than key order ("b" before "a"), and DateTime is written as ISO
  // text with no time zone.
  EXPECT_EQ(text, R"({"b":"x\/y","a":25.9,"n":-7,"t":true,"f":false,"d":"2024-03-07T14:05:09"})");
  const auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["b"], "x/y");
  // A writer given no members still yields a valid empty object.
  EXPECT_EQ(JsonObjectWriter().Text(), "{}");
}

}  // namespace
}  // namespace app
