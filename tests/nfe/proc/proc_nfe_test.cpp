/*
 * Exercises TProcNFe, which joins a signed NFe note and its authorisation protocol into one
 * nfeProc document. Its inputs can be given as text (XML_NFe, XML_prot), as files of the note and
 * of a receipt or situation answer, or as the protocol's own record fields. Each test sets inputs,
 * calls GerarXML and checks its boolean result, the generator's output text and alert list, and
 * the fields it fills, such as chNFe, nProt and XML_prot. Output is validated against the procNFe
 * schema with libxml2, and the note's signed part is compared through its canonical form. The
 * fixture pins the global time zone to a fixed offset and restores it after each test.
 */
#include "nfe/proc/proc_nfe.h"

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "nfe/util/timezone.h"
#include "nfe/xml/xml_document.h"
#include "support/pasta_temporaria.h"

namespace {

namespace fs = std::filesystem;
using Alertas = std::vector<std::string>;

// Root of the test data, fixed at build time by NFCE_TEST_DATA_DIR; sample files live in its
// "samples" folder.
const fs::path kData(NFCE_TEST_DATA_DIR);
// Access key of the sample note. Its sample file is named after it, and tests swap it for 44 nines
// to make a protocol that belongs to another note.
const std::string kChave = "35180834128745000152550010000476861118934859";

// Reads the whole sample file as raw bytes, so declarations, BOMs and line breaks reach the code
// under test unchanged.
std::string Amostra(const std::string& nome) { return base::ReadFileBytes(kData / "samples" / nome); }

// The signed note of a sample (the NFe element declares its namespace).
std::string NotaAssinada() {
  const std::string proc = Amostra(kChave + "-nfe.xml");
  // Searches for a start tag that declares a namespace, so the cut note keeps its own declaration
  // and stays valid once it is taken out of the file.
  const std::size_t i = proc.find("<NFe xmlns");
  // Adding 6, the length of "</NFe>", makes the cut end just after the end tag.
  const std::size_t f = proc.find("</NFe>") + 6;
  return proc.substr(i, f - i);
}

std::string ProtocoloDaAmostra() {
  const std::string proc = Amostra(kChave + "-nfe.xml");
  const std::size_t i = proc.find("<protNFe");
  // Adding 10, the length of "</protNFe>", keeps the end tag in the cut.
  const std::size_t f = proc.find("</protNFe>") + 10;
  return proc.substr(i, f - i);
}

// Errors of validating the text against the nfeProc schema; empty when valid.
std::string ErrosDeSchema(const std::string& xml) {
  // Parses the text first, so that output which is not well formed is reported as text instead of
  // escaping as an exception.
  TDUDeXmlDocument doc;
  try {
    doc.LoadFromXml(xml);
  } catch (const EDUDeXmlException& e) {
    // The prefix makes the result non-empty, so a caller comparing it with "" sees the failure and
    // its reason.
    return "not well formed: " + e.Message();
  }
  // Uses the nfeProc schema of version 4.00 from the folder fixed at build time, whatever the
  // Versao of the document under test.
  const std::string xsd = (fs::path(NFCE_SCHEMA_DIR) / "procNFe_v4.00.xsd").string();
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(xsd.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(pctx);
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(schema);
  std::string erros;
  // The callback appends every message to erros with no separator, so several errors read as one
  // run-on string, which is enough to show a failure.
  xmlSchemaSetValidStructuredErrors(
      vctx,
      [](void* ctx, xmlError* e) { *static_cast<std::string*>(ctx) += e->message ? e->message : "?"; },
      &erros);
  // libxml2 returns 0 when the document is valid, a positive code for validation errors and -1 for
  // an internal failure.
  const int rc = xmlSchemaValidateDoc(vctx, doc.XmlDocInternal());
  // Frees in reverse order of creation: the validation context uses the schema, and the schema
  // came from the parser context.
  xmlSchemaFreeValidCtxt(vctx);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(pctx);
  // The return code is added so that a failure with no collected message still yields a non-empty
  // string.
  return rc == 0 ? std::string() : erros + " (rc " + std::to_string(rc) + ")";
}

// A scratch folder of the run's own.
using TempDir = nfce_teste::PastaTemporaria;

// Fixture for every TEST_F here. It saves the global time zone configuration, sets it to manual
// "-03:00" so that receipt times without an offset are written predictably, and puts the saved
// configuration back afterwards.
class ProcNFe : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps a copy of the global configuration, because the next steps change the shared object
    // that later tests also read.
    salvo_.Assign(TimeZoneConfGlobal());
    // Manual mode makes the zone come from the string set below, not from the machine the tests
    // run on.
    TimeZoneConfGlobal().SetModoDeteccao(tzManual);
    TimeZoneConfGlobal().SetTimeZoneStr("-03:00");
  }
  // Restores the configuration even after a failed assertion, because gtest runs TearDown whenever
  // SetUp has finished.
  void TearDown() override { TimeZoneConfGlobal().Assign(salvo_); }

 private:
  TTimeZoneConf salvo_;
};

