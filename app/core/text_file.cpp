/*
 * Turns a small file's bytes into UTF-8 text, choosing the decoding by a leading byte-order mark;
 * for UTF-16 the bytes are paired into code units in the mark's order and converted by
 * base::Utf16ToUtf8.
 */
#include "app/core/text_file.h"

#include <string_view>

#include "base/text.h"

namespace app {
namespace {

// The UTF-16 text of the bytes in the given order; an odd last byte is dropped.
std::string Utf16BytesToUtf8(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    // Little-endian puts the low byte first: bytes 0x41 0x00 give the unit 0x0041 ('A'), while
    // big-endian would read the same pair as 0x4100.
    units += static_cast<char16_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  return base::Utf16ToUtf8(units);
}

}  // namespace

std::string DecodeTextFile(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return base::DecodeUtf8OrCp1252(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return Utf16BytesToUtf8(std::string_view(bytes).substr(2), false);
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) return Utf16BytesToUtf8(std::string_view(bytes).substr(2), true);
  return base::DecodeUtf8OrCp1252(bytes);
}

}  // namespace app
