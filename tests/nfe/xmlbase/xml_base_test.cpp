/*
 * Tests the reading helpers of DUDeXmlBase. ObterConteudoTag converts an element's text according
 * to a TDUDeTipoCampo and can be answered first by a hook. LerCNPJCPF, ObterConteudoAtributo and
 * LerSignature are covered too, along with TSignature's GerarXML, Assign and Clear. Every read
 * parses a small document through TDUDeXmlDocument, and the Read helper wraps content as the
 * single child of a root so that one call checks one conversion. The signature tests write a
 * signature and read it back, so the writer and the reader must agree on element names.
 */
#include "nfe/xmlbase/xml_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "nfe/xml/xml_document.h"

namespace {

using TC = TDUDeTipoCampo;

// A document whose root holds the given children markup.
struct Doc {
  TDUDeXmlDocument doc;
  // Parsing happens in the constructor, so a malformed string fails before any test step runs.
  explicit Doc(const std::string& xml) { doc.LoadFromXml(xml); }
  TDUDeXmlNode* Root() { return doc.Root(); }
  TDUDeXmlNode* Child(const std::string& name) { return doc.Root()->Childrens().FindAnyNs(name); }
};

// float_is_int sets the node's flag that reads a decimal as an integer with implied places: "1234"
// with tcDe2 gives 12.34, and "5" with tcDe10 gives 0.0000000005.
Variant Read(const std::string& content, TC tipo, bool float_is_int = false) {
  Doc d("<r><v>" + content + "</v></r>");
  TDUDeXmlNode* v = d.Child("v");
  v->SetFloatIsIntString(float_is_int);
  return DUDeXmlBase::ObterConteudoTag(v, tipo);
}

// Integer types drop every non-digit character, the sign included, so "-5" reads 5 and " 1.234 "
// reads 1234. A value that does not fit the type reads 0 instead of raising: eleven nines overflow
// tcInt, and twenty digits overflow tcInt64.
TEST(ObterConteudoTag, IntegersKeepOnlyTheirDigits) {
  struct Case {
    std::string content;
    TC tipo;
    long long expected;
  } cases[] = {
      {" 1.234 ", TC::tcInt, 1234},
      {"-5", TC::tcInt, 5},
      {"+1,0", TC::tcInt, 10},
      {"abc", TC::tcInt, 0},
      {"", TC::tcInt, 0},
      {"99999999999", TC::tcInt, 0},  // does not fit 32 bits
      {"99999999999", TC::tcInt64, 99999999999LL},
      {"99999999999999999999", TC::tcInt64, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Read(c.content, c.tipo).AsInt64(), c.expected);
  }
}

// When both separators are present, the later one is the decimal separator, so "1.234,56" and
// "1,234.56" both give 1234.56. When only points appear, the last point separates, so "1.000.000"
// reads as 1000.0. Under float_is_int a text that has a separator is not an integer and reads 0.
TEST(ObterConteudoTag, DecimalsAcceptEitherSeparatorAndThousandMarks) {
  struct Case {
    std::string content;
    TC tipo;
    bool float_is_int;
    double expected;
  } cases[] = {
      {"1.234,56", TC::tcDe2, false, 1234.56},
      {"1,234.56", TC::tcDe2, false, 1234.56},
      {"10,5", TC::tcDe2, false, 10.5},
      {"-3.25", TC::tcDe4, false, -3.25},
      {"1.000.000", TC::tcDe2, false, 1000.000},  // the last point is the separator
      {"abc", TC::tcDe2, false, 0},
      {"", TC::tcDe2, false, 0},
      {"1234", TC::tcDe2, true, 12.34},
      {"5", TC::tcDe2, true, 0.05},
      {"5", TC::tcDe10, true, 0.0000000005},
      {"-150", TC::tcDe1, true, -15.0},
      {"1.5", TC::tcDe2, true, 0},  // not an integer with implied decimals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_DOUBLE_EQ(Read(c.content, c.tipo, c.float_is_int).AsDouble(), c.expected);
  }
}

// A timezone offset or a fraction of seconds after the time is dropped, not applied. An all-zero
// date, "0" and empty text read as 0. The CFe, Vcto, USA and Bol types each read their own fixed
// order and layout of day, month and year.
TEST(ObterConteudoTag, DatesAndTimes) {
  const base::TDateTime dia = base::EncodeDate(2022, 5, 27);
  struct Case {
    std::string content;
    TC tipo;
    base::TDateTime expected;
  } cases[] = {
      {"2022-05-27", TC::tcDat, dia},
      {"2022-05-27T08:52:04-03:00", TC::tcDat, dia + base::EncodeTime(8, 52, 4)},  // offset ignored
      {"2022-05-27T08:52:04.123Z", TC::tcDatHor, dia + base::EncodeTime(8, 52, 4)},
      {"2022-05-27 08:52", TC::tcDatHor, dia + base::EncodeTime(8, 52, 0)},
      {"2022/05/27", TC::tcDat, dia},
      {"20220527", TC::tcDatCFe, dia},
      {"20220527085204", TC::tcDatHorCFe, dia + base::EncodeTime(8, 52, 4)},
      {"27/05/2022", TC::tcDatVcto, dia},
      {"05/27/2022", TC::tcDatUSA, dia},
      {"27052022", TC::tcDatBol, dia},
      {"0000-00-00", TC::tcDat, 0},
      {"0", TC::tcDat, 0},
      {"", TC::tcDatHor, 0},
      {"08:52", TC::tcHor, base::EncodeTime(8, 52, 0)},
      {"08:52:04", TC::tcHor, base::EncodeTime(8, 52, 4)},
      {"085204", TC::tcHorCFe, base::EncodeTime(8, 52, 4)},
      {"", TC::tcHor, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_DOUBLE_EQ(Read(c.content, c.tipo).AsDateTime(), c.expected);
  }
}

// Unlike numbers, text that cannot form a valid date or time raises EConvertError instead of
// reading 0; month 13, hour 25 and day 32 are examples.
TEST(ObterConteudoTag, UnreadableDatesAndTimesRaise) {
  struct Case {
    std::string content;
    TC tipo;
  } cases[] = {
      {"2022-13-01", TC::tcDat}, {"ontem", TC::tcDat},     {"2022-05-27T25:00:00", TC::tcDatHor},
      {"ab:cd", TC::tcHor},      {"32052022", TC::tcDatBol}, {"xx/05/2022", TC::tcDatVcto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_THROW(Read(c.content, c.tipo), base::EConvertError);
  }
}

// Text is trimmed at both ends while inner double blanks stay. tcBool, like NormalizarBooleano,
// takes only "true" in any case, so "1" is false. A null node gives an empty value, which reads as
// "" or 0.
TEST(ObterConteudoTag, TextsBooleansAndNil) {
  EXPECT_EQ(Read("  texto com  blanks \n", TC::tcStr).AsString(), "texto com  blanks");
  EXPECT_TRUE(Read("TRUE", TC::tcBool).AsBoolean());
  EXPECT_FALSE(Read("1", TC::tcBool).AsBoolean());
  EXPECT_TRUE(Read("true", TC::tcBoolStr).AsBoolean());
  EXPECT_EQ(DUDeXmlBase::ObterConteudoTag(nullptr, TC::tcStr).AsString(), "");
  EXPECT_EQ(DUDeXmlBase::ObterConteudoTag(nullptr, TC::tcInt).AsInt64(), 0);
}

// The message names the element between angle brackets and ends with its raw content; 99 is cast
// only to get a type outside the enumeration.
TEST(ObterConteudoTag, TypeOutsideTheEnumerationRaisesWithNodeNameAndContent) {
  Doc d("<r><vProd>12</vProd></r>");
  try {
    DUDeXmlBase::ObterConteudoTag(d.Child("vProd"), static_cast<TC>(99));
    FAIL() << "no exception";
  } catch (const base::Exception& e) {
    EXPECT_EQ(e.Message(), "Node <vProd> com conteúdo inválido. 12");
  }
}

// The hook runs before the built-in conversion and wins only when it sets tratado. For "7" it
// leaves tratado false, so normal reading gives 7. The hook is a shared global, so it is reset at
// the end; otherwise later tests would still go through it.
TEST(ObterConteudoTag, HookAnswersFirstWhenItHandles) {
  DUDeXmlBase::ObterConteudoTagHook = [](TDUDeXmlNode*, TC tipo, const std::string& conteudo, bool& tratado,
                                         Variant& valor) {
    if (tipo == TC::tcInt && conteudo == "x") {
      tratado = true;
      valor = 42;
    }
  };
  EXPECT_EQ(Read("x", TC::tcInt).AsInt64(), 42);
  EXPECT_EQ(Read("7", TC::tcInt).AsInt64(), 7);
  DUDeXmlBase::ObterConteudoTagHook = nullptr;
}

// CNPJ is returned trimmed when it is not blank. A blank CNPJ falls back to CPF, and a root with
// neither gives "".
TEST(LerCNPJCPF, TakesCnpjElseCpf) {
  Doc a("<emit><CNPJ> 12345678000195 </CNPJ><CPF>11144477735</CPF></emit>");
  EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(a.Root()), "12345678000195");
  Doc b("<emit><CNPJ>  </CNPJ><CPF>11144477735</CPF></emit>");
  EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(b.Root()), "11144477735");
  Doc c("<emit><xNome>x</xNome></emit>");
  EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(c.Root()), "");
  // The lookup is by qualified name: a prefixed CNPJ is someone else's element.
  Doc d("<emit xmlns:x='urn:x'><x:CNPJ>1</x:CNPJ><CPF>2</CPF></emit>");
  EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(d.Root()), "2");
  EXPECT_EQ(DUDeXmlBase::LerCNPJCPF(nullptr), "");
}

