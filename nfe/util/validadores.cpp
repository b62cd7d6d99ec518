/*
 * Checks CPF, CNPJ, state registrations and GTINs, each returning a Portuguese error text that is
 * empty when the value is valid. Formatting characters are stripped first. CPF and CNPJ check
 * digits come from DUDeDFeUtil::Modulo11 and GTIN digits from a local weight-3/1 sum.
 * ValidarPrefixoGTIN runs ValidarGTIN before judging the prefix.
 */
#include "nfe/util/validadores.h"

#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace DUDeValidador {

namespace {

// The text without the characters documents are usually formatted with.
std::string SemFormatacao(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '.' || c == '-' || c == '/' || c == ' ' || c == '\t') continue;
    out += c;
  }
  return out;
}

// Reads the first character, so callers must rule out empty text first, as both callers here do.
bool TodosIguais(std::string_view s) { return s.find_first_not_of(s.front()) == std::string_view::npos; }

// Weights 3 and 1 alternate from the rightmost digit. For 9638507: 7*3+0+5*3+8+3*3+6+9*3 = 86, so
// the digit is (10-6)%10 = 4.
int DigitoGTIN(std::string_view semDigito) {
  int soma = 0;
  bool tres = true;
  for (auto it = semDigito.rbegin(); it != semDigito.rend(); ++it, tres = !tres) soma += (*it - '0') * (tres ? 3 : 1);
  return (10 - soma % 10) % 10;
}

}  // namespace

std::string ValidarCPF(std::string_view cpf) {
  const std::string n = SemFormatacao(cpf);
  if (n.empty()) return "CPF não informado";
  if (n.size() != 11 || !base::IsAllDigits(n)) return "CPF deve ter 11 dígitos";
  if (TodosIguais(n)) return "CPF inválido";
  // Weights 2 to 11 cover nine or ten digits without wrapping; the second digit's sum includes the
  // first digit.
  const int d1 = DUDeDFeUtil::Modulo11(std::string_view(n).substr(0, 9), 2, 11);
  const int d2 = DUDeDFeUtil::Modulo11(std::string_view(n).substr(0, 10), 2, 11);
  if (n[9] - '0' != d1 || n[10] - '0' != d2) return "Dígito verificador do CPF inválido";
  return {};
}

std::string ValidarCNPJ(std::string_view cnpj) {
  const std::string n = base::UpperCase(SemFormatacao(cnpj));
  if (n.empty()) return "CNPJ não informado";
  if (n.size() != 14) return "CNPJ deve ter 14 caracteres";
  // After UpperCase, the first twelve characters may be upper-case letters as well as digits; the
  // two check digits must be numeric.
  for (std::size_t i = 0; i < 12; ++i) {
    const char c = n[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return "CNPJ contém caracteres inválidos";
  }
  if (!base::IsAllDigits(std::string_view(n).substr(12))) return "Dígitos verificadores do CNPJ devem ser numéricos";
  if (TodosIguais(n)) return "CNPJ inválido";
  // Each character counts its code minus 48, so letters fit the same rule.
  const int d1 = DUDeDFeUtil::Modulo11(std::string_view(n).substr(0, 12), 2, 9);
  const int d2 = DUDeDFeUtil::Modulo11(std::string_view(n).substr(0, 13), 2, 9);
  if (n[12] - '0' != d1 || n[13] - '0' != d2) return "Dígito verificador do CNPJ inválido";
  return {};
}

std::string ValidarInscricaoEstadual(std::string_view ie, std::string_view uf) {
  const std::string n = SemFormatacao(base::Trim(ie));
  if (n.empty()) return "Inscrição Estadual não informada";
  // ISENTO in any letter case is accepted before the state is looked at.
  if (base::UpperCase(n) == "ISENTO") return {};
  // EX is rejected here even though ConferirSiglaUF accepts it. After this only the length, 2 to
  // 14 digits, is checked.
  if (uf == "EX" || !DUDeDFeUtil::ConferirSiglaUF(uf)) return "UF inválida para a Inscrição Estadual";
  if (!base::IsAllDigits(n) || n.size() < 2 || n.size() > 14) return "Inscrição Estadual inválida";
  return {};
}

std::string ValidarGTIN(std::string_view gtin) {
  const std::string n = base::Trim(gtin);
  if (n.empty()) return "GTIN não informado";
  if (!base::IsAllDigits(n)) return "GTIN deve ser numérico";
  if (n.size() != 8 && n.size() != 12 && n.size() != 13 && n.size() != 14) return "GTIN com tamanho inválido";
  if (DigitoGTIN(std::string_view(n).substr(0, n.size() - 1)) != n.back() - '0') return "Dígito verificador do GTIN inválido";
  return {};
}

std::string ValidarPrefixoGTIN(std::string_view gtin) {
  std::string erro = ValidarGTIN(gtin);
  if (!erro.empty()) return erro;
  const std::string n = base::Trim(gtin);
  // GTIN-8 numbers come from their own prefix range; the others are read in their
  // 13-digit form (a GTIN-14's first digit is the packaging indicator).
  if (n.size() == 8) return n[0] == '0' || n[0] == '2' ? "Prefixo GTIN-8 de circulação restrita" : std::string();
  // A GTIN-14 drops its first digit and shorter numbers are zero-padded, so the 12-digit
  // 012345678905 is read as 0012345678905, with prefix 1.
  const std::string g13 = n.size() == 14 ? n.substr(1) : base::PadLeft(n, 13, '0');
  const int prefixo = std::stoi(g13.substr(0, 3));
  const bool reservado = (prefixo >= 20 && prefixo <= 29) || (prefixo >= 40 && prefixo <= 59) ||
                         (prefixo >= 140 && prefixo <= 199) || (prefixo >= 200 && prefixo <= 299) ||
                         prefixo == 980 || prefixo >= 981;
  return reservado ? "Prefixo GTIN inválido" : std::string();
}

}  // namespace DUDeValidador
