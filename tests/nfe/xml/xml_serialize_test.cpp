#include "nfe/xml/xml_serialize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/xmlsave.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/arvore_libxml2.h"
#include "nfe/xml/xml_parse.h"

namespace {

using teste_xml::Elementos;
using Doc = teste_xml::DocLibXml2;

// What libxml2's own serialiser writes, the reference the direct writing must equal.
std::string PelaLibXml2(xmlNodePtr no, int opcoes) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", opcoes);
  if (no->type == XML_DOCUMENT_NODE)
    xmlSaveDoc(ctxt, reinterpret_cast<xmlDocPtr>(no));
  else
    xmlSaveTree(ctxt, no);
  xmlSaveClose(ctxt);
  std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                    static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return texto;
}

const int kOpcoes[] = {0, XML_SAVE_NO_EMPTY, XML_SAVE_NO_DECL, XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY,
                       XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY | XML_SAVE_AS_XML, XML_SAVE_FORMAT | XML_SAVE_AS_XML};

// The document and each of its elements give libxml2's bytes, with every option set;
// `direto` says whether the whole document was expected to be written without libxml2.
void ConfereComLibXml2(const std::string& nome, xmlDocPtr doc, bool direto) {
  std::vector<xmlNodePtr> nos{reinterpret_cast<xmlNodePtr>(doc)};
  Elementos(doc->children, nos);
  for (int opcoes : kOpcoes) {
    for (xmlNodePtr no : nos) {
      std::string texto = "antes|";
      ASSERT_TRUE(nfe_xml::AppendSerialized(texto, no, opcoes));
      ASSERT_EQ(texto, "antes|" + PelaLibXml2(no, opcoes))
          << nome << ", options " << opcoes << ", node " << reinterpret_cast<const char*>(no->name ? no->name : BAD_CAST "doc");
    }
  }
  std::string texto;
  EXPECT_EQ(nfe_xml::AppendSerializedDirect(texto, reinterpret_cast<xmlNodePtr>(doc), XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY),
            direto)
      << nome;
  if (!direto) {
    EXPECT_EQ(texto, "") << nome << ": a refused tree leaves nothing behind";
  }
}

