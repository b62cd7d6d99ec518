/*
 * Tests the request builders for consultation, number voiding, receipt polling, service status,
 * registry lookup, CSC administration and document distribution. Each GerarXML result is compared
 * in full and, where it is complete, checked against its schema through ErrosDeSchema. TinutNFe is
 * also read back with LerXMLFromString, both bare and inside the ProcInutNFe wrapper made by
 * DFeRespostas::GerarProcInutNFe. The last test fixes the clock and checks ObterNomeArquivo, which
 * builds names from only the letters and digits of each input.
 */
#include "dfe/messages/requisicoes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/datetime.h"
#include "base/system.h"
#include "dfe/messages/distribuicao.h"
#include "tests/dfe/messages/apoio.h"

namespace {

using apoio::ErrosDeSchema;
using apoio::kNS;

const std::string kChave = "35240512345678000195650010000000101000000107";
const std::string kRaiz = " xmlns=\"" + kNS + "\"";

// The signature values a signer would have filled (any Base64 passes the schema).
TSignature AssinaturaDeTeste(const std::string& id) {
  // The URI is "#" + id, pointing at the signed element's Id.
  TSignature s;
  s.URI = "#" + id;
  s.DigestValue = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  s.SignatureValue = "U2lnbmF0dXJlVmFsdWU=";
  s.X509Certificate = "Q2VydGlmaWNhZG8=";
  return s;
}

// Asks to void numbers 10 to 12 of model 65, series 1. The year is given with four digits, and
// xJust holds &, < and > to exercise escaping.
TinutNFe Inutilizacao(int cuf, const std::string& documento) {
  TinutNFe inut;
  inut.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  inut.cUF = cuf;
  inut.ano = 2024;
  inut.CNPJ = documento;
  inut.modelo = 65;
  inut.serie = 1;
  inut.nNFIni = 10;
  inut.nNFFin = 12;
  inut.xJust = "Falha & teste <ok> na sequência";
  inut.Versao = "4.00";
  return inut;
}

TEST(ConsSitNFe, WritesTheConsultationAsOneLineThatTheSchemaAccepts) {
  TConsSitNFe cons;
  cons.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  cons.chNFe = kChave;
  cons.Versao = "4.00";
  const std::string xml = cons.GerarXML();
  EXPECT_EQ(xml, "<consSitNFe" + kRaiz + " versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                     kChave + "</chNFe></consSitNFe>");
  EXPECT_EQ(ErrosDeSchema(xml, "consSitNFe_v4.00.xsd"), "");
}

// The ID is "ID" + cUF 35 + year 24 + 14 CNPJ digits + model 65 + series "001" + nNFIni
// "000000010" + nNFFin "000000012". That is 2+2+2+14+2+3+9+9 = 43 characters. GerarXML also
// shortens ano to 24 in place and strips the CNPJ punctuation.
TEST(InutNFe, BuildsTheIdAndShortensTheYear) {
  TinutNFe inut = Inutilizacao(35, "12.345.678/0001-95");
  const std::string xml = inut.GerarXML();
  EXPECT_EQ(inut.ID(), "ID35241234567800019565001000000010000000012");
  EXPECT_EQ(inut.ID().size(), 43u);
  EXPECT_EQ(inut.ano, 24);
  EXPECT_EQ(xml, "<inutNFe" + kRaiz + " versao=\"4.00\"><infInut Id=\"ID35241234567800019565001000000010000000012\">"
                 "<tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ>"
                 "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
                 "<xJust>Falha &amp; teste &lt;ok&gt; na sequência</xJust></infInut></inutNFe>");
  // A two-digit year gives the same identifier.
  TinutNFe curto = Inutilizacao(35, "12345678000195");
  curto.ano = 24;
  curto.GerarXML();
  EXPECT_EQ(curto.ID(), inut.ID());
}

TEST(InutNFe, ACpfIsWrittenAsCpfOnlyInMatoGrosso) {
  // For cUF 51 a CPF goes in a CPF element, and the ID pads it to 14 digits ("00012345678909").
  // For cUF 35 the 11 digits go into CNPJ unpadded, so that ID has 40 characters.
  TinutNFe mt = Inutilizacao(51, "123.456.789-09");
  const std::string xml_mt = mt.GerarXML();
  EXPECT_EQ(mt.ID(), "ID51240001234567890965001000000010000000012");
  EXPECT_NE(xml_mt.find("<CPF>12345678909</CPF>"), std::string::npos);
  EXPECT_EQ(xml_mt.find("<CNPJ>"), std::string::npos);

  TinutNFe sp = Inutilizacao(35, "123.456.789-09");
  const std::string xml_sp = sp.GerarXML();
  EXPECT_EQ(sp.ID(), "ID35241234567890965001000000010000000012");
  EXPECT_NE(xml_sp.find("<CNPJ>12345678909</CNPJ>"), std::string::npos);
}

// Mato Grosso is checked against its own schema file.
TEST(InutNFe, SignedRequestsValidateAndReadBackToTheSameText) {
  struct Caso {
    int cuf;
    std::string documento;
    std::string xsd;
  };
  for (const Caso& caso : {Caso{35, "12345678000195", "inutNFe_v4.00.xsd"},
                           Caso{51, "12345678909", "MT_inutNFe_v4.00.xsd"}}) {
    SCOPED_TRACE(caso.xsd);
    TinutNFe inut = Inutilizacao(caso.cuf, caso.documento);
    inut.xJust = "Falha & teste <ok> na sequência";
    // ID() is read only after a GerarXML run, the order every test here keeps. The second run then
    // places the signature.
    inut.GerarXML();
    inut.signature = AssinaturaDeTeste(inut.ID());
    const std::string assinado = inut.GerarXML();
    EXPECT_EQ(ErrosDeSchema(assinado, caso.xsd), "");
    // The signature stands after infInut, inside inutNFe.
    EXPECT_NE(assinado.find("</infInut><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"), std::string::npos);

    TinutNFe lido;
    ASSERT_TRUE(lido.LerXMLFromString(assinado));
    EXPECT_EQ(lido.ID(), inut.ID());
    EXPECT_EQ(lido.CNPJ, caso.documento);
    EXPECT_EQ(lido.xJust, "Falha & teste <ok> na sequência");
    EXPECT_EQ(lido.signature.URI, "#" + inut.ID());
    // The read keeps the text exactly as given.
    EXPECT_EQ(lido.XML, assinado);
    // Versao is set before regenerating, and the output must match the signed text byte for byte.
    lido.Versao = "4.00";
    EXPECT_EQ(lido.GerarXML(), assinado);
  }
}

TEST(InutNFe, ReadsBackTheProcessedWrapperWithItsAnswer) {
  TinutNFe inut = Inutilizacao(35, "12345678000195");
  inut.xJust = "Numeracao pulada por falha no sistema";
  inut.GerarXML();
  inut.signature = AssinaturaDeTeste(inut.ID());
  const std::string assinado = inut.GerarXML();
  const std::string resposta =
      "<retInutNFe" + kRaiz + " versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
      "<cStat>102</cStat><xMotivo>Inutilização de número homologado</xMotivo><cUF>35</cUF><ano>24</ano>"
      "<CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
      "<dhRecbto>2024-05-10T14:30:00-03:00</dhRecbto><nProt>135240000012345</nProt></infInut></retInutNFe>";
  // The given declaration is dropped and a new one with encoding UTF-8 is written. The wrapper
  // carries versao before the namespace.
  const std::string proc = DFeRespostas::GerarProcInutNFe("4.00", "<?xml version=\"1.0\"?>" + assinado, resposta);
  EXPECT_EQ(proc.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"4.00\" xmlns=\"" + kNS +
                           "\"><inutNFe",
                       0),
            0u);
  EXPECT_EQ(ErrosDeSchema(proc, "procInutNFe_v4.00.xsd"), "");

  TinutNFe lido;
  ASSERT_TRUE(lido.LerXMLFromString(proc));
  EXPECT_EQ(lido.Versao, "4.00");
  EXPECT_EQ(lido.ID(), inut.ID());
  EXPECT_EQ(lido.RetInutNFe.cStat, 102);
  EXPECT_EQ(lido.RetInutNFe.xMotivo, "Inutilização de número homologado");
  EXPECT_EQ(lido.RetInutNFe.nProt, "135240000012345");
  EXPECT_EQ(lido.RetInutNFe.dhRecbto, base::EncodeDateTime(2024, 5, 10, 14, 30, 0));
  // The answer has no justification: it takes the request's.
  EXPECT_EQ(lido.RetInutNFe.xJust, "Numeracao pulada por falha no sistema");

  // TRetInutNFe reads the same wrapper and finds the answer's status and version.
  TRetInutNFe ret;
  ret.XmlRetorno = proc;
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.cStat, 102);
  EXPECT_EQ(ret.versao, "4.00");
}

