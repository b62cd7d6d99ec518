/*
 * Text helpers over byte strings read as UTF-8: trimming, padding, ASCII case folding and search,
 * splitting and joining, line-break and XML-entity rewriting, integer and decimal parsing, and
 * conversion among UTF-8, UTF-16 and Windows-1252. The UTF-8 readers go through
 * ValidSequenceLength, which checks one sequence against the ranges Forma gives for its lead byte,
 * and DecodeAt, which builds the code point from it. A byte that begins no valid sequence counts
 * as one character, or is decoded as a Windows-1252 byte through Cp1252ByteToCodePoint.
 * PutCodePoint is the single encoder, behind AppendUtf8, Utf16ToUtf8 and the compile-time
 * kTabelaCp1252. The parsers trim first and report failure through a bool, with throwing and
 * defaulting wrappers on top.
 */
#include "base/text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/exceptions.h"

namespace base {
namespace {

// Every byte from 0x00 to 0x20 is blank, so controls and space are trimmed alike; the unsigned
// cast keeps bytes from 0x80 up, negative as char, from counting as blank.
bool IsBlankOrBelow(char c) { return static_cast<unsigned char>(c) <= 0x20; }
// Only a-z and A-Z shift by 32; each byte of a multi-byte UTF-8 sequence is 0x80 or above and
// passes through untouched, so byte counts never change.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Windows-1252 0x80..0x9F; 0 marks the five undefined positions, which map to the
// C1 control of the same value (as Windows' own conversion does).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up are their own code point; only 0x80..0x9F go through the
// table, and a 0 entry falls back to the byte itself.
constexpr char32_t Cp1252ByteToCodePoint(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) {
    char16_t cp = kCp1252High[b - 0x80];
    return cp ? cp : b;
  }
  return b;
}

// The bytes a valid UTF-8 sequence may hold after its lead byte, each in its range (the
// ranges of the lead exclude overlong forms, surrogates and what lies past U+10FFFF);
// `tamanho` 0: no sequence begins with that byte.
struct FormaUtf8 {
  // Total length including the lead byte: 1 for ASCII, 2 to 4 for a lead, 0 for a byte that cannot
  // begin a sequence.
  std::uint8_t tamanho;
  // Inclusive bounds for continuation byte k at index k-1; only the first tamanho-1 entries are
  // used.
  std::uint8_t baixo[3], alto[3];
};

// Example: after 0xE0 the second byte must be 0xA0..0xBF, since 0x80..0x9F there would be an
// overlong form; 0xED caps it at 0x9F to shut out surrogates, and 0xF4 caps it at 0x8F to stop at
// U+10FFFF. 0xC0, 0xC1 and 0xF5..0xFF get tamanho 0.
constexpr FormaUtf8 Forma(unsigned char lead) {
  if (lead < 0x80) return {1, {}, {}};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, {0x80}, {0xBF}};
  if (lead == 0xE0) return {3, {0xA0, 0x80}, {0xBF, 0xBF}};
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return {3, {0x80, 0x80}, {0xBF, 0xBF}};
  if (lead == 0xED) return {3, {0x80, 0x80}, {0x9F, 0xBF}};
  if (lead == 0xF0) return {4, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}};
  if (lead == 0xF4) return {4, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}};
  return {0, {}, {}};
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one
// (then `bons`, when given, tells how many of them a sequence could begin with).
std::size_t ValidSequenceLength(std::string_view s, std::size_t i, std::size_t* bons = nullptr) {
  // Requires i < s.size(). An ASCII byte has tamanho 1, so the loop never runs and 1 is returned.
  const FormaUtf8 forma = Forma(static_cast<unsigned char>(s[i]));
  std::size_t k = forma.tamanho == 0 ? 0 : 1;
  // Stops at the first continuation byte out of range or at the end of s, leaving k as the count
  // of bytes that fit: E2 82 41 stops with k 2, so 0 is returned and bons is 2.
  for (; k > 0 && k < forma.tamanho && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < forma.baixo[k - 1] || b > forma.alto[k - 1]) break;
  }
  if (k != 0 && k == forma.tamanho) return k;
  // bons is written only on failure, so callers may read it only after a 0 return.
  if (bons) *bons = k;
  return 0;
}

