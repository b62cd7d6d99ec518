/*
 * Copies the format text to the output and turns each placeholder into text. At each '%', Format
 * reads an optional '-', a width and a '.' precision into a Spec. It then takes the next argument,
 * which Convert turns into text by the placeholder's type, and Pad widens the result to the width.
 * Incompatible raises EConvertError when an argument is missing or of the wrong kind.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/exceptions.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace base {
namespace {

struct Spec {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
  std::string_view text;  // the placeholder as written, for messages
};

[[noreturn]] void Incompatible(const Spec& spec) {
  throw EConvertError("Format '" + std::string(spec.text) + "' invalid or incompatible with argument");
}

// Width counts UTF-8 characters, not bytes: "ção" (three characters) in %5s gets two spaces, on
// the right when left-justified, else on the left.
std::string Pad(std::string s, const Spec& spec) {
  if (spec.width < 0) return s;
  const std::size_t len = Utf8Length(s);
  const auto width = static_cast<std::size_t>(spec.width);
  if (len >= width) return s;
  const std::string fill(width - len, ' ');
  return spec.left ? s + fill : fill + s;
}

// The magnitude is taken by unsigned negation, so INT64_MIN needs no signed overflow. %x shows a
// negative value as its 64-bit two's complement (-1 gives FFFFFFFFFFFFFFFF). Precision pads with
// zeros after the sign: %.3d of -5 gives "-005".
std::string Integer(std::int64_t v, const Spec& spec) {
  char buf[32];
  const bool hex = spec.type == 'x';
  const bool neg = !hex && v < 0;
  std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // %u of a negative keeps only its low 32 bits: -1 gives 4294967295.
  if (spec.type == 'u' && v < 0) mag = static_cast<std::uint32_t>(v);
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mag, hex ? 16 : 10);
  (void)ec;
  std::string digits(buf, end);
  if (hex) digits = UpperCase(digits);
  if (spec.precision > 0 && digits.size() < static_cast<std::size_t>(spec.precision))
    digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

std::string Floating(double v, const Spec& spec) {
  // %f defaults to 2 decimals and %e/%g to 15 significant digits; a failed conversion gives "0".
  if (spec.type == 'f') return FormatDecimal(v, spec.precision < 0 ? 2 : spec.precision);
  char buf[64];
  const int precision = spec.precision < 0 ? 15 : spec.precision;
  const auto fmt = spec.type == 'e' ? std::chars_format::scientific : std::chars_format::general;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  if (ec != std::errc()) return "0";
  std::string out(buf, end);
  if (spec.type == 'e') return UpperCase(out);
  return out;
}

std::string Convert(const FormatArg& arg, const Spec& spec) {
  const auto& value = arg.value();
  switch (spec.type) {
    case 'd':
    case 'u':
    case 'x':
      if (!std::holds_alternative<std::int64_t>(value)) Incompatible(spec);
      return Integer(std::get<std::int64_t>(value), spec);
    case 'f':
    case 'e':
    case 'g':
      // Any number fits %f, %e and %g, since an integer is converted to double first.
      if (std::holds_alternative<std::string>(value)) Incompatible(spec);
      return Floating(std::holds_alternative<double>(value) ? std::get<double>(value)
                                                              : static_cast<double>(std::get<std::int64_t>(value)),
                      spec);
    case 's': {
      if (!std::holds_alternative<std::string>(value)) Incompatible(spec);
      const auto& s = std::get<std::string>(value);
      // For %s the precision cuts the text to that many UTF-8 characters, never splitting one.
      if (spec.precision >= 0 && Utf8Length(s) > static_cast<std::size_t>(spec.precision))
        return Utf8Copy(s, 1, static_cast<std::size_t>(spec.precision));
      return s;
    }
    default:
      Incompatible(spec);
  }
}

// Leaves i at the first byte that is not a digit.
int ReadNumber(std::string_view f, std::size_t& i) {
  int n = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') n = n * 10 + (f[i++] - '0');
  return n;
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Spec spec;
    if (i < format.size() && format[i] == '-') {
      spec.left = true;
      ++i;
    }
    // The width is read only when a digit follows, so "%-s" keeps width -1 and the '-' has no
    // effect.
    if (i < format.size() && format[i] >= '0' && format[i] <= '9') spec.width = ReadNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      spec.precision = ReadNumber(format, i);
    }
    // Setting bit 0x20 makes an upper-case letter act as its lower-case one, so %X works as %x. A
    // '%' at the very end leaves the type 0, which Convert refuses.
    if (i < format.size()) spec.type = static_cast<char>(format[i++] | 0x20);  // lower case
    spec.text = format.substr(start, i - start);
    // A missing argument raises an error; arguments left over are ignored.
    if (next == args.end()) Incompatible(spec);
    out += Pad(Convert(*next++, spec), spec);
  }
  return out;
}

}  // namespace base
