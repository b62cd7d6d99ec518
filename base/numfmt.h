#pragma once
// Decimal formatting that never depends on the process locale. Rounding is half
// away from zero on the value's shortest decimal text, so 1.005 with two places
// gives 1.01 although the double nearest 1.005 lies just below it.
#include <string>
#include <string_view>

namespace base {

// The shortest decimal text that reads back as the same double ("0.1", "1e+20" is
// never produced: plain digits only).
std::string ShortestDecimal(double value);

// Rounds a plain decimal text ("-12.3456") to places decimals, half away from zero.
std::string RoundDecimalText(std::string_view decimal, int places);

// value with exactly places decimals, decimal_sep between the parts.
std::string FormatDecimal(double value, int places, char decimal_sep = '.');
// value with at least min_places and at most max_places decimals (trailing zeros cut).
std::string FormatDecimalRange(double value, int min_places, int max_places, char decimal_sep = '.');
// Rounded double value (half away from zero at places decimals).
double RoundTo(double value, int places);

}  // namespace base
