#include "base/json.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

// SipHash-1-3 of a text under a key drawn once per process: the member names of an
// object are the text's to choose, and under a hash known beforehand names made to
// collide would have to be compared each with all the others.
class NameHash {
 public:
  NameHash() {
    std::random_device source;
    for (auto& half : key_) half = (std::uint64_t{source()} << 32) ^ source();
  }

  std::uint64_t operator()(std::string_view text) const {
    std::uint64_t v0 = key_[0] ^ 0x736f6d6570736575ULL, v1 = key_[1] ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = key_[0] ^ 0x6c7967656e657261ULL, v3 = key_[1] ^ 0x7465646279746573ULL;
    const auto round = [&] {
      v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
      v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
      v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
      v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    };
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
      const std::uint64_t word = Little(text.substr(i, 8));
      v3 ^= word;
      round();
      v0 ^= word;
    }
    const std::uint64_t last = Little(text.substr(whole)) | (std::uint64_t{text.size()} << 56);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }

 private:
  // Up to eight bytes as a little-endian number.
  static std::uint64_t Little(std::string_view bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return word;
  }
  std::uint64_t key_[2];
};

// An object's members as the vector they are kept in: the object's own operator[]
// takes a name.
using JsonMembers = Json::object_t::Container;
using Falha = LeituraJson::Falha;

// What a block of the heap takes beside the bytes asked for: its header and rounding.
constexpr std::uint64_t kBloco = 16;

// The heap a string holds beside its own bytes: none while its text fits inside it.
std::uint64_t HeapOf(const std::string& text) {
  const auto own = reinterpret_cast<std::uintptr_t>(&text), data = reinterpret_cast<std::uintptr_t>(text.data());
  if (data >= own && data < own + sizeof text) return 0;
  return text.capacity() + 1 + kBloco;
}

// Builds the value the library's own parse builds, a name that comes again in an object
// keeping its first place and taking its last value, in time that grows with the text:
// a member is appended as it comes, and the names that came again are merged once
// their object is whole (the library's object would seek each name among all those
// before it). The memory the value takes is counted as it grows, and the bounds asked
// for are kept before anything past them is made.
class Builder {
 public:
  Builder(Json& root, const LimitesJson& limites, LeituraJson& leitura)
      : root_(root), limites_(limites), leitura_(leitura) {}

