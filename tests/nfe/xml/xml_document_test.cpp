/*
 * Tests for TDUDeXmlDocument, the layer of document, node, attribute and namespace objects over a
 * libxml2 tree, and for nfe_xml's parser helpers. They cover parsing from text, files and streams;
 * serialising under save options; lookups by name; keeping the lists in step with the tree; and
 * moving nodes between parents and documents, including after the source document is destroyed.
 * Node pointers taken from Root, Childrens or CreateElement are used long after they were
 * obtained, which relies on each wrapper object staying valid while its node lives. Some tests
 * change libxml2's process-wide parser defaults through RAII classes that restore them on
 * destruction, so each such object must end before the tests that expect the defaults.
 */
#include "nfe/xml/xml_document.h"

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "nfe/xml/xml_parse.h"
#include "nfe/xmlbase/xml_base.h"
#include "support/pasta_temporaria.h"

namespace {

// The NFe and XML-DSig namespace URIs, used both to build trees and to write the texts to parse.
constexpr const char* kNFeNs = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDsNs = "http://www.w3.org/2000/09/xmldsig#";

// The folder comes from a macro the build defines, so the sample files are found wherever the
// tests run.
std::filesystem::path DataDir() { return std::filesystem::path(NFCE_TEST_DATA_DIR); }

// Returns the message of an XML-layer exception, or "<no exception>" when fn returns normally. Any
// other exception type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EDUDeXmlException& e) {
    return e.Message();
  }
  return "<no exception>";
}

TEST(XmlDocument, NewDocumentSerialisesWithDefaultAndWriterOptions) {
  TDUDeXmlDocument doc("NFe", kNFeNs, "");
  doc.Root()->AddChild("infNFe")->AddChild("vazio");
  // The default options give a declaration, two-space indentation and self-closed empty elements,
  // as the text below shows.
  EXPECT_EQ(doc.SaveOptions(), XML_SAVE_FORMAT | XML_SAVE_AS_XML);
  EXPECT_EQ(doc.Xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
            "  <infNFe>\n"
            "    <vazio/>\n"
            "  </infNFe>\n"
            "</NFe>\n");

  // Without XML_SAVE_FORMAT nothing is indented, NO_EMPTY writes an end tag for an empty element,
  // and the output still ends in a newline.
  doc.SetSaveOptions(XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
  EXPECT_EQ(doc.Xml(), "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><vazio></vazio></infNFe></NFe>\n");
}

TEST(XmlDocument, DocumentWithoutNameHasNoRoot) {
  TDUDeXmlDocument doc;
  EXPECT_EQ(doc.Root(), nullptr);
  // SetRoot attaches an element made by CreateElement, and Clear leaves the document with no root
  // again.
  doc.SetRoot(doc.CreateElement("raiz"));
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->Name(), "raiz");
  doc.Clear();
  EXPECT_EQ(doc.Root(), nullptr);
}

TEST(XmlDocument, PrefixedSignatureIsFoundByLocalNameOnly) {
  // Built through the layer, and parsed from text where the prefix is a declared one.
  TDUDeXmlDocument built("NFe", kNFeNs);
  // The same two children are built through the layer here and parsed from text below, and the
  // loop holds both trees to the same answers.
  built.Root()->AddChild("Signature", kDsNs);
  built.Root()->AddChild("ds:Signature", kDsNs, "ds");

  TDUDeXmlDocument parsed;
  parsed.LoadFromXml(std::string("<NFe xmlns=\"") + kNFeNs + "\" xmlns:ds=\"" + kDsNs +
                     "\"><Signature/><ds:Signature/></NFe>");

  for (TDUDeXmlDocument* doc : {&built, &parsed}) {
    TDUDeXMLNodeList& children = doc->Root()->Childrens();
    ASSERT_EQ(children.Count(), 2);
    EXPECT_EQ(children[1]->Name(), "ds:Signature");
    EXPECT_EQ(children[1]->LocalName(), "Signature");
    // Find and FindAll compare the whole written name, prefix included, while the AnyNs forms
    // compare only the local name. None of them matches part of a name.
    EXPECT_EQ(children.Find("Signature"), children[0]);
    EXPECT_EQ(children.FindAll("Signature").size(), 1u);
    EXPECT_EQ(children.FindAnyNs("Signature"), children[0]);
    EXPECT_EQ(children.FindAllAnyNs("Signature"), (TDUDeXmlNodeArray{children[0], children[1]}));
    EXPECT_EQ(children.FindAnyNs("ignatur"), nullptr);
    EXPECT_EQ(doc->Root()->LocalName(), "NFe");
  }
}

// A processing instruction carries its target as its name, and a comment, a text or a
// CDATA section a name of its own: each lookup by name finds the element of that name
// alone, as libxml2 reads the document, whatever comes before it or is named like it.
TEST(XmlDocument, OnlyElementsAreFoundByName) {
  // Each document has a root holding three children: the node under test, the plain element and
  // its prefixed twin. A text with escaped markup parses to a single text node.
  const struct Caso {
    const char* nome;
    const char* antes;  // before <cStat>217</cStat>
    const char* procurado;
  } casos[] = {
      {"instrução de processamento com o nome", "<?cStat 100?>", "cStat"},
      {"comentário que traz o elemento", "<!--<cStat>100</cStat>-->", "cStat"},
      {"CDATA que traz o elemento", "<![CDATA[<cStat>100</cStat>]]>", "cStat"},
      {"texto que traz o elemento", "&lt;cStat&gt;100&lt;/cStat&gt;", "cStat"},
      {"instrução de processamento chamada text", "<?text 100?>", "text"},
      {"comentário diante do elemento comment", "<!--100-->", "comment"},
      {"texto diante do elemento text", "100", "text"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string procurado = c.procurado;
    TDUDeXmlDocument doc;
    doc.LoadFromXml("<r xmlns:p=\"urn:p\">" + std::string(c.antes) + "<" + procurado + ">217</" + procurado +
                    "><p:" + procurado + ">300</p:" + procurado + "></r>");
    const TDUDeXMLNodeList& filhos = doc.Root()->Childrens();
    ASSERT_EQ(filhos.Count(), 3);
    TDUDeXmlNode* elemento = filhos[1];
    TDUDeXmlNode* prefixado = filhos[2];
    EXPECT_EQ(filhos.Find(procurado), elemento);
    EXPECT_EQ(filhos.FindAll(procurado), (TDUDeXmlNodeArray{elemento}));
    EXPECT_EQ(filhos.Find("p:" + procurado), prefixado);
    EXPECT_EQ(filhos.FindAnyNs(procurado), elemento);
    EXPECT_EQ(filhos.FindAllAnyNs(procurado), (TDUDeXmlNodeArray{elemento, prefixado}));
    EXPECT_EQ(elemento->Content(), "217");
  }
}

// The readers of the document layer look up by name: a CNPJ, a CPF or a signature's
// part named by a processing instruction, or written in a comment or a CDATA section,
// is not read.
TEST(XmlDocument, ReadersOfTheLayerReadElementsOnly) {
  // Only the element CPF must be read, since every CNPJ and CPF before it sits in a processing
  // instruction, a comment or a CDATA section.
  for (const std::string antes : {"<?CNPJ 1?><?CPF 2?>", "<!--<CNPJ>1</CNPJ>--><!--<CPF>2</CPF>-->",
                                  "<![CDATA[<CNPJ>1</CNPJ><CPF>2</CPF>]]>"}) {
    SCOPED_TRACE(antes);
    TDUDeXmlDocument emit;
    emit.LoadFromXml("<emit>" + antes + "<CPF>11144477735</CPF></emit>");
    EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(emit.Root()), "11144477735");
  }
  for (const std::string antes : {"<?SignatureValue 1?><?DigestValue 2?>",
                                  "<!--<SignatureValue>1</SignatureValue><DigestValue>2</DigestValue>-->",
                                  "<![CDATA[<SignatureValue>1</SignatureValue>]]>"}) {
    SCOPED_TRACE(antes);
    TDUDeXmlDocument assinatura;
    // The decoys appear both inside Reference and beside SignatureValue, so each value read must
    // come from the element alone.
    assinatura.LoadFromXml("<Signature><SignedInfo><Reference URI=\"#a\">" + antes +
                           "<DigestValue>dv</DigestValue></Reference></SignedInfo>" + antes +
                           "<SignatureValue>sv</SignatureValue></Signature>");
    TSignature lida;
    DUDeXmlBase::LerSignature(assinatura.Root(), lida);
    EXPECT_EQ(lida.URI, "#a");
    EXPECT_EQ(lida.DigestValue, "dv");
    EXPECT_EQ(lida.SignatureValue, "sv");
  }
}