// With text inputs the result is exact: a declaration, then nfeProc with version and namespace,
// the note and the protocol copied byte for byte, and no whitespace between them.
TEST_F(ProcNFe, JoinsASignedNoteAndItsProtocol) {
  TProcNFe p;
  p.XML_NFe = NotaAssinada();
  p.XML_prot = ProtocoloDaAmostra();
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML());
  const std::string& xml = p.Gerador().ArquivoFormatoXML;
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                 "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
                     NotaAssinada() + ProtocoloDaAmostra() + "</nfeProc>");
  // The wrapped document must also pass the nfeProc schema.
  EXPECT_EQ(ErrosDeSchema(xml), "");

  // Called again it rebuilds, it does not append.
  ASSERT_TRUE(p.GerarXML());
  EXPECT_EQ(p.Gerador().ArquivoFormatoXML, xml);
}

// Builds from files: the note file, and a batch receipt answer in which only the second protocol
// names this note.
TEST_F(ProcNFe, FromTheNoteFileAndAReceiptAnswer) {
  TempDir dir;
  // The receipt answer of a batch: another note's protocol first, then ours, whose
  // infProt has no Id yet.
  const std::string prot = base::ReplaceAll(ProtocoloDaAmostra(), "xmlns=\"http://www.portalfiscal.inf.br/nfe\" ", "");
  // The other note's protocol gets a key of 44 nines and a different number, so picking the wrong
  // protocol would show in chNFe, nProt and Id.
  const std::string outro = base::ReplaceAll(base::ReplaceAll(prot, kChave, std::string(44, '9')),
                                             "135180557351415", "135999999999999");
  const std::string resposta = "<?xml version=\"1.0\"?><retConsReciNFe versao=\"4.00\" "
                               "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><cStat>104</cStat>" +
                               outro + prot + "</retConsReciNFe>";
  TProcNFe p;
  // Escrever writes the text into the scratch folder and returns the file's path.
  p.PathNFe = dir.Escrever("nota.xml", Amostra(kChave + "-nfe.xml"));
  p.PathRetConsReciNFe = dir.Escrever("recibo.xml", resposta);
  p.Versao = "4.00";
  // On failure the alerts are printed one per line to show why the build was refused.
  ASSERT_TRUE(p.GerarXML()) << base::Join(p.Gerador().ListaDeAlertas, "\n");
  // GerarXML fills chNFe from the note and nProt from the matching protocol, not from the first
  // protocol in the answer.
  EXPECT_EQ(p.chNFe, kChave);
  EXPECT_EQ(p.nProt, "135180557351415");

  const std::string& xml = p.Gerador().ArquivoFormatoXML;
  EXPECT_EQ(ErrosDeSchema(xml), "");
  TDUDeXmlDocument doc;
  doc.LoadFromXml(xml);
  TDUDeXmlNode* raiz = doc.Root();
  EXPECT_EQ(raiz->Name(), "nfeProc");
  // The wrapper must hold exactly the note and one protocol, with nothing from the answer besides
  // them.
  ASSERT_EQ(raiz->Childrens().Count(), 2);
  EXPECT_EQ(raiz->Childrens()[0]->Name(), "NFe");
  // FindAnyNs matches the name whatever the namespace, because the protocol's children are read in
  // the NFe namespace.
  TDUDeXmlNode* inf = raiz->Childrens()[1]->Childrens().FindAnyNs("infProt");
  ASSERT_NE(inf, nullptr);
  // The missing Id is built as "ID" plus the protocol number: "135180557351415" becomes
  // "ID135180557351415".
  EXPECT_EQ(inf->Attributes().GetItem("Id")->Content(), "ID135180557351415");
  EXPECT_EQ(inf->Childrens().FindAnyNs("chNFe")->Content(), kChave);
}

// One stored nfeProc file supplies both inputs, so the note must be cut out of its wrapper and the
// protocol taken from the same file.
TEST_F(ProcNFe, FromAnAuthorisedNoteFileThatHoldsItsProtocol) {
  // The stored nfeProc of a note serves both as the note and as the answer holding
  // its protocol; its NFe inherits the namespace and its infProt has no Id.
  const std::string arquivo = (kData / "samples" / "42220575277525000178550030000292481295366801-procNFe.xml").string();
  TProcNFe p;
  p.PathNFe = arquivo;
  p.PathRetConsReciNFe = arquivo;
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML()) << base::Join(p.Gerador().ListaDeAlertas, "\n");
  EXPECT_EQ(p.chNFe, "42220575277525000178550030000292481295366801");
  EXPECT_EQ(p.nProt, "342220106391922");

  TDUDeXmlDocument doc;
  doc.LoadFromXml(p.Gerador().ArquivoFormatoXML);
  TDUDeXmlNode* raiz = doc.Root();
  EXPECT_EQ(raiz->Name(), "nfeProc");
  EXPECT_EQ(raiz->Attributes().GetItem("versao")->Content(), "4.00");
  TDUDeXmlNode* nfe = raiz->Childrens().Find("NFe");
  ASSERT_NE(nfe, nullptr);
  // The cut note gets exactly one namespace declaration of its own, because its element inherited
  // it in the file.
  ASSERT_EQ(nfe->Namespaces().Count(), 1);
  EXPECT_EQ(nfe->Namespaces()[0]->Content(), "http://www.portalfiscal.inf.br/nfe");
  TDUDeXmlNode* inf = raiz->Childrens().Find("protNFe")->Childrens().Find("infProt");
  // As with a receipt, the missing Id is made from nProt with the "ID" prefix.
  EXPECT_EQ(inf->Attributes().GetItem("Id")->Content(), "ID342220106391922");
  EXPECT_EQ(inf->Childrens().Find("cStat")->Content(), "100");
  EXPECT_EQ(raiz->Childrens().FindAll("protNFe").size(), 1u);  // the file's own nfeProc is not nested
}

