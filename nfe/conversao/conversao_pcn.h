#pragma once
// Pair conversions of the shared DF-e enumerations (declared in conversao_dfe.h).
// Reading ignores ASCII case and never raises: the last matching pair wins, and a
// miss gives the first pair's value with ok false. Writing a value that is in no
// pair gives the empty text.
#include <string>
#include <string_view>

#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/enumerado.h"

namespace pcnConversao {

using conversao::EnumeradoToStr;
using conversao::StrToEnumerado;
// The code at the value's position in a value-indexed table (empty past its end).
template <class E>
std::string EnumeradoIndexadoToStr(E valor, const conversao::Codigos<E>& codigos) {
  return conversao::CodigoDe(codigos, valor);
}

std::string TpImpToStr(TDUDeTipoImpressao valor);
TDUDeTipoImpressao StrToTpImp(std::string_view texto, bool& ok);

std::string TpAmbToStr(TDUDeTipoAmbiente valor);
TDUDeTipoAmbiente StrToTpAmb(std::string_view texto, bool& ok);

std::string TpEmisToStr(TDUDeTipoEmissao valor);
TDUDeTipoEmissao StrToTpEmis(std::string_view texto, bool& ok);

std::string ProcEmiToStr(TDUDeProcessoEmissao valor);
TDUDeProcessoEmissao StrToProcEmi(std::string_view texto, bool& ok);

std::string IndicadorExToStr(TIndicadorEx valor);
TIndicadorEx StrToIndicadorEx(std::string_view texto, bool& ok);  // empty -> tieNenhum, ok

TSituacaoDFe StrToSituacaoDFe(std::string_view texto, bool& ok);

std::string TpNFToStr(TTipoNFe valor);
TTipoNFe StrToTpNF(std::string_view texto, bool& ok);

TModal StrToModal(std::string_view texto, bool& ok);

std::string OrigToStr(TOrigemMercadoria valor);
TOrigemMercadoria StrToOrig(std::string_view texto, bool& ok);  // empty -> oeVazio, ok

// The ICMS CST pairs cover cstVazio .. cst61 and cstPart20 only, and the two
// directions use different texts: writing gives the plain codes ("90" for
// cstICMSOutraUF and cstPart90, "10" for cstPart10 ...), while reading expects the
// marked ones ("91", "10part", "90part", "41rep", "60rep", "20part"). Values with
// no pair (cst01, cst12, cst13, cst14, cst21, cst72, cst73, cst74) write as the empty
// text; their codes read as a miss. The full table is DUDeDFe::Conversao::CSTIcmsToStr.
std::string CSTICMSToStr(TCSTIcms valor);
TCSTIcms StrToCSTICMS(std::string_view texto, bool& ok);

std::string CSOSNIcmsToStr(TCSOSNIcms valor);
TCSOSNIcms StrToCSOSNIcms(std::string_view texto, bool& ok);

std::string CSTPISToStr(TCSTPis valor);
TCSTPis StrToCSTPIS(std::string_view texto, bool& ok);

std::string CSTCOFINSToStr(TCSTCofins valor);
TCSTCofins StrToCSTCOFINS(std::string_view texto, bool& ok);

std::string tpIntegraToStr(TtpIntegra valor);
TtpIntegra StrTotpIntegra(std::string_view texto, bool& ok);

std::string indIEDestToStr(TindIEDest valor);
TindIEDest StrToindIEDest(std::string_view texto, bool& ok);

// Pairs start with "0" RTISSNenhum, so a miss gives RTISSNenhum.
std::string RegTribISSQNToStr(TRegTribISSQN valor);
TRegTribISSQN StrToRegTribISSQN(std::string_view texto, bool& ok);

std::string indIncentivoToStr(TindIncentivo valor);
TindIncentivo StrToindIncentivo(std::string_view texto, bool& ok);

// The two-letter abbreviation of an IBGE state code; empty for an unknown code.
std::string cUFToUF(int cUF);
// The IBGE code of a state's two-letter abbreviation as written (upper case); 0 for
// an unknown one.
int UFtoCUF(std::string_view uf);

// The schema of a distributed document from its schema attribute ("resNFe_v1.01.xsd"):
// the part before the first "_", with "sch" put in front unless it starts with
// exactly "sch", is looked up among the value names ignoring ASCII case. An unknown
// name raises base::Exception "\"<name>\" não é um valor TSchemaDFe válido.".
TSchemaDFe StrToSchemaDFe(std::string_view texto);

}  // namespace pcnConversao
