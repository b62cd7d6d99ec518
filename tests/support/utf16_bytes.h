#pragma once
// Text as older emitters stored it in UTF-16, for the tests of the readers of stored
// XML. Header only.
#include <string>
#include <string_view>

namespace testutf16 {

// The UTF-16 bytes of the text in the given order, after the byte-order mark unless
// marca is false.
inline std::string Bytes(std::u16string_view texto, bool big_endian, bool marca = true) {
  std::string bytes;
  if (marca) bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : texto) {
    const char alto = static_cast<char>(u >> 8), baixo = static_cast<char>(u & 0xFF);
    bytes += big_endian ? alto : baixo;
    bytes += big_endian ? baixo : alto;
  }
  return bytes;
}

}  // namespace testutf16