  bool null() { return Put(nullptr); }
  bool boolean(bool value) { return Put(value); }
  bool number_integer(Json::number_integer_t value) { return Put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Put(value); }
  bool number_float(Json::number_float_t value) { return Put(value); }
  bool string(std::string&& value) {
    Json* slot = Slot();
    if (!slot) return false;
    const std::uint64_t copies = limites_.copias_texto * value.size();
    *slot = Json(std::move(value));
    return Charge(sizeof(Json::string_t) + kBloco + HeapOf(slot->get_ref<const std::string&>()) + copies);
  }
  bool start_object() { return Open(Json::value_t::object); }
  bool start_array() { return Open(Json::value_t::array); }
  bool end_object() {
    if (!MergeRepeatedNames(open_.back().value->get_ref<Json::object_t&>())) return false;
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  // Appended as it comes: a name that comes again is merged once the object is whole.
  bool key(std::string&& name) {
    Aberto& object = open_.back();
    JsonMembers& members = object.value->get_ref<Json::object_t&>();
    // Places are counted in 32 bits: a text of more members would take hundreds of
    // gigabytes parsed.
    if ((limites_.membros != 0 && members.size() >= limites_.membros) || members.size() >= UINT32_MAX)
      return Fail(Falha::kMembros);
    if (!Room(members)) return false;
    member_place_ = object.place && limites_.custos ? limites_.custos->Membro(object.place, name) : nullptr;
    members.emplace_back(std::move(name), nullptr);
    leitura_.maior_objeto = std::max<std::uint64_t>(leitura_.maior_objeto, members.size());
    member_ = &members.back().second;
    return Charge(HeapOf(members.back().first));
  }
  // Whether a string of `length` bytes, a value's or a name's, may still be made: the
  // bound is kept before its bytes are, not after.
  bool fits(std::uint64_t length, bool name) {
    const std::uint64_t heap = length < sizeof(std::string) ? 0 : length + 1 + kBloco;
    const std::uint64_t bytes = name ? heap : sizeof(Json::string_t) + kBloco + heap + limites_.copias_texto * length;
    if (limites_.memoria == 0 || atual_ + bytes <= limites_.memoria) return true;
    leitura_.memoria = std::max(leitura_.memoria, atual_ + bytes);
    return Fail(Falha::kMemoria);
  }
  // Not JSON: `position` is the byte it stopped at, counted from 1.
  void parse_error(std::size_t position) {
    leitura_.byte = position;
    Fail(Falha::kTexto);
  }

 private:
  bool Fail(Falha falha) {
    leitura_.falha = falha;
    return false;
  }
  // Counts bytes the value takes from now on; false, the parse refused, once they go
  // past the bound.
  bool Charge(std::uint64_t bytes) {
    atual_ += bytes;
    leitura_.memoria = std::max(leitura_.memoria, atual_);
    return limites_.memoria == 0 || atual_ <= limites_.memoria ? true : Fail(Falha::kMemoria);
  }
  void Release(std::uint64_t bytes) { atual_ -= bytes; }
  // Room for one more in the buffer, which doubles as the library's would: the new one
  // is counted while the old one is moved from.
  template <typename Vector>
  bool Room(Vector& items) {
    if (items.size() < items.capacity()) return true;
    const std::size_t before = items.capacity(), after = before == 0 ? 1 : 2 * before;
    constexpr std::uint64_t kItem = sizeof(typename Vector::value_type);
    if (!Charge(after * kItem + kBloco)) return false;
    items.reserve(after);
    if (before != 0) Release(before * kItem + kBloco);
    return true;
  }
  // An array or object being read, with its place in the map of costs (null when there
  // is none, or it knows nothing of it) and, of an array, what each element costs.
  struct Aberto {
    Json* value;
    MapaCustos::Lugar place;
    std::uint64_t element_cost;
  };

  // The place in the map of the next value.
  MapaCustos::Lugar NextPlace() const {
    if (!limites_.custos) return nullptr;
    if (open_.empty()) return limites_.custos->Raiz();
    const Aberto& container = open_.back();
    if (!container.value->is_array()) return member_place_;
    return container.place ? limites_.custos->Elemento(container.place) : nullptr;
  }
  // Where the next value goes: the root, the end of the open array, or the member whose
  // name came last; null once a bound refused it. Nothing is added to a container while
  // one inside it is open, so the places kept stay where they are.
  Json* Slot() {
    if (open_.empty()) return &root_;
    const Aberto& container = open_.back();
    if (!container.value->is_array()) return member_;
    auto& elements = container.value->get_ref<Json::array_t&>();
    if (!Room(elements) || !Charge(container.element_cost)) return nullptr;
    elements.emplace_back();
    return &elements.back();
  }
  template <typename T>
  bool Put(T&& value) {
    Json* slot = Slot();
    if (!slot) return false;
    *slot = Json(std::forward<T>(value));
    return true;
  }
  bool Open(Json::value_t kind) {
    if (open_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return Fail(Falha::kProfundidade);
    const MapaCustos::Lugar place = NextPlace();
    Json* slot = Slot();
    if (!slot || !Charge((kind == Json::value_t::array ? sizeof(Json::array_t) : sizeof(Json::object_t)) + kBloco))
      return false;
    *slot = Json(kind);
    std::uint64_t element_cost = limites_.custo_elemento;
    if (kind == Json::value_t::array && place) element_cost = limites_.custos->CustoElemento(place);
    open_.push_back({slot, place, element_cost});
    return true;
  }
  // Gives a name that came more than once in the object what the library's own parse
  // gives it: its first place, its last value. Its members are sorted by the hash of
  // their names, so that the same names meet in one pass.
  bool MergeRepeatedNames(JsonMembers& members);
  // Of each member whose name came before it, the place where it first came (kFirst
  // for the others); empty when every name came once.
  bool FindRepeated(const JsonMembers& members, std::vector<std::uint32_t>& first_place);

  Json& root_;
  const LimitesJson& limites_;
  LeituraJson& leitura_;
  std::vector<Aberto> open_;  // the arrays and objects being read, innermost last
  Json* member_ = nullptr;
  MapaCustos::Lugar member_place_ = nullptr;
  std::uint64_t atual_ = 0;  // the memory counted now
};

constexpr std::uint32_t kFirst = UINT32_MAX;

bool Builder::FindRepeated(const JsonMembers& members, std::vector<std::uint32_t>& first_place) {
  const std::size_t count = members.size();
  const auto same = [&](std::size_t a, std::size_t b) {
    ++leitura_.comparacoes;
    return members[a].first == members[b].first;
  };
  const auto repeated = [&](std::size_t place, std::size_t first) {
    if (first_place.empty()) first_place.assign(count, kFirst);
    first_place[place] = static_cast<std::uint32_t>(first);
  };
  constexpr std::size_t kFew = 16;  // compared pairwise as fast as they are hashed
  if (count <= kFew) {
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (same(j, i)) {
          repeated(i, j);
          break;
        }
      }
    }
    return true;
  }
  static const NameHash hash;
  using Order = std::pair<std::uint64_t, std::uint32_t>;
  const std::uint64_t order_bytes = count * sizeof(Order) + kBloco;
  if (!Charge(order_bytes)) return false;
  std::vector<Order> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = {hash(members[i].first), i};
  std::sort(order.begin(), order.end());
  for (std::size_t run = 0, end = 0; run < count; run = end) {
    end = run + 1;
    while (end < count && order[end].first == order[run].first) ++end;
    // The names of one hash, mostly one name, in the order of their places.
    for (std::size_t i = run + 1; i < end; ++i) {
      for (std::size_t j = run; j < i; ++j) {
        if (same(order[j].second, order[i].second)) {
          repeated(order[i].second, order[j].second);
          break;
        }
      }
    }
  }
  Release(order_bytes);
  return true;
}

