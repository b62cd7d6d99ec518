#include "base/json.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
  bool number_float(Json::number_float_t value, const std::string&) { return Put(value); }
  bool string(std::string& value) {
    Json* slot = Slot();
    if (!slot) return false;
    *slot = Json(std::move(value));
    return Charge(sizeof(Json::string_t) + kBloco + HeapOf(slot->get_ref<const std::string&>()));
  }
  bool binary(Json::binary_t& value) {
    const std::uint64_t bytes = sizeof(Json::binary_t) + kBloco + value.size() + kBloco;
    return Put(std::move(value)) && Charge(bytes);
  }
  bool start_object(std::size_t) { return Open(Json::value_t::object); }
  bool start_array(std::size_t) { return Open(Json::value_t::array); }
  bool end_object() {
    if (!MergeRepeatedNames(open_.back()->get_ref<Json::object_t&>())) return false;
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  // Appended as it comes: a name that comes again is merged once the object is whole.
  bool key(std::string& name) {
    JsonMembers& members = open_.back()->get_ref<Json::object_t&>();
    // Places are counted in 32 bits: a text of more members would take hundreds of
    // gigabytes parsed.
    if ((limites_.membros != 0 && members.size() >= limites_.membros) || members.size() >= UINT32_MAX)
      return Fail(Falha::kMembros);
    if (!Room(members)) return false;
    members.emplace_back(std::move(name), nullptr);
    leitura_.maior_objeto = std::max<std::uint64_t>(leitura_.maior_objeto, members.size());
    member_ = &members.back().second;
    return Charge(HeapOf(members.back().first));
  }
  template <typename Failure>
  bool parse_error(std::size_t position, const std::string&, const Failure&) {
    leitura_.byte = position;
    return Fail(Falha::kTexto);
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
  // Where the next value goes: the root, the end of the open array, or the member whose
  // name came last; null once a bound refused it. Nothing is added to a container while
  // one inside it is open, so the places kept stay where they are.
  Json* Slot() {
    if (open_.empty()) return &root_;
    Json& container = *open_.back();
    if (!container.is_array()) return member_;
    auto& elements = container.get_ref<Json::array_t&>();
    if (!Room(elements) || !Charge(limites_.custo_elemento)) return nullptr;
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
    Json* slot = Slot();
    if (!slot || !Charge((kind == Json::value_t::array ? sizeof(Json::array_t) : sizeof(Json::object_t)) + kBloco))
      return false;
    *slot = Json(kind);
    open_.push_back(slot);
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
  std::vector<Json*> open_;  // the arrays and objects being read, innermost last
  Json* member_ = nullptr;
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
  if (!Json::sax_parse(text, &builder)) {
    if (out.falha == LeituraJson::Falha::kNenhuma) out.falha = LeituraJson::Falha::kTexto;
    return Json(Json::value_t::discarded);
  }
  return value;
}

}  // namespace base
