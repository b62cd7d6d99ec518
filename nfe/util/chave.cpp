// The 44-character access key of a fiscal document.
#include <cstdint>

#include "base/exceptions.h"
#include "base/system.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"

namespace DUDeDFeUtil {

namespace {

// A value's text padded on the left with zeros to width, or cut to its first width
// characters.
std::string Campo(std::string_view texto, int largura) { return base::PadLeft(texto, largura, '0'); }

std::string Campo(std::int64_t valor, int largura) { return Campo(std::to_string(valor), largura); }

// Characters from the 1-based position, as many as there are.
std::string_view Trecho(std::string_view s, std::size_t pos, std::size_t count) {
  // Positions count from 1, so a position of 0 or one past the end gives an empty view, which
  // InteiroDef then reads as 0; a count that runs past the end is cut at the end.
  if (pos < 1 || pos > s.size()) return {};
  return s.substr(pos - 1, count);
}

int InteiroDef(std::string_view s) { return base::StrToIntDef(s, 0); }

// Eight-digit codes listed here are refused by ConferirCodigoNumerico when the width is 8.
constexpr int kProibidos8[] = {0,        11111111, 22222222, 33333333, 44444444, 55555555, 66666666,
                               77777777, 88888888, 99999999, 12345678, 23456789, 34567890, 45678901,
                               56789012, 67890123, 78901234, 89012345, 90123456, 1234567};
constexpr int kProibidos7[] = {0,       1111111, 2222222, 3333333, 4444444, 5555555, 6666666,
                               7777777, 8888888, 9999999, 1234567, 2345678, 3456789, 4567890,
                               5678901, 6789012, 7890123, 8901234, 9012345, 123456};

}  // namespace

std::string MontarChaveDFe(int codigoUF, std::string_view documentoEmitente, int serie, base::TDateTime dataEmissao,
                           int numero, int tipoEmissao, int codigoNumerico, int modelo, int digito) {
  // A code of -1 or 0 asks for one to be drawn, and any code of -2 or less is written as zero.
  int codigo = codigoNumerico;
  if (codigo == -1 || codigo == 0) {
    codigo = GerarCodigoNumerico(numero, 8);
  } else if (codigo <= -2) {
    codigo = 0;
  }
  // The fields add up to 2+4+14+2+3+9+1 = 35 characters, and the code fills 8 more, making the 43
  // characters the check digit is computed over.
  std::string chave = Campo(codigoUF, 2) + base::FormatDateTime("yymm", dataEmissao) +
                      Campo(CNPJCPFNormalizado(documentoEmitente), 14) + Campo(modelo, 2) + Campo(serie, 3) +
                      Campo(numero, 9) + Campo(tipoEmissao, 1);
  if (digito == -1) {
    // When a digit is given it takes the first of the eight places, so the code keeps only seven.
    chave += Campo(codigo, 8);
  } else {
    chave += Campo(digito, 1) + Campo(codigo, 7);
  }
  int dv = 0;
  // The chave always has 43 characters here, so the weights apply and dv is set.
  CalcularDigitoChave(chave, dv);
  return chave + std::to_string(dv);
}

int GerarCodigoNumerico(int numero, int largura) {
  // Without a digit there is no code to draw, and the loop below would never end.
  if (largura < 1)
    throw base::EArgumentOutOfRangeException("Largura do código numérico inválida: " + std::to_string(largura) + ".");
  std::uint32_t limite = 0;
  // The bound has one nine per digit and stops at nine nines: a width of 8 gives 99999999.
  for (int i = 0; i < largura && i < 9; ++i) limite = limite * 10 + 9;
  // The key's numeric code exists so that keys cannot be guessed: it comes from the
  // process's random source, a cryptographic one.
  for (;;) {
    // Draws repeat until ConferirCodigoNumerico accepts one; it refuses only the document's own
    // number and, for widths 8 and 7, the listed values.
    const int codigo = static_cast<int>(base::CurrentRandom().Next(limite));
    if (ConferirCodigoNumerico(codigo, numero, largura)) return codigo;
  }
}

bool ConferirCodigoNumerico(int codigo, int numero, int largura) {
  if (codigo == numero) return false;
  if (largura == 8) {
    for (int p : kProibidos8)
      if (codigo == p) return false;
  } else if (largura == 7) {
    for (int p : kProibidos7)
      if (codigo == p) return false;
  }
  return true;
}

bool CalcularDigitoChave(std::string_view chave43, int& digito) {
  // The weight at each position multiplies that character's value: c - '0' for a digit, its
  // character code minus 48 for a capital letter, since lowercase is raised to capitals first.
  static constexpr std::string_view kPesos = "4329876543298765432987654329876543298765432";
  if (chave43.size() != kPesos.size()) return false;
  int soma = 0;
  for (std::size_t i = 0; i < chave43.size(); ++i) {
    char c = chave43[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    soma += (static_cast<unsigned char>(c) - 48) * (kPesos[i] - '0');
  }
  const int r = soma % 11;
  // A remainder of 0 or 1 gives digit 0, any other r gives 11 - r: a remainder of 3 gives 8.
  digito = r < 2 ? 0 : 11 - r;
  return true;
}

int Modulo11(std::string_view texto, int pesoInicial, int pesoFinal) {
  int soma = 0;
  int peso = pesoInicial;
  // Weights run from the rightmost character, rising by one and starting over after pesoFinal:
  // with 2 and 9 they go 2, 3, ..., 9, 2, 3.
  for (auto it = texto.rbegin(); it != texto.rend(); ++it) {
    soma += (static_cast<unsigned char>(*it) - 48) * peso;
    peso = peso >= pesoFinal ? pesoInicial : peso + 1;
  }
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

std::string RetirarPrefixoChave(std::string_view texto) {
  auto digito = [](char c) { return c >= '0' && c <= '9'; };
  // The key starts at the first two digits in a row, so "NFe3519..." gives "3519..."; a text with
  // no such pair gives empty.
  for (std::size_t i = 0; i + 1 < texto.size(); ++i) {
    if (digito(texto[i]) && digito(texto[i + 1])) return std::string(texto.substr(i));
  }
  return {};
}

int ExtrairUFChave(std::string_view chave) { return InteiroDef(Trecho(RetirarPrefixoChave(chave), 1, 2)); }

std::string ExtrairModeloChave(std::string_view chave) {
  return std::string(Trecho(RetirarPrefixoChave(chave), 21, 2));
}

int ExtrairSerieChave(std::string_view chave) {
  const std::string k = RetirarPrefixoChave(chave);
  // With model 59 the field from position 23 is nine characters long; otherwise it is three.
  return InteiroDef(ExtrairModeloChave(k) == "59" ? Trecho(k, 23, 9) : Trecho(k, 23, 3));
}

int ExtrairTipoEmissaoChave(std::string_view chave) {
  const std::string k = RetirarPrefixoChave(chave);
  if (ExtrairModeloChave(k) == "59") return 0;
  return InteiroDef(Trecho(k, 35, 1));
}

int ExtrairCodigoNumericoChave(std::string_view chave) {
  const std::string k = RetirarPrefixoChave(chave);
  const int modelo = base::StrToInt(ExtrairModeloChave(k));
  switch (modelo) {
    case 59:
      // Where the numeric code starts and how long it is depend on the model: six characters for
      // 59, seven for 62, 66 and 99, eight otherwise.
      return InteiroDef(Trecho(k, 38, 6));
    case 62:
    case 66:
    case 99:
      return InteiroDef(Trecho(k, 37, 7));
    default:
      return InteiroDef(Trecho(k, 36, 8));
  }
}

int ExtrairDigitoChave(std::string_view chave) {
  const std::string k = RetirarPrefixoChave(chave);
  return k.empty() ? 0 : InteiroDef(k.substr(k.size() - 1));
}

std::string ExtrairCNPJCPFChave(std::string_view chave) {
  const std::string k = RetirarPrefixoChave(chave);
  const int modelo = InteiroDef(ExtrairModeloChave(k));
  const int serie = ExtrairSerieChave(k);
  const int tipoEmissao = ExtrairTipoEmissaoChave(k);
  bool cpf = false;
  switch (modelo) {
    case 55:
    case 65:
      // With emission type 3 the character at position 30 decides whether the emitter field holds
      // a CPF; otherwise it is decided by the series falling between 910 and 969.
      cpf = tipoEmissao == 3 ? Trecho(k, 30, 1) == "2" : (serie >= 910 && serie <= 969);
      break;
    case 57:
      cpf = tipoEmissao == 3;
      break;
    case 58:
      cpf = serie >= 920 && serie <= 969;
      break;
    default:
      break;
  }
  // A CPF is the last 11 of the 14 characters of the emitter field (positions 10 to 20), so what
  // is returned is 11 or 14 characters long.
  return std::string(cpf ? Trecho(k, 10, 11) : Trecho(k, 7, 14));
}

bool FormatoChaveDFe(std::string_view k) {
  if (k.size() != 44) return false;
  // The schema's pattern: [0-9]{6}[0-9A-Z]{12}[0-9]{26}. Only the first twelve
  // characters of the emitter's CNPJ may be (capital) letters; its check digits
  // and everything else are digits.
  for (std::size_t i = 0; i < k.size(); ++i) {
    const char c = k[i];
    const bool digito = c >= '0' && c <= '9';
    const bool letra = c >= 'A' && c <= 'Z';
    if (!(digito || (letra && i >= 6 && i < 18))) return false;
  }
  return true;
}

bool ConferirChaveDFe(std::string_view chave) {
  try {
    const std::string k = RetirarPrefixoChave(chave);
    // The format check comes first: it makes sure there are 44 characters, so the 43 taken next
    // fit the weights and the last one is a digit.
    if (!FormatoChaveDFe(k)) return false;
    int dv = 0;
    if (!CalcularDigitoChave(std::string_view(k).substr(0, 43), dv)) return false;
    if (dv != k[43] - '0') return false;
    int uf = 0;
    if (!base::TryStrToInt(k.substr(0, 2), uf) || !ConferirCodigoUF(uf)) return false;
    if (!ConferirAAMM(k.substr(2, 4))) return false;
    const std::string documento = ExtrairCNPJCPFChave(k);
    // The length of what was extracted picks the check: 11 characters are checked as a CPF,
    // anything else as a CNPJ.
    return documento.size() == 11 ? ConferirCPF(documento) : ConferirCNPJ(documento);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace DUDeDFeUtil