// Protocol text may carry an XML declaration, a BOM or blanks around it; anything that is not a
// complete protNFe element is refused.
TEST_F(ProcNFe, ProtocolTextIsTakenAsItsProtNFeElementOrRefused) {
  const std::string prot = ProtocoloDaAmostra();
  // gera is the expected result of GerarXML for each text.
  const struct {
    const char* nome;
    std::string texto;
    bool gera;
  } casos[] = {
      {"as returned", prot, true},
      {"with its declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + prot, true},
      {"with a BOM and blanks", "\xEF\xBB\xBF  " + prot + "\n", true},
      {"another answer", "<retConsSitNFe><cStat>217</cStat></retConsSitNFe>", false},
      {"plain text", "Rejeição: Nota não encontrada", false},
      {"a start tag alone", "<protNFe versao=\"4.00\">", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    p.XML_NFe = NotaAssinada();
    p.XML_prot = c.texto;
    p.Versao = "4.00";
    EXPECT_EQ(p.GerarXML(), c.gera);
    const std::string& xml = p.Gerador().ArquivoFormatoXML;
    if (c.gera) {
      EXPECT_EQ(ErrosDeSchema(xml), "");
      // Searching from position 1 checks that only the output's own declaration remains and the
      // protocol's declaration was dropped.
      EXPECT_EQ(xml.find("<?xml", 1), std::string::npos);
    } else {
      // A refused protocol leaves no output and exactly one "invalid content" alert for PROTOCOLO.
      EXPECT_EQ(xml, "");
      EXPECT_EQ(p.Gerador().ListaDeAlertas,
                Alertas{"TAG: ID:XR04/PROTOCOLO(PROTOCOLO) - Conteúdo inválido."});
    }
  }
}

// A protocol number holding quotes must stay text within the Id attribute, whether it arrives
// entity-encoded in a receipt or as plain text in a situation answer.
TEST_F(ProcNFe, HostileProtocolNumberCannotAddAttributes) {
  TempDir dir;
  // The namespace is dropped so the protocol inherits it from the answer, as in a batch receipt.
  const std::string prot = base::ReplaceAll(ProtocoloDaAmostra(), "xmlns=\"http://www.portalfiscal.inf.br/nfe\" ", "");
  // The number decodes to a quote followed by an attribute of the answer's choosing.
  const std::string hostil = base::ReplaceAll(prot, "<nProt>135180557351415</nProt>",
                                              "<nProt>1&quot; xmlns:x=&quot;urn:x&quot; x:y=&quot;1</nProt>");
  TProcNFe p;
  p.PathNFe = dir.Escrever("nota.xml", Amostra(kChave + "-nfe.xml"));
  p.PathRetConsReciNFe = dir.Escrever("recibo.xml", "<retConsReciNFe>" + hostil + "</retConsReciNFe>");
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML());
  TDUDeXmlDocument doc;
  doc.LoadFromXml(p.Gerador().ArquivoFormatoXML);
  TDUDeXmlNode* inf = doc.Root()->Childrens().Find("protNFe")->Childrens().Find("infProt");
  // Only Id may exist on infProt; the decoded quotes end up inside its value instead of opening
  // new attributes.
  ASSERT_EQ(inf->Attributes().Count(), 1);
  EXPECT_EQ(inf->Attributes().GetItem("Id")->Content(), "ID1\" xmlns:x=\"urn:x\" x:y=\"1");

  // The same through a situation answer, whose numbers are copied as written.
  TProcNFe s;
  s.PathNFe = p.PathNFe;
  // Inside element text a bare quote is ordinary character data, so this answer is well formed as
  // written.
  s.PathRetConsSitNFe = dir.Escrever(
      "sit.xml", "<retConsSitNFe><cStat>100</cStat><chNFe>" + kChave +
                     "</chNFe><protNFe><infProt><nProt>1\" a=\"b</nProt></infProt></protNFe></retConsSitNFe>");
  s.Versao = "4.00";
  ASSERT_TRUE(s.GerarXML());
  TDUDeXmlDocument sit;
  sit.LoadFromXml(s.Gerador().ArquivoFormatoXML);
  TDUDeXmlNode* infSit = sit.Root()->Childrens().Find("protNFe")->Childrens().Find("infProt");
  // Again a single attribute, whose value holds the number exactly as the answer wrote it.
  ASSERT_EQ(infSit->Attributes().Count(), 1);
  EXPECT_EQ(infSit->Attributes().GetItem("Id")->Content(), "ID1\" a=\"b");
}

// An answer whose protocols all name another note produces no document, even when nProt was
// already set on the record.
TEST_F(ProcNFe, ReceiptAnswerWithoutOurProtocolBuildsNothing) {
  TempDir dir;
  const std::string outro = base::ReplaceAll(ProtocoloDaAmostra(), kChave, std::string(44, '9'));
  TProcNFe p;
  p.PathNFe = dir.Escrever("nota.xml", NotaAssinada());
  // The same foreign protocol appears twice, so the test expects the "no value" alert twice.
  p.PathRetConsReciNFe = dir.Escrever("recibo.xml", "<retConsReciNFe>" + outro + outro + "</retConsReciNFe>");
  p.nProt = "135000000000001";  // a number set before must not pull in another note's protocol
  EXPECT_FALSE(p.GerarXML());
  const std::string alerta = "TAG: ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado.";
  EXPECT_EQ(p.Gerador().ListaDeAlertas, (Alertas{alerta, alerta}));
  EXPECT_EQ(p.Gerador().ArquivoFormatoXML, "");
  // XML_prot stays empty, so no protocol of the other note is kept for a later call.
  EXPECT_EQ(p.XML_prot, "");
}

// A protocol read from an answer is joined only when it is one protocol naming this
// note alone.
TEST_F(ProcNFe, AProtocolThatAlsoNamesAnotherNoteIsRefused) {
  // Cases where a single protocol or answer names a second key besides this note's; each must be
  // refused as invalid content.
  TempDir dir;
  const std::string outra = std::string(44, '9');
  const std::string inf = "<tpAmb>2</tpAmb><chNFe>" + kChave + "</chNFe><nProt>135180557351415</nProt>";
  const std::string intruso = "<infProt><chNFe>" + outra + "</chNFe></infProt>";
  struct Caso {
    const char* nome;
    bool recibo;
    std::string resposta;
  };
  // Each case is a Caso built in place; recibo chooses which answer path receives the file.
  for (const Caso& c : {
           Caso{"two infProt", true, "<retConsReciNFe><protNFe><infProt>" + inf + "</infProt>" + intruso +
                                         "</protNFe></retConsReciNFe>"},
           Caso{"two keys", true, "<retConsReciNFe><protNFe><infProt>" + inf + "<chNFe>" + outra +
                                      "</chNFe></infProt></protNFe></retConsReciNFe>"},
           Caso{"a key beside the infProt", true,
                "<retConsReciNFe><protNFe><infProt>" + inf + "</infProt><x><chNFe>" + outra +
                    "</chNFe></x></protNFe></retConsReciNFe>"},
           Caso{"consultation of another note", false,
                "<retConsSitNFe><cStat>100</cStat><chNFe>" + outra + "</chNFe><protNFe><infProt><chNFe>" + outra +
                    "</chNFe><nProt>135180557351415</nProt></infProt></protNFe></retConsSitNFe>"},
       }) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    p.PathNFe = dir.Escrever("nota.xml", NotaAssinada());
    (c.recibo ? p.PathRetConsReciNFe : p.PathRetConsSitNFe) = dir.Escrever("resposta.xml", c.resposta);
    p.Versao = "4.00";
    EXPECT_FALSE(p.GerarXML());
    EXPECT_EQ(p.Gerador().ListaDeAlertas,
              (Alertas{"TAG: ID:XR04/PROTOCOLO(PROTOCOLO) - Conteúdo inválido."}));
    EXPECT_EQ(p.Gerador().ArquivoFormatoXML, "");
    // A refused protocol is not stored in XML_prot.
    EXPECT_EQ(p.XML_prot, "");
  }
}

