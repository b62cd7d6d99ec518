/*
 * Checks the text conversions for NF-e item fields in pcnConversaoNFe against fixed tables of
 * codes. Readers that take an ok flag go through casos::ConferirLeituras, with rows of input text,
 * expected value and expected flag. Writers go through ConferirEscritas, with rows of value and
 * text. ConferirIdaEVoltaPorPares and ConferirIdaEVoltaExata check that text written for a value
 * reads back as that value, and ConferirFalha checks that an exact reader rejects a code with a
 * given message. The kNaoInformado mark is tested on its own, since it must read from and write to
 * empty text.
 */
#include <gtest/gtest.h>

#include "casos.h"
#include "nfe/conversao/conversao_nfe_itens.h"

namespace {

namespace nfe = pcnConversaoNFe;
using casos::Ord;
using conversao::kNaoInformado;

// For these three types the empty text is the not-informed mark, whose ordinal is 255, not a
// listed code. A code outside the table, such as "13" or "15", still yields a value (mdiTaxi here)
// with ok false, so callers must check ok rather than the returned value.
TEST(NotInformedMark, EmptyReadsAs255AndWritesBackEmpty) {
  using M = TpcnMotivoDesoneracaoICMS;
  casos::ConferirLeituras<M>(nfe::StrToMotivoDesoneracaoICMS, {
      {"", kNaoInformado<M>, true},
      {"16", M::mdiOlimpiadaRio2016, true},
      {"90", M::mdiSolicitadoFisco, true},
      {"12", M::mdiOrgaoFomento, true},
      {"13", M::mdiTaxi, false},
      {"15", M::mdiTaxi, false},
  });
  using B = TpcnBandeiraCartao;
  // "27" and "99" are valid brand codes, while "28" misses, returning bcVisa with ok false.
  casos::ConferirLeituras<B>(nfe::StrToBandeiraCartao, {
      {"", kNaoInformado<B>, true},
      {"99", B::bcOutros, true},
      {"27", B::bcTicket, true},
      {"28", B::bcVisa, false},
  });
  using D = TpcnDeterminacaoBaseIcmsST;
  // Only "6" is checked as a valid code here; "7" misses and falls back to dbisPrecoTabelado.
  casos::ConferirLeituras<D>(nfe::StrToDeterminacaoBaseIcmsST, {
      {"", kNaoInformado<D>, true},
      {"6", D::dbisValordaOperacao, true},
      {"7", D::dbisPrecoTabelado, false},
  });
  // Writing the mark gives empty text, the inverse of the empty-text reads above, so a field left
  // uninformed produces no code on output.
  EXPECT_EQ(nfe::MotivoDesoneracaoICMSToStr(kNaoInformado<M>), "");
  EXPECT_EQ(nfe::BandeiraCartaoToStr(kNaoInformado<B>), "");
  EXPECT_EQ(nfe::DeterminacaoBaseIcmsSTToStr(kNaoInformado<D>), "");
  // The mark survives a round trip through the field's own type.
  bool ok = false;
  // Chains writer into reader, 255 → "" → 255, so a stored field keeps the mark after being
  // written out and parsed again.
  EXPECT_EQ(Ord(nfe::StrToBandeiraCartao(nfe::BandeiraCartaoToStr(kNaoInformado<B>), ok)), 255);
}

// On a miss each reader yields its own fallback with ok false, for example itNaoSomaTotalNFe for
// "2" and ipi00 for "56". The fallback is not a shared default.
TEST(ItemPairConversions, ReadingTable) {
  using T = TpcnIndicadorTotal;
  casos::ConferirLeituras<T>(nfe::StrToIndicadorTotal, {
      {"1", T::itSomaTotalNFe, true}, {"0", T::itNaoSomaTotalNFe, true}, {"2", T::itNaoSomaTotalNFe, false}});
  using E = TpcnIndEscala;
  // "s" and "N" both read, so this reader ignores letter case; empty text is the valid ieNenhum
  // rather than a miss.
  casos::ConferirLeituras<E>(nfe::StrToIndEscala, {
      {"s", E::ieRelevante, true}, {"N", E::ieNaoRelevante, true}, {"", E::ieNenhum, true}, {"X", E::ieRelevante, false}});
  using F = TpcnFormaPagamento;
  // "06" is rejected although the writer below emits neighbours such as "05" and "10".
  casos::ConferirLeituras<F>(nfe::StrToFormaPagamento, {
      {"91", F::fpPagamentoPosterior, true}, {"90", F::fpSemPagamento, true}, {"24", F::fpTEFBookTransfer, true},
      {"06", F::fpDinheiro, false}});
  using I = TpcnCstIpi;
  casos::ConferirLeituras<I>(nfe::StrToCstIpi, {
      {"99", I::ipi99, true}, {"01", I::ipi01, true}, {"55", I::ipi55, true}, {"56", I::ipi00, false}});
  using O = TpcnTipoOperacao;
  casos::ConferirLeituras<O>(nfe::StrToTipoOperacao, {{"0", O::toOutros, true}, {"4", O::toVendaConcessionaria, false}});
  using B = TpcnDeterminacaoBaseIcms;
  casos::ConferirLeituras<B>(nfe::StrToDeterminacaoBaseIcms, {
      {"", B::dbiNenhum, true}, {"3", B::dbiValorOperacao, true}, {"4", B::dbiMargemValorAgregado, false}});
  using S = TpcnISSQNcSitTrib;
  // "r" reads as RETIDA, so case is ignored here too; empty text gives the Vazio member with ok
  // true.
  casos::ConferirLeituras<S>(nfe::StrToISSQNcSitTrib, {{"r", S::ISSQNcSitTribRETIDA, true}, {"", S::ISSQNcSitTribVazio, true}});
  using A = TtpAto;
  casos::ConferirLeituras<A>(nfe::StrTotpAto, {{"15", A::taConvenioICMS, true}, {"8", A::taNenhum, false}});
}

// The rows pin codes that do not follow from counting. They include gaps such as "05" to "10" and
// "91" to "98", and codes written as two-digit text with a leading zero.
TEST(ItemPairConversions, CodesOutOfNumericOrder) {
  using F = TpcnFormaPagamento;
  casos::ConferirEscritas<F>(nfe::FormaPagamentoToStr, {
      {F::fpDinheiro, "01"}, {F::fpCreditoLoja, "05"}, {F::fpValeAlimentacao, "10"}, {F::fpSemPagamento, "90"},
      {F::fpRegimeEspecial, "98"}, {F::fpOutro, "99"}, {F::fpPagamentoInstantaneoEstatico, "20"},
      {F::fpPagamentoPosterior, "91"}, {F::fpPagInstantaneoPIXAutomatico, "23"}, {F::fpTEFBookTransfer, "24"}});
  casos::ConferirEscritas<TpcnTipoOperacao>(nfe::TipoOperacaoToStr, {{TpcnTipoOperacao::toOutros, "0"}});
  casos::ConferirEscritas<TpcnIndicadorTotal>(nfe::IndicadorTotalToStr, {
      {TpcnIndicadorTotal::itSomaTotalNFe, "1"}, {TpcnIndicadorTotal::itNaoSomaTotalNFe, "0"}});
  casos::ConferirEscritas<TpcnModalidadeFrete>(nfe::ModalidadeFreteToStr, {{TpcnModalidadeFrete::mfSemFrete, "9"}});
  casos::ConferirEscritas<TpcnIndicadorProcesso>(nfe::IndicadorProcessoToStr, {{TpcnIndicadorProcesso::ipOutros, "9"}});
  casos::ConferirEscritas<TmotRedAdRem>(nfe::motRedAdRemToStr, {{TmotRedAdRem::motOutros, "9"}});
  casos::ConferirEscritas<TpcnCstIpi>(nfe::CstIpiToStr, {{TpcnCstIpi::ipi49, "49"}, {TpcnCstIpi::ipi01, "01"}});
}

// Every type listed has codes that are unique within its table, so each value written and read
// back must return unchanged; two members sharing a code would make this check fail.
TEST(ItemPairConversions, EveryPairListWithUniqueCodesReadsBackWhatItWrites) {
  // StrToIndicadorPagamento has a one-argument form and an ok-flag form, so the cast selects the
  // (std::string_view, bool&) overload for the pair helper.
  casos::ConferirIdaEVoltaPorPares<TpcnIndicadorPagamento>(
      nfe::IndicadorPagamentoToStr,
      static_cast<TpcnIndicadorPagamento (*)(std::string_view, bool&)>(nfe::StrToIndicadorPagamento));
  casos::ConferirIdaEVoltaPorPares<TpcnDeterminacaoBaseIcms>(nfe::DeterminacaoBaseIcmsToStr,
                                                             nfe::StrToDeterminacaoBaseIcms);
  casos::ConferirIdaEVoltaPorPares<TpcnDeterminacaoBaseIcmsST>(nfe::DeterminacaoBaseIcmsSTToStr,
                                                               nfe::StrToDeterminacaoBaseIcmsST);
  casos::ConferirIdaEVoltaPorPares<TpcnMotivoDesoneracaoICMS>(nfe::MotivoDesoneracaoICMSToStr,
                                                              nfe::StrToMotivoDesoneracaoICMS);
  casos::ConferirIdaEVoltaPorPares<TpcnCstIpi>(nfe::CstIpiToStr, nfe::StrToCstIpi);
  casos::ConferirIdaEVoltaPorPares<TpcnIndicadorProcesso>(nfe::IndicadorProcessoToStr, nfe::StrToIndicadorProcesso);
  casos::ConferirIdaEVoltaPorPares<TpcnIndicadorTotal>(nfe::IndicadorTotalToStr, nfe::StrToIndicadorTotal);
  casos::ConferirIdaEVoltaPorPares<TpcnISSQNcSitTrib>(nfe::ISSQNcSitTribToStr, nfe::StrToISSQNcSitTrib);
  casos::ConferirIdaEVoltaPorPares<TpcnFormaPagamento>(nfe::FormaPagamentoToStr, nfe::StrToFormaPagamento);
  casos::ConferirIdaEVoltaPorPares<TpcnBandeiraCartao>(nfe::BandeiraCartaoToStr, nfe::StrToBandeiraCartao);
  casos::ConferirIdaEVoltaPorPares<TpcnTipoViaTransp>(nfe::TipoViaTranspToStr, nfe::StrToTipoViaTransp);
  casos::ConferirIdaEVoltaPorPares<TpcnTipoIntermedio>(nfe::TipoIntermedioToStr, nfe::StrToTipoIntermedio);
  casos::ConferirIdaEVoltaPorPares<TpcnindISS>(nfe::indISSToStr, nfe::StrToindISS);
  casos::ConferirIdaEVoltaPorPares<TIndSomaPISST>(nfe::IndSomaPISSTToStr, nfe::StrToIndSomaPISST);
  casos::ConferirIdaEVoltaPorPares<TIndSomaCOFINSST>(nfe::IndSomaCOFINSSTToStr, nfe::StrToIndSomaCOFINSST);
  casos::ConferirIdaEVoltaPorPares<TpcnTipoOperacao>(nfe::TipoOperacaoToStr, nfe::StrToTipoOperacao);
  casos::ConferirIdaEVoltaPorPares<TpcnCondicaoVeiculo>(nfe::CondicaoVeiculoToStr, nfe::StrToCondicaoVeiculo);
  casos::ConferirIdaEVoltaPorPares<TpcnTipoArma>(nfe::TipoArmaToStr, nfe::StrToTipoArma);
  casos::ConferirIdaEVoltaPorPares<TpcnIndEscala>(nfe::IndEscalaToStr, nfe::StrToIndEscala);
  casos::ConferirIdaEVoltaPorPares<TpcnModalidadeFrete>(nfe::ModalidadeFreteToStr, nfe::StrToModalidadeFrete);
  casos::ConferirIdaEVoltaPorPares<TtpAto>(nfe::tpAtoToStr, nfe::StrTotpAto);
  casos::ConferirIdaEVoltaPorPares<TindImport>(nfe::indImportToStr, nfe::StrToindImport);
  casos::ConferirIdaEVoltaPorPares<TmotRedAdRem>(nfe::motRedAdRemToStr, nfe::StrTomotRedAdRem);
}

// Both readers agree on valid codes. On "3" the exact reader fails with a message, while the
// ok-flag reader returns ipVista and sets ok false.
TEST(PaymentIndicator, PairAndExactReadersDifferOnlyOnAMiss) {
  using P = TpcnIndicadorPagamento;
  // Wraps the one-argument overload in a lambda so it can be passed as a plain callable without
  // naming the overload.
  auto exato = [](std::string_view t) { return nfe::StrToIndicadorPagamento(t); };
  EXPECT_EQ(exato("1"), P::ipPrazo);
  EXPECT_EQ(exato(""), P::ipNenhum);
  casos::ConferirFalha(exato, "3", "Valor string inválido para TpcnIndicadorPagamento: 3");

  casos::ConferirLeituras<P>([](std::string_view t, bool& ok) { return nfe::StrToIndicadorPagamento(t, ok); }, {
      {"1", P::ipPrazo, true}, {"", P::ipNenhum, true}, {"3", P::ipVista, false}});
  // ipNenhum writes empty text, matching the empty-text read above, so the exact round trip also
  // covers the Nenhum member.
  EXPECT_EQ(nfe::IndicadorPagamentoToStr(P::ipNenhum), "");
  casos::ConferirIdaEVoltaExata<P>(nfe::IndicadorPagamentoToStr, exato);
}

// The exact readers give the Nenhum member for empty text and fail on an unlisted code with a
// message naming the type and the raw input.
TEST(ItemExactConversions, GuideAndZfmCreditTypes) {
  EXPECT_EQ(nfe::StrTotpGuia("7"), TtpGuia::tpgGuiaFlorestal);
  EXPECT_EQ(nfe::StrTotpGuia(""), TtpGuia::tpgNenhum);
  casos::ConferirFalha(nfe::StrTotpGuia, "8", "Valor string inválido para TtpGuia: 8");
  EXPECT_EQ(nfe::TpCredPresIBSZFMToStr(TTpCredPresIBSZFM::tcpSemCredito), "0");
  // tcpSemCredito writes "0" while tcpNenhum writes empty text, so "no credit" and "not informed"
  // stay distinct on output.
  EXPECT_EQ(nfe::TpCredPresIBSZFMToStr(TTpCredPresIBSZFM::tcpNenhum), "");
  EXPECT_EQ(nfe::StrToTpCredPresIBSZFM("4"), TTpCredPresIBSZFM::tcpBensInformaticaOutros);
  casos::ConferirFalha(nfe::StrToTpCredPresIBSZFM, "5", "Valor string inválido para TTpCredPresIBSZFM: 5");

  casos::ConferirIdaEVoltaExata<TtpGuia>(nfe::tpGuiaToStr, nfe::StrTotpGuia);
  casos::ConferirIdaEVoltaExata<TTpCredPresIBSZFM>(nfe::TpCredPresIBSZFMToStr, nfe::StrToTpCredPresIBSZFM);
}

// Descriptions are accented uppercase text. A value built from index 6 and the not-informed mark
// both give empty text rather than failing.
TEST(ProcessOrigin, Descriptions) {
  using P = TpcnIndicadorProcesso;
  casos::ConferirEscritas<P>(nfe::IndicadorProcessoToDescrStr, {
      {P::ipSEFAZ, "SEFAZ"}, {P::ipJusticaFederal, "JUSTIÇA FEDERAL"}, {P::ipJusticaEstadual, "JUSTIÇA ESTADUAL"},
      {P::ipSecexRFB, "SECEX / RFB"}, {P::ipCONFAZ, "CONFAZ"}, {P::ipOutros, "OUTROS"},
      {casos::Valor<P>(6), ""}, {kNaoInformado<P>, ""}});
}

}  // namespace
