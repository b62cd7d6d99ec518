#include "base/base64.h"

#include <array>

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

bool TryDecodeBase64(std::string_view text, std::string& out) {
  std::string result;
  result.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0, count = 0, pad = 0;
  for (char c : text) {
    const unsigned char v = kDecode[static_cast<unsigned char>(c)];
    if (v < 64) {
      if (pad) return false;  // data after padding
      acc = (acc << 6) | v;
      bits += 6;
      ++count;
      if (bits >= 8) {
        bits -= 8;
        result += static_cast<char>((acc >> bits) & 0xFF);
      }
    } else if (v == 64) {
      continue;
    } else if (c == '=') {
      ++pad;
      ++count;
    } else {
      return false;
    }
  }
  if (pad > 2) return false;
  if (pad && count % 4 != 0) return false;
  if (!pad && count % 4 == 1) return false;
  out = std::move(result);
  return true;
}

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
