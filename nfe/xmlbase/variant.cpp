/*
 * Holds one value of seven kinds in a std::variant and converts it on request. The Try conversions
 * do the work and report failure, and the plain As forms fall back to zero. AsCurrency goes
 * through TryDecimalText, so integers, Currency and decimal strings reach Currency through exact
 * text rather than through a double. The kind is read from the variant index, so the order of the
 * Kind enum is tied to the order of the alternatives in Storage.
 */
#include "nfe/xmlbase/variant.h"

#include <cmath>
#include <limits>

#include "base/numfmt.h"
#include "base/text.h"

namespace {

// A plain decimal text: optional sign, digits, optional point and digits.
bool IsPlainDecimal(std::string_view s) {
  // Accepts "5.", ".5" and "-12.50". A lone "." or "-" fails because no digit was counted, and
  // "1e3" or "1,5" fails because the scan stops before the end.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  return i == s.size() && int_digits + frac_digits > 0;
}

bool RoundToInt64(double v, std::int64_t& out) {
  if (!std::isfinite(v)) return false;
  const double r = std::round(v);  // half away from zero
  // The bounds are -2^63 and 2^63, the range of std::int64_t, so the cast below only ever sees a
  // value it can represent.
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

}  // namespace

Variant Variant::FromDateTime(base::TDateTime dt) {
  Variant v;
  v.FValor = DateValue{dt};
  return v;
}

// Correct only while Kind lists its members in the same order as Storage: Empty is std::monostate
// at index 0, through String at index 6.
Variant::Kind Variant::kind() const { return static_cast<Kind>(FValor.index()); }

std::string Variant::AsString() const {
  switch (kind()) {
    case Kind::Empty:
      return {};
    case Kind::Boolean:
      return std::get<bool>(FValor) ? "True" : "False";
    case Kind::Integer:
      return std::to_string(std::get<std::int64_t>(FValor));
    case Kind::Double:
      return base::ShortestDecimal(std::get<double>(FValor));
    case Kind::Currency:
      return std::get<base::Currency>(FValor).ToString();
    case Kind::Date: {
      const base::TDateTime dt = std::get<DateValue>(FValor).value;
      // A value with no time part prints as a date only.
      return base::FormatDateTime(base::TimeOf(dt) == 0 ? "dd/mm/yyyy" : "dd/mm/yyyy hh:nn:ss", dt);
    }
    case Kind::String:
      return std::get<std::string>(FValor);
  }
  return {};
}

bool Variant::TryAsInt64(std::int64_t& out) const {
  switch (kind()) {
    case Kind::Empty:
      out = 0;
      return true;
    case Kind::Boolean:
      out = std::get<bool>(FValor) ? 1 : 0;
      return true;
    case Kind::Integer:
      out = std::get<std::int64_t>(FValor);
      return true;
    case Kind::Double:
      return RoundToInt64(std::get<double>(FValor), out);
    case Kind::Currency: {
      const std::int64_t raw = std::get<base::Currency>(FValor).Raw();
      // Rounds half away from zero in integer arithmetic. Half a scale is added and the division
      // truncates toward zero, so 2.5 becomes 3 and -2.5 becomes -3.
      const std::int64_t half = raw >= 0 ? base::Currency::kScale / 2 : -base::Currency::kScale / 2;
      out = (raw + half) / base::Currency::kScale;
      return true;
    }
    case Kind::Date:
      return RoundToInt64(std::get<DateValue>(FValor).value, out);
    case Kind::String: {
      const std::string& s = std::get<std::string>(FValor);
      // The integer parse comes first so that texts beyond 2^53 keep every digit. Only texts it
      // rejects, such as "2.5", go through a double and are rounded, which gives 3.
      if (base::TryStrToInt64(s, out)) return true;
      double d = 0;
      return base::TryStrToFloat(s, d) && RoundToInt64(d, out);
    }
  }
  return false;
}

std::int64_t Variant::AsInt64() const {
  std::int64_t v = 0;
  return TryAsInt64(v) ? v : 0;
}

int Variant::AsInteger() const {
  const std::int64_t v = AsInt64();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(v);
}

bool Variant::TryAsDouble(double& out) const {
  switch (kind()) {
    case Kind::Empty:
      out = 0;
      return true;
    case Kind::Boolean:
      out = std::get<bool>(FValor) ? 1 : 0;
      return true;
    case Kind::Integer:
      out = static_cast<double>(std::get<std::int64_t>(FValor));
      return true;
    case Kind::Double:
      out = std::get<double>(FValor);
      return std::isfinite(out);
    case Kind::Currency:
      out = std::get<base::Currency>(FValor).ToDouble();
      return true;
    case Kind::Date:
      out = std::get<DateValue>(FValor).value;
      return true;
    case Kind::String:
      return base::TryStrToFloat(std::get<std::string>(FValor), out);
  }
  return false;
}

double Variant::AsDouble() const {
  double v = 0;
  return TryAsDouble(v) ? v : 0;
}

bool Variant::AsBoolean() const {
  if (kind() == Kind::Boolean) return std::get<bool>(FValor);
  if (kind() == Kind::String) {
    const std::string t = base::Trim(std::get<std::string>(FValor));
    // A trimmed "TRUE" or "false" in any case decides directly. Any other string, such as "yes",
    // is read as a number, and text that is not a number gives 0 and so false.
    if (base::SameText(t, "true")) return true;
    if (base::SameText(t, "false")) return false;
  }
  return AsDouble() != 0;
}

base::Currency Variant::AsCurrency() const {
  switch (kind()) {
    case Kind::Currency:
      return std::get<base::Currency>(FValor);
    case Kind::Integer:
      return base::Currency::FromInt(std::get<std::int64_t>(FValor));
    default: {
      std::string text;
      base::Currency c;
      // Every other kind goes through decimal text, so "12.345" becomes a Currency without passing
      // through a double. Text that does not parse gives a default Currency.
      if (TryDecimalText(text) && base::Currency::TryParse(text, c)) return c;
      return {};
    }
  }
}

bool Variant::TryDecimalText(std::string& out) const {
  switch (kind()) {
    case Kind::Empty:
      out = "0";
      return true;
    case Kind::Boolean:
      out = std::get<bool>(FValor) ? "1" : "0";
      return true;
    case Kind::Integer:
      out = std::to_string(std::get<std::int64_t>(FValor));
      return true;
    case Kind::Currency:
      out = std::get<base::Currency>(FValor).ToString();
      return true;
    case Kind::String: {
      const std::string t = base::Trim(std::get<std::string>(FValor));
      if (IsPlainDecimal(t)) {
        // A leading plus is dropped, so "+7.5" becomes "7.5". A minus sign and trailing zeros are
        // kept.
        out = t[0] == '+' ? t.substr(1) : t;
        return true;
      }
      break;
    }
    default:
      break;
  }
  double d = 0;
  // Reached by Double, Date and strings that are not plain decimals. Whatever TryAsDouble accepts
  // is written by ShortestDecimal, and non-finite values are refused.
  if (!TryAsDouble(d) || !std::isfinite(d)) return false;
  out = base::ShortestDecimal(d);
  return true;
}
