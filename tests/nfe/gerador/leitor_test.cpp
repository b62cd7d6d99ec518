/*
 * Checks TLeitor, a text-based XML reader. Text is loaded into Arquivo, and rExtrai cuts the n-th
 * group with a given tag out of the level above, storing it both as that level and as Grupo.
 * rCampo and rAtributo then read typed values and attributes from Grupo. Levels run from 1 to 10,
 * and level 1 is searched in the whole text. GroupStore and GroupRestore keep a stack of groups,
 * and a static hook can answer rCampo before the reader itself does.
 */
#include "nfe/gerador/leitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/text.h"

namespace {

using TC = TDUDeTipoCampo;

// A processed note sample under the test data folder, holding a protNFe with an authorization
// protocol.
std::filesystem::path Amostra() {
  return std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples" / "42220575277525000178550030000292481295366801-procNFe.xml";
}

TEST(TLeitor, ExtractsGroupsByLevelAndItem) {
  TLeitor l;
  ASSERT_TRUE(l.CarregarArquivo(Amostra()));
  // Level 1 is searched in the whole file; the group comes back from its start tag, attributes
  // included, to its end tag.
  const std::string prot = l.rExtrai(1, "protNFe");
  EXPECT_EQ(prot.rfind("<protNFe versao=\"4.00\">", 0), 0u);
  EXPECT_TRUE(prot.ends_with("</protNFe>"));
  // Level 2 is searched inside level 1, and the group found also becomes Grupo, which rCampo
  // reads.
  const std::string inf = l.rExtrai(2, "infProt");
  EXPECT_EQ(l.Grupo, inf);
  EXPECT_EQ(l.rCampo(TC::tcStr, "nProt").AsString(), "342220106391922");
  EXPECT_EQ(l.rCampo(TC::tcStr, "NPROT").AsString(), "342220106391922");  // tag case ignored
  EXPECT_EQ(l.rCampo(TC::tcInt, "cStat").AsInt64(), 100);
  EXPECT_DOUBLE_EQ(l.rCampo(TC::tcDatHor, "dhRecbto").AsDateTime(),
                   base::EncodeDate(2022, 5, 27) + base::EncodeTime(13, 53, 15));  // local time as written

  // Assigning Arquivo replaces the text directly; attributes may use either kind of quote.
  l.Arquivo = "<r><a Id=\"1\"><v>1</v></a><a Id='2'><v>2</v></a></r>";
  EXPECT_EQ(l.rExtrai(1, "a", "", 2), "<a Id='2'><v>2</v></a>");
  EXPECT_EQ(l.rAtributo("Id"), "2");
  // Asking for an item past the last one returns empty and also clears Grupo.
  EXPECT_EQ(l.rExtrai(1, "a", "", 3), "");
  EXPECT_EQ(l.Grupo, "");
  EXPECT_EQ(l.Nivel(1), "<a Id='2'><v>2</v></a>");  // the level keeps the last group found
}

TEST(TLeitor, LevelsOutsideOneToTenFailCleanly) {
  TLeitor l;
  l.Arquivo = "<a><b>1</b></a>";
  l.rExtrai(1, "a");
  // Only levels 1 to 10 are accepted; any other level throws and leaves Grupo as it was.
  for (int nivel : {0, -1, 11, 100}) {
    SCOPED_TRACE(nivel);
    EXPECT_THROW(l.rExtrai(nivel, "b"), base::EArgumentOutOfRangeException);
  }
  EXPECT_EQ(l.Grupo, "<a><b>1</b></a>");
  // Level 10 is searched in level 9, which was never filled.
  EXPECT_EQ(l.rExtrai(10, "b"), "");  // level 9 is empty
  EXPECT_EQ(l.rExtrai(2, "b"), "<b>1</b>");
}

// Each case reads tag x from a Grupo set by hand with one field type.
TEST(TLeitor, FieldTypes) {
  struct Caso {
    const char* nome;
    std::string grupo;
    TC tipo;
    Variant esperado;
  } casos[] = {
      {"entities decoded", "<x>A&amp;B &lt;c&gt; &#233; &bogus;</x>", TC::tcStr, "A&B <c> é &bogus;"},
      {"tcEsp unchanged", "<x> A&amp;B </x>", TC::tcEsp, "A&amp;B"},
      {"start tag with attributes", "<x a=\"1\">val</x>", TC::tcStr, "val"},
      {"attributes after a line break", "<x\r\n   a=\"1\">val</x>", TC::tcStr, "val"},
      {"attributes after a tab", "<x\ta=\"1\">val</x>", TC::tcStr, "val"},
      {"no end tag", "<x>val", TC::tcStr, ""},
      {"absent", "<y>1</y>", TC::tcStr, ""},
      {"int digits only", "<x>-1.234</x>", TC::tcInt, 1234},
      {"decimal", "<x>1.234,5</x>", TC::tcDe2, 1234.5},
      {"tcDat", "<x>2024-01-31</x>", TC::tcDat, Variant::FromDateTime(base::EncodeDate(2024, 1, 31))},
      {"tcDatHor slash and blank", "<x>31/01/2024 08:05:09</x>", TC::tcDatHor,
       Variant::FromDateTime(base::EncodeDate(2024, 1, 31) + base::EncodeTime(8, 5, 9))},
      {"tcDatHor without seconds", "<x>2024-01-31T08:05</x>", TC::tcDatHor,
       Variant::FromDateTime(base::EncodeDate(2024, 1, 31) + base::EncodeTime(8, 5, 0))},
      {"tcHor", "<x>08:05:09</x>", TC::tcHor, Variant::FromDateTime(base::EncodeTime(8, 5, 9))},
      {"tcDatCFe", "<x>20240131</x>", TC::tcDatCFe, Variant::FromDateTime(base::EncodeDate(2024, 1, 31))},
      {"tcHorCFe", "<x>080509</x>", TC::tcHorCFe, Variant::FromDateTime(base::EncodeTime(8, 5, 9))},
      {"tcDatVcto", "<x>31/01/2024</x>", TC::tcDatVcto, Variant::FromDateTime(base::EncodeDate(2024, 1, 31))},
      {"tcDatHorCFe", "<x>20240131080509</x>", TC::tcDatHorCFe,
       Variant::FromDateTime(base::EncodeDate(2024, 1, 31) + base::EncodeTime(8, 5, 9))},
      {"tcDatBol", "<x>31012024</x>", TC::tcDatBol, Variant::FromDateTime(base::EncodeDate(2024, 1, 31))},
      {"empty date", "<x></x>", TC::tcDat, Variant::FromDateTime(0)},
  };
  // tcStr decodes named and numeric entities and leaves unknown ones as written, while tcEsp only
  // trims. tcInt keeps digits alone, so "-1.234" gives 1234. Decimals take the dot as a thousands
  // mark and the comma as the decimal point, so "1.234,5" gives 1234.5. An empty date gives 0.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TLeitor l;
    l.Grupo = c.grupo;
    EXPECT_EQ(l.rCampo(c.tipo, "x"), c.esperado);
  }

