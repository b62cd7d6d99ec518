#pragma once
// Text helpers with the exact rules their callers rely on. Text is UTF-8 in
// std::string; "characters" below are Unicode code points unless a name says bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Removes every character at or below blank (control characters included) at both ends.
std::string Trim(std::string_view s);
// The same without a copy: a view of s without its leading and trailing blanks.
std::string_view TrimmedView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// The ASCII digits of a text, in order.
std::string SomenteNumeros(std::string_view s);
// The ASCII letters and digits of a text, in order.
std::string SomenteLetrasNumeros(std::string_view s);
bool IsAllDigits(std::string_view s);  // false for the empty text

// Pads to width characters or cuts to the first width characters.
std::string PadLeft(std::string_view s, int width, char fill = ' ');
std::string PadRight(std::string_view s, int width, char fill = ' ');
// Pads both sides (extra character on the right) or cuts to width.
std::string PadCenter(std::string_view s, int width, char fill = ' ');
// Number as decimal text padded with zeros on the left to width.
std::string IntToStrZero(std::int64_t value, int width);

// ASCII-only case mapping and comparison: bytes outside A-Z and a-z are left alone.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);
bool ContainsText(std::string_view s, std::string_view part);
bool StartsStr(std::string_view prefix, std::string_view s);
bool EndsStr(std::string_view suffix, std::string_view s);

// 1-based position of sub in s (bytes), 0 when absent; from is 1-based.
std::size_t Pos(std::string_view sub, std::string_view s, std::size_t from = 1);

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> Split(std::string_view s, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// Text between the first occurrence of start and the next occurrence of end; empty
// when either marker is missing.
std::string TextBetween(std::string_view s, std::string_view start, std::string_view end);
// Every line break (CR LF, CR or LF) as CR LF, and one after a last line that has
// none. Bytes are not decoded.
std::string CrlfLines(std::string_view s);
// The text without any CR or LF.
std::string RemoveLineBreaks(std::string_view s);

// UTF-8 code-point helpers.
bool IsValidUtf8(std::string_view s);
// Length of the valid UTF-8 sequence that begins at s[i] (a surrogate, an overlong
// form or a sequence cut by the end of s is none), or 0 when there is none; then
// `bons`, when given, is how many of the bytes from s[i] a valid sequence could begin
// with: s[i + bons] is the first byte none could hold there (at the end of s, the
// sequence is cut, and more bytes might make it whole).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, std::size_t* bons = nullptr);
std::size_t Utf8Length(std::string_view s);  // invalid bytes count one each
// Copy of count characters from the 1-based character position start.
std::string Utf8Copy(std::string_view s, std::size_t start, std::size_t count);
std::vector<char32_t> Utf8ToCodePoints(std::string_view s);
// The one writer of UTF-8: the code point's bytes appended to out (a surrogate is
// written as its own three bytes).
void AppendUtf8(std::string& out, char32_t cp);
std::string CodePointToUtf8(char32_t cp);
std::string CodePointsToUtf8(const std::vector<char32_t>& cps);
// UTF-16 <-> UTF-8. A surrogate pair joins into its character; a lone surrogate is
// kept as its own code point.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 <-> UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);
// The UTF-8 form of one byte read as Windows-1252, from a table made once.
std::string_view Cp1252ByteToUtf8(unsigned char byte);
// The bytes read as Windows-1252, appended to out in UTF-8 at once.
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);
// Characters outside Windows-1252 become replacement (default '?').
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');
// Reads text of unknown encoding: valid UTF-8 sequences are kept, every byte that
// is not part of one is taken as Windows-1252.
std::string DecodeUtf8OrCp1252(std::string_view bytes);
// Removes a leading UTF-8 byte-order mark.
std::string_view StripUtf8Bom(std::string_view s);

// XML entities.
std::string XmlEncode(std::string_view s);  // & < > " '
std::string XmlDecode(std::string_view s);  // named and numeric entities; a reference to a character XML forbids stays as written

// Integer conversions: the raising form throws EConvertError "'TEXT' is not a valid integer value".
std::int64_t StrToInt64(std::string_view s);
int StrToInt(std::string_view s);
bool TryStrToInt64(std::string_view s, std::int64_t& out);
bool TryStrToInt(std::string_view s, int& out);
int StrToIntDef(std::string_view s, int def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);

// Decimal conversions independent of the locale; decimal_sep is the one accepted.
bool TryStrToFloat(std::string_view s, double& out, char decimal_sep = '.');
double StrToFloat(std::string_view s, char decimal_sep = '.');
double StrToFloatDef(std::string_view s, double def, char decimal_sep = '.');

}  // namespace base
