/*
 * Converts between TDateTime doubles and calendar parts through a signed millisecond count from
 * 1899-12-30, with calendar arithmetic done in whole days counted from 1970-01-01. Encoding
 * validates the parts and builds the double directly, while decoding goes through ToMs and
 * CivilFromDays. DateOf, TimeOf, IncMonth and FormatDateTime decode first and then re-encode or
 * print the parts. A negative value keeps its day in the integral part and a forward time of day
 * in the fraction, and ToMs, DecodeDateTime and EncodeDateTime all follow that rule. Format-letter
 * text, ISO 8601 text with UTC offsets, Unix seconds and the C library's local zone are built on
 * these conversions.
 */
#include "base/datetime.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "base/exceptions.h"
#include "base/text.h"

namespace base {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of the year. An era is a 400-year block
  // of 146097 days, and 719468 makes 1970-01-01 day 0: y 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4*146097 + 135080 = 719468.
  y -= m <= 2;
  // Subtracting 399 makes the division floor, not truncate, for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // Reverses DaysFromCivil by shifting to the March-based count, splitting it into era and day of
  // era, and recovering year, day of year and a March-based month. Months 11 and 12 of that count
  // are January and February of the next civil year.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 as TDateTime

// Milliseconds since 1899-12-30, rounded to the nearest millisecond. Negative
// TDateTime values count back from 1899-12-30: the integral part is the day and the
// fraction is always a positive time of day.
std::int64_t ToMs(TDateTime dt) {
  // Values outside years 1..9999 (a corrupt column, say) are held at the nearest
  // end of that range instead of overflowing the millisecond count.
  constexpr double kMin = -693593.0, kMax = 2958465.999988426;
  // NaN is replaced before the clamps because every comparison with NaN is false and it would pass
  // through them.
  if (!std::isfinite(dt)) dt = 0;
  if (dt < kMin) dt = kMin;
  if (dt > kMax) dt = kMax;
  const double day = std::trunc(dt);
  // Example: -1.25 gives day -1 and frac 0.25, so ms = -86400000 - 21600000 = -108000000, which
  // DecodeDateTime reads back as 1899-12-29 06:00.
  const double frac = std::fabs(dt - day);
  std::int64_t ms = static_cast<std::int64_t>(std::llround(frac * kMsPerDay));
  return static_cast<std::int64_t>(day) * kMsPerDay + (dt < 0 ? -ms : ms);
}

// Reads up to max digits from i and moves i past them. ok is only ever cleared here, so a caller
// can chain several reads and test ok once.
int Digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, bool& ok) {
  int v = 0;
  std::size_t n = 0;
  while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n < min) ok = false;
  return v;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // Years outside 1..9999 are rejected, which is the same range ToMs clamps to.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= max;
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
         millisecond < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                             kUnixEpochDay);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (!IsValidTime(hour, minute, second, millisecond)) throw EConvertError("Invalid argument to time encode");
  // The millisecond of the day (at most 86399999) divided by the day length: 06:00 is 21600000 /
  // 86400000 = 0.25.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, minute, second, millisecond);
  // Before 1899-12-30 the time is subtracted so that the fraction still counts forward from
  // midnight: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  return d >= 0 ? d + t : d - t;
}

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& out) {
  // Both checks come first because EncodeDateTime raises on invalid parts.
  if (!IsValidDate(p.year, p.month, p.day) || !IsValidTime(p.hour, p.minute, p.second, p.millisecond)) return false;
  out = EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
  return true;
}