// An answer holding an element of its own name reads from inside its ProcInutNFe as it
// reads alone: only the wrapper's retInutNFe child is the answer, never one inside it.
TEST(InutNFe, AnAnswerWithAnInnerRetInutNFeReadsTheSameInsideItsWrapper) {
  struct {
    const char* resposta;
    const char* nProt;
  } casos[] = {
      {"<retInutNFe><retInutNFe/><infInut><nProt>1</nProt></infInut></retInutNFe>", "1"},
      {"<retInutNFe><retInutNFe><infInut><nProt>1</nProt></infInut></retInutNFe></retInutNFe>", ""},
  };
  TinutNFe inut = Inutilizacao(35, "12345678000195");
  // The request is left unsigned; the wrapper read does not need a signature.
  const std::string pedido = inut.GerarXML();
  for (const auto& c : casos) {
    TRetInutNFe sozinha;
    sozinha.XmlRetorno = c.resposta;
    ASSERT_TRUE(sozinha.LerXml());
    EXPECT_EQ(sozinha.nProt, c.nProt) << c.resposta;
    TinutNFe guardado;
    ASSERT_TRUE(guardado.LerXMLFromString(DFeRespostas::GerarProcInutNFe("4.00", pedido, c.resposta)));
    EXPECT_EQ(guardado.RetInutNFe.nProt, c.nProt) << c.resposta;
  }
}

