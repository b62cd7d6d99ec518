#include "base/text_file.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "base/text.h"

namespace base {
namespace {

// The UTF-16 text of the bytes in the given order; an odd last byte is dropped.
std::string Utf16BytesToUtf8(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  return Utf16ToUtf8(units);
}

// The text the byte-order mark the bytes open with says they hold; nothing without one.
std::optional<std::string> DecodeByMark(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return DecodeUtf8OrCp1252(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
  return std::nullopt;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What stands between "<?xml" and "?>" when the text (after a UTF-8 byte-order mark
// and blanks) opens with the XML declaration.
std::optional<std::string_view> Declaration(std::string_view xml) {
  xml = StripUtf8Bom(xml);
  std::size_t i = 0;
  while (i < xml.size() && Blank(xml[i])) ++i;
  if (xml.substr(i, 5) != "<?xml") return std::nullopt;
  i += 5;
  // "<?xml-stylesheet" and the like are instructions of their own.
  if (i >= xml.size() || !(Blank(xml[i]) || xml[i] == '?')) return std::nullopt;
  const std::size_t end = xml.find("?>", i);
  if (end == std::string_view::npos) return std::nullopt;
  return xml.substr(i, end - i);
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view n : names)
    if (SameText(name, n)) return true;
  return false;
}

enum class Family { kUnicode, kLatin1, kLatin9, kWindows1252, kOther };

// The encodings a declaration names, by their registered names and usual aliases.
Family FamilyOf(std::string_view name) {
  // Unicode ones: a document that names one and is readable byte by byte came through
  // a database as UTF-8 (or is ASCII, which they all share).
  if (name.empty() || OneOf(name, {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-16LE", "UTF-16BE", "UCS-2",
                                   "ISO-10646-UCS-2", "UTF-32", "UTF32", "UCS-4", "ISO-10646-UCS-4", "US-ASCII",
                                   "ASCII", "ISO646-US", "csASCII"}))
    return Family::kUnicode;
  if (OneOf(name, {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO_8859-1:1987", "latin1", "latin-1", "l1", "CP819",
                   "IBM819", "iso-ir-100", "csISOLatin1"}))
    return Family::kLatin1;
  if (OneOf(name, {"ISO-8859-15", "ISO8859-15", "ISO_8859-15", "latin9", "latin-9", "l9", "csISOLatin9"}))
    return Family::kLatin9;
  if (OneOf(name, {"windows-1252", "cp1252", "x-cp1252", "cswindows1252"})) return Family::kWindows1252;
  return Family::kOther;
}

// ISO-8859-1 and ISO-8859-15: the byte is the code point, but for the eight places
// where ISO-8859-15 puts the euro sign and French and Finnish letters.
std::string SingleByteToUtf8(std::string_view bytes, bool latin9) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) {
    char32_t cp = static_cast<unsigned char>(c);
    if (latin9) {
      switch (cp) {
        case 0xA4: cp = 0x20AC; break;
        case 0xA6: cp = 0x0160; break;
        case 0xA8: cp = 0x0161; break;
        case 0xB4: cp = 0x017D; break;
        case 0xB8: cp = 0x017E; break;
        case 0xBC: cp = 0x0152; break;
        case 0xBD: cp = 0x0153; break;
        case 0xBE: cp = 0x0178; break;
        default: break;
      }
    }
    out += CodePointToUtf8(cp);
  }
  return out;
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
  if (std::optional<std::string> text = DecodeByMark(bytes)) return *std::move(text);
  return DecodeUtf8OrCp1252(bytes);
}

std::size_t ByteDoArquivo(std::string_view bytes, std::size_t byte) {
  const std::string text = DecodeTextFile(bytes);
  // The text's characters before the one that holds the byte, and their bytes.
  std::size_t before = 0, characters = 0;
  while (before < text.size()) {
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text, before), 1);
    if (before + length >= byte) break;
    before += length;
    ++characters;
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    return 2 + 2 * Utf8ToUtf16(std::string_view(text).substr(0, before)).size() + 1;
  // Each character of the file is a UTF-8 sequence, or one byte read as Windows-1252.
  const std::size_t mark = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  return mark + Utf8Copy(bytes.substr(mark), 1, characters).size() + 1;
}

std::string XmlDeclaredEncoding(std::string_view xml) {
  const std::optional<std::string_view> declaration = Declaration(xml);
  if (!declaration) return {};
  const std::string_view d = *declaration;
  // Its pseudo-attributes, name = "value" or 'value', one after another.
  for (std::size_t p = 0;;) {
    while (p < d.size() && Blank(d[p])) ++p;
    const std::size_t start = p;
    while (p < d.size() && !Blank(d[p]) && d[p] != '=') ++p;
    const std::string_view name = d.substr(start, p - start);
    while (p < d.size() && Blank(d[p])) ++p;
    if (name.empty() || p >= d.size() || d[p] != '=') return {};
    ++p;
    while (p < d.size() && Blank(d[p])) ++p;
    if (p >= d.size() || (d[p] != '"' && d[p] != '\'')) return {};
    const std::size_t close = d.find(d[p], p + 1);
    if (close == std::string_view::npos) return {};
    if (name == "encoding") return Trim(d.substr(p + 1, close - p - 1));
    p = close + 1;
  }
}

bool XmlDeclaresUtf8(std::string_view xml) { return OneOf(XmlDeclaredEncoding(xml), {"UTF-8", "UTF8"}); }

bool XmlDeclaresOtherEncoding(std::string_view xml) {
  if (xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF")) return true;
  if (xml.starts_with("\xEF\xBB\xBF")) return false;
  const std::string name = XmlDeclaredEncoding(xml);
  return !name.empty() && !OneOf(name, {"UTF-8", "UTF8"});
}

void RequireReadableXmlEncoding(std::string_view name) {
  if (FamilyOf(name) == Family::kOther)
    throw EXmlEncodingError("A codificação do XML não pôde ser lida: \"" + std::string(name) +
                            "\", a que o documento declara, não é suportada (aceitas: UTF-8, UTF-16, "
                            "ISO-8859-1, ISO-8859-15 e Windows-1252).");
}

std::string XmlBytesToUtf8(std::string_view bytes) {
  std::string text;
  if (std::optional<std::string> marked = DecodeByMark(bytes)) {
    text = *std::move(marked);
    // UTF-16 can hold a lone surrogate, which UTF-8 text cannot (its three bytes start
    // ED A0..BF, which nothing else does): it becomes U+FFFD. A document that held one
    // was malformed, and its parser says so either way.
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
      if (static_cast<unsigned char>(text[i]) == 0xED && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0)
        text.replace(i, 3, "\xEF\xBF\xBD");
  } else if (IsValidUtf8(bytes)) {
    text = bytes;
  } else {
    const std::string name = XmlDeclaredEncoding(bytes);
    switch (FamilyOf(name)) {
      case Family::kUnicode: text = DecodeUtf8OrCp1252(bytes); break;
      case Family::kLatin1: text = SingleByteToUtf8(bytes, false); break;
      case Family::kLatin9: text = SingleByteToUtf8(bytes, true); break;
      case Family::kWindows1252: text = Cp1252ToUtf8(bytes); break;
      case Family::kOther:
        RequireReadableXmlEncoding(name);
        break;
    }
  }
  // XML holds no null character: these are the bytes of another encoding, UTF-16 or
  // UTF-32 without the byte-order mark XML requires of them.
  if (text.find('\0') != std::string::npos)
    throw EXmlEncodingError(
        "A codificação do XML não pôde ser lida: o texto tem bytes nulos, como UTF-16 sem a marca de ordem de bytes "
        "(BOM).");
  return text;
}

std::string XmlBytesToUtf8Document(std::string_view bytes) {
  std::string text = XmlBytesToUtf8(bytes);
  if (!XmlDeclaresOtherEncoding(text)) return text;
  const std::size_t start = text.find("<?xml");
  const std::size_t end = text.find("?>", start);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + text.substr(end + 2);
}

std::optional<std::string> XmlUtf8UnlessOtherEncoding(std::string bytes) {
  if (XmlDeclaresOtherEncoding(bytes)) return std::nullopt;
  if (!IsValidUtf8(bytes)) bytes = DecodeUtf8OrCp1252(bytes);
  return bytes;
}

}  // namespace base
