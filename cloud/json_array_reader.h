#pragma once
// Reads a JSON array answer as it arrives (see IGBBodySink): each element, once
// whole, is decoded from the answer's charset, parsed and handed on, and only its
// text is held meanwhile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/models/json_mapping.h"
#include "cloud/rest.h"

// What an element of an array counts besides its text where it is not known what it
// makes: the note, the largest model a list brings, is 1.4 KB before any of its
// members is filled, and an item of a note 1.2 KB. Where it is known (see
// TVelmoraMapaCustos), an element of a list of models counts what its model takes:
// the models are made for every element of such an array, whatever it holds (a number
// in a list of notes still makes a note), so an element counts it whether it is an
// object or not: "0" or "{}", two bytes of text, counts what it will cost.
inline constexpr std::uint64_t kMemoriaObjetoLista = 1536;
// What a member of an object takes while its element is parsed, before it is read into
// its model (its name and value in the parsed tree): some 60 bytes.
inline constexpr std::uint64_t kMemoriaMembroLista = 64;
// The items an NF-e may hold, and so the most a note of the list brings.
inline constexpr std::uint64_t kMaxItensNota = 990;
// The most one element may count (see Memoria, and kMemoriaMembroLista for each member
// in it): it is held as text and parsed whole. A note is some 1.3 KB of text and 3 KB
// counted; one of the 990 items an NF-e may hold, every member written at its longest
// (about 2.5 KB of text, 70 members and a model each item), counts about 8 MiB, with
// five products of its fiscal rule and two attachments to each item about 9 MiB, and
// its XML, when the service sends it too (SEFAZ takes none over 500 KB), less than
// 3 MiB more however it is escaped.
inline constexpr std::uint64_t kMaxElementoLista = 16u << 20;

// The most members one object of an answer may have, in a list or read whole (see
// LimitesResposta): the largest model has 46.
inline constexpr std::uint64_t kMaxMembrosObjeto = 1024;

// What a value of an element (an element of an array, a member of an object, a string)
// takes at most in the parsed tree beside its text, while the element is parsed and
// read into its models: an object's member 48 bytes, in a vector that doubles, 144
// while it moves; a string's own 48 bytes and the rounding of its text.
inline constexpr std::uint64_t kMemoriaValorArvore = 96;

