#pragma once
// The printf-like format function that the system's messages and SQL lines use:
// %s, %d, %u, %x (upper-case hexadecimal), %f, %e, %g and %%, each with an optional
// "-" (left justify), a width and a "." precision. Numbers never depend on the
// process locale, and %.Nf rounds half away from zero like the rest of the system.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace base {

class FormatArg {
 public:
  template <std::integral T>
  FormatArg(T v) : value_(static_cast<std::int64_t>(v)) {}  // NOLINT: implicit by design
  template <std::floating_point T>
  FormatArg(T v) : value_(static_cast<double>(v)) {}  // NOLINT
  FormatArg(const char* v) : value_(std::string(v ? v : "")) {}  // NOLINT
  FormatArg(std::string_view v) : value_(std::string(v)) {}      // NOLINT
  FormatArg(const std::string& v) : value_(v) {}                 // NOLINT

  const std::variant<std::int64_t, double, std::string>& value() const { return value_; }

 private:
  std::variant<std::int64_t, double, std::string> value_;
};

// Raises EConvertError naming the placeholder when an argument is missing or does
// not fit its placeholder (a text for %d, a number for %s).
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace base
