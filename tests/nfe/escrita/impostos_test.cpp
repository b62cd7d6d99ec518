// The item tax groups besides ICMS: which group each situation gives, in which form,
// and the alerts for values that cannot go together.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

// One row of the table: the note model and layout version, a setter for the first item, the
// element checked and its expected children, and an optional alert substring.
struct Caso {
  const char* nome;
  int modelo;
  double versao;
  // Runs on the first item after NotaValida and the version are set, so each row only changes what
  // it tests.
  std::function<void(TDetCollectionItem&)> ajustar;
  const char* grupo;     // element looked at inside imposto
  std::string esperado;  // its children ("<ausente>" when not written)
  const char* alerta;    // a text one alert must hold, or nullptr
};

// Each row is written, and the test compares the child names of the first element named by grupo
// inside the first det.
TEST(Impostos, GruposPorSituacao) {
  // The lambdas capture it by value, so the table holds no reference to a local.
  const base::Currency um = base::Currency::FromInt(1);
  const Caso casos[] = {
      {"PIS NT numa NFC-e", 65, 4.0, [](auto& i) { i.Imposto.PIS.CST = TCSTPis::pis07; }, "PIS", "PISNT", nullptr},
      {"PIS 01 zerado numa NFC-e", 65, 4.0, [](auto& i) { i.Imposto.PIS.CST = TCSTPis::pis01; }, "PIS", "<ausente>",
       nullptr},
      {"PIS 01 zerado numa NF-e", 55, 4.0, [](auto& i) { i.Imposto.PIS.CST = TCSTPis::pis01; }, "PIS", "PISAliq",
       nullptr},
      {"PISOutr com as duas formas", 55, 4.0,
       [um](auto& i) {
         // PIS 99 given both forms (vBC with pPIS, and qBCProd). The row expects the quantity form
         // alone, "CST qBCProd vAliqProd vPIS", plus the Q05/PISOutr alert.
         i.Imposto.PIS.CST = TCSTPis::pis99;
         i.Imposto.PIS.vBC = um;
         i.Imposto.PIS.pPIS = um;
         i.Imposto.PIS.qBCProd = um;
       },
       "PISOutr", "CST qBCProd vAliqProd vPIS", "ID:Q05/PISOutr"},
      {"PISST com as duas formas", 55, 4.0,
       [um](auto& i) {
         // Same mix for PISST: the quantity form is expected, indSomaPISST is still written after
         // the value, and the R01 alert is raised.
         i.Imposto.PISST.vBc = um;
         i.Imposto.PISST.qBCProd = um;
         i.Imposto.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
       },
       "PISST", "qBCProd vAliqProd vPIS indSomaPISST", "ID:R01/PISST"},
      // The one form whose zeros the layout takes: the value is never dropped.
      {"PISST só com o valor", 55, 4.0, [um](auto& i) { i.Imposto.PISST.vPIS = um; }, "PISST",
       "qBCProd vAliqProd vPIS", nullptr},
      {"COFINSOutr por alíquota", 55, 4.0,
       [um](auto& i) {
         // Only vBC is set here. With no quantity the rate form is expected, and no alert is
         // required.
         i.Imposto.COFINS.CST = TCSTCofins::cof99;
         i.Imposto.COFINS.vBC = um;
       },
       "COFINSOutr", "CST vBC pCOFINS vCOFINS", nullptr},
      {"IPI tributado por unidade e alíquota", 55, 4.0,
       [um](auto& i) {
         // IPI 50 with both vBC and qUnid: the unit form is expected ("CST qUnid vUnid vIPI"),
         // with the O07 alert.
         i.Imposto.IPI.CST = TpcnCstIpi::ipi50;
         i.Imposto.IPI.vBC = um;
         i.Imposto.IPI.qUnid = um;
       },
       "IPITrib", "CST qUnid vUnid vIPI", "ID:O07/IPITrib"},
      {"IPI de NFC-e", 65, 4.0, [](auto& i) { i.Imposto.IPI.CST = TpcnCstIpi::ipi53; }, "IPI", "<ausente>", nullptr},
      {"II de importação zerado", 55, 4.0, [](auto& i) { i.Prod.CFOP = "3102"; }, "II", "vBC vDespAdu vII vIOF",
       nullptr},
      {"II zerado fora da importação", 55, 4.0, [](auto&) {}, "II", "<ausente>", nullptr},
      {"ICMSUFDest de 4.00", 55, 4.0, [um](auto& i) { i.Imposto.ICMSUFDest.pICMSInterPart = um; }, "ICMSUFDest",
       "vBCUFDest vBCFCPUFDest pFCPUFDest pICMSUFDest pICMSInter pICMSInterPart vFCPUFDest vICMSUFDest vICMSUFRemet",
       nullptr},
      {"ICMSUFDest de 3.10", 55, 3.10, [um](auto& i) { i.Imposto.ICMSUFDest.pICMSInterPart = um; }, "ICMSUFDest",
       "vBCUFDest pFCPUFDest pICMSUFDest pICMSInter pICMSInterPart vFCPUFDest vICMSUFDest vICMSUFRemet", nullptr},
      {"serviço de 4.00", 55, 4.0,
       [](auto& i) {
         // A service item: this row checks the children of imposto, which hold ISSQN, PIS and
         // COFINS and no ICMS, IPI or II.
         i.Imposto.ISSQN.cListServ = "01.07";
         i.Imposto.ISSQN.cMunFG = 3550308;
       },
       "imposto", "ISSQN PIS COFINS", nullptr},
      {"ISSQN de 4.00", 55, 4.0,
       [](auto& i) {
         // The same item, this time checking the children of ISSQN, which end in indISS and
         // indIncentivo in 4.00.
         i.Imposto.ISSQN.cListServ = "01.07";
         i.Imposto.ISSQN.cMunFG = 3550308;
       },
       "ISSQN", "vBC vAliq vISSQN cMunFG cListServ indISS indIncentivo", nullptr},
      {"serviço de 2.00", 55, 2.0,
       [](auto& i) {
         // The 2.00 layout takes cSitTrib and a service code with no dot ("107") and ends ISSQN
         // with cSitTrib instead of the 4.00 indicators.
         i.Imposto.ISSQN.cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribNORMAL;
         i.Imposto.ISSQN.cListServ = "107";
         i.Imposto.ISSQN.cMunFG = 3550308;
       },
       "ISSQN", "vBC vAliq vISSQN cMunFG cListServ cSitTrib", nullptr},
      {"devolução", 55, 4.0,
       [um](auto& i) {
         // pDevol and vIPIDevol of 1 give impostoDevol with pDevol and the IPI group.
         i.pDevol = um;
         i.vIPIDevol = um;
       },
       "impostoDevol", "pDevol IPI", nullptr},
      {"observações do item", 55, 4.0,
       [](auto& i) {
         // obsFisco carries only xCampo and no text. The row expects obsItem to hold obsCont alone
         // and an alert on VA03/xCampo.
         i.obsCont.xTexto = "texto";
         i.obsFisco.xCampo = "campo";
       },
       "obsItem", "obsCont", "ID:VA03/xCampo"},
  };
  // Every row starts from a fresh valid note, so no setting from one row leaks into the next.
  for (const Caso& c : casos) {
    TNFe n;
    NotaValida(n, c.modelo);
    n.infNFe.Versao = c.versao;
    c.ajustar(n.Det[0]);
    std::vector<std::string> alertas;
    const std::string xml = Escrever(n, &alertas);
    xmlDocPtr doc = nfe_xml::ParseMemory(xml);
    EXPECT_EQ(Filhos(Primeiro(Primeiro(xmlDocGetRootElement(doc), "det"), c.grupo)), c.esperado) << c.nome;
    xmlFreeDoc(doc);
    // Rows with a null alert do not check that no alert was raised.
    if (c.alerta) {
      bool achou = false;
      // Any one alert containing the substring is enough.
      for (const auto& a : alertas) achou = achou || a.find(c.alerta) != std::string::npos;
      EXPECT_TRUE(achou) << c.nome << ": " << c.alerta;
    }
  }
}

