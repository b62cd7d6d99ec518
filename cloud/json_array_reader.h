#pragma once
// Reads a JSON array answer as it arrives (see IGBBodySink): each element, once
// whole, is decoded from the answer's charset, parsed and handed on, and only its
// text is held meanwhile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cloud/models/json_mapping.h"
#include "cloud/rest.h"

// What a model read from an element of a list takes besides its text: the note, the
// largest model a list brings, is 1.4 KB before any of its members is filled, and an
// item of a note 1.2 KB. The models are made for every element of an array, whatever
// it holds (a number in a list of notes still makes a note), so an element counts
// this whether it is an object or not: "0" or "{}", two bytes of text, counts what it
// will cost.
inline constexpr std::uint64_t kMemoriaObjetoLista = 1536;
// What a member of an object takes while its element is parsed, before it is read into
// its model (its name and value in the parsed tree): some 60 bytes.
inline constexpr std::uint64_t kMemoriaMembroLista = 64;
// The items an NF-e may hold, and so the most a note of the list brings.
inline constexpr std::uint64_t kMaxItensNota = 990;
// The most one element may count (see Memoria, and kMemoriaMembroLista for each member
// in it): it is held as text and parsed whole. A note is some 1.3 KB of text and 3 KB
// counted; one of the 990 items an NF-e may hold, every member written at its longest
// (about 2.5 KB of text, 70 members and a model each item), counts about 8 MiB, and
// its XML, when the service sends it too (SEFAZ takes none over 500 KB), less than
// 3 MiB more however it is escaped.
inline constexpr std::uint64_t kMaxElementoLista = 16u << 20;

class TJsonArrayReader final : public IGBBodySink {
 public:
  // on_item must outlive the reader. limite: the most Memoria may reach (0: no limit).
  explicit TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item, std::uint64_t limite = 0)
      : on_item_(on_item), limite_(limite) {}

  // Raises EVelmoraRespostaInvalida for a charset it cannot read.
  void Begin(const TGBResponse& head) override;
  // False once Memoria is past the limit. Raises EVelmoraRespostaInvalida for an
  // element that counts more than kMaxElementoLista, its members included, as soon as
  // it does.
  bool Write(std::string_view piece) override;

  // The answer was one whole array and nothing else.
  bool Complete() const { return state_ == State::kDone; }
  std::size_t Items() const { return items_; }
  // What the answer read so far takes once read into models, as it is counted: every
  // byte, and kMemoriaObjetoLista for each element of an array at any depth (the
  // list's own and those nested in them), objects or not, since each becomes a model
  // of its own.
  std::uint64_t Memoria() const { return memoria_; }

 private:
  enum class State { kStart, kInArray, kDone, kOther };

  void Take(char c);
  // A value begins that is an element of an array.
  void CountElement();
  // Adds the character to the element, which it must not take past kMaxElementoLista.
  void Hold(char c);
  void EndElement(bool last);

  const std::function<void(const TJsonValue&)>& on_item_;
  const std::uint64_t limite_;
  std::string content_type_;
  State state_ = State::kStart;
  std::string element_;
  std::string open_;  // the brackets open inside the element, innermost last
  std::uint64_t element_models_ = 0;  // of the element, counted as in Memoria
  std::uint64_t element_members_ = 0;
  bool in_string_ = false, escaped_ = false;
  bool element_next_ = false;  // what comes next in a nested array is one of its elements
  std::size_t items_ = 0;
  std::uint64_t memoria_ = 0;
};
