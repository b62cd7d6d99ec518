#pragma once
// The fields every SEFAZ answer opens with (versao, tpAmb, verAplic, cStat, xMotivo,
// cUF), read by one function for every answer reader and kept whole by the services.
#include <functional>
#include <string>
#include <string_view>

#include "nfe/conversao/conversao_dfe.h"

class TDUDeXmlNode;

// How an answer's tpAmb is taken. Leniente: anything but "2" is production. Estrito:
// only "1" or "2", anything else fails the read. SeInformado: as Leniente, but an
// absent tpAmb leaves the value there was.
enum class TLeituraAmbiente { Leniente, Estrito, SeInformado };

// A field of an answer by its name, as text and as an integer; the substring reader
// and the parsed document each give their own.
struct TCamposResposta {
  std::function<std::string(std::string_view)> Texto;
  std::function<int(std::string_view)> Inteiro;
};

struct TCabecalhoResposta {
  std::string versao;
  TDUDeTipoAmbiente tpAmb = TDUDeTipoAmbiente::taProducao;
  // Whether the answer named its environment ("1" or "2"). A lenient read takes an
  // absent or unknown tpAmb for production, which must not pass for an answer from
  // production: such an answer is from no environment.
  bool tpAmbInformado = false;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  // Why the last read refused the answer unread (its reader gave false), when that is
  // why: reading it, or keeping what is read of it, would cost far more than its size.
  // Empty otherwise.
  std::string Recusa;
  // Why the last read could not parse the answer (the parser's own words), when that is
  // why its reader gave false. Empty otherwise.
  std::string Ilegivel;

  // The header alone, for a holder that keeps no more of the answer.
  const TCabecalhoResposta& Cabecalho() const { return *this; }

  // versao as given, then tpAmb (a strict read raises EDUDeException before anything
  // after it is taken), verAplic, cStat, xMotivo and cUF from the fields.
  void LerCabecalho(std::string versaoLida, const TCamposResposta& campos, TLeituraAmbiente ambiente);
  // versao is the attribute of the element raiz; the fields are children of campos
  // (a missing one reads as "" or 0).
  void LerCabecalho(const TDUDeXmlNode* raiz, const TDUDeXmlNode* campos, TLeituraAmbiente ambiente);
};