// A group that holds a value is written, whichever value it is: a rule that leaves a
// group out for zero values never drops one that is not.
TEST(Impostos, CadaValorSozinhoEEscrito) {
  const base::Currency um = base::Currency::FromInt(1);
  // Reform and IS fields are Decimal, the older groups Currency, so both kinds of 1 are needed.
  const base::Decimal umd = base::Decimal::FromInt(1);
  // Sets the CST and cClassTrib that the reform group needs and returns it, so a row sets just one
  // value inside it.
  auto reforma = [](TNFe& n, TCSTIBSCBS cst) -> TIBSCBS& {
    TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
    t.CST = cst;
    t.cClassTrib = "000001";
    return t;
  };
  // The same for IS: both codes are filled and the group is returned for a single value.
  auto is = [](TNFe& n) -> TgIS& {
    TgIS& i = n.Det[0].Imposto.ISel;
    i.CSTIS = "000";
    i.cClassTribIS = "000001";
    return i;
  };
  struct Sozinho {
    const char* nome;
    std::function<void(TNFe&)> ajustar;
    // Each name is looked up from the node reached by the one before it.
    std::vector<const char*> caminho;  // from the note's root to the element
  };
  const Sozinho casos[] = {
      {"IS por unidade, sem base", [&](TNFe& n) { is(n).pISEspec = umd; }, {"IS", "pISEspec"}},
      {"IS só com o valor", [&](TNFe& n) { is(n).vIS = umd; }, {"IS", "vIS"}},
      {"IS só com a quantidade",
       [&](TNFe& n) {
         is(n).uTrib = "LT";
         is(n).qTrib = umd;
       },
       {"IS", "qTrib"}},
      {"PISST só com o valor", [&](TNFe& n) { n.Det[0].Imposto.PISST.vPIS = um; }, {"PISST", "vPIS"}},
      {"COFINSST só com o valor", [&](TNFe& n) { n.Det[0].Imposto.COFINSST.vCOFINS = um; }, {"COFINSST", "vCOFINS"}},
      {"ICMSUFDest sem o percentual de partilha",
       [&](TNFe& n) {
         // pICMSInter is 12 and pICMSInterPart stays zero. The value must still be written.
         n.Det[0].Imposto.ICMSUFDest.pICMSInter = base::Currency::FromInt(12);
         n.Det[0].Imposto.ICMSUFDest.vICMSUFDest = um;
       },
       {"ICMSUFDest", "vICMSUFDest"}},
      {"ISSQN só com a retenção",
       [&](TNFe& n) {
         n.Det[0].Imposto.ISSQN.cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribNORMAL;
         n.Det[0].Imposto.ISSQN.cListServ = "01.07";
         n.Det[0].Imposto.ISSQN.cMunFG = 3550308;
         n.Det[0].Imposto.ISSQN.vISSRet = um;
       },
       {"ISSQN", "vISSRet"}},
      {"ISSQNtot só com a retenção",
       [&](TNFe& n) {
         // dCompet is set with the retention as part of the row's note.
         n.Total.ISSQNtot.dCompet = base::EncodeDateTime(2024, 5, 31, 0, 0, 0);
         n.Total.ISSQNtot.vISSRet = um;
       },
       {"ISSQNtot", "vISSRet"}},
      {"IPI devolvido sem o percentual", [&](TNFe& n) { n.Det[0].vIPIDevol = um; }, {"impostoDevol", "vIPIDevol"}},
      {"diferimento só com o valor",
       [&](TNFe& n) { reforma(n, TCSTIBSCBS::cst000).gIBSCBS.gIBSUF.gDif.vDif = umd; }, {"gIBSUF", "gDif", "vDif"}},
      {"monofásico só com a quantidade",
       [&](TNFe& n) { reforma(n, TCSTIBSCBS::cst620).gIBSCBSMono.gMonoPadrao.qBCMono = umd; },
       {"gMonoPadrao", "qBCMono"}},
      {"crédito presumido sem o percentual",
       [&](TNFe& n) {
         // A credit-presumed code with only the value, no percentage.
         TgCredPresOper& c = reforma(n, TCSTIBSCBS::cst000).gCredPresOper;
         c.cCredPres = TcCredPres::cp01;
         c.gCBSCredPres.vCredPres = umd;
       },
       {"gCBSCredPres", "vCredPres"}},
      {"total do IBS só com o da UF",
       [&](TNFe& n) {
         // The item carries a reform group, and only the UF part of the IBS total is set.
         reforma(n, TCSTIBSCBS::cst000);
         n.Total.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF = umd;
       },
       {"IBSCBSTot", "gIBS", "gIBSUF", "vIBSUF"}},
  };
  // Each case uses a fresh valid note that is passed through AssinaturaDeMentira before the single
  // value is set.
  for (const Sozinho& c : casos) {
    TNFe n;
    NotaValida(n, 55);
    AssinaturaDeMentira(n);
    c.ajustar(n);
    const std::string xml = Escrever(n);
    xmlDocPtr doc = nfe_xml::ParseMemory(xml);
    xmlNodePtr no = xmlDocGetRootElement(doc);
    for (const char* nome : c.caminho) no = Primeiro(no, nome);
    // Normalizar lets a formatted 1 compare equal to "1", so the check does not depend on decimal
    // places.
    EXPECT_EQ(Normalizar(Texto(no)), "1") << c.nome;
    xmlFreeDoc(doc);
    // Schema validation shows the value was written inside a group that the layout accepts there.
    const auto mensagens = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
    EXPECT_TRUE(mensagens.empty()) << c.nome << ": " << mensagens.front();
  }
}