TEST(XmlDocument, ContentSetterAddsTextOrCData) {
  TDUDeXmlDocument doc("r");
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  TDUDeXmlNode* cdata = doc.Root()->AddChild("qrCode");
  // A value that is exactly one CDATA section becomes a CDATA child, and Content gives its text
  // without the markers.
  cdata->SetContent("<![CDATA[abc&<d>]]>");
  ASSERT_EQ(cdata->Childrens().Count(), 1);
  EXPECT_EQ(cdata->Childrens()[0]->NodeType(), ntCData);
  EXPECT_EQ(cdata->Content(), "abc&<d>");

  // Plain text is character data: markup and entity references are not read.
  TDUDeXmlNode* text = doc.Root()->AddChild("xNome");
  // Plain text is taken literally, so "&amp;" is stored as five characters and written back as
  // "&amp;amp;".
  text->SetContent("A & B <c> &amp;");
  EXPECT_EQ(text->Content(), "A & B <c> &amp;");
  EXPECT_EQ(text->OuterXml(), "<xNome>A &amp; B &lt;c&gt; &amp;amp;</xNome>");
  EXPECT_EQ(doc.Root()->InnerXml(), "<qrCode><![CDATA[abc&<d>]]></qrCode><xNome>A &amp; B &lt;c&gt; &amp;amp;</xNome>");
}

TEST(XmlDocument, AccentedTextRoundTripsAndStrayBytesReadAsWindows1252) {
  const std::string accented = "Ação de São João — ü ñ €";
  TDUDeXmlDocument doc("r");
  doc.Root()->AddChild("xNome")->SetContent(accented);
  doc.Root()->SetAttribute("obs", accented);
  const std::string xml = doc.Xml();
  // The serialiser writes accented characters as UTF-8 bytes rather than numeric character
  // references, so the text can be searched for as written.
  EXPECT_NE(xml.find(accented), std::string::npos) << "written as UTF-8, not as character references";
  EXPECT_NE(doc.Root()->OuterXml().find(accented), std::string::npos);

  TDUDeXmlDocument back;
  back.LoadFromXml(xml);
  EXPECT_EQ(back.Root()->Childrens().FindAnyNs("xNome")->Content(), accented);
  EXPECT_EQ(back.Root()->Attributes().GetItem("obs")->Content(), accented);

  // "Ação" in Windows-1252: bytes that are not UTF-8.
  TDUDeXmlNode* legacy = doc.Root()->AddChild("legado");
  // These bytes are not valid UTF-8, so SetContent reads them as Windows-1252 and stores the UTF-8
  // form, which then survives a save and a reload.
  legacy->SetContent("A\xE7\xE3o");
  EXPECT_EQ(legacy->Content(), "Ação");
  TDUDeXmlDocument again;
  again.LoadFromXml(doc.Xml());
  EXPECT_EQ(again.Root()->Childrens().Find("legado")->Content(), "Ação");
}

TEST(XmlDocument, LoadReplacesTreeOrKeepsItOnParseError) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<a><b>1</b><c x=\"2\">3</c><!--n--></a>");
  // The pointer is kept to prove below that failed loads leave the very same root object in place.
  TDUDeXmlNode* root = doc.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "a");
  ASSERT_EQ(root->Childrens().Count(), 3);
  EXPECT_EQ(root->Childrens()[1]->Attributes().GetItem("x")->Content(), "2");
  EXPECT_EQ(root->Childrens()[2]->NodeType(), ntComment);

  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"<a><b></a>", "Premature end of data in tag"},
      {"nada", "Start tag expected"},
      {"<a>&naodefinida;</a>", "Entity 'naodefinida' not defined"},
      {"", "Document is empty"},
  };
  for (const Case& c : cases) {
    // The messages are libxml2's own, passed through inside the exception, so each case checks
    // only a distinctive part.
    const std::string message = ErrorOf([&] { doc.LoadFromXml(c.text); });
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.text << " gave: " << message;
    EXPECT_EQ(doc.Root(), root) << "the previous tree stays";
    EXPECT_EQ(doc.Root()->Childrens().Count(), 3);
  }

  // Loading again without Clear releases the old tree (checked by the sanitizer).
  doc.LoadFromXml("<z><y/></z>");
  EXPECT_EQ(doc.Root()->Name(), "z");
  EXPECT_EQ(doc.Root()->Childrens().Count(), 1);
}

TEST(XmlDocument, EachParseErrorReportsItsOwnMessage) {
  // A stale record from an earlier failure must not stand in for the current one.
  TDUDeXmlDocument doc;
  // Two different failures in a row must give two different messages, each naming its own cause.
  const std::string first = ErrorOf([&] { doc.LoadFromXml("<a><b></a>"); });
  const std::string second = ErrorOf([&] { doc.LoadFromXml("<a x='1' x='2'/>"); });
  EXPECT_NE(first, second);
  EXPECT_NE(second.find("Attribute x redefined"), std::string::npos) << second;

  // A record that holds no error, or no text, never gives an empty message.
  xmlError empty{};
  // LastErrorMessage returns the fallback for a null record, for a zeroed one, and for one with a
  // code but no text, so a caller never shows an empty message.
  EXPECT_EQ(nfe_xml::LastErrorMessage(&empty, "reserva"), "reserva");
  EXPECT_EQ(nfe_xml::LastErrorMessage(nullptr, "reserva"), "reserva");
  xmlError noText{};
  noText.code = XML_ERR_INTERNAL_ERROR;
  EXPECT_EQ(nfe_xml::LastErrorMessage(&noText, "reserva"), "reserva");
}

