#pragma once
// The loosely typed value that the typed XML writers take and the typed readers
// return. The field type decides how a value is read, so the value only has to
// keep what it was given without losing digits: money stays a Currency and a
// decimal text stays text until a writer formats it.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/currency.h"
#include "base/datetime.h"

class Variant {
 public:
  enum class Kind { Empty, Boolean, Integer, Double, Currency, Date, String };

  Variant() = default;
  Variant(bool v) : FValor(v) {}
  Variant(int v) : FValor(static_cast<std::int64_t>(v)) {}
  Variant(unsigned v) : FValor(static_cast<std::int64_t>(v)) {}
  Variant(long v) : FValor(static_cast<std::int64_t>(v)) {}
  Variant(long long v) : FValor(static_cast<std::int64_t>(v)) {}
  Variant(double v) : FValor(v) {}
  Variant(base::Currency v) : FValor(v) {}
  Variant(const char* v) : FValor(std::string(v ? v : "")) {}
  Variant(std::string v) : FValor(std::move(v)) {}
  Variant(std::string_view v) : FValor(std::string(v)) {}

  // A date-time kept apart from plain numbers, so that its text form is a date.
  static Variant FromDateTime(base::TDateTime dt);

  Kind kind() const;
  bool IsEmpty() const { return kind() == Kind::Empty; }

  // Conversions between the kinds a value can hold. The Try forms tell
  // whether the value converts; the plain forms give 0, false or "" when it does not.
  std::string AsString() const;
  bool TryAsInt64(std::int64_t& out) const;
  std::int64_t AsInt64() const;
  int AsInteger() const;
  bool TryAsDouble(double& out) const;
  double AsDouble() const;
  base::TDateTime AsDateTime() const { return AsDouble(); }
  bool AsBoolean() const;
  base::Currency AsCurrency() const;

  // The value as a plain decimal text ("-12.345"), exact for integers, Currency and
  // decimal texts, the shortest round-trip text for doubles. False when the value is
  // not a number.
  bool TryDecimalText(std::string& out) const;

  bool operator==(const Variant& other) const { return FValor == other.FValor; }

 private:
  struct DateValue {
    base::TDateTime value = 0;
    bool operator==(const DateValue&) const = default;
  };
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, base::Currency, DateValue, std::string>;
  Storage FValor;
};
