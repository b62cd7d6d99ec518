/*
 * Checks document-level NF-e conversions in pcnConversaoNFe: field codes, version numbers, schema
 * and event names, and the mapping between layouts and web service names. It uses the same casos
 * helpers as the item tests, for reading rows, writing rows, round trips and failure messages.
 * Several tests loop over every enumerator through conversao::kQuantidade and casos::Valor, so
 * adding or removing a member of TLayOut, TSchemaNFe or TpcnVersaoDF can change their outcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "casos.h"
#include "nfe/conversao/conversao_nfe.h"

namespace {

namespace nfe = pcnConversaoNFe;
using casos::Ord;

// Empty text is a miss for ModeloDF, giving moNFe with ok false, while for IndIntermed and
// Autorizacao it is a valid member. ECFModRef ignores letter case ("2d").
TEST(NFePairConversions, ReadingTable) {
  using M = TpcnModeloDF;
  casos::ConferirLeituras<M>(nfe::StrToModeloDF, {
      {"65", M::moNFCe, true}, {"55", M::moNFe, true}, {"57", M::moNFe, false}, {"", M::moNFe, false}});
  using I = TindIntermed;
  casos::ConferirLeituras<I>(nfe::StrToIndIntermed, {
      {"", I::iiSemOperacao, true}, {"0", I::iiOperacaoSemIntermediador, true},
      {"1", I::iiOperacaoComIntermediador, true}, {"2", I::iiSemOperacao, false}});
  using P = TpcnPresencaComprador;
  casos::ConferirLeituras<P>(nfe::StrToPresencaComprador, {
      {"9", P::pcOutros, true}, {"5", P::pcPresencialForaEstabelecimento, true}, {"6", P::pcNao, false}});
  using T = TpcnTipoAutor;
  // Codes "4" and "7" are gaps for TipoAutor; both miss and fall back to taEmpresaEmitente.
  casos::ConferirLeituras<T>(nfe::StrToTipoAutor, {
      {"8", T::taEmpresaSucessora, true}, {"9", T::taOutros, true}, {"5", T::taFisco, true},
      {"4", T::taEmpresaEmitente, false}, {"7", T::taEmpresaEmitente, false}});
  using A = TAutorizacao;
  casos::ConferirLeituras<A>(nfe::StrToAutorizacao, {
      {"", A::taNaoInformar, true}, {"1", A::taPermite, true}, {"2", A::taNaoPermite, false}});
  using R = TpcnECFModRef;
  casos::ConferirLeituras<R>(nfe::StrToECFModRef, {
      {"2d", R::ECFModRef2D, true}, {"2B", R::ECFModRef2B, true}, {"", R::ECFModRefVazio, true},
      {"2E", R::ECFModRefVazio, false}});
}

// Empty text reads as crtRegimeNormal with ok true, but the writer gives "3" for that member, so
// an empty input becomes "3" when written again.
TEST(NFePairConversions, CrtReadsTheEmptyTextAsTheNormalRegime) {
  using C = TpcnCRT;
  casos::ConferirLeituras<C>(nfe::StrToCRT, {
      {"", C::crtRegimeNormal, true},
      {"1", C::crtSimplesNacional, true},
      {"3", C::crtRegimeNormal, true},
      {"4", C::crtMEI, true},
      {"5", C::crtRegimeNormal, false},
  });
  casos::ConferirEscritas<C>(nfe::CRTToStr, {
      {C::crtSimplesNacional, "1"}, {C::crtSimplesExcessoReceita, "2"}, {C::crtRegimeNormal, "3"}, {C::crtMEI, "4"}});
}

TEST(NFePairConversions, EveryPairListWithUniqueCodesReadsBackWhatItWrites) {
  casos::ConferirIdaEVoltaPorPares<TpcnModeloDF>(nfe::ModeloDFToStr, nfe::StrToModeloDF);
  casos::ConferirIdaEVoltaPorPares<TpcnDestinoOperacao>(nfe::DestinoOperacaoToStr, nfe::StrToDestinoOperacao);
  casos::ConferirIdaEVoltaPorPares<TpcnConsumidorFinal>(nfe::ConsumidorFinalToStr, nfe::StrToConsumidorFinal);
  casos::ConferirIdaEVoltaPorPares<TpcnPresencaComprador>(nfe::PresencaCompradorToStr,
                                                          nfe::StrToPresencaComprador);
  casos::ConferirIdaEVoltaPorPares<TindIntermed>(nfe::IndIntermedToStr, nfe::StrToIndIntermed);
  casos::ConferirIdaEVoltaPorPares<TpcnFinalidadeNFe>(nfe::FinalidadeNFeToStr, nfe::StrToFinalidadeNFe);
  casos::ConferirIdaEVoltaPorPares<TpcnCRT>(nfe::CRTToStr, nfe::StrToCRT);
  casos::ConferirIdaEVoltaPorPares<TpcnECFModRef>(nfe::ECFModRefToStr, nfe::StrToECFModRef);
  casos::ConferirIdaEVoltaPorPares<TpcnTipoAutor>(nfe::TipoAutorToStr, nfe::StrToTipoAutor);
  casos::ConferirIdaEVoltaPorPares<TpcnIndOperacao>(nfe::IndOperacaoToStr, nfe::StrToIndOperacao);
  casos::ConferirIdaEVoltaPorPares<TAutorizacao>(nfe::AutorizacaoToStr, nfe::StrToAutorizacao);
  casos::ConferirIdaEVoltaPorPares<TtpMotivo>(nfe::tpMotivoToStr, nfe::StrTotpMotivo);
}

// Document versions write dotted text with two decimals, while the QR code version writes a single
// digit.
TEST(NFePairConversions, VersionTexts) {
  casos::ConferirEscritas<TpcnVersaoDF>(nfe::VersaoDFToStr, {
      {TpcnVersaoDF::ve200, "2.00"}, {TpcnVersaoDF::ve310, "3.10"}, {TpcnVersaoDF::ve400, "4.00"}});
  casos::ConferirEscritas<TpcnVersaoQrCode>(nfe::VersaoQrCodeToStr, {
      {TpcnVersaoQrCode::veqr000, "0"}, {TpcnVersaoQrCode::veqr300, "3"}});
}

TEST(NFeExactConversions, DebitAndCreditNoteTypes) {
  EXPECT_EQ(nfe::StrTotpNFCredito("06"), TtpNFCredito::tcRetornoRecusaParcial);
  EXPECT_EQ(nfe::StrTotpNFCredito(""), TtpNFCredito::tcNenhum);
  EXPECT_EQ(nfe::StrTotpNFDebito("08"), TtpNFDebito::tdDesenquadramentodoSN);
  EXPECT_EQ(nfe::StrTotpNFDebito(""), TtpNFDebito::tdNenhum);
  // Codes are matched as exact text, so "6" fails although "06" is valid.
  casos::ConferirFalha(nfe::StrTotpNFCredito, "6", "Valor string inválido para TtpNFCredito: 6");
  casos::ConferirFalha(nfe::StrTotpNFCredito, "07", "Valor string inválido para TtpNFCredito: 07");
  casos::ConferirFalha(nfe::StrTotpNFDebito, "09", "Valor string inválido para TtpNFDebito: 09");
  // A leading space is not trimmed; the message shows two spaces, one from the format and one from
  // the input.
  casos::ConferirFalha(nfe::StrTotpNFDebito, " 01", "Valor string inválido para TtpNFDebito:  01");

  casos::ConferirIdaEVoltaExata<TtpNFDebito>(nfe::tpNFDebitoToStr, nfe::StrTotpNFDebito);
  casos::ConferirIdaEVoltaExata<TtpNFCredito>(nfe::tpNFCreditoToStr, nfe::StrTotpNFCredito);
}

// Three event layouts share "RecepcaoEvento", and the URL layouts have no service and write empty
// text.
TEST(NFeServices, ServiceNamesOfTheLayouts) {
  using L = TLayOut;
  casos::ConferirEscritas<L>(nfe::LayOutToServico, {
      {L::LayNfeRecepcao, "NfeRecepcao"},
      {L::LayNfeConsulta, "NfeConsultaProtocolo"},
      {L::LayNfeCadastro, "NfeConsultaCadastro"},
      {L::LayNFeCCe, "RecepcaoEvento"}, {L::LayNFeEvento, "RecepcaoEvento"}, {L::LayNFeEventoAN, "RecepcaoEvento"},
      {L::LayNFeDownloadNFe, "NfeDownloadNF"},
      {L::LayNfeAutorizacao, "NfeAutorizacao"},
      {L::LayDistDFeInt, "NFeDistribuicaoDFe"},
      {L::LayNFCeEPEC, "EventoEPEC"},
      {L::LayNFeURLQRCode, ""}, {L::LayURLConsultaNFe, ""}, {L::LayURLConsultaNFCe, ""},
  });
  // Reading ignores case ("NFeAutorizacao", "nfedistribuicaodfe"), and the shared name resolves to
  // LayNFeEventoAN. An unknown or empty name returns LayNfeRecepcao with ok false.
  casos::ConferirLeituras<L>(nfe::ServicoToLayOut, {
      {"RecepcaoEvento", L::LayNFeEventoAN, true},
      {"NFeAutorizacao", L::LayNfeAutorizacao, true},
      {"nfedistribuicaodfe", L::LayDistDFeInt, true},
      {"NfeRetAutorizacao", L::LayNfeRetAutorizacao, true},
      {"URL-QRCode", L::LayNfeRecepcao, false},
      {"", L::LayNfeRecepcao, false},
  });
  // Every layout with a service of its own reads back from its name.
  for (std::size_t i = 0; i < conversao::kQuantidade<L>; ++i) {
    const L layout = casos::Valor<L>(i);
    // CCe and Evento write the shared name, which reads back as LayNFeEventoAN, so they cannot
    // round trip and are skipped.
    if (layout == L::LayNFeCCe || layout == L::LayNFeEvento) continue;
    const std::string servico = nfe::LayOutToServico(layout);
    // A layout with no service writes empty text, which reads as a miss, so it is skipped as well.
    if (servico.empty()) continue;
    bool ok = false;
    // Comparing through Ord lets a failure print numbers, and the streamed service name identifies
    // the failing layout.
    EXPECT_EQ(Ord(nfe::ServicoToLayOut(servico, ok)), Ord(layout)) << servico;
    EXPECT_TRUE(ok);
  }
}

TEST(NFeServices, RequestSchemaOfEachLayout) {
  using L = TLayOut;
  using S = TSchemaNFe;
  // Layouts with no request schema, such as the URL ones, map to schErro; LayNfeRetAutorizacao
  // maps to schretEnviNFe.
  const std::pair<L, S> linhas[] = {
      {L::LayNfeRecepcao, S::schNfe}, {L::LayNfeAutorizacao, S::schNfe},
      {L::LayNfeRetRecepcao, S::schconsReciNFe}, {L::LayNfeConsulta, S::schconsSitNFe},
      {L::LayNFeCCe, S::schenvEvento}, {L::LayNFeEventoAN, S::schenvEvento},
      {L::LayNfeRetAutorizacao, S::schretEnviNFe}, {L::LayNFCeEPEC, S::scheventoEPEC},
      {L::LayURLConsultaNFCe, S::schErro}, {L::LayNFeURLQRCode, S::schErro},
  };
  for (const auto& [layout, schema] : linhas) EXPECT_EQ(nfe::LayOutToSchema(layout), schema) << Ord(layout);
}

TEST(NFeServices, SchemaFileNames) {
  using S = TSchemaNFe;
  casos::ConferirEscritas<S>(nfe::SchemaNFeToStr, {
      {S::schErro, "Erro"}, {S::schNfe, "Nfe"}, {S::schconsReciNFe, "consReciNFe"},
      {S::schdistDFeInt, "distDFeInt"}, {S::schAtualizacaoDataPrevisaoEntrega, "AtualizacaoDataPrevisaoEntrega"}});
  // Only event schemas have an event code text; document and envelope schemas give empty text.
  casos::ConferirEscritas<S>(nfe::SchemaEventoToStr, {
      {S::schEnvCCe, "e110110"}, {S::schcancNFe, "e110111"}, {S::schCancSubst, "e110112"},
      {S::schManifDestCiencia, "e210210"}, {S::schAtualizacaoDataPrevisaoEntrega, "e112150"},
      {S::schNfe, ""}, {S::schenvEvento, ""}, {S::schEnvEventoCancNFe, ""}});
  // Counts the members with event text across the whole enum. The count is pinned at 34, so adding
  // or removing an event schema means changing this number.
  int eventos = 0;
  for (std::size_t i = 0; i < conversao::kQuantidade<S>; ++i) {
    if (!nfe::SchemaEventoToStr(casos::Valor<S>(i)).empty()) ++eventos;
  }
  EXPECT_EQ(eventos, 34);
}

TEST(NFeModelAndVersions, PrefixAndNumbers) {
  EXPECT_EQ(nfe::ModeloDFToPrefixo(TpcnModeloDF::moNFe), "NFe");
  EXPECT_EQ(nfe::ModeloDFToPrefixo(TpcnModeloDF::moNFCe), "NFCe");
  // This is exact double equality, so VersaoDFToDbl(ve310) must equal the literal 3.1 bit for bit.
  EXPECT_EQ(nfe::VersaoDFToDbl(TpcnVersaoDF::ve310), 3.1);
  EXPECT_EQ(nfe::VersaoDFToDbl(TpcnVersaoDF::ve400), 4.0);
  EXPECT_EQ(nfe::VersaoQrCodeToDbl(TpcnVersaoQrCode::veqr200), 2.0);
}

TEST(NFeModelAndVersions, EveryNumberGivesAVersion) {
  // Every row must read with ok true, so any double yields a version. For example, 3.05 lies
  // between 3.0 and 3.1 and gives ve300, and 2.99 gives ve200. NaN and -1 fall to ve200, while
  // 4.01 and infinity give ve400.
  const std::pair<double, TpcnVersaoDF> linhas[] = {
      {3.10, TpcnVersaoDF::ve310}, {3.1, TpcnVersaoDF::ve310}, {3.05, TpcnVersaoDF::ve300},
      {3.0, TpcnVersaoDF::ve300}, {2.99, TpcnVersaoDF::ve200}, {1.10, TpcnVersaoDF::ve200},
      {4.0, TpcnVersaoDF::ve400}, {4.01, TpcnVersaoDF::ve400}, {-1.0, TpcnVersaoDF::ve200},
      {std::numeric_limits<double>::quiet_NaN(), TpcnVersaoDF::ve200},
      {std::numeric_limits<double>::infinity(), TpcnVersaoDF::ve400},
  };
  for (const auto& [numero, versao] : linhas) {
    bool ok = false;
    EXPECT_EQ(nfe::DblToVersaoDF(numero, ok), versao) << numero;
    EXPECT_TRUE(ok);
  }
  // Each version's own number reads back as that version.
  for (std::size_t i = 0; i < conversao::kQuantidade<TpcnVersaoDF>; ++i) {
    bool ok = false;
    const auto v = casos::Valor<TpcnVersaoDF>(i);
    // Each version's number must read back as that same version; only the value is compared here,
    // not ok.
    EXPECT_EQ(nfe::DblToVersaoDF(nfe::VersaoDFToDbl(v), ok), v);
  }
}

}  // namespace