bool Builder::MergeRepeatedNames(JsonMembers& members) {
  const std::size_t count = members.size();
  if (count < 2) return true;
  std::vector<std::uint32_t> first_place;
  if (!FindRepeated(members, first_place)) return false;
  if (first_place.empty()) return true;
  // The places and the members kept, beside those read, while they are moved.
  const std::uint64_t moved_bytes = count * (sizeof(std::uint32_t) + sizeof(JsonMembers::value_type)) + 2 * kBloco;
  if (!Charge(moved_bytes)) return false;
  JsonMembers kept;
  kept.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // In the order of the places, so that the first place is left with the last value.
    if (first_place[i] != kFirst) members[first_place[i]].second = std::move(members[i].second);
  }
  for (std::size_t i = 0; i < count; ++i)
    if (first_place[i] == kFirst) kept.emplace_back(std::move(members[i]));
  const std::uint64_t read_bytes = members.capacity() * sizeof(JsonMembers::value_type) + kBloco;
  members.swap(kept);
  Release(moved_bytes - count * sizeof(JsonMembers::value_type) - kBloco + read_bytes);
  return true;
}

// Reads JSON text as the JSON library's own parse reads it, value for value and refusal
// for refusal, and tells the byte it stopped at as that parse counts them (the end of
// the text is read as one byte more); but each string is made once, in a buffer of its
// own length, where that parse holds it twice in buffers that double as they grow.
class Parser {
 public:
  Parser(std::string_view text, Builder& builder) : text_(text), builder_(builder) {}

  // False when the text is not JSON (told to the builder) or the builder refused it.
  bool Parse() {
    token_ = Scan();
    if (!ParseValue()) return false;
    token_ = Scan();
    if (token_ == Token::kRefused) return false;
    if (token_ != Token::kEnd) return Refuse();
    return true;
  }