// An item whose selective tax is a situation without the tax carries IS with its two
// codes alone, as the layout allows, and the note no ISTot, which nobody gave; a note
// read so is written so (one read with ISTot at zero keeps it: the reform tests).
TEST(Impostos, ISSoComOsCodigos) {
  TNFe n;
  NotaValida(n, 55);
  AssinaturaDeMentira(n);
  // Both IS codes are set and no value is, so IS is expected to carry the two codes and nothing
  // more.
  n.Det[0].Imposto.ISel.CSTIS = "000";
  n.Det[0].Imposto.ISel.cClassTribIS = "000001";
  const std::string xml = Escrever(n);
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  EXPECT_EQ(Filhos(Primeiro(xmlDocGetRootElement(doc), "IS")), "CSTIS cClassTribIS");
  EXPECT_EQ(Primeiro(xmlDocGetRootElement(doc), "ISTot"), nullptr);
  xmlFreeDoc(doc);
  const auto mensagens = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
  EXPECT_TRUE(mensagens.empty()) << mensagens.front();
  // The written note goes through EscreverDuasVezes. Its first output must keep the same canonical
  // infNFe, and the second must match the first.
  const DuasEscritas e = EscreverDuasVezes(xml);
  EXPECT_EQ(C14NInfNFe(e.primeira), C14NInfNFe(xml));
  EXPECT_EQ(e.segunda, e.primeira);
  // Without a situation there is no group, and no total for it.
  TNFe sem;
  NotaValida(sem, 55);
  sem.Det[0].Imposto.ISel.cClassTribIS = "000001";
  const std::string sem_xml = Escrever(sem);
  EXPECT_EQ(sem_xml.find("<IS>"), std::string::npos);
  EXPECT_EQ(sem_xml.find("<ISTot>"), std::string::npos);
}

