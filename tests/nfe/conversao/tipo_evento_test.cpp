/*
 * Checks the event-type conversions: the code and plain name written for each enum value, reading
 * an NF-e code back into a type, and the registry that picks a reader by document kind. Most tests
 * walk every value by index through casos::Valor up to conversao::kQuantidade, so values added
 * later are covered without being listed. The registry tests rely on the built-in nfe reader being
 * present before any registration.
 */
#include <gtest/gtest.h>

#include <set>

#include "casos.h"
#include "nfe/conversao/tipo_evento.h"

namespace {

using E = TDUDeTipoEvento;
using casos::Ord;

// Codes shared by two types are listed in pairs, and both members of a pair must write the same
// code; the not-informed value writes an empty string.
TEST(EventTypes, CodesIncludingTheUnusualOnesAndTheShared) {
  casos::ConferirEscritas<E>(pcnConversao::TpEventoToStr, {
      {E::teCCe, "110110"},
      {E::teNaoMapeado, "-99999"},
      {E::teCTeAutorizado, "000000"},
      {E::teEncerramento, "110112"}, {E::teCancSubst, "110112"},
      {E::teNaoEmbarque, "110115"}, {E::teInclusaoDFe, "110115"},
      {E::teAlteracaoPoltrona, "110116"}, {E::tePagamentoOperacao, "110116"},
      {E::teExcessoBagagem, "110117"}, {E::teConfirmaServMDFe, "110117"},
      {E::teCTeSubstituicao, "240140"}, {E::teAutorizadoSubstituicao, "240140"},
      {E::teCTeAnulacao, "240150"}, {E::teAutorizadoAjuste, "240150"},
      {E::teLiberacaoPrazoCanc, "240170"}, {E::teLiberacaoPrazoCancelado, "240170"},
      {E::teCancVinculoPgto, "110301"},
      {conversao::kNaoInformado<E>, ""},
  });
}

// Every indexed value must write a six-character code, so the not-informed value, whose code is
// empty, has to lie outside 0 to kQuantidade-1.
TEST(EventTypes, OnlyTheSevenKnownCodesAreShared) {
  std::multiset<std::string> codigos;
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    const std::string codigo = pcnConversao::TpEventoToStr(casos::Valor<E>(i));
    EXPECT_EQ(codigo.size(), 6u) << i;
    codigos.insert(codigo);
  }
  // A code counted more than once in the multiset is a shared one.
  std::set<std::string> repetidos;
  for (const std::string& c : codigos) {
    if (codigos.count(c) > 1) repetidos.insert(c);
  }
  // Exactly these seven codes, each counted twice, are allowed; a new type reusing a code, or a
  // third type joining a pair, fails here.
  EXPECT_EQ(repetidos, (std::set<std::string>{"110112", "110115", "110116", "110117", "240140", "240150", "240170"}));
  for (const std::string& c : repetidos) EXPECT_EQ(codigos.count(c), 2u) << c;
}

TEST(EventTypes, PlainNames) {
  casos::ConferirEscritas<E>(pcnConversao::TpEventoToNome, {
      {E::teNaoMapeado, "NaoMapeado"},
      {E::teCCe, "CCe"},
      {E::teManifDestCiencia, "ManifDestCiencia"},
      {E::teCancSubst, "CancelamentoPorSubstituicao"},
      {E::teautorizadoRedespIntermed, "AutorizadoRedespIntermed"},
      {E::teautorizadoServMultimodal, "AutorizadoServMultimodal"},
      {E::teVinculoPgto, "VinculoPagamento"},
      {E::teCancVinculoPgto, "CancVinculoPgto"},
      {E::teComprEntrega, ""},
      {E::teInsucessoEntregaNFe, ""},
      {E::teAlteracaoPagtoServMDFe, ""},
  });
  // Counting the non-empty names over all values pins the total at 85, so adding or dropping a
  // name breaks this.
  int comNome = 0;
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    if (!pcnConversao::TpEventoToNome(casos::Valor<E>(i)).empty()) ++comNome;
  }
  EXPECT_EQ(comNome, 85);
}

