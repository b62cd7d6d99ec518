/*
 * Converts Currency values to and from decimal text by digit arithmetic on the raw count of
 * ten-thousandths. Parse wraps TryParse and raises on failure, FromDouble turns the double into
 * decimal text and hands it to Parse, and the parameterless ToString trims the four-place output
 * of ToString(int, char).
 */
#include "base/currency.h"

#include <limits>

#include "base/exceptions.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace base {

bool Currency::TryParse(std::string_view text, Currency& out, char decimal_sep) {
  const std::string t = Trim(text);
  std::string_view v = t;
  if (v.empty()) return false;
  bool neg = false;
  if (v[0] == '-' || v[0] == '+') {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  unsigned __int128 units = 0;
  std::int64_t frac = 0;
  int frac_digits = 0;
  bool seen_sep = false, any_digit = false, round_up = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    // Only the first separator is taken; a second one fails the digit test below, so "1.2.3" is
    // rejected.
    if (c == decimal_sep && !seen_sep) {
      seen_sep = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any_digit = true;
    if (!seen_sep) {
      units = units * 10 + static_cast<unsigned>(c - '0');
      // Checking the whole units against INT64_MAX / kScale after each digit keeps the later units
      // * kScale within int64.
      if (units > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max() / kScale)) return false;
    } else if (frac_digits < 4) {
      frac = frac * 10 + (c - '0');
      ++frac_digits;
    } else if (frac_digits == 4) {
      // Only the fifth decimal decides rounding and any later digits are ignored: "1.23456" gives
      // frac 2345 with round_up set, so raw is 12346.
      round_up = c >= '5';
      ++frac_digits;
    }
  }
  if (!any_digit) return false;
  while (frac_digits < 4) {
    frac *= 10;
    ++frac_digits;
  }
  // Rounding is applied to the magnitude before the sign, so "-0.00005" gives raw -1; a frac of
  // 9999 plus the round-up carries into the units.
  std::int64_t raw = static_cast<std::int64_t>(units) * kScale + frac + (round_up ? 1 : 0);
  out = FromRaw(neg ? -raw : raw);
  return true;
}

Currency Currency::Parse(std::string_view text, char decimal_sep) {
  Currency c;
  if (!TryParse(text, c, decimal_sep))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return c;
}

Currency Currency::FromDouble(double value) { return Parse(RoundDecimalText(ShortestDecimal(value), 4)); }

std::string Currency::ToString(int places, char decimal_sep) const {
  if (places < 0) places = 0;
  if (places > 4) places = 4;
  const bool neg = raw_ < 0;
  // Negating as -(raw + 1) + 1 keeps INT64_MIN from overflowing.
  unsigned __int128 mag = neg ? static_cast<unsigned __int128>(-(raw_ + 1)) + 1 : static_cast<unsigned __int128>(raw_);
  unsigned __int128 div = 1;
  for (int i = places; i < 4; ++i) div *= 10;
  unsigned __int128 q = mag / div;
  // div is 10^(4 - places). For raw -12345 at two places: mag 12345, div 100, q 123 because the
  // remainder 45 is below half, giving int part 1 and frac part 23.
  if ((mag % div) * 2 >= div && div > 1) ++q;  // half away from zero
  unsigned __int128 scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const auto int_part = static_cast<std::uint64_t>(q / scale);
  const auto frac_part = static_cast<std::uint64_t>(q % scale);
  std::string out = std::to_string(int_part);
  if (places > 0) {
    std::string f = std::to_string(frac_part);
    out += decimal_sep;
    out += std::string(static_cast<std::size_t>(places) - f.size(), '0') + f;
  }
  // No minus sign when the rounded value is zero: raw -50 at zero places prints "0".
  return (neg && q != 0) ? "-" + out : out;
}

std::string Currency::ToString() const {
  std::string s = ToString(4);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace base