// A name that is not a qualified name (two colons, a colon not followed by a name) is
// kept whole by the parser, colons and all, as a local name: moved under a prefix it
// would be written as a name no parser reads. The load refuses it with the parser's
// message and keeps the tree it had, and the streaming read calls it invalid. A
// qualified name loads, one of an undeclared prefix too, and is written as read.
TEST(XmlDocument, NamesThatAreNotQualifiedNamesAreRefused) {
  // Each text holds a name that is not a qualified name: two colons, a prefix before a name
  // starting with a digit, or a colon with nothing after it.
  const char* const refused[] = {
      "<nfeProc xmlns=\"htt0\"><NFet2024-01-02T10:11:12-03:00Ae/></nfeProc>",
      "<a:b:c xmlns:a=\"urn:a\"/>",
      "<p:1a xmlns:p=\"urn:p\"/>",
      "<a xmlns:p=\"urn:p\" p:x:y=\"1\"/>",
      "<a b:=\"1\"/>",
  };
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<r/>");
  // Loading each of these must fail with the parser's QName message, keep the root "r", and make
  // the streaming read report Invalid.
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_NE(ErrorOf([&] { doc.LoadFromXml(text); }).find("Failed to parse QName"), std::string::npos)
        << ErrorOf([&] { doc.LoadFromXml(text); });
    EXPECT_EQ(doc.Root()->Name(), "r");
    EXPECT_EQ(nfe_xml::StreamElements(text, [](std::string_view, std::string_view) { return true; }),
              nfe_xml::StreamResult::Invalid);
  }
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  // An undeclared prefix still loads, and both texts are written back exactly as read, plus the
  // newline the serialiser always adds.
  for (const std::string text : {"<p:a/>", "<a xmlns:p=\"urn:p\" p:x=\"1\"><p:b/></a>"}) {
    SCOPED_TRACE(text);
    doc.LoadFromXml(text);
    EXPECT_EQ(doc.Xml(), text + "\n");
    EXPECT_EQ(nfe_xml::StreamElements(text, [](std::string_view, std::string_view) { return true; }),
              nfe_xml::StreamResult::Complete);
  }
}

// Simulates a library (such as an XML signer) that switches entity substitution and
// DTD loading on for the whole process, and restores the defaults afterwards.
class ProcessWideEntityExpansion {
 public:
  // Each xml... call and assignment first saves the old value, so the destructor can put every
  // default back as it was.
  ProcessWideEntityExpansion() {
    old_substitute_ = xmlSubstituteEntitiesDefault(1);
    old_load_ = xmlLoadExtDtdDefaultValue;
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
  }
  ~ProcessWideEntityExpansion() {
    xmlSubstituteEntitiesDefault(old_substitute_);
    xmlLoadExtDtdDefaultValue = old_load_;
  }

 private:
  int old_substitute_;
  int old_load_;
};

// Nested entities: every level repeats the one below ten times, so a few hundred bytes
// of declarations stand for gigabytes of text once a text read expands them.
std::string EntityBomb(const std::string& root, int levels) {
  // e0 is 10 bytes and each level holds ten references to the level below, so level n expands to
  // 10^(n+1) bytes. With 9 levels, e9 stands for 10^10 bytes, used once in an attribute and once
  // in content.
  std::string doc = "<!DOCTYPE " + root + " [<!ENTITY e0 \"0123456789\">";
  for (int i = 1; i <= levels; ++i) {
    doc += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doc += "&e" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  const std::string top = "&e" + std::to_string(levels) + ";";
  return doc + "]><" + root + " a=\"" + top + "\">" + top + "</" + root + ">";
}

// No document this system reads declares a document type, and one that does brings
// entity declarations that every text read would expand, or files and addresses it
// names: the parse refuses it at the declaration, before its internal subset is read,
// from memory or from a file, whatever another library made the process-wide defaults.
TEST(XmlDocument, DocumentTypeDeclarationsAreRefused) {
  // The secret file and the external DTD give the external-entity and DTD cases something real to
  // read if the refusal ever failed.
  nfce_teste::PastaTemporaria dir{"nfce-xml"};
  const std::filesystem::path secret = dir.Caminho() / "segredo.txt";
  base::WriteFileAtomic(secret, "SEGREDO-DO-DISCO");
  const std::filesystem::path dtd = dir.Caminho() / "externo.dtd";
  base::WriteFileAtomic(dtd, "<!ENTITY vindo \"SEGREDO-DO-DTD\">");
  const std::string uri = "file://" + secret.string();
  std::string utf16 = "\xFF\xFE";
  // The byte-order mark FF FE followed by each ASCII character and a zero byte makes a
  // little-endian UTF-16 text, so the refusal must also hold when the text is not UTF-8.
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>")) {
    utf16 += c;
    utf16 += '\0';
  }

  struct Case {
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"nested entities", EntityBomb("r", 9)},
      {"entities one level deep", EntityBomb("r", 1)},
      {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]><r>&x;</r>"},
      {"external entity in an element", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + uri + "\">]><r><n>&x;</n></r>"},
      {"external DTD", "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r>&vindo;</r>"},
      {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd.string() + "\"> %p;]><r>ok</r>"},
      {"bare declaration", "<!DOCTYPE r><r/>"},
      {"after the XML declaration and a comment",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- antes -->\n<!DOCTYPE r [<!ELEMENT r ANY>]><r/>"},
      {"internal subset never closed", "<!DOCTYPE r [<!ENTITY a \"x\"> nada disto \xFF se le"},
      {"UTF-16", utf16},
  };
  // Each case goes through LoadFromXml in both modes, LoadFromFile and StreamElements. The
  // document starts with the root "anterior" to show that a refused load keeps the tree it had.
  auto check = [&](const char* when) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(when) + ", " + c.name);
      TDUDeXmlDocument doc("anterior");
      EXPECT_EQ(ErrorOf([&] { doc.LoadFromXml(c.xml); }), nfe_xml::kDocTypeRefused);
      EXPECT_EQ(ErrorOf([&] { doc.LoadFromXml(c.xml, true); }), nfe_xml::kDocTypeRefused);
      ASSERT_NE(doc.Root(), nullptr);
      EXPECT_EQ(doc.Root()->Name(), "anterior");
      const std::filesystem::path file = dir.Caminho() / "doc.xml";
      base::WriteFileAtomic(file, c.xml);
      EXPECT_EQ(ErrorOf([&] { doc.LoadFromFile(file); }), nfe_xml::kDocTypeRefused);
      // The streaming read stops at the declaration too, before any element.
      int elements = 0;
      // The callback counts every start tag it gets. A count of zero proves the read stopped at
      // the declaration, before the root element.
      EXPECT_EQ(nfe_xml::StreamElements(c.xml, [&](std::string_view, std::string_view) { return ++elements > 0; }),
                nfe_xml::StreamResult::Invalid);
      EXPECT_EQ(elements, 0);
    }
  };
  check("with libxml2's own defaults");
  {
    ProcessWideEntityExpansion expansion;
    check("after another library switched expansion on");
  }

  // The words alone, in text that declares nothing, are text like any other.
  TDUDeXmlDocument doc;
  // A CDATA section or a comment that merely holds the words is accepted. Content returns the
  // CDATA text and leaves out the comment.
  doc.LoadFromXml("<r><![CDATA[<!DOCTYPE r>]]><!-- <!DOCTYPE r> --></r>");
  EXPECT_EQ(doc.Root()->Content(), "<!DOCTYPE r>");
}

