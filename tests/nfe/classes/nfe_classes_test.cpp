/*
 * Checks the NF-e document classes by their observable state. A new document and new list items
 * start with fixed defaults. Assign and the copy constructor copy deeply, and Assign replaces the
 * target's lists rather than adding to them. List indexes outside 0..Count-1 raise, SetItems
 * replaces one item in place, and a vehicle's fuel code maps to its description. Every test builds
 * its own objects, so no test depends on another's order.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "nfe/classes/nfe.h"

namespace {

using base::Currency;
using base::Decimal;

TEST(NFeClasses, ANewDocumentHasItsDefaults) {
  const TNFe nfe;
  EXPECT_EQ(nfe.infNFe.Versao, 0);
  // The issuer and recipient addresses share one default country code and name, while the pick-up
  // and delivery places below do not.
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
  // Pick-up and delivery places get no country.
  EXPECT_EQ(nfe.Retirada.cPais, 0);
  EXPECT_EQ(nfe.Entrega.xPais, "");
  EXPECT_EQ(nfe.Emit.CRT, TpcnCRT::crtRegimeNormal);
  EXPECT_EQ(nfe.Ide.tpAmb, TDUDeTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.Ide.tpEmis, TDUDeTipoEmissao::teNormal);
  EXPECT_EQ(nfe.Ide.tpNF, TTipoNFe::tnEntrada);
  EXPECT_EQ(nfe.Ide.indPag, TpcnIndicadorPagamento::ipVista);
  EXPECT_EQ(nfe.Dest.indIEDest, TindIEDest::inContribuinte);
  EXPECT_EQ(nfe.Transp.modFrete, TpcnModalidadeFrete::mfContaEmitente);
  EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, TRegTribISSQN::RTISSMicroempresaMunicipal);
  EXPECT_TRUE(nfe.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF.IsZero());
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, TtpGuia::tpgNenhum);
  // Counts are never negative, so a sum of zero means that each of the seven lists is empty.
  EXPECT_EQ(nfe.Det.Count() + nfe.pag.Count() + nfe.autXML.Count() + nfe.Ide.NFref.Count() +
                nfe.Ide.gPagAntecipado.Count() + nfe.Transp.Vol.Count() + nfe.Cobr.Dup.Count(),
            0);
  // The change amount is a field of the payment list itself, not of any item.
  EXPECT_EQ(nfe.pag.vTroco, Currency());
}

TEST(NFeClasses, ANewItemHasItsDefaults) {
  TDetCollection det;
  // New appends an item and returns a pointer to it. The item's fields are read straight after
  // creation.
  const TDetCollectionItem& item = *det.New();
  EXPECT_EQ(item.Prod.indEscala, TpcnIndEscala::ieNenhum);
  EXPECT_EQ(item.Prod.IndTot, TpcnIndicadorTotal::itSomaTotalNFe);
  EXPECT_EQ(item.Prod.indBemMovelUsado, TIndicadorEx::tieNenhum);
  EXPECT_EQ(item.Prod.tpCredPresIBSZFM, TTpCredPresIBSZFM::tcpNenhum);
  EXPECT_EQ(item.Prod.NVE.Count() + item.Prod.DI.Count() + item.Prod.med.Count(), 0);
  // Concatenating three strings gives empty only when all three are empty.
  EXPECT_EQ(item.obsCont.xCampo + item.obsFisco.xTexto + item.DFeReferenciado.chaveAcesso, "");
  const TImposto& imp = item.Imposto;
  EXPECT_EQ(imp.ICMS.CST, TCSTIcms::cstVazio);
  EXPECT_EQ(imp.ICMS.CSOSN, TCSOSNIcms::csosnVazio);
  EXPECT_EQ(imp.ICMS.modBC, TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado);
  EXPECT_EQ(imp.ICMS.indDeduzDeson, TIndicadorEx::tieNenhum);
  EXPECT_EQ(imp.IPI.CST, TpcnCstIpi::ipi00);
  EXPECT_EQ(imp.PIS.CST, TCSTPis::pis01);
  EXPECT_EQ(imp.COFINS.CST, TCSTCofins::cof01);
  EXPECT_EQ(imp.ISSQN.indISSRet, TpcnindISSRet::iirSim);
  EXPECT_EQ(imp.IBSCBS.CST, TCSTIBSCBS::cstNenhum);
  EXPECT_TRUE(imp.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq.IsZero());
  EXPECT_TRUE(imp.IBSCBS.gIBSCBS.gIBSMun.gDif.vDif.IsZero());

  TpagCollection pag;
  const TpagCollectionItem& p = *pag.New();
  EXPECT_EQ(p.indPag, TpcnIndicadorPagamento::ipNenhum);
  EXPECT_EQ(static_cast<int>(p.tBand), 255);
  EXPECT_EQ(p.tPag, TpcnFormaPagamento::fpDinheiro);
}

// A change made on the copy must not reach the source, including inside lists nested two levels
// deep and in Decimal values. Single fields such as the protocol number and the signature digest
// must reach the copy.
TEST(NFeClasses, ACopySharesNothingWithItsSource) {
  TNFe origem;
  origem.Ide.NFref.New()->refNFe = "A";
  TDetCollectionItem& item = *origem.Det.New();
  item.Prod.rastro.New()->nLote = "L1";
  item.Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq = Decimal::Parse("1.5");
  item.DFeReferenciado.chaveAcesso = "K";
  origem.procNFe.nProt = "135";
  origem.signature.DigestValue = "D";

  TNFe copia;
  copia.Assign(origem);
  // These edits are made after Assign, on the copy only.
  copia.Ide.NFref[0].refNFe = "B";
  copia.Det[0].Prod.rastro[0].nLote = "L2";
  copia.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq = Decimal::Parse("9");
  EXPECT_EQ(origem.Ide.NFref[0].refNFe, "A");
  EXPECT_EQ(origem.Det[0].Prod.rastro[0].nLote, "L1");
  EXPECT_EQ(origem.Det[0].Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq.ToString(), "1.5");
  // These fields were never changed, so they show what Assign carried over.
  EXPECT_EQ(copia.Det[0].DFeReferenciado.chaveAcesso, "K");
  EXPECT_EQ(copia.procNFe.nProt, "135");
  EXPECT_EQ(copia.signature.DigestValue, "D");

  // A copy by construction is just as deep.
  TNFe outra(origem);
  // Clearing a nested list of the constructed copy leaves the source's list at one item.
  outra.Det[0].Prod.rastro.Clear();
  EXPECT_EQ(origem.Det[0].Prod.rastro.Count(), 1);
}

// The target had three references and the source has one. After Assign the count is 1, not 4.
TEST(NFeClasses, AssignReplacesTheListsOfTheTarget) {
  TNFe alvo;
  for (int i = 0; i < 3; ++i) alvo.Ide.NFref.New();
  TNFe origem;
  origem.Ide.NFref.New()->refCTe = "C";
  alvo.Assign(origem);
  ASSERT_EQ(alvo.Ide.NFref.Count(), 1);
  EXPECT_EQ(alvo.Ide.NFref[0].refCTe, "C");

  TpagCollection pags;
  for (int i = 0; i < 5; ++i) pags.New();
  TpagCollection duas;
  // vTroco is held by the collection, so Assign must copy it along with the items.
  duas.vTroco = Currency::Parse("1.5");
  duas.New()->vPag = Currency::Parse("10");
  duas.New();
  pags.Assign(duas);
  // Five items are replaced by the source's two.
  EXPECT_EQ(pags.Count(), 2);
  EXPECT_EQ(pags.vTroco, Currency::Parse("1.5"));
  EXPECT_EQ(pags[0].vPag, Currency::Parse("10"));
}

// With one item, only index 0 is valid: 1 and -1 raise. An empty list raises at 0, and operator[]
// raises the same way Items does.
TEST(NFeClasses, AnIndexOutsideAListRaises) {
  TNFe nfe;
  nfe.Det.New();
  EXPECT_THROW(nfe.Det.Items(1), base::EArgumentOutOfRangeException);
  EXPECT_THROW(nfe.Det.Items(-1), base::EArgumentOutOfRangeException);
  EXPECT_THROW(nfe.pag.Items(0), base::EArgumentOutOfRangeException);
  EXPECT_THROW(nfe.Cobr.Dup[0], base::EArgumentOutOfRangeException);
}

TEST(NFeClasses, ReplacingAnItemKeepsTheOthers) {
  TDupCollection dups;
  dups.New()->nDup = "001";
  dups.New()->nDup = "002";
  TDupCollectionItem nova;
  nova.nDup = "009";
  // Index 1 is overwritten with a copy of nova; item 0 keeps its value.
  dups.SetItems(1, nova);
  EXPECT_EQ(dups[0].nDup, "001");
  EXPECT_EQ(dups[1].nDup, "009");
}

// Known codes come back as two digits, a dash and a name, and "2" reads the same as "02". Codes
// without a name ("19", "0"), text that is not a number, and the empty string come back unchanged:
// "0" stays "0", not "00".
TEST(NFeClasses, FuelDescriptionOfAVehicle) {
  struct Caso {
    const char* tpComb;
    const char* descricao;
  };
  const Caso casos[] = {{"02", "02 - GASOLINA"},
                        {"2", "02 - GASOLINA"},
                        {"1", "01 - ALCOOL"},
                        {"18", "18 - GASOLINA/ELETRICO"},
                        {"19", "19"},
                        {"0", "0"},
                        {"XX", "XX"},
                        {"", ""}};
  for (const Caso& c : casos) {
    // Each failure is tagged with the fuel code under test.
    SCOPED_TRACE(c.tpComb);
    TveicProd v;
    v.tpComb = c.tpComb;
    EXPECT_EQ(v.CombDescricao(), c.descricao);
  }
}

}  // namespace
