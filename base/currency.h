#pragma once
// Currency: a signed 64-bit count of ten-thousandths (four fixed decimals). Parsing and
// formatting work on the decimal digits directly and never pass through a double.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

class Currency {
 public:
  static constexpr std::int64_t kScale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromRaw(std::int64_t raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  static constexpr Currency FromInt(std::int64_t units) { return FromRaw(units * kScale); }
  // The double's shortest decimal text rounded half away from zero to four places.
  static Currency FromDouble(double value);

  // Decimal text with '.' or the given separator; at most four decimals are kept,
  // a fifth and later decimal rounds half away from zero. Raises EConvertError.
  static Currency Parse(std::string_view text, char decimal_sep = '.');
  static bool TryParse(std::string_view text, Currency& out, char decimal_sep = '.');

  constexpr std::int64_t Raw() const { return raw_; }
  double ToDouble() const { return static_cast<double>(raw_) / kScale; }

  // Exactly places decimals (0..4), rounded half away from zero.
  std::string ToString(int places, char decimal_sep = '.') const;
  // The shortest exact text: no trailing zeros, no decimal point for whole values.
  std::string ToString() const;

  constexpr Currency operator+(Currency o) const { return FromRaw(raw_ + o.raw_); }
  constexpr Currency operator-(Currency o) const { return FromRaw(raw_ - o.raw_); }
  constexpr Currency operator-() const { return FromRaw(-raw_); }
  constexpr Currency& operator+=(Currency o) {
    raw_ += o.raw_;
    return *this;
  }
  constexpr Currency& operator-=(Currency o) {
    raw_ -= o.raw_;
    return *this;
  }
  constexpr Currency operator*(std::int64_t n) const { return FromRaw(raw_ * n); }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  std::int64_t raw_ = 0;
};

}  // namespace base