// The attribute value is trimmed at both ends, and a null attribute gives "".
TEST(ObterConteudoAtributo, TrimmedValueOrEmpty) {
  Doc d("<r versao=' 4.00 '/>");
  EXPECT_EQ(DUDeXmlBase::ObterConteudoAtributo(d.Root()->Attributes().GetItem("versao")), "4.00");
  EXPECT_EQ(DUDeXmlBase::ObterConteudoAtributo(nullptr), "");
}

// {p} stands for the element prefix with its colon, and {c} for the colon and prefix in the xmlns
// attribute, so one template gives both the default-namespace form and the prefixed form.
constexpr const char* kSignature =
    "<{p}Signature xmlns{c}=\"http://www.w3.org/2000/09/xmldsig#\"><{p}SignedInfo>"
    "<{p}Reference URI=\"#NFe123\"><{p}DigestValue> dig= </{p}DigestValue></{p}Reference></{p}SignedInfo>"
    "<{p}SignatureValue>sig=</{p}SignatureValue>"
    "<{p}KeyInfo><{p}X509Data><{p}X509Certificate>cert</{p}X509Certificate></{p}X509Data></{p}KeyInfo>"
    "</{p}Signature>";

// With "ds", {p} becomes "ds:" and {c} becomes ":ds", so the root reads <ds:Signature
// xmlns:ds=...>. With an empty prefix both placeholders vanish. Each loop keeps replacing until no
// placeholder is left.
std::string SignatureXml(const std::string& prefix) {
  std::string s = kSignature;
  const std::string p = prefix.empty() ? "" : prefix + ":";
  const std::string c = prefix.empty() ? "" : ":" + prefix;
  for (std::size_t i; (i = s.find("{p}")) != std::string::npos;) s.replace(i, 3, p);
  for (std::size_t i; (i = s.find("{c}")) != std::string::npos;) s.replace(i, 3, c);
  return s;
}