// For a shared code the NF-e reader gives the NF-e meaning. Codes the NF-e does not use, empty
// text and a leading blank all give teNaoMapeado with ok false, so the text is not trimmed.
TEST(NFeEventConverter, ReadsTheNFeMeaningOfACode) {
  casos::ConferirLeituras<E>(pcnConversaoNFe::StrToTpEventoNFe, {
      {"110111", E::teCancelamento, true},
      {"110112", E::teCancSubst, true},  // not teEncerramento
      {"110180", E::teComprEntrega, true},
      {"-99999", E::teNaoMapeado, true},
      {"112150", E::teAtualizacaoDataPrevisaoEntrega, true},
      {"110113", E::teNaoMapeado, false},  // an event code the NF-e does not use
      {"", E::teNaoMapeado, false},
      {" 110110", E::teNaoMapeado, false},
  });
}

TEST(NFeEventConverter, EveryCodeItReadsIsTheCodeOfTheTypeItGives) {
  // Catches a pair whose code and type disagree with the code table.
  int lidos = 0;
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    const std::string codigo = pcnConversao::TpEventoToStr(casos::Valor<E>(i));
    bool ok = false;
    const E lido = pcnConversaoNFe::StrToTpEventoNFe(codigo, ok);
    // Codes the NF-e reader rejects are skipped and do not count toward lidos.
    if (!ok) continue;
    ++lidos;
    // For teEncerramento the type read is teCancSubst, but both write 110112, so the comparison
    // still holds.
    EXPECT_EQ(pcnConversao::TpEventoToStr(lido), codigo);
  }
  // 51 pairs, plus teEncerramento whose code the NF-e reads as teCancSubst.
  EXPECT_EQ(lidos, 52);
}

TEST(NFeEventConverter, BothNFeConvertersAgree) {
  for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
    const std::string codigo = pcnConversao::TpEventoToStr(casos::Valor<E>(i));
    // The flags start opposite, so equal flags afterwards show that both readers set ok on every
    // code rather than leaving it as it was.
    bool ok1 = false, ok2 = true;
    EXPECT_EQ(pcnConversaoNFe::StrToTpEventoNFe(codigo, ok1), DUDeNFe::Conversao::StrToTpEventoNFe(codigo, ok2));
    EXPECT_EQ(ok1, ok2);
  }
}

// Kind names match regardless of case, and an unknown code through the NF-e reader still gives
// teNaoMapeado with ok false.
TEST(EventConverterRegistry, NFeIsAvailableWithoutAnyRegistrationAndNamesIgnoreCase) {
  bool ok = false;
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110111", ok, "nfe"), E::teCancelamento);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110112", ok, "NFe"), E::teCancSubst);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("999999", ok, "NFE"), E::teNaoMapeado);
  EXPECT_FALSE(ok);
}

TEST(EventConverterRegistry, AKindWithoutAConverterGivesNotMapped) {
  for (std::string_view nome : {"CTe", "MDFe", "", "NF-e"}) {
    // ok starts true so the check shows the lookup itself clears it; "NF-e" with a hyphen is not
    // taken as nfe.
    bool ok = true;
    EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110111", ok, nome), E::teNaoMapeado) << nome;
    EXPECT_FALSE(ok) << nome;
  }
}

// Maps any code to teCCe, so a teCCe result shows this reader, not the NF-e one, handled the
// lookup.
E SempreCCe(std::string_view, bool& ok) {
  ok = true;
  return E::teCCe;
}

TEST(EventConverterRegistry, TheFirstRegistrationOfANameStays) {
  // Registering over the built-in nfe leaves the NF-e reader in place: 110111 still reads as
  // teCancelamento.
  pcnConversao::RegisterStrToTpEventoDFe(&SempreCCe, "nfe");
  bool ok = false;
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110111", ok, "NFe"), E::teCancelamento);

  // A new kind is used, and a later registration under it in another case is not.
  pcnConversao::RegisterStrToTpEventoDFe(&SempreCCe, "KindRegisteredByTest");
  // This name differs from the previous one only in case, so it counts as the same name and the
  // earlier reader stays.
  pcnConversao::RegisterStrToTpEventoDFe(&pcnConversaoNFe::StrToTpEventoNFe, "KINDREGISTEREDBYTEST");
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110111", ok, "kindregisteredbytest"), E::teCCe);
  EXPECT_TRUE(ok);

  // A null reader under a new name makes lookups under that name give teNaoMapeado with ok false.
  pcnConversao::RegisterStrToTpEventoDFe(nullptr, "NullKindRegisteredByTest");
  EXPECT_EQ(pcnConversao::StrToTpEventoDFe("110111", ok, "NullKindRegisteredByTest"), E::teNaoMapeado);
  EXPECT_FALSE(ok);
}

}  // namespace