class TJsonArrayReader final : public IGBBodySink {
 public:
  // on_item must outlive the reader, and custos too. limite: the most Memoria, with
  // EmCurso beside it, may reach (0: no limit). custos: what the elements of the
  // answer's arrays cost by where they stand (its root the list); without it each
  // costs kMemoriaObjetoLista. adiante: when past limite, how far the answer is read
  // on, counted the same way, for what its elements tell (the dates of a period's list)
  // while none of them is kept: they still go to on_item, which must then keep nothing
  // (see Excedido); 0 or no more than limite: not read on.
  explicit TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item, std::uint64_t limite = 0,
                            const TVelmoraMapaCustos* custos = nullptr, std::uint64_t adiante = 0);

  // Raises EVelmoraRespostaInvalida for a charset it cannot read.
  void Begin(const TGBResponse& head) override;
  // False once Memoria and EmCurso together are past the limit (past `adiante`, when
  // it reads on): the element is then not parsed. Raises EVelmoraRespostaInvalida for an element that counts more than
  // kMaxElementoLista, its members included, or holds an object of more than
  // kMaxMembrosObjeto members, as soon as it does.
  bool Write(std::string_view piece) override;

  // The answer was one whole array and nothing else.
  bool Complete() const { return state_ == State::kDone; }
  std::size_t Items() const { return items_; }
  // Memoria and EmCurso together went past the limit: what is read from then on is read
  // on, and the answer was refused however it ends.
  bool Excedido() const { return excedido_; }
  // Called once, as Excedido becomes true, before anything more is parsed: what was
  // made of the elements read until then may be given back at once.
  void AoExceder(std::function<void()> ao_exceder) { ao_exceder_ = std::move(ao_exceder); }
  // The bytes given to Write, as they came.
  std::uint64_t Bytes() const { return bytes_; }
  // What the answer read so far costs once read into models, as it is counted: every
  // byte as decoded to UTF-8 (the form the models hold it in: a byte of Windows-1252
  // may be three); for each element of an array at any depth (the list's own and
  // those nested in them), objects or not, what the model it becomes takes, or
  // kMemoriaObjetoLista where that is not known; and, where custos tells what the
  // models read, kMemoriaMembroLista for each member none reads (a name its model has
  // not, a name past as many as its model reads, any member of an object no model is
  // made of), which is parsed and dropped.
  std::uint64_t Memoria() const { return memoria_; }
  // What the element being read takes beside Memoria until it is read into its models:
  // its text as held; the parser's two copies of its longest string (the text and the
  // token, each in a buffer that doubles) or, while the models are filled, the parsed
  // tree's copy of its text and a field's text copied twice on its way into its model;
  // and kMemoriaValorArvore for each of its values. 0 between elements.
  std::uint64_t EmCurso() const;
  // The most EmCurso has been as the limit was checked (0 without a limit): what the
  // list's count must leave room for beside the elements read whole.
  std::uint64_t MaiorEmCurso() const { return maior_em_curso_; }

 private:
  enum class State { kStart, kInArray, kDone, kOther };

  // An array or object open inside the element: its place in the map of costs (null
  // where the map knows nothing of it) and, of an array, what each element costs.
  struct Aberto {
    base::MapaCustos::Lugar place;
    std::uint64_t element_cost;
    std::uint64_t lidos;  // of an object, its members read so far
  };

  // The bytes from `from` that can be held (or passed over) at once, counted; 0 when
  // the next character must go alone.
  std::size_t Run(std::string_view piece, std::size_t from);
  // Whether the byte at i of a string is read as Windows-1252: in such an answer every
  // byte outside ASCII, else one that begins no UTF-8 sequence the piece holds whole
  // (a cut one is not: the next piece may make it whole).
  bool LidoComo1252(std::string_view piece, std::size_t i) const;
  // An ASCII byte.
  void Take(char c);
  // A character outside ASCII, in UTF-8: never one that tells where the reader stands.
  void TakeCharacter(std::string_view utf8);
  // A value begins that is an element of an array.
  void CountElement();
  // An array or object begins: where it stands in the map.
  void Open(char c);
  // The member whose name was the last string read: where its value stands.
  void NameRead();
  // Adds the byte to the element, which must not go past kMaxElementoLista.
  void Hold(char c);
  [[noreturn]] static void RefuseElement();
  void EndElement(bool last);

  const std::function<void(const TJsonValue&)>& on_item_;
  const std::uint64_t limite_, adiante_;
  const TVelmoraMapaCustos* const custos_;
  // Of the list's own elements: their place and what each costs.
  base::MapaCustos::Lugar item_place_ = nullptr;
  std::uint64_t item_cost_ = kMemoriaObjetoLista;
  bool cp1252_ = false;  // else UTF-8, its bytes that are not read as Windows-1252
  State state_ = State::kStart;
  std::string element_;  // in UTF-8
  std::string carry_;  // a UTF-8 sequence the last piece cut, not yet read
  std::string open_;  // the brackets open inside the element, innermost last
  // The members of each bracket of open_ as deep as an element is parsed (base::kMaxJsonDepth).
  std::vector<std::uint32_t> open_members_;
  // The place of each bracket of open_, as deep (deeper ones cost kMemoriaObjetoLista).
  std::vector<Aberto> open_places_;
  base::MapaCustos::Lugar member_place_ = nullptr;  // of the value of the last name read
  // Of the element: its models and members as the bound of one element counts them,
  // and its values as EmCurso counts them.
  std::uint64_t element_count_ = 0, tree_ = 0;
  std::size_t string_start_ = 0;  // in element_, of the string being read
  std::uint64_t longest_string_ = 0;  // of the element, its quotes included
  bool in_string_ = false, escaped_ = false;
  bool element_next_ = false;  // what comes next in a nested array is one of its elements
  std::size_t items_ = 0;
  std::uint64_t memoria_ = 0, maior_em_curso_ = 0, bytes_ = 0;
  bool excedido_ = false;
  std::function<void()> ao_exceder_;
};
