// The one rule for the XML text the component keeps: only the declaration a text opens
// with is taken off; whatever else begins with "<?" is part of the document.
#include "dfe/texto_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(TextoXML, OnlyTheOpeningDeclarationIsTakenOff) {
  struct Caso {
    const char* nome;
    std::string texto;
    std::string sem;
  };
  const Caso casos[] = {
      {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "<a/>"},
      {"byte-order mark and blanks around it", "\xEF\xBB\xBF \r\n<?xml version='1.0'?>\r\n<a/>", "<a/>"},
      {"none", "<a>x</a>", "<a>x</a>"},
      {"an instruction inside the document", "<a><?pi x?>y</a>", "<a><?pi x?>y</a>"},
      {"an instruction of its own in front", "<?xml-stylesheet href=\"n.xsl\"?><a/>",
       "<?xml-stylesheet href=\"n.xsl\"?><a/>"},
      {"a declaration that never ends", "<?xml version=\"1.0\"<a/>", "<?xml version=\"1.0\"<a/>"},
  };
  for (const Caso& c : casos) EXPECT_EQ(DUDeTextoXML::SemDeclaracao(c.texto), c.sem) << c.nome;
}

TEST(TextoXML, TextThatIsNotUtf8LosesItsOwnDeclarationOnly) {
  // Windows-1252 "é" (E9) becomes UTF-8; an instruction in the body stays.
  EXPECT_EQ(DUDeTextoXML::ParaUTF8("<a><?pi x?>\xE9</a>"), std::string(kDeclaracaoUTF8) + "<a><?pi x?>\xC3\xA9</a>");
  // The mark before the other declaration goes with it, not after ours, where it
  // would be a character before the root.
  EXPECT_EQ(DUDeTextoXML::ParaUTF8("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"),
            std::string(kDeclaracaoUTF8) + "<a>\xC3\xA9</a>");
  // A text that declares UTF-8 is kept as it is.
  const std::string utf8 = std::string(kDeclaracaoUTF8) + "<a><?pi x?></a>";
  EXPECT_EQ(DUDeTextoXML::ParaUTF8(utf8), utf8);
}

// The text is read as its byte-order mark or its declaration says before it is given
// the UTF-8 declaration: UTF-16 with its mark, Latin-1's 0x80-0x9F (U+0080-U+009F),
// and a declaration of Latin-1 that mentions "utf-8" further on is still Latin-1's.
TEST(TextoXML, ParaUTF8ReadsTheTextAsItsMarkOrDeclarationSays) {
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  std::string utf16 = "\xFF\xFE";
  for (const char c : declaracao + "<a>") utf16 += std::string{c, '\0'};
  utf16 += std::string("\xE7\0\xAC\x20", 4) + std::string("<\0/\0a\0>\0", 8);  // ç€
  EXPECT_EQ(DUDeTextoXML::ParaUTF8(utf16), std::string(kDeclaracaoUTF8) + "<a>ç€</a>");
  EXPECT_EQ(DUDeTextoXML::ParaUTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE7\x85</a>"),
            std::string(kDeclaracaoUTF8) + "<a>ç\u0085</a>");
  EXPECT_EQ(DUDeTextoXML::ParaUTF8("<?xml version=\"1.0\" encoding=\"latin1\"?><!--utf-8--><a>\x93</a>"),
            std::string(kDeclaracaoUTF8) + "<!--utf-8--><a>\u0093</a>");
}

// Whether a text is signed is what a parse of the whole text says. A text that breaks
// after its signature (cut off, content after the root, a reference to no entity) or
// declares a document type does not parse: it is judged by its words alone, as any
// text that does not parse, not by the elements read before it broke; a signature's
// tag under any prefix makes it signed, so that it is refused rather than signed again.
TEST(TextoXML, AssinadoIsWhatAParseOfTheWholeTextSays) {
  const std::string dsig = "http://www.w3.org/2000/09/xmldsig#";
  const std::string nua = "<NFe><infNFe Id=\"NFe1\"/><Signature xmlns=\"" + dsig + "\"><SignedInfo/></Signature>";
  const std::string ds = "<NFe><infNFe Id=\"NFe1\"/><ds:Signature xmlns:ds=\"" + dsig + "\"><ds:SignedInfo/></ds:Signature>";
  struct Caso {
    const char* nome;
    std::string texto;
    bool assinado;
  };
  const Caso casos[] = {
      {"signed", nua + "</NFe>", true},
      {"signed under a prefix", ds + "</NFe>", true},
      {"cut off after the signature", nua, true},
      {"cut off after a prefixed signature", ds, true},
      {"content after the root", ds + "</NFe><NFe/>", true},
      {"a reference to no entity after the signature", ds + "&x;</NFe>", true},
      {"a document type", "<!DOCTYPE NFe>" + ds + "</NFe>", true},
      {"cut off, a prefixed element of another name", "<NFe><ds:SignatureValue>", false},
      {"cut off, the word alone", "<NFe><infAdic>ds:Signature", false},
      {"a document type, the signature unprefixed", "<!DOCTYPE NFe>" + nua + "</NFe>", true},
  };
  for (const Caso& c : casos) EXPECT_EQ(DUDeTextoXML::Assinado(c.texto), c.assinado) << c.nome;
}

}  // namespace