// A situation answer for a cancelled note holds the authorisation protocol and a cancellation with
// its own number and receipt time.
TEST_F(ProcNFe, FromASituationAnswerOfACancelledNote) {
  TempDir dir;
  const std::string resposta =
      "<retConsSitNFe versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat>"
      "<xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><chNFe>" + kChave + "</chNFe>"
      "<protNFe versao=\"4.00\"><infProt><nProt>135180557351415</nProt>"
      "<dhRecbto>2018-08-17T15:29:34-03:00</dhRecbto></infProt></protNFe>"
      "<retCancNFe><infCanc><nProt>135180560000001</nProt><dhRecbto>2018-08-18T10:00:00-03:00</dhRecbto>"
      "</infCanc></retCancNFe><digVal>BkVM5rYJAMEOC8AXAWTn9FwVaWg=</digVal></retConsSitNFe>";
  TProcNFe p;
  p.PathNFe = dir.Escrever("nota.xml", NotaAssinada());
  p.PathRetConsSitNFe = dir.Escrever("sit.xml", resposta);
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML()) << base::Join(p.Gerador().ListaDeAlertas, "\n");
  // The protocol is rebuilt in a fixed order: tpAmb, verAplic, chNFe, dhRecbto, nProt, digVal,
  // cStat, xMotivo. Number, time and Id come from the cancellation, while the environment,
  // application, status, reason and digest come from the answer's top level.
  EXPECT_EQ(p.XML_prot,
            "<protNFe versao=\"4.00\"><infProt Id=\"ID135180560000001\"><tpAmb>1</tpAmb>"
            "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + kChave + "</chNFe>"
            "<dhRecbto>2018-08-18T10:00:00-03:00</dhRecbto><nProt>135180560000001</nProt>"
            "<digVal>BkVM5rYJAMEOC8AXAWTn9FwVaWg=</digVal><cStat>101</cStat>"
            "<xMotivo>Cancelamento de NF-e homologado</xMotivo></infProt></protNFe>");
  EXPECT_EQ(ErrosDeSchema(p.Gerador().ArquivoFormatoXML), "");

  // An answer for an unknown note holds no protocol to join.
  TProcNFe q;
  q.PathNFe = p.PathNFe;
  // An answer holding only a status has no key and no protocol, so nothing is built.
  q.PathRetConsSitNFe = dir.Escrever("sit217.xml", "<retConsSitNFe><cStat>217</cStat></retConsSitNFe>");
  EXPECT_FALSE(q.GerarXML());
  EXPECT_EQ(q.Gerador().ArquivoFormatoXML, "");
}

