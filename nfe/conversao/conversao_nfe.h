#pragma once
// The NF-e's own enumerations for the document as a whole, its identification and
// issuer, the SEFAZ services and the event and CSC messages, with their codes. The
// pair conversions read case-insensitively, the last matching pair wins, and a miss
// gives the first pair's value with ok false; the value-indexed ones are exact and
// raise EDUDeException on a miss. Items, taxes, transport and payment are in
// "nfe/conversao/conversao_nfe_itens.h".
#include <string>
#include <string_view>

#include "nfe/conversao/enumerado.h"

// mod: "55" NF-e, "65" NFC-e.
enum class TpcnModeloDF : std::uint8_t { moNFe, moNFCe };
CONVERSAO_ULTIMO_VALOR(TpcnModeloDF, moNFCe);

// Layout version: "2.00", "3.00", "3.10", "4.00".
enum class TpcnVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };
CONVERSAO_ULTIMO_VALOR(TpcnVersaoDF, ve400);

// QR-code version: "0" to "3".
enum class TpcnVersaoQrCode : std::uint8_t { veqr000, veqr100, veqr200, veqr300 };
CONVERSAO_ULTIMO_VALOR(TpcnVersaoQrCode, veqr300);

// A SEFAZ service layout: its service name in the services table and its request schema.
enum class TLayOut : std::uint8_t {
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
  LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN,
  LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC, LayNFeURLQRCode, LayURLConsultaNFe,
  LayURLConsultaNFCe
};
CONVERSAO_ULTIMO_VALOR(TLayOut, LayURLConsultaNFCe);

// The schema files of the NF-e requests and events.
enum class TSchemaNFe : std::uint8_t {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto,
  schEnvEPEC, schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento,
  schconsNFeDest, schdownloadNFe, schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC,
  schCancSubst, schPedProrrog1, schPedProrrog2, schCanPedProrrog1, schCanPedProrrog2,
  schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe,
  schInsucessoEntregaNFe, schCancInsucessoEntregaNFe, schConcFinanceira, schCancConcFinanceira,
  schCancGenerico, schPagIntegLibCredPresAdq, schImporALCZFM,
  schPerecPerdaRouboFurtoTranspContratFornec, schFornecNaoRealizPagAntec, schSolicApropCredPres,
  schDestItemConsPessoal, schPerecPerdaRouboFurtoTranspContratAqu,
  schAceiteDebitoApuracaoNotaCredito, schImobilizacaoItem, schSolicApropCredCombustivel,
  schSolicApropCredBensServicos, schManifPedTransfCredIBSSucessao,
  schManifPedTransfCredCBSSucessao, schAtualizacaoDataPrevisaoEntrega
};
CONVERSAO_ULTIMO_VALOR(TSchemaNFe, schAtualizacaoDataPrevisaoEntrega);

// The DF-e component's current activity; no code.
enum class TStatusDUDeNFe : std::uint8_t {
  stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento,
  stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento,
  stConsNFeDest, stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};
CONVERSAO_ULTIMO_VALOR(TStatusDUDeNFe, stEnvioWebService);

// When the writer forces an element that a rejection rule needs; no code.
enum class TForcarGeracaoTag : std::uint8_t {
  fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre
};
CONVERSAO_ULTIMO_VALOR(TForcarGeracaoTag, fgtSempre);

// idDest: "1" to "3".
enum class TpcnDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };
CONVERSAO_ULTIMO_VALOR(TpcnDestinoOperacao, doExterior);

// indFinal: "0", "1".
enum class TpcnConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };
CONVERSAO_ULTIMO_VALOR(TpcnConsumidorFinal, cfConsumidorFinal);

// indPres: "0" to "5", "9".
enum class TpcnPresencaComprador : std::uint8_t {
  pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio,
  pcPresencialForaEstabelecimento, pcOutros
};
CONVERSAO_ULTIMO_VALOR(TpcnPresencaComprador, pcOutros);

// indIntermed: empty, "0", "1".
enum class TindIntermed : std::uint8_t {
  iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador
};
CONVERSAO_ULTIMO_VALOR(TindIntermed, iiOperacaoComIntermediador);

// finNFe: "1" to "6".
enum class TpcnFinalidadeNFe : std::uint8_t {
  fnNormal, fnComplementar, fnAjuste, fnDevolucao, fnCredito, fnDebito
};
CONVERSAO_ULTIMO_VALOR(TpcnFinalidadeNFe, fnDebito);

// tpNFDebito: empty, "01" to "08".
enum class TtpNFDebito : std::uint8_t {
  tdNenhum, tdTransferenciaCreditoCooperativa, tdAnulacao, tdDebitosNaoProcessadas,
  tdMultaJuros, tdTransferenciaCreditoSucessao, tdPagamentoAntecipado, tdPerdaEmEstoque,
  tdDesenquadramentodoSN
};
CONVERSAO_ULTIMO_VALOR(TtpNFDebito, tdDesenquadramentodoSN);

// tpNFCredito: empty, "01" to "06".
enum class TtpNFCredito : std::uint8_t {
  tcNenhum, tcMultaJuros, tcApropriacaoCreditoPresumido, tcRetorno, tcReducaoValores,
  tcTransferenciaCreditoSucessao, tcRetornoRecusaParcial
};
CONVERSAO_ULTIMO_VALOR(TtpNFCredito, tcRetornoRecusaParcial);

// CRT of the issuer: "1" to "4" (an absent CRT reads as crtRegimeNormal).
enum class TpcnCRT : std::uint8_t {
  crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal, crtMEI
};
CONVERSAO_ULTIMO_VALOR(TpcnCRT, crtMEI);

