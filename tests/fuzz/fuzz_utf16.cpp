// fuzz-seeds: tests/fuzz/seeds/utf16/*
// Text as a database hands it over, UTF-16 units from an ODBC driver and UTF-8 bytes
// read back: both conversions take any input, and agree with a plain conversion of
// one code point at a time.
#include <string>

#include "base/text.h"
#include "fuzz.h"

namespace {

// The input's bytes as UTF-16 units, little-endian, as the driver writes them.
std::u16string Unidades(std::string_view bytes) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

// One code point at a time: a surrogate pair joins into its character, a lone
// surrogate stays its own code point.
std::string Referencia(const std::u16string& unidades) {
  std::string out;
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    char32_t c = unidades[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < unidades.size() && unidades[i + 1] >= 0xDC00 &&
        unidades[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (unidades[++i] - 0xDC00);
    out += base::CodePointToUtf8(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::Text(data, size);
  const std::u16string unidades = Unidades(bytes);
  const std::string utf8 = base::Utf16ToUtf8(unidades);
  FUZZ_CHECK(utf8 == Referencia(unidades));
  // Text that is valid UTF-8 goes to UTF-16 and back unchanged.
  if (base::IsValidUtf8(utf8)) FUZZ_CHECK(base::Utf8ToUtf16(utf8) == unidades);
  // Any bytes: valid sequences are kept, every other byte is read as Windows-1252.
  FUZZ_CHECK(base::Utf16ToUtf8(base::Utf8ToUtf16(bytes)) == base::DecodeUtf8OrCp1252(bytes));
  return 0;
}