// With no protocol text or answer, GerarXML writes protNFe from the record's fields.
TEST_F(ProcNFe, ProtocolFromTheRecordsFields) {
  TProcNFe p;
  p.chNFe = kChave;
  p.nProt = "135180557351415";
  p.Versao = "4.00";
  // The approval environment is written as tpAmb 2, as the expected text shows.
  p.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFE_PL009_V4";
  // The time has no offset, so the fixture's "-03:00" is written after it.
  p.dhRecbto = base::EncodeDate(2018, 8, 17) + base::EncodeTime(15, 29, 34);
  p.digVal = "BkVM5rYJAMEOC8AXAWTn9FwVaWg=";
  p.cStat = 100;
  // The ampersand and angle brackets must be escaped as entities in the output.
  p.xMotivo = "Autorizado o uso da NF-e & <ok>";
  const std::string esperado =
      "<protNFe versao=\"4.00\"><infProt Id=\"ID135180557351415\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + kChave + "</chNFe>"
      "<dhRecbto>2018-08-17T15:29:34-03:00</dhRecbto><nProt>135180557351415</nProt>"
      "<digVal>BkVM5rYJAMEOC8AXAWTn9FwVaWg=</digVal><cStat>100</cStat>"
      "<xMotivo>Autorizado o uso da NF-e &amp; &lt;ok&gt;</xMotivo></infProt></protNFe>";

  // Without the note's file the protocol is still built, but no nfeProc.
  EXPECT_FALSE(p.GerarXML());
  // The protocol is still written to XML_prot, but without the note file the only alert is the
  // missing NFe file.
  EXPECT_EQ(p.Gerador().ListaDeAlertas, Alertas{"TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado."});
  EXPECT_EQ(p.XML_prot, esperado);
  EXPECT_EQ(p.chNFe, kChave);

  TempDir dir;
  TProcNFe q;
  // Assign copies the fields together with XML_NFe and XML_prot, so both are cleared and this
  // build starts from the fields and the note file.
  q.Assign(p);
  q.XML_NFe.clear();
  q.XML_prot.clear();
  q.PathNFe = dir.Escrever("nota.xml", NotaAssinada());
  ASSERT_TRUE(q.GerarXML());
  EXPECT_EQ(ErrosDeSchema(q.Gerador().ArquivoFormatoXML), "");

  // A message of the tax authority travels with its code.
  q.cMsg = 7;
  q.xMsg = "Aviso";
  q.XML_prot.clear();
  q.XML_NFe.clear();
  ASSERT_TRUE(q.GerarXML());
  EXPECT_NE(q.XML_prot.find("</xMotivo><cMsg>7</cMsg><xMsg>Aviso</xMsg></infProt>"), std::string::npos);
  EXPECT_EQ(ErrosDeSchema(q.Gerador().ArquivoFormatoXML), "");

  // For version 2.00 the receipt time is written with no offset, and an nProt that already begins
  // with "ID" becomes the Id unchanged.
  TProcNFe antigo;
  antigo.chNFe = kChave;
  antigo.nProt = "ID135180557351415";  // already an Id: used unchanged
  antigo.Versao = "2.00";
  antigo.dhRecbto = p.dhRecbto;
  antigo.GerarXML();
  EXPECT_NE(antigo.XML_prot.find("<infProt Id=\"ID135180557351415\">"), std::string::npos);
  EXPECT_NE(antigo.XML_prot.find("<dhRecbto>2018-08-17T15:29:34</dhRecbto>"), std::string::npos);
}

