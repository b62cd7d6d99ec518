#pragma once
// Typed reading of an XML field's text, shared by the libxml2-based readers and the
// string reader. Documents from many emitters reach us, so numbers are read
// leniently (any separator, thousands marks, stray signs) while dates and times
// that cannot be read raise, since a wrong date is worse than none.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/xmlbase/variant.h"

namespace DUDeXmlBase {

// Order in which the date reader takes the three parts of a date.
enum class OrdemData { DiaMesAno, MesDiaAno, AnoMesDia };

// The date (and time) of a text such as "2024-05-31", "31/05/2024 10:20:30" or
// "2024-05-31T10:20:30.123-03:00": a time after "T" or a blank, parts separated by
// "-", "/" or ".", a trailing "Z", fractions of seconds and a UTC offset dropped (the
// time is the local time as written). An empty text, "0" or the year 0000 give 0.
// Raises base::EConvertError for anything else that does not form a date.
base::TDateTime LerDataTexto(std::string_view texto, OrdemData ordem);

// Number of decimals of the decimal field types (tcDe1 .. tcDe10); 0 for the others.
int CasasDecimais(TDUDeTipoCampo tipo);
bool TipoDecimal(TDUDeTipoCampo tipo);

// The digits of the text only, as a number; 0 when none remain or they do not fit.
std::int32_t LerInteiroDigitos(std::string_view texto);
std::int64_t LerInteiro64Digitos(std::string_view texto);

// A decimal field: "." and "," both separate the decimals and all but the last are
// taken for thousands marks; 0 when the text is still not a number. With
// inteiro_com_casas the text is an integer with `casas` implied decimals.
double LerDecimal(std::string_view texto, int casas, bool inteiro_com_casas);

// The number written at 1-based character positions posicao .. posicao + tamanho - 1.
// The raising form raises base::EConvertError when they do not hold a number (an
// absent position included); the other returns false.
int LerNumeroPosicao(std::string_view texto, int posicao, int tamanho);
bool TentarNumeroPosicao(std::string_view texto, int posicao, int tamanho, int& numero);

// The typed value of a field's (already trimmed) content. nome names the element
// in the error raised for a type outside the enumeration.
Variant ObterConteudoTexto(std::string_view conteudo, TDUDeTipoCampo tipo, bool float_is_int_string,
                           std::string_view nome);

}  // namespace DUDeXmlBase
