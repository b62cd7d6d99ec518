/*
 * Reads the text of XML fields into typed values, with ObterConteudoTexto dispatching on the field
 * type to the readers here. Dates go through LerDataTexto, which expands compact forms, splits
 * three numbered parts, orders them by OrdemData and encodes them, raising base::EConvertError on
 * any mismatch. Numbers go through the digit and decimal readers, which return 0 instead of
 * raising. Position-based readers serve the fixed-layout time and date types and raise when a
 * required field is absent.
 */
#include "nfe/xmlbase/conteudo.h"

#include <charconv>
#include <limits>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"

namespace DUDeXmlBase {
namespace {

// The message quotes the caller's original text, not the upper-cased and trimmed copy.
[[noreturn]] void DataInvalida(std::string_view texto) {
  throw base::EConvertError("'" + std::string(texto) + "' is not a valid date and time");
}

bool LerDigitos(std::string_view s, int& v) {
  // At most 9 digits, so v * 10 cannot overflow an int; "2024" gives 2024, while "" or "12a" gives
  // false.
  if (s.empty() || s.size() > 9 || !base::IsAllDigits(s)) return false;
  v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return true;
}

// Splits "hh", "hh:nn" or "hh:nn:ss" (fraction and offset already cut off).
bool LerHora(std::string_view s, int& h, int& n, int& ss) {
  h = n = ss = 0;
  // "10" reads as 10:00:00 and "10:20" as 10:20:00; more than three parts, or any part that is not
  // digits, fails.
  const std::vector<std::string> partes = base::Split(s, ':');
  if (partes.empty() || partes.size() > 3) return false;
  if (!LerDigitos(partes[0], h)) return false;
  if (partes.size() > 1 && !LerDigitos(partes[1], n)) return false;
  if (partes.size() > 2 && !LerDigitos(partes[2], ss)) return false;
  return true;
}

}  // namespace

base::TDateTime LerDataTexto(std::string_view texto, OrdemData ordem) {
  // Upper-casing lets a lowercase 't' or 'z' act as 'T' or 'Z'.
  std::string t = base::UpperCase(base::Trim(texto));
  if (t.empty() || t == "0") return 0;
  // Only one trailing Z is dropped.
  if (t.back() == 'Z') t.pop_back();

  // The date is the text before the first 'T' or blank; the trimmed rest is the time.
  const std::size_t corte = t.find_first_of("T ");
  std::string data = t.substr(0, corte);
  std::string hora = corte == std::string::npos ? std::string() : base::Trim(t.substr(corte + 1));

  // The compact forms of the CF-e: "yyyymmdd" and "yyyymmddhhnnss".
  if (base::IsAllDigits(data) && (data.size() == 8 || data.size() == 14)) {
    // "20240531102030" gives the time "10:20:30" and the date "2024-05-31", replacing any time
    // found after a 'T'. For the other orders, 8 leading digits are read as ddmmyyyy.
    if (data.size() == 14) hora = data.substr(8, 2) + ":" + data.substr(10, 2) + ":" + data.substr(12, 2);
    data = ordem == OrdemData::AnoMesDia ? data.substr(0, 4) + "-" + data.substr(4, 2) + "-" + data.substr(6, 2)
                                         : data.substr(0, 2) + "-" + data.substr(2, 2) + "-" + data.substr(4, 4);
  }

  // Three numbers with one separator between them; what may follow the third is a
  // UTC offset of a date without time ("2024-05-31-03:00").
  int numeros[3] = {0, 0, 0};
  std::string textos[3];
  std::size_t i = 0;
  // Each part needs 1 to 9 digits, and parts two and three must each follow exactly one '-', '/'
  // or '.'; "31/05/2024" yields 31, 5 and 2024.
  for (int parte = 0; parte < 3; ++parte) {
    if (parte > 0) {
      if (i >= data.size() || (data[i] != '-' && data[i] != '/' && data[i] != '.')) DataInvalida(texto);
      ++i;
    }
    const std::size_t inicio = i;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') ++i;
    textos[parte] = data.substr(inicio, i - inicio);
    if (!LerDigitos(textos[parte], numeros[parte])) DataInvalida(texto);
  }
  // After the third number only '-' or '+' may follow; that offset is ignored, while "2024-05-31X"
  // raises.
  if (i < data.size() && data[i] != '-' && data[i] != '+') DataInvalida(texto);

  int dia = 0, mes = 0, ano = 0;
  std::string texto_ano;
  switch (ordem) {
    case OrdemData::DiaMesAno:
      dia = numeros[0], mes = numeros[1], ano = numeros[2], texto_ano = textos[2];
      break;
    case OrdemData::MesDiaAno:
      mes = numeros[0], dia = numeros[1], ano = numeros[2], texto_ano = textos[2];
      break;
    case OrdemData::AnoMesDia:
      ano = numeros[0], mes = numeros[1], dia = numeros[2], texto_ano = textos[0];
      break;
  }
  // This runs before any check of month or day, so "0000-99-99" also gives 0.
  if (ano == 0) return 0;  // "0000": no date
  // Judged by the digits written: "31/05/24" becomes 2024, but "0024" stays year 24.
  if (texto_ano.size() <= 2) ano += 2000;

  int h = 0, n = 0, s = 0;
  if (!hora.empty()) {
    // The time is cut at the first '-', '+', blank or '.', so "10:20:30.123-03:00" is read as
    // "10:20:30".
    const std::size_t fim = hora.find_first_of("-+ .");
    if (!LerHora(hora.substr(0, fim), h, n, s)) DataInvalida(texto);
  }
  // A calendar date that does not exist, such as "2024-02-30", or an hour of 24 or more, raises.
  if (!base::IsValidDate(ano, mes, dia) || !base::IsValidTime(h, n, s, 0)) DataInvalida(texto);
  return base::EncodeDateTime(ano, mes, dia, h, n, s);
}

int CasasDecimais(TDUDeTipoCampo tipo) {
  switch (tipo) {
    case TDUDeTipoCampo::tcDe1: return 1;
    case TDUDeTipoCampo::tcDe2: return 2;
    case TDUDeTipoCampo::tcDe3: return 3;
    case TDUDeTipoCampo::tcDe4: return 4;
    case TDUDeTipoCampo::tcDe5: return 5;
    case TDUDeTipoCampo::tcDe6: return 6;
    case TDUDeTipoCampo::tcDe7: return 7;
    case TDUDeTipoCampo::tcDe8: return 8;
    case TDUDeTipoCampo::tcDe10: return 10;
    default: return 0;
  }
}

// Depends on CasasDecimais returning 0 for every type outside tcDe1 .. tcDe10.
bool TipoDecimal(TDUDeTipoCampo tipo) { return CasasDecimais(tipo) > 0; }

std::int64_t LerInteiro64Digitos(std::string_view texto) {
  // Every non-digit is dropped first, so "-12" reads 12 and "1.234" reads 1234.
  const std::string digitos = base::SomenteNumeros(texto);
  std::int64_t v = 0;
  if (digitos.empty()) return 0;
  auto [p, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v);
  // Too many digits make from_chars report out of range, which gives 0.
  return (ec == std::errc() && p == digitos.data() + digitos.size()) ? v : 0;
}

std::int32_t LerInteiroDigitos(std::string_view texto) {
  const std::int64_t v = LerInteiro64Digitos(texto);
  // Only the upper bound needs a check because digits alone never make a negative number;
  // "3000000000" gives 0.
  return v > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(v);
}

double LerDecimal(std::string_view texto, int casas, bool inteiro_com_casas) {
  std::string t = base::Trim(texto);
  if (t.empty()) return 0;
  // "1234" with casas 2 becomes "12.34", and "5" is first padded to "005" and becomes "0.05". The
  // sign is set aside and restored, and any other non-digit gives 0.
  if (inteiro_com_casas) {
    bool negativo = false;
    if (t[0] == '-' || t[0] == '+') {
      negativo = t[0] == '-';
      t.erase(0, 1);
    }
    if (!base::IsAllDigits(t)) return 0;
    t = base::PadLeft(t, std::max<int>(static_cast<int>(t.size()), casas + 1), '0');
    t.insert(t.size() - static_cast<std::size_t>(casas), ".");
    if (negativo) t.insert(0, "-");
  } else {
    // Commas become points and every point but the last is dropped, so "1.234,56" becomes
    // "1234.56".
    for (char& c : t)
      if (c == ',') c = '.';
    const std::size_t ultimo = t.rfind('.');
    if (ultimo != std::string::npos) {
      std::string limpo;
      for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] != '.' || i == ultimo) limpo += t[i];
      t = limpo;
    }
  }
  double v = 0;
  return base::TryStrToFloat(t, v) ? v : 0;
}