// mod of a referenced fiscal coupon: empty, "2B", "2C", "2D".
enum class TpcnECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
CONVERSAO_ULTIMO_VALOR(TpcnECFModRef, ECFModRef2D);

// tpAutor of an event: "1", "2", "3", "5", "6", "9", "8".
enum class TpcnTipoAutor : std::uint8_t {
  taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros,
  taEmpresaSucessora
};
CONVERSAO_ULTIMO_VALOR(TpcnTipoAutor, taEmpresaSucessora);

// indOp of the CSC administration request: "1" to "3".
enum class TpcnIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
CONVERSAO_ULTIMO_VALOR(TpcnIndOperacao, ioRevogaCSC);

// tpAutorizacao of an event: "0", "1", empty.
enum class TAutorizacao : std::uint8_t { taNaoPermite, taPermite, taNaoInformar };
CONVERSAO_ULTIMO_VALOR(TAutorizacao, taNaoInformar);

// tpMotivo of a delivery-failure event: "1" to "4".
enum class TtpMotivo : std::uint8_t { tmNaoEncontrado, tmRecusa, tmInexistente, tmOutro };
CONVERSAO_ULTIMO_VALOR(TtpMotivo, tmOutro);

namespace pcnConversaoNFe {

// ---- Pair conversions (a miss gives the first value, or the one named) ----------

std::string ModeloDFToStr(TpcnModeloDF valor);
TpcnModeloDF StrToModeloDF(std::string_view texto, bool& ok);

std::string VersaoDFToStr(TpcnVersaoDF valor);
std::string VersaoQrCodeToStr(TpcnVersaoQrCode valor);

std::string DestinoOperacaoToStr(TpcnDestinoOperacao valor);
TpcnDestinoOperacao StrToDestinoOperacao(std::string_view texto, bool& ok);

std::string ConsumidorFinalToStr(TpcnConsumidorFinal valor);
TpcnConsumidorFinal StrToConsumidorFinal(std::string_view texto, bool& ok);

std::string PresencaCompradorToStr(TpcnPresencaComprador valor);
TpcnPresencaComprador StrToPresencaComprador(std::string_view texto, bool& ok);

std::string IndIntermedToStr(TindIntermed valor);
TindIntermed StrToIndIntermed(std::string_view texto, bool& ok);  // empty -> iiSemOperacao, ok

std::string FinalidadeNFeToStr(TpcnFinalidadeNFe valor);
TpcnFinalidadeNFe StrToFinalidadeNFe(std::string_view texto, bool& ok);

// The pairs start with (empty, crtRegimeNormal): the empty text reads as
// crtRegimeNormal with ok true, a miss gives crtRegimeNormal, and crtRegimeNormal
// writes as "3".
std::string CRTToStr(TpcnCRT valor);
TpcnCRT StrToCRT(std::string_view texto, bool& ok);

std::string ECFModRefToStr(TpcnECFModRef valor);
TpcnECFModRef StrToECFModRef(std::string_view texto, bool& ok);

std::string TipoAutorToStr(TpcnTipoAutor valor);
TpcnTipoAutor StrToTipoAutor(std::string_view texto, bool& ok);  // "4" and "7" are misses

std::string IndOperacaoToStr(TpcnIndOperacao valor);
TpcnIndOperacao StrToIndOperacao(std::string_view texto, bool& ok);

std::string AutorizacaoToStr(TAutorizacao valor);
TAutorizacao StrToAutorizacao(std::string_view texto, bool& ok);  // empty -> taNaoInformar, ok

std::string tpMotivoToStr(TtpMotivo valor);
TtpMotivo StrTotpMotivo(std::string_view texto, bool& ok);

// ---- Value-indexed conversions (exact; a miss raises EDUDeException) ------------

std::string tpNFDebitoToStr(TtpNFDebito valor);
TtpNFDebito StrTotpNFDebito(std::string_view texto);  // empty -> tdNenhum

std::string tpNFCreditoToStr(TtpNFCredito valor);
TtpNFCredito StrTotpNFCredito(std::string_view texto);  // empty -> tcNenhum

// ---- Services and schemas -------------------------------------------------------

// The service name under which the services table keeps a layout's addresses
// ("NfeAutorizacao", "RecepcaoEvento" ...); empty for the three URL layouts.
std::string LayOutToServico(TLayOut valor);
// The layout of a service name (case-insensitive). "RecepcaoEvento", shared by the
// three event layouts, reads as LayNFeEventoAN; a miss gives LayNfeRecepcao, ok false.
TLayOut ServicoToLayOut(std::string_view texto, bool& ok);

// The schema of a layout's request; schErro for the three URL layouts.
TSchemaNFe LayOutToSchema(TLayOut valor);

// The base name of a schema file: the identifier without "sch" ("Nfe", "consReciNFe").
std::string SchemaNFeToStr(TSchemaNFe valor);

// The base name of an event's schema file ("e110110" for schEnvCCe); empty for a
// schema that is not an event's.
std::string SchemaEventoToStr(TSchemaNFe valor);

// ---- Model and versions ---------------------------------------------------------

// "NFCe" for moNFCe, "NFe" for every other value.
std::string ModeloDFToPrefixo(TpcnModeloDF valor);

double VersaoDFToDbl(TpcnVersaoDF valor);  // 2.0, 3.0, 3.1, 4.0
// Every number gives a version with ok true: below 3.0 ve200, below 3.1 ve300,
// below 4.0 ve310, else ve400; not-a-number gives ve200.
TpcnVersaoDF DblToVersaoDF(double numero, bool& ok);

double VersaoQrCodeToDbl(TpcnVersaoQrCode valor);  // 0 to 3

}  // namespace pcnConversaoNFe