// A receipt time read together with its offset keeps it when written back, instead of taking the
// configured zone.
TEST_F(ProcNFe, AReceiptTimeReadWithItsOffsetIsWrittenBackWithIt) {
  TProcNFe p;
  p.chNFe = kChave;
  p.nProt = "135180557351415";
  p.Versao = "4.00";
  p.dhRecbto = base::DateTimeOffset(base::EncodeDateTime(2018, 8, 17, 15, 29, 34), "-02:00");
  // IdInfProt and the signature are set here only to check that Assign copies them.
  p.IdInfProt = "ID135180557351415";
  p.signature.SignatureValue = "sv=";
  p.GerarXML();
  EXPECT_NE(p.XML_prot.find("<dhRecbto>2018-08-17T15:29:34-02:00</dhRecbto>"), std::string::npos);

  TProcNFe copia;
  copia.Assign(p);
  EXPECT_EQ(copia.dhRecbto.offset, "-02:00");
  EXPECT_EQ(copia.IdInfProt, "ID135180557351415");
  EXPECT_EQ(copia.signature.SignatureValue, "sv=");

  // A time set by a service carries no offset: the configured zone's is written.
  copia.dhRecbto = base::EncodeDateTime(2018, 8, 17, 15, 29, 34);
  copia.XML_prot.clear();
  copia.XML_NFe.clear();
  copia.GerarXML();
  EXPECT_NE(copia.XML_prot.find("<dhRecbto>2018-08-17T15:29:34-03:00</dhRecbto>"), std::string::npos);
}

