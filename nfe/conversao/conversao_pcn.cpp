/*
 * Converts the shared DF-e enumerations to and from their XML codes, and converts state codes and
 * schema names. Most pair lists are built at compile time from the value-indexed tables in
 * codigos_dfe.h, so each To/From function is a single call to EnumeradoToStr or StrToEnumerado.
 * The ICMS CST and the ISSQN regime use hand-written pair lists instead. The IBGE states and the
 * schema names use their own linear searches over local tables.
 */
#include "nfe/conversao/conversao_pcn.h"

#include <array>

#include "base/exceptions.h"
#include "base/text.h"
#include "nfe/conversao/codigos_dfe.h"

namespace pcnConversao {

namespace {

using conversao::Par;
using conversao::ParesEmOrdem;
namespace tabela = conversao::dfe;

// Each list has one pair per value, in value order, so pair i holds value i. The pair returned on
// a miss is therefore always value 0.
constexpr auto kTpImp = ParesEmOrdem(tabela::kTipoImpressao);
constexpr auto kTpAmb = ParesEmOrdem(tabela::kTipoAmbiente);
constexpr auto kTpEmis = ParesEmOrdem(tabela::kTipoEmissao);
constexpr auto kProcEmi = ParesEmOrdem(tabela::kProcessoEmissao);
constexpr auto kIndicadorEx = ParesEmOrdem(tabela::kIndicadorEx);
constexpr auto kSituacaoDFe = ParesEmOrdem(tabela::kSituacaoDFe);
constexpr auto kTpNF = ParesEmOrdem(tabela::kTipoNFe);
constexpr auto kModal = ParesEmOrdem(tabela::kModal);
constexpr auto kOrig = ParesEmOrdem(tabela::kOrigemMercadoria);
constexpr auto kCSOSNIcms = ParesEmOrdem(tabela::kCSOSNIcms);
constexpr auto kCSTPis = ParesEmOrdem(tabela::kCSTPis);
constexpr auto kCSTCofins = ParesEmOrdem(tabela::kCSTCofins);
constexpr auto kTpIntegra = ParesEmOrdem(tabela::kTpIntegra);
constexpr auto kIndIEDest = ParesEmOrdem(tabela::kIndIEDest);
constexpr auto kIndIncentivo = ParesEmOrdem(tabela::kIndIncentivo);

using C = TCSTIcms;
// Writing: plain codes; the partition and repetition values write as their base CST.
constexpr std::array<Par<C>, 26> kCSTICMSParaTexto{{
    {"", C::cstVazio}, {"00", C::cst00}, {"10", C::cst10}, {"20", C::cst20}, {"30", C::cst30},
    {"40", C::cst40}, {"41", C::cst41}, {"45", C::cst45}, {"50", C::cst50}, {"51", C::cst51},
    {"60", C::cst60}, {"70", C::cst70}, {"80", C::cst80}, {"81", C::cst81}, {"90", C::cst90},
    {"90", C::cstICMSOutraUF}, {"SN", C::cstICMSSN}, {"10", C::cstPart10}, {"90", C::cstPart90},
    {"41", C::cstRep41}, {"60", C::cstRep60}, {"02", C::cst02}, {"15", C::cst15}, {"53", C::cst53},
    {"61", C::cst61}, {"20", C::cstPart20},
}};
// Reading: marked codes, so that every pair text is unique and "10" reads as cst10.
constexpr std::array<Par<C>, 26> kCSTICMSDeTexto{{
    {"", C::cstVazio}, {"00", C::cst00}, {"10", C::cst10}, {"20", C::cst20}, {"30", C::cst30},
    {"40", C::cst40}, {"41", C::cst41}, {"45", C::cst45}, {"50", C::cst50}, {"51", C::cst51},
    {"60", C::cst60}, {"70", C::cst70}, {"80", C::cst80}, {"81", C::cst81}, {"90", C::cst90},
    {"91", C::cstICMSOutraUF}, {"SN", C::cstICMSSN}, {"10part", C::cstPart10}, {"90part", C::cstPart90},
    {"41rep", C::cstRep41}, {"60rep", C::cstRep60}, {"02", C::cst02}, {"15", C::cst15}, {"53", C::cst53},
    {"61", C::cst61}, {"20part", C::cstPart20},
}};

using R = TRegTribISSQN;
// Both the texts and the values are unique, so each code reads to one value and writing then
// reading gives back the same value. A text such as "7" reads as a miss.
constexpr std::array<Par<R>, 7> kRegTribISSQN{{
    {"0", R::RTISSNenhum}, {"1", R::RTISSMicroempresaMunicipal}, {"2", R::RTISSEstimativa},
    {"3", R::RTISSSociedadeProfissionais}, {"4", R::RTISSCooperativa}, {"5", R::RTISSMEI},
    {"6", R::RTISSMEEPP},
}};

// An IBGE numeric state code paired with its two-letter abbreviation.
struct EstadoIbge {
  int codigo;
  std::string_view sigla;
};
// Both lookups are linear over these 27 entries, so their order does not matter. A number not
// listed, such as 20 or 34, has no abbreviation.
constexpr std::array<EstadoIbge, 27> kEstados{{
    {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"},
    {21, "MA"}, {22, "PI"}, {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"},
    {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"}, {33, "RJ"}, {35, "SP"}, {41, "PR"},
    {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"},
}};

// StrToSchemaDFe turns position i into static_cast<TSchemaDFe>(i), so these names must follow the
// enumeration's value order. CodigosEmOrdem does not compile unless the count equals the
// enumeration's value count.
constexpr auto kNomesSchemaDFe = conversao::CodigosEmOrdem<TSchemaDFe>(
    "schresNFe", "schresEvento", "schprocNFe", "schprocEventoNFe", "schresCTe", "schprocCTe",
    "schprocCTeOS", "schprocEventoCTe", "schresMDFe", "schprocMDFe", "schprocEventoMDFe", "schresBPe",
    "schprocBPe", "schprocEventoBPe", "schprocGTVe", "schprocCTeSimp");

}  // namespace

std::string TpImpToStr(TDUDeTipoImpressao valor) { return EnumeradoToStr(valor, kTpImp); }
TDUDeTipoImpressao StrToTpImp(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpImp); }

std::string TpAmbToStr(TDUDeTipoAmbiente valor) { return EnumeradoToStr(valor, kTpAmb); }
TDUDeTipoAmbiente StrToTpAmb(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpAmb); }

std::string TpEmisToStr(TDUDeTipoEmissao valor) { return EnumeradoToStr(valor, kTpEmis); }
TDUDeTipoEmissao StrToTpEmis(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpEmis); }

std::string ProcEmiToStr(TDUDeProcessoEmissao valor) { return EnumeradoToStr(valor, kProcEmi); }
TDUDeProcessoEmissao StrToProcEmi(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kProcEmi);
}

std::string IndicadorExToStr(TIndicadorEx valor) { return EnumeradoToStr(valor, kIndicadorEx); }
TIndicadorEx StrToIndicadorEx(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndicadorEx); }

