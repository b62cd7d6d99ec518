#pragma once
// An exact decimal number with up to ten places, for the quantities and unit values
// that tax documents carry with more digits than a double keeps (a 10-place unit
// price of a large amount) or than Currency keeps (four places). The value is held
// as a 128-bit count of 10^-10 units, so parsing, comparing, adding and formatting
// never pass through a binary fraction.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/currency.h"

namespace base {

class Decimal {
 public:
  static constexpr int kCasas = 10;
  using Bruto = __int128;

  constexpr Decimal() = default;
  static constexpr Decimal FromRaw(Bruto raw) {
    Decimal d;
    d.raw_ = raw;
    return d;
  }
  static Decimal FromInt(std::int64_t value);
  static Decimal FromCurrency(Currency value);
  // The double's shortest decimal text, rounded half away from zero to ten places.
  static Decimal FromDouble(double value);

  // Decimal text: optional sign, digits with the given separator, optional exponent
  // ("1.5E-3"); blanks around it are ignored. An eleventh and later decimal round half
  // away from zero. Raises EConvertError for anything else or a value out of range.
  static Decimal Parse(std::string_view text, char decimal_sep = '.');
  static bool TryParse(std::string_view text, Decimal& out, char decimal_sep = '.');

  constexpr Bruto Raw() const { return raw_; }
  constexpr bool IsZero() const { return raw_ == 0; }
  double ToDouble() const;
  // Rounded half away from zero to four places.
  Currency ToCurrency() const;
  // Rounded half away from zero to `places` (0 .. 10) places.
  Decimal Round(int places) const;

  // Exactly `places` decimals (0 .. 10), rounded half away from zero.
  std::string ToString(int places, char decimal_sep = '.') const;
  // The shortest exact text: no trailing zeros, no separator for whole values.
  std::string ToString() const;

  constexpr Decimal operator+(Decimal o) const { return FromRaw(raw_ + o.raw_); }
  constexpr Decimal operator-(Decimal o) const { return FromRaw(raw_ - o.raw_); }
  constexpr Decimal operator-() const { return FromRaw(-raw_); }
  constexpr Decimal& operator+=(Decimal o) {
    raw_ += o.raw_;
    return *this;
  }
  constexpr Decimal& operator-=(Decimal o) {
    raw_ -= o.raw_;
    return *this;
  }
  constexpr bool operator==(const Decimal&) const = default;
  constexpr std::strong_ordering operator<=>(const Decimal& o) const {
    return raw_ < o.raw_ ? std::strong_ordering::less
                         : (raw_ > o.raw_ ? std::strong_ordering::greater : std::strong_ordering::equal);
  }

 private:
  Bruto raw_ = 0;
};

}  // namespace base
