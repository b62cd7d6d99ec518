#include "base/base64.h"

#include "base/exceptions.h"

namespace base {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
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
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      ++count;
      continue;
    }
    if (pad) return false;  // data after padding
    const int v = Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      result += static_cast<char>((acc >> bits) & 0xFF);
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
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    const int v = Value(c);
    if (v < 0) break;
    acc = (acc << 6) | static_cast<unsigned>(v);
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
