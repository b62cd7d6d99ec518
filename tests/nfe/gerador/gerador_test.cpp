/*
 * Checks TGerador, the XML writer. wGrupo opens and closes groups from a tag's text, and wCampo
 * writes a field from its type, an id, a tag, a length range, an occurrence and a value. Problems
 * show up as lines in ListaDeAlertas while the text is still written. The writer keeps the start
 * tags of the open groups as a path (TagNivel) that alerts quote. Options turn on tag prefixes,
 * indentation and validation alone, and the writer can also fill a TXT layout alongside the XML
 * and save its text to a file.
 */
#include "nfe/gerador/gerador.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/files.h"
#include "support/pasta_temporaria.h"

namespace {

using TC = TDUDeTipoCampo;
using Alertas = std::vector<std::string>;

TEST(TGerador, GroupsFieldsAndTheLevelPath) {
  TGerador g;
  g.wGrupo("protNFe versao=\"4.00\"");
  g.wGrupo("infProt Id=\"ID135\"");
  g.wCampo(TC::tcStr, "PR05", "cStat", 3, 3, 1, "100");
  // TagNivel is the start tags of the open groups, attributes included, joined in order.
  EXPECT_EQ(g.TagNivel(), "<protNFe versao=\"4.00\"><infProt Id=\"ID135\">");
  g.wGrupo("/infProt");
  g.wGrupo("/protNFe");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<protNFe versao=\"4.00\"><infProt Id=\"ID135\"><cStat>100</cStat></infProt></protNFe>");
  // A closing group only removes the same text, so groups with attributes stay.
  EXPECT_EQ(g.TagNivel(), "<protNFe versao=\"4.00\"><infProt Id=\"ID135\">");

  TGerador h;
  h.wGrupo("NFe");
  h.wGrupo("infNFe");
  h.wGrupo("det nItem=\"1\"");
  h.wGrupo("prod");
  h.wGrupo("/det");  // a det group cuts the path at its start
  // prod was never closed, yet closing det drops it too, leaving only the levels above det.
  EXPECT_EQ(h.TagNivel(), "<NFe><infNFe>");
  h.wGrupo("/infNFe");
  EXPECT_EQ(h.TagNivel(), "<NFe>");

  TGerador p;
  // The prefix goes on the start and end tags of both groups and fields.
  p.Prefixo = "nfe:";
  p.wGrupo("a");
  p.wCampo(TC::tcStr, "X", "b", 1, 5, 1, "v");
  p.wGrupo("/a");
  EXPECT_EQ(p.ArquivoFormatoXML, "<nfe:a><nfe:b>v</nfe:b></nfe:a>");
}

TEST(TGerador, AlertsFillTheLevelPath) {
  TGerador g;
  // Groups named between the bars are still written but left out of the path that alerts quote, so
  // the alert shows only <infProt>.
  g.FIgnorarTagNivel = "|ignorado|";
  g.wGrupo("infProt");
  g.wGrupo("ignorado");
  // A mandatory field (occurrence 1) with an empty value is still written as an empty tag and adds
  // one alert made of the path, id, tag and description.
  g.wCampo(TC::tcStr, "PR07", "nProt", 15, 15, 1, "", "Numero do protocolo");
  EXPECT_EQ(g.ListaDeAlertas,
            Alertas{"TAG:<infProt> ID:PR07/nProt(Numero do protocolo) - Nenhum valor informado."});
  EXPECT_EQ(g.ArquivoFormatoXML, "<infProt><ignorado><nProt/>");
}

