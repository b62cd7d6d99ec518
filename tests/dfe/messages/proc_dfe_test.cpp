/*
 * Tests TProcDFe, which joins a signed document with its authorization protocol into a processed
 * wrapper, here nfeProc around NFe. The document can be given as text in XML_DFe or read from
 * PathDFe. The protocol can be given as text in XML_prot, built from fields such as nProt and
 * dhRecbto, or taken from a receipt file (PathRetConsReciDFe) or a consultation file
 * (PathRetConsSitDFe). GerarXML returns the wrapper, or an empty string when no protocol belongs
 * to exactly this document's key. A missing file or key raises base::Exception. A fixture pins the
 * timezone detection mode so the offsets written do not depend on the machine.
 */
#include "dfe/messages/proc_dfe.h"

#include <gtest/gtest.h>

#include <string>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/text.h"
#include "nfe/util/timezone.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/messages/apoio.h"

namespace {

using namespace amostras;

// The key of the stored sample; its file is named key + "-nfe.xml" under the test data folder.
const std::string kAmostra = "35180834128745000152550010000476861118934859";
const std::string kDeclaracao = "xmlns=\"" + kNS + "\"";

// Cuts the NFe element out of the stored processed file, dropping the outer wrapper and its
// protocol.
std::string NotaAssinada() {
  const std::string proc = base::ReadFileBytes(std::filesystem::path(NFCE_TEST_DATA_DIR) / "samples" /
                                               (kAmostra + "-nfe.xml"));
  const std::size_t i = proc.find("<NFe xmlns");
  // The 6 is the length of "</NFe>", so the closing tag is kept. For example, with i = 10 and
  // "</NFe>" found at 100, the substring is 96 characters long.
  return proc.substr(i, proc.find("</NFe>") + 6 - i);
}

// Version 4.00, the namespace declaration, wrapper tag nfeProc and document tag NFe.
TProcDFe Novo() { return TProcDFe("4.00", kDeclaracao, "nfeProc", "NFe"); }

// The state's legal time for the offsets, whatever the machine's zone.
class ComFusoDoEstado : public ::testing::Test {
 protected:
  // Saves the global timezone configuration and switches detection to tzPCN. TearDown restores the
  // saved copy, so later tests see the original setting.
  void SetUp() override {
    anterior_.Assign(TimeZoneConfGlobal());
    TimeZoneConfGlobal().SetModoDeteccao(tzPCN);
  }
  void TearDown() override { TimeZoneConfGlobal().Assign(anterior_); }