DateTimeParts DecodeDateTime(TDateTime dt) {
  DateTimeParts p;
  std::int64_t ms = ToMs(dt);
  // Division truncates toward zero, matching the truncated integral day in ToMs.
  std::int64_t day = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  if (rest < 0) rest = -rest;  // negative dates: time of day is the absolute fraction
  CivilFromDays(day - kUnixEpochDay, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.second = static_cast<int>(rest % 60);
  rest /= 60;
  p.minute = static_cast<int>(rest % 60);
  p.hour = static_cast<int>(rest / 60);
  return p;
}

TDateTime DateOf(TDateTime dt) {
  const DateTimeParts p = DecodeDateTime(dt);
  return EncodeDate(p.year, p.month, p.day);
}

TDateTime TimeOf(TDateTime dt) {
  const DateTimeParts p = DecodeDateTime(dt);
  return EncodeTime(p.hour, p.minute, p.second, p.millisecond);
}

TDateTime EndOfTheDay(TDateTime dt) { return DateOf(dt) + EncodeTime(23, 59, 59, 999); }

TDateTime IncDay(TDateTime dt, int days) { return dt + days; }

TDateTime IncMonth(TDateTime dt, int months) {
  DateTimeParts p = DecodeDateTime(dt);
  // Months are counted from year 0 so that the carry across years takes one division. 2024-01-31
  // plus 1 gives 24289, which is year 2024, month 2; the day 31 is then lowered to 29.
  int total = p.year * 12 + (p.month - 1) + months;
  p.year = total / 12;
  p.month = total % 12 + 1;
  while (!IsValidDate(p.year, p.month, p.day)) --p.day;
  return EncodeDate(p.year, p.month, p.day) + TimeOf(dt);
}

int DayOfWeek(TDateTime dt) {
  // days % 7 is negative for negative days, so adding 7 keeps it non-negative. The extra 6 maps
  // day 0 (Saturday) to 7 and day 1 to 1 (Sunday).
  const auto days = static_cast<std::int64_t>(std::floor(dt));
  // 1899-12-30 was a Saturday (7).
  return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

int DaysBetween(TDateTime a, TDateTime b) {
  // The absolute millisecond difference truncated to whole days, so 10.9 and 10.1 are 0 days
  // apart.
  return static_cast<int>(std::llabs(ToMs(a) - ToMs(b)) / kMsPerDay);
}

std::string FormatDateTime(std::string_view f, TDateTime dt) {
  const DateTimeParts p = DecodeDateTime(dt);
  std::string out;
  bool last_was_hour = false;
  auto two = [](int v) { return IntToStrZero(v, 2); };
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    // Or-ing with 0x20 folds ASCII letters so either case matches. run counts the following copies
    // of the same letter; a non-letter is always a run of one.
    const char lc = static_cast<char>(c | 0x20);
    std::size_t run = 1;
    while (i + run < f.size() && (f[i + run] | 0x20) == lc && std::isalpha(static_cast<unsigned char>(c))) ++run;
    // Quoted text is copied without its quotes; an unclosed quote copies the rest of the format.
    if (c == '"' || c == '\'') {
      const std::size_t end = f.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? f.size() : end;
      out.append(f.substr(i + 1, stop - i - 1));
      i = stop + 1;
      continue;
    }
    switch (lc) {
      case 'y':
        // One or two y give the year modulo 100; three or more give four digits.
        out += run <= 2 ? two(p.year % 100) : IntToStrZero(p.year, 4);
        last_was_hour = false;
        break;
      case 'm':
        // Only letter tokens reset last_was_hour and literal text does not, so in "hh:mm" the
        // colon leaves it set and "mm" prints minutes.
        if (last_was_hour) {
          out += run >= 2 ? two(p.minute) : std::to_string(p.minute);
        } else {
          out += run >= 2 ? two(p.month) : std::to_string(p.month);
        }
        last_was_hour = false;
        break;
      case 'd':
        out += run >= 2 ? two(p.day) : std::to_string(p.day);
        last_was_hour = false;
        break;
      case 'h':
        out += run >= 2 ? two(p.hour) : std::to_string(p.hour);
        last_was_hour = true;
        break;
      case 'n':
        out += run >= 2 ? two(p.minute) : std::to_string(p.minute);
        last_was_hour = false;
        break;
      case 's':
        out += run >= 2 ? two(p.second) : std::to_string(p.second);
        last_was_hour = false;
        break;
      case 'z':
        out += run >= 3 ? IntToStrZero(p.millisecond, 3) : std::to_string(p.millisecond);
        last_was_hour = false;
        break;
      default:
        // Unquoted letters that are not format letters, such as T, are copied as they stand.
        out.append(f.substr(i, run));
        i += run;
        continue;
    }
    i += run;
  }
  return out;
}

bool TryParseDateTime(std::string_view text, std::string_view f, TDateTime& out) {
  // The date defaults to 1899-12-30 so that a format without every date field still encodes. A
  // format with no date letter yields only the time fraction.
  DateTimeParts p{1899, 12, 30, 0, 0, 0, 0};
  bool has_date = false;
  bool ok = true, last_was_hour = false;
  std::size_t t = 0;
  for (std::size_t i = 0; i < f.size() && ok;) {
    const char c = f[i];
    const char lc = static_cast<char>(c | 0x20);
    std::size_t run = 1;
    while (i + run < f.size() && (f[i + run] | 0x20) == lc && std::isalpha(static_cast<unsigned char>(c))) ++run;
    if (c == '"' || c == '\'') {
      const std::size_t end = f.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? f.size() : end;
      const std::string_view lit = f.substr(i + 1, stop - i - 1);
      // t never passes the end of text and substr stops at the end, so a literal longer than the
      // remaining text fails the comparison instead of throwing.
      if (text.substr(t, lit.size()) != lit) return false;
      t += lit.size();
      i = stop + 1;
      continue;
    }
    // A single letter accepts one or two digits, and a repeated letter needs exactly that many:
    // "d/m/yyyy" accepts "5/12/2024", but "dd" rejects "5/".
    const std::size_t min = run >= 2 ? run : 1;
    const std::size_t max = run >= 2 ? run : 2;
    switch (lc) {
      case 'y':
        p.year = Digits(text, t, run <= 2 ? 2 : 4, run <= 2 ? 2 : 4, ok);
        // Two-digit years are always read as 2000..2099, so "24" gives 2024.
        if (run <= 2) p.year += 2000;
        has_date = true;
        last_was_hour = false;
        break;
      case 'm':
        if (last_was_hour) p.minute = Digits(text, t, min, max, ok);
        else {
          p.month = Digits(text, t, min, max, ok);
          has_date = true;
        }
        last_was_hour = false;
        break;
      case 'd':
        p.day = Digits(text, t, min, max, ok);
        has_date = true;
        last_was_hour = false;
        break;
      case 'h': p.hour = Digits(text, t, min, max, ok); last_was_hour = true; break;
      case 'n': p.minute = Digits(text, t, min, max, ok); last_was_hour = false; break;
      case 's': p.second = Digits(text, t, min, max, ok); last_was_hour = false; break;
      // z or zz read one to three digits as the millisecond count itself; zzz needs exactly three.
      case 'z': p.millisecond = Digits(text, t, run >= 3 ? 3 : 1, 3, ok); last_was_hour = false; break;
      default:
        if (text.substr(t, run) != f.substr(i, run)) return false;
        t += run;
        i += run;
        continue;
    }
    i += run;
  }
  // Unread text after the last format token fails the parse.
  if (!ok || t != text.size()) return false;
  if (!has_date) {
    // Validated first because EncodeTime raises.
    if (!IsValidTime(p.hour, p.minute, p.second, p.millisecond)) return false;
    out = EncodeTime(p.hour, p.minute, p.second, p.millisecond);
    return true;
  }
  return TryEncodeDateTime(p, out);
}

TDateTime ParseDateTime(std::string_view text, std::string_view format) {
  TDateTime v;
  if (!TryParseDateTime(text, format, v)) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return v;
}

bool TryParseUtcOffset(std::string_view s, int& minutes) {
  if (s == "Z" || s == "z") {
    minutes = 0;
    return true;
  }
  // Only the exact "+hh:mm" form is accepted, with hours up to 14: "-03:00" gives -180.
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  std::size_t i = 1;
  bool ok = true;
  const int h = Digits(s, i, 2, 2, ok);
  // Steps over the colon that was already checked at index 3.
  ++i;
  const int m = Digits(s, i, 2, 2, ok);
  if (!ok || h > 14 || m > 59) return false;
  minutes = (s[0] == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

std::string FormatUtcOffset(int minutes) {
  const char sign = minutes < 0 ? '-' : '+';
  // Example: -330 gives "-05:30", and 0 gives "+00:00".
  const int a = minutes < 0 ? -minutes : minutes;
  return std::string(1, sign) + IntToStrZero(a / 60, 2) + ":" + IntToStrZero(a % 60, 2);
}

bool TryParseIso8601(std::string_view s, TDateTime& out, int* offset_minutes, bool* has_offset) {
  DateTimeParts p;
  bool ok = true;
  std::size_t i = 0;
  p.year = Digits(s, i, 4, 4, ok);
  if (!ok || i >= s.size() || s[i++] != '-') return false;
  p.month = Digits(s, i, 2, 2, ok);
  if (!ok || i >= s.size() || s[i++] != '-') return false;
  p.day = Digits(s, i, 2, 2, ok);
  if (!ok) return false;
  if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
    ++i;
    p.hour = Digits(s, i, 2, 2, ok);
    if (!ok || i >= s.size() || s[i++] != ':') return false;
    p.minute = Digits(s, i, 2, 2, ok);
    if (i < s.size() && s[i] == ':') {
      ++i;
      p.second = Digits(s, i, 2, 2, ok);
    }
    if (ok && i < s.size() && s[i] == '.') {
      ++i;
      const std::size_t start = i;
      // One to nine fraction digits are truncated or padded to milliseconds: ".5" gives 500 and
      // ".123456" gives 123.
      int frac = Digits(s, i, 1, 9, ok);
      std::size_t n = i - start;
      while (n > 3) {
        frac /= 10;
        --n;
      }
      while (n < 3) {
        frac *= 10;
        ++n;
      }
      p.millisecond = frac;
    }
    if (!ok) return false;
  }
  int off = 0;
  bool has = false;
  // Whatever follows the date or time must be a complete offset, or the text is rejected; a
  // date-only "2024-05-31Z" is accepted.
  if (i < s.size()) {
    if (!TryParseUtcOffset(s.substr(i), off)) return false;
    has = true;
  }
  if (!TryEncodeDateTime(p, out)) return false;
  // The optional outputs are written only after the value has encoded.
  if (offset_minutes) *offset_minutes = off;
  if (has_offset) *has_offset = has;
  return true;
}

TDateTime ParseIso8601(std::string_view text) {
  TDateTime v;
  if (!TryParseIso8601(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return v;
}

std::string DateTimeWithOffset(TDateTime dt, std::string_view offset) {
  return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dt) + std::string(offset);
}

TDateTime UnixToDateTime(std::int64_t seconds) {
  // Example: 86400 seconds gives 25570.0, which is 1970-01-02.
  return static_cast<double>(seconds) / 86400.0 + static_cast<double>(kUnixEpochDay);
}

std::int64_t DateTimeToUnix(TDateTime dt) {
  // Integer division truncates toward zero, so an instant 500 ms before 1970 gives 0, not -1.
  return (ToMs(dt) - kUnixEpochDay * kMsPerDay) / 1000;
}

TDateTime UnixToLocalDateTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm lt{};
  // tm_gmtoff is the zone's offset in seconds east of UTC at that instant; a zone three hours
  // behind adds -10800.
  localtime_r(&t, &lt);
  return UnixToDateTime(seconds + lt.tm_gmtoff);
}

int LocalUtcOffsetMinutes(TDateTime local) {
  const DateTimeParts p = DecodeDateTime(local);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // tm_isdst -1 lets mktime decide whether daylight saving applies at that local time;
  // milliseconds are dropped.
  tm.tm_isdst = -1;
  const std::time_t t = mktime(&tm);
  std::tm lt{};
  // Converting the resulting instant back reads the offset in effect at it.
  localtime_r(&t, &lt);
  return static_cast<int>(lt.tm_gmtoff / 60);
}

}  // namespace base
