#include "base/decimal.h"

#include <charconv>
#include <cmath>

#include "base/exceptions.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace base {
namespace {

using U128 = unsigned __int128;

// Callers pass at most kCasas, and 10^38 is the largest power of ten that fits in 128 unsigned
// bits.
constexpr U128 Potencia10(int n) {
  U128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

constexpr U128 kEscala = Potencia10(Decimal::kCasas);
// The largest magnitude a Decimal holds: what fits a signed 128-bit count.
constexpr U128 kMaximo = (~U128(0)) >> 1;

// The most negative count cannot be negated as a signed value, so negating raw + 1 and then adding
// one in unsigned arithmetic gives its magnitude without overflow.
U128 Magnitude(Decimal::Bruto raw) { return raw < 0 ? static_cast<U128>(-(raw + 1)) + 1 : static_cast<U128>(raw); }

std::string U128ToString(U128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

// |raw| divided by 10^(kCasas - places), rounded half away from zero.
U128 Arredondar(U128 mag, int places) {
  const U128 div = Potencia10(Decimal::kCasas - places);
  U128 q = mag / div;
  // With places = kCasas - 2, div is 100: 12345 gives 123 because 45 * 2 < 100, while 12350 gives
  // 124 because 50 * 2 >= 100.
  if (div > 1 && (mag % div) * 2 >= div) ++q;
  return q;
}

}  // namespace

Decimal Decimal::FromInt(std::int64_t value) {
  return FromRaw(static_cast<Bruto>(value) * static_cast<Bruto>(kEscala));
}

Decimal Decimal::FromCurrency(Currency value) {
  return FromRaw(static_cast<Bruto>(value.Raw()) * static_cast<Bruto>(Potencia10(kCasas - 4)));
}

Decimal Decimal::FromDouble(double value) {
  if (!std::isfinite(value)) return Decimal();
  Decimal d;
  return TryParse(ShortestDecimal(value), d) ? d : Decimal();
}

bool Decimal::TryParse(std::string_view text, Decimal& out, char decimal_sep) {
  // Read in place: documents carry hundreds of these, so no copy is made.
  std::string_view v = TrimmedView(text);
  if (v.empty()) return false;
  bool neg = false;
  if (v[0] == '-' || v[0] == '+') {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  // The exponent, when there is one, shifts the decimal point.
  int expoente = 0;
  const std::size_t e = v.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view ex = v.substr(e + 1);
    v = v.substr(0, e);
    if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
    auto [p, ec] = std::from_chars(ex.data(), ex.data() + ex.size(), expoente);
    if (ex.empty() || ec != std::errc() || p != ex.data() + ex.size() || expoente > 60 || expoente < -60) return false;
  }
  // How many digits there are, and how many of them stand after the point.
  std::size_t digitos = 0;
  int casas = 0;
  bool separador = false;
  for (char c : v) {
    if (c == decimal_sep && !separador) {
      separador = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (separador) ++casas;
    ++digitos;
  }
  if (digitos == 0) return false;
  // For "1.5E-3" there are two digits and one place, so casas becomes 4 and the value is 0.0015.
  // For "2E3", casas becomes -3, and the loop below scales by 10^13.
  casas -= expoente;
  // Digits beyond the tenth place decide the rounding only.
  std::size_t usados = digitos;
  if (casas > kCasas) {
    const auto sobra = static_cast<std::size_t>(casas - kCasas);
    // If every digit lies beyond the tenth place, usados is 0 and mag stays 0, so only the first
    // digit can round the value up to one unit.
    usados = digitos > sobra ? digitos - sobra : 0;
    casas = kCasas;
  }
  U128 mag = 0;
  bool arredondar = false;
  std::size_t i = 0;
  for (char c : v) {
    if (c < '0' || c > '9') continue;
    if (i < usados) {
      // This check keeps mag * 10 + 9 within kMaximo.
      if (mag > (kMaximo - 9) / 10) return false;
      mag = mag * 10 + static_cast<U128>(c - '0');
    } else if (i == usados) {
      arredondar = c >= '5';
      break;
    }
    ++i;
  }
  for (int k = casas; k < kCasas; ++k) {
    if (mag > kMaximo / 10) return false;
    mag *= 10;
  }
  // Rounding happens only when casas was capped at kCasas, so the scaling loop does nothing and
  // the increment adds one unit in the tenth place.
  if (arredondar) ++mag;
  if (mag > kMaximo) return false;
  const Bruto raw = static_cast<Bruto>(mag);
  out = FromRaw(neg ? -raw : raw);
  return true;
}

Decimal Decimal::Parse(std::string_view text, char decimal_sep) {
  Decimal d;
  if (!TryParse(text, d, decimal_sep))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return d;
}

double Decimal::ToDouble() const {
  double v = 0;
  // Through the exact text, so the double is the one nearest the decimal value.
  return TryStrToFloat(ToString(), v) ? v : 0;
}

Currency Decimal::ToCurrency() const {
  const U128 q = Arredondar(Magnitude(raw_), 4);
  const auto raw = static_cast<std::int64_t>(q);
  return Currency::FromRaw(raw_ < 0 ? -raw : raw);
}

Decimal Decimal::Round(int places) const {
  if (places < 0) places = 0;
  if (places >= kCasas) return *this;
  const U128 q = Arredondar(Magnitude(raw_), places) * Potencia10(kCasas - places);
  const auto raw = static_cast<Bruto>(q);
  return FromRaw(raw_ < 0 ? -raw : raw);
}

std::string Decimal::ToString(int places, char decimal_sep) const {
  if (places < 0) places = 0;
  if (places > kCasas) places = kCasas;
  const U128 q = Arredondar(Magnitude(raw_), places);
  const U128 escala = Potencia10(places);
  std::string out = U128ToString(q / escala);
  if (places > 0) {
    const std::string f = U128ToString(q % escala);
    out += decimal_sep;
    out += std::string(static_cast<std::size_t>(places) - f.size(), '0') + f;
  }
  // The sign is written only when the rounded digits are not all zero, so -0.00001 at two places
  // prints "0.00".
  return (raw_ < 0 && q != 0) ? "-" + out : out;
}

std::string Decimal::ToString() const {
  std::string s = ToString(kCasas);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace base