bool TentarNumeroPosicao(std::string_view texto, int posicao, int tamanho, int& numero) {
  // Positions are 1-based; a start past the end fails, while a field cut short by the end of the
  // text is read as far as it goes.
  if (posicao < 1 || tamanho < 1) return false;
  const auto inicio = static_cast<std::size_t>(posicao - 1);
  if (inicio >= texto.size()) return false;
  return base::TryStrToInt(texto.substr(inicio, static_cast<std::size_t>(tamanho)), numero);
}

int LerNumeroPosicao(std::string_view texto, int posicao, int tamanho) {
  int numero = 0;
  if (!TentarNumeroPosicao(texto, posicao, tamanho, numero)) {
    // The error quotes whatever stood at the position, or nothing when the position lies outside
    // the text.
    const std::string parte =
        posicao >= 1 && static_cast<std::size_t>(posicao - 1) < texto.size()
            ? std::string(texto.substr(static_cast<std::size_t>(posicao - 1), static_cast<std::size_t>(tamanho)))
            : std::string();
    throw base::EConvertError("'" + parte + "' is not a valid integer value");
  }
  return numero;
}

namespace {

// A time from the two-character fields at the given positions; seconds may be
// missing.
base::TDateTime HoraDePosicoes(std::string_view texto, int pos_hora, int pos_minuto, int pos_segundo) {
  // Hour and minute must be present or this raises; a missing seconds field reads as 0, so "10:20"
  // read as tcHor gives 10:20:00.
  const int h = LerNumeroPosicao(texto, pos_hora, 2);
  const int n = LerNumeroPosicao(texto, pos_minuto, 2);
  int s = 0;
  if (!TentarNumeroPosicao(texto, pos_segundo, 2, s)) s = 0;
  return base::EncodeTime(h, n, s);
}

}  // namespace

