#pragma once
// JSON text read into a value: the one parse of the program's own files (the settings,
// the NSU store) and of the cloud service's answers. Its time grows in proportion to
// the text whatever its members, it never nests deeper than kMaxJsonDepth, each string
// takes its own length and no more, and, when asked, it keeps bounds of members and of
// memory as the value is built.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

using Json = nlohmann::ordered_json;

// Nesting that no file or answer comes near; deeper text is refused, since writing and
// walking a value go one level of the call stack per level of nesting.
inline constexpr int kMaxJsonDepth = 100;

// What the reader of a value makes of the elements of its arrays, told by where they
// stand: a reader of models knows which members hold a list of models and what each
// model takes. A place (Lugar) is the map's own handle; null is a place the map knows
// nothing of, whose elements cost LimitesJson::custo_elemento.
class MapaCustos {
 public:
  using Lugar = const void*;
  virtual ~MapaCustos() = default;
  // The place of the whole value.
  virtual Lugar Raiz() const = 0;
  // The place of the value of the member `nome` of an object that stands at `objeto`.
  virtual Lugar Membro(Lugar objeto, std::string_view nome) const = 0;
  // The place of the elements of an array that stands at `array`.
  virtual Lugar Elemento(Lugar array) const = 0;
  // What each element of an array that stands at `array` costs.
  virtual std::uint64_t CustoElemento(Lugar array) const = 0;
};

// Bounds of a parse beside the text's own; 0 leaves one unbounded.
struct LimitesJson {
  // What building the value may count at its most (LeituraJson::memoria).
  std::uint64_t memoria = 0;
  // The members of one object, a name that comes again counted each time.
  std::uint64_t membros = 0;
  // Counted beside each element of an array, at any depth: what the reader of the
  // value makes of each (a model, say), so that it is bounded with the value.
  std::uint64_t custo_elemento = 0;
  // Counted again for each byte of each string value (names aside), this many times:
  // the copies its reader makes while the value is held (a model's field, say).
  std::uint64_t copias_texto = 0;
  // Where given, what each element of an array costs where the map knows its place
  // (not owned; it must outlive the parse).
  const MapaCustos* custos = nullptr;
};

// How a parse went, and what it counted.
struct LeituraJson {
  enum class Falha {
    kNenhuma,
    kTexto,         // not JSON, or it holds a NUL byte
    kProfundidade,  // it nests deeper than kMaxJsonDepth
    kMembros,       // an object of more members than LimitesJson::membros
    kMemoria,       // building it would count past LimitesJson::memoria
  };
  Falha falha = Falha::kNenhuma;
  // Of kTexto: the byte the parse stopped at, counted from 1 as the library counts it.
  std::size_t byte = 0;
  // The memory the value held at its most while it was built: every array's and
  // object's buffer at its capacity (while one grows, the old and the new), every
  // node and string kept on the heap, LimitesJson::copias_texto more of each string
  // value's bytes, and what each element of an array costs (LimitesJson::custos, else
  // LimitesJson::custo_elemento). Of a value refused for kMemoria, with what would have
  // taken it past the bound (a string is refused before it is made).
  std::uint64_t memoria = 0;
  // The members of the largest object met, a name that came again counted each time.
  std::uint64_t maior_objeto = 0;
  // How many times a member's name was compared with another's while the names that
  // come again in an object were found: at most 15 for each member read, whatever the
  // names (but for names whose hashes, under a key drawn for the process, collide).
  std::uint64_t comparacoes = 0;
};

// Parses outside text: a discarded value (is_discarded()) for text refused (see
// LeituraJson::Falha), never an exception. A name that comes again in an object keeps
// its first place and takes its last value, as the library's own parse gives it.
Json ParseJson(std::string_view text, LeituraJson* leitura = nullptr, const LimitesJson& limites = {});

}  // namespace base
