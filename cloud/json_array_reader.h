#pragma once
// Reads a JSON array answer as it arrives (see IGBBodySink): each element, once
// whole, is decoded from the answer's charset, parsed and handed on, and only its
// text is held meanwhile.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cloud/models/json_mapping.h"
#include "cloud/rest.h"

class TJsonArrayReader final : public IGBBodySink {
 public:
  // on_item must outlive the reader. on_abandon, when given, is told that the answer
  // went over its limit, so that what on_item built can go.
  explicit TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item,
                            std::function<void()> on_abandon = {})
      : on_item_(on_item), on_abandon_(std::move(on_abandon)) {}

  // Raises EVelmoraRespostaInvalida for a charset it cannot read.
  void Begin(const TGBResponse& head) override;
  void Write(std::string_view piece) override;
  void Abandon() override;

  // The answer was one whole array and nothing else.
  bool Complete() const { return state_ == State::kDone; }
  std::size_t Items() const { return items_; }

 private:
  enum class State { kStart, kInArray, kDone, kOther };

  void Take(char c);
  void EndElement(bool last);

  const std::function<void(const TJsonValue&)>& on_item_;
  std::function<void()> on_abandon_;
  std::string content_type_;
  State state_ = State::kStart;
  std::string element_;
  int depth_ = 0;  // inside the element
  bool in_string_ = false, escaped_ = false;
  std::size_t items_ = 0;
};