// Each case writes one field alone, so the alert path is empty, and the tag is given with spaces
// that must be trimmed.
TEST(TGerador, FieldRules) {
  struct Caso {
    const char* nome;
    TC tipo;
    int minimo, maximo, ocorrencia;
    Variant valor;
    std::string esperado;
    Alertas alertas;
    bool parse = true;
    std::string atributo = "";
  } casos[] = {
      {"escaped", TC::tcStr, 1, 60, 1, "A&B", "<t>A&amp;B</t>", {}},
      {"not parsed", TC::tcStr, 1, 60, 1, "A&B", "<t>A&B</t>", {}, false},
      {"accents and quotes", TC::tcStr, 1, 60, 1, "Pão \"d'água\"", "<t>Pao &quot;d&#39;agua&quot;</t>", {}},
      {"line breaks removed", TC::tcStr, 1, 60, 1, "a\r\nb", "<t>ab</t>", {}},
      {"mandatory empty", TC::tcStr, 1, 60, 1, "", "<t/>", {"TAG: ID:X/t(D) - Nenhum valor informado."}},
      {"mandatory empty with attribute", TC::tcStr, 0, 60, 1, "", "<t versao=\"1\"/>", {}, true, "versao=\"1\""},
      {"optional empty", TC::tcStr, 1, 60, 0, "", "", {}},
      {"one char under minimum", TC::tcStr, 2, 60, 1, "A", "<t>A</t>",
       {"TAG: ID:X/t(D) - Tamanho menor que o mínimo permitido [A]."}},
      {"attribute", TC::tcStr, 1, 60, 1, "x", "<t versao=\"4.00\">x</t>", {}, true, "versao=\"4.00\""},
      {"tcDe1", TC::tcDe1, 1, 15, 1, 2.25, "<t>2.3</t>", {}},
      {"tcDe2", TC::tcDe2, 1, 15, 1, 1.005, "<t>1.01</t>", {}},
      {"tcDe7 not handled", TC::tcDe7, 0, 15, 1, 1.5, "<t></t>", {}},
      {"tcBool not handled", TC::tcBool, 0, 5, 1, true, "<t></t>", {}},
      {"tcBoolStr", TC::tcBoolStr, 1, 5, 1, true, "<t>true</t>", {}},
      {"tcDatHorCFe", TC::tcDatHorCFe, 14, 14, 1,
       base::EncodeDate(2024, 1, 31) + base::EncodeTime(8, 5, 9), "<t>20240131080509</t>", {}},
      {"tcEsp invalid", TC::tcEsp, 1, 5, 1, "1a", "<t>1a</t>", {"TAG: ID:X/t(D) - Conteúdo inválido."}},
      {"negative occurrence", TC::tcEsp, 1, 5, -1, "1a", "", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TGerador g;
    // Occurrence 1 writes the field even when it is empty or short and raises an alert instead; 0
    // drops an empty field; -1 writes nothing and raises no alert, even for invalid content. tcDe2
    // turns 1.005, which a double holds just under 1.005, into 1.01.
    g.wCampo(c.tipo, "X", " t ", static_cast<std::int16_t>(c.minimo), static_cast<std::int16_t>(c.maximo),
             static_cast<std::int16_t>(c.ocorrencia), c.valor, "D", c.parse, c.atributo);
    EXPECT_EQ(g.ArquivoFormatoXML, c.esperado);
    EXPECT_EQ(g.ListaDeAlertas, c.alertas);
  }

  TGerador longo;
  // With the short empty-tag form off, an empty field becomes a start and end tag pair.
  longo.Opcoes().TagVaziaNoFormatoResumido = false;
  longo.wCampo(TC::tcStr, "X", "t", 0, 5, 1, "");
  EXPECT_EQ(longo.ArquivoFormatoXML, "<t></t>");

  TGerador validar;
  // SomenteValidar still collects alerts but writes no XML.
  validar.Opcoes().SomenteValidar = true;
  validar.wCampo(TC::tcStr, "X", "t", 1, 5, 1, "");
  EXPECT_EQ(validar.ArquivoFormatoXML, "");
  EXPECT_EQ(validar.ListaDeAlertas.size(), 1u);
}

// Each level indents by three spaces, and each tag ends its line with CR LF.
TEST(TGerador, IndentedOutput) {
  TGerador g;
  g.Opcoes().IdentarXML = true;
  g.wGrupo("a");
  g.wGrupo("b");
  g.wCampo(TC::tcStr, "X", "c", 1, 5, 1, "v");
  g.wCampo(TC::tcStr, "X", "d", 0, 5, 1, "", "", true, "k=\"1\"");
  g.wGrupo("/b");
  g.wGrupo("/a");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<a>\r\n"
            "   <b>\r\n"
            "      <c>v</c>\r\n"
            "      <d/>\r\n"
            "   </b>\r\n"
            "</a>\r\n");
}