// Other process-wide parser defaults a library may change: dropping blank text,
// validating against a DTD, pedantic warnings.
class ProcessWideParserDefaults {
 public:
  // xmlKeepBlanksDefault and xmlPedanticParserDefault return the previous setting, which the
  // destructor passes back to restore it.
  ProcessWideParserDefaults() {
    old_blanks_ = xmlKeepBlanksDefault(0);
    old_pedantic_ = xmlPedanticParserDefault(1);
    old_validate_ = xmlDoValidityCheckingDefaultValue;
    xmlDoValidityCheckingDefaultValue = 1;
  }
  ~ProcessWideParserDefaults() {
    xmlKeepBlanksDefault(old_blanks_);
    xmlPedanticParserDefault(old_pedantic_);
    xmlDoValidityCheckingDefaultValue = old_validate_;
  }

 private:
  int old_blanks_;
  int old_pedantic_;
  int old_validate_;
};

// The streaming read hands over the start tags in document order with their namespace,
// whatever prefix writes it; text, comments and CDATA sections hand over nothing; it
// stops when asked, and says when the text is not well-formed.
TEST(StreamElements, StartTagsInOrderUntilStoppedOrInvalid) {
  // The comment, the CDATA section and the escaped text each hold something shaped like a tag, and
  // none of them may reach the callback.
  const std::string xml =
      "<?xml version=\"1.0\"?><a xmlns=\"urn:a\"><!-- <c/> --><b:b xmlns:b=\"urn:b\"><![CDATA[<d/>]]>&lt;e/&gt;"
      "</b:b><f/></a>";
  std::vector<std::string> seen;
  // The callback is given the local name and the namespace URI, and it stops the read by returning
  // false, here at "b".
  const auto record = [&](std::string_view name, std::string_view ns) {
    seen.push_back(std::string(name) + "@" + std::string(ns));
    return name != "b";
  };
  EXPECT_EQ(nfe_xml::StreamElements(xml, record), nfe_xml::StreamResult::Stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"a@urn:a", "b@urn:b"}));
  seen.clear();
  // Wrapping record with "|| true" records every tag and never stops, so the read goes on to the
  // end and reports Complete.
  EXPECT_EQ(nfe_xml::StreamElements(xml, [&](std::string_view n, std::string_view ns) { return record(n, ns) || true; }),
            nfe_xml::StreamResult::Complete);
  EXPECT_EQ(seen, (std::vector<std::string>{"a@urn:a", "b@urn:b", "f@urn:a"}));
  seen.clear();
  // Tags read before the mismatched end tag are still passed on; the read then reports Invalid.
  // Elements without a namespace come with an empty URI.
  EXPECT_EQ(nfe_xml::StreamElements("<a><g/></b>", [&](std::string_view n, std::string_view ns) { return record(n, ns) || true; }),
            nfe_xml::StreamResult::Invalid);
  EXPECT_EQ(seen, (std::vector<std::string>{"a@", "g@"}));
  EXPECT_EQ(nfe_xml::StreamElements("", record), nfe_xml::StreamResult::Invalid);
}

TEST(XmlDocument, ProcessWideDefaultsDoNotChangeWhatIsParsed) {
  // Blank text between elements is part of a signed document's digest: it must stay.
  const char* docs[] = {
      "<a> <b/>\n <c>x</c> </a>",
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n  <infNFe Id=\"NFe1\"/>\n</NFe>",
  };
  for (const char* text : docs) {
    // The expected text is taken under libxml2's own defaults, before the changed defaults below
    // exist.
    TDUDeXmlDocument plain;
    plain.LoadFromXml(text);
    const std::string expected = plain.Xml();
    const int children = plain.Root()->Childrens().Count();

    // Built after the baseline parse and destroyed at the end of each pass, so the next document's
    // baseline is again parsed under the defaults.
    ProcessWideParserDefaults changed;
    TDUDeXmlDocument doc;
    doc.LoadFromXml(text);
    EXPECT_EQ(doc.Root()->Childrens().Count(), children) << text;
    EXPECT_EQ(doc.Xml(), expected) << text;
  }
  // A declared element content, which validation would use to drop blank text, is
  // refused with its declaration.
  ProcessWideParserDefaults changed;
  TDUDeXmlDocument doc;
  EXPECT_EQ(ErrorOf([&] { doc.LoadFromXml("<!DOCTYPE a [<!ELEMENT a (b)*><!ELEMENT b EMPTY>]><a> <b/> </a>"); }),
            nfe_xml::kDocTypeRefused);
}

TEST(XmlDocument, GetNextChildCyclesThroughChildren) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<a><b/><c/><d/></a>");
  TDUDeXmlNode* n = nullptr;
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    // After the last child, GetNextChild returns false and sets n to null, and the next call
    // starts again at the first child, hence "bcd|b".
    if (doc.Root()->GetNextChild(n)) {
      seen += n->Name();
    } else {
      EXPECT_EQ(n, nullptr);
      seen += "|";
    }
  }
  EXPECT_EQ(seen, "bcd|b");

  TDUDeXmlAttribute* a = nullptr;
  // With no attributes and no namespace declarations, the first call already returns false.
  EXPECT_FALSE(doc.Root()->GetNextAttribute(a));
  TDUDeXmlNamespace* ns = nullptr;
  EXPECT_FALSE(doc.Root()->GetNextNamespace(ns));
}

TEST(XmlDocument, SettingAnAttributeTwiceKeepsOneObject) {
  TDUDeXmlDocument doc("infNFe");
  TDUDeXmlNode* n = doc.Root();
  n->SetAttribute("versao", "3.10");
  n->SetAttribute("Id", "NFe1");
  // Setting an existing name changes the value on the same object and keeps its place, so versao
  // is still written first.
  n->SetAttribute("versao", "4.00");
  ASSERT_EQ(n->Attributes().Count(), 2);
  EXPECT_EQ(n->Attributes().GetItem("versao")->Content(), "4.00");
  EXPECT_EQ(n->OuterXml(), "<infNFe versao=\"4.00\" Id=\"NFe1\"/>");

  // Removing the first attribute leaves the other object valid.
  n->Attributes().Remove(n->Attributes().GetItem("versao"));
  ASSERT_EQ(n->Attributes().Count(), 1);
  EXPECT_EQ(n->Attributes()[0]->Content(), "NFe1");
  // Renaming and setting content act on the remaining object, and the double quote is escaped in
  // the output.
  n->Attributes()[0]->SetName("ID");
  n->Attributes()[0]->SetContent("x\"y");
  EXPECT_EQ(n->OuterXml(), "<infNFe ID=\"x&quot;y\"/>");

  n->SetAttribute("a", "1");
  // Renaming to a name the element already has, or to an empty name, throws; so does SetAttribute
  // with an empty name.
  EXPECT_EQ(ErrorOf([&] { n->Attributes().GetItem("a")->SetName("ID"); }), "Erro ao adicionar atributo");
  EXPECT_EQ(ErrorOf([&] { n->Attributes().GetItem("a")->SetName(""); }), "O nome do atributo não pode ser vazio.");
  EXPECT_EQ(ErrorOf([&] { n->SetAttribute("", "1"); }), "O nome do atributo não pode ser vazio.");
}

