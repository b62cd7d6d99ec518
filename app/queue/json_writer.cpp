/*
 * Builds compact JSON text by hand. JsonQuote escapes strings down to ASCII, and JsonNumber and
 * JsonDateTime format numbers and times. JsonObjectWriter appends name and value pairs onto a
 * buffer that starts as "{". Each writer method calls Name first, and Text closes the object
 * without changing the buffer.
 */
#include "app/queue/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace app {
namespace {

void AppendUnicodeEscape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::string JsonQuote(std::string_view value) {
  std::string out = "\"";
  // Bytes are decoded before they are split into code points, so each case below sees whole
  // characters rather than single bytes.
  for (char32_t cp : base::Utf8ToCodePoints(base::DecodeUtf8OrCp1252(value))) {
    switch (cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'/': out += "\\/"; break;
      case U'\b': out += "\\b"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\f': out += "\\f"; break;
      case U'\r': out += "\\r"; break;
      default:
        if (cp >= 32 && cp <= 127) {
          out += static_cast<char>(cp);
        } else if (cp > 0xFFFF) {
          // Outside the basic plane JSON escapes the UTF-16 surrogate pair.
          const char32_t v = cp - 0x10000;
          // For example U+1F600 gives v = 0xF600, a high unit of 0xD800 + 0x3D = 0xD83D and a low
          // unit of 0xDC00 + 0x200 = 0xDE00.
          AppendUnicodeEscape(out, 0xD800 + (v >> 10));
          AppendUnicodeEscape(out, 0xDC00 + (v & 0x3FF));
        } else {
          AppendUnicodeEscape(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "0";  // JSON has no form for these
  if (value == 0) return "0";             // also folds -0
  char buf[64];
  // General format with precision 15 drops trailing zeros, so 0.1 gives "0.1" and 1e20 gives
  // "1e+20". A 64-byte buffer is ample for any such result.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, res.ptr);
}

std::string JsonDateTime(base::TDateTime value) {
  return base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value);
}

void JsonObjectWriter::Name(std::string_view name) {
  // FText is just "{" until the first member is written, so a size above 1 means a comma is needed
  // before this name.
  if (FText.size() > 1) FText += ',';
  FText += JsonQuote(name);
  FText += ':';
}

JsonObjectWriter& JsonObjectWriter::String(std::string_view name, std::string_view value) {
  Name(name);
  FText += JsonQuote(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Number(std::string_view name, double value) {
  Name(name);
  FText += JsonNumber(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Integer(std::string_view name, std::int64_t value) {
  Name(name);
  FText += std::to_string(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Boolean(std::string_view name, bool value) {
  Name(name);
  FText += value ? "true" : "false";
  return *this;
}

JsonObjectWriter& JsonObjectWriter::DateTime(std::string_view name, base::TDateTime value) {
  return String(name, JsonDateTime(value));
}

}  // namespace app
