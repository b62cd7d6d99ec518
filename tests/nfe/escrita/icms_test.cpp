// Golden table of the ICMS group: the situation group and its elements for every
// CST and CSOSN of both regimes, by layout version and the two rejection switches.
// Every value of the item is set (or every value zero), so each row shows all that
// situation can carry.
#include <gtest/gtest.h>

#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

// The amounts of the flat ICMS record, by the name of the element that carries each.
#define CAMPO(nome) {#nome, &TICMS::nome}
const std::pair<const char*, base::Currency TICMS::*> kValores[] = {
    CAMPO(pRedBC),         CAMPO(vBC),          CAMPO(pICMS),          CAMPO(vICMS),          CAMPO(pMVAST),
    CAMPO(pRedBCST),       CAMPO(vBCST),        CAMPO(pICMSST),        CAMPO(vICMSST),        CAMPO(pBCOp),
    CAMPO(vBCSTRet),       CAMPO(vICMSSTRet),   CAMPO(pCredSN),        CAMPO(vCredICMSSN),    CAMPO(vBCSTDest),
    CAMPO(vICMSSTDest),    CAMPO(vICMSDeson),   CAMPO(vICMSOp),        CAMPO(pDif),           CAMPO(vICMSDif),
    CAMPO(vBCFCP),         CAMPO(pFCP),         CAMPO(vFCP),           CAMPO(vBCFCPST),       CAMPO(pFCPST),
    CAMPO(vFCPST),         CAMPO(vBCFCPSTRet),  CAMPO(pFCPSTRet),      CAMPO(vFCPSTRet),      CAMPO(pST),
    CAMPO(pRedBCEfet),     CAMPO(vBCEfet),      CAMPO(pICMSEfet),      CAMPO(vICMSEfet),      CAMPO(vICMSSubstituto),
    CAMPO(vICMSSTDeson),   CAMPO(pFCPDif),      CAMPO(vFCPDif),        CAMPO(vFCPEfet),       CAMPO(adRemICMS),
    CAMPO(vICMSMono),      CAMPO(qBCMono),      CAMPO(adRemICMSReten), CAMPO(vICMSMonoReten), CAMPO(qBCMonoReten),
    CAMPO(pRedAdRem),      CAMPO(vICMSMonoOp),  CAMPO(vICMSMonoDif),   CAMPO(adRemICMSRet),   CAMPO(vICMSMonoRet),
    CAMPO(qBCMonoRet)};
#undef CAMPO

// Every amount of the flat ICMS record set to 1 (or 0), the texts and codes filled.
void PreencherICMS(TICMS& c, bool zeros) {
  const base::Currency v = zeros ? base::Currency() : base::Currency::FromInt(1);
  for (const auto& [nome, campo] : kValores) c.*campo = v;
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

// Every value a situation carries is written when it is the only one above zero, in
// a group the schema takes: a rule that leaves a block out for zero values never drops
// a value that is not, nor the block that must enclose it.
TEST(ICMS, CadaValorSozinhoEEscrito) {
  for (const Caso& c : kCasos) {
    if (c.zeros || c.versao != 4.0 || c.f938 != Nunca || c.f906 != Nunca) continue;
    const std::string grupo_esperado = c.esperado.substr(0, c.esperado.find(':'));
    const std::string elementos = " " + c.esperado.substr(c.esperado.find(':') + 1) + " ";
    for (const auto& [nome, campo] : kValores) {
      if (elementos.find(" " + std::string(nome) + " ") == std::string::npos) continue;
      // The partition (pBCOp, UFST, and pRedBC in ICMS10) is the layout's in ICMSPart
      // only; the plain groups of CST 10 and 90 write it all the same when the model
      // holds a UFST, and no schema takes them then.
      const std::string_view valor = nome;
      const bool so_com_particao = valor == "pBCOp" || (valor == "pRedBC" && grupo_esperado == "ICMS10");
      const bool particao = grupo_esperado == "ICMSPart" || so_com_particao;
      TNFe n;
      NotaValida(n, 55);
      AssinaturaDeMentira(n);
      n.Emit.CRT = c.crt;
      TICMS& icms = n.Det[0].Imposto.ICMS;
      PreencherICMS(icms, true);
      icms.UFST = particao ? "SP" : "";
      icms.cBenefRBC = "SP123456";
      icms.CST = c.cst;
      icms.CSOSN = c.csosn;
      icms.*campo = base::Currency::FromInt(1);
      const std::string xml = escrita_teste::Escrever(n);
      xmlDocPtr doc = nfe_xml::ParseMemory(xml);
      xmlNodePtr grupo = Primeiro(xmlDocGetRootElement(doc), "ICMS");
      for (grupo = grupo ? grupo->children : nullptr; grupo && grupo->type != XML_ELEMENT_NODE;) grupo = grupo->next;
      EXPECT_EQ(Normalizar(Texto(Primeiro(grupo, nome))), "1") << grupo_esperado << " " << nome;
      xmlFreeDoc(doc);
      if (so_com_particao && grupo_esperado != "ICMSPart") continue;
      const auto mensagens = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
      EXPECT_TRUE(mensagens.empty()) << grupo_esperado << " " << nome << ": " << mensagens.front();
    }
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