TEST(XmlDocument, AppendingTextNextToTextKeepsEveryObjectValid) {
  // libxml2's own append would merge the second text into the first and free it.
  TDUDeXmlDocument source;
  source.LoadFromXml("<s>dois</s>");
  TDUDeXmlNode* loose = source.Root()->Childrens()[0];

  TDUDeXmlDocument doc("r");
  TDUDeXmlNode* r = doc.Root();
  r->SetContent("um ");
  TDUDeXmlNode* first = r->Childrens()[0];
  // The text child is moved out of the other document. Both text objects must stay valid, which is
  // why they are checked one by one afterwards.
  r->AppendChild(loose);
  EXPECT_EQ(source.Root()->Childrens().Count(), 0) << "moved, not shared";
  ASSERT_EQ(r->Childrens().Count(), 2);
  EXPECT_EQ(first->Content(), "um ");
  EXPECT_EQ(loose->Content(), "dois");
  EXPECT_EQ(loose->Document(), &doc);
  EXPECT_EQ(r->Content(), "um dois");

  // After SetText the content reads "doistres": the earlier text "um " is gone and the new text
  // follows the moved one.
  r->SetText("tres");
  EXPECT_EQ(r->Content(), "doistres");
  r->Childrens().Remove(loose);
  EXPECT_EQ(r->Content(), "tres");
  EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>tres</r>\n");
}

TEST(XmlDocument, MovingNodesBetweenParentsAndDocuments) {
  auto source = std::make_unique<TDUDeXmlDocument>();
  source->LoadFromXml(std::string("<a xmlns:ds=\"") + kDsNs + "\"><ds:Signature><ds:SignedInfo/></ds:Signature><b/></a>");
  TDUDeXmlNode* sig = source->Root()->Childrens()[0];

  TDUDeXmlDocument target("NFe");
  target.SetSaveOptions(XML_SAVE_NO_DECL);
  // The element keeps the prefix it was parsed with. After the source document is destroyed, the
  // output declares ds on the element itself.
  target.Root()->AppendChild(sig);
  // The source document and the declaration the moved element used go away.
  source.reset();
  EXPECT_EQ(sig->Name(), "ds:Signature");
  EXPECT_EQ(target.Xml(), std::string("<NFe><ds:Signature xmlns:ds=\"") + kDsNs +
                              "\"><ds:SignedInfo/></ds:Signature></NFe>\n");

  // Within one tree: appending to another parent moves the object.
  TDUDeXmlNode* a = target.Root()->AddChild("a");
  TDUDeXmlNode* b = target.Root()->AddChild("b");
  b->AppendChild(a);
  EXPECT_EQ(target.Root()->Childrens().Count(), 2);
  EXPECT_EQ(b->Childrens()[0], a);
  // A null child is accepted and adds nothing, as the serialised text below still shows only the
  // moved element.
  target.Root()->AppendChild(nullptr);

  // Never into itself or below itself.
  EXPECT_EQ(ErrorOf([&] { a->AppendChild(b); }), "Um nó não pode ser anexado a si mesmo nem a um descendente.");
  EXPECT_EQ(ErrorOf([&] { b->AppendChild(b); }), "Um nó não pode ser anexado a si mesmo nem a um descendente.");

  // A descendant of the root made root: the old root goes, the new one stays whole.
  target.SetRoot(a);
  // a is now root. The old root NFe, with the signature and b, is freed, so the output holds a
  // alone.
  EXPECT_EQ(target.Root(), a);
  EXPECT_EQ(target.Xml(), "<a/>\n");
}

TEST(XmlDocument, XmlPrefixedAttributesOutliveTheirFirstDocument) {
  // xml:lang refers to a declaration that every libxml2 document keeps for itself.
  auto make = [](TDUDeXmlDocument& doc) {
    TDUDeXmlNode* p = doc.CreateElement("p");
    p->SetAttribute("xml:lang", "pt-BR");
    return p;
  };
  const std::string expected = "<novo><p xml:lang=\"pt-BR\"/></novo>\n";

  TDUDeXmlDocument reloaded("velho");
  TDUDeXmlNode* pending = make(reloaded);
  // The element was made before this load replaced the tree, and its attribute must still
  // serialise after it is appended to the new root.
  reloaded.LoadFromXml("<novo/>");
  reloaded.SetSaveOptions(XML_SAVE_NO_DECL);
  reloaded.Root()->AppendChild(pending);
  EXPECT_EQ(reloaded.Xml(), expected);

  auto source = std::make_unique<TDUDeXmlDocument>();
  TDUDeXmlNode* moved = make(*source);
  TDUDeXmlNode* asRoot = make(*source);
  TDUDeXmlDocument target("novo");
  target.SetSaveOptions(XML_SAVE_NO_DECL);
  target.Root()->AppendChild(moved);
  TDUDeXmlDocument other;
  other.SetSaveOptions(XML_SAVE_NO_DECL);
  other.SetRoot(asRoot);
  // The source document goes after its elements were moved, one as a child and one as a root, and
  // the attribute is still read afterwards.
  source.reset();
  EXPECT_EQ(target.Xml(), expected);
  EXPECT_EQ(other.Xml(), "<p xml:lang=\"pt-BR\"/>\n");
  EXPECT_EQ(moved->Attributes().GetItem("xml:lang")->Content(), "pt-BR");
}

TEST(XmlDocument, ListRemovalAndUnknownItems) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<a><b/><c/><d/></a>");
  TDUDeXMLNodeList& list = doc.Root()->Childrens();
  TDUDeXmlNode* d = list[2];
  // Removing the middle item shifts the later ones down, so d moves from index 2 to index 1.
  list.Remove(list[1]);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], d);
  EXPECT_EQ(doc.Root()->OuterXml(), "<a><b/><d/></a>");

  TDUDeXmlNode* stranger = doc.CreateElement("e");
  // An element made but not attached is in no list, so removing it throws. Deleting it by hand
  // before its document goes is allowed.
  EXPECT_EQ(ErrorOf([&] { list.Remove(stranger); }), "Item não se encontra na lista.");
  delete stranger;
  // GetItem throws for an index equal to Count.
  EXPECT_THROW(list.GetItem(2), base::EArgumentOutOfRangeException);

  // Deleting a child object directly also takes it out of its list.
  delete list[0];
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(doc.Root()->OuterXml(), "<a><d/></a>");
}