// len must come from ValidSequenceLength at the same i. The lead keeps its low bits through 0x7F
// >> len (0x1F, 0x0F, 0x07 for lengths 2, 3, 4). Example: E2 82 AC gives 0x2, then 0x82, then
// 0x20AC.
char32_t DecodeAt(std::string_view s, std::size_t i, std::size_t len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0;
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// The right scan stops at b, so an empty or all-blank s yields an empty view instead of crossing
// indices.
std::string_view TrimView(std::string_view s, bool left, bool right) {
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && IsBlankOrBelow(s[b])) ++b;
  if (right)
    while (e > b && IsBlankOrBelow(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string Trim(std::string_view s) { return std::string(TrimView(s, true, true)); }
// The view points into the data s views, so it is valid only as long as that data is.
std::string_view TrimmedView(std::string_view s) { return TrimView(s, true, true); }
std::string TrimLeft(std::string_view s) { return std::string(TrimView(s, true, false)); }
std::string TrimRight(std::string_view s) { return std::string(TrimView(s, false, true)); }

// Any other byte is dropped, each byte of a multi-byte character included.
std::string SomenteNumeros(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string SomenteLetrasNumeros(std::string_view s) {
  std::string out;
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
  return out;
}

bool IsAllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Width is counted in characters through Utf8Length, while the padding is width minus length bytes
// of fill, so a multi-byte s still reaches width characters. A text already that long keeps its
// first width characters, so the cut is on the right even here.
std::string PadLeft(std::string_view s, int width, char fill) {
  if (width <= 0) return {};
  const std::size_t len = Utf8Length(s);
  const auto w = static_cast<std::size_t>(width);
  if (len >= w) return Utf8Copy(s, 1, w);
  return std::string(w - len, fill) + std::string(s);
}

std::string PadRight(std::string_view s, int width, char fill) {
  if (width <= 0) return {};
  const std::size_t len = Utf8Length(s);
  const auto w = static_cast<std::size_t>(width);
  if (len >= w) return Utf8Copy(s, 1, w);
  return std::string(s) + std::string(w - len, fill);
}

std::string PadCenter(std::string_view s, int width, char fill) {
  if (width <= 0) return {};
  const std::size_t len = Utf8Length(s);
  const auto w = static_cast<std::size_t>(width);
  if (len >= w) return Utf8Copy(s, 1, w);
  // Example: "ab" at width 7 gives left (7-2)/2 = 2 and right 3, so the odd fill goes right.
  const std::size_t left = (w - len) / 2;
  return std::string(left, fill) + std::string(s) + std::string(w - len - left, fill);
}

// The sign is removed before padding and put back in front, so -42 at width 5 gives "-00042";
// width counts digits only, and a longer number is left whole. Erasing the first character of
// to_string also serves INT64_MIN, whose magnitude cannot be negated.
std::string IntToStrZero(std::int64_t value, int width) {
  const bool neg = value < 0;
  std::string digits = std::to_string(value);
  if (neg) digits.erase(0, 1);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Bytes are compared as unsigned after upper-casing, so bytes above 0x7F sort after all ASCII, and
// a prefix sorts before the longer text. Example: "abc" against "ABD" gives -1 at the third byte.
int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }
bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}
bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}
bool ContainsText(std::string_view s, std::string_view part) {
  // An empty part is found in any text, the empty text included.
  return UpperCase(s).find(UpperCase(part)) != std::string::npos;
}
// substr clamps to the size of s, so a prefix longer than s compares unequal without a length
// check.
bool StartsStr(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }
bool EndsStr(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The 1-based from becomes a 0-based find offset and the hit becomes 1-based again, leaving 0 free
// to mean absent. Example: Pos("lo", "hello") finds index 3 and returns 4. An empty sub, a from of
// 0 or a from past the end gives 0.
std::size_t Pos(std::string_view sub, std::string_view s, std::size_t from) {
  if (sub.empty() || from == 0 || from > s.size()) return 0;
  const std::size_t p = s.find(sub, from - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}

// Matches are found in s, not in out, so text brought in by to is never matched again, and matches
// do not overlap: "aaa" with "aa" to "b" gives "ba". An empty from returns s unchanged, since
// finding it would never advance.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t p = s.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(s.substr(i, p - i));
    out.append(to);
    i = p + from.size();
  }
  out.append(s.substr(i));
  return out;
}

// Matches are found in the upper-cased copy but text is copied from s; the positions line up
// because UpperCase changes no byte count.
std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  const std::string us = UpperCase(s), uf = UpperCase(from);
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t p = us.find(uf, i);
    if (p == std::string::npos) break;
    out.append(s.substr(i, p - i));
    out.append(to);
    i = p + from.size();
  }
  out.append(s.substr(i));
  return out;
}