TEST(XmlSerialize, EverySampleIsWrittenDirectlyAsLibXml2WritesIt) {
  nfe_xml::EnsureLibXml();
  int amostras = 0;
  for (const auto& entrada : std::filesystem::directory_iterator(std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples")) {
    if (entrada.path().extension() != ".xml") continue;
    Doc d(base::ReadFileBytes(entrada.path()));
    ConfereComLibXml2(entrada.path().filename().string(), d.doc, true);
    ++amostras;
  }
  EXPECT_GE(amostras, 5);
}

TEST(XmlSerialize, EscapesSectionsAndNamespacesAsLibXml2) {
  nfe_xml::EnsureLibXml();
  struct Caso {
    const char* nome;
    const char* xml;
    bool direto;
    bool pelaLibXml2 = false;  // a tree the system's parser refuses to read
  };
  const Caso casos[] = {
      {"escapes, CDATA with ]]>, comments, prefixes",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<r xmlns=\"urn:a\" xmlns:p=\"urn:b\" xml:lang=\"pt\"><p:e p:at=\"x&lt;&gt;&amp;&quot;'&#10;&#13;&#9;\xC3\xA9\" b=\"\"/>"
       "<t>a&lt;b&gt;c&amp;d&#13;e \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \"q\" 'a'</t><![CDATA[x]]]]><![CDATA[>y]]><c><![CDATA[]]></c>"
       "<!-- c --><e></e>cauda<p:v xmlns:p=\"urn:c\"/></r><!--depois-->",
       true},
      {"no declaration: accented attribute of a node",
       "<r a=\"\xC3\xA7\xC3\xA3o\"><f b=\"x\xC3\xA9\">\xC3\xA7</f></r>", true},
      {"standalone no, version 1.1", "<?xml version=\"1.1\" standalone=\"no\"?><r/>", true},
      {"processing instruction", "<r><?alvo dados?><?vazio?></r>", false},
      {"DTD", "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", false, true},
      {"entity reference", "<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;<f a=\"&e;\"/></r>", false, true},
      {"namespace address with a quote", "<r xmlns:q='urn:\"x\"'><q:f/></r>", false},
  };
  for (const Caso& c : casos) {
    Doc d(c.xml, c.pelaLibXml2);
    ASSERT_NE(d.doc, nullptr) << c.nome;
    ConfereComLibXml2(c.nome, d.doc, c.direto);
  }
}

TEST(XmlSerialize, BuiltTreesAndTheProcessWideNoEmptySetting) {
  nfe_xml::EnsureLibXml();
  // A document built by the layer has no declared encoding: a node's accented
  // attribute is a character reference for libxml2, the whole document is not.
  TDUDeXmlDocument doc("NFe", "http://www.portalfiscal.inf.br/nfe");
  TDUDeXmlNode* inf = doc.Root()->AddChild("infNFe");
  inf->SetAttribute("Id", "NFe\xC3\xA7");
  inf->AddChild("xNome")->SetContent("A\xC3\xA7\xC3\xBA" "car & <cia>\r");
  inf->AddChild("vazio");
  inf->AddChild("qr")->SetContent("<![CDATA[https://x/?a=1&b=2]]>");
  ConfereComLibXml2("built", doc.XmlDocInternal(), true);
  std::string texto;
  EXPECT_FALSE(nfe_xml::AppendSerializedDirect(texto, inf->XmlNodeInternal(), 0));

  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  const int antes = xmlSaveNoEmptyTags;
  xmlSaveNoEmptyTags = 1;
  const std::string comGlobal = doc.Xml();
  const std::string referencia = PelaLibXml2(reinterpret_cast<xmlNodePtr>(doc.XmlDocInternal()), doc.SaveOptions());
  xmlSaveNoEmptyTags = antes;
  EXPECT_EQ(comGlobal, referencia);
  EXPECT_NE(comGlobal.find("<vazio></vazio>"), std::string::npos);
}

// A URI as an attribute value of a text writes it: escaped, each blank but the space a
// reference.
std::string ComoAtributo(const std::string& uri) {
  return base::ReplaceAll(base::ReplaceAll(base::ReplaceAll(base::XmlEncode(uri), "\t", "&#9;"), "\n", "&#10;"),
                          "\r", "&#13;");
}

// Each element's declarations, as prefix=URI, in document order.
void Declaracoes(const TDUDeXmlNode* no, std::vector<std::string>& todas) {
  if (no->NodeType() != ntElement) return;
  for (const TDUDeXmlNamespace* ns : no->Namespaces()) todas.push_back(ns->Prefixo() + "=" + ns->Content());
  for (const TDUDeXmlNode* filho : no->Childrens()) Declaracoes(filho, todas);
}

std::vector<std::string> Declaracoes(const TDUDeXmlNode* raiz) {
  std::vector<std::string> todas;
  Declaracoes(raiz, todas);
  return todas;
}

// libxml2 writes a namespace URI as it is: one holding a '<' or a '&' would be written as
// no XML, and a tab or a line end would be read back as a blank. However a document
// comes to hold such a URI (read from its references, declared or changed through the
// layer), what the layer writes of it, whole or an element at a time, with every
// option (directly or through libxml2), parses back to the same declarations (a '&'
// held as libxml2's parser holds it, "&#38;").
TEST(XmlSerialize, NamespaceUrisAreWrittenAsXmlThatReadsBackTheSame) {
  nfe_xml::EnsureLibXml();
  // A declaration given through the layer as libxml2's parser holds it read again.
  const auto comoLida = [](const std::string& d) {
    return base::ReplaceAll(base::ReplaceAll(d, "&#38;", "&"), "&", "&#38;");
  };
  for (const std::string uri : {"urn:a<b", "urn:a&b", "urn:a&amp;b", "urn:a&#38;b", "urn:a\tb\nc\rd",
                                "urn:\"a\"&'b'", "urn:a>b<c&d\"e", "urn:\"a\"", "urn:&#38"}) {
    SCOPED_TRACE(ComoAtributo(uri));
    TDUDeXmlDocument lido;
    lido.LoadFromXml("<r xmlns=\"" + ComoAtributo(uri) + "\" xmlns:p=\"" + ComoAtributo(uri) +
                     "2\"><p:e a=\"1\"/><f xmlns:q=\"" + ComoAtributo(uri) + "3\"><q:g/></f></r>");
    // As libxml2's parser holds it.
    const std::string lida = base::ReplaceAll(uri, "&", "&#38;");
    EXPECT_EQ(Declaracoes(lido.Root()),
              (std::vector<std::string>{"=" + lida, "p=" + lida + "2", "q=" + lida + "3"}));
    TDUDeXmlDocument feito("r", uri, "p");
    TDUDeXmlNode* e = feito.Root()->AddChild("e", uri + "2");
    e->SetNamespace(uri + "3", "q");
    feito.Root()->AddChild("f")->Namespaces().Add("urn:x", "s")->SetContent(uri + "4");
    for (TDUDeXmlDocument* doc : {&lido, &feito}) {
      std::vector<std::string> declaradas = Declaracoes(doc->Root());
      if (doc == &feito) {
        for (std::string& d : declaradas) d = comoLida(d);
      }
      for (const int opcoes : kOpcoes) {
        SCOPED_TRACE(opcoes);
        doc->SetSaveOptions(opcoes);
        const std::string xml = doc->Xml();
        TDUDeXmlDocument relido;
        ASSERT_NO_THROW(relido.LoadFromXml(xml)) << xml;
        EXPECT_EQ(Declaracoes(relido.Root()), declaradas) << xml;
      }
      // An element taken on its own declares what it declares, and what it uses from
      // above.
      for (const TDUDeXmlNode* filho : doc->Root()->Childrens()) {
        TDUDeXmlDocument sozinho;
        ASSERT_NO_THROW(sozinho.LoadFromXml(filho->OuterXml())) << filho->OuterXml();
        for (const TDUDeXmlNamespace* ns : filho->Namespaces()) {
          EXPECT_THAT(Declaracoes(sozinho.Root()), ::testing::Contains(comoLida(ns->Prefixo() + "=" + ns->Content())))
              << filho->OuterXml();
        }
      }
    }
  }
  // Written and read again, a document keeps its URIs.
  TDUDeXmlDocument doc("r", "urn:a<b&c");
  (void)doc.Xml();
  EXPECT_EQ(doc.Root()->Namespaces()[0]->Content(), "urn:a<b&c");
}

}  // namespace