TEST(XmlDocument, NamespaceDeclarations) {
  TDUDeXmlDocument doc("r");
  TDUDeXmlNode* r = doc.Root();
  // A blank URI is refused. The prefix " " is taken as empty, so it declares the default
  // namespace, and a second default on the same element is refused.
  EXPECT_EQ(ErrorOf([&] { r->SetNamespace("  ", ""); }), "Erro Namespace não pode ser vazio ou nulo");
  r->SetNamespace(kNFeNs, " ");
  EXPECT_EQ(ErrorOf([&] { r->SetNamespace("urn:outro", ""); }), "Erro ao adicionar namespace");
  ASSERT_EQ(r->Namespaces().Count(), 1);
  EXPECT_EQ(r->Namespaces()[0]->Prefixo(), "");
  EXPECT_EQ(r->Namespaces()[0]->Content(), kNFeNs);

  // Add makes the declaration the element's own: its name now carries the prefix.
  TDUDeXmlNode* s = r->AddChild("Signature");
  TDUDeXmlNamespace* ds = s->Namespaces().Add(kDsNs, "ds");
  EXPECT_EQ(s->Name(), "ds:Signature");
  ds->SetPrefixo("sig");
  EXPECT_EQ(s->OuterXml(), std::string("<sig:Signature xmlns:sig=\"") + kDsNs + "\"/>");
  ds->SetContent("urn:novo");
  EXPECT_EQ(s->OuterXml(), "<sig:Signature xmlns:sig=\"urn:novo\"/>");
  EXPECT_EQ(ErrorOf([&] { ds->SetContent(""); }), "Erro Namespace não pode ser vazio ou nulo");

  // Removing a declaration that is still in use leaves no node pointing at it; the
  // element is then in the default namespace of its parent, which OuterXml declares.
  s->Namespaces().Remove(ds);
  EXPECT_EQ(s->Namespaces().Count(), 0);
  EXPECT_EQ(s->OuterXml(), std::string("<Signature xmlns=\"") + kNFeNs + "\"/>");
}

TEST(XmlDocument, RemovingParsedDeclarationInUse) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml(std::string("<ds:Signature xmlns:ds=\"") + kDsNs + "\" ds:a=\"1\"><ds:X/></ds:Signature>");
  // The element and its prefixed attribute and child all lose the prefix, and no declaration of it
  // is left in the output.
  doc.Root()->Namespaces().Remove(doc.Root()->Namespaces()[0]);
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  EXPECT_EQ(doc.Xml(), "<Signature a=\"1\"><X/></Signature>\n");
}

TEST(XmlDocument, ImportXmlCopiesElementsOnly) {
  TDUDeXmlDocument doc("r");
  // Only the fragment's elements are copied; the leading text and the comment are dropped. Each
  // element keeps its own namespace declaration.
  doc.Root()->ImportXml("texto<a x=\"1\">um</a><!--c--><b xmlns=\"urn:b\"><c/></b>");
  TDUDeXMLNodeList& list = doc.Root()->Childrens();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->OuterXml(), "<a x=\"1\">um</a>");
  EXPECT_EQ(list[1]->OuterXml(), "<b xmlns=\"urn:b\"><c/></b>");
  EXPECT_EQ(list[1]->Childrens().Count(), 1);

  // An empty fragment adds nothing. A fragment that fails to parse throws and leaves the children
  // as they were.
  doc.Root()->ImportXml("");
  EXPECT_FALSE(ErrorOf([&] { doc.Root()->ImportXml("<a>"); }).empty());
  EXPECT_EQ(list.Count(), 2) << "a fragment that does not parse changes nothing";
}

TEST(XmlDocument, UnattachedElementsSurviveALoadAndDieWithTheDocument) {
  TDUDeXmlDocument doc("velho");
  // An unattached element belongs to the document, survives LoadFromXml replacing the tree, and
  // can be attached to the new root.
  TDUDeXmlNode* pending = doc.CreateElement("pendente");
  pending->SetContent("x");
  doc.LoadFromXml("<novo/>");
  doc.Root()->AppendChild(pending);
  EXPECT_EQ(doc.Root()->OuterXml(), "<novo><pendente>x</pendente></novo>");
  // Never attached: freed with the document (checked by the leak sanitizer).
  doc.CreateElement("esquecido");
}

TEST(XmlDocument, NodeErrorsAndTypedReads) {
  TDUDeXmlDocument doc("r");
  // Constructing a node wrapper without a document or without a libxml2 node throws.
  EXPECT_EQ(ErrorOf([] { TDUDeXmlNode n(nullptr, nullptr); }), "XmlDocument não pode ser nulo.");
  EXPECT_EQ(ErrorOf([&] { TDUDeXmlNode n(&doc, nullptr); }), "XmlNode não pode ser nulo.");
  EXPECT_EQ(ErrorOf([&] { doc.Root()->SetName(""); }), "O nome do nó não pode ser vazio.");
  doc.Root()->SetName("novo");
  EXPECT_EQ(doc.Root()->Name(), "novo");

  TDUDeXmlNode* n = doc.Root()->AddChild("n");
  n->SetContent("42");
  EXPECT_EQ(n->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(n->AsDouble(), 42.0);
  TDUDeXmlNode* d = doc.Root()->AddChild("d");
  d->SetContent("2024-02-29");
  // AsDate takes a format string, here year-month-day, and a leap day parses.
  EXPECT_DOUBLE_EQ(d->AsDate("yyyy-mm-dd"), base::EncodeDate(2024, 2, 29));
  TDUDeXmlNode* bad = doc.Root()->AddChild("x");
  // A comma and a trailing letter make the text fail every typed read, each with a conversion
  // error.
  bad->SetContent("4,2x");
  EXPECT_THROW(bad->AsInteger(), base::EConvertError);
  EXPECT_THROW(bad->AsDouble(), base::EConvertError);
  EXPECT_THROW(bad->AsDate("yyyy-mm-dd"), base::EConvertError);
  EXPECT_FALSE(n->FloatIsIntString());
}

TEST(XmlDocument, FilesAndStreams) {
  nfce_teste::PastaTemporaria dir{"nfce-xml"};
  TDUDeXmlDocument doc("NFe", kNFeNs);
  doc.Root()->AddChild("xNome")->SetContent("Padaria São José");
  const std::filesystem::path file = dir.Caminho() / "nota.xml";
  // Written and read back through a file, then through streams, the text must come back unchanged.
  doc.SaveToFile(file);

  TDUDeXmlDocument back;
  back.LoadFromFile(file);
  EXPECT_EQ(back.Xml(), doc.Xml());

  std::ostringstream out;
  doc.SaveToStream(out);
  std::istringstream in(out.str());
  TDUDeXmlDocument viaStream;
  viaStream.LoadFromStream(in);
  EXPECT_EQ(viaStream.Root()->Childrens().FindAnyNs("xNome")->Content(), "Padaria São José");

  // A missing file throws and leaves the tree from the earlier load, whose root is still NFe.
  EXPECT_NE(ErrorOf([&] { back.LoadFromFile(dir.Caminho() / "nao-existe.xml"); }), "<no exception>");
  EXPECT_EQ(back.Root()->Name(), "NFe");
  // Saving into a folder that does not exist throws instead of writing elsewhere.
  EXPECT_NE(ErrorOf([&] { doc.SaveToFile(dir.Caminho() / "sem-pasta" / "x.xml"); }), "<no exception>");
}

TEST(XmlDocument, RealSamplesLoadAndSerialiseAgain) {
  struct Case {
    const char* file;
    const char* root;
  };
  // A null root skips the root-name check for that sample; the NFe is then found as the root or as
  // its child.
  const Case cases[] = {
      {"35180834128745000152550010000476861118934859-nfe.xml", "nfeProc"},
      {"42220575277525000178550030000292481295366801-procNFe.xml", "nfeProc"},
      {"nfce_com_qrcode.xml", "NFe"},
      {"nfe_reforma_tributaria.xml", nullptr},
  };
  for (const Case& c : cases) {
    TDUDeXmlDocument doc;
    doc.LoadFromFile(DataDir() / "samples" / c.file);
    if (c.root) {
      EXPECT_EQ(doc.Root()->LocalName(), c.root) << c.file;
    }
    TDUDeXmlNode* nfe = doc.Root()->LocalName() == "NFe" ? doc.Root() : doc.Root()->Childrens().FindAnyNs("NFe");
    ASSERT_NE(nfe, nullptr) << c.file;
    ASSERT_NE(nfe->Childrens().FindAnyNs("infNFe"), nullptr) << c.file;
    EXPECT_EQ(nfe->Childrens().FindAnyNs("infNFe")->Attributes().GetItem("versao")->Content(), "4.00") << c.file;

    TDUDeXmlDocument again;
    // Serialising, reparsing and serialising again must give the same text, so nothing is lost or
    // added across a cycle.
    again.LoadFromXml(doc.Xml());
    EXPECT_EQ(again.Xml(), doc.Xml()) << c.file;
  }
}

}  // namespace

