/*
 * Formats doubles as decimal text without the process locale. ShortestDecimal turns a value into
 * plain fixed-notation digits, and RoundDecimalText rounds that text digit by digit.
 * FormatDecimal, FormatDecimalRange and RoundTo all run through this pair, so rounding acts on the
 * decimal text and never on the double's binary value.
 */
#include "base/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace base {

std::string ShortestDecimal(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Non-finite and zero values already gave "0" above; fixed text longer than the 64-char buffer,
  // as for very large magnitudes, also yields "0".
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

std::string RoundDecimalText(std::string_view decimal, int places) {
  if (places < 0) places = 0;
  std::string s(decimal);
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.erase(0, 1);
  }
  std::string ip, fp;
  const auto dot = s.find('.');
  if (dot == std::string::npos) {
    ip = s;
  } else {
    ip = s.substr(0, dot);
    fp = s.substr(dot + 1);
  }
  if (ip.empty()) ip = "0";
  bool round_up = false;
  if (static_cast<int>(fp.size()) > places) {
    // Only the first dropped digit decides. For example, "1.005" at 2 places drops "5", so fp
    // becomes "00" and digits "100" rounds up to "101", giving "1.01".
    round_up = fp[static_cast<std::size_t>(places)] >= '5';
    fp.resize(static_cast<std::size_t>(places));
  }
  while (static_cast<int>(fp.size()) < places) fp += '0';
  std::string digits = ip + fp;
  if (round_up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    // A carry past every digit adds a new leading digit. For example, "9.96" at 1 place turns
    // "999" into "000", then "1000", giving "100.0".
    if (i < 0) digits.insert(0, "1");
  }
  std::string int_part = digits.substr(0, digits.size() - static_cast<std::size_t>(places));
  const std::string frac_part = digits.substr(digits.size() - static_cast<std::size_t>(places));
  const auto nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
  std::string out = int_part;
  if (places > 0) out += "." + frac_part;
  // A negative value that rounds to zero, such as "-0.004" at 2 places, loses its sign and gives
  // "0.00".
  const bool is_zero = out.find_first_not_of("0.") == std::string::npos;
  return (neg && !is_zero) ? "-" + out : out;
}

std::string FormatDecimal(double value, int places, char decimal_sep) {
  std::string out = RoundDecimalText(ShortestDecimal(value), places);
  if (decimal_sep != '.') out = ReplaceAll(out, ".", std::string(1, decimal_sep));
  return out;
}

std::string FormatDecimalRange(double value, int min_places, int max_places, char decimal_sep) {
  std::string out = RoundDecimalText(ShortestDecimal(value), max_places);
  const auto dot = out.find('.');
  if (dot != std::string::npos) {
    std::size_t keep = out.size();
    while (keep > dot + 1 + static_cast<std::size_t>(min_places) && out[keep - 1] == '0') --keep;
    out.resize(keep);
    if (out.back() == '.') out.pop_back();
  }
  if (decimal_sep != '.') out = ReplaceAll(out, ".", std::string(1, decimal_sep));
  return out;
}

double RoundTo(double value, int places) {
  const std::string t = RoundDecimalText(ShortestDecimal(value), places);
  double v = 0;
  // Reads the rounded text back, so the result is the double nearest the rounded decimal.
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

}  // namespace base