// Assign copies every record field, signature and text input, but the target's generator output
// and alerts stay its own.
TEST_F(ProcNFe, AssignTakesTheWholeRecordButLeavesTheTargetsLastBuild) {
  TProcNFe origem;
  origem.PathNFe = "nota.xml";
  origem.PathRetConsReciNFe = "recibo.xml";
  origem.PathRetConsSitNFe = "situacao.xml";
  origem.tpAmb = TDUDeTipoAmbiente::taHomologacao;
  origem.verAplic = "SP_NFE_PL009_V4";
  origem.chNFe = kChave;
  origem.dhRecbto = base::DateTimeOffset(base::EncodeDateTime(2018, 8, 17, 15, 29, 34), "-02:00");
  origem.nProt = "135180557351415";
  origem.digVal = "dv=";
  origem.cStat = 100;
  origem.xMotivo = "Autorizado";
  origem.Versao = "4.00";
  origem.cMsg = 7;
  origem.xMsg = "Aviso";
  origem.IdInfProt = "ID1";
  origem.signature.URI = "#ID1";
  origem.signature.SignatureValue = "sv=";
  origem.XML_NFe = "<NFe/>";
  origem.XML_prot = "<protNFe/>";
  // Output and alerts given to the source, which must not reach the copy.
  origem.Gerador().ArquivoFormatoXML = "<nfeProc da origem/>";
  origem.Gerador().ListaDeAlertas = {"alerta da origem"};

  TProcNFe copia;
  copia.Gerador().ArquivoFormatoXML = "<nfeProc da copia/>";
  copia.Gerador().ListaDeAlertas = {"alerta da copia"};
  copia.Assign(origem);

  EXPECT_EQ(copia.PathNFe, "nota.xml");
  EXPECT_EQ(copia.PathRetConsReciNFe, "recibo.xml");
  EXPECT_EQ(copia.PathRetConsSitNFe, "situacao.xml");
  EXPECT_EQ(copia.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(copia.verAplic, "SP_NFE_PL009_V4");
  EXPECT_EQ(copia.chNFe, kChave);
  EXPECT_EQ(copia.dhRecbto.offset, "-02:00");
  EXPECT_EQ(copia.nProt, "135180557351415");
  EXPECT_EQ(copia.digVal, "dv=");
  EXPECT_EQ(copia.cStat, 100);
  EXPECT_EQ(copia.xMotivo, "Autorizado");
  EXPECT_EQ(copia.Versao, "4.00");
  EXPECT_EQ(copia.cMsg, 7);
  EXPECT_EQ(copia.xMsg, "Aviso");
  EXPECT_EQ(copia.IdInfProt, "ID1");
  // The signatures are compared by their generated XML, which covers every signature field at
  // once.
  EXPECT_EQ(copia.signature.GerarXML(), origem.signature.GerarXML());
  EXPECT_EQ(copia.XML_NFe, "<NFe/>");
  EXPECT_EQ(copia.XML_prot, "<protNFe/>");
  // The copy keeps its own earlier output and alerts.
  EXPECT_EQ(copia.Gerador().ArquivoFormatoXML, "<nfeProc da copia/>");
  EXPECT_EQ(copia.Gerador().ListaDeAlertas, Alertas{"alerta da copia"});
}

// The same object first builds a document, so each refused case also shows that a failed call
// clears the earlier output.
TEST_F(ProcNFe, RefusesToReportHalfADocumentAsBuilt) {
  TProcNFe p;
  p.Versao = "4.00";
  p.XML_NFe = NotaAssinada();
  p.XML_prot = ProtocoloDaAmostra();
  ASSERT_TRUE(p.GerarXML());

  struct Caso {
    const char* nome;
    std::string nfe, prot;
    std::string alerta;
  } casos[] = {
      {"only the note", NotaAssinada(), "", "TAG: ID:XR01/PROTOCOLO(PROTOCOLO) - Nenhum valor informado."},
      {"only the protocol", "", ProtocoloDaAmostra(), "TAG: ID:XR01/NFE(NFE) - Nenhum valor informado."},
      {"no NFe element", "<nota>x</nota>", ProtocoloDaAmostra(), "TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."},
      {"NFe not closed", "<NFe xmlns=\"x\"><infNFe/>", ProtocoloDaAmostra(),
       "TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    p.XML_NFe = c.nfe;
    p.XML_prot = c.prot;
    EXPECT_FALSE(p.GerarXML());
    EXPECT_EQ(p.Gerador().ArquivoFormatoXML, "");  // nothing left of the earlier build
    EXPECT_EQ(p.Gerador().ListaDeAlertas, Alertas{c.alerta});
  }
}

// The inclusive canonical form of the infNFe subtree: what the note's signature
// digests, so it must not change when the note is wrapped.
std::string InfNFeCanonico(const std::string& xml) {
  // Builds the canonical form of infNFe, the part the signature digests, so tests can show it
  // stays the same once the note is wrapped.
  TDUDeXmlDocument doc;
  doc.LoadFromXml(xml);
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc.XmlDocInternal());
  // Selects every node, attribute and namespace node at or under infNFe. Namespace nodes include
  // inherited declarations, so a namespace moved from nfeProc onto NFe canonicalises the same.
  xmlXPathObjectPtr nos = xmlXPathEvalExpression(
      BAD_CAST "(//. | //@* | //namespace::*)[ancestor-or-self::*[local-name()='infNFe']]", ctx);
  xmlChar* saida = nullptr;
  // Inclusive canonicalisation 1.0, with no prefix list (used only by the exclusive form) and 0 so
  // that comments are left out.
  const int n = xmlC14NDocDumpMemory(doc.XmlDocInternal(), nos->nodesetval, XML_C14N_1_0, nullptr, 0, &saida);
  // A negative or zero length yields "", which the callers reject so that an empty result is never
  // taken for a match.
  std::string canonico = n > 0 ? std::string(reinterpret_cast<const char*>(saida), static_cast<std::size_t>(n)) : "";
  xmlFree(saida);
  xmlXPathFreeObject(nos);
  xmlXPathFreeContext(ctx);
  return canonico;
}

// A note whose NFe start tag has no attributes, as cut from a stored nfeProc, gets the namespace
// declared on its own start tag.
TEST_F(ProcNFe, NoteWithoutItsOwnNamespaceGetsIt) {
  // Taken out of an nfeProc, the NFe element inherited its namespace.
  const std::string proc = Amostra("nfe_reforma_tributaria.xml");
  // This sample's NFe start tag is written bare, with no attributes.
  const std::size_t i = proc.find("<NFe>");
  const std::size_t f = proc.find("</NFe>") + 6;
  const std::size_t pi = proc.find("<protNFe");
  const std::size_t pf = proc.find("</protNFe>") + 10;
  TProcNFe p;
  p.XML_NFe = proc.substr(i, f - i);
  p.XML_prot = proc.substr(pi, pf - pi);
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML());
  EXPECT_NE(p.Gerador().ArquivoFormatoXML.find("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"),
            std::string::npos);
  EXPECT_EQ(ErrosDeSchema(p.Gerador().ArquivoFormatoXML), "");
  // The declaration written on NFe leaves the signed part as it was.
  const std::string antes = InfNFeCanonico(proc);
  ASSERT_NE(antes, "");
  // Adding the declaration to NFe leaves the canonical infNFe exactly as it was in the stored
  // file.
  EXPECT_EQ(InfNFeCanonico(p.Gerador().ArquivoFormatoXML), antes);
}

