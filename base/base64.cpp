#include "base/base64.h"

#include <array>
#include <cstdint>

#include "base/exceptions.h"

namespace base {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding table: 0..63 for the alphabet, 64 for characters skipped between
// groups (line ends and blanks), 255 for everything else.
constexpr std::array<unsigned char, 256> kDecode = [] {
  std::array<unsigned char, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  for (unsigned char c : {'\r', '\n', ' ', '\t'}) t[c] = 64;
  return t;
}();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string EncodeBase64Lines(std::string_view bytes) {
  const std::string one = EncodeBase64(bytes);
  std::string out;
  out.reserve(one.size() + one.size() / 76 * 2);
  for (std::size_t i = 0; i < one.size(); i += 76) {
    if (i) out += "\r\n";
    out.append(one, i, 76);
  }
  return out;
}

namespace {

// The one decoder: each byte is written and the cursor moves past it unless it is
// a line break to be dropped, so dropping costs no branch per byte.
template <bool kDropLineBreaks>
bool Decode(std::string_view text, std::string& out) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  char* o = bytes.data();
  const auto emit = [&o](unsigned v) {
    const char c = static_cast<char>(v & 0xFF);
    *o = c;
    o += !kDropLineBreaks || (c != '\r' && c != '\n');
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::uint32_t acc = 0;
  int n = 0, pad = 0;
  while (p < end) {
    // Whole groups of four between line ends, the bulk of the text, go at once.
    if (n == 0) {
      while (end - p >= 4) {
        const unsigned a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
        if ((a | b | c | d) >= 64) break;
        const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
        const auto b0 = static_cast<char>(v >> 16), b1 = static_cast<char>(v >> 8), b2 = static_cast<char>(v);
        // Line breaks are rare: the three bytes go out at once unless one is.
        if (kDropLineBreaks &&
            (b0 == '\r' || b0 == '\n' || b1 == '\r' || b1 == '\n' || b2 == '\r' || b2 == '\n')) {
          emit(v >> 16);
          emit(v >> 8);
          emit(v);
        } else {
          o[0] = b0;
          o[1] = b1;
          o[2] = b2;
          o += 3;
        }
        p += 4;
      }
      if (p == end) break;
    }
    const unsigned char c = *p++;
    const unsigned char v = kDecode[c];
    if (v < 64) {
      if (pad) return false;  // data after the padding
      acc = (acc << 6) | v;
      if (++n == 4) {
        emit(acc >> 16);
        emit(acc >> 8);
        emit(acc);
        acc = 0;
        n = 0;
      }
    } else if (v == 64) {
      continue;
    } else if (c == '=' && n >= 2 && n + pad < 4) {
      ++pad;
    } else {
      return false;
    }
  }
  if (pad && n + pad != 4) return false;
  if (n == 1) return false;
  if (n == 2) emit(acc >> 4);
  if (n == 3) {
    emit(acc >> 10);
    emit(acc >> 2);
  }
  bytes.resize(static_cast<std::size_t>(o - bytes.data()));
  out = std::move(bytes);
  return true;
}

}  // namespace

bool TryDecodeBase64(std::string_view text, std::string& out) { return Decode<false>(text, out); }

bool TryDecodeBase64DroppingLineBreaks(std::string_view text, std::string& out) { return Decode<true>(text, out); }

std::string DecodeBase64Lenient(std::string_view text) {
  std::string out;
  if (TryDecodeBase64(text, out)) return out;
  out.clear();
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    const unsigned char v = kDecode[static_cast<unsigned char>(c)];
    if (v == 64) continue;
    if (v > 64) break;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  if (!TryDecodeBase64(text, out)) throw EConvertError("Invalid Base64 text");
  return out;
}

}  // namespace base