 private:
  enum class Token {
    kBeginArray,
    kEndArray,
    kBeginObject,
    kEndObject,
    kNameSeparator,
    kValueSeparator,
    kTrue,
    kFalse,
    kNull,
    kString,
    kUnsigned,
    kInteger,
    kFloat,
    kEnd,
    kError,
    kRefused,  // a string the builder has no room for
  };

  // The byte the parse stands at after the last token, counted from 1: past the last
  // byte of the token (the text's end counts one), or, of a token that is not JSON, the
  // byte where that showed.
  std::size_t Position() const {
    if (token_ == Token::kError) return error_at_;
    if (token_ == Token::kEnd) return end_at_;
    return next_;
  }
  bool Refuse() {
    builder_.parse_error(Position());
    return false;
  }
  Token Error(std::size_t at) {
    error_at_ = at;
    return Token::kError;
  }
  // The byte at `i` as a number, or -1 past the end.
  int At(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1; }
  // Where a byte read at `i` was found wrong: past the end, the end counts.
  std::size_t Wrong(std::size_t i) const { return i < text_.size() ? i + 1 : text_.size() + 1; }

  // name: a member's name may come (a string read is then a name).
  Token Scan(bool name = false) {
    expecting_name_ = name;
    if (first_) {
      first_ = false;
      // A byte order mark may begin the text, whole.
      if (At(0) == 0xEF) {
        if (At(1) != 0xBB) return Error(Wrong(1));
        if (At(2) != 0xBF) return Error(Wrong(2));
        next_ = 3;
      }
    }
    while (next_ < text_.size() &&
           (text_[next_] == ' ' || text_[next_] == '\t' || text_[next_] == '\n' || text_[next_] == '\r')) {
      ++next_;
    }
    if (next_ >= text_.size()) {
      end_at_ = text_.size() + 1;
      return Token::kEnd;
    }
    const char c = text_[next_++];
    switch (c) {
      case '[':
        return Token::kBeginArray;
      case ']':
        return Token::kEndArray;
      case '{':
        return Token::kBeginObject;
      case '}':
        return Token::kEndObject;
      case ':':
        return Token::kNameSeparator;
      case ',':
        return Token::kValueSeparator;
      case 't':
        return Literal("rue", Token::kTrue);
      case 'f':
        return Literal("alse", Token::kFalse);
      case 'n':
        return Literal("ull", Token::kNull);
      case '"':
        return String();
      case '\0':  // the library's parse takes a NUL byte for the end
        end_at_ = next_;
        return Token::kEnd;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return Number();
        return Error(next_);
    }
  }

  Token Literal(std::string_view rest, Token token) {
    for (const char expected : rest) {
      if (At(next_) != static_cast<unsigned char>(expected)) return Error(Wrong(next_));
      ++next_;
    }
    return token;
  }