Variant ObterConteudoTexto(std::string_view conteudo, TDUDeTipoCampo tipo, bool float_is_int_string,
                           std::string_view nome) {
  // The empty check serves only the position-based types; LerDataTexto handles empty text itself,
  // and the number readers give 0.
  const bool vazio = conteudo.empty();
  switch (tipo) {
    case TDUDeTipoCampo::tcStr:
    case TDUDeTipoCampo::tcEsp:
    case TDUDeTipoCampo::tcStrOrig:
    case TDUDeTipoCampo::tcNumStr:
      return Variant(std::string(conteudo));
    case TDUDeTipoCampo::tcInt:
      return Variant(static_cast<int>(LerInteiroDigitos(conteudo)));
    case TDUDeTipoCampo::tcInt64:
      return Variant(static_cast<long long>(LerInteiro64Digitos(conteudo)));
    case TDUDeTipoCampo::tcDe1:
    case TDUDeTipoCampo::tcDe2:
    case TDUDeTipoCampo::tcDe3:
    case TDUDeTipoCampo::tcDe4:
    case TDUDeTipoCampo::tcDe5:
    case TDUDeTipoCampo::tcDe6:
    case TDUDeTipoCampo::tcDe7:
    case TDUDeTipoCampo::tcDe8:
    case TDUDeTipoCampo::tcDe10:
      return Variant(LerDecimal(conteudo, CasasDecimais(tipo), float_is_int_string));
    case TDUDeTipoCampo::tcHor:
      // tcHor reads "hh:nn:ss" at positions 1, 4 and 7, and tcHorCFe reads "hhnnss" at positions
      // 1, 3 and 5.
      return Variant::FromDateTime(vazio ? 0 : HoraDePosicoes(conteudo, 1, 4, 7));
    case TDUDeTipoCampo::tcHorCFe:
      return Variant::FromDateTime(vazio ? 0 : HoraDePosicoes(conteudo, 1, 3, 5));
    case TDUDeTipoCampo::tcDatBol:
      // tcDatBol reads "ddmmyyyy" with no separators: the day at positions 1-2, the month at 3-4
      // and the year at 5-8.
      return Variant::FromDateTime(vazio ? 0
                                         : base::EncodeDate(LerNumeroPosicao(conteudo, 5, 4),
                                                            LerNumeroPosicao(conteudo, 3, 2),
                                                            LerNumeroPosicao(conteudo, 1, 2)));
    case TDUDeTipoCampo::tcDatVcto:
      return Variant::FromDateTime(LerDataTexto(conteudo, OrdemData::DiaMesAno));
    case TDUDeTipoCampo::tcDatUSA:
      return Variant::FromDateTime(LerDataTexto(conteudo, OrdemData::MesDiaAno));
    case TDUDeTipoCampo::tcDat:
    case TDUDeTipoCampo::tcDatHor:
    case TDUDeTipoCampo::tcDatCFe:
    case TDUDeTipoCampo::tcDatHorCFe:
      return Variant::FromDateTime(LerDataTexto(conteudo, OrdemData::AnoMesDia));
    case TDUDeTipoCampo::tcBool:
    case TDUDeTipoCampo::tcBoolStr:
      // The comparison ignores case, and any other text, empty included, reads as false.
      return Variant(base::SameText(conteudo, "true"));
  }
  // Reached only for a value outside the enumerated types.
  throw base::Exception("Node <" + std::string(nome) + "> com conteúdo inválido. " + std::string(conteudo));
}

}  // namespace DUDeXmlBase