TEST(TGerador, CnpjAndCpfFields) {
  TGerador g;
  // With the punctuation dropped, the 11-digit value is written as CPF and the 14-digit one as
  // CNPJ.
  g.wCampoCNPJCPF("E02", "E03", "111.444.777-35");
  g.wCampoCNPJCPF("E02", "E03", "11.222.333/0001-81");
  g.wCampoCNPJ("C02", "11222333000181", 1058, true);
  g.wCampoCPF("C02a", "11144477735", 1058, true);
  // An empty CNPJ in this call still gives an empty tag and no alert.
  g.wCampoCNPJ("C02", "", 1600, true);
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<CPF>11144477735</CPF><CNPJ>11222333000181</CNPJ><CNPJ>11222333000181</CNPJ><CPF>11144477735</CPF>"
            "<CNPJ/>");
  EXPECT_TRUE(g.ListaDeAlertas.empty());

  TGerador r;
  // Only the last check digit differs from the valid CNPJ above, and that is enough for the
  // content alert.
  r.wCampoCNPJ("C02", "11222333000182", 1058, true);
  EXPECT_EQ(r.ListaDeAlertas, Alertas{"TAG: ID:C02/CNPJ(CNPJ(MF)) - Conteúdo inválido."});
}

TEST(TGerador, AlphanumericCnpjFields) {
  TGerador g;
  // Letters are accepted, lower case is raised to upper case and the punctuation is removed.
  g.wCampoCNPJCPF("E02", "E03", "12.ABC.345/01DE-35");
  g.wCampoCNPJ("C02", "12abc34501de35", 1058, true);
  EXPECT_EQ(g.ArquivoFormatoXML, "<CNPJ>12ABC34501DE35</CNPJ><CNPJ>12ABC34501DE35</CNPJ>");
  EXPECT_TRUE(g.ListaDeAlertas.empty());

  TGerador r;
  // Changing the final check digit makes the alphanumeric CNPJ invalid too.
  r.wCampoCNPJ("C02", "12ABC34501DE36", 1058, true);
  EXPECT_EQ(r.ListaDeAlertas, Alertas{"TAG: ID:C02/CNPJ(CNPJ(MF)) - Conteúdo inválido."});
}

TEST(TGerador, TxtLayoutIsFilledAlongside) {
  TGerador g;
  // Each layout line starts with a <name> key that wGrupo's second argument selects, followed by
  // the record text with a place for each field; the values written while that group is open fill
  // those places.
  g.LayoutArquivoTXT = {"<A>A|versao\xC2\xA8|", "<B>B|x\xC2\xA8|y\xC2\xA8|"};
  g.wGrupo("a versao=\"4.00\"", "A");
  g.wGrupo("b", "B");
  g.wCampo(TC::tcStr, "X", "x", 1, 5, 1, "1");
  // An optional empty field still takes its place with nothing, so the record keeps its number of
  // fields.
  g.wCampo(TC::tcStr, "X", "y", 1, 5, 0, "");
  // gtAjustarRegistros produces the final TXT with each record ending in CR LF; the versao
  // attribute of group a fills record A.
  g.gtAjustarRegistros("ID");
  EXPECT_EQ(g.ArquivoFormatoTXT, "A|4.00|\r\nB|1||\r\n");
}

// SalvarArquivo appends CR LF to the text and returns true when the write succeeds.
TEST(TGerador, SalvarArquivoWritesTheTextAndALineBreak) {
  const nfce_teste::PastaTemporaria pasta{"nfce-gerador-salvar"};
  const std::filesystem::path& dir = pasta.Caminho();
  TGerador g;
  g.wTexto("<a/>");
  EXPECT_TRUE(g.SalvarArquivo(dir / "a.xml"));
  EXPECT_EQ(base::ReadFileBytes(dir / "a.xml"), "<a/>\r\n");
}

}  // namespace
