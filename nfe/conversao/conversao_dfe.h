#pragma once
// The enumerations that every DF-e kind shares, and their exact conversions over
// value-indexed tables (codes in value order; reading back is case-sensitive and a
// miss raises). The same enumerations also have case-insensitive pair conversions
// in "nfe/conversao/conversao_pcn.h"; the event types are in "nfe/conversao/tipo_evento.h".
#include <string>
#include <string_view>

#include "nfe/conversao/enumerado.h"

// The kind of a typed XML field read or written by the XML base routines; no code.
enum class TDUDeTipoCampo : std::uint8_t {
  tcStr, tcInt, tcInt64, tcDat, tcDatHor, tcEsp, tcDe1, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6,
  tcDe7, tcDe8, tcDe10, tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBool, tcStrOrig,
  tcNumStr, tcDatUSA, tcBoolStr, tcDatBol
};
CONVERSAO_ULTIMO_VALOR(TDUDeTipoCampo, tcDatBol);

// When a writer emits the signature element; no code.
enum class TDUDeTagAssinatura : std::uint8_t {
  taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada
};
CONVERSAO_ULTIMO_VALOR(TDUDeTagAssinatura, taSomenteParaNaoAssinada);

// tpImp: "0" to "5".
enum class TDUDeTipoImpressao : std::uint8_t {
  tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica
};
CONVERSAO_ULTIMO_VALOR(TDUDeTipoImpressao, tiMsgEletronica);

// tpAmb: "1" production, "2" homologation.
enum class TDUDeTipoAmbiente : std::uint8_t { taProducao, taHomologacao };
CONVERSAO_ULTIMO_VALOR(TDUDeTipoAmbiente, taHomologacao);

// tpEmis: "1" to "9".
enum class TDUDeTipoEmissao : std::uint8_t {
  teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
CONVERSAO_ULTIMO_VALOR(TDUDeTipoEmissao, teOffLine);

// procEmi: "0" to "4".
enum class TDUDeProcessoEmissao : std::uint8_t {
  peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco,
  peProvedorAssinaturaAutorizacao
};
CONVERSAO_ULTIMO_VALOR(TDUDeProcessoEmissao, peProvedorAssinaturaAutorizacao);

// modal of a distributed summary: "01" to "06".
enum class TModal : std::uint8_t {
  mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal
};
CONVERSAO_ULTIMO_VALOR(TModal, mdMultimodal);

// indBemMovelUsado, indDeduzDeson, indDoacao: empty, "1", "0".
enum class TIndicadorEx : std::uint8_t { tieNenhum, tieSim, tieNao };
CONVERSAO_ULTIMO_VALOR(TIndicadorEx, tieNao);

// cSitNFe of a distributed summary: "1" to "4".
enum class TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
CONVERSAO_ULTIMO_VALOR(TSituacaoDFe, snEncerrado);

// tpNF: "0" entry, "1" exit.
enum class TTipoNFe : std::uint8_t { tnEntrada, tnSaida };
CONVERSAO_ULTIMO_VALOR(TTipoNFe, tnSaida);

// The schema attribute of a distributed document, read by StrToSchemaDFe.
enum class TSchemaDFe : std::uint8_t {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS,
  schprocEventoCTe, schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe,
  schprocEventoBPe, schprocGTVe, schprocCTeSimp
};
CONVERSAO_ULTIMO_VALOR(TSchemaDFe, schprocCTeSimp);

// orig: "0" to "9", empty for oeVazio.
enum class TOrigemMercadoria : std::uint8_t {
  oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40, oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70,
  oeReservadoParaUsoFuturo, oeVazio
};
CONVERSAO_ULTIMO_VALOR(TOrigemMercadoria, oeVazio);

// CST of the ICMS groups. Several values share a code (the partition and repetition
// groups, ICMS of another state), so reading a code back needs the pair lists.
enum class TCSTIcms : std::uint8_t {
  cstVazio, cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80,
  cst81, cst90, cstICMSOutraUF, cstICMSSN, cstPart10, cstPart90, cstRep41, cstRep60, cst02,
  cst15, cst53, cst61, cst01, cst12, cst13, cst14, cst21, cst72, cst73, cst74, cstPart20
};
CONVERSAO_ULTIMO_VALOR(TCSTIcms, cstPart20);

// CSOSN: empty, then the three digits of each name.
enum class TCSOSNIcms : std::uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
  csosn500, csosn900
};
CONVERSAO_ULTIMO_VALOR(TCSOSNIcms, csosn900);

// CST of the PIS groups: the two digits of each name.
enum class TCSTPis : std::uint8_t {
  pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51, pis52,
  pis53, pis54, pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66, pis67, pis70,
  pis71, pis72, pis73, pis74, pis75, pis98, pis99
};
CONVERSAO_ULTIMO_VALOR(TCSTPis, pis99);

// CST of the COFINS groups: the two digits of each name.
enum class TCSTCofins : std::uint8_t {
  cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51, cof52,
  cof53, cof54, cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66, cof67, cof70,
  cof71, cof72, cof73, cof74, cof75, cof98, cof99
};
CONVERSAO_ULTIMO_VALOR(TCSTCofins, cof99);

// tpIntegra: empty, "1", "2".
enum class TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
CONVERSAO_ULTIMO_VALOR(TtpIntegra, tiPagNaoIntegrado);

