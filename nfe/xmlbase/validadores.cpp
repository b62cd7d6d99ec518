#include "nfe/xmlbase/validadores.h"

#include "base/text.h"

// Modulo-11 check digits of CNPJ and CPF; a number of one repeated digit is refused.
namespace DUDeXmlBase {
namespace {
int Digito(std::string_view s, int peso_max) {
  int soma = 0, peso = 2;
  for (auto it = s.rbegin(); it != s.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == peso_max ? 2 : peso + 1;
  }
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}
bool Repetido(std::string_view s) { return s.find_first_not_of(s[0]) == std::string_view::npos; }
}  // namespace
bool CNPJValido(std::string_view c) {
  if (c.size() != 14 || !base::IsAllDigits(c) || Repetido(c)) return false;
  return Digito(c.substr(0, 12), 9) == c[12] - '0' && Digito(c.substr(0, 13), 9) == c[13] - '0';
}
bool CPFValido(std::string_view c) {
  if (c.size() != 11 || !base::IsAllDigits(c) || Repetido(c)) return false;
  return Digito(c.substr(0, 9), 11) == c[9] - '0' && Digito(c.substr(0, 10), 11) == c[10] - '0';
}
}  // namespace DUDeXmlBase
