/*
 * Tests for the helpers that work on raw XML text rather than a parsed tree: the signature
 * template, the search for the reference URI, the signature presence check and the isolation of
 * one element with its namespace. Further tests cover the technical-responsible hash, the padding
 * of address numbers, lookups in the municipality cache and the clock in the configured time zone.
 * The cache tests write their own file into a temporary folder per test through a fixture. The
 * time-zone test fakes the clock, and it resets the process-wide time-zone setting it changes
 * before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "nfe/util/dfe_util.h"
#include "nfe/util/ibge.h"
#include "nfe/xml/xml_document.h"
#include "support/pasta_temporaria.h"

using namespace DUDeDFeUtil;

namespace {

// A fixed 44-digit key, used only to build the Id and the expected Reference URI.
const std::string kChave = "35180834128745000152550010000476861118934859";

TEST(XmlTextoDFe, SignatureTemplate) {
  // With a non-empty URI the template gets a '#' before it. DigestValue, SignatureValue and
  // X509Certificate are left empty, for a signer to fill.
  EXPECT_EQ(MontarModeloAssinatura("NFe" + kChave, true, "", dgstSHA1, "", false),
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
            "<Reference URI=\"#NFe" + kChave + "\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
            "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");

  // An empty URI is written bare, as URI="". The two attribute texts are placed verbatim after the
  // element names, which is why each starts with a blank. With these flags the template uses the
  // exclusive canonicalisation transform and an empty KeyInfo.
  const std::string sha256 = MontarModeloAssinatura("", false, " Id=\"ass\"", dgstSHA256, " Id=\"val\"", true);
  EXPECT_EQ(sha256.rfind("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"ass\">", 0), 0u);
  EXPECT_NE(sha256.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_NE(sha256.find("xmldsig-more#rsa-sha256"), std::string::npos);
  EXPECT_NE(sha256.find("xmlenc#sha256"), std::string::npos);
  EXPECT_NE(sha256.find("<SignatureValue Id=\"val\"></SignatureValue><KeyInfo></KeyInfo>"), std::string::npos);
  EXPECT_EQ(sha256.find("c14n-20010315"), std::string::npos);
  EXPECT_NE(sha256.find("<Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\" /></Transforms>"),
            std::string::npos);
  EXPECT_NE(MontarModeloAssinatura("", false, "", dgstSHA512, "", false).find("rsa-sha512"), std::string::npos);
  // Digests other than the SHA-256 and SHA-512 ones fall back to the rsa-sha1 method.
  for (TSSLDgst other : {dgstSHA, dgstMD5, dgstMD2, dgstRMD160})
    EXPECT_NE(MontarModeloAssinatura("", false, "", other, "", false).find("xmldsig#rsa-sha1"), std::string::npos);

  // The template is well-formed XML that the document layer reads back.
  TDUDeXmlDocument doc;
  doc.LoadFromXml(MontarModeloAssinatura("x", true, "", dgstSHA1, "", false));
  // The parse also proves KeyInfo holds exactly one child, the X509Data.
  EXPECT_EQ(doc.Root()->Childrens().FindAnyNs("KeyInfo")->Childrens().Count(), 1);
}

TEST(XmlTextoDFe, ReferenceUri) {
  const std::string xml = "<NFe><infNFe versao=\"4.00\" Id=\"NFe" + kChave + "\"><ide/></infNFe></NFe>";
  // The result is the attribute value without a '#'. With empty element and attribute names, the
  // Id of infNFe is still found in this text.
  EXPECT_EQ(LocalizarURIReferencia(xml, "", ""), "NFe" + kChave);
  EXPECT_EQ(LocalizarURIReferencia(xml, "infNFe", "Id"), "NFe" + kChave);
  // An element that is absent, or present without the attribute, gives an empty string rather than
  // an error.
  EXPECT_EQ(LocalizarURIReferencia("<evento><infEvento Id=\"ID1101\"/></evento>", "infNFe", ""), "");
  EXPECT_EQ(LocalizarURIReferencia("<infNFe versao=\"4.00\">", "infNFe", ""), "");

  auto message = [](const std::string& text) {
    try {
      LocalizarURIReferencia(text, "infNFe", "Id");
    } catch (const EDUDeDFeException& e) {
      return e.Message();
    }
    return std::string("<none>");
  };
  // An attribute found without a double quote after it, or with no closing double quote, raises an
  // error instead of returning a guess.
  EXPECT_EQ(message("<infNFe Id=NFe1>"), "Não encontrei inicio do URI: aspas inicial");
  EXPECT_EQ(message("<infNFe Id=\"NFe1>"), "Não encontrei inicio do URI: aspas final");
  EXPECT_EQ(message("<infNFe Id='NFe1'/>"), "Não encontrei inicio do URI: aspas inicial") << "only double quotes";
}

TEST(XmlTextoDFe, SignaturePresence) {
  // The match is on a '<' followed by the name in any case, so a tag starting SignatureValue also
  // counts. The word as text, and a prefixed tag, do not.
  EXPECT_TRUE(XmlPossuiAssinatura("<a><Signature xmlns=\"x\"/></a>"));
  EXPECT_TRUE(XmlPossuiAssinatura("<a><SIGNATURE/></a>"));
  EXPECT_TRUE(XmlPossuiAssinatura("<a><signatureValue/></a>"));
  EXPECT_FALSE(XmlPossuiAssinatura("<a>Signature</a>"));
  EXPECT_FALSE(XmlPossuiAssinatura("<a><ds:Signature/></a>"));
}

TEST(XmlTextoDFe, IsolatingAnElementWithItsNamespace) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string nfe = "<NFe xmlns=\"" + ns + "\"><infNFe Id=\"NFe1\"><ide/></infNFe></NFe>";
  // An element that already declares the namespace is copied as written, after the XML declaration
  // the whole text began with.
  EXPECT_EQ(IsolarElementoComNamespace(decl + "<nfeProc versao=\"4.00\" xmlns=\"" + ns + "\">" + nfe +
                                           "<protNFe/></nfeProc>",
                                       "NFe", ns),
            decl + nfe);
  // An end tag may hold blanks before its '>', as XML allows.
  EXPECT_EQ(IsolarElementoComNamespace(decl + "<nfeProc versao=\"4.00\" xmlns=\"" + ns + "\">" +
                                           base::ReplaceAll(nfe, "</NFe>", "</NFe \r\n>") + "<protNFe/></nfeProc>",
                                       "NFe", ns),
            decl + nfe);
  // Input with no XML declaration gives output with none, and blanks before the end tag's '>' are
  // not copied.
  EXPECT_EQ(IsolarElementoComNamespace("<lote><NFe><infNFe/></NFe\t></lote>", "NFe", ns),
            "<NFe xmlns=\"" + ns + "\"><infNFe/></NFe>");
  // Without a declaration of its own the element gets the given one (its attributes go).
  EXPECT_EQ(IsolarElementoComNamespace("<lote><NFe a=\"1\"><infNFe/></NFe></lote>", "NFe", ns),
            "<NFe xmlns=\"" + ns + "\"><infNFe/></NFe>");
  // The name is matched without regard to case and is written as given in the call.
  EXPECT_EQ(IsolarElementoComNamespace("<lote><nfe><infNFe/></nfe></lote>", "NFe", ns),
            "<NFe xmlns=\"" + ns + "\"><infNFe/></NFe>");
  // A prefix on the element is dropped, and the given namespace is declared unprefixed.
  EXPECT_EQ(IsolarElementoComNamespace("<lote><x:NFe><infNFe/></x:NFe></lote>", "NFe", ns),
            "<NFe xmlns=\"" + ns + "\"><infNFe/></NFe>");
  // A longer name that starts with the one asked for is not a match, and no match gives an empty
  // string.
  EXPECT_EQ(IsolarElementoComNamespace("<lote><NFeX><a/></NFeX></lote>", "NFe", ns), "");
  EXPECT_EQ(IsolarElementoComNamespace(decl + "<lote/>", "NFe", ns), "");
}

TEST(XmlTextoDFe, TechnicalResponsibleHash) {
  // The published example of the technical note that introduced the hash.
  EXPECT_EQ(CalcularHashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", "41180678393592000146558900000006041028190697"),
            "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
  // Even empty inputs give 28 characters ending in '=': a 20-byte digest is six full base64 groups
  // of three bytes plus two bytes, and those two bytes fill a seventh group of four with one pad.
  const std::string outro = CalcularHashCSRT("", "");
  EXPECT_EQ(outro.size(), 28u);
  EXPECT_EQ(outro.back(), '=');
}

TEST(XmlTextoDFe, AddressNumber) {
  // With the flag set, a numeric value is trimmed and zero-padded to three digits, and non-numeric
  // text is kept. Without the flag, the value is only trimmed.
  EXPECT_EQ(AjustarNumeroEndereco(true, " 7 "), "007");
  EXPECT_EQ(AjustarNumeroEndereco(true, "12"), "012");
  EXPECT_EQ(AjustarNumeroEndereco(true, "123"), "123");
  EXPECT_EQ(AjustarNumeroEndereco(true, "S/N"), "S/N");
  EXPECT_EQ(AjustarNumeroEndereco(false, " 7"), "7");
}

// Writes DUDeIBGE.txt into a fresh temporary folder before each test. The file holds a comment
// line, a CRLF line ending, a blank line and accented names, so the reader must skip or cope with
// each.
class MunicipiosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::WriteFileAtomic(dir_ / "DUDeIBGE.txt",
                          "# codigo;municipio;uf\n"
                          "3550308;São Paulo;SP\r\n"
                          "4202404;Blumenau;SC\n"
                          "\n"
                          "5300108;Brasília;DF\n"
                          "2611606;Recife;PE\n");
  }
  // pasta_ is declared before dir_, and members are built in declaration order, so the folder
  // exists before dir_ reads its path.
  nfce_teste::PastaTemporaria pasta_{"nfce-ibge"};
  const std::filesystem::path dir_ = pasta_.Caminho();
};

TEST_F(MunicipiosTest, LookupsReadTheLocalCacheFile) {
  std::string uf;
  // The last argument asks for an exception when the cache file is missing. The state abbreviation
  // comes back through the uf reference.
  EXPECT_EQ(BuscarMunicipioPorCodigo(3550308, uf, dir_.string(), true), "São Paulo");
  EXPECT_EQ(uf, "SP");
  // The cache is keyed by folder, and its file is DUDeIBGE.txt inside that folder.
  EXPECT_EQ(ObterCacheIBGE(dir_.string()).CacheArquivo(), dir_ / "DUDeIBGE.txt");
  // An unknown code returns an empty name and also clears uf.
  EXPECT_EQ(BuscarMunicipioPorCodigo(3550309, uf, dir_.string(), true), "");
  EXPECT_EQ(uf, "");
  // 1000008 fails the municipality check, so nothing is read: no throw comes, even though the
  // folder is missing and the exception was asked for.
  EXPECT_EQ(BuscarMunicipioPorCodigo(1000008, uf, "/nao/existe", true), "") << "no state: no lookup";

  // Name lookups ignore case, accents and surrounding blanks, and they ignore the case of the
  // state. The state must still match, and a partial name finds nothing.
  EXPECT_EQ(BuscarCodigoMunicipio("SAO PAULO", "SP", dir_.string()), 3550308);
  EXPECT_EQ(BuscarCodigoMunicipio(" brasilia ", "df", dir_.string()), 5300108);
  EXPECT_EQ(BuscarCodigoMunicipio("Brasília", "GO", dir_.string()), 0);
  EXPECT_EQ(BuscarCodigoMunicipio("Recif", "PE", dir_.string()), 0);

  // A changed file is read again.
  base::WriteFileAtomic(dir_ / "DUDeIBGE.txt", "4202404;Blumenau Nova;SC\n");
  // The write time is moved forward five seconds so that the rewritten file differs in time from
  // the one already cached, even when both writes fall in the same clock tick.
  std::filesystem::last_write_time(dir_ / "DUDeIBGE.txt",
                                   std::filesystem::last_write_time(dir_ / "DUDeIBGE.txt") + std::chrono::seconds(5));
  EXPECT_EQ(BuscarMunicipioPorCodigo(4202404, uf, dir_.string()), "Blumenau Nova");
}

TEST_F(MunicipiosTest, MissingCacheFailsOnlyWhenAsked) {
  const std::string vazio = (dir_ / "vazio").string();
  std::string uf = "x";
  // With no file and no exception asked for, the lookup gives an empty name and clears uf, even
  // though uf started as "x".
  EXPECT_EQ(BuscarMunicipioPorCodigo(3550308, uf, vazio, false), "");
  EXPECT_EQ(uf, "");
  EXPECT_THROW(BuscarMunicipioPorCodigo(3550308, uf, vazio, true), EDUDeDFeException);
  EXPECT_THROW(BuscarCodigoMunicipio("Recife", "PE", vazio), EDUDeException);
}

TEST(FusoHorario, CurrentTimeInTheConfiguredZone) {
  const base::TDateTime agora = base::EncodeDateTime(2024, 7, 10, 12, 0, 0);
  base::ScopedClock clock(std::make_shared<base::FakeClock>(agora));
  // TDateTime counts days, so dividing minutes by 1440 converts the local offset, and subtracting
  // it turns the faked local instant into UTC.
  const base::TDateTime utc = agora - base::LocalUtcOffsetMinutes(agora) / 1440.0;
  const double minuto = 1.0 / 1440.0;

  TTimeZoneConf fuso;
  // A default configuration gives the faked local time unchanged.
  EXPECT_DOUBLE_EQ(AgoraNoFusoConfigurado(fuso, "SP"), agora);

  fuso.SetModoDeteccao(tzManual);
  fuso.SetTimeZoneStr("+05:30");
  // +05:30 is 5 * 60 + 30 = 330 minutes ahead of UTC.
  EXPECT_NEAR(AgoraNoFusoConfigurado(fuso, "SP"), utc + 330 * minuto, 1e-9);
  EXPECT_EQ(TimeZoneConfGlobal().TimeZoneStr(), "+05:30") << "copied into the process-wide settings";

  // In this mode the offset comes from the state. Lower-case "ac" is accepted, and the unknown
  // "XX" gets -180, as SP does.
  fuso.SetModoDeteccao(tzPCN);
  const struct {
    const char* uf;
    int minutos;
  } estados[] = {{"SP", -180}, {"AM", -240}, {"ac", -300}, {"MT", -240}, {"XX", -180}};
  for (const auto& e : estados) {
    EXPECT_NEAR(AgoraNoFusoConfigurado(fuso, e.uf), utc + e.minutos * minuto, 1e-9) << e.uf;
  }
  // OffsetText takes a numeric code as its second argument and writes the offset as signed hours
  // and minutes.
  EXPECT_EQ(fuso.OffsetText(agora, 12), "-05:00");
  EXPECT_EQ(fuso.OffsetText(agora, 35), "-03:00");

  fuso.SetModoDeteccao(tzManual);
  // "Z" means zero offset, so the result equals UTC.
  fuso.SetTimeZoneStr("Z");
  EXPECT_NEAR(AgoraNoFusoConfigurado(fuso, "SP"), utc, 1e-9);
  // A value without minutes, or an hour beyond the accepted range, throws and leaves the earlier
  // setting in place, as the next check shows.
  EXPECT_THROW(fuso.SetTimeZoneStr("-3"), EDUDeException);
  EXPECT_THROW(fuso.SetTimeZoneStr("-15:00"), EDUDeException);
  EXPECT_EQ(fuso.TimeZoneStr(), "Z");
  TimeZoneConfGlobal() = TTimeZoneConf();
}

}  // namespace
