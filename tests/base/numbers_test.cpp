/*
 * Checks the decimal-text, fixed-point money and Base64 helpers. FormatDecimal and Currency round
 * half away from zero on the decimal value, and Currency keeps four places in an int64 so sums
 * stay exact. The Base64 tests compare the fast decoder's verdict and bytes with a plain reference
 * decoder, on fixed and seeded random inputs.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/currency.h"
#include "base/exceptions.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "tests/support/base64_simples.h"

namespace base {
namespace {

// Each of 1.005, 2.675 and 1.115 is stored just below its half, so the expected strings hold only
// when rounding goes by the decimal value.
TEST(DecimalFormat, RoundsHalfAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double value;
    int places;
    const char* expected;
  } cases[] = {
      {1.005, 2, "1.01"},   // binary value is 1.00499999999999989...
      {2.675, 2, "2.68"},   // binary value is 2.67499999999999982...
      {1.115, 2, "1.12"},
      {-1.005, 2, "-1.01"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {1.4999, 0, "1"},
      {9.995, 2, "10.00"},
      {25.9, 2, "25.90"},
      {1234, 0, "1234"},
      {0.0001, 2, "0.00"},
      {-0.001, 2, "0.00"},  // never "-0.00"
      {123456789.12345, 4, "123456789.1235"},
      {1e-7, 10, "0.0000001000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDecimal(c.value, c.places), c.expected) << c.value;
  EXPECT_EQ(FormatDecimal(25.9, 2, ','), "25,90");
  // The result shows at least the first count of places and at most the second: 25.9 keeps two,
  // 25.12345 rounds at four to 25.1235, and 25 shows none.
  EXPECT_EQ(FormatDecimalRange(25.9, 2, 4), "25.90");
  EXPECT_EQ(FormatDecimalRange(25.12345, 2, 4), "25.1235");
  EXPECT_EQ(FormatDecimalRange(25, 0, 4), "25");
  EXPECT_DOUBLE_EQ(RoundTo(1.005, 2), 1.01);
}

// Raw is the value in ten-thousandths (25.9 is 259000). ToString(2) rounds that to two places, and
// ToString() drops trailing zeros.
TEST(CurrencyValue, ParsesAndFormatsExactly) {
  struct Case {
    const char* text;
    std::int64_t raw;
    const char* two;
    const char* shortest;
  } cases[] = {
      {"0", 0, "0.00", "0"},
      {"1.005", 10050, "1.01", "1.005"},
      {"-1.005", -10050, "-1.01", "-1.005"},
      {"25.9", 259000, "25.90", "25.9"},
      {"0.12345", 1235, "0.12", "0.1235"},  // fifth decimal rounds
      {"922337203685477.5807", INT64_MAX, "922337203685477.58", "922337203685477.5807"},
      {"  12  ", 120000, "12.00", "12"},
  };
  for (const auto& c : cases) {
    const Currency v = Currency::Parse(c.text);
    EXPECT_EQ(v.Raw(), c.raw) << c.text;
    EXPECT_EQ(v.ToString(2), c.two) << c.text;
    EXPECT_EQ(v.ToString(), c.shortest) << c.text;
  }
  EXPECT_EQ(Currency::Parse("25,9", ',').Raw(), 259000);
  // 922337203685478 is refused because its raw value, 9223372036854780000, is past INT64_MAX, and
  // an exponent is refused too.
  for (const char* bad : {"", "-", "1.2.3", "12a", "922337203685478", "1e5"})
    EXPECT_THROW(Currency::Parse(bad), EConvertError) << bad;
}

// A thousand additions of 0.1 reach exactly 100 in Currency, where the double sum drifts;
// FromDouble rounds to four places, so 0.1 + 0.2 shows as 0.3.
TEST(CurrencyValue, SumsStayExactWhereDoublesDrift) {
  Currency total;
  double drift = 0;
  for (int i = 0; i < 1000; ++i) {
    total += Currency::Parse("0.1");
    drift += 0.1;
  }
  EXPECT_EQ(total.ToString(4), "100.0000");
  EXPECT_NE(drift, 100.0);  // the reason Currency exists
  EXPECT_EQ(Currency::FromDouble(1.005).Raw(), 10050);
  EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).ToString(), "0.3");
}

TEST(Base64, StandardAndLineForms) {
  EXPECT_EQ(EncodeBase64(""), "");
  EXPECT_EQ(EncodeBase64("f"), "Zg==");
  EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
  EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
  EXPECT_EQ(EncodeBase64("\xFF\xFE"), "//4=");

  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  const std::string lines = EncodeBase64Lines(bytes);
  const auto first_break = lines.find("\r\n");
  // Lines hold 76 characters before a CRLF, and the last line has no break after it.
  EXPECT_EQ(first_break, 76u);
  EXPECT_EQ(lines.substr(lines.size() - 2) == "\r\n", false);
  EXPECT_EQ(DecodeBase64(lines), bytes);
  // LF-only breaks are also skipped.
  std::string lf = lines;
  // Once every CR is removed, only LF breaks are left, and the decoder skips those too.
  for (std::size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
  EXPECT_EQ(DecodeBase64(lf), bytes);
}

// The decoder takes whole groups at once: it must accept and refuse what a plain
// decoder does and give the same bytes, and dropping the line breaks of what it
// decodes must drop exactly those, wherever they fall in a group.
TEST(Base64, FastDecoderAgreesWithAPlainOneAndDropsDecodedLineBreaks) {
  std::mt19937 random(11);
  std::vector<std::string> inputs = {"", "TQ", "TWE", "TWFu", "TQ==", "TWE=", "TWFu\r\nTWE=", " TW Fu\t", "T", "TQ=",
                                     "TQ===", "TQ==TQ==", "=TQ=", "TWFu*", std::string("TW\x00Fu", 5), "TWFu\xC3\xA3",
                                     "T===", "TWF=u", "TQ= =", "TWFuTQ", "TWFu=", "TW\r\nE="};
  for (int size = 0; size < 400; size += 7) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // The seven bytes drawn include CR and LF, so the decoded text has line breaks for the
    // dropping variant to remove.
    for (auto& b : bytes) b = "<a>\r\n\xE3x"[random() % 7];
    inputs.push_back(EncodeBase64Lines(bytes));
  }
  for (const auto& input : inputs) {
    // The outputs start as a marker, so a refusal can be seen to leave them unchanged.
    std::string expected, got = "untouched", dropped = "untouched";
    // This is the plain decoder whose verdict and bytes both fast forms must match.
    const bool valid = testbase64::Decodificar(input, expected);
    ASSERT_EQ(TryDecodeBase64(input, got), valid) << input;
    ASSERT_EQ(TryDecodeBase64DroppingLineBreaks(input, dropped), valid) << input;
    if (!valid) {
      EXPECT_EQ(got, "untouched");
      EXPECT_EQ(dropped, "untouched");
      continue;
    }
    EXPECT_EQ(got, expected) << input;
    EXPECT_EQ(dropped, RemoveLineBreaks(expected)) << input;
  }
}

// Long texts go through in blocks: a character that is not of the alphabet (a blank,
// a line end, padding, a stray byte) at any place of a block, and a decoded line
// break at any place of a block's bytes, must be met as the plain decoder meets it.
TEST(Base64, BlocksMeetWhatTheyCannotTakeWhereverItFalls) {
  std::mt19937 random(5);
  std::string bytes(150, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  // CR and LF are replaced, so the only decoded break is the one planted at `at`.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = 'x';
  // The 150 bytes make 200 characters on one line, so each intruder is tried at every offset below
  // 140.
  const std::string one_line = EncodeBase64(bytes);
  std::vector<std::string> inputs;
  const std::vector<std::string> others = {" ", "\r\n", "\t\t\t\t", "=", "*", "\xC3", std::string(1, '\0')};
  for (std::size_t at = 0; at < 140; ++at) {
    for (const auto& other : others) inputs.push_back(std::string(one_line).insert(at, other));
    std::string with_break = bytes;
    with_break[at] = at % 2 ? '\r' : '\n';
    inputs.push_back(EncodeBase64(with_break));
    inputs.push_back(EncodeBase64Lines(with_break));
  }
  for (const auto& input : inputs) {
    std::string expected, got, dropped;
    const bool valid = testbase64::Decodificar(input, expected);
    ASSERT_EQ(TryDecodeBase64(input, got), valid) << input;
    ASSERT_EQ(TryDecodeBase64DroppingLineBreaks(input, dropped), valid) << input;
    if (!valid) continue;
    ASSERT_EQ(got, expected) << input;
    ASSERT_EQ(dropped, RemoveLineBreaks(expected)) << input;
  }
}

TEST(Base64, RejectsBrokenText) {
  // The four inputs are refused for a character after padding, a lone character, a character
  // outside the alphabet, and too much padding.
  for (const char* bad : {"Zg=a", "Z", "Zm9v!", "Zg==="}) EXPECT_THROW(DecodeBase64(bad), EConvertError) << bad;
  std::string out = "kept";
  EXPECT_FALSE(TryDecodeBase64("@@", out));
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace base
