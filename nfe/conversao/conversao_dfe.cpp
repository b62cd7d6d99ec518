/*
 * Each XxxToStr takes the value's ordinal, and CodigoDe returns the code at that position in the
 * matching table of codigos_dfe.h. Six enumerations can also be read back, each through a pair of
 * functions over the same table. One form reports a miss by returning false, and the other raises
 * an error naming the enumeration. The only local table is the one in CSOSNIcmsToGrupo, which has
 * the same shape as kCSOSNIcms but holds group suffixes in place of codes.
 */
#include "nfe/conversao/conversao_dfe.h"

#include "nfe/conversao/codigos_dfe.h"

namespace DUDeDFe::Conversao {

using conversao::CodigoDe;
using conversao::ProcurarCodigo;
using conversao::ProcurarCodigoOuFalhar;
namespace tabela = conversao::dfe;

// Example: tiPaisagem has ordinal 2, so it writes "2".
std::string TipoImpressaoToStr(TDUDeTipoImpressao valor) { return CodigoDe(tabela::kTipoImpressao, valor); }
std::string TipoAmbienteToStr(TDUDeTipoAmbiente valor) { return CodigoDe(tabela::kTipoAmbiente, valor); }
std::string ProcessoEmissaoToStr(TDUDeProcessoEmissao valor) { return CodigoDe(tabela::kProcessoEmissao, valor); }
std::string IndicadorExToStr(TIndicadorEx valor) { return CodigoDe(tabela::kIndicadorEx, valor); }
std::string SituacaoDFeToStr(TSituacaoDFe valor) { return CodigoDe(tabela::kSituacaoDFe, valor); }
std::string TipoNFeToStr(TTipoNFe valor) { return CodigoDe(tabela::kTipoNFe, valor); }
std::string OrigemMercadoriaToStr(TOrigemMercadoria valor) { return CodigoDe(tabela::kOrigemMercadoria, valor); }
// Values that share a code write the same text: cst90, cstICMSOutraUF and cstPart90 all give "90".
std::string CSTIcmsToStr(TCSTIcms valor) { return CodigoDe(tabela::kCSTIcms, valor); }
std::string CSOSNIcmsToStr(TCSOSNIcms valor) { return CodigoDe(tabela::kCSOSNIcms, valor); }
std::string CSTPisToStr(TCSTPis valor) { return CodigoDe(tabela::kCSTPis, valor); }
std::string CSTCofinsToStr(TCSTCofins valor) { return CodigoDe(tabela::kCSTCofins, valor); }
std::string tpIntegraToStr(TtpIntegra valor) { return CodigoDe(tabela::kTpIntegra, valor); }
std::string indIEDestToStr(TindIEDest valor) { return CodigoDe(tabela::kIndIEDest, valor); }
std::string RegTribISSQNToStr(TRegTribISSQN valor) { return CodigoDe(tabela::kRegTribISSQN, valor); }
std::string indIncentivoToStr(TindIncentivo valor) { return CodigoDe(tabela::kIndIncentivo, valor); }
std::string tpEnteGovToStr(TtpEnteGov valor) { return CodigoDe(tabela::kTpEnteGov, valor); }
std::string tpOperGovToStr(TtpOperGov valor) { return CodigoDe(tabela::kTpOperGov, valor); }
std::string CSTIBSCBSToStr(TCSTIBSCBS valor) { return CodigoDe(tabela::kCSTIBSCBS, valor); }
std::string cCredPresToStr(TcCredPres valor) { return CodigoDe(tabela::kCCredPres, valor); }
std::string IndAceitacaoToStr(TIndAceitacao valor) { return CodigoDe(tabela::kIndAceitacao, valor); }

// Like kCSOSNIcms, the table has one entry per CSOSN in value order. Here 103, 300 and 400 give
// "102" and 203 gives "202", so writers of those items use the group of another code.
std::string CSOSNIcmsToGrupo(TCSOSNIcms valor) {
  // The items of several CSOSN share one group element.
  static constexpr auto kGrupos = conversao::CodigosEmOrdem<TCSOSNIcms>(
      "",     // csosnVazio
      "101",  // csosn101
      "102", "102",  // csosn102, csosn103
      "201",         // csosn201
      "202", "202",  // csosn202, csosn203
      "102", "102",  // csosn300, csosn400
      "500", "900");
  // Example: csosn400 has ordinal 8, and entry 8 is "102", so the item goes in the 102 group;
  // csosn203, at ordinal 6, gives "202".
  return CodigoDe(kGrupos, valor);
}

// The function searches kTipoAmbiente for texto, so "2" gives taHomologacao. Any text not in the
// table returns false and leaves valor as the caller set it.
bool StrToTipoAmbiente(std::string_view texto, TDUDeTipoAmbiente& valor) {
  return ProcurarCodigo(tabela::kTipoAmbiente, texto, valor);
}
// The third argument names the type in the exception message. StrToTipoAmbiente("3") raises with a
// message naming TDUDeTipoAmbiente and "3".
TDUDeTipoAmbiente StrToTipoAmbiente(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kTipoAmbiente, texto, "TDUDeTipoAmbiente");
}
// The empty text matches entry 0, so it gives tcgNenhum instead of failing.
bool StrTotpEnteGov(std::string_view texto, TtpEnteGov& valor) {
  return ProcurarCodigo(tabela::kTpEnteGov, texto, valor);
}
TtpEnteGov StrTotpEnteGov(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kTpEnteGov, texto, "TtpEnteGov");
}
bool StrTotpOperGov(std::string_view texto, TtpOperGov& valor) {
  return ProcurarCodigo(tabela::kTpOperGov, texto, valor);
}
TtpOperGov StrTotpOperGov(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kTpOperGov, texto, "TtpOperGov");
}
// The empty text gives cstNenhum; "000" is entry 1 and gives cst000.
bool StrToCSTIBSCBS(std::string_view texto, TCSTIBSCBS& valor) {
  return ProcurarCodigo(tabela::kCSTIBSCBS, texto, valor);
}
TCSTIBSCBS StrToCSTIBSCBS(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kCSTIBSCBS, texto, "TCSTIBSCBS");
}
// The codes are two digits wide: "01" gives cp01, while "1" matches no entry.
bool StrTocCredPres(std::string_view texto, TcCredPres& valor) {
  return ProcurarCodigo(tabela::kCCredPres, texto, valor);
}
TcCredPres StrTocCredPres(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kCCredPres, texto, "TcCredPres");
}
// "0" gives iaNaoAceite and "1" gives iaAceite; there is no empty entry, so an empty text misses.
bool StrToIndAceitacao(std::string_view texto, TIndAceitacao& valor) {
  return ProcurarCodigo(tabela::kIndAceitacao, texto, valor);
}
TIndAceitacao StrToIndAceitacao(std::string_view texto) {
  return ProcurarCodigoOuFalhar(tabela::kIndAceitacao, texto, "TIndAceitacao");
}

}  // namespace DUDeDFe::Conversao