// Signature parts are found whether or not they carry a prefix, and DigestValue is trimmed.
// IdSignature is not read, so the value set beforehand stays.
TEST(LerSignature, ReadsPlainAndPrefixedSignatures) {
  for (const std::string prefix : {"", "ds"}) {
    SCOPED_TRACE(prefix);
    Doc d(SignatureXml(prefix));
    TSignature s;
    s.IdSignature = " Id=\"kept\"";
    DUDeXmlBase::LerSignature(d.Root(), s);
    EXPECT_EQ(s.URI, "#NFe123");
    EXPECT_EQ(s.DigestValue, "dig=");
    EXPECT_EQ(s.SignatureValue, "sig=");
    EXPECT_EQ(s.X509Certificate, "cert");
    EXPECT_EQ(s.IdSignature, " Id=\"kept\"");
  }
}

// Missing parts overwrite earlier values with "", as URI and X509Certificate show. An empty
// SignedInfo or X509Data does not fail, and a null node leaves the structure untouched.
TEST(LerSignature, MissingPartsReadEmptyWithoutFailing) {
  Doc d("<Signature><SignatureValue>sig</SignatureValue></Signature>");
  TSignature s;
  s.URI = "old";
  s.X509Certificate = "old";
  EXPECT_NO_THROW(DUDeXmlBase::LerSignature(d.Root(), s));
  EXPECT_EQ(s.URI, "");
  EXPECT_EQ(s.DigestValue, "");
  EXPECT_EQ(s.SignatureValue, "sig");
  EXPECT_EQ(s.X509Certificate, "");

  Doc e("<Signature><SignedInfo/><KeyInfo><X509Data/></KeyInfo></Signature>");
  EXPECT_NO_THROW(DUDeXmlBase::LerSignature(e.Root(), s));

  TSignature intacta;
  intacta.URI = "#x";
  DUDeXmlBase::LerSignature(nullptr, intacta);
  EXPECT_EQ(intacta.URI, "#x");
}