// indIEDest: "1", "2", "9".
enum class TindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };
CONVERSAO_ULTIMO_VALOR(TindIEDest, inNaoContribuinte);

// cRegTrib: "1" to "6", "0" for RTISSNenhum.
enum class TRegTribISSQN : std::uint8_t {
  RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais, RTISSCooperativa,
  RTISSMEI, RTISSMEEPP, RTISSNenhum
};
CONVERSAO_ULTIMO_VALOR(TRegTribISSQN, RTISSNenhum);

// indIncentivo: "1", "2".
enum class TindIncentivo : std::uint8_t { iiSim, iiNao };
CONVERSAO_ULTIMO_VALOR(TindIncentivo, iiNao);

// tpEnteGov: empty, "1" to "6".
enum class TtpEnteGov : std::uint8_t {
  tcgNenhum, tcgUniao, tcgEstados, tcgDistritoFederal, tcgMunicipios, tcgConsorcioPublico,
  tcgComiteGestorIBS
};
CONVERSAO_ULTIMO_VALOR(TtpEnteGov, tcgComiteGestorIBS);

// tpOperGov: empty, "1" to "4".
enum class TtpOperGov : std::uint8_t {
  togNenhum, togFornecimento, togRecebimentoPag, togFornecimentoPagRealizado,
  togRecebimentoPagFornecPosterior
};
CONVERSAO_ULTIMO_VALOR(TtpOperGov, togRecebimentoPagFornecPosterior);

// CST and CSTReg of the IBS/CBS groups: empty, then the three digits of each name.
enum class TCSTIBSCBS : std::uint8_t {
  cstNenhum, cst000, cst010, cst011, cst200, cst220, cst221, cst222, cst400, cst410, cst510,
  cst515, cst550, cst620, cst800, cst810, cst811, cst820, cst830
};
CONVERSAO_ULTIMO_VALOR(TCSTIBSCBS, cst830);

// cCredPres: empty, then "01" to "13".
enum class TcCredPres : std::uint8_t {
  cpNenhum, cp01, cp02, cp03, cp04, cp05, cp06, cp07, cp08, cp09, cp10, cp11, cp12, cp13
};
CONVERSAO_ULTIMO_VALOR(TcCredPres, cp13);

// indAceitacao of an event: "0", "1".
enum class TIndAceitacao : std::uint8_t { iaNaoAceite, iaAceite };
CONVERSAO_ULTIMO_VALOR(TIndAceitacao, iaAceite);

namespace DUDeDFe::Conversao {

// To text: the code of the value; an ordinal outside the enumeration gives the empty text.
std::string TipoImpressaoToStr(TDUDeTipoImpressao valor);
std::string TipoAmbienteToStr(TDUDeTipoAmbiente valor);
std::string ProcessoEmissaoToStr(TDUDeProcessoEmissao valor);
std::string IndicadorExToStr(TIndicadorEx valor);
std::string SituacaoDFeToStr(TSituacaoDFe valor);
std::string TipoNFeToStr(TTipoNFe valor);
std::string OrigemMercadoriaToStr(TOrigemMercadoria valor);
std::string CSTIcmsToStr(TCSTIcms valor);  // every one of the 34 values, shared codes included
std::string CSOSNIcmsToStr(TCSOSNIcms valor);
std::string CSTPisToStr(TCSTPis valor);
std::string CSTCofinsToStr(TCSTCofins valor);
std::string tpIntegraToStr(TtpIntegra valor);
std::string indIEDestToStr(TindIEDest valor);
std::string RegTribISSQNToStr(TRegTribISSQN valor);
std::string indIncentivoToStr(TindIncentivo valor);
std::string tpEnteGovToStr(TtpEnteGov valor);
std::string tpOperGovToStr(TtpOperGov valor);
std::string CSTIBSCBSToStr(TCSTIBSCBS valor);
std::string cCredPresToStr(TcCredPres valor);
std::string IndAceitacaoToStr(TIndAceitacao valor);

// The suffix of the ICMSSN group element that holds an item with this CSOSN
// ("101", "102", "201", "202", "500", "900"; empty for csosnVazio).
std::string CSOSNIcmsToGrupo(TCSOSNIcms valor);

// From text, exact. The Boolean form leaves valor unchanged on a miss; the other
// raises EDUDeException "Valor string inválido para <type>: <texto>". The empty
// text is a code where the table has an empty entry (tcgNenhum, togNenhum, ...).
bool StrToTipoAmbiente(std::string_view texto, TDUDeTipoAmbiente& valor);
TDUDeTipoAmbiente StrToTipoAmbiente(std::string_view texto);
bool StrTotpEnteGov(std::string_view texto, TtpEnteGov& valor);
TtpEnteGov StrTotpEnteGov(std::string_view texto);
bool StrTotpOperGov(std::string_view texto, TtpOperGov& valor);
TtpOperGov StrTotpOperGov(std::string_view texto);
bool StrToCSTIBSCBS(std::string_view texto, TCSTIBSCBS& valor);
TCSTIBSCBS StrToCSTIBSCBS(std::string_view texto);
bool StrTocCredPres(std::string_view texto, TcCredPres& valor);
TcCredPres StrTocCredPres(std::string_view texto);
bool StrToIndAceitacao(std::string_view texto, TIndAceitacao& valor);
TIndAceitacao StrToIndAceitacao(std::string_view texto);

}  // namespace DUDeDFe::Conversao
