#include "app/core/text_file.h"

#include <string_view>
#include <vector>

#include "base/text.h"

namespace app {
namespace {

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    char32_t unit = big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const auto c0 = static_cast<unsigned char>(bytes[i + 2]), c1 = static_cast<unsigned char>(bytes[i + 3]);
      const char32_t low = big_endian ? (c0 << 8 | c1) : (c1 << 8 | c0);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    cps.push_back(unit);
  }
  return base::CodePointsToUtf8(cps);
}

}  // namespace

std::string DecodeTextFile(const std::string& bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return base::DecodeUtf8OrCp1252(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
  return base::DecodeUtf8OrCp1252(bytes);
}

}  // namespace app
