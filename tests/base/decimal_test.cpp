/*
 * Checks Decimal, which keeps ten places after the point. It covers parsing with spaces, signs and
 * exponents, half-away-from-zero rounding at the eleventh place and when formatting or converting
 * to Currency, refusal of bad text, and exact arithmetic. It then checks DateTimeOffset, which
 * keeps the UTC offset text of an ISO date-time and drops it when a bare value is assigned.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <string>

#include "base/datetime_offset.h"
#include "base/exceptions.h"

namespace {

using base::Decimal;

TEST(Decimal, ParsesAndFormatsWithoutLoss) {
  struct Caso {
    const char* texto;
    const char* curto;  // ToString()
    const char* dez;    // ToString(10)
  };
  // ToString() drops trailing zeros, so "  +42.50 " with its spaces and plus sign reads as 42.5,
  // while ToString(10) always pads to ten places.
  const Caso casos[] = {
      {"0", "0", "0.0000000000"},
      {"1.2345678901", "1.2345678901", "1.2345678901"},
      // More digits than a double keeps: 19 significant digits survive.
      {"123456789.1234567891", "123456789.1234567891", "123456789.1234567891"},
      {"99999999999999999.9999999999", "99999999999999999.9999999999", "99999999999999999.9999999999"},
      {"-0.0000000001", "-0.0000000001", "-0.0000000001"},
      {"  +42.50 ", "42.5", "42.5000000000"},
      {"1.5E-3", "0.0015", "0.0015000000"},
      {"2e3", "2000", "2000.0000000000"},
      {".5", "0.5", "0.5000000000"},
      // An eleventh decimal rounds half away from zero.
      {"0.00000000005", "0.0000000001", "0.0000000001"},
      {"-0.00000000005", "-0.0000000001", "-0.0000000001"},
      {"0.00000000004", "0", "0.0000000000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    const Decimal d = Decimal::Parse(c.texto);
    EXPECT_EQ(d.ToString(), c.curto);
    EXPECT_EQ(d.ToString(10), c.dez);
  }
}

TEST(Decimal, RefusesWhatIsNoNumberOrTooLarge) {
  for (const char* texto :
       {"", " ", "-", ".", "1.2.3", "1,5", "abc", "1e", "1e999", "12a", "99999999999999999999999999999999"}) {
    SCOPED_TRACE(texto);
    Decimal d = Decimal::FromInt(7);
    // A failed TryParse leaves the target as it was, still 7.
    EXPECT_FALSE(Decimal::TryParse(texto, d));
    EXPECT_EQ(d, Decimal::FromInt(7));
    EXPECT_THROW(Decimal::Parse(texto), base::EConvertError);
  }
  // A comma is the decimal separator only when it is passed.
  EXPECT_EQ(Decimal::Parse("1,5", ','), Decimal::Parse("1.5"));
}

TEST(Decimal, RoundsHalfAwayFromZeroWhenFormattedOrConverted) {
  struct Caso {
    const char* texto;
    int casas;
    const char* esperado;
  };
  // 1.005 rounds up to 1.01 because the parsed digits are kept exactly, making the 5 a true half.
  // -0.004 rounds to zero and prints no minus sign.
  const Caso casos[] = {{"1.005", 2, "1.01"},  {"-1.005", 2, "-1.01"},   {"2.5", 0, "3"},
                        {"-0.004", 2, "0.00"}, {"0.12345", 4, "0.1235"}, {"12", 3, "12.000"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(Decimal::Parse(c.texto).ToString(c.casas), c.esperado);
    EXPECT_EQ(Decimal::Parse(c.texto).Round(c.casas).ToString(c.casas), c.esperado);
  }
  // Currency holds four places as an integer: 1.23455 × 10000 = 12345.5, rounded away from zero to
  // 12346. Raw 15 read back is 0.0015.
  EXPECT_EQ(Decimal::Parse("1.23455").ToCurrency().Raw(), 12346);
  EXPECT_EQ(Decimal::Parse("-1.23455").ToCurrency().Raw(), -12346);
  EXPECT_EQ(Decimal::FromCurrency(base::Currency::FromRaw(15)).ToString(), "0.0015");
  // The double 0.1 comes back as 0.1, not as its binary expansion.
  EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
  EXPECT_DOUBLE_EQ(Decimal::Parse("123.456").ToDouble(), 123.456);
}

TEST(Decimal, ComparesAndAdds) {
  EXPECT_LT(Decimal::Parse("0.0000000001"), Decimal::Parse("0.0000000002"));
  // Trailing zeros do not affect equality.
  EXPECT_EQ(Decimal::Parse("1.10"), Decimal::Parse("1.1"));
  // Sums of decimal digits are exact, so 0.1 + 0.2 prints 0.3.
  EXPECT_EQ((Decimal::Parse("0.1") + Decimal::Parse("0.2")).ToString(), "0.3");
  EXPECT_EQ((Decimal::Parse("0.1") - Decimal::Parse("0.2")).ToString(), "-0.1");
  EXPECT_TRUE(Decimal().IsZero());
}

TEST(DateTimeOffset, KeepsTheOffsetTextOfAnIsoDateTime) {
  struct Caso {
    const char* texto;
    const char* offset;
  };
  // Text comes back only when a full date-time ends in exactly an offset, ±hh:mm or Z. A date
  // alone, a one-digit offset hour, or anything after the offset gives "".
  const Caso casos[] = {{"2024-05-31T10:20:30-03:00", "-03:00"},
                        {"2024-05-31T10:20:30+00:00", "+00:00"},
                        {"2024-05-31T10:20:30Z", "Z"},
                        {"2024-05-31T10:20:30.123-04:00", "-04:00"},
                        {"2024-05-31T10:20:30", ""},
                        {"2024-05-31", ""},
                        {"2024-05-31-03:00", ""},
                        {"2024-05-31T10:20:30-3", ""},
                        {"2024-05-31T10:20:30-03:00x", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(base::UtcOffsetText(c.texto), c.offset);
  }
}

TEST(DateTimeOffset, ABareValueDropsTheOffset) {
  base::DateTimeOffset d(45000.5, "-03:00");
  EXPECT_TRUE(d.HasOffset());
  // Assigning a bare TDateTime replaces the value and drops the offset text.
  d = 45001.0;
  EXPECT_FALSE(d.HasOffset());
  EXPECT_DOUBLE_EQ(static_cast<base::TDateTime>(d), 45001.0);
}

}  // namespace
