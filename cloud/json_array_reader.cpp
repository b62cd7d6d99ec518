#include "cloud/json_array_reader.h"

#include <algorithm>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void TJsonArrayReader::Begin(const TGBResponse& head) {
  content_type_ = head.ContentType;
  (void)JsonBodyText({}, content_type_);  // a charset it cannot read fails now
}

bool TJsonArrayReader::Write(std::string_view piece) {
  for (const char c : piece) {
    ++memoria_;
    Take(c);
    // Not a model more: a piece of small objects counts megabytes.
    if (limite_ != 0 && memoria_ > limite_) return false;
  }
  return true;
}

// The brackets, quotes, backslashes and commas gone by are ASCII, which no byte of a
// UTF-8 sequence or of Windows-1252 text can be mistaken for.
void TJsonArrayReader::Take(char c) {
  switch (state_) {
    case State::kStart:
      // Blanks and a UTF-8 byte order mark may come first.
      if (Blank(c) || c == '\xEF' || c == '\xBB' || c == '\xBF') return;
      state_ = c == '[' ? State::kInArray : State::kOther;
      return;
    case State::kDone:
      if (!Blank(c)) state_ = State::kOther;
      return;
    case State::kOther:
      return;
    case State::kInArray:
      break;
  }
  if (in_string_) {
    Hold(c);
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
    }
    return;
  }
  if (Blank(c)) {
    if (!element_.empty()) Hold(c);  // blanks between elements are not held
    return;
  }
  // A value that begins where an element of an array may: one of the list's own, or of
  // an array nested in it.
  if ((element_.empty() || element_next_) && c != ']' && c != ',') CountElement();
  element_next_ = false;
  if (c == '"') {
    in_string_ = true;
  } else if (c == '{' || c == '[') {
    open_ += c;
    element_next_ = c == '[';
  } else if ((c == ']' || c == '}') && !open_.empty()) {
    open_.pop_back();
  } else if ((c == ']' || c == ',') && open_.empty()) {
    EndElement(c == ']');
    return;
  } else if (c == '}' && open_.empty()) {
    state_ = State::kOther;
    return;
  } else if (c == ',') {
    element_next_ = open_.back() == '[';
  } else if (c == ':') {
    ++element_members_;
  }
  Hold(c);
}

void TJsonArrayReader::CountElement() {
  ++element_models_;
  memoria_ += kMemoriaObjetoLista;
}

void TJsonArrayReader::Hold(char c) {
  element_ += c;
  if (element_.size() + element_models_ * kMemoriaObjetoLista + element_members_ * kMemoriaMembroLista >
      kMaxElementoLista) {
    throw EVelmoraRespostaInvalida("Resposta inválida do serviço: um item da lista passa de " +
                                   std::to_string(kMaxElementoLista >> 20) +
                                   " MiB, o limite de um item, e a lista foi recusada.");
  }
}

void TJsonArrayReader::EndElement(bool last) {
  const bool blank = std::all_of(element_.begin(), element_.end(), Blank);
  if (blank && !(last && items_ == 0)) {
    state_ = State::kOther;  // "[1,,2]", "[1,]" are no JSON
    return;
  }
  if (!blank) {
    const auto json = ParseJson(JsonBodyText(element_, content_type_));
    if (json.is_discarded()) {
      state_ = State::kOther;
      return;
    }
    on_item_(json);
    ++items_;
  }
  element_.clear();
  element_models_ = element_members_ = 0;
  if (last) state_ = State::kDone;
}