TEST(InutNFe, ReadBackFailsOnTextThatDoesNotParseOrAFileThatIsMissing) {
  TinutNFe inut;
  inut.cUF = 35;
  // A failed parse returns false and leaves fields set before it, such as cUF, unchanged. A
  // missing file also returns false instead of raising.
  EXPECT_FALSE(inut.LerXMLFromString("<inutNFe><infInut>"));
  EXPECT_FALSE(inut.LerXMLFromString(""));
  EXPECT_EQ(inut.cUF, 35);
  EXPECT_FALSE(inut.LerXML("/nonexistent/inut.xml"));
}

// A 15-character nRec is accepted. One of 14 characters makes GerarXML return false, yet the text
// is still written. The next good number returns true again, so the failure does not stick.
TEST(ConsReciNFe, WritesThePollAndReportsALengthItStillWrites) {
  TConsReciDFe cons("4.00", "NFe", "xmlns=\"" + kNS + "\"");
  cons.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  cons.nRec = "351000000012345";
  ASSERT_TRUE(cons.GerarXML());
  EXPECT_EQ(cons.Gerador.ArquivoFormatoXML, "<consReciNFe" + kRaiz +
                                                " versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000012345</nRec>"
                                                "</consReciNFe>");
  EXPECT_EQ(ErrosDeSchema(cons.Gerador.ArquivoFormatoXML, "consReciNFe_v4.00.xsd"), "");
  EXPECT_EQ(cons.ObterNomeArquivo(), "351000000012345-ped-rec.xml");

  cons.nRec = "35100000001234";
  EXPECT_FALSE(cons.GerarXML());
  EXPECT_NE(cons.Gerador.ArquivoFormatoXML.find("<nRec>35100000001234</nRec>"), std::string::npos);
  // A good number after a bad one is good again.
  cons.nRec = "351000000012345";
  EXPECT_TRUE(cons.GerarXML());
}

