#include "cloud/json_array_reader.h"

#include <algorithm>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void TJsonArrayReader::Begin(const TGBResponse& head) {
  content_type_ = head.ContentType;
  (void)JsonBodyText({}, content_type_);  // a charset it cannot read fails now
}

void TJsonArrayReader::Write(std::string_view piece) {
  for (const char c : piece) Take(c);
}

void TJsonArrayReader::Abandon() {
  state_ = State::kOther;
  std::string().swap(element_);
  if (on_abandon_) on_abandon_();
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
    element_ += c;
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
    }
    return;
  }
  if (element_.empty() && Blank(c)) {
    return;  // blanks between elements are not held
  } else if (c == '"') {
    in_string_ = true;
  } else if (c == '[' || c == '{') {
    ++depth_;
  } else if ((c == ']' || c == '}') && depth_ > 0) {
    --depth_;
  } else if ((c == ']' || c == ',') && depth_ == 0) {
    EndElement(c == ']');
    return;
  } else if (c == '}' && depth_ == 0) {
    state_ = State::kOther;
    return;
  }
  element_ += c;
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
  if (last) state_ = State::kDone;
}
