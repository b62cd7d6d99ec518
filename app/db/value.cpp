/*
 * Converts database values to and from the forms callers ask for. A Field pairs a column name with
 * a pointer to a Value tagged by kind, and each As* method switches on that kind; a null pointer
 * and a Null kind both count as empty. Dates travel as SQL text in the form "yyyy-mm-dd
 * hh:nn:ss.zzz", and TryParseSqlDateTime reads them back. ResultSet finds columns by name without
 * regard to case and hands out Fields that point into its current row.
 */
#include <cmath>
#include <limits>

#include "app/db/database.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace db {

std::string DateTimeToSqlText(base::TDateTime value) {
  return base::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

namespace {

// Reads exactly count decimal digits starting at i into out and moves i past them only on success.
// Too few characters left, or any non-digit, fails, so "1999" with count 4 gives 1999 while "19a9"
// fails.
bool ReadDigits(std::string_view s, std::size_t& i, std::size_t count, int& out) {
  if (i + count > s.size()) return false;
  out = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  i += count;
  return true;
}

bool Expect(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

}  // namespace

// Accepts a date alone, or a date followed by a space or 'T' and then hours and minutes, with
// seconds and a fraction optional. Blanks around the text are trimmed, any other trailing text
// fails, and range checks are left to TryEncodeDateTime.
bool TryParseSqlDateTime(std::string_view text, base::TDateTime& out) {
  const std::string trimmed = base::Trim(text);
  std::string_view s = trimmed;
  base::DateTimeParts p;
  std::size_t i = 0;
  if (!ReadDigits(s, i, 4, p.year) || !Expect(s, i, '-') || !ReadDigits(s, i, 2, p.month) || !Expect(s, i, '-') ||
      !ReadDigits(s, i, 2, p.day))
    return false;
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    if (!ReadDigits(s, i, 2, p.hour) || !Expect(s, i, ':') || !ReadDigits(s, i, 2, p.minute)) return false;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadDigits(s, i, 2, p.second)) return false;
      if (i < s.size() && s[i] == '.') {
        ++i;
        // Fractions longer than milliseconds (SQL Server's datetime2) are cut.
        int scale = 100;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          // Each digit carries a tenth of the previous digit's weight, so ".5" gives 500 ms and
          // ".123456" gives 123, because scale reaches 0 after the third digit.
          p.millisecond += (s[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
        // A dot followed by no digit fails.
        if (i == start) return false;
      }
    }
    if (i != s.size()) return false;
  }
  return base::TryEncodeDateTime(p, out);
}

bool Field::IsNull() const { return FValue == nullptr || FValue->kind == Value::Kind::Null; }

std::string Field::AsString() const {
  if (IsNull()) return {};
  switch (FValue->kind) {
    case Value::Kind::Integer:
      return std::to_string(FValue->integer);
    case Value::Kind::Float:
      return base::ShortestDecimal(FValue->number);
    case Value::Kind::DateTime:
      return DateTimeToSqlText(FValue->number);
    default:
      return FValue->text;
  }
}

std::int32_t Field::AsInteger() const {
  if (IsNull()) return 0;
  std::int64_t v = 0;
  switch (FValue->kind) {
    case Value::Kind::Integer:
      v = FValue->integer;
      break;
    case Value::Kind::Float:
    case Value::Kind::DateTime:
      // Non-finite numbers and magnitudes above 4e9 are refused before rounding. Whatever passes
      // is still checked against the 32-bit range below, so 3e9 rounds and then fails there.
      // llround rounds halves away from zero, so 2.5 gives 3.
      if (!std::isfinite(FValue->number) || std::fabs(FValue->number) > 4e9)
        throw base::EConvertError("'" + AsString() + "' is not a valid integer value");
      v = std::llround(FValue->number);
      break;
    default:
      return base::StrToInt(base::Trim(FValue->text));
  }
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw base::EConvertError("'" + std::to_string(v) + "' is not a valid integer value");
  return static_cast<std::int32_t>(v);
}

double Field::AsFloat() const {
  if (IsNull()) return 0;
  switch (FValue->kind) {
    case Value::Kind::Integer:
      return static_cast<double>(FValue->integer);
    case Value::Kind::Float:
    case Value::Kind::DateTime:
      return FValue->number;
    default:
      return base::StrToFloat(base::Trim(FValue->text));
  }
}

base::TDateTime Field::AsDateTime() const {
  // Every kind but Text goes through AsFloat, so null gives 0 and a DateTime returns its stored
  // number.
  if (IsNull() || FValue->kind != Value::Kind::Text) return AsFloat();
  // Blank text means no date and gives 0 instead of failing.
  if (base::Trim(FValue->text).empty()) return 0;
  base::TDateTime out = 0;
  if (!TryParseSqlDateTime(FValue->text, out))
    throw base::EConvertError("'" + FValue->text + "' is not a valid date and time");
  return out;
}

std::string_view Field::AsText() const {
  if (IsNull()) return {};
  // A Blob counts as text and returns its bytes as they are, while numbers and dates throw instead
  // of being converted.
  if (FValue->kind != Value::Kind::Text && FValue->kind != Value::Kind::Blob)
    throw EDatabaseError("Field '" + FName + "' is not a text");
  return FValue->text;
}

// Replaces all rows with the single row given and moves the cursor onto it.
void ResultSet::HoldOnly(std::vector<Value> values) {
  FRows.resize(1);
  FRows[0] = std::move(values);
  FRow = 0;
}

int ResultSet::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < FColumns.size(); ++i)
    if (base::SameText(FColumns[i], name)) return static_cast<int>(i);
  // Returns -1 when no column matches.
  return -1;
}

Field ResultSet::FieldByName(std::string_view name) const {
  const int index = ColumnIndex(name);
  if (index < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  // Past the last row the Field gets no value, so it reads as null instead of failing. Otherwise
  // it points into the current row's storage.
  const Value* value = Eof() ? nullptr : &FRows[FRow][static_cast<std::size_t>(index)];
  return Field(FColumns[static_cast<std::size_t>(index)], value);
}

}  // namespace db