// The fourth constructor argument decides whether cUF is written. tpAmb, left unset in the second
// object, is written as 1.
TEST(ConsStatServ, WritesTheStateOnlyWhenAsked) {
  TConsStatServ com("4.00", "xmlns=\"" + kNS + "\"", "", true);
  com.tpAmb = TDUDeTipoAmbiente::taProducao;
  com.cUF = 35;
  EXPECT_EQ(com.GerarXML(), "<consStatServ" + kRaiz +
                                " versao=\"4.00\"><tpAmb>1</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>");
  EXPECT_EQ(ErrosDeSchema(com.GerarXML(), "consStatServ_v4.00.xsd"), "");

  TConsStatServ sem("4.00", "xmlns=\"" + kNS + "\"", "", false);
  sem.cUF = 35;
  EXPECT_EQ(sem.GerarXML(),
            "<consStatServ" + kRaiz + " versao=\"4.00\"><tpAmb>1</tpAmb><xServ>STATUS</xServ></consStatServ>");
}

// Exactly one identifier is sent, with IE first, then CNPJ, then CPF. With all three empty an
// empty CPF is written, which is why that case skips the schema check.
TEST(ConsCad, SendsOneIdentifierIeBeforeCnpjBeforeCpf) {
  struct Caso {
    std::string ie, cnpj, cpf, esperado;
  };
  const std::string inicio = "<ConsCad" + kRaiz + " versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF>";
  for (const Caso& c : {Caso{"110042490114", "12345678000195", "", "<IE>110042490114</IE>"},
                        Caso{"", "12345678000195", "12345678909", "<CNPJ>12345678000195</CNPJ>"},
                        Caso{"", "", "12345678909", "<CPF>12345678909</CPF>"},
                        Caso{"", "", "", "<CPF></CPF>"}}) {
    TConsCad cad;
    cad.UF = "SP";
    cad.IE = c.ie;
    cad.CNPJ = c.cnpj;
    cad.CPF = c.cpf;
    cad.Versao = "2.00";
    const std::string xml = cad.GerarXML();
    EXPECT_EQ(xml, inicio + c.esperado + "</infCons></ConsCad>");
    if (!c.ie.empty() || !c.cnpj.empty() || !c.cpf.empty()) {
      EXPECT_EQ(ErrosDeSchema(xml, "consCad_v2.00.xsd"), "") << xml;
    }
  }
}

// dadosCsc is written only for revocation (indOp 3), with idCsc padded to six digits (2 becomes
// "000002") and the code escaped.
TEST(AdmCscNFCe, WritesTheCscDataOnlyToRevokeOne) {
  TAdmCSCNFCe adm;
  adm.Versao = "1.00";
  adm.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  adm.raizCNPJ = "12345678";
  adm.idCsc = 2;
  adm.codigoCsc = "A1B2&C3";
  adm.indOP = TpcnIndOperacao::ioNovoCSC;
  EXPECT_EQ(adm.GerarXML(), "<admCscNFCe" + kRaiz +
                                " versao=\"1.00\"><tpAmb>2</tpAmb><indOp>2</indOp><raizCNPJ>12345678</raizCNPJ>"
                                "</admCscNFCe>");
  adm.indOP = TpcnIndOperacao::ioRevogaCSC;
  EXPECT_EQ(adm.GerarXML(), "<admCscNFCe" + kRaiz +
                                " versao=\"1.00\"><tpAmb>2</tpAmb><indOp>3</indOp><raizCNPJ>12345678</raizCNPJ>"
                                "<dadosCsc><idCsc>000002</idCsc><codigoCsc>A1B2&amp;C3</codigoCsc></dadosCsc>"
                                "</admCscNFCe>");
}

