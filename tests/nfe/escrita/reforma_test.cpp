// Golden table of the tax-reform groups: the IBSCBS content for every CST in each
// model, and the conditions around it (government purchase, credit reversal, the
// totals mark).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "nfe/escrita/apoio.h"
#include "support/esquema.h"

using namespace escrita_teste;

namespace {

struct Caso {
  TCSTIBSCBS cst;
  int modelo;
  std::string esperado;
};

void PreencherIBSCBS(TIBSCBS& t, TCSTIBSCBS cst) {
  const base::Decimal um = base::Decimal::FromInt(1);
  t.CST = cst;
  t.cClassTrib = "000001";
  t.gIBSCBS.vBC = um;
  t.gIBSCBS.gIBSUF.pIBSUF = um;
  t.gIBSCBS.gIBSUF.vIBSUF = um;
  t.gIBSCBS.gIBSMun.pIBSMun = um;
  t.gIBSCBS.gCBS.pCBS = um;
  t.gIBSCBS.gCBS.gDif.pDif = um;
  t.gIBSCBSMono.gMonoPadrao.adRemIBS = um;
  t.gTransfCred.vIBS = um;
  t.gAjusteCompet.competApur = base::EncodeDate(2026, 3, 15);
}

// The children of the written IBSCBS ("-" without one), and "+Tot" with IBSCBSTot.
std::string ConteudoIBSCBS(const std::string& texto) {
  xmlDocPtr doc = nfe_xml::ParseMemory(texto);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr g = Primeiro(raiz, "IBSCBS");
  std::string r = g ? Filhos(g) : "-";
  if (Primeiro(raiz, "IBSCBSTot")) r += " +Tot";
  xmlFreeDoc(doc);
  return r;
}

std::string Escrito(const Caso& c, std::string* xml = nullptr) {
  TNFe n;
  NotaValida(n, c.modelo);
  PreencherIBSCBS(n.Det[0].Imposto.IBSCBS, c.cst);
  const std::string texto = Escrever(n);
  if (xml) *xml = texto;
  return ConteudoIBSCBS(texto);
}

const Caso kCasos[] = {
#include "reforma_golden.inc"
};

TEST(Reforma, TabelaDeOuroCSTPorModelo) {
  for (const Caso& c : kCasos)
    EXPECT_EQ(Escrito(c), c.esperado) << "CST " << static_cast<int>(c.cst) << " modelo " << c.modelo;
}

// An item read from XML writes the group its CST names only when it was read with it,
// under the same model rules as ever; read without it, it writes the group it held,
// whatever the CST, and none when it held none.
TEST(Reforma, ItemLidoEscreveOGrupoComQueFoiLido) {
  struct CasoLido {
    TCSTIBSCBS cst;
    int modelo;
    const char* lido;  // the one group of the choice the item was read with, or ""
    const char* esperado;
  };
  const CasoLido casos[] = {
      {TCSTIBSCBS::cst811, 55, "gAjusteCompet", "CST cClassTrib gAjusteCompet +Tot"},
      {TCSTIBSCBS::cst811, 55, "gIBSCBSMono", "CST cClassTrib gIBSCBSMono +Tot"},
      {TCSTIBSCBS::cst811, 55, "", "CST cClassTrib +Tot"},
      {TCSTIBSCBS::cst000, 65, "gTransfCred", "CST cClassTrib gTransfCred +Tot"},
      {TCSTIBSCBS::cst010, 55, "gIBSCBS", "CST cClassTrib gIBSCBS +Tot"},
      {TCSTIBSCBS::cst515, 65, "gIBSCBS", "CST cClassTrib +Tot"},
      {TCSTIBSCBS::cst800, 65, "gTransfCred", "CST cClassTrib +Tot"},
  };
  for (const CasoLido& c : casos) {
    TNFe n;
    NotaValida(n, c.modelo);
    TIBSCBS& t = n.Det[0].Imposto.IBSCBS;
    PreencherIBSCBS(t, c.cst);
    const std::string lido = c.lido;
    auto presenca = [&](const char* grupo) {
      return lido == grupo ? TPresencaGrupo::pgPresente : TPresencaGrupo::pgAusente;
    };
    t.gIBSCBS.Presenca = presenca("gIBSCBS");
    t.gIBSCBSMono.Presenca = presenca("gIBSCBSMono");
    t.gTransfCred.Presenca = presenca("gTransfCred");
    t.gAjusteCompet.Presenca = presenca("gAjusteCompet");
    EXPECT_EQ(ConteudoIBSCBS(Escrever(n)), c.esperado) << "CST " << static_cast<int>(c.cst) << " modelo " << c.modelo << " lido com " << lido;
  }
}

TEST(Reforma, GruposGeradosPassamNoEsquema) {
  for (TCSTIBSCBS cst : {TCSTIBSCBS::cst000, TCSTIBSCBS::cst620, TCSTIBSCBS::cst800, TCSTIBSCBS::cst811}) {
    std::string xml;
    Escrito({cst, 55, ""}, &xml);
    // The base valid note is not signed; the schema wants a Signature after infNFe.
    const auto m = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find("Missing child"), std::string::npos) << m.front();
    EXPECT_EQ(m.size(), 1u) << m.back();
  }
}