namespace {

// In this process document the NFe inherits its namespace from nfeProc, and the line break and
// indentation inside ide are part of the data.
const std::string kNfeProc = std::string("<nfeProc xmlns=\"") + kNFeNs + "\" versao=\"4.00\"><NFe><infNFe Id=\"NFe1\">" +
                             "<ide>\n  <cUF>35</cUF>\n</ide></infNFe></NFe><protNFe/></nfeProc>";
// The same NFe declaring the namespace itself: what the NFe must look like once it is taken out of
// nfeProc.
const std::string kNFeOwn = std::string("<NFe xmlns=\"") + kNFeNs + "\"><infNFe Id=\"NFe1\"><ide>\n  <cUF>35</cUF>\n</ide></infNFe></NFe>";

}  // namespace

TEST(XmlDocument, DescendantMadeRootKeepsWhatItInherited) {
  // The old root, and the declaration the NFe used, are freed by the switch.
  TDUDeXmlDocument doc;
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  doc.LoadFromXml(kNfeProc);
  TDUDeXmlNode* nfe = doc.Root()->Childrens().Find("NFe");
  ASSERT_NE(nfe, nullptr);
  // The NFe becomes root, the old root is freed, and the namespace it inherited is declared on the
  // NFe itself.
  doc.SetRoot(nfe);
  EXPECT_EQ(doc.Root(), nfe);
  EXPECT_EQ(doc.Xml(), kNFeOwn + "\n");
  EXPECT_EQ(nfe->Childrens()[0]->Attributes().GetItem("Id")->Content(), "NFe1");
}

TEST(XmlDocument, MovedElementKeepsItsDefaultNamespaceWithoutAPrefix) {
  const std::string envi = std::string("<enviNFe xmlns=\"") + kNFeNs + "\">";
  struct Case {
    const char* name;
    std::function<std::string(TDUDeXmlNode* nfe)> move;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"OuterXml where it stands", [](TDUDeXmlNode* nfe) { return nfe->OuterXml(); }, kNFeOwn},
      {"into an element without namespace, source gone",
       [](TDUDeXmlNode* nfe) {
         TDUDeXmlDocument target("lote");
         target.SetSaveOptions(XML_SAVE_NO_DECL);
         target.Root()->AppendChild(nfe);
         return target.Xml();
       },
       "<lote>" + kNFeOwn + "</lote>\n"},
      {"into an enviNFe parsed elsewhere",
       [&](TDUDeXmlNode* nfe) {
         // The expected text drops the NFe's own declaration, because the parent declares the same
         // default namespace. substr(0, 4) keeps "<NFe", and skipping 4 + 8 + strlen(ns) + 1
         // passes over " xmlns=\"" (8 characters), the URI and the closing quote.
         TDUDeXmlDocument target;
         target.SetSaveOptions(XML_SAVE_NO_DECL);
         target.LoadFromXml(envi + "<idLote>1</idLote></enviNFe>");
         target.Root()->AppendChild(nfe);
         return target.Xml();
       },
       envi + "<idLote>1</idLote>" + kNFeOwn.substr(0, 4) + kNFeOwn.substr(4 + 8 + std::strlen(kNFeNs) + 1) +
           "</enviNFe>\n"},
      {"out, then on into an enviNFe built here",
       [](TDUDeXmlNode* nfe) {
         // The NFe is moved twice, first into a document destroyed when the lambda returns and
         // then into a built enviNFe, and it keeps its own declaration there.
         TDUDeXmlDocument middle("lote");
         middle.Root()->AppendChild(nfe);
         TDUDeXmlDocument target("enviNFe", kNFeNs);
         target.SetSaveOptions(XML_SAVE_NO_DECL);
         target.Root()->AppendChild(nfe);
         return target.Xml();
       },
       std::string("<enviNFe xmlns=\"") + kNFeNs + "\">" + kNFeOwn + "</enviNFe>\n"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh source, since each move takes the NFe out of the tree it was in.
    auto source = std::make_unique<TDUDeXmlDocument>();
    source->LoadFromXml(kNfeProc);
    TDUDeXmlNode* nfe = source->Root()->Childrens().Find("NFe");
    ASSERT_NE(nfe, nullptr);
    const std::string out = c.move(nfe);
    EXPECT_EQ(out, c.expected) << c.name;
    // The output must hold no "default" anywhere, so the namespace is never written under an
    // invented prefix.
    EXPECT_EQ(out.find("default"), std::string::npos) << c.name;
  }
}

TEST(XmlDocument, ChildrenOfABuiltElementDeclareTheNamespaceTheyInheritWhenTakenOut) {
  TDUDeXmlDocument doc("NFe", kNFeNs);
  TDUDeXmlNode* inf = doc.Root()->AddChild("infNFe");
  inf->AddChild("ide");
  // A child built under a namespaced root inherits the namespace. Its OuterXml, and its copy after
  // a move into a root with no namespace, declare it on the child itself.
  EXPECT_EQ(inf->OuterXml(), std::string("<infNFe xmlns=\"") + kNFeNs + "\"><ide/></infNFe>");
  TDUDeXmlDocument other("lote");
  other.SetSaveOptions(XML_SAVE_NO_DECL);
  other.Root()->AppendChild(inf);
  EXPECT_EQ(other.Xml(), std::string("<lote><infNFe xmlns=\"") + kNFeNs + "\"><ide/></infNFe></lote>\n");
}