TEST(DistDFeInt, ChoosesTheQueryAndShapesTheParty) {
  struct Caso {
    const char* nome;
    std::string documento, ult, nsu, chave, esperado;
  };
  const std::string cnpj = "<CNPJ>12345678000195</CNPJ>";
  // ultNSU and NSU are padded to 15 digits, and an ultNSU that is not a number becomes all zeros.
  // A non-empty NSU wins over a key. Document punctuation is stripped: 9 digits become an 11-digit
  // CPF and 12 digits a 14-digit CNPJ.
  const Caso casos[] = {
      {"after an NSU", "12345678000195", "123", "", "", cnpj + "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
      {"NSU that is no number", "12345678000195", "12a", "", "",
       cnpj + "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"one NSU wins over a key", "12345678000195", "5", "77", kChave,
       cnpj + "<consNSU><NSU>000000000000077</NSU></consNSU>"},
      {"one key", "12345678000195", "5", "", kChave, cnpj + "<consChNFe><chNFe>" + kChave + "</chNFe></consChNFe>"},
      {"punctuated CNPJ", "12.345.678/0001-95", "0", "", "", cnpj + "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"nine digits are a CPF", "123456789", "0", "", "",
       "<CPF>00123456789</CPF><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"twelve digits are a CNPJ", "123456789012", "0", "", "",
       "<CNPJ>00123456789012</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
      {"no party", "", "0", "", "", "<CPF></CPF><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TDistDFeInt dist("1.01", "xmlns=\"" + kNS + "\"", "nfeDadosMsg", "consChNFe", "chNFe", true);
    dist.tpAmb = TDUDeTipoAmbiente::taProducao;
    dist.cUFAutor = 35;
    dist.CNPJCPF = c.documento;
    dist.ultNSU = c.ult;
    dist.NSU = c.nsu;
    dist.Chave = c.chave;
    const std::string xml = dist.GerarXML();
    EXPECT_EQ(xml, "<nfeDadosMsg><distDFeInt" + kRaiz + " versao=\"1.01\"><tpAmb>1</tpAmb><cUFAutor>35</cUFAutor>" +
                       c.esperado + "</distDFeInt></nfeDadosMsg>");
    if (!c.documento.empty()) {
      // The schema is run on a copy built with an empty wrapper name, so no nfeDadosMsg surrounds
      // distDFeInt.
      TDistDFeInt sem_grupo("1.01", "xmlns=\"" + kNS + "\"", "", "consChNFe", "chNFe", true);
      sem_grupo.cUFAutor = 35;
      sem_grupo.CNPJCPF = c.documento;
      sem_grupo.ultNSU = c.ult;
      sem_grupo.NSU = c.nsu;
      sem_grupo.Chave = c.chave;
      EXPECT_EQ(ErrosDeSchema(sem_grupo.GerarXML(), "distDFeInt_v1.01.xsd"), "");
    }
  }
  // With cUFAutor left unset, the element is left out.
  TDistDFeInt sem_uf("1.01", "xmlns=\"" + kNS + "\"", "", "consChNFe", "chNFe", true);
  sem_uf.CNPJCPF = "12345678000195";
  EXPECT_EQ(sem_uf.GerarXML().find("cUFAutor"), std::string::npos);
}

TEST(Requests, FileNamesKeepOnlyLettersAndDigitsOfTheirInputs) {
  // Fixes the clock so the time-based names read 20240510143005.
  base::ScopedClock relogio(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 10, 14, 30, 5)));
  TConsSitNFe cons;
  cons.chNFe = "NFe" + kChave;
  // The "NFe" prefix is dropped along with any character that is not a letter or digit.
  EXPECT_EQ(cons.ObterNomeArquivo(), kChave + "-ped-sit.xml");
  // The slashes and dots go, so the name stays a single path component.
  cons.chNFe = "35/../../etc/passwd";
  EXPECT_EQ(cons.ObterNomeArquivo(), "35etcpasswd-ped-sit.xml");

  TinutNFe inut = Inutilizacao(35, "12345678000195");
  inut.GerarXML();
  // The inutilization file name is the ID without its "ID" prefix.
  EXPECT_EQ(inut.ObterNomeArquivo(), "35241234567800019565001000000010000000012-ped-inu.xml");

  TConsReciDFe reci("4.00", "NFe", "");
  reci.nRec = "35/1000";
  EXPECT_EQ(reci.ObterNomeArquivo(), "351000-ped-rec.xml");

  EXPECT_EQ(TConsStatServ("4.00", "", "", true).ObterNomeArquivo(), "20240510143005-ped-sta.xml");
  EXPECT_EQ(TAdmCSCNFCe().ObterNomeArquivo(), "20240510143005-ped-csc.xml");
  EXPECT_EQ(TDistDFeInt("1.01", "", "", "consChNFe", "chNFe", true).ObterNomeArquivo(),
            "20240510143005-con-dist-dfe.xml");
}

}  // namespace