// An empty TSignature still writes every element, with empty texts and an empty URI. The Id texts
// are written exactly as given, which is why they start with a blank.
TEST(TSignature, GerarXMLWritesTheWholeSkeletonEvenWhenEmpty) {
  TSignature s;
  EXPECT_EQ(s.GerarXML(),
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
            "<Reference URI=\"\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");

  s.URI = "#NFe1";
  s.DigestValue = "D";
  s.SignatureValue = "S";
  s.X509Certificate = "C";
  s.IdSignature = " Id=\"A\"";
  s.IdSignatureValue = " Id=\"B\"";
  const std::string xml = s.GerarXML();
  // IdSignature follows the namespace inside the root tag, and IdSignatureValue goes into the
  // SignatureValue tag.
  EXPECT_NE(xml.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"A\">"), std::string::npos);
  EXPECT_NE(xml.find("<Reference URI=\"#NFe1\">"), std::string::npos);
  EXPECT_NE(xml.find("<SignatureValue Id=\"B\">S</SignatureValue>"), std::string::npos);

  // What it writes reads back.
  TDUDeXmlDocument doc;
  doc.LoadFromXml(xml);
  TSignature lida;
  DUDeXmlBase::LerSignature(doc.Root(), lida);
  EXPECT_EQ(lida.URI, "#NFe1");
  EXPECT_EQ(lida.DigestValue, "D");
  EXPECT_EQ(lida.SignatureValue, "S");
  EXPECT_EQ(lida.X509Certificate, "C");

  // Assign copies every field that GerarXML writes, both Id texts included, so the copy produces
  // the same XML. Clear brings it back to the output of a fresh TSignature.
  TSignature copia;
  copia.Assign(s);
  EXPECT_EQ(copia.GerarXML(), xml);
  copia.Clear();
  EXPECT_EQ(copia.GerarXML(), TSignature().GerarXML());
}

}  // namespace