  static bool Digit(int c) { return c >= '0' && c <= '9'; }
  static int Hex(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  Token Number() {
    const std::size_t start = next_ - 1;
    std::size_t i = start;
    bool negative = false, integral = true;
    if (text_[i] == '-') {
      negative = true;
      ++i;
      if (!Digit(At(i))) return Error(Wrong(i));
    }
    if (text_[i] == '0') {
      ++i;
    } else {
      while (Digit(At(i))) ++i;
    }
    if (At(i) == '.') {
      integral = false;
      ++i;
      if (!Digit(At(i))) return Error(Wrong(i));
      while (Digit(At(i))) ++i;
    }
    if (At(i) == 'e' || At(i) == 'E') {
      integral = false;
      ++i;
      if (At(i) == '+' || At(i) == '-') {
        ++i;
        if (!Digit(At(i))) return Error(Wrong(i));
      } else if (!Digit(At(i))) {
        return Error(Wrong(i));
      }
      while (Digit(At(i))) ++i;
    }
    next_ = i;
    const std::string_view token = text_.substr(start, i - start);
    if (integral) {
      // The magnitude, unless it is past what an integer of its sign holds.
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char d : token.substr(negative ? 1 : 0)) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) {
          fits = false;
          break;
        }
        magnitude = magnitude * 10 + digit;
      }
      if (fits && !negative) {
        unsigned_ = magnitude;
        return Token::kUnsigned;
      }
      if (fits && magnitude <= std::uint64_t{1} << 63) {
        integer_ = magnitude == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        return Token::kInteger;
      }
    }
    // As the C library reads it, whatever the locale: a number past a double's range
    // comes out infinite, which is no JSON.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string digits(token);
    float_ = strtod_l(digits.c_str(), nullptr, c_locale);
    return Token::kFloat;
  }

  // After the opening quote: the string's bytes are checked, and what they hold
  // measured, before the string is made at that length and filled.
  Token String() {
    std::size_t i = next_, length = 0;
    while (true) {
      const int c = At(i);
      if (c == -1) return Error(Wrong(i));
      if (c == '"') break;
      if (c == '\\') {
        const int escaped = At(i + 1);
        switch (escaped) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            ++length;
            i += 2;
            continue;
          case 'u':
            break;
          default:
            return Error(Wrong(i + 1));
        }
        int code = 0;
        if (!CodeUnit(i + 2, code)) return Token::kError;
        i += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (At(i) != '\\') return Error(Wrong(i));
          if (At(i + 1) != 'u') return Error(Wrong(i + 1));
          int low = 0;
          if (!CodeUnit(i + 2, low)) return Token::kError;
          i += 6;
          if (low < 0xDC00 || low > 0xDFFF) return Error(i);
          length += 4;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          return Error(i);
        } else {
          length += code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
        }
        continue;
      }
      if (c < 0x20) return Error(i + 1);
      if (c < 0x80) {
        ++length;
        ++i;
        continue;
      }
      const std::size_t bytes = Utf8Sequence(i);
      if (bytes == 0) return Token::kError;
      length += bytes;
      i += bytes;
    }
    const std::size_t end = i;
    if (!builder_.fits(length, expecting_name_)) return Token::kRefused;
    string_ = std::string();
    string_.reserve(length);
    for (i = next_; i < end;) {
      if (text_[i] != '\\') {
        std::size_t run = i;
        while (run < end && text_[run] != '\\') ++run;
        string_.append(text_, i, run - i);
        i = run;
        continue;
      }
      const char escaped = text_[i + 1];
      i += 2;
      switch (escaped) {
        case 'b':
          string_ += '\b';
          continue;
        case 'f':
          string_ += '\f';
          continue;
        case 'n':
          string_ += '\n';
          continue;
        case 'r':
          string_ += '\r';
          continue;
        case 't':
          string_ += '\t';
          continue;
        case 'u':
          break;
        default:  // '"', '\\', '/'
          string_ += escaped;
          continue;
      }
      int code = 0;
      CodeUnit(i, code);
      i += 4;
      if (code >= 0xD800 && code <= 0xDBFF) {
        int low = 0;
        CodeUnit(i + 2, low);
        i += 6;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      AppendUtf8(string_, static_cast<char32_t>(code));
    }
    next_ = end + 1;
    return Token::kString;
  }

  // The four hex digits from `i` as a code unit; false, the error told, when one is
  // not a hex digit.
  bool CodeUnit(std::size_t i, int& code) {
    code = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = Hex(At(i + k));
      if (digit < 0) {
        Error(Wrong(i + k));
        return false;
      }
      code = code * 16 + digit;
    }
    return true;
  }

  // The length of the UTF-8 sequence that begins at `i`, checked as the library checks
  // it (no overlong form, no surrogate, nothing past U+10FFFF); 0, the error told at the
  // first byte that cannot stand where it does, when it is not one.
  std::size_t Utf8Sequence(std::size_t i) {
    std::size_t bons = 0;
    const std::size_t bytes = Utf8SequenceLength(text_, i, &bons);
    if (bytes == 0) Error(Wrong(i + bons));
    return bytes;
  }

  // A value from the token read, with every array and object in it; what comes after
  // it is read by the caller. Nesting is kept on a stack of its own (true: an array),
  // so that no depth of the text reaches the call stack.
  bool ParseValue() {
    std::vector<bool> open;
    bool closed = false;  // a container was just closed: what follows it is read next
    while (true) {
      if (!closed) {
        switch (token_) {
          case Token::kBeginObject:
            if (!builder_.start_object()) return false;
            token_ = Scan(true);
            if (token_ == Token::kEndObject) {
              if (!builder_.end_object()) return false;
              break;
            }
            if (!Member()) return false;
            open.push_back(false);
            continue;
          case Token::kBeginArray:
            if (!builder_.start_array()) return false;
            token_ = Scan();
            if (token_ == Token::kEndArray) {
              if (!builder_.end_array()) return false;
              break;
            }
            open.push_back(true);
            continue;
          case Token::kFloat:
            if (!std::isfinite(float_)) return Refuse();
            if (!builder_.number_float(float_)) return false;
            break;
          case Token::kFalse:
            if (!builder_.boolean(false)) return false;
            break;
          case Token::kTrue:
            if (!builder_.boolean(true)) return false;
            break;
          case Token::kNull:
            if (!builder_.null()) return false;
            break;
          case Token::kInteger:
            if (!builder_.number_integer(integer_)) return false;
            break;
          case Token::kUnsigned:
            if (!builder_.number_unsigned(unsigned_)) return false;
            break;
          case Token::kString:
            if (!builder_.string(std::move(string_))) return false;
            break;
          case Token::kRefused:
            return false;
          default:
            return Refuse();
        }
      }
      closed = false;
      if (open.empty()) return true;
      token_ = Scan();
      if (open.back()) {
        if (token_ == Token::kValueSeparator) {
          token_ = Scan();
          continue;
        }
        if (token_ != Token::kEndArray) return Refuse();
        if (!builder_.end_array()) return false;
      } else {
        if (token_ == Token::kValueSeparator) {
          token_ = Scan(true);
          if (!Member()) return false;
          continue;
        }
        if (token_ != Token::kEndObject) return Refuse();
        if (!builder_.end_object()) return false;
      }
      open.pop_back();
      closed = true;
    }
  }

  // A member's name and separator, from its name's token; the token of its value read.
  bool Member() {
    if (token_ == Token::kRefused) return false;
    if (token_ != Token::kString) return Refuse();
    if (!builder_.key(std::move(string_))) return false;
    token_ = Scan();
    if (token_ != Token::kNameSeparator) return Refuse();
    token_ = Scan();
    return true;
  }

  std::string_view text_;
  Builder& builder_;
  bool first_ = true;
  bool expecting_name_ = false;  // the token to read is a member's name
  std::size_t next_ = 0;  // the next byte to read
  std::size_t error_at_ = 0, end_at_ = 0;
  Token token_ = Token::kEnd;
  std::string string_;
  std::uint64_t unsigned_ = 0;
  std::int64_t integer_ = 0;
  double float_ = 0;
};

}  // namespace

Json ParseJson(std::string_view text, LeituraJson* leitura, const LimitesJson& limites) {
  LeituraJson local;
  LeituraJson& out = leitura ? *leitura : local;
  out = LeituraJson{};
  // The parser takes a NUL byte for the end of the text, so text cut short by one would
  // pass for whole; JSON has no NUL outside an escape.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    out.falha = LeituraJson::Falha::kTexto;
    out.byte = nul + 1;
    return Json(Json::value_t::discarded);
  }
  Json value;
  Builder builder(value, limites, out);
  if (!Parser(text, builder).Parse()) {
    if (out.falha == LeituraJson::Falha::kNenhuma) out.falha = LeituraJson::Falha::kTexto;
    return Json(Json::value_t::discarded);
  }
  return value;
}

}  // namespace base