  TLeitor l;
  // With FloatIsIntString the digits carry the decimals implied by the type: tcDe2 turns 1234 into
  // 12.34.
  l.FloatIsIntString = true;
  l.Grupo = "<x>1234</x>";
  EXPECT_DOUBLE_EQ(l.rCampo(TC::tcDe2, "x").AsDouble(), 12.34);
}

TEST(TLeitor, StopTagAndFailures) {
  TLeitor l;
  l.Grupo = "<emit><xNome>A</xNome></emit><dest><CPF>11144477735</CPF><xNome>B</xNome></dest>";
  // The third argument stops the search at the stop tag, so the CPF that exists only inside dest
  // is not found.
  EXPECT_EQ(l.rCampo(TC::tcStr, "CPF", "dest").AsString(), "");  // belongs to a later part
  EXPECT_EQ(l.rCampo(TC::tcStr, "xNome", "dest").AsString(), "A");
  // rCampoCNPJCPF has no stop tag and finds the CPF inside dest.
  EXPECT_EQ(l.rCampoCNPJCPF(), "11144477735");

  l.Grupo = "<x>2024-13-40</x>";
  // Month 13 cannot be converted, so reading the date throws instead of returning 0.
  EXPECT_THROW(l.rCampo(TC::tcDat, "x"), base::EConvertError);
  l.Grupo = "<x>true</x>";
  try {
    l.rCampo(TC::tcBool, " x ");
    FAIL() << "no exception";
  } catch (const base::Exception& e) {
    // The message quotes the tag trimmed of its spaces, followed by the raw content.
    EXPECT_EQ(e.Message(), "Tag <x> com conteúdo inválido. true");
  }
  EXPECT_THROW(l.rCampo(TC::tcStrOrig, "absent"), base::Exception);  // raises also when empty
}

