/*
 * Tests two kinds of code-table conversion between enumerations and their text codes. Pair lists,
 * under pcn and conversao, report a miss through an ok flag and return the first pair's value.
 * Value-indexed exact tables, under dfe, raise EDUDeException with the type's name and the text.
 * Round trips over every ordinal prove that codes are unique, and cross-checks make both writers
 * agree. The ICMS CST is the exception: its pair lists read and write different codes. State codes
 * and distributed schema names are checked last.
 */
#include <gtest/gtest.h>

#include <utility>

#include "base/exceptions.h"
#include "casos.h"
#include "nfe/conversao/conversao_dfe.h"
#include "nfe/conversao/conversao_pcn.h"

namespace {

namespace dfe = DUDeDFe::Conversao;
namespace pcn = pcnConversao;
using casos::Ord;

// ---- The pair mechanism itself --------------------------------------------------

enum class Cor : std::uint8_t { azul, verde, vermelho };

// Matching ignores case and keeps the last pair that matches: "v" matches both "v"→azul and
// "V"→vermelho, and yields vermelho. A miss yields the first pair's value, verde, not the
// enumeration's first value.
TEST(PairListLookup, LastMatchWinsCaseIsIgnoredAndAMissGivesTheFirstPair) {
  using P = conversao::Par<Cor>;
  // The first pair is not the enumeration's first value, and "v" stands twice.
  constexpr std::array<P, 4> pares{{{"x", Cor::verde}, {"v", Cor::azul}, {"V", Cor::vermelho}, {"a", Cor::azul}}};
  // ok starts true, so the misses below show that the lookup sets it to false.
  bool ok = true;
  EXPECT_EQ(conversao::StrToEnumerado("v", ok, pares), Cor::vermelho);
  EXPECT_TRUE(ok);
  EXPECT_EQ(conversao::StrToEnumerado("A", ok, pares), Cor::azul);
  EXPECT_TRUE(ok);
  EXPECT_EQ(conversao::StrToEnumerado("z", ok, pares), Cor::verde);
  EXPECT_FALSE(ok);
  // The leading blank is compared as written, so " a" misses even though "a" is a pair.
  EXPECT_EQ(conversao::StrToEnumerado(" a", ok, pares), Cor::verde);  // no trimming
  EXPECT_FALSE(ok);

  // Writing: the last pair holding the value; a value in no pair writes empty.
  EXPECT_EQ(conversao::EnumeradoToStr(Cor::azul, pares), "a");
  constexpr std::array<P, 1> soVerde{{{"g", Cor::verde}}};
  // This list has no pair for azul, so nothing is written.
  EXPECT_EQ(conversao::EnumeradoToStr(Cor::azul, soVerde), "");
}

// ---- Shared enumerations through the pair lists ---------------------------------

TEST(SharedPairConversions, ReadingTable) {
  using A = TDUDeTipoAmbiente;
  // Every miss here yields taProducao with ok false. Only the flag separates a miss from a real
  // "1".
  casos::ConferirLeituras<A>(pcn::StrToTpAmb, {
      {"1", A::taProducao, true},
      {"2", A::taHomologacao, true},
      {"3", A::taProducao, false},
      {"", A::taProducao, false},
      {" 2", A::taProducao, false},
  });
  using I = TDUDeTipoImpressao;
  // "6" misses yet yields tiSemGeracao. A caller must test ok, not compare the value.
  casos::ConferirLeituras<I>(pcn::StrToTpImp, {{"5", I::tiMsgEletronica, true}, {"6", I::tiSemGeracao, false}});
  using O = TOrigemMercadoria;
  // The empty text matches its own pair, so ok is true. "10" misses and yields oeNacional.
  casos::ConferirLeituras<O>(pcn::StrToOrig, {
      {"", O::oeVazio, true},  // the empty text is a pair of its own
      {"8", O::oeNacionalConteudoImportacaoSuperior70, true},
      {"10", O::oeNacional, false},
  });
  using X = TIndicadorEx;
  // "" and the miss "2" both yield tieNenhum; only the ok flag tells them apart.
  casos::ConferirLeituras<X>(pcn::StrToIndicadorEx, {
      {"", X::tieNenhum, true}, {"1", X::tieSim, true}, {"0", X::tieNao, true}, {"2", X::tieNenhum, false}});
  using M = TModal;
  // "06" matches and "6" does not: codes are compared as text, not as numbers.
  casos::ConferirLeituras<M>(pcn::StrToModal, {{"06", M::mdMultimodal, true}, {"6", M::mdRodoviario, false}});
  using S = TSituacaoDFe;
  casos::ConferirLeituras<S>(pcn::StrToSituacaoDFe, {{"4", S::snEncerrado, true}, {"5", S::snAutorizado, false}});
  using D = TindIEDest;
  casos::ConferirLeituras<D>(pcn::StrToindIEDest, {{"9", D::inNaoContribuinte, true}, {"3", D::inContribuinte, false}});
}

// The "none" value holds code "0" and is the list's first pair. That makes "9" a miss that yields
// it, and makes both writers write "0" for it.
TEST(SharedPairConversions, RegTribISSQNPairsStartWithTheNoneValue) {
  using R = TRegTribISSQN;
  casos::ConferirLeituras<R>(pcn::StrToRegTribISSQN, {
      {"9", R::RTISSNenhum, false},
      {"0", R::RTISSNenhum, true},
      {"1", R::RTISSMicroempresaMunicipal, true},
      {"6", R::RTISSMEEPP, true},
  });
  EXPECT_EQ(pcn::RegTribISSQNToStr(R::RTISSNenhum), "0");
  EXPECT_EQ(dfe::RegTribISSQNToStr(R::RTISSNenhum), "0");
}

// For each ordinal, the value is written and read back, and must come back as itself with ok true.
// A shared code or a value without a pair breaks this at that ordinal.
TEST(SharedPairConversions, EveryPairListWithUniqueCodesReadsBackWhatItWrites) {
  casos::ConferirIdaEVoltaPorPares<TDUDeTipoImpressao>(pcn::TpImpToStr, pcn::StrToTpImp);
  casos::ConferirIdaEVoltaPorPares<TDUDeTipoAmbiente>(pcn::TpAmbToStr, pcn::StrToTpAmb);
  casos::ConferirIdaEVoltaPorPares<TDUDeTipoEmissao>(pcn::TpEmisToStr, pcn::StrToTpEmis);
  casos::ConferirIdaEVoltaPorPares<TDUDeProcessoEmissao>(pcn::ProcEmiToStr, pcn::StrToProcEmi);
  casos::ConferirIdaEVoltaPorPares<TIndicadorEx>(pcn::IndicadorExToStr, pcn::StrToIndicadorEx);
  casos::ConferirIdaEVoltaPorPares<TTipoNFe>(pcn::TpNFToStr, pcn::StrToTpNF);
  casos::ConferirIdaEVoltaPorPares<TOrigemMercadoria>(pcn::OrigToStr, pcn::StrToOrig);
  casos::ConferirIdaEVoltaPorPares<TCSOSNIcms>(pcn::CSOSNIcmsToStr, pcn::StrToCSOSNIcms);
  casos::ConferirIdaEVoltaPorPares<TCSTPis>(pcn::CSTPISToStr, pcn::StrToCSTPIS);
  casos::ConferirIdaEVoltaPorPares<TCSTCofins>(pcn::CSTCOFINSToStr, pcn::StrToCSTCOFINS);
  casos::ConferirIdaEVoltaPorPares<TtpIntegra>(pcn::tpIntegraToStr, pcn::StrTotpIntegra);
  casos::ConferirIdaEVoltaPorPares<TindIEDest>(pcn::indIEDestToStr, pcn::StrToindIEDest);
  casos::ConferirIdaEVoltaPorPares<TRegTribISSQN>(pcn::RegTribISSQNToStr, pcn::StrToRegTribISSQN);
  casos::ConferirIdaEVoltaPorPares<TindIncentivo>(pcn::indIncentivoToStr, pcn::StrToindIncentivo);
  // Situation and modal are read-only pair lists; their codes come from the indexed side.
  casos::ConferirIdaEVoltaPorPares<TSituacaoDFe>(dfe::SituacaoDFeToStr, pcn::StrToSituacaoDFe);
}

// Each code is the two digits after the value's name prefix; for example, pis49 writes "49".
TEST(SharedPairConversions, CstPisAndCofinsCodesAreTheDigitsOfTheirNames) {
  casos::ConferirEscritas<TCSTPis>(pcn::CSTPISToStr, {
      {TCSTPis::pis01, "01"}, {TCSTPis::pis09, "09"}, {TCSTPis::pis49, "49"}, {TCSTPis::pis56, "56"},
      {TCSTPis::pis60, "60"}, {TCSTPis::pis75, "75"}, {TCSTPis::pis98, "98"}, {TCSTPis::pis99, "99"}});
  casos::ConferirEscritas<TCSTCofins>(pcn::CSTCOFINSToStr, {
      {TCSTCofins::cof01, "01"}, {TCSTCofins::cof50, "50"}, {TCSTCofins::cof67, "67"},
      {TCSTCofins::cof70, "70"}, {TCSTCofins::cof99, "99"}});
}

// ---- CST of ICMS: the two directions of the pair lists differ -------------------

TEST(CstIcms, TheFullTableGivesEveryValueItsCode) {
  using C = TCSTIcms;
  // The indexed table gives cst90, cstICMSOutraUF and cstPart90 the same "90", and cstPart10 the
  // same "10" as cst10. So its text cannot tell these values apart on the way back.
  casos::ConferirEscritas<C>(dfe::CSTIcmsToStr, {
      {C::cstVazio, ""}, {C::cst00, "00"}, {C::cst90, "90"}, {C::cstICMSOutraUF, "90"}, {C::cstICMSSN, "SN"},
      {C::cstPart10, "10"}, {C::cstPart90, "90"}, {C::cstRep41, "41"}, {C::cstRep60, "60"}, {C::cst02, "02"},
      {C::cst61, "61"}, {C::cst01, "01"}, {C::cst21, "21"}, {C::cst74, "74"}, {C::cstPart20, "20"}});
}

TEST(CstIcms, WritingThroughThePairsGivesPlainCodesAndNothingForUnpairedValues) {
  using C = TCSTIcms;
  // The pair writer has no pair for cst01, cst12, cst13, cst14, cst21, cst72, cst73 or cst74 and
  // writes "" for them. The indexed writer gives their digits, for example cst74 gives "74".
  casos::ConferirEscritas<C>(pcn::CSTICMSToStr, {
      {C::cstVazio, ""}, {C::cst10, "10"}, {C::cstICMSOutraUF, "90"}, {C::cstICMSSN, "SN"},
      {C::cstPart10, "10"}, {C::cstPart90, "90"}, {C::cstRep41, "41"}, {C::cstRep60, "60"},
      {C::cst61, "61"}, {C::cstPart20, "20"},
      {C::cst01, ""}, {C::cst12, ""}, {C::cst13, ""}, {C::cst14, ""}, {C::cst21, ""},
      {C::cst72, ""}, {C::cst73, ""}, {C::cst74, ""}});
}

TEST(CstIcms, ReadingThroughThePairsExpectsTheMarkedCodes) {
  using C = TCSTIcms;
  // Reading needs marked codes that the writer never produces: "91" reads as cstICMSOutraUF and
  // "10part" as cstPart10, in any case. Plain "10" reads as cst10, so a written cstPart10 reads
  // back as a different value.
  casos::ConferirLeituras<C>(pcn::StrToCSTICMS, {
      {"10", C::cst10, true},
      {"90", C::cst90, true},
      {"91", C::cstICMSOutraUF, true},
      {"sn", C::cstICMSSN, true},
      {"10part", C::cstPart10, true},
      {"10PART", C::cstPart10, true},
      {"90part", C::cstPart90, true},
      {"41rep", C::cstRep41, true},
      {"60Rep", C::cstRep60, true},
      {"20part", C::cstPart20, true},
      {"61", C::cst61, true},
      {"", C::cstVazio, true},
      // Codes of values without a pair are misses.
      {"01", C::cstVazio, false},
      {"13", C::cstVazio, false},
      {"74", C::cstVazio, false},
  });
}

// ---- Exact conversions over value-indexed tables --------------------------------

TEST(SharedExactConversions, TipoAmbienteIsCaseAndBlankSensitiveAndRaisesOnAMiss) {
  // The exact reader matches the whole text and returns the value directly, with no flag.
  EXPECT_EQ(dfe::StrToTipoAmbiente("1"), TDUDeTipoAmbiente::taProducao);
  EXPECT_EQ(dfe::StrToTipoAmbiente("2"), TDUDeTipoAmbiente::taHomologacao);
  // Each miss must raise the type name followed by the text as given. For "" the message ends
  // right after the colon and space.
  for (std::string_view texto : {"3", "", " 1", "1 "}) {
    casos::ConferirFalha([](std::string_view t) { return dfe::StrToTipoAmbiente(t); }, texto,
                         "Valor string inválido para TDUDeTipoAmbiente: " + std::string(texto));
  }
}

// The overload with an output parameter returns false and leaves the value as it was on a miss. On
// a match it assigns the value.
TEST(SharedExactConversions, BooleanFormLeavesTheValueAloneOnAMiss) {
  auto valor = TDUDeTipoAmbiente::taHomologacao;
  EXPECT_FALSE(dfe::StrToTipoAmbiente("x", valor));
  EXPECT_EQ(valor, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_TRUE(dfe::StrToTipoAmbiente("1", valor));
  EXPECT_EQ(valor, TDUDeTipoAmbiente::taProducao);

  auto cst = TCSTIBSCBS::cst830;
  EXPECT_FALSE(dfe::StrToCSTIBSCBS("0", cst));
  EXPECT_EQ(cst, TCSTIBSCBS::cst830);
  // "" is a real code in this table, so it overwrites cst830 with cstNenhum.
  EXPECT_TRUE(dfe::StrToCSTIBSCBS("", cst));
  EXPECT_EQ(cst, TCSTIBSCBS::cstNenhum);
}

// In four tables the empty text is the code of the "none" value. For IndAceitacao it is a miss.
TEST(SharedExactConversions, EmptyEntriesAreCodesAndMissesNameTheirType) {
  EXPECT_EQ(dfe::StrTotpEnteGov(""), TtpEnteGov::tcgNenhum);
  EXPECT_EQ(dfe::StrTotpOperGov(""), TtpOperGov::togNenhum);
  EXPECT_EQ(dfe::StrToCSTIBSCBS(""), TCSTIBSCBS::cstNenhum);
  EXPECT_EQ(dfe::StrTocCredPres(""), TcCredPres::cpNenhum);
  EXPECT_EQ(dfe::StrToCSTIBSCBS("515"), TCSTIBSCBS::cst515);
  EXPECT_EQ(dfe::StrTocCredPres("13"), TcCredPres::cp13);
  EXPECT_EQ(dfe::StrToIndAceitacao("1"), TIndAceitacao::iaAceite);

  struct Falha {
    std::function<void(std::string_view)> ler;
    std::string_view texto;
    std::string_view mensagem;
  };
  // Each reader is wrapped in a lambda that drops the result, so readers of different enumerations
  // fit one row type.
  const Falha falhas[] = {
      {[](std::string_view t) { dfe::StrTotpEnteGov(t); }, "7", "Valor string inválido para TtpEnteGov: 7"},
      {[](std::string_view t) { dfe::StrTotpOperGov(t); }, "01", "Valor string inválido para TtpOperGov: 01"},
      {[](std::string_view t) { dfe::StrToCSTIBSCBS(t); }, "0", "Valor string inválido para TCSTIBSCBS: 0"},
      {[](std::string_view t) { dfe::StrTocCredPres(t); }, "1", "Valor string inválido para TcCredPres: 1"},
      {[](std::string_view t) { dfe::StrToIndAceitacao(t); }, "", "Valor string inválido para TIndAceitacao: "},
  };
  // Each row must raise EDUDeException with exactly its message.
  for (const Falha& f : falhas) casos::ConferirFalha(f.ler, f.texto, f.mensagem);
}

TEST(SharedExactConversions, EveryIndexedTableWithUniqueCodesReadsBackWhatItWrites) {
  // E is taken from the reader's return type. The readers are wrapped in lambdas because the exact
  // readers are overloaded, so a bare name would not pick one function.
  auto ida = [](auto paraTexto, auto deTexto) {
    using E = decltype(deTexto(std::string_view()));
    casos::ConferirIdaEVoltaExata<E>(paraTexto, deTexto);
  };
  ida(dfe::TipoAmbienteToStr, [](std::string_view t) { return dfe::StrToTipoAmbiente(t); });
  ida(dfe::tpEnteGovToStr, [](std::string_view t) { return dfe::StrTotpEnteGov(t); });
  ida(dfe::tpOperGovToStr, [](std::string_view t) { return dfe::StrTotpOperGov(t); });
  ida(dfe::CSTIBSCBSToStr, [](std::string_view t) { return dfe::StrToCSTIBSCBS(t); });
  ida(dfe::cCredPresToStr, [](std::string_view t) { return dfe::StrTocCredPres(t); });
  ida(dfe::IndAceitacaoToStr, [](std::string_view t) { return dfe::StrToIndAceitacao(t); });
}

TEST(SharedExactConversions, IndexedAndPairWritersAgree) {
  // The NF-e writer uses either; only the ICMS CST differs on purpose.
  for (std::size_t i = 0; i < conversao::kQuantidade<TOrigemMercadoria>; ++i) {
    auto v = casos::Valor<TOrigemMercadoria>(i);
    EXPECT_EQ(dfe::OrigemMercadoriaToStr(v), pcn::OrigToStr(v));
  }
  for (std::size_t i = 0; i < conversao::kQuantidade<TIndicadorEx>; ++i) {
    auto v = casos::Valor<TIndicadorEx>(i);
    EXPECT_EQ(dfe::IndicadorExToStr(v), pcn::IndicadorExToStr(v));
  }
  // Values meaning "none" or "not informed" write the empty code, while tieNao writes "0".
  EXPECT_EQ(dfe::OrigemMercadoriaToStr(TOrigemMercadoria::oeVazio), "");
  EXPECT_EQ(dfe::IndicadorExToStr(TIndicadorEx::tieNao), "0");
  EXPECT_EQ(dfe::tpIntegraToStr(TtpIntegra::tiNaoInformado), "");
}

// E is deduced from the pair reader's two-argument form. The indexed writer is then compared with
// the pair writer at each ordinal, and round-tripped through the pair reader.
TEST(SharedExactConversions, EveryIndexedWriterMatchesItsPairWriterAndReadsBack) {
  // Each indexed writer against the pair writer of the same enumeration, and its text
  // back through the pair reader (the ICMS CST is left out: its codes are shared).
  auto conferir = [](std::string_view nome, auto indexado, auto porPares, auto ler) {
    using E = decltype(ler(std::string_view(), std::declval<bool&>()));
    SCOPED_TRACE(nome);
    for (std::size_t i = 0; i < conversao::kQuantidade<E>; ++i) {
      const E valor = casos::Valor<E>(i);
      EXPECT_EQ(indexado(valor), porPares(valor)) << "ordinal " << i;
    }
    casos::ConferirIdaEVoltaPorPares<E>(indexado, ler);
  };
  conferir("TipoImpressaoToStr", dfe::TipoImpressaoToStr, pcn::TpImpToStr, pcn::StrToTpImp);
  conferir("TipoAmbienteToStr", dfe::TipoAmbienteToStr, pcn::TpAmbToStr, pcn::StrToTpAmb);
  conferir("ProcessoEmissaoToStr", dfe::ProcessoEmissaoToStr, pcn::ProcEmiToStr, pcn::StrToProcEmi);
  conferir("IndicadorExToStr", dfe::IndicadorExToStr, pcn::IndicadorExToStr, pcn::StrToIndicadorEx);
  conferir("TipoNFeToStr", dfe::TipoNFeToStr, pcn::TpNFToStr, pcn::StrToTpNF);
  conferir("OrigemMercadoriaToStr", dfe::OrigemMercadoriaToStr, pcn::OrigToStr, pcn::StrToOrig);
  conferir("CSOSNIcmsToStr", dfe::CSOSNIcmsToStr, pcn::CSOSNIcmsToStr, pcn::StrToCSOSNIcms);
  conferir("CSTPisToStr", dfe::CSTPisToStr, pcn::CSTPISToStr, pcn::StrToCSTPIS);
  conferir("CSTCofinsToStr", dfe::CSTCofinsToStr, pcn::CSTCOFINSToStr, pcn::StrToCSTCOFINS);
  conferir("tpIntegraToStr", dfe::tpIntegraToStr, pcn::tpIntegraToStr, pcn::StrTotpIntegra);
  conferir("indIEDestToStr", dfe::indIEDestToStr, pcn::indIEDestToStr, pcn::StrToindIEDest);
  conferir("RegTribISSQNToStr", dfe::RegTribISSQNToStr, pcn::RegTribISSQNToStr, pcn::StrToRegTribISSQN);
  conferir("indIncentivoToStr", dfe::indIncentivoToStr, pcn::indIncentivoToStr, pcn::StrToindIncentivo);
}

TEST(SharedExactConversions, AnOrdinalOutsideTheTableWritesNothing) {
  // Ordinal 2 lies beyond this table, so the indexed writer writes "". The pair writer does the
  // same for ordinal 7.
  EXPECT_EQ(dfe::TipoAmbienteToStr(casos::Valor<TDUDeTipoAmbiente>(2)), "");
  EXPECT_EQ(dfe::CSTIcmsToStr(conversao::kNaoInformado<TCSTIcms>), "");
  EXPECT_EQ(pcn::TpAmbToStr(casos::Valor<TDUDeTipoAmbiente>(7)), "");
}

// Several CSOSN map to one group code: 103, 300 and 400 give "102", and 203 gives "202". The empty
// CSOSN gives "".
TEST(CsosnGroup, ItemsOfSeveralCsosnShareAGroup) {
  using C = TCSOSNIcms;
  casos::ConferirEscritas<C>(dfe::CSOSNIcmsToGrupo, {
      {C::csosnVazio, ""}, {C::csosn101, "101"}, {C::csosn102, "102"}, {C::csosn103, "102"},
      {C::csosn300, "102"}, {C::csosn400, "102"}, {C::csosn201, "201"}, {C::csosn202, "202"},
      {C::csosn203, "202"}, {C::csosn500, "500"}, {C::csosn900, "900"}});
}

// ---- State codes and distributed schemas ----------------------------------------

TEST(StateCodes, IbgeCodeToAbbreviation) {
  // Numbers without a state, including 0, 30, 99 and a negative code, give "".
  const std::pair<int, std::string_view> linhas[] = {
      {35, "SP"}, {53, "DF"}, {11, "RO"}, {43, "RS"}, {52, "GO"}, {99, ""}, {0, ""}, {30, ""}, {-35, ""}};
  for (const auto& [codigo, sigla] : linhas) EXPECT_EQ(pcn::cUFToUF(codigo), sigla) << codigo;
}

// Codes 0 to 99 are walked, and each non-empty abbreviation must read back to its code; exactly 27
// have one. The reverse lookup is exact: lower case, a trailing blank and unknown text all give 0.
TEST(StateCodes, AbbreviationToIbgeCodeIsTheInverseAsWritten) {
  int estados = 0;
  for (int codigo = 0; codigo < 100; ++codigo) {
    const std::string sigla = pcn::cUFToUF(codigo);
    if (sigla.empty()) continue;
    ++estados;
    EXPECT_EQ(pcn::UFtoCUF(sigla), codigo) << sigla;
  }
  EXPECT_EQ(estados, 27);
  for (std::string_view nenhuma : {"", "sp", "XX", "SP ", "EX"}) EXPECT_EQ(pcn::UFtoCUF(nenhuma), 0) << nenhuma;
}

// The name is taken from the text before the underscore and prefixed with "sch" unless it already
// starts with lowercase "sch". Case is then ignored: "RESNFE_v1.01.xsd" gives "schRESNFE", which
// matches schresNFe.
TEST(SchemaDFe, TheSchemaAttributeNamesAValue) {
  const std::pair<std::string_view, TSchemaDFe> linhas[] = {
      {"resNFe_v1.01.xsd", TSchemaDFe::schresNFe},
      {"procNFe_v4.00.xsd", TSchemaDFe::schprocNFe},
      {"resEvento_1.01.xsd", TSchemaDFe::schresEvento},
      {"procEventoNFe_v1.00.xsd", TSchemaDFe::schprocEventoNFe},
      {"schresEvento", TSchemaDFe::schresEvento},
      {"RESNFE_v1.01.xsd", TSchemaDFe::schresNFe},
      {"procCTeSimp", TSchemaDFe::schprocCTeSimp},
  };
  for (const auto& [texto, esperado] : linhas) EXPECT_EQ(pcn::StrToSchemaDFe(texto), esperado) << texto;
}

TEST(SchemaDFe, AnUnknownNameRaisesWithTheCandidateName) {
  // The message quotes the candidate it built. An uppercase "SCH" is not taken as the prefix, so
  // it gets "sch" added in front, and "" gives just "sch".
  const std::pair<std::string_view, std::string_view> linhas[] = {
      {"nfe_v4.00.xsd", "\"schnfe\" não é um valor TSchemaDFe válido."},
      {"SCHresNFe_v1.01.xsd", "\"schSCHresNFe\" não é um valor TSchemaDFe válido."},
      {"", "\"sch\" não é um valor TSchemaDFe válido."},
  };
  for (const auto& [texto, mensagem] : linhas) {
    // The EDUDeException handler comes first, so a raise of that type fails the test before the
    // base handler can accept it.
    try {
      pcn::StrToSchemaDFe(texto);
      ADD_FAILURE() << "no exception for " << texto;
    } catch (const EDUDeException&) {
      ADD_FAILURE() << "the platform's base exception is expected, not the DUDe one";
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string(e.what()), mensagem);
    }
  }
}

}  // namespace