TSituacaoDFe StrToSituacaoDFe(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kSituacaoDFe); }

std::string TpNFToStr(TTipoNFe valor) { return EnumeradoToStr(valor, kTpNF); }
TTipoNFe StrToTpNF(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpNF); }

TModal StrToModal(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kModal); }

std::string OrigToStr(TOrigemMercadoria valor) { return EnumeradoToStr(valor, kOrig); }
TOrigemMercadoria StrToOrig(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kOrig); }

// Writing and reading use different lists, so a value does not always survive a round trip. For
// example, cstPart10 writes "10", and "10" reads back as cst10.
std::string CSTICMSToStr(TCSTIcms valor) { return EnumeradoToStr(valor, kCSTICMSParaTexto); }
// Matching ignores case, so "10PART" reads as cstPart10. The empty text matches the first pair and
// gives cstVazio with ok true.
TCSTIcms StrToCSTICMS(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCSTICMSDeTexto); }

std::string CSOSNIcmsToStr(TCSOSNIcms valor) { return EnumeradoToStr(valor, kCSOSNIcms); }
TCSOSNIcms StrToCSOSNIcms(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCSOSNIcms); }

std::string CSTPISToStr(TCSTPis valor) { return EnumeradoToStr(valor, kCSTPis); }
TCSTPis StrToCSTPIS(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCSTPis); }

std::string CSTCOFINSToStr(TCSTCofins valor) { return EnumeradoToStr(valor, kCSTCofins); }
TCSTCofins StrToCSTCOFINS(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kCSTCofins); }

std::string tpIntegraToStr(TtpIntegra valor) { return EnumeradoToStr(valor, kTpIntegra); }
TtpIntegra StrTotpIntegra(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kTpIntegra); }

std::string indIEDestToStr(TindIEDest valor) { return EnumeradoToStr(valor, kIndIEDest); }
TindIEDest StrToindIEDest(std::string_view texto, bool& ok) { return StrToEnumerado(texto, ok, kIndIEDest); }

std::string RegTribISSQNToStr(TRegTribISSQN valor) { return EnumeradoToStr(valor, kRegTribISSQN); }
TRegTribISSQN StrToRegTribISSQN(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kRegTribISSQN);
}

std::string indIncentivoToStr(TindIncentivo valor) { return EnumeradoToStr(valor, kIndIncentivo); }
TindIncentivo StrToindIncentivo(std::string_view texto, bool& ok) {
  return StrToEnumerado(texto, ok, kIndIncentivo);
}

// For example, 35 gives "SP", while 0 or any unlisted number gives the empty string.
std::string cUFToUF(int cUF) {
  for (const EstadoIbge& estado : kEstados) {
    if (estado.codigo == cUF) return std::string(estado.sigla);
  }
  return {};
}

// The comparison is exact and case-sensitive, so "SP" gives 35 but "sp" gives 0.
int UFtoCUF(std::string_view uf) {
  for (const EstadoIbge& estado : kEstados) {
    if (estado.sigla == uf) return estado.codigo;
  }
  return 0;
}

TSchemaDFe StrToSchemaDFe(std::string_view texto) {
  // When there is no '_', find returns npos and substr keeps the whole text. So "procNFe" and
  // "procNFe_v1.00.xsd" both give "procNFe".
  std::string candidato(texto.substr(0, texto.find('_')));
  // starts_with is case-sensitive. "resNFe" becomes "schresNFe" and matches position 0.
  // "SchresNFe" becomes "schSchresNFe", which matches nothing.
  if (!candidato.starts_with("sch")) candidato = "sch" + candidato;
  for (std::size_t i = 0; i < kNomesSchemaDFe.size(); ++i) {
    if (base::SameText(candidato, kNomesSchemaDFe[i])) return static_cast<TSchemaDFe>(i);
  }
  // The search also fails for an empty text, which becomes just "sch".
  throw base::Exception("\"" + candidato + "\" não é um valor TSchemaDFe válido.");
}

}  // namespace pcnConversao
