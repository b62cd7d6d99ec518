// Golden table of the ICMS group: the situation group and its elements for every
// CST and CSOSN of both regimes, by layout version and the two rejection switches.
// Every value of the item is set (or every value zero), so each row shows all that
// situation can carry.
#include <gtest/gtest.h>

#include "nfe/escrita/apoio.h"

using namespace escrita_teste;

namespace {

// Every amount of the flat ICMS record set to 1 (or 0), the texts and codes filled.
void PreencherICMS(TICMS& c, bool zeros) {
  const base::Currency v = zeros ? base::Currency() : base::Currency::FromInt(1);
  for (base::Currency* campo :
       {&c.pRedBC, &c.vBC, &c.pICMS, &c.vICMS, &c.pMVAST, &c.pRedBCST, &c.vBCST, &c.pICMSST, &c.vICMSST, &c.pBCOp,
        &c.vBCSTRet, &c.vICMSSTRet, &c.pCredSN, &c.vCredICMSSN, &c.vBCSTDest, &c.vICMSSTDest, &c.vICMSDeson,
        &c.vICMSOp, &c.pDif, &c.vICMSDif, &c.vBCFCP, &c.pFCP, &c.vFCP, &c.vBCFCPST, &c.pFCPST, &c.vFCPST,
        &c.vBCFCPSTRet, &c.pFCPSTRet, &c.vFCPSTRet, &c.pST, &c.pRedBCEfet, &c.vBCEfet, &c.pICMSEfet, &c.vICMSEfet,
        &c.vICMSSubstituto, &c.vICMSSTDeson, &c.pFCPDif, &c.vFCPDif, &c.vFCPEfet, &c.adRemICMS, &c.vICMSMono,
        &c.qBCMono, &c.adRemICMSReten, &c.vICMSMonoReten, &c.qBCMonoReten, &c.pRedAdRem, &c.vICMSMonoOp,
        &c.vICMSMonoDif, &c.adRemICMSRet, &c.vICMSMonoRet, &c.qBCMonoRet})
    *campo = v;
  c.orig = TOrigemMercadoria::oeNacional;
  c.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  c.modBCST = TpcnDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  c.motDesICMS = TpcnMotivoDesoneracaoICMS::mdiOutros;
  c.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;
  c.indDeduzDeson = TIndicadorEx::tieSim;
  c.UFST = zeros ? "" : "SP";
  c.cBenefRBC = zeros ? "" : "SP123456";
}

struct Caso {
  TpcnCRT crt;
  TCSTIcms cst;
  TCSOSNIcms csosn;
  double versao;
  bool zeros;
  TForcarGeracaoTag f938, f906;
  std::string esperado;  // "group: children", or "-" for an empty ICMS
};

std::string Escrever(const Caso& c, std::vector<std::string>& alertas) {
  TNFe n;
  NotaValida(n, 55);
  n.infNFe.Versao = c.versao;
  n.Emit.CRT = c.crt;
  TICMS& icms = n.Det[0].Imposto.ICMS;
  PreencherICMS(icms, c.zeros);
  icms.CST = c.cst;
  icms.CSOSN = c.csosn;
  TNFeXmlWriter w(&n);
  w.Opcoes().ForcarGerarTagRejeicao938 = c.f938;
  w.Opcoes().ForcarGerarTagRejeicao906 = c.f906;
  w.GerarXml();
  alertas = w.ListaDeAlertas;
  xmlDocPtr doc = nfe_xml::ParseMemory(w.Document().Xml());
  xmlNodePtr icms_no = Primeiro(xmlDocGetRootElement(doc), "ICMS");
  std::string r = "-";
  for (xmlNodePtr g = icms_no ? icms_no->children : nullptr; g; g = g->next)
    if (g->type == XML_ELEMENT_NODE) r = std::string(reinterpret_cast<const char*>(g->name)) + ": " + Filhos(g);
  xmlFreeDoc(doc);
  return r;
}

constexpr auto N = TpcnCRT::crtRegimeNormal;
constexpr auto SN = TpcnCRT::crtSimplesNacional;
constexpr auto V = TCSOSNIcms::csosnVazio;
constexpr auto Nunca = TForcarGeracaoTag::fgtNunca;
constexpr auto Sempre = TForcarGeracaoTag::fgtSempre;
constexpr auto Hom = TForcarGeracaoTag::fgtSomenteHomologacao;

const Caso kCasos[] = {
#include "icms_golden.inc"
};

TEST(ICMS, TabelaDeOuro) {
  for (const Caso& c : kCasos) {
    std::vector<std::string> alertas;
    const std::string obtido = Escrever(c, alertas);
    EXPECT_EQ(obtido, c.esperado) << "CRT " << static_cast<int>(c.crt) << " CST " << static_cast<int>(c.cst)
                                  << " CSOSN " << static_cast<int>(c.csosn) << " versao " << c.versao;
  }
}

// A situation without a group of its own gives an empty ICMS and an alert, never an
// ICMS element inside ICMS.
TEST(ICMS, SituacaoSemGrupoDaAlertaEMaisNada) {
  for (TCSTIcms cst : {TCSTIcms::cstVazio, TCSTIcms::cst45, TCSTIcms::cst01}) {
    std::vector<std::string> alertas;
    EXPECT_EQ(Escrever({N, cst, V, 4.0, false, Nunca, Nunca, ""}, alertas), "-");
    bool achou = false;
    for (const auto& a : alertas) achou = achou || a.find("N12/CST") != std::string::npos;
    EXPECT_TRUE(achou) << static_cast<int>(cst);
  }
  std::vector<std::string> alertas;
  EXPECT_EQ(Escrever({SN, TCSTIcms::cst00, V, 4.0, false, Nunca, Nunca, ""}, alertas), "-");
}

// pST and vICMSSubstituto belong to the 4.00 layout: before it they are not written,
// so they must not bring the retained-ST values either, or the note written would read
// back without them and be written differently.
TEST(ICMS, ValoresDa400NaoTrazemORetidoAntesDela) {
  for (double versao : {2.0, 3.10}) {
    TNFe n;
    NotaValida(n, 55);
    n.infNFe.Versao = versao;
    n.Emit.CRT = N;
    TICMS& icms = n.Det[0].Imposto.ICMS;
    PreencherICMS(icms, true);
    icms.CST = TCSTIcms::cst60;
    icms.pST = base::Currency::FromInt(1);
    icms.vICMSSubstituto = base::Currency::FromInt(1);
    xmlDocPtr doc = nfe_xml::ParseMemory(escrita_teste::Escrever(n));
    EXPECT_EQ(Filhos(Primeiro(xmlDocGetRootElement(doc), "ICMS60")), "orig CST") << versao;
    xmlFreeDoc(doc);
  }
  // The note the round-trip fuzz target found: read, written, read and written again.
  const std::string achada =
      "<NFe><infNFe Id=\"\" versao=\"2\"><det><imposto><ICMS><ICMS60><CST>60</CST><pST>1</pST></ICMS60></ICMS>"
      "</imposto></det></infNFe></NFe>";
  const DuasEscritas e = EscreverDuasVezes(achada);
  EXPECT_EQ(e.segunda, e.primeira);
}

// The writer gives CST 80 and 81 groups of their own (ICMS80, ICMS81): the reader takes
// them back, or a note written with them would read back with no ICMS situation at all.
TEST(ICMS, GruposDos80E81VoltamNaLeitura) {
  for (TCSTIcms cst : {TCSTIcms::cst80, TCSTIcms::cst81}) {
    TNFe n;
    NotaValida(n, 55);
    n.Emit.CRT = N;
    TICMS& icms = n.Det[0].Imposto.ICMS;
    icms.CST = cst;
    icms.orig = TOrigemMercadoria::oeEstrangeiraImportacaoDireta;
    const std::string escrita = escrita_teste::Escrever(n);
    TNFe relida;
    Ler(escrita, relida);
    EXPECT_EQ(relida.Det[0].Imposto.ICMS.CST, cst);
    EXPECT_EQ(relida.Det[0].Imposto.ICMS.orig, TOrigemMercadoria::oeEstrangeiraImportacaoDireta);
    EXPECT_EQ(escrita_teste::Escrever(relida), escrita);
  }
  // The note the round-trip fuzz target found: read, written, read and written again.
  const std::string achada =
      "<nfeProc><NFe><infNFe versao=\"0\" Id=\"\"><det><imposto><ICMS><ICMS40><CST>81</CST></ICMS40></ICMS>"
      "</imposto></det></infNFe></NFe></nfeProc>";
  const DuasEscritas e = EscreverDuasVezes(achada);
  EXPECT_EQ(e.segunda, e.primeira);
}

}  // namespace
