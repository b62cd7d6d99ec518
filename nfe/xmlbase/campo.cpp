/*
 * Turns a typed field value into its element text and judges it. FormatarCampo picks a formatter
 * by TDUDeTipoCampo and fills a CampoFormatado with the text, whether it counts as empty and the
 * size limits. EscolherAlerta then reads that result to choose one alert, and FormatarAlerta words
 * it into a line. EstiloCampo makes the two writers differ: some types are formatted for only one
 * style, and the short-size check starts at a different length. PrepararCNPJCPF and TipoCampoCNPJ
 * decide how a CNPJ or CPF number is padded, checked and typed before it reaches the same
 * formatting.
 */
#include "nfe/xmlbase/campo.h"

#include <cmath>
#include <limits>

#include "base/datetime.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "nfe/xmlbase/conteudo.h"

namespace DUDeXmlBase {
namespace {

// Sizes are measured with base::Utf8Length and narrowed to int so they compare with the int
// limits.
int Tamanho(std::string_view s) { return static_cast<int>(base::Utf8Length(s)); }

// Left-pads with zeros up to the minimum; never cuts.
std::string CompletarZeros(std::string s, int minimo) {
  // For "7" with minimo 3, falta is 2 and the result is "007"; a text already at or over the
  // minimum comes back unchanged.
  const int falta = minimo - Tamanho(s);
  if (falta > 0) s.insert(0, static_cast<std::size_t>(falta), '0');
  return s;
}

// A value that reads as a number is taken as the TDateTime itself; otherwise its text is parsed
// year first. A text that does not form a date gives 0 instead of raising, and the callers treat 0
// as empty.
base::TDateTime DataDoValor(const Variant& valor) {
  double v = 0;
  if (valor.TryAsDouble(v)) return v;
  try {
    return LerDataTexto(valor.AsString(), OrdemData::AnoMesDia);
  } catch (const base::EConvertError&) {
    return 0;
  }
}

// Only the day part is tested, so a value with a time of day but day 0 still counts as no date.
bool DataZero(base::TDateTime dt) { return std::trunc(dt) == 0; }

// True for text made only of '-', '0' and '.', such as "0.000" or "-0", so a negative zero also
// counts as zero.
bool TodosZeros(std::string_view decimal) { return decimal.find_first_not_of("-0.") == std::string_view::npos; }

void FormatarDecimal(CampoFormatado& c, const Variant& valor, int casas, int ocorrencia, char decimal_char,
                     bool suprimir_decimais) {
  // The decimal separator takes one character, so both limits grow by one unless decimals may be
  // dropped; for example, minimo 3 and maximo 15 become 4 and 16.
  if (!suprimir_decimais) {
    ++c.minimo;
    ++c.maximo;
  }
  std::string exato;
  std::string texto;
  bool zero = true;
  // The exact decimal text is rounded to casas places. With suprimir_decimais, a value whose
  // fraction is all zeros is rounded to 0 places instead, so "12.000" gives "12" while "12.5"
  // keeps its decimals.
  if (valor.TryDecimalText(exato)) {
    zero = TodosZeros(exato);
    texto = base::RoundDecimalText(exato, casas);
    const std::size_t ponto = exato.find('.');
    const bool inteiro = ponto == std::string::npos || TodosZeros(exato.substr(ponto + 1));
    if (suprimir_decimais && inteiro) texto = base::RoundDecimalText(exato, 0);
  } else {
    // A value with no decimal text is written as zero, and zero stays true.
    texto = suprimir_decimais ? "0" : "0.00";
  }
  if (decimal_char != '.') texto = base::ReplaceAll(texto, ".", std::string(1, decimal_char));
  // Padding comes after the separator swap, so the widened minimum counts the separator as one
  // character.
  c.conteudo = CompletarZeros(texto, c.minimo);
  // A zero value counts as empty only when ocorrencia is 0.
  c.vazio = zero && ocorrencia == 0;
}

void FormatarInteiro(CampoFormatado& c, const Variant& valor, bool de_32_bits, int ocorrencia) {
  std::int64_t v = 0;
  // An unreadable value becomes 0. With de_32_bits, so does a value outside the int32 range, so
  // 3000000000 in a tcInt field writes "0".
  if (!valor.TryAsInt64(v)) v = 0;
  if (de_32_bits && (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()))
    v = 0;
  const std::string texto = std::to_string(v);
  c.conteudo = CompletarZeros(texto, c.minimo);
  // Emptiness is judged on the unpadded text, so a zero padded to "000" still counts as empty when
  // ocorrencia is 0.
  c.vazio = texto == "0" && ocorrencia == 0;
}

void FormatarData(CampoFormatado& c, const Variant& valor, std::string_view formato) {
  const base::TDateTime dt = DataDoValor(valor);
  c.vazio = DataZero(dt);
  c.conteudo = base::FormatDateTime(formato, dt);
}

void FormatarHora(CampoFormatado& c, const Variant& valor, std::string_view formato) {
  const base::TDateTime dt = DataDoValor(valor);
  const base::DateTimeParts p = base::DecodeDateTime(dt);
  // Any value whose hour, minute and second are all zero counts as empty, midnight included.
  c.vazio = p.hour == 0 && p.minute == 0 && p.second == 0;
  c.conteudo = base::FormatDateTime(formato, dt);
}

}  // namespace

CampoFormatado FormatarCampo(TDUDeTipoCampo tipo, const Variant& valor, int minimo, int maximo, int ocorrencia,
                             char decimal_char, bool suprimir_decimais, EstiloCampo estilo) {
  CampoFormatado c;
  c.minimo = minimo;
  c.maximo = maximo;
  // tcDe1, tcDatHorCFe and tcBoolStr are formatted only for Gerador, and tcDe7 and tcBool only for
  // Documento; the other style leaves the content empty and vazio false.
  const bool gerador = estilo == EstiloCampo::Gerador;
  switch (tipo) {
    case TDUDeTipoCampo::tcStr:
      c.conteudo = base::Trim(valor.AsString());
      c.vazio = c.conteudo.empty();
      return c;
    case TDUDeTipoCampo::tcStrOrig:
      c.conteudo = valor.AsString();
      c.vazio = c.conteudo.empty();
      return c;
    case TDUDeTipoCampo::tcNumStr: {
      const std::string t = base::Trim(valor.AsString());
      c.conteudo = CompletarZeros(t, minimo);
      // Emptiness is judged on the trimmed text before padding, so a blank value written as zeros
      // still counts as empty.
      c.vazio = t.empty();
      return c;
    }
    case TDUDeTipoCampo::tcEsp:
      c.conteudo = base::Trim(valor.AsString());
      c.vazio = c.conteudo.empty();
      c.conteudo_invalido = !base::IsAllDigits(c.conteudo);
      return c;
    case TDUDeTipoCampo::tcInt:
      FormatarInteiro(c, valor, true, ocorrencia);
      return c;
    case TDUDeTipoCampo::tcInt64:
      FormatarInteiro(c, valor, false, ocorrencia);
      return c;
    case TDUDeTipoCampo::tcDe1:
      if (gerador) FormatarDecimal(c, valor, 1, ocorrencia, decimal_char, suprimir_decimais);
      return c;
    case TDUDeTipoCampo::tcDe7:
      if (!gerador) FormatarDecimal(c, valor, 7, ocorrencia, decimal_char, suprimir_decimais);
      return c;
    case TDUDeTipoCampo::tcDe2:
    case TDUDeTipoCampo::tcDe3:
    case TDUDeTipoCampo::tcDe4:
    case TDUDeTipoCampo::tcDe5:
    case TDUDeTipoCampo::tcDe6:
    case TDUDeTipoCampo::tcDe8:
    case TDUDeTipoCampo::tcDe10:
      FormatarDecimal(c, valor, CasasDecimais(tipo), ocorrencia, decimal_char, suprimir_decimais);
      return c;
    case TDUDeTipoCampo::tcDat:
      FormatarData(c, valor, "yyyy-mm-dd");
      return c;
    case TDUDeTipoCampo::tcDatCFe:
      FormatarData(c, valor, "yyyymmdd");
      return c;
    case TDUDeTipoCampo::tcDatHor:
      FormatarData(c, valor, "yyyy-mm-dd\"T\"hh:nn:ss");
      return c;
    case TDUDeTipoCampo::tcDatVcto:
      FormatarData(c, valor, "dd/mm/yyyy");
      return c;
    case TDUDeTipoCampo::tcDatHorCFe:
      if (gerador) FormatarData(c, valor, "yyyymmddhhnnss");
      return c;
    case TDUDeTipoCampo::tcHor:
      FormatarHora(c, valor, "hh:nn:ss");
      return c;
    case TDUDeTipoCampo::tcHorCFe:
      FormatarHora(c, valor, "hhnnss");
      return c;
    case TDUDeTipoCampo::tcBool:
      if (!gerador) c.conteudo = valor.AsBoolean() ? "true" : "false";
      return c;
    case TDUDeTipoCampo::tcBoolStr:
      if (gerador) c.conteudo = valor.AsBoolean() ? "true" : "false";
      return c;
    case TDUDeTipoCampo::tcDatUSA:
    case TDUDeTipoCampo::tcDatBol:
      return c;  // no writer passes these: an element without content
  }
  return c;
}

std::string EscolherAlerta(const CampoFormatado& campo, const Variant& valor, int ocorrencia, EstiloCampo estilo) {
  const int tamanho = Tamanho(campo.conteudo);
  // Gerador reports a short value from one character up, while Documento reports it only from two;
  // a value of length 0 never earns the short alert.
  const int menor_medido = estilo == EstiloCampo::Gerador ? 1 : 2;
  std::string msg;
  // Later checks may overwrite earlier ones: the short alert applies only when no alert is set
  // yet, and the long alert replaces any alert.
  if (ocorrencia == 1 && campo.vazio && campo.minimo > 0) msg = kMsgNenhumValor;
  if (msg.empty() && tamanho < campo.minimo && tamanho >= menor_medido) msg = kMsgTamanhoMenor;
  if (tamanho > campo.maximo) msg = kMsgTamanhoMaior;
  // The bracketed text is the raw value, not the formatted content; for example, minimo 5 and
  // content "abc" give the short alert followed by " [abc]".
  if ((msg == kMsgTamanhoMenor || msg == kMsgTamanhoMaior) && !campo.vazio) msg += " [" + valor.AsString() + "]";
  return msg;
}

std::string FormatarAlerta(std::string_view formato, std::string_view id, std::string_view tag,
                           std::string_view descricao, std::string_view alerta) {
  // A blank alert yields no line at all.
  if (base::Trim(alerta).empty()) return {};
  std::string linha(formato);
  // %TAGNIVEL% survives these replacements because "%TAG%" does not match inside it.
  linha = base::ReplaceAll(linha, "%TAG%", tag);
  linha = base::ReplaceAll(linha, "%ID%", id);
  linha = base::ReplaceAll(linha, "%MSG%", alerta);
  linha = base::ReplaceAll(linha, "%DESCRICAO%", base::Trim(descricao));
  return linha;
}

DocumentoCNPJCPF PrepararCNPJCPF(std::string numero, bool obrigatorio, bool preencher_zeros) {
  DocumentoCNPJCPF d;
  int tamanho = Tamanho(numero);
  // One to 11 characters mean a CPF, which is always checked; with preencher_zeros, "123" becomes
  // "00000000123".
  if (tamanho >= 1 && tamanho <= 11) {
    d.cpf = true;
    if (preencher_zeros && tamanho != 11) {
      numero = CompletarZeros(numero, 11);
      tamanho = 11;
    }
    d.conferir = true;
  } else {
    // This branch covers an empty number as well as one longer than 11. An empty number that is
    // mandatory is padded to 14 zeros; an empty optional number stays empty.
    if (preencher_zeros && tamanho != 14 && (obrigatorio || tamanho > 0)) {
      numero = base::PadLeft(numero, 14, '0');  // a longer number keeps its first 14
      tamanho = 14;
    }
    // Only an empty CNPJ skips the validator.
    d.conferir = tamanho > 0;
  }
  d.numero = std::move(numero);
  // The length is judged after any padding, so 12 characters without preencher_zeros count as
  // invalid.
  d.tamanho_invalido = tamanho != 0 && tamanho != 11 && tamanho != 14;
  return d;
}

TDUDeTipoCampo TipoCampoCNPJ(std::string_view cnpj) {
  return cnpj.empty() || base::IsAllDigits(cnpj) ? TDUDeTipoCampo::tcEsp : TDUDeTipoCampo::tcStr;
}

}  // namespace DUDeXmlBase
