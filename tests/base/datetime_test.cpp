/*
 * Checks the date-time helpers on a day-count scale where day 0 is 1899-12-30 and the fraction is
 * the time of day. It covers encoding and decoding, the format letters, fixed-format and ISO 8601
 * parsing with UTC offsets, day bounds, Unix seconds, and how values outside the calendar are held
 * inside it.
 */
#include "base/datetime.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/exceptions.h"

namespace base {
namespace {

TEST(DateTime, DaysCountFrom1899December30) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  // 1899-12-31 is day 1, so 1900-01-01 is day 2.
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2024, 2, 29), 45351.0);
  // Noon is half a day. 2023 has no February 29 and hour 24 is out of range, so both encodings
  // below throw.
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0), EConvertError);
  const DateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(p.year, 2026);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 31);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.millisecond, 999);
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
}

TEST(DateTime, FormatsWithTheFormatLetters) {
  const TDateTime dt = EncodeDateTime(2026, 3, 5, 7, 8, 9, 45);
  // Each format spells 2026-03-05 07:08:09.045. zzz pads the milliseconds to three digits, so 45
  // gives 045. Text in double quotes is copied as it stands, and single letters drop the leading
  // zero.
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd", "2026-03-05"},
      {"hh:nn:ss", "07:08:09"},
      {"dd/mm/yyyy hh:nn:ss", "05/03/2026 07:08:09"},
      {"hh:mm", "07:08"},  // m right after an hour is the minute
      {"yyyymmddhhnnss", "20260305070809"},
      {"hhnnsszzz", "070809045"},
      {"hh:nn:ss:zzz", "07:08:09:045"},
      {"yyyy-mm-dd\"T\"hh:nn:ss", "2026-03-05T07:08:09"},
      {"d/m/yy", "5/3/26"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.expected) << c.format;
}

TEST(DateTime, ParsesFixedFormatsAndIso) {
  EXPECT_DOUBLE_EQ(ParseDateTime("05/03/2026", "dd/mm/yyyy"), EncodeDate(2026, 3, 5));
  EXPECT_DOUBLE_EQ(ParseDateTime("2026-03-05 07:08:09", "yyyy-mm-dd hh:nn:ss"),
                   EncodeDateTime(2026, 3, 5, 7, 8, 9));
  // February has no 31st, and a trailing character that the format does not name is refused, not
  // ignored.
  EXPECT_THROW(ParseDateTime("31/02/2026", "dd/mm/yyyy"), EConvertError);
  EXPECT_THROW(ParseDateTime("05/03/2026x", "dd/mm/yyyy"), EConvertError);

  TDateTime v;
  int off = 0;
  bool has = false;
  ASSERT_TRUE(TryParseIso8601("2026-03-05T07:08:09-03:00", v, &off, &has));
  EXPECT_DOUBLE_EQ(v, EncodeDateTime(2026, 3, 5, 7, 8, 9));
  // The offset comes back in minutes: -03:00 is -3 × 60 = -180.
  EXPECT_EQ(off, -180);
  EXPECT_TRUE(has);
  // A fraction of .5 second decodes as 500 ms, and with no zone given the offset flag is false.
  ASSERT_TRUE(TryParseIso8601("2026-03-05T07:08:09.5", v, &off, &has));
  EXPECT_FALSE(has);
  EXPECT_EQ(DecodeDateTime(v).millisecond, 500);
  ASSERT_TRUE(TryParseIso8601("2026-03-05", v));
  EXPECT_DOUBLE_EQ(v, EncodeDate(2026, 3, 5));
  EXPECT_FALSE(TryParseIso8601("2026-13-05T00:00:00", v));
  // A one-digit offset hour makes the whole text fail, not just its offset.
  EXPECT_FALSE(TryParseIso8601("2026-03-05T07:08:09-3", v));
  EXPECT_EQ(FormatUtcOffset(-180), "-03:00");
  EXPECT_EQ(DateTimeWithOffset(EncodeDateTime(2026, 3, 5, 7, 8, 9), "-03:00"), "2026-03-05T07:08:09-03:00");
}

TEST(DateTime, DayBoundsAndUnixTime) {
  const TDateTime d = EncodeDateTime(2026, 1, 31, 15, 0, 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", EndOfTheDay(d)), "2026-01-31 23:59:59.999");
  EXPECT_DOUBLE_EQ(DateOf(d), EncodeDate(2026, 1, 31));
  // January 31 plus one month is clamped to February's last day, the 28th, since 2026 is not a
  // leap year.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", IncMonth(d, 1)), "2026-02-28");
  // One day past the epoch is 24 × 3600 = 86400 seconds.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
}

TEST(DateTime, CorruptValuesStayInsideTheCalendar) {
  // Out-of-range counts are clamped to years 9999 and 1, NaN formats as day 0, and a huge count
  // measures as 9999-12-31 does.
  EXPECT_EQ(DecodeDateTime(1e12).year, 9999);
  EXPECT_EQ(DecodeDateTime(-1e12).year, 1);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", std::numeric_limits<double>::quiet_NaN()), "1899-12-30");
  EXPECT_EQ(DaysBetween(1e300, 0), DaysBetween(EncodeDate(9999, 12, 31), 0));
}

}  // namespace
}  // namespace base
