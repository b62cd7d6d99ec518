/*
 * Tests TDUDeXmlWriter, mostly AddNode: whether it emits an element for a given field type,
 * occurrence and size bounds, how it formats numbers, dates and text, and which alerts it appends
 * to ListaDeAlertas. Writer is a minimal concrete subclass. Rodar runs table rows, giving each a
 * fresh writer whose options the row may change first, and compares both the serialised element
 * and the alerts. Later tests cover the CNPJ and CPF helpers, GerarSignature and the reader's
 * loading of files and streams.
 */
#include "nfe/xmlbase/xml_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/files.h"
#include "support/pasta_temporaria.h"

namespace {

using TC = TDUDeTipoCampo;
using Alertas = std::vector<std::string>;

// Only the abstract parts are filled in: GerarXml does nothing and CreateOptions returns
// default-constructed options, so the tests see the base writer's behaviour.
class Writer : public TDUDeXmlWriter {
 public:
  bool GerarXml() override { return true; }

 protected:
  std::unique_ptr<TDUDeXmlWriterOptions> CreateOptions() override {
    return std::make_unique<TDUDeXmlWriterOptions>();
  }
};

// The element as the writer's document serialises it; "(none)" for no element.
std::string Xml(Writer& w, TDUDeXmlNode* node) {
  // A null node means AddNode chose to write nothing, and it is shown as "(none)" so that rows can
  // expect that result.
  if (!node) return "(none)";
  w.Document().SetRoot(node);
  // Trailing CR and LF added by the serialiser are stripped, so expected strings need no line end.
  std::string xml = w.Document().Xml();
  while (!xml.empty() && (xml.back() == '\n' || xml.back() == '\r')) xml.pop_back();
  return xml;
}

// Builds an alert in the default layout: %TAGNIVEL% stays as a literal placeholder, then come
// id/tag, the description in parentheses, the message and a closing point.
std::string Alerta(const std::string& id, const std::string& tag, const std::string& descricao,
                   const std::string& msg) {
  return "TAG:%TAGNIVEL% ID:" + id + "/" + tag + "(" + descricao + ") - " + msg + ".";
}

// One fixed date, plus a moment on it whose hour, minute and second are all single-digit and
// different, so the zero-padding of each part shows in every format.
const base::TDateTime kDia = base::EncodeDate(2024, 1, 31);
const base::TDateTime kMomento = kDia + base::EncodeTime(8, 5, 9);

// opcoes, parse and atributo default to no option change, parsed text and no attribute, so most
// rows list only the type, bounds, occurrence, value and expected results.
struct Caso {
  const char* nome;
  TC tipo;
  int minimo, maximo, ocorrencia;
  Variant valor;
  std::string esperado;
  Alertas alertas;
  std::function<void(TDUDeXmlWriterOptions&)> opcoes = nullptr;
  bool parse = true;
  std::string atributo = "";
};

void Rodar(const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Writer w;
    if (c.opcoes) c.opcoes(w.Opcoes());
    // The id and tag carry blanks on both sides, while the expected output and alerts use them
    // trimmed, which shows that AddNode trims both.
    TDUDeXmlNode* n = w.AddNode(c.tipo, " ID1 ", " tag ", static_cast<std::int16_t>(c.minimo),
                                static_cast<std::int16_t>(c.maximo), static_cast<std::int16_t>(c.ocorrencia), c.valor,
                                "Descr", c.parse, c.atributo);
    EXPECT_EQ(Xml(w, n), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// Gives the single alert a row expects, using id ID1, tag "tag" and description Descr.
Alertas Um(const std::string& msg) { return {Alerta("ID1", "tag", "Descr", msg)}; }

// Occurrence 0 makes a field optional, so an empty or zero value gives no element. Occurrence 1
// makes it mandatory: an empty element is written with a "Nenhum valor informado" alert, unless
// the minimum is 0. A negative occurrence writes nothing even when there is a value. A false
// boolean counts as a value. An integer that fails to convert, or exceeds 32 bits under tcInt,
// becomes 0. Integers and numeric texts are zero-padded to the minimum, so 7 with minimum 3 gives
// 007. With SomenteValidar the checks still run and alert, but no element is returned.
TEST(AddNode, OccurrenceAndEmptiness) {
  Rodar({
      {"optional empty text", TC::tcStr, 1, 60, 0, "  ", "(none)", {}},
      {"mandatory empty text", TC::tcStr, 1, 60, 1, "", "<tag></tag>", Um("Nenhum valor informado")},
      {"mandatory empty, minimum 0", TC::tcStr, 0, 60, 1, "", "<tag></tag>", {}},
      {"negative occurrence", TC::tcEsp, 14, 14, -1, "abc", "(none)", {}},
      {"mandatory integer 0", TC::tcInt, 1, 3, 1, 0, "<tag>0</tag>", {}},
      {"optional integer 0", TC::tcInt, 1, 3, 0, 0, "(none)", {}},
      {"integer not converting", TC::tcInt, 1, 3, 1, "abc", "<tag>0</tag>", {}},
      {"integer padded to minimum", TC::tcInt, 3, 3, 1, 7, "<tag>007</tag>", {}},
      {"integer beyond 32 bits", TC::tcInt, 1, 11, 1, 9999999999LL, "<tag>0</tag>", {}},
      {"int64", TC::tcInt64, 1, 11, 1, 9999999999LL, "<tag>9999999999</tag>", {}},
      {"numeric text padded", TC::tcNumStr, 4, 4, 1, " 12 ", "<tag>0012</tag>", {}},
      {"numeric text empty optional", TC::tcNumStr, 4, 4, 0, "", "(none)", {}},
      {"optional decimal 0", TC::tcDe2, 1, 15, 0, 0.0, "(none)", {}},
      {"mandatory decimal 0", TC::tcDe2, 1, 15, 1, 0.0, "<tag>0.00</tag>", {}},
      {"decimal not a number", TC::tcDe2, 1, 15, 1, "abc", "<tag>0.00</tag>", {}},
      {"boolean false is never empty", TC::tcBool, 1, 5, 0, false, "<tag>false</tag>", {}},
      {"zero date optional", TC::tcDat, 10, 10, 0, 0.0, "(none)", {}},
      {"zero date mandatory", TC::tcDat, 10, 10, 1, 0.0, "<tag></tag>", Um("Nenhum valor informado")},
      {"zero time optional", TC::tcHor, 8, 8, 0, 0.0, "(none)", {}},
      {"only check", TC::tcStr, 1, 2, 1, "abc", "(none)", Um("Tamanho maior que o máximo permitido [abc]"),
       [](TDUDeXmlWriterOptions& o) { o.SomenteValidar = true; }},
  });
}

TEST(AddNode, SizesAndTypeAlerts) {
  const std::string longo(61, 'x');
  Rodar({
      {"61 chars over 60", TC::tcStr, 1, 60, 1, longo, "<tag>" + longo + "</tag>",
       Um("Tamanho maior que o máximo permitido [" + longo + "]")},
      {"one char under 2: no alert", TC::tcStr, 2, 60, 1, "A", "<tag>A</tag>", {}},
      {"two chars under 3", TC::tcStr, 3, 60, 1, "AB", "<tag>AB</tag>",
       Um("Tamanho menor que o mínimo permitido [AB]")},
      {"sizes count characters, not bytes", TC::tcStr, 1, 4, 1, "Ação", "<tag>Acao</tag>", {}},
      {"size before the filter", TC::tcStr, 1, 3, 1, "a  b", "<tag>a b</tag>",
       Um("Tamanho maior que o máximo permitido [a  b]")},
      {"tcEsp not digits", TC::tcEsp, 1, 14, 1, "12a", "<tag>12a</tag>", Um("Conteúdo inválido")},
      {"tcEsp empty mandatory", TC::tcEsp, 1, 14, 1, "", "<tag></tag>",
       {Alerta("ID1", "tag", "Descr", "Conteúdo inválido"), Alerta("ID1", "tag", "Descr", "Nenhum valor informado")}},
      {"decimal too long (the separator counts)", TC::tcDe2, 1, 4, 1, 123.45, "<tag>123.45</tag>",
       Um("Tamanho maior que o máximo permitido [123.45]")},
      {"decimal fits once widened", TC::tcDe2, 1, 5, 1, 123.45, "<tag>123.45</tag>", {}},
      {"decimal padded to widened minimum", TC::tcDe2, 5, 15, 1, 1.5, "<tag>001.50</tag>", {}},
  });
}

TEST(AddNode, DecimalsRoundHalfAwayFromZeroOnTheExactValue) {
  auto virgula = [](TDUDeXmlWriterOptions& o) { o.DecimalChar = ','; };
  auto suprimir = [](TDUDeXmlWriterOptions& o) { o.SuprimirDecimais = true; };
  Rodar({
      // The doubles nearest these values lie just below the half.
      {"1.005", TC::tcDe2, 1, 15, 1, 1.005, "<tag>1.01</tag>", {}},
      {"2.675", TC::tcDe2, 1, 15, 1, 2.675, "<tag>2.68</tag>", {}},
      {"1.115", TC::tcDe2, 1, 15, 1, 1.115, "<tag>1.12</tag>", {}},
      {"-1.005", TC::tcDe2, 1, 15, 1, -1.005, "<tag>-1.01</tag>", {}},
      {"1.0005 with 3", TC::tcDe3, 1, 15, 1, 1.0005, "<tag>1.001</tag>", {}},
      {"8.325 with 2", TC::tcDe2, 1, 15, 1, 8.325, "<tag>8.33</tag>", {}},
      {"Currency 0.125", TC::tcDe2, 1, 15, 1, base::Currency::FromRaw(1250), "<tag>0.13</tag>", {}},
      {"Currency 12345678901234.5678", TC::tcDe2, 1, 20, 1, base::Currency::FromRaw(123456789012345678LL),
       "<tag>12345678901234.57</tag>", {}},
      {"decimal text", TC::tcDe2, 1, 15, 1, "1.005", "<tag>1.01</tag>", {}},
      {"ten places", TC::tcDe10, 1, 20, 1, 0.1, "<tag>0.1000000000</tag>", {}},
      {"comma separator", TC::tcDe2, 1, 15, 1, 1.005, "<tag>1,01</tag>", {}, virgula},
      {"whole value without decimals", TC::tcDe2, 1, 15, 1, 15.0, "<tag>15</tag>", {}, suprimir},
      {"fraction kept when suppressing", TC::tcDe2, 1, 15, 1, 15.5, "<tag>15.50</tag>", {}, suprimir},
      {"four places", TC::tcDe4, 1, 15, 1, 0.00005, "<tag>0.0001</tag>", {}},
  });
}

// Each date or time type keeps only the parts it needs from the same moment: tcDat drops the time
// and tcHor drops the date. A date variant and a plain double give the same text. tcDe1 with
// minimum 0 yields an empty element and no alert.
TEST(AddNode, DatesTimesAndOtherFormats) {
  Rodar({
      {"tcDat", TC::tcDat, 10, 10, 1, kMomento, "<tag>2024-01-31</tag>", {}},
      {"tcDatCFe", TC::tcDatCFe, 8, 8, 1, kMomento, "<tag>20240131</tag>", {}},
      {"tcDatHor", TC::tcDatHor, 19, 19, 1, kMomento, "<tag>2024-01-31T08:05:09</tag>", {}},
      {"tcDatVcto", TC::tcDatVcto, 10, 10, 1, kMomento, "<tag>31/01/2024</tag>", {}},
      {"tcHor", TC::tcHor, 8, 8, 1, kMomento, "<tag>08:05:09</tag>", {}},
      {"tcHorCFe", TC::tcHorCFe, 6, 6, 1, kMomento, "<tag>080509</tag>", {}},
      {"tcDat from a date variant", TC::tcDat, 10, 10, 1, Variant::FromDateTime(kDia), "<tag>2024-01-31</tag>",
       {}},
      {"tcBool", TC::tcBool, 1, 5, 1, true, "<tag>true</tag>", {}},
      {"tcDe1 is not written by this writer", TC::tcDe1, 0, 15, 1, 1.5, "<tag></tag>", {}},
  });
}

// Parsed text is filtered first, with blanks collapsed, accents removed and line breaks replaced
// by the default ';', and then escaped. With parse false the text is only escaped, except that a
// CDATA section goes out as given. The attribute text "name = value" is trimmed around both name
// and value, and no attribute is written when there is no element.
TEST(AddNode, TextFilterAttributeAndPrefix) {
  Rodar({
      {"filtered and escaped", TC::tcStr, 1, 60, 1, "A&B  Ação\r\n<x>", "<tag>A&amp;B Acao;&lt;x&gt;</tag>", {}},
      {"line break text", TC::tcStr, 1, 60, 1, "a\nb", "<tag>a|b</tag>", {},
       [](TDUDeXmlWriterOptions& o) { o.QuebraLinha = "|"; }},
      {"accents and blanks kept by options", TC::tcStr, 1, 60, 1, "Ação  x", "<tag>Ação  x</tag>", {},
       [](TDUDeXmlWriterOptions& o) {
         o.RetirarAcentos = false;
         o.RetirarEspacos = false;
       }},
      {"without parse text", TC::tcStrOrig, 1, 60, 1, " A&B  ção ", "<tag> A&amp;B  ção </tag>", {}, nullptr,
       false},
      {"CDATA written as given", TC::tcStr, 1, 200, 1, "<![CDATA[http://x?a=1&b=2]]>",
       "<tag><![CDATA[http://x?a=1&b=2]]></tag>", {}, nullptr, false},
      {"attribute", TC::tcStr, 1, 60, 1, "x", "<tag versao=\"4.00\">x</tag>", {}, nullptr, true, " versao = 4.00 "},
      {"no attribute without element", TC::tcStr, 1, 60, 0, "", "(none)", {}, nullptr, true, "versao=4.00"},
  });

  // PrefixoPadrao goes in front of the tag name that AddNode creates. This node is never set as a
  // document root, and the test deletes it itself.
  Writer w;
  w.PrefixoPadrao = "ds";
  TDUDeXmlNode* n = w.AddNode(TC::tcStr, "X", "tag", 1, 5, 1, "v");
  EXPECT_EQ(n->Name(), "ds:tag");
  delete n;
}

// FormatoAlerta substitutes trimmed values for %ID%, %TAG%, %DESCRICAO% and %MSG% and leaves
// %TAGNIVEL% as it is. wAlerta with a blank message adds nothing, so the list stays at one alert.
TEST(AddNode, AlertPatternIsConfigurable) {
  Writer w;
  w.Opcoes().FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%|%TAGNIVEL%";
  delete w.AddNode(TC::tcStr, "B02", "cUF", 2, 2, 1, "", "  Código da UF  ");
  EXPECT_EQ(w.ListaDeAlertas, Alertas{"B02|cUF|Código da UF|Nenhum valor informado|%TAGNIVEL%"});
  w.wAlerta("A", "B", "C", "   ");
  EXPECT_EQ(w.ListaDeAlertas.size(), 1u);
}

// Separators are stripped, and the number of digits chooses the element: 7 or 11 digits give CPF,
// 12 or 14 give CNPJ. With preencher the digits are zero-padded to 11 or 14 before the check-digit
// test. Twelve digits without padding fail the CNPJ check and also the combined check, which gives
// a second alert with the two ids joined by '-'.
TEST(AddNodeCNPJCPF, ChoosesByLengthAndChecks) {
  struct Caso {
    const char* nome;
    std::string numero;
    bool obrigatorio, preencher;
    std::string esperado;
    Alertas alertas;
  } casos[] = {
      {"CPF", "111.444.777-35", true, true, "<CPF>11144477735</CPF>", {}},
      {"CNPJ", "11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"short CPF padded", "1444777", true, true, "<CPF>00001444777</CPF>",
       {Alerta("E03", "CPF", "CPF", "Conteúdo inválido")}},
      {"12 digits without padding", "112223330001", true, false, "<CNPJ>112223330001</CNPJ>",
       {Alerta("E02", "CNPJ", "CNPJ", "Conteúdo inválido"),
        Alerta("E02-E03", "CNPJ-CPF", "CNPJ/CPF", "Conteúdo inválido")}},
      {"12 digits padded", "222333000181", true, true, "<CNPJ>00222333000181</CNPJ>",
       {Alerta("E02", "CNPJ", "CNPJ", "Conteúdo inválido")}},
      {"empty optional", "", false, true, "(none)", {}},
      {"wrong check digit", "11222333000182", true, true, "<CNPJ>11222333000182</CNPJ>",
       {Alerta("E02", "CNPJ", "CNPJ", "Conteúdo inválido")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Writer w;
    TDUDeXmlNode* n = w.AddNodeCNPJCPF("E02", "E03", c.numero, c.obrigatorio, c.preencher);
    EXPECT_EQ(Xml(w, n), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// With 1600 an empty CNPJ gives an empty element and no alerts. With 1058 the same empty value
// gives an invalid alert, an empty alert and a second invalid alert. A valid formatted number is
// written as digits only and raises no alert.
TEST(AddNodeCNPJ, ForeignOwnerGetsAnEmptyElement) {
  Writer w;
  EXPECT_EQ(Xml(w, w.AddNodeCNPJ("F02", "", 1600, true)), "<CNPJ></CNPJ>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  Writer b;
  EXPECT_EQ(Xml(b, b.AddNodeCNPJ("F02", "11.222.333/0001-81", 1058, true)), "<CNPJ>11222333000181</CNPJ>");
  EXPECT_TRUE(b.ListaDeAlertas.empty());

  Writer v;
  EXPECT_EQ(Xml(v, v.AddNodeCNPJ("F02", "", 1058, true)), "<CNPJ></CNPJ>");
  EXPECT_EQ(v.ListaDeAlertas, (Alertas{Alerta("F02", "CNPJ", "CNPJ(MF)", "Conteúdo inválido"),
                                       Alerta("F02", "CNPJ", "CNPJ(MF)", "Nenhum valor informado"),
                                       Alerta("F02", "CNPJ", "CNPJ(MF)", "Conteúdo inválido")}));
}

// Letters are accepted in a CNPJ: they are upper-cased, separators are stripped, and the value
// passes the check digits through both AddNodeCNPJ and AddNodeCNPJCPF. Changing only the last
// digit still raises an alert.
TEST(AddNodeCNPJ, AlphanumericCnpjIsWrittenAndNotCalledInvalid) {
  const struct {
    const char* entrada;
    const char* esperado;
  } casos[] = {
      {"12ABC34501DE35", "<CNPJ>12ABC34501DE35</CNPJ>"},
      {"12.ABC.345/01DE-35", "<CNPJ>12ABC34501DE35</CNPJ>"},
      {"12abc34501de35", "<CNPJ>12ABC34501DE35</CNPJ>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    Writer w;
    EXPECT_EQ(Xml(w, w.AddNodeCNPJ("C02", c.entrada, 1058, true)), c.esperado);
    EXPECT_TRUE(w.ListaDeAlertas.empty());
    Writer d;
    EXPECT_EQ(Xml(d, d.AddNodeCNPJCPF("E02", "E03", c.entrada, true, true)), c.esperado);
    EXPECT_TRUE(d.ListaDeAlertas.empty());
  }
  // A wrong check digit is still caught.
  Writer r;
  EXPECT_EQ(Xml(r, r.AddNodeCNPJ("C02", "12ABC34501DE36", 1058, true)), "<CNPJ>12ABC34501DE36</CNPJ>");
  EXPECT_EQ(r.ListaDeAlertas, (Alertas{Alerta("C02", "CNPJ", "CNPJ(MF)", "Conteúdo inválido")}));
}

// GerarSignature builds the same skeleton as TSignature::GerarXML, but empty elements get separate
// start and end tags, and PrefixoPadrao is ignored. The node it returns is read back with
// LerSignature and then deleted by the test.
TEST(GerarSignature, BuildsTheTreeInTheDsigNamespace) {
  Writer w;
  TSignature vazia;
  EXPECT_EQ(Xml(w, w.GerarSignature(vazia)),
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">"
            "</CanonicalizationMethod>"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
            "<Reference URI=\"\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform></Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");

  TSignature s;
  s.URI = "#NFe1";
  s.DigestValue = "D=";
  s.SignatureValue = "S=";
  s.X509Certificate = "C";
  w.PrefixoPadrao = "x";  // not used for the signature
  TDUDeXmlNode* n = w.GerarSignature(s);
  TSignature lida;
  DUDeXmlBase::LerSignature(n, lida);
  EXPECT_EQ(n->Name(), "Signature");
  EXPECT_EQ(lida.URI, "#NFe1");
  EXPECT_EQ(lida.DigestValue, "D=");
  EXPECT_EQ(lida.SignatureValue, "S=");
  EXPECT_EQ(lida.X509Certificate, "C");
  delete n;
}

// Fills in only the abstract LerXml, so the base class's loading can be tested on its own.
class Reader : public TDUDeXmlReader {
 public:
  bool LerXml() override { return true; }
};

// Loading a file reads it line by line and writes every line back ending in CR LF, the last one
// included; the bytes are not decoded, and a missing file raises. Loading a stream keeps the text
// exactly. ObterConteudo is static and gives "" for a null node.
TEST(TDUDeXmlReader, LoadsFilesByLinesAndStreamsUnchanged) {
  const nfce_teste::PastaTemporaria pasta{"nfce-xmlbase-reader"};
  const std::filesystem::path& dir = pasta.Caminho();
  base::WriteFileAtomic(dir / "a.xml", "<a>\nS\xE3o\r\n</a>");
  Reader r;
  EXPECT_TRUE(r.CarregarArquivo(dir / "a.xml"));
  EXPECT_EQ(r.Arquivo, "<a>\r\nS\xE3o\r\n</a>\r\n");  // bytes not decoded
  EXPECT_THROW(r.CarregarArquivo(dir / "missing.xml"), base::Exception);

  std::istringstream in("<a>\nb</a>");
  EXPECT_TRUE(r.CarregarArquivo(in));
  EXPECT_EQ(r.Arquivo, "<a>\nb</a>");
  EXPECT_EQ(Reader::ObterConteudo(nullptr, TC::tcStr).AsString(), "");
}

}  // namespace