// There is always at least one element: an empty s gives one empty string, and "a,b," gives "a",
// "b", "".
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    const std::size_t p = s.find(sep, i);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(i));
      break;
    }
    out.emplace_back(s.substr(i, p - i));
    i = p + 1;
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

// The end marker is looked for only after the start marker, so both may be the same text;
// TextBetween("[a][b]", "[", "]") gives "a".
std::string TextBetween(std::string_view s, std::string_view start, std::string_view end) {
  const std::size_t a = s.find(start);
  if (a == std::string_view::npos) return {};
  const std::size_t from = a + start.size();
  const std::size_t b = s.find(end, from);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(from, b - from));
}

// A CR followed by LF is taken as one break by skipping the LF, and a lone CR or LF each become CR
// LF: "a CR b LF LF c" gives four lines, each ending in CR LF.
std::string CrlfLines(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  // An empty text stays empty, and a text that already ends in a break gets no second one, because
  // out ends in LF right after a break.
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out;
}

std::string RemoveLineBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool IsValidUtf8(std::string_view s) {
  // Runs of ASCII, nearly all of an XML, are passed over eight bytes at a time;
  // each other sequence is checked one by one.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (std::size_t i = 0; i < s.size();) {
    // The eight-byte path needs eight bytes left; a shorter tail goes straight to the check of
    // each sequence.
    if (s.size() - i >= 8) {
      std::uint64_t word;
      // memcpy reads the word at any alignment without breaking aliasing rules.
      std::memcpy(&word, s.data() + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
      // On a little-endian host the lowest high bit marks the first non-ASCII byte, so i skips the
      // ASCII bytes before it: a fourth byte has its high bit at position 31, and 31 / 8 = 3.
      // Elsewhere those bytes are checked one by one.
      if constexpr (std::endian::native == std::endian::little)
        i += static_cast<std::size_t>(std::countr_zero(word & kHighBits)) / 8;
    }
    const std::size_t len = ValidSequenceLength(s, i);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, std::size_t* bons) {
  return ValidSequenceLength(s, i, bons);
}

// An invalid byte advances by one and still counts, so a stray 0xFF between two letters gives 3.
std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    const std::size_t len = ValidSequenceLength(s, i);
    i += len ? len : 1;
  }
  return n;
}

