#include "base/base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NFCE_BASE64_AVX2 1
#endif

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

// Bytes the block decoder may write past the end of what it decodes.
constexpr std::size_t kBlockSlack = 8;

#ifdef NFCE_BASE64_AVX2
// The alphabet's characters by their two nibbles: for each high nibble a bit naming
// the set of low nibbles that make a character of it, and for each low nibble the
// bits of the sets it is not in; a byte is of the alphabet when its two nibbles
// share no bit. Bytes above 127 have high nibbles of their own, with empty sets.
struct NibbleSets {
  std::array<char, 16> high{}, low{};
};
constexpr NibbleSets kNibbleSets = [] {
  NibbleSets t;
  std::array<unsigned, 8> sets{};
  std::size_t count = 0;
  for (unsigned h = 0; h < 16; ++h) {
    unsigned set = 0;
    for (unsigned l = 0; l < 16; ++l)
      if (kDecode[h * 16 + l] < 64) set |= 1u << l;
    std::size_t k = 0;
    while (k < count && sets[k] != set) ++k;
    if (k == count) sets.at(count++) = set;  // more than eight sets would not compile
    t.high[h] = static_cast<char>(1u << k);
  }
  for (unsigned l = 0; l < 16; ++l)
    for (std::size_t k = 0; k < count; ++k)
      if (!(sets[k] >> l & 1)) t.low[l] = static_cast<char>(t.low[l] | (1u << k));
  return t;
}();
// What to add to a character of the alphabet for its value, by its high nibble; "/"
// shares its nibble with "+" and is looked up one place lower.
constexpr std::array<char, 16> kNibbleOffsets = {
    0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a', 26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("avx2"))) inline __m256i BothLanes(const std::array<char, 16>& table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// An export decodes megabytes of Base64: 32 characters of the alphabet at a time
// go to 24 bytes in a handful of vector instructions. Decodes whole blocks, and the
// line ends and blanks between them, up to the first block holding anything else
// (padding, a stray character, a blank inside a group), and of that block the whole
// groups before it; when the line breaks of the bytes are to be dropped, a block
// whose bytes hold one is left to the caller's per-byte path. To be called between
// groups. Returns the characters taken; `o` moves past the bytes written, and up to
// kBlockSlack bytes beyond them are overwritten.
template <bool kDropLineBreaks>
__attribute__((target("avx2"))) std::size_t DecodeBlocksAvx2(const unsigned char* text, std::size_t size,
                                                             char*& o) {
  const __m256i nibble = _mm256_set1_epi8(0x0F), slash = _mm256_set1_epi8('/');
  const __m256i high_sets = BothLanes(kNibbleSets.high), low_sets = BothLanes(kNibbleSets.low);
  const __m256i offsets = BothLanes(kNibbleOffsets);
  const __m256i pair_weights = _mm256_set1_epi32(0x01400140), group_weights = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i front = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t taken = 0;
  while (size - taken >= 32) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + taken));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i outside = _mm256_and_si256(_mm256_shuffle_epi8(high_sets, high),
                                             _mm256_shuffle_epi8(low_sets, _mm256_and_si256(c, nibble)));
    const auto mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256())));
    const __m256i values =
        _mm256_add_epi8(c, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, slash))));
    // Four 6-bit values to one 24-bit number a lane, then its three bytes, first
    // character's bits first, packed to the front of the block.
    const __m256i lanes = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pair_weights), group_weights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, order), front);
    const std::size_t groups = mask == 0xFFFFFFFFu ? 8 : static_cast<std::size_t>(__builtin_ctz(~mask)) / 4;
    if (kDropLineBreaks) {
      const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')),
                                             _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
      const std::uint32_t written = (1u << (groups * 3)) - 1;
      if (static_cast<std::uint32_t>(_mm256_movemask_epi8(breaks)) & written) break;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), bytes);
    o += groups * 3;
    taken += groups * 4;
    if (groups < 8) {
      // Line ends between groups are skipped here, so text cut into lines of 76
      // stays on this path.
      std::size_t next = taken;
      while (next < size && kDecode[text[next]] == 64) ++next;
      if (next == taken) break;
      taken = next;
    }
  }
  return taken;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

// The one decoder: each byte is written and the cursor moves past it unless it is
// a line break to be dropped, so dropping costs no branch per byte.
template <bool kDropLineBreaks>
bool Decode(std::string_view text, std::string& out) {
  std::string bytes(text.size() / 4 * 3 + 3 + kBlockSlack, '\0');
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
#ifdef NFCE_BASE64_AVX2
  const bool blocks = HasAvx2();
#endif
  while (p < end) {
    // Whole groups of four between line ends, the bulk of the text, go at once: in
    // blocks where the processor has the instructions, then one group at a time
    // for at most a block's length before the blocks are tried again.
    if (n == 0) {
#ifdef NFCE_BASE64_AVX2
      if (blocks) p += DecodeBlocksAvx2<kDropLineBreaks>(p, static_cast<std::size_t>(end - p), o);
#endif
      const auto* const stop = end - p > 32 ? p + 32 : end;
      bool whole = true;
      while (stop - p >= 4) {
        const unsigned a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]], d = kDecode[p[3]];
        if ((a | b | c | d) >= 64) {
          whole = false;
          break;
        }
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
      if (whole && p == stop) continue;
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
