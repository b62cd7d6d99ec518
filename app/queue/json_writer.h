#pragma once
// A writer for one flat JSON object whose text is fixed letter for letter by the
// consumer of the outbound queue: compact, members in the order they are added,
// pure ASCII (every character outside printable ASCII as an upper-case \u escape,
// the solidus escaped), numbers in the shortest general form and date-times
// without fraction or zone. nlohmann-json cannot produce this text, so it is
// written here by hand.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace app {

class JsonObjectWriter {
 public:
  JsonObjectWriter& String(std::string_view name, std::string_view value);
  // Shortest general decimal form with at most 15 significant digits.
  JsonObjectWriter& Number(std::string_view name, double value);
  JsonObjectWriter& Integer(std::string_view name, std::int64_t value);
  JsonObjectWriter& Boolean(std::string_view name, bool value);
  // "yyyy-mm-ddThh:nn:ss" as a string member.
  JsonObjectWriter& DateTime(std::string_view name, base::TDateTime value);

  // The finished object.
  std::string Text() const { return FText + "}"; }

 private:
  void Name(std::string_view name);
  std::string FText = "{";
};

// The quoted, escaped JSON string of a UTF-8 text; bytes that are not valid UTF-8
// are read as Windows-1252.
std::string JsonQuote(std::string_view value);
// The number text used by the writer.
std::string JsonNumber(double value);
// The date-time text used by the writer.
std::string JsonDateTime(base::TDateTime value);

}  // namespace app
