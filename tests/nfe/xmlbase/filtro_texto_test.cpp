/*
 * Checks the text filters applied before values go into XML. DUDeXmlBase::FiltrarTextoXML uses its
 * flags to collapse blanks, map accented letters to plain ones and replace line breaks, and it
 * also trims the text and turns forbidden control characters into blanks.
 * pcnAuxiliar::FiltrarTextoXML does the same and then escapes markup characters.
 * NormalizarBooleano is checked too. Most cases run as table rows under SCOPED_TRACE, and one test
 * feeds the outputs to the XML parser to show they load.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "nfe/gerador/auxiliar.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xmlbase/xml_base.h"

namespace {

using DUDeXmlBase::FiltrarTextoXML;

// Every code point from 192 to 255 is built as UTF-8, with only the accent option on, so a single
// expected string pins the whole mapping; its 64 characters show that each code point becomes
// exactly one character.
TEST(FiltrarTextoXML, AccentTableOfWindows1252) {
  // Codes 192 to 255 in order, and the plain letter each one becomes.
  std::string entrada;
  for (char32_t cp = 192; cp <= 255; ++cp) entrada += base::CodePointToUtf8(cp);
  EXPECT_EQ(FiltrarTextoXML(false, entrada, true, false),
            "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbBaaaaaaaceeeeiiiionooooo/0uuuuyby");
}

// Each row sets the blanks, accents and breaks flags and the break text. The row "breaks replaced
// before the trim" shows the order of steps: CR LF becomes ';' first, so the blank before it is no
// longer trailing and survives as "x ;". A lone CR or a lone LF counts as a break as well.
TEST(FiltrarTextoXML, OptionsAndOrder) {
  struct Case {
    const char* nome;
    std::string texto;
    bool espacos, acentos, quebras;
    std::string quebra;
    std::string esperado;
  } cases[] = {
      {"all on", "Ação  de\r\nteste", true, true, true, ";", "Acao de;teste"},
      {"lone CR and LF", "a\rb\nc", false, false, true, ";", "a;b;c"},
      {"LF kept as LF", "a\r\nb", false, false, true, "\n", "a\nb"},
      {"breaks not replaced", "a\r\nb", false, false, false, ";", "a\r\nb"},
      {"blanks kept", "a   b", false, false, false, ";", "a   b"},
      {"trim always", "  \t x \r\n", false, false, false, ";", "x"},
      {"breaks replaced before the trim", "  x \r\n", false, false, true, ";", "x ;"},
      {"accents off", "Ação", false, false, false, ";", "Ação"},
      // Control characters, backspace and tab included, become blanks so that the
      // output stays well-formed XML.
      {"controls", std::string("a\bb\tc\x01" "d\x7f" "e"), false, true, false, ";", "a b c d e"},
      {"controls then collapse", std::string("a\b\b b"), true, true, false, ";", "a b"},
      {"outside 1252 and 128-191", "€ “x” ½ 中", true, true, false, ";", "x"},
      {"invalid UTF-8 read as 1252", "S\xE3o", false, true, false, ";", "Sao"},
      {"only blanks", "   ", true, true, true, ";", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(FiltrarTextoXML(c.espacos, c.texto, c.acentos, c.quebras, c.quebra), c.esperado);
  }
}

// Every code from 1 to 127, an accented word and two noncharacters are filtered with accents
// removed and kept, then parsed. The first result is XML-encoded before parsing; the generator's
// result goes in as it is, because that function escapes by itself.
TEST(FiltrarTextoXML, OutputIsAlwaysWellFormedXmlTextWhateverTheAccentOption) {
  std::string todos;
  for (int c = 1; c < 128; ++c) todos += static_cast<char>(c);
  todos += "Ação \xEF\xBF\xBE\xEF\xBF\xBF fim";  // U+FFFE, U+FFFF
  for (bool acentos : {true, false}) {
    SCOPED_TRACE(acentos ? "accents removed" : "accents kept");
    const std::string filtrado = FiltrarTextoXML(false, todos, acentos, false, ";");
    TDUDeXmlDocument doc;
    EXPECT_NO_THROW(doc.LoadFromXml("<a>" + base::XmlEncode(filtrado) + "</a>"));
    TDUDeXmlDocument gerado;
    EXPECT_NO_THROW(gerado.LoadFromXml("<a>" + pcnAuxiliar::FiltrarTextoXML(false, todos, acentos, false, "") + "</a>"));
    if (!acentos) {
      // Only the forbidden characters change: TAB, LF, CR and the accents stay.
      EXPECT_EQ(FiltrarTextoXML(false, "a\x01\tb\nÇ\x1f", false, false, ";"), "a \tb\nÇ");
    }
  }
}

// Accents and blanks are filtered before escaping, so '&', '<', '>' and the quotes become entities
// that later steps do not alter. The outer blanks are trimmed and the inner double blank is
// collapsed.
TEST(FiltrarTextoXMLGerador, EscapesAfterRemovingAccents) {
  EXPECT_EQ(pcnAuxiliar::FiltrarTextoXML(true, " Pão & <Cia>  \"x\" 'y' ", true, true, ""),
            "Pao &amp; &lt;Cia&gt; &quot;x&quot; &#39;y&#39;");
  // An empty line-break text removes the line breaks.
  EXPECT_EQ(pcnAuxiliar::FiltrarTextoXML(false, "a\r\nb", false, true, ""), "ab");
}

// Only the text "true", in any letter case, gives "True"; "1" and the empty text both give
// "False".
TEST(NormalizarBooleano, OnlyTrueInAnyCase) {
  EXPECT_EQ(DUDeXmlBase::NormalizarBooleano("TRUE"), "True");
  EXPECT_EQ(DUDeXmlBase::NormalizarBooleano("1"), "False");
  EXPECT_EQ(DUDeXmlBase::NormalizarBooleano(""), "False");
}

}  // namespace