TEST(XmlDocument, ContentThatMerelyHoldsACDataSectionIsText) {
  struct Case {
    std::string value;
    std::string content;
    TDUDeXmlNodeType child;
  };
  // Only a value that is one CDATA section from start to end becomes a CDATA node. Any other
  // value, even one containing the markers, is stored and read back as plain text.
  const std::vector<Case> cases = {
      {"<![CDATA[abc]]>", "abc", ntCData},
      {"obs: <![CDATA[x]]> fim", "obs: <![CDATA[x]]> fim", ntText},
      {"<![CDATA[sem fim", "<![CDATA[sem fim", ntText},
      {"<![CDATA[a]]>b<![CDATA[c]]>", "<![CDATA[a]]>b<![CDATA[c]]>", ntText},
  };
  for (const Case& c : cases) {
    TDUDeXmlDocument doc("obs");
    doc.Root()->SetContent(c.value);
    EXPECT_EQ(doc.Root()->Content(), c.content) << c.value;
    ASSERT_EQ(doc.Root()->Childrens().Count(), 1) << c.value;
    EXPECT_EQ(doc.Root()->Childrens()[0]->NodeType(), c.child) << c.value;
    TDUDeXmlDocument again;
    again.LoadFromXml(doc.Xml());
    EXPECT_EQ(again.Root()->Content(), c.content) << c.value;
  }
}

TEST(XmlDocument, ListsAreMadeWhenReachedAndStayInStep) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<r a=\"1\" xmlns:p=\"urn:p\"><x>1</x><y/><!--c--></r>");
  TDUDeXmlNode* r = doc.Root();
  // A change before the lists were read shows in them once they are.
  r->AddChild("z");
  r->SetAttribute("b", "2");
  r->SetNamespace("urn:q", "q");
  ASSERT_EQ(r->Childrens().Count(), 4);
  EXPECT_EQ(r->Childrens()[3]->Name(), "z");
  EXPECT_EQ(r->Childrens()[2]->NodeType(), ntComment);
  EXPECT_EQ(r->Attributes().Count(), 2);
  EXPECT_EQ(r->Namespaces().Count(), 2);
  TDUDeXmlNode* n = nullptr;
  ASSERT_TRUE(r->GetNextChild(n));
  EXPECT_EQ(n->Content(), "1");
  r->Childrens().Remove(r->Childrens()[1]);
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  // Namespace declarations are written before attributes, and the removed y is gone from the tree
  // as well as from the list.
  EXPECT_EQ(doc.Xml(), "<r xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" a=\"1\" b=\"2\"><x>1</x><!--c--><z/></r>\n");
}

TEST(XmlDocument, ImportIntoANodeThatCannotHoldChildrenFailsWithoutLeaking) {
  TDUDeXmlDocument doc;
  doc.LoadFromXml("<r>texto<!--c--></r>");
  for (TDUDeXmlNode* n : doc.Root()->Childrens()) {
    // A text node and a comment cannot hold children, so importing into either throws. The root
    // then takes both elements, making 2 + 2 = 4 children.
    EXPECT_EQ(ErrorOf([&] { n->ImportXml("<a/><b/>"); }), "Somente um elemento pode receber nós filhos.");
  }
  doc.Root()->ImportXml("<a/><b/>");
  EXPECT_EQ(doc.Root()->Childrens().Count(), 4);
}

// An unexpanded entity reference shares its text with the declaration the document
// owns: content set on it would free that text under the declaration.
// No parse builds one any more; code still can.
TEST(XmlDocument, AnEntityReferenceTakesNoContent) {
  TDUDeXmlDocument doc("a");
  // The reference is built through raw libxml2 calls on the document's own tree: an internal
  // subset, an entity declared in it, and a reference node wrapped for the layer.
  xmlDocPtr d = doc.XmlDocInternal();
  ASSERT_NE(xmlCreateIntSubset(d, BAD_CAST "a", nullptr, nullptr), nullptr);
  ASSERT_NE(xmlAddDocEntity(d, BAD_CAST "e", XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, BAD_CAST "x"), nullptr);
  doc.Root()->AppendChild(new TDUDeXmlNode(&doc, xmlNewReference(d, BAD_CAST "&e;")));
  doc.Root()->AddChild("b");
  TDUDeXmlNode* ref = doc.Root()->Childrens()[0];
  ASSERT_EQ(ref->NodeType(), ntEntityRef);
  for (const char* texto : {"y", "<![CDATA[z]]>"}) {
    // Both a plain value and a CDATA value are refused, and the serialised children show the
    // reference unchanged.
    EXPECT_EQ(ErrorOf([&] { ref->SetContent(texto); }), "Uma referência a entidade não recebe conteúdo.") << texto;
  }
  EXPECT_EQ(doc.Root()->InnerXml(), "&e;<b/>");
}

TEST(XmlDocument, AttributeSetAgainAfterItsPrefixWasDeclaredStaysOne) {
  TDUDeXmlDocument doc("r");
  doc.SetSaveOptions(XML_SAVE_NO_DECL);
  // The attribute is first set while no ds is declared, then again after the declaration. It must
  // stay a single attribute whose output parses again.
  doc.Root()->SetAttribute("ds:a", "1");
  doc.Root()->SetNamespace(kDsNs, "ds");
  doc.Root()->SetAttribute("ds:a", "2");
  EXPECT_EQ(doc.Root()->Attributes().Count(), 1);
  const std::string xml = doc.Xml();
  EXPECT_EQ(xml, std::string("<r xmlns:ds=\"") + kDsNs + "\" ds:a=\"2\"/>\n");
  TDUDeXmlDocument again;
  EXPECT_NO_THROW(again.LoadFromXml(xml));
}

TEST(XmlDocument, DroppingIndentationKeepsEveryValue) {
  struct Caso {
    const char* xml;
    const char* semRecuo;  // the root as written after a load that drops the indentation
  };
  const Caso casos[] = {
      {"<a>\n  <b>1</b>\n  <c>  </c>\n  <d> x </d>\n  <e/>\n</a>", "<a><b>1</b><c>  </c><d> x </d><e/></a>"},
      {"<a xml:space=\"preserve\">\n  <b/>\n</a>", "<a xml:space=\"preserve\">\n  <b/>\n</a>"},
      {"<a>\r\n\t<b>x<i>y</i> z</b>\r\n</a>", "<a><b>x<i>y</i> z</b></a>"},
  };
  for (const Caso& c : casos) {
    TDUDeXmlDocument comRecuo;
    comRecuo.LoadFromXml(c.xml);
    // Parsers turn CRLF into LF, so the expected original drops every CR.
    std::string original = c.xml;
    std::erase(original, '\r');
    EXPECT_EQ(comRecuo.Root()->OuterXml(), original) << "kept by default";
    TDUDeXmlDocument semRecuo;
    // With the second argument true, text made only of indentation between elements is dropped.
    // Blank-only content of a leaf element, text inside mixed content, and everything under
    // xml:space="preserve" stay.
    semRecuo.LoadFromXml(c.xml, true);
    EXPECT_EQ(semRecuo.Root()->OuterXml(), c.semRecuo) << c.xml;
  }
}