// A credit note carries only the reform groups; with the return type also the others.
TEST(Impostos, NotaDeCreditoSoLevaOsGruposDaReforma) {
  // Runs a credit note of the return type and one of another type.
  for (bool retorno : {false, true}) {
    TNFe n;
    NotaValida(n, 55);
    n.Ide.finNFe = TpcnFinalidadeNFe::fnCredito;
    n.Ide.tpNFCredito = retorno ? TtpNFCredito::tcRetorno : TtpNFCredito::tcMultaJuros;
    // vTotTrib is set so that it appears in both outputs ahead of the groups.
    n.Det[0].Imposto.vTotTrib = base::Currency::FromInt(1);
    n.Det[0].Imposto.IBSCBS.CST = TCSTIBSCBS::cst000;
    n.Det[0].Imposto.IBSCBS.cClassTrib = "000001";
    xmlDocPtr doc = nfe_xml::ParseMemory(Escrever(n));
    // Only the return type keeps ICMS, PIS and COFINS next to IBSCBS.
    EXPECT_EQ(Filhos(Primeiro(xmlDocGetRootElement(doc), "imposto")),
              retorno ? "vTotTrib ICMS PIS COFINS IBSCBS" : "vTotTrib IBSCBS");
    xmlFreeDoc(doc);
  }
}

}  // namespace
