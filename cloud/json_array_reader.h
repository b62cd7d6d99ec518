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

// What a model read from an object of a list takes besides its text: the note, the
// largest model a list brings, is 1.4 KB before any of its members is filled. An
// empty object, two bytes of text, thus counts what it will cost.
inline constexpr std::uint64_t kMemoriaObjetoLista = 1536;
// The most one element may count (see Memoria): a note is some 1.3 KB of text and 3 KB
// counted; one with its whole XML (SEFAZ takes none over 500 KB) stays below it.
inline constexpr std::uint64_t kMaxElementoLista = 1u << 20;

class TJsonArrayReader final : public IGBBodySink {
 public:
  // on_item must outlive the reader. limite: the most Memoria may reach (0: no limit).
  explicit TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item, std::uint64_t limite = 0)
      : on_item_(on_item), limite_(limite) {}

  // Raises EVelmoraRespostaInvalida for a charset it cannot read.
  void Begin(const TGBResponse& head) override;
  // False once Memoria is past the limit. Raises EVelmoraRespostaInvalida for an
  // element that counts more than kMaxElementoLista, as soon as it does.
  bool Write(std::string_view piece) override;

  // The answer was one whole array and nothing else.
  bool Complete() const { return state_ == State::kDone; }
  std::size_t Items() const { return items_; }
  // What the answer read so far takes once read into models, as it is counted: every
  // byte, and kMemoriaObjetoLista for each object that is an element of an array at
  // any depth, since each becomes a model of its own.
  std::uint64_t Memoria() const { return memoria_; }

 private:
  enum class State { kStart, kInArray, kDone, kOther };

  void Take(char c);
  // Adds the character to the element, which it must not take past kMaxElementoLista.
  void Hold(char c);
  void EndElement(bool last);

  const std::function<void(const TJsonValue&)>& on_item_;
  const std::uint64_t limite_;
  std::string content_type_;
  State state_ = State::kStart;
  std::string element_;
  std::string open_;  // the brackets open inside the element, innermost last
  std::uint64_t element_objects_ = 0;  // of the element, counted as in Memoria
  bool in_string_ = false, escaped_ = false;
  std::size_t items_ = 0;
  std::uint64_t memoria_ = 0;
};