TEST(Reforma, CompraGovernamentalEstornoEMarcaDosTotais) {
  TNFe n;
  NotaValida(n, 55);
  PreencherIBSCBS(n.Det[0].Imposto.IBSCBS, TCSTIBSCBS::cst000);
  n.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgUniao;
  n.Ide.gCompraGov.tpOperGov = TtpOperGov::togFornecimento;
  n.Ide.finNFe = TpcnFinalidadeNFe::fnDebito;
  n.Ide.tpNFDebito = TtpNFDebito::tdPerdaEmEstoque;
  const std::string xml = Escrever(n);
  xmlDocPtr doc = nfe_xml::ParseMemory(xml);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  EXPECT_EQ(Filhos(Primeiro(raiz, "gIBSCBS")), "vBC gIBSUF gIBSMun vIBS gCBS gTribCompraGov");
  EXPECT_EQ(Filhos(Primeiro(raiz, "gIBSMun")), "pIBSMun gRed vIBSMun");
  EXPECT_EQ(Texto(Primeiro(Primeiro(raiz, "gIBSMun"), "pRedAliq")), "0.0000");
  EXPECT_EQ(Filhos(Primeiro(raiz, "IBSCBS")), "CST cClassTrib gIBSCBS gEstornoCred");
  EXPECT_EQ(Filhos(Primeiro(raiz, "IBSCBSTot")), "vBCIBSCBS");
  EXPECT_NE(Primeiro(raiz, "gCompraGov"), nullptr);
  xmlFreeDoc(doc);
  // No cClassTrib: no IBSCBS and no totals group.
  TNFe s;
  NotaValida(s, 55);
  s.Det[0].Imposto.IBSCBS.CST = TCSTIBSCBS::cst000;
  EXPECT_EQ(Escrever(s).find("IBSCBS"), std::string::npos);
}

// ISTot is the issuer's total of the selective tax: written when the note holds one
// above zero, or was read with one (even at zero, so that it goes back as it came),
// never made up from the items' IS, which would then be signed and sent as declared.
TEST(Reforma, ISTotSoQuandoANotaOTemOuFoiLidaComEle) {
  const std::string lida = base::ReadFileBytes(std::filesystem::path(NFCE_TEST_DATA_DIR) / "ida_e_volta" /
                                               "is_por_unidade.xml");
  const std::string total = "<ISTot><vIS>5.00</vIS></ISTot>";
  const std::size_t onde = lida.find(total);
  ASSERT_NE(onde, std::string::npos);
  auto com_total = [&](const std::string& outro) { return std::string(lida).replace(onde, total.size(), outro); };
  struct Caso {
    const char* o_que;
    std::string entrada;
    const char* vIS_do_modelo;  // set after reading, or null
    const char* escrito;        // the ISTot/vIS written, or null for no ISTot
  };
  const Caso casos[] = {
      {"itens com vIS 5.00, lida sem ISTot", com_total(""), nullptr, nullptr},
      {"lida com ISTot zerado", com_total("<ISTot><vIS>0.00</vIS></ISTot>"), nullptr, "0.00"},
      {"lida com ISTot", lida, nullptr, "5.00"},
      {"lida sem ISTot, o total posto no modelo", com_total(""), "5.00", "5.00"},
      {"lida com ISTot, o total zerado no modelo", lida, "0", "0.00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.o_que);
    TNFe n;
    Ler(c.entrada, n);
    if (c.vIS_do_modelo) n.Total.ISTot.vIS = base::Decimal::Parse(c.vIS_do_modelo);
    const std::string xml = Escrever(n);
    xmlDocPtr doc = nfe_xml::ParseMemory(xml);
    xmlNodePtr tot = Primeiro(xmlDocGetRootElement(doc), "ISTot");
    EXPECT_EQ(tot ? Texto(Primeiro(tot, "vIS")) : "<ausente>", c.escrito ? c.escrito : "<ausente>");
    xmlFreeDoc(doc);
    const auto m = nfce_teste::ValidarEsquema(xml, "nfe_v4.00.xsd");
    EXPECT_TRUE(m.empty()) << m.front();
    // A copy of the model remembers how it was read, and what was written reads back
    // to itself.
    TNFe copia;
    copia.Assign(n);
    EXPECT_EQ(Escrever(copia), xml);
    const DuasEscritas e = EscreverDuasVezes(xml);
    EXPECT_EQ(e.primeira, xml);
  }
}

}  // namespace