 private:
  TTimeZoneConf anterior_;
};

// With both texts set, the nonexistent PathDFe is never read and nothing is raised. The XML
// declaration of XML_DFe is dropped from the output.
TEST(ProcDFe, WrapsTheGivenTextsWithoutReadingFiles) {
  TProcDFe proc = Novo();
  proc.PathDFe = "/nonexistent/nota.xml";
  proc.XML_DFe = "<?xml version=\"1.0\"?>" + NotaAssinada();
  proc.XML_prot = ProtNFe(kAmostra, "135180000012345");
  const std::string xml = proc.GerarXML();
  EXPECT_EQ(xml, "<nfeProc " + kDeclaracao + " versao=\"4.00\">" + NotaAssinada() + proc.XML_prot + "</nfeProc>");
  EXPECT_EQ(apoio::ErrosDeSchema(xml, "procNFe_v4.00.xsd"), "");

  // A document without a protocol gives an empty string, and so does a protocol whose document
  // text has no NFe element.
  TProcDFe metade = Novo();
  metade.XML_DFe = NotaAssinada();
  EXPECT_EQ(metade.GerarXML(), "");
  TProcDFe sem_documento = Novo();
  sem_documento.XML_DFe = "<outro/>";
  sem_documento.XML_prot = ProtNFe(kAmostra, "135180000012345");
  EXPECT_EQ(sem_documento.GerarXML(), "");
}

// The protocol here is built from the fields. nProt loses its punctuation ("1351-8000-0012345"
// becomes "135180000012345"), the Id becomes "ID" + nProt, and chDFe is read from the document
// file.
TEST_F(ComFusoDoEstado, BuildsTheProtocolFromItsFields) {
  apoio::PastaTemporaria pasta;
  struct Caso {
    const char* nome;
    std::string verAplic, xMsg, fuso;
  };
  // Both cases expect -03:00: the contingency verAplic does not change the offset.
  for (const Caso& c : {Caso{"state of the key", "SP_NFE_PL_008i2", "", "-03:00"},
                        Caso{"contingency server", "SVRS202401", "Mensagem & aviso", "-03:00"}}) {
    SCOPED_TRACE(c.nome);
    TProcDFe proc = Novo();
    proc.PathDFe = pasta.Escrever("nota.xml", NotaAssinada());
    proc.nProt = "1351-8000-0012345";
    proc.verAplic = c.verAplic;
    proc.dhRecbto = base::EncodeDateTime(2018, 8, 17, 15, 30, 0);
    proc.digVal = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
    proc.cStat = 100;
    proc.xMotivo = "Autorizado o uso da NF-e";
    proc.tpAmb = TDUDeTipoAmbiente::taHomologacao;
    proc.xMsg = c.xMsg;
    const std::string xml = proc.GerarXML();
    EXPECT_EQ(proc.chDFe, kAmostra);
    EXPECT_EQ(proc.nProt, "135180000012345");
    EXPECT_NE(xml.find("<dhRecbto>2018-08-17T15:30:00" + c.fuso + "</dhRecbto>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<infProt Id=\"ID135180000012345\"><tpAmb>2</tpAmb><verAplic>" + c.verAplic + "</verAplic>"),
              std::string::npos);
    // An empty message is left out with its code: the schema refuses an empty xMsg.
    EXPECT_EQ(xml.find("<cMsg>") != std::string::npos, !c.xMsg.empty());
    if (!c.xMsg.empty()) {
      // cMsg is written as 0 because it was never set, and the ampersand is escaped.
      EXPECT_NE(xml.find("<cMsg>0</cMsg><xMsg>Mensagem &amp; aviso</xMsg>"), std::string::npos);
    }
    EXPECT_EQ(apoio::ErrosDeSchema(xml, "procNFe_v4.00.xsd"), "");
  }
}

// A key from kChaveAM gives -04:00 for the same kind of local time, where the sample key gives
// -03:00. The offset follows the key, not the machine.
TEST_F(ComFusoDoEstado, TheOffsetIsTheStateOfTheKey) {
  apoio::PastaTemporaria pasta;
  TProcDFe proc = Novo();
  // A minimal document is enough: only the infNFe Id carries the key.
  proc.PathDFe = pasta.Escrever("nota.xml", "<NFe xmlns=\"" + kNS + "\"><infNFe Id=\"NFe" + kChaveAM +
                                                "\" versao=\"4.00\"/></NFe>");
  proc.nProt = "113240000012345";
  proc.verAplic = "AM4.00";
  proc.dhRecbto = base::EncodeDateTime(2024, 5, 10, 14, 30, 0);
  EXPECT_NE(proc.GerarXML().find("<dhRecbto>2024-05-10T14:30:00-04:00</dhRecbto>"), std::string::npos);
}

// The receipt holds two protNFe, the first for another key and the second for this one. Only the
// one naming kAmostra is taken, and it is rewritten with the namespace and Id "ID" + nProt.
TEST(ProcDFe, TakesFromAReceiptTheProtocolOfThisDocumentOnly) {
  apoio::PastaTemporaria pasta;
  const std::string nota = pasta.Escrever("nota.xml", NotaAssinada());
  const std::string recibo = pasta.Escrever(
      "recibo.xml", "<retConsReciNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><cStat>104</cStat>" +
                        ProtNFe(kOutraChave, "135240000000001") +
                        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>" + kAmostra +
                        "</chNFe><nProt>135180000012345</nProt><cStat>100</cStat></infProt></protNFe>"
                        "</retConsReciNFe>");
  TProcDFe proc = Novo();
  proc.PathDFe = nota;
  proc.PathRetConsReciDFe = recibo;
  const std::string xml = proc.GerarXML();
  EXPECT_EQ(proc.nProt, "135180000012345");
  EXPECT_EQ(proc.XML_prot, "<protNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><infProt Id=\"ID135180000012345\">"
                           "<tpAmb>2</tpAmb><chNFe>" + kAmostra +
                           "</chNFe><nProt>135180000012345</nProt><cStat>100</cStat></infProt></protNFe>");
  EXPECT_EQ(xml, "<nfeProc " + kDeclaracao + " versao=\"4.00\">" + NotaAssinada() + proc.XML_prot + "</nfeProc>");

  // A receipt with the protocols of other notes only gives nothing, even with a
  // protocol number already known.
  const std::string outros =
      pasta.Escrever("outros.xml", "<retConsReciNFe xmlns=\"" + kNS + "\">" + ProtNFe(kOutraChave, "135240000000001") +
                                       "</retConsReciNFe>");
  // A preset nProt matching the other note's protocol does not make that protocol join this
  // document.
  TProcDFe sem = Novo();
  sem.PathDFe = nota;
  sem.PathRetConsReciDFe = outros;
  sem.nProt = "135240000000001";
  EXPECT_EQ(sem.GerarXML(), "");
  EXPECT_EQ(sem.XML_prot, "");
  // A receipt that does not parse gives nothing either, and raises nothing.
  TProcDFe quebrado = Novo();
  quebrado.PathDFe = nota;
  quebrado.PathRetConsReciDFe = pasta.Escrever("quebrado.xml", "<retConsReciNFe><protNFe>");
  EXPECT_EQ(quebrado.GerarXML(), "");
}

// The protocol joined to a note is that note's and no other: an answer that puts a
// second infProt, or a second key, inside the protocol of this note, or answers for
// another note, gives no processed document.
TEST(ProcDFe, AProtocolThatAlsoNamesAnotherNoteIsNeverJoined) {
  // Each case below must give an empty result and leave XML_prot empty, whether the extra key or
  // infProt sits beside, after or inside the protocol.
  apoio::PastaTemporaria pasta;
  const std::string nota = pasta.Escrever("nota.xml", NotaAssinada());
  const std::string inf = "<tpAmb>2</tpAmb><chNFe>" + kAmostra + "</chNFe><nProt>135180000012345</nProt>";
  const std::string outro = "<infProt><chNFe>" + kOutraChave + "</chNFe></infProt>";
  struct Caso {
    const char* nome;
    bool recibo;
    std::string protNFe;
  };
  const std::string sit = "<tpAmb>2</tpAmb><cStat>100</cStat><xMotivo>Autorizado</xMotivo>";
  for (const Caso& c : {
           Caso{"two infProt", true, "<protNFe versao=\"4.00\"><infProt>" + inf + "</infProt>" + outro + "</protNFe>"},
           Caso{"two keys", true,
                "<protNFe versao=\"4.00\"><infProt>" + inf + "<chNFe>" + kOutraChave + "</chNFe></infProt></protNFe>"},
           Caso{"an infProt within", true,
                "<protNFe versao=\"4.00\"><infProt>" + inf + "<xMotivo>" + outro + "</xMotivo></infProt></protNFe>"},
           Caso{"a key beside the infProt", true,
                "<protNFe versao=\"4.00\"><infProt>" + inf + "</infProt><x><chNFe>" + kOutraChave +
                    "</chNFe></x></protNFe>"},
           Caso{"consultation of another note", false,
                sit + "<chNFe>" + kOutraChave + "</chNFe>" + ProtNFe(kOutraChave, "135240000000001")},
           Caso{"consultation hiding an infProt", false,
                "<tpAmb>2</tpAmb><cStat>100</cStat><xMotivo>" + outro + "</xMotivo><chNFe>" + kAmostra + "</chNFe>" +
                    ProtNFe(kAmostra, "135180000012345")},
       }) {
    SCOPED_TRACE(c.nome);
    TProcDFe proc = Novo();
    proc.PathDFe = nota;
    const std::string resposta =
        c.recibo ? "<retConsReciNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><cStat>104</cStat>" + c.protNFe +
                       "</retConsReciNFe>"
                 : "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\">" + c.protNFe + "</retConsSitNFe>";
    (c.recibo ? proc.PathRetConsReciDFe : proc.PathRetConsSitDFe) = pasta.Escrever("resposta.xml", resposta);
    EXPECT_EQ(proc.GerarXML(), "");
    EXPECT_EQ(proc.XML_prot, "");
  }
}

// For cancellation status 101, the protocol takes nProt and dhRecbto from retCancNFe, and cStat,
// xMotivo and verAplic from the answer itself.
TEST(ProcDFe, BuildsTheProtocolFromAConsultationAnswer) {
  apoio::PastaTemporaria pasta;
  const std::string nota = pasta.Escrever("nota.xml", NotaAssinada());
  const std::string cancelada = pasta.Escrever(
      "sit.xml", "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
                 "<cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><chNFe>" + kAmostra +
                 "</chNFe>" + ProtNFe(kAmostra, "135180000012345") +
                 "<retCancNFe versao=\"4.00\"><infCanc><dhRecbto>2018-08-18T10:00:00-03:00</dhRecbto>"
                 "<nProt>135180000099999</nProt></infCanc></retCancNFe></retConsSitNFe>");
  TProcDFe proc = Novo();
  proc.PathDFe = nota;
  proc.PathRetConsSitDFe = cancelada;
  proc.GerarXML();
  EXPECT_EQ(proc.XML_prot,
            "<protNFe versao=\"4.00\"><infProt Id=\"ID135180000099999\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
            "<chNFe>" + kAmostra + "</chNFe><dhRecbto>2018-08-18T10:00:00-03:00</dhRecbto>"
            "<nProt>135180000099999</nProt><digVal>2jmj7l5rSw0yVb/vlWAYkK/YBwk=</digVal><cStat>101</cStat>"
            "<xMotivo>Cancelamento de NF-e homologado</xMotivo></infProt></protNFe>");

  // Status 217 with no protocol gives an empty result rather than raising.
  const std::string desconhecida =
      pasta.Escrever("sit217.xml", "<retConsSitNFe xmlns=\"" + kNS + "\"><cStat>217</cStat><xMotivo>Rejeição: NF-e "
                                   "não consta na base de dados da SEFAZ</xMotivo></retConsSitNFe>");
  TProcDFe sem = Novo();
  sem.PathDFe = nota;
  sem.PathRetConsSitDFe = desconhecida;
  EXPECT_EQ(sem.GerarXML(), "");
}

// Answers that parse but whose text, copied as it stands, would not: a quote in the
// protocol number that names infProt, a closing tag inside a CDATA section. The
// processed document parses, or there is none.
TEST(ProcDFe, AConsultationAnswerNeverGivesADocumentThatDoesNotParse) {
  apoio::PastaTemporaria pasta;
  const std::string nota = pasta.Escrever("nota.xml", NotaAssinada());
  // Writes a consultation answer whose only protocol holds the given infProt body, then returns
  // GerarXML's result.
  auto processar = [&](const std::string& infProt) {
    TProcDFe proc = Novo();
    proc.PathDFe = nota;
    proc.PathRetConsSitDFe = pasta.Escrever(
        "sit.xml", "<retConsSitNFe xmlns=\"" + kNS + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>100</cStat>"
                   "<xMotivo>Autorizado</xMotivo><chNFe>" + kAmostra + "</chNFe><protNFe versao=\"4.00\"><infProt>" +
                   infProt + "</infProt></protNFe></retConsSitNFe>");
    return proc.GerarXML();
  };
  // A quote in nProt still gives a document that parses, because it is escaped as &quot; when
  // copied into the Id attribute.
  const std::string aspas = processar("<nProt>12\"5</nProt>");
  ASSERT_FALSE(aspas.empty());
  TDUDeXmlDocument documento;
  EXPECT_NO_THROW(documento.LoadFromXml(aspas));
  EXPECT_NE(aspas.find("<infProt Id=\"ID12&quot;5\">"), std::string::npos);
  // A CDATA section holding a closing tag gives no document at all.
  EXPECT_TRUE(processar("<nProt>135180000012345</nProt><digVal><![CDATA[</digVal>]]></digVal>").empty());
}

TEST(ProcDFe, MissingFilesAndKeysRaise) {
  apoio::PastaTemporaria pasta;
  // Returns the message of the raised base::Exception, or "nothing raised".
  auto mensagem = [](TProcDFe& proc) {
    try {
      proc.GerarXML();
    } catch (const base::Exception& e) {
      return e.Message();
    }
    return std::string("nothing raised");
  };
  TProcDFe sem_arquivo = Novo();
  sem_arquivo.PathDFe = (pasta.Caminho() / "nenhum.xml").string();
  EXPECT_EQ(mensagem(sem_arquivo), "Arquivo não encontrado");

  TProcDFe sem_chave = Novo();
  // An Id without a key raises a message naming the key field.
  sem_chave.PathDFe = pasta.Escrever("sem.xml", "<NFe xmlns=\"" + kNS + "\"><infNFe Id=\"X1\"/></NFe>");
  EXPECT_EQ(mensagem(sem_chave), "Numero da chave da DFe:Nenhum valor informado");

  TProcDFe sem_recibo = Novo();
  sem_recibo.PathDFe = pasta.Escrever("nota.xml", NotaAssinada());
  // The document is fine but the receipt file is missing, which raises the same message as a
  // missing document.
  sem_recibo.PathRetConsReciDFe = (pasta.Caminho() / "recibo.xml").string();
  EXPECT_EQ(mensagem(sem_recibo), "Arquivo não encontrado");
}

// Assign copies the data fields, but Versao stays "4.00" from Novo: the constructor arguments are
// not copied.
TEST(ProcDFe, AssignCopiesEverythingButTheConstruction) {
  TProcDFe origem("3.10", "", "cteProc", "CTe");
  origem.PathDFe = "a";
  origem.Id = "ID1";
  origem.nProt = "123";
  origem.dhRecbto = 5;
  origem.cMsg = 7;
  origem.XML_prot = "p";
  TProcDFe destino = Novo();
  destino.Assign(origem);
  EXPECT_EQ(destino.PathDFe, "a");
  EXPECT_EQ(destino.Id, "ID1");
  EXPECT_EQ(destino.nProt, "123");
  EXPECT_EQ(destino.dhRecbto, 5);
  EXPECT_EQ(destino.cMsg, 7);
  EXPECT_EQ(destino.XML_prot, "p");
  EXPECT_EQ(destino.Versao(), "4.00");
}

}  // namespace