// A start of 0 means 1. Both walks step as Utf8Length counts, so each invalid byte is one
// character. A start past the end gives an empty string, and a count beyond what remains copies to
// the end; Utf8Copy("aéb", 2, 1) skips "a" and takes both bytes of é.
std::string Utf8Copy(std::string_view s, std::size_t start, std::size_t count) {
  if (start == 0) start = 1;
  std::size_t i = 0, ch = 1;
  while (i < s.size() && ch < start) {
    const std::size_t len = ValidSequenceLength(s, i);
    i += len ? len : 1;
    ++ch;
  }
  const std::size_t from = i;
  std::size_t taken = 0;
  while (i < s.size() && taken < count) {
    const std::size_t len = ValidSequenceLength(s, i);
    i += len ? len : 1;
    ++taken;
  }
  return std::string(s.substr(from, i - from));
}

// Never fails: a byte that begins no valid sequence is read as one Windows-1252 byte, so C3
// followed by "A" gives U+00C3 and then "A".
std::vector<char32_t> Utf8ToCodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = ValidSequenceLength(s, i);
    if (len) {
      out.push_back(DecodeAt(s, i, len));
      i += len;
    } else {
      out.push_back(Cp1252ByteToCodePoint(static_cast<unsigned char>(s[i])));
      ++i;
    }
  }
  return out;
}

namespace {

// The UTF-8 form of one code point, written at p; returns the end of it.
constexpr char* PutCodePoint(char* p, char32_t cp) {
  // Callers give four bytes of room. Each value from 0x10000 up takes four bytes, and surrogates
  // take three like any other value below 0x10000. Example: U+20AC gives E2 82 AC.
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// The UTF-8 form of each byte read as Windows-1252, made as the program is built.
struct TabelaCp1252 {
  // Three bytes suffice: Cp1252ByteToCodePoint yields values below 0x10000, which PutCodePoint
  // writes in at most three.
  char bytes[256][3];
  std::uint8_t tamanho[256];
};

// Run during compilation, since its result initialises a constexpr object; t{} zero-fills the rows
// first.
constexpr TabelaCp1252 MontarTabelaCp1252() {
  TabelaCp1252 t{};
  for (int b = 0; b < 256; ++b) {
    const char* fim = PutCodePoint(t.bytes[b], Cp1252ByteToCodePoint(static_cast<unsigned char>(b)));
    t.tamanho[b] = static_cast<std::uint8_t>(fim - t.bytes[b]);
  }
  return t;
}

// Views returned by Cp1252ByteToUtf8 point into this table and stay valid for the whole run.
constexpr TabelaCp1252 kTabelaCp1252 = MontarTabelaCp1252();

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// Text read from a database is mostly ASCII (the stored XML's Base64 wholly): a run
// of it is found, and narrowed, eight or sixteen units at a time.
std::size_t AsciiRun16(const char16_t* units, std::size_t from, std::size_t size) {
  std::size_t i = from;
#if defined(__SSE2__)
  // 0xFF80 keeps each bit of a unit from 0x80 up, so a lane is zero after the AND only when its
  // unit is ASCII.
  const __m128i alto = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 8 <= size; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    // cmpeq sets both bytes of each ASCII lane, so eight ASCII units give a mask of 0xFFFF;
    // anything else ends the wide loop and the scalar loop finds the exact end of the run.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, alto), _mm_setzero_si128())) != 0xFFFF) break;
  }
#endif
  while (i < size && units[i] < 0x80) ++i;
  return i - from;
}

// The same run written as its bytes at p as it is found; returns its length.
std::size_t NarrowAsciiRun(const char16_t* units, std::size_t from, std::size_t size, char* p) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i alto = _mm_set1_epi16(static_cast<short>(0xFF80));
  // Sixteen units are loaded as two vectors and ORed, so one test covers both; they are stored
  // only when all sixteen are ASCII.
  for (; i + 16 <= size; i += 16, p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
    const __m128i fora = _mm_and_si128(_mm_or_si128(a, b), alto);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(fora, _mm_setzero_si128())) != 0xFFFF) break;
    // packus saturates to unsigned bytes, which leaves each value below 0x80 as it is, writing
    // sixteen bytes at once.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < size && units[i] < 0x80; ++i) *p++ = static_cast<char>(units[i]);
  return i - from;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(PutCodePoint(bytes, cp) - bytes));
}