// A default namespace on NFe is accepted when it is the NFe one or absent, whatever blanks or
// quotes surround it; any other default namespace is refused.
TEST_F(ProcNFe, NoteStartTagsInAndOutOfTheNFeNamespace) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string nota = NotaAssinada();
  const std::string inicio = "<NFe xmlns=\"" + ns + "\">";
  // rfind with a start position of 0 tests only whether the note begins with that text.
  ASSERT_EQ(nota.rfind(inicio, 0), 0u);
  // The rest of the signed note after its start tag, reused under each start tag below.
  const std::string corpo = nota.substr(inicio.size());
  struct Caso {
    const char* nome;
    std::string inicio;
    bool aceito;
  } casos[] = {
      {"declared", inicio, true},
      {"inherited", "<NFe>", true},
      {"declared after a line break", "<NFe\r\n   xmlns=\"" + ns + "\">", true},
      {"declared after a tab, single quotes", "<NFe\txmlns='" + ns + "'>", true},
      {"declared after another declaration",
       "<NFe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"" + ns + "\">", true},
      {"only another declaration", "<NFe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">", true},
      {"another namespace", "<NFe xmlns=\"http://example.com/outra\">", false},
      {"another namespace after a declaration",
       "<NFe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"http://example.com/outra\">", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    p.XML_NFe = c.inicio + corpo;
    p.XML_prot = ProtocoloDaAmostra();
    p.Versao = "4.00";
    if (!c.aceito) {
      EXPECT_FALSE(p.GerarXML());
      EXPECT_EQ(p.Gerador().ListaDeAlertas, Alertas{"TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."});
      EXPECT_TRUE(p.Gerador().ArquivoFormatoXML.empty());
      continue;
    }
    ASSERT_TRUE(p.GerarXML());
    EXPECT_EQ(ErrosDeSchema(p.Gerador().ArquivoFormatoXML), "");
  }
}

// The note is its NFe element as a parser reads the text, as the note list cuts it
// out: an end tag written with a blank ends it, and markup in a comment is text, so
// an end tag written there does not cut the note short, nor is an NFe written there
// taken for it.
TEST_F(ProcNFe, TheNoteIsItsNFeElementAsAParserReadsIt) {
  const std::string nota = NotaAssinada();
  // A complete NFe element inside a comment, with an extra child that must never reach the output.
  const std::string comentario = "<!--<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><outra/></NFe>-->";
  const struct {
    const char* nome;
    std::string nfe;
  } casos[] = {
      {"end tag with a blank", base::ReplaceAll(nota, "</NFe>", "</NFe >")},
      {"an end tag in a comment inside it", base::ReplaceAll(nota, "</infNFe>", "</infNFe><!-- </NFe> -->")},
      {"another NFe in a comment before it", comentario + nota},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    p.XML_NFe = c.nfe;
    p.XML_prot = ProtocoloDaAmostra();
    p.Versao = "4.00";
    ASSERT_TRUE(p.GerarXML()) << ::testing::PrintToString(p.Gerador().ListaDeAlertas);
    const std::string& proc = p.Gerador().ArquivoFormatoXML;
    EXPECT_EQ(ErrosDeSchema(proc), "");
    // The comment's element was not taken for the note.
    EXPECT_EQ(proc.find("<outra/>"), std::string::npos);
    // Each variant's signed part must match the untouched note's, so no cut or added text changed
    // it.
    EXPECT_EQ(InfNFeCanonico(proc), InfNFeCanonico(nota));
  }
}

// Missing or absent files are reported as alerts, never as a partial document.
TEST_F(ProcNFe, MissingFilesAreAlerts) {
  TempDir dir;
  const std::string nota = dir.Escrever("nota.xml", NotaAssinada());
  struct Caso {
    const char* nome;
    std::string nfe, recibo, situacao;
    Alertas alertas;
  } casos[] = {
      {"no files at all", "", "", "",
       {"TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado.",
        "TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.",
        "TAG: ID:XR06/RECIBO/SITUAÇÃO(RECIBO/SITUAÇÃO) - Arquivo não encontrado."}},
      {"receipt missing", nota, "/nonexistent/r.xml", "",
       {"TAG: ID:XR06/PROTOCOLO(PROTOCOLO) - Arquivo não encontrado."}},
      {"situation missing", nota, "", "/nonexistent/s.xml",
       {"TAG: ID:XR06/SITUAÇÃO(SITUAÇÃO) - Arquivo não encontrado."}},
      {"both answers given", nota, "/nonexistent/r.xml", "/nonexistent/s.xml",
       {"TAG: ID:XR01/PROTOCOLO(PROTOCOLO) - Nenhum valor informado."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    p.PathNFe = c.nfe;
    p.PathRetConsReciNFe = c.recibo;
    p.PathRetConsSitNFe = c.situacao;
    EXPECT_FALSE(p.GerarXML());
    EXPECT_EQ(p.Gerador().ListaDeAlertas, c.alertas);
    EXPECT_EQ(p.Gerador().ArquivoFormatoXML, "");
  }
}

// With indentation on, the declaration and the wrapper tags are each followed by CRLF, while the
// note and protocol are copied unchanged on one line.
TEST_F(ProcNFe, IndentedOutputPutsTheWrapperOnLinesOfItsOwn) {
  TProcNFe p;
  // Indentation is a generator option, set before GerarXML runs.
  p.Gerador().Opcoes().IdentarXML = true;
  p.XML_NFe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe/></NFe>";
  p.XML_prot = "<protNFe versao=\"4.00\"/>";
  p.Versao = "4.00";
  ASSERT_TRUE(p.GerarXML());
  EXPECT_EQ(p.Gerador().ArquivoFormatoXML,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe/></NFe><protNFe versao=\"4.00\"/>\r\n"
            "</nfeProc>\r\n");
}

// CopiarElemento rebuilds the first element of that name, and gives an empty pair of tags when the
// element is absent.
TEST(CopiarElemento, RebuildsTheElementOrAnEmptyOne) {
  EXPECT_EQ(pcnProcNFe::CopiarElemento("nProt", "<a><nProt>1</nProt><nProt>2</nProt></a>"), "<nProt>1</nProt>");
  EXPECT_EQ(pcnProcNFe::CopiarElemento("xMsg", "<a/>"), "<xMsg></xMsg>");
}

}  // namespace