TEST(TLeitor, Attributes) {
  TLeitor l;
  l.Grupo = "<protNFe versao='4.00'><infProt Id=\"ID1&amp;2\"><Reference URI=\"#NFe1\"/></infProt></protNFe>";
  // Single or double quotes both work, entities in the value are decoded and the name is trimmed.
  EXPECT_EQ(l.rAtributo("versao"), "4.00");
  EXPECT_EQ(l.rAtributo(" Id "), "ID1&2");
  // A name given with its element and equals sign still finds the value.
  EXPECT_EQ(l.rAtributo("Reference URI="), "#NFe1");
  EXPECT_EQ(l.rAtributo("ausente"), "");
  EXPECT_EQ(l.rAtributo(""), "");
  l.Grupo = "<a Id=\"1\"><b Id=\"2\"/></a>";
  // Without the second argument, the search would find a's Id first.
  EXPECT_EQ(l.rAtributo("Id", "<b"), "2");  // searched again from the tag
  l.Grupo = "<a Id=\"\"/>";
  EXPECT_EQ(l.rAtributo("Id"), "");
}

TEST(TLeitor, ItemsOneAfterTheOtherTakeOnePassOverTheText) {
  // Twenty thousand protocols of a batch answer, read in order: each item is sought
  // from where the one before it ended, so the whole batch is one pass over the text.
  constexpr int kItens = 20000;
  std::string texto = "<retConsReciNFe>";
  for (int i = 1; i <= kItens; ++i)
    texto += "<protNFe versao=\"4.00\"><infProt><chNFe>" + std::to_string(i) + "</chNFe></infProt></protNFe>";
  texto += "</retConsReciNFe>";
  TLeitor l;
  l.Arquivo = texto;
  for (int i = 1; i <= kItens; ++i) {
    // ASSERT stops at the first failing item rather than reporting thousands of them.
    ASSERT_FALSE(l.rExtrai(1, "protNFe", "", i).empty()) << i;
    ASSERT_EQ(l.rExtrai(2, "infProt"), "<infProt><chNFe>" + std::to_string(i) + "</chNFe></infProt>");
    ASSERT_EQ(l.rCampo(TC::tcStr, "chNFe").AsString(), std::to_string(i));
  }
  // One past the last item finds nothing.
  EXPECT_EQ(l.rExtrai(1, "protNFe", "", kItens + 1), "");

  // Going back, another end tag, or a new text of the same length start afresh.
  EXPECT_EQ(l.rExtrai(1, "protNFe", "", 3), "<protNFe versao=\"4.00\"><infProt><chNFe>3</chNFe></infProt></protNFe>");
  // A different tag at the same level starts a new search, even though the item number is lower
  // than the last one.
  EXPECT_EQ(l.rExtrai(1, "infProt", "", 2), "<infProt><chNFe>2</chNFe></infProt>");
  l.Arquivo = "<r><a>1</a><a>2</a><a>3</a></r>";
  EXPECT_EQ(l.rExtrai(1, "a", "", 2), "<a>2</a>");
  // This text has the same length as the one before, yet the reader notices the change and finds
  // 9, not an item of the old text.
  l.Arquivo = "<r><a>7</a><a>8</a><a>9</a></r>";
  EXPECT_EQ(l.rExtrai(1, "a", "", 3), "<a>9</a>");
  // Going back to item 1 also starts again from the top.
  EXPECT_EQ(l.rExtrai(1, "a", "", 1), "<a>7</a>");
  // A level below follows the group its upper level holds now.
  l.Arquivo = "<r><g><a>1</a><a>2</a></g><g><a>3</a><a>4</a></g></r>";
  // Level 2 is searched in whichever g level 1 holds now, so the same item number gives 2 and then
  // 4.
  l.rExtrai(1, "g", "", 1);
  EXPECT_EQ(l.rExtrai(2, "a", "", 2), "<a>2</a>");
  l.rExtrai(1, "g", "", 2);
  EXPECT_EQ(l.rExtrai(2, "a", "", 2), "<a>4</a>");
}