std::string CodePointToUtf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

std::string CodePointsToUtf8(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) AppendUtf8(out, cp);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // This is enough room: each input byte yields at most one unit, and only a four-byte sequence
  // yields two.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    const std::size_t len = ValidSequenceLength(utf8, i);
    char32_t cp;
    if (len) {
      cp = DecodeAt(utf8, i, len);
      i += len;
    } else {
      cp = Cp1252ByteToCodePoint(b);
      ++i;
    }
    // Example: U+1F600 less 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Two passes, the first for the exact size, so the text is written once into one
// block of its own size.
std::string Utf16ToUtf8(std::u16string_view utf16) {
  const char16_t* units = utf16.data();
  const std::size_t size = utf16.size();
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < size;) {
    const std::size_t ascii = AsciiRun16(units, i, size);
    bytes += ascii;
    i += ascii;
    if (i == size) break;
    const char32_t c = units[i++];
    // These counts must match what PutCodePoint writes in the second pass: two bytes below 0x800,
    // four for a pair, and three for anything else, lone surrogates included.
    if (c < 0x800) {
      bytes += 2;
    } else if (IsHighSurrogate(c) && i < size && IsLowSurrogate(units[i])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  // The size is exact, so the second pass writes through the raw pointer and never appends.
  std::string out(bytes, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < size;) {
    const std::size_t ascii = NarrowAsciiRun(units, i, size, p);
    p += ascii;
    i += ascii;
    if (i == size) break;
    char32_t c = units[i++];
    // A pair is joined only when its low surrogate follows, as in the first pass: D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (IsHighSurrogate(c) && i < size && IsLowSurrogate(units[i]))
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i++] - 0xDC00);
    p = PutCodePoint(p, c);
  }
  return out;
}

std::string_view Cp1252ByteToUtf8(unsigned char byte) {
  return {kTabelaCp1252.bytes[byte], kTabelaCp1252.tamanho[byte]};
}

// The first loop sums the table lengths, so out grows by a single resize however long bytes is.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  std::size_t tamanho = 0;
  for (const char c : bytes) tamanho += kTabelaCp1252.tamanho[static_cast<unsigned char>(c)];
  const std::size_t antes = out.size();
  out.resize(antes + tamanho);
  char* p = out.data() + antes;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    std::memcpy(p, kTabelaCp1252.bytes[b], kTabelaCp1252.tamanho[b]);
    p += kTabelaCp1252.tamanho[b];
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp1252AsUtf8(out, bytes);
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement) {
  std::string out;
  for (char32_t cp : Utf8ToCodePoints(utf8)) {
    // Code points below 0x80 and from 0xA0 to 0xFF are written as the same byte; any other is
    // looked up among the 32 high positions, where an empty entry stands for the C1 control of
    // that value.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    bool found = false;
    for (int k = 0; k < 32; ++k) {
      const char32_t mapped = kCp1252High[k] ? kCp1252High[k] : static_cast<char32_t>(0x80 + k);
      if (mapped == cp) {
        out += static_cast<char>(0x80 + k);
        found = true;
        break;
      }
    }
    if (!found) out += replacement;
  }
  return out;
}

std::string DecodeUtf8OrCp1252(std::string_view bytes) {
  // Valid input is copied once without decoding; otherwise each valid sequence is encoded again as
  // it was, and each other byte as its Windows-1252 character.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return CodePointsToUtf8(Utf8ToCodePoints(bytes));
}

std::string_view StripUtf8Bom(std::string_view s) {
  if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") return s.substr(3);
  return s;
}