TEST(TLeitor, ReferencesToCharactersXmlForbidsStayAsWritten) {
  TLeitor l;
  l.Grupo = "<x>a&#0;b&#xD800;c&#x1F;d&#xFFFE;e&#65;&#x10FFFF;&#x110000;</x><y v=\"&#0;&#x41;\"/>";
  // References to characters XML forbids (NUL, a surrogate, a control character, FFFE, or anything
  // past 10FFFF) stay as text, while valid ones become their UTF-8 bytes, so the result is still
  // valid UTF-8.
  EXPECT_EQ(l.rCampo(TC::tcStr, "x").AsString(), "a&#0;b&#xD800;c&#x1F;d&#xFFFE;eA\xF4\x8F\xBF\xBF&#x110000;");
  EXPECT_EQ(l.rAtributo("v"), "&#0;A");
  EXPECT_TRUE(base::IsValidUtf8(l.rCampo(TC::tcStr, "x").AsString()));
}

TEST(TLeitor, GroupStackAndLoading) {
  TLeitor l;
  std::istringstream in("<a>\n<b>1</b></a>");
  ASSERT_TRUE(l.CarregarArquivo(in));
  EXPECT_EQ(l.Arquivo, "<a>\n<b>1</b></a>");
  l.GroupRestore();
  // GroupRestore on an empty stack sets Grupo back to the whole of Arquivo.
  EXPECT_EQ(l.Grupo, l.Arquivo);  // empty stack: the whole text
  l.Grupo = "g1";
  l.GroupStore();
  l.Grupo = "g2";
  // GroupRestore(false) restores g1 and keeps it on the stack; GroupRestore(true) restores it and
  // removes it, so the next restore falls back to Arquivo.
  l.GroupRestore(false);
  EXPECT_EQ(l.Grupo, "g1");
  l.Grupo = "g3";
  l.GroupRestore(true);
  EXPECT_EQ(l.Grupo, "g1");
  l.GroupRestore();
  EXPECT_EQ(l.Grupo, l.Arquivo);
  // PosLast gives the 1-based position of the last match, or 0 when there is none.
  EXPECT_EQ(TLeitor::PosLast("ab", "abxab"), 4u);
  EXPECT_EQ(TLeitor::PosLast("z", "abxab"), 0u);
  // A missing file throws rather than returning false.
  EXPECT_THROW(l.CarregarArquivo(std::filesystem::path("/nonexistent/x.xml")), base::Exception);
}

TEST(TLeitor, HookAnswersFirst) {
  // The hook is static and is asked first for every tag; setting tratado claims the tag, and
  // unclaimed tags are read as usual.
  pcnLeitor::rCampoHook = [](TC, const std::string& tag, const std::string&, bool& tratado, Variant& valor) {
    if (tag == "x") {
      tratado = true;
      valor = "hook";
    }
  };
  TLeitor l;
  l.Grupo = "<x>1</x><y>2</y>";
  EXPECT_EQ(l.rCampo(TC::tcStr, "x").AsString(), "hook");
  EXPECT_EQ(l.rCampo(TC::tcStr, "y").AsString(), "2");
  // The hook is cleared so that it does not answer for other tests.
  pcnLeitor::rCampoHook = nullptr;
}

}  // namespace