// Both quote kinds are escaped, so the result fits an attribute in either quote; "&#39;" is read
// back by the numeric branch of XmlDecode.
std::string XmlEncode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    // semi is the first ";" anywhere after i; more than twelve bytes on, the "&" is kept as a
    // plain byte.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i];
      continue;
    }
    const std::string_view ent = s.substr(i + 1, semi - i - 1);
    std::string rep;
    if (ent == "amp") rep = "&";
    else if (ent == "lt") rep = "<";
    else if (ent == "gt") rep = ">";
    else if (ent == "quot") rep = "\"";
    else if (ent == "apos") rep = "'";
    else if (ent.size() >= 2 && ent[0] == '#') {
      // cp stays 0 when from_chars fails, and 0 is not permitido either.
      std::uint32_t cp = 0;
      const bool hex = ent[1] == 'x' || ent[1] == 'X';
      const std::string_view digits = ent.substr(hex ? 2 : 1);
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // A reference to a character XML cannot hold (NUL and other controls, a
      // surrogate, U+FFFE, U+FFFF) stays as written: decoded, it would cut or break
      // the text.
      const bool permitido = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
      // The whole run of digits must parse, so "&#12a;" stays as written, and so does "&#x;",
      // whose run is empty.
      if (ec == std::errc() && p == digits.data() + digits.size() && !digits.empty() && permitido)
        rep = CodePointToUtf8(cp);
    }
    // An empty rep means no entity was recognised: only the "&" is written, and the bytes after it
    // are copied one by one.
    if (rep.empty()) {
      out += s[i];
      continue;
    }
    out += rep;
    // With the loop's ++i, scanning resumes after the ";".
    i = semi;
  }
  return out;
}

bool TryStrToInt64(std::string_view s, std::int64_t& out) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  std::string_view v = t;
  bool neg = false;
  if (v[0] == '+' || v[0] == '-') {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  std::int64_t r = 0;
  // The sign was taken off first, so "-$10" gives -16; a lone "$" has size 1 and is rejected by
  // the decimal branch.
  if (v.size() > 1 && v[0] == '$') {  // "$" then hexadecimal digits
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(v.data() + 1, v.data() + v.size(), u, 16);
    if (ec != std::errc() || p != v.data() + v.size() || u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    r = static_cast<std::int64_t>(u);
  } else {
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), u, 10);
    if (ec != std::errc() || p != v.data() + v.size()) return false;
    // A negative decimal may reach INT64_MAX + 1, the magnitude of INT64_MIN, which is set apart
    // because negating it as int64 would overflow: "-9223372036854775808" gives INT64_MIN, while
    // "9223372036854775808" fails.
    if (neg ? u > static_cast<std::uint64_t>(INT64_MAX) + 1 : u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    if (neg) {
      out = u == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(u);
      return true;
    }
    r = static_cast<std::int64_t>(u);
  }
  out = neg ? -r : r;
  return true;
}

bool TryStrToInt(std::string_view s, int& out) {
  std::int64_t v;
  // The text is read as 64-bit and then checked against the int range, so "3000000000" fails
  // instead of wrapping.
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

std::int64_t StrToInt64(std::string_view s) {
  std::int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int StrToInt(std::string_view s) {
  int v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int StrToIntDef(std::string_view s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) {
  std::int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& out, char decimal_sep) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  // With another separator, a "." anywhere rejects the text, so "1.234,5" with "," fails instead
  // of being read with a thousands group; more than one separator still fails in from_chars.
  if (decimal_sep != '.') {
    if (t.find('.') != std::string::npos) return false;
    std::replace(t.begin(), t.end(), decimal_sep, '.');
  }
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars takes no leading "+", so it is skipped here, and a lone "+" fails.
  if (*b == '+') ++b;
  if (b == e) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
  // The whole text must parse, and inf and nan, which from_chars accepts, are rejected; out is
  // written only on success.
  if (ec != std::errc() || p != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloat(std::string_view s, char decimal_sep) {
  double v;
  if (!TryStrToFloat(s, v, decimal_sep))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view s, double def, char decimal_sep) {
  double v;
  return TryStrToFloat(s, v, decimal_sep) ? v : def;
}

}  // namespace base
