/*
 * Tests for TNFeXmlReader, which fills a TNFe from XML text. Each test builds the text from a
 * sample file or from the Nota and Item helpers, puts it in Arquivo and calls LerXml. It then
 * checks fields of the TNFe whose address went to the constructor. The reader must be built with
 * that destination, given Arquivo and only then asked to read; reading again with new text
 * overwrites the same TNFe. Failures are checked either by their exact base::Exception message or
 * by the dynamic type of the exception thrown.
 */
#include "nfe/leitura/nfe_xml_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/files.h"

namespace {

namespace fs = std::filesystem;
using base::Currency;
using base::Decimal;

// NFCE_TEST_DATA_DIR is a macro that must be defined at compile time; every sample is read from
// its samples subfolder.
const fs::path kAmostras = fs::path(NFCE_TEST_DATA_DIR) / "samples";
// A 44-digit access key. Nota writes it as the infNFe Id after the "NFe" prefix, and the protocol
// tests expect it back as chNFe.
const std::string kChave = "29181033657677000156650010001654399001654399";
// The default namespace Nota declares on its NFe root. The prefixed-protocol tests bind ns3 and p
// to this same URI so those elements count as NF-e elements.
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

// Returns the file's raw bytes with no decoding, so the reader sees any XML declaration and
// encoding exactly as stored.
std::string Amostra(const std::string& nome) { return base::ReadFileBytes(kAmostras / nome); }

// Helper for cases that should read cleanly. EXPECT_TRUE, not ASSERT, lets the caller still
// inspect the fields. If LerXml throws, the exception leaves the test and gtest reports it as a
// failure. The TNFe is returned by value.
TNFe Ler(const std::string& xml) {
  TNFe nfe;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = xml;
  EXPECT_TRUE(leitor.LerXml());
  return nfe;
}

// A small NFe: the ide content, the rest of infNFe, and what follows infNFe.
std::string Nota(const std::string& versao, const std::string& ide, const std::string& resto = "",
                 const std::string& depois = "") {
  // For example, Nota("4.00", "<cUF>29</cUF>") gives an NFe root holding an infNFe with
  // versao="4.00" and Id="NFe" plus kChave, wrapping <ide><cUF>29</cUF></ide>. `resto` lands after
  // </ide> inside infNFe, and `depois` between </infNFe> and </NFe>, where infNFeSupl goes.
  return "<NFe xmlns=\"" + kNs + "\"><infNFe versao=\"" + versao + "\" Id=\"NFe" + kChave + "\"><ide>" + ide +
         "</ide>" + resto + "</infNFe>" + depois + "</NFe>";
}

// Builds one det with its nItem attribute, prod and imposto. `resto` follows imposto inside det,
// as obsItem does. The reader numbers items by their position, not by this attribute (see
// ItemsAndTheirGroups).
std::string Item(const std::string& prod, const std::string& imposto = "", const std::string& nItem = "1",
                 const std::string& resto = "") {
  return "<det nItem=\"" + nItem + "\"><prod>" + prod + "</prod><imposto>" + imposto + "</imposto>" + resto + "</det>";
}

// D and C parse expected values with the same types the reader fills, so checks compare values
// rather than text: D("50") equals a read "50.00".
Decimal D(const char* texto) { return Decimal::Parse(texto); }
Currency C(const char* texto) { return Currency::Parse(texto); }

// ---- the repository's samples ---------------------------------------------------------

TEST(NFeXmlReader, ReadsTheNFeProcSampleWithItsProtocol) {
  // A note wrapped in nfeProc. Besides the NFe groups, procNFe must be filled from its protNFe,
  // and signature from the note's own Signature.
  const TNFe nfe = Ler(Amostra("35180834128745000152550010000476861118934859-nfe.xml"));
  EXPECT_EQ(nfe.infNFe.ID, "NFe35180834128745000152550010000476861118934859");
  // Versao is numeric, so the attribute text "4.00" compares equal to 4.
  EXPECT_EQ(nfe.infNFe.Versao, 4);
  EXPECT_EQ(nfe.Ide.cNF, 11893485);
  EXPECT_EQ(nfe.Ide.natOp, "Venda de Mercadoria Sujeita a Substituição Tributária");
  EXPECT_EQ(nfe.Ide.modelo, 55);
  // A layout-4 note carries no indPag in ide, and the field keeps ipNenhum.
  EXPECT_EQ(nfe.Ide.indPag, TpcnIndicadorPagamento::ipNenhum);
  // The UTC offset is stored apart from the value. The formatted time is the clock time as
  // written, as the dhRecbto check in RootsAndTheDocumentNode shows with its own numbers.
  EXPECT_EQ(nfe.Ide.dEmi.offset, "-03:00");
  EXPECT_EQ(base::FormatDateTime("yyyy-mm-dd hh:nn:ss", nfe.Ide.dEmi), "2018-08-17 15:28:31");
  EXPECT_EQ(nfe.Emit.CNPJCPF, "34128745000152");
  EXPECT_EQ(nfe.Emit.CRT, TpcnCRT::crtRegimeNormal);
  // ASSERT, because Det[0] and Det[40] are indexed below and a shorter list would read out of
  // range.
  ASSERT_EQ(nfe.Det.Count(), 41);
  const TDetCollectionItem& item = nfe.Det[0];
  EXPECT_EQ(item.Prod.nItem, 1);
  EXPECT_EQ(item.Prod.vUnCom, D("12.84"));
  EXPECT_EQ(item.Imposto.ICMS.CST, TCSTIcms::cst70);
  EXPECT_EQ(item.Imposto.ICMS.vICMS, C("49.92"));
  EXPECT_EQ(nfe.Det[40].Prod.nItem, 41);
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("3251.92"));
  EXPECT_EQ(nfe.Cobr.Fat.nFat, "47686");
  ASSERT_EQ(nfe.Cobr.Dup.Count(), 1);
  EXPECT_EQ(nfe.Cobr.Dup[0].dVenc, base::EncodeDate(2018, 9, 19));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpBoletoBancario);
  EXPECT_EQ(nfe.pag[0].vPag, C("3251.92"));
  // 255 is the no-brand mark (see LayoutVersionDecidesWhatIsRead). It stays when the payment
  // carries no card group.
  EXPECT_EQ(static_cast<int>(nfe.pag[0].tBand), 255);
  EXPECT_FALSE(nfe.signature.DigestValue.empty());
  EXPECT_EQ(nfe.signature.URI, "#NFe35180834128745000152550010000476861118934859");
  EXPECT_EQ(nfe.procNFe.nProt, "135180557351415");
  EXPECT_EQ(nfe.procNFe.cStat, 100);
  EXPECT_EQ(nfe.procNFe.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(nfe.procNFe.chNFe, "35180834128745000152550010000476861118934859");
  EXPECT_EQ(nfe.procNFe.tpAmb, TDUDeTipoAmbiente::taProducao);
  EXPECT_EQ(nfe.procNFe.dhRecbto.offset, "-03:00");
}

// An export note: the buyer is known by idEstrangeiro, not CNPJ/CPF. Its unit value has ten
// decimal places, which ToString(10) shows unrounded.
TEST(NFeXmlReader, ReadsAnExportNoteWithTenPlaceUnitValues) {
  const TNFe nfe = Ler(Amostra("42220575277525000178550030000292481295366801-procNFe.xml"));
  EXPECT_EQ(nfe.Dest.idEstrangeiro, "371780142");
  EXPECT_EQ(nfe.Dest.indIEDest, TindIEDest::inNaoContribuinte);
  EXPECT_EQ(nfe.Dest.EnderDest.cPais, 2496);
  EXPECT_EQ(nfe.Dest.EnderDest.xPais, "Estados Unidos");
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "Brasil");
  ASSERT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.Det[0].Prod.vUnCom.ToString(10), "23942.1312000000");
  EXPECT_EQ(nfe.Det[0].Prod.qCom, C("1"));
  EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, TCSTIcms::cst41);
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("64237.04"));
  EXPECT_EQ(nfe.exporta.UFSaidaPais, "SC");
  EXPECT_EQ(nfe.exporta.xLocExporta, "BLUMENAU/SC");
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpSemPagamento);
  EXPECT_EQ(nfe.procNFe.nProt, "342220106391922");
  EXPECT_EQ(nfe.procNFe.cStat, 100);
}

// Both NFC-e samples must give the same fields; SCOPED_TRACE names the file when a check fails.
// The empty nProt shows that a bare NFe with no nfeProc leaves procNFe untouched.
TEST(NFeXmlReader, ReadsTheNFCeSamples) {
  for (const char* nome : {"nfce_com_qrcode.xml", "nfce_sem_qrcode.xml"}) {
    SCOPED_TRACE(nome);
    const TNFe nfe = Ler(Amostra(nome));
    EXPECT_EQ(nfe.Ide.modelo, 65);
    EXPECT_EQ(nfe.Ide.cNF, 165439);
    EXPECT_EQ(nfe.Ide.tpEmis, TDUDeTipoEmissao::teOffLine);
    EXPECT_EQ(nfe.Ide.indPres, TpcnPresencaComprador::pcPresencial);
    EXPECT_EQ(nfe.Ide.dEmi.offset, "-04:00");
    EXPECT_EQ(nfe.Emit.CNPJCPF, "33657677000156");
    EXPECT_EQ(nfe.Emit.xNome, "PMZ CENTRO NORTE S/A");
    ASSERT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, TCSTIcms::cst60);
    EXPECT_EQ(nfe.Det[0].Prod.vUnCom, D("96.22"));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("150"));
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpCartaoDebito);
    EXPECT_EQ(nfe.pag[0].vPag, C("150"));
    EXPECT_EQ(nfe.procNFe.nProt, "");
  }
  // Only the sample with the QR code is checked for infNFeSupl after the loop.
  const TNFe com = Ler(Amostra("nfce_com_qrcode.xml"));
  // rfind with position 0 returns 0 only when qrCode starts with the given text, so this is a
  // starts-with test.
  EXPECT_EQ(com.infNFeSupl.qrCode.rfind("http://hnfe.sefaz.ba.gov.br/", 0), 0u);
  EXPECT_EQ(com.infNFeSupl.urlChave, "http://hinternet.sefaz.ba.gov.br/nfce/consulta");
}

TEST(NFeXmlReader, ReadsTheLayoutFourSample) {
  const TNFe nfe = Ler(Amostra("nfe_layout4.xml"));
  EXPECT_EQ(nfe.Ide.cNF, 1030);
  EXPECT_EQ(nfe.Ide.idDest, TpcnDestinoOperacao::doInterestadual);
  EXPECT_EQ(nfe.Dest.xNome, "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
  ASSERT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.Det[0].Prod.vUnCom, D("50"));
  EXPECT_EQ(nfe.Det[0].Imposto.PIS.CST, TCSTPis::pis49);
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("500"));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpDinheiro);
}

TEST(NFeXmlReader, ReadsTheTaxReformGroups) {
  const TNFe nfe = Ler(Amostra("nfe_reforma_tributaria.xml"));
  // The offset text "-00:00" is kept as written, not turned into "+00:00".
  EXPECT_EQ(nfe.Ide.dEmi.offset, "-00:00");
  // NFref is a list; the second reference's refNFe is read, not only the first.
  ASSERT_EQ(nfe.Ide.NFref.Count(), 2);
  EXPECT_EQ(nfe.Ide.NFref[1].refNFe, "21323412888283895737729149494949494171688099");
  EXPECT_EQ(nfe.Ide.gCompraGov.tpEnteGov, TtpEnteGov::tcgUniao);
  EXPECT_EQ(nfe.Ide.gCompraGov.pRedutor, D("10"));
  EXPECT_EQ(nfe.Ide.gCompraGov.tpOperGov, TtpOperGov::togFornecimento);
  ASSERT_EQ(nfe.Det.Count(), 1);
  const TImposto& imp = nfe.Det[0].Imposto;
  EXPECT_EQ(imp.ISel.CSTIS, "000");
  EXPECT_EQ(imp.ISel.pISEspec, D("2.5"));
  EXPECT_EQ(imp.ISel.qTrib, D("4.75"));
  EXPECT_EQ(imp.ISel.vIS, D("150"));
  EXPECT_EQ(imp.IBSCBS.CST, TCSTIBSCBS::cst000);
  EXPECT_EQ(imp.IBSCBS.cClassTrib, "000001");
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.vBC, D("800"));
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.gIBSUF.pIBSUF, D("2"));
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.gIBSUF.gRed.pAliqEfet, D("1.5"));
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.gIBSMun.vIBSMun, D("25"));
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.gCBS.pCBS, D("0.09"));
  EXPECT_EQ(imp.IBSCBS.gIBSCBS.gTribRegular.CSTReg, TCSTIBSCBS::cst000);
  EXPECT_EQ(nfe.Total.ISTot.vIS, D("1000"));
  const TIBSCBSTot& tot = nfe.Total.IBSCBSTot;
  EXPECT_EQ(tot.vBCIBSCBS, D("2000.5"));
  EXPECT_EQ(tot.gIBS.gIBSUFTot.vDevTrib, D("96"));
  EXPECT_EQ(tot.gIBS.gIBSMunTot.vIBSMun, D("40"));
  EXPECT_EQ(tot.gIBS.vCredPresCondSus, D("41.9"));
  EXPECT_EQ(tot.gCBS.vDif, D("41.88"));
  EXPECT_EQ(tot.gMono.vIBSMono, D("0.42"));
  // vNFTot is a Decimal kept beside the Currency ICMSTot.vNF. The two carry different values here,
  // so neither is derived from the other.
  EXPECT_EQ(nfe.Total.vNFTot, D("5000"));
  EXPECT_EQ(nfe.Total.ICMSTot.vNF, C("164746.81"));
  EXPECT_EQ(nfe.procNFe.nProt, "315230052780138");
}

// ---- failures ---------------------------------------------------------------------------

TEST(NFeXmlReader, FailuresRaiseTheirExactMessages) {
  const std::string det_ok = Item("<cProd>1</cProd>");
  struct Caso {
    const char* nome;
    std::string xml;
    std::string mensagem;
  };
  // Each case stops the read at a different stage: an empty text, a root without infNFe, a missing
  // infNFe attribute (Id or versao), or a code that no value of its enumeration accepts. The
  // message is compared in full, the offending text included.
  const Caso casos[] = {
      {"vazio", "", "Arquivo xml da Nfe não carregado."},
      {"sem infNFe", "<enviNFe><idLote>1</idLote></enviNFe>", "Arquivo xml incorreto."},
      {"NFe sem infNFe", "<NFe xmlns=\"" + kNs + "\"/>", "Arquivo xml incorreto."},
      {"sem Id", "<NFe><infNFe versao=\"4.00\"><ide/></infNFe></NFe>", "Não encontrei o atributo: Id"},
      {"sem versao", "<NFe><infNFe Id=\"NFe1\"><ide/></infNFe></NFe>", "Não encontrei o atributo: versao"},
      {"indPag", Nota("4.00", "<indPag>7</indPag>"), "Valor string inválido para TpcnIndicadorPagamento: 7"},
      {"tpNFDebito", Nota("4.00", "<tpNFDebito>99</tpNFDebito>"), "Valor string inválido para TtpNFDebito: 99"},
      {"tpNFCredito", Nota("4.00", "<tpNFCredito>99</tpNFCredito>"), "Valor string inválido para TtpNFCredito: 99"},
      {"tpCredPresIBSZFM", Nota("4.00", "", Item("<tpCredPresIBSZFM>9</tpCredPresIBSZFM>")),
       "Valor string inválido para TTpCredPresIBSZFM: 9"},
      {"tpEnteGov", Nota("4.00", "<gCompraGov><tpEnteGov>9</tpEnteGov></gCompraGov>"),
       "Valor string inválido para TtpEnteGov: 9"},
      {"tpOperGov", Nota("4.00", "<gCompraGov><tpEnteGov>1</tpEnteGov><tpOperGov>8</tpOperGov></gCompraGov>"),
       "Valor string inválido para TtpOperGov: 8"},
      {"tpGuia", Nota("4.00", "", "<agropecuario><guiaTransito><tpGuia>9</tpGuia></guiaTransito></agropecuario>"),
       "Valor string inválido para TtpGuia: 9"},
      {"CST IBSCBS", Nota("4.00", "", Item("", "<IBSCBS><CST>999</CST></IBSCBS>")),
       "Valor string inválido para TCSTIBSCBS: 999"},
      {"CSTReg",
       Nota("4.00", "",
            Item("",
                 "<IBSCBS><gIBSCBS><gTribRegular><CSTReg>1</CSTReg></gTribRegular>"
                 "</gIBSCBS></IBSCBS>")),
       "Valor string inválido para TCSTIBSCBS: 1"},
      {"cCredPres",
       Nota("4.00", "",
            Item("",
                 "<IBSCBS><gCredPresOper><cCredPres>99</cCredPres></gCredPresOper>"
                 "</IBSCBS>")),
       "Valor string inválido para TcCredPres: 99"},
      {"payment indPag", Nota("4.00", "", "<pag><detPag><indPag>5</indPag></detPag></pag>"),
       "Valor string inválido para TpcnIndicadorPagamento: 5"},
  };
  // A case fails if LerXml returns at all, whether with true or false. Only base::Exception is
  // caught; any other exception type leaves the loop and fails the test.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.Arquivo = c.xml;
    try {
      leitor.LerXml();
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
  }
}

TEST(NFeXmlReader, FailuresOfOtherLayers) {
  // falha catches any std::exception, and the check lambda judges it by its dynamic type, not by
  // its message.
  auto falha = [](const std::string& xml, const std::function<void(const std::exception&)>& conferir) {
    TNFe nfe;
    TNFeXmlReader leitor(&nfe);
    leitor.Arquivo = xml;
    try {
      leitor.LerXml();
      ADD_FAILURE() << "no exception for " << xml;
    } catch (const std::exception& e) {
      conferir(e);
    }
  };
  // The EConvertError cases: text that names no number or date where the layout needs one.
  auto conversao = [](const std::exception& e) { EXPECT_NE(dynamic_cast<const base::EConvertError*>(&e), nullptr); };
  // A truncated text fails in the XML parsing layer, before any field is read.
  falha("<NFe><infNFe",
        [](const std::exception& e) { EXPECT_NE(dynamic_cast<const EDUDeXmlException*>(&e), nullptr); });
  // versao must be numeric; "quatro" raises a conversion error, not a message about the attribute.
  falha("<NFe><infNFe Id=\"NFe1\" versao=\"quatro\"/></NFe>", conversao);
  // A competence month of 13 is refused, not wrapped into the next year.
  falha(Nota("4.00", "",
             Item("",
                  "<IBSCBS><gAjusteCompet><competApur>2026-13</competApur></gAjusteCompet>"
                  "</IBSCBS>")),
        conversao);
  // An empty gCredPresIBSZFM group raises a conversion error instead of leaving its fields at
  // their defaults.
  falha(Nota("4.00", "", Item("", "<IBSCBS><gCredPresIBSZFM/></IBSCBS>")), conversao);
  // The forDia day is an attribute that must be an integer. A non-numeric value and an absent one
  // both fail.
  falha(Nota("4.00", "", "<cana><forDia dia=\"x\"><qtde>1</qtde></forDia></cana>"), conversao);
  falha(Nota("4.00", "", "<cana><forDia><qtde>1</qtde></forDia></cana>"), conversao);
  // 30 February is refused as a date rather than moved to a valid day.
  falha(Nota("4.00", "<dhEmi>2024-02-30T10:00:00-03:00</dhEmi>"), conversao);

  // Building a reader with no destination succeeds; the missing TNFe is reported only when LerXml
  // runs.
  TNFeXmlReader sem_destino(nullptr);
  sem_destino.Arquivo = Nota("4.00", "");
  try {
    sem_destino.LerXml();
    ADD_FAILURE();
  } catch (const base::Exception& e) {
    EXPECT_EQ(e.Message(), "Destino não informado, informe a classe [TNFe] de destino.");
  }
}

// A failed read does not roll back: fields assigned before the bad code stay in the TNFe.
TEST(NFeXmlReader, WhatWasReadBeforeAFailureStays) {
  TNFe nfe;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = Nota("4.00", "<cUF>29</cUF><tpNFDebito>99</tpNFDebito>");
  EXPECT_THROW(leitor.LerXml(), EDUDeException);
  // cUF precedes tpNFDebito inside ide, and infNFe's versao is read before ide, so both were set
  // before the failure.
  EXPECT_EQ(nfe.Ide.cUF, 29);
  EXPECT_EQ(nfe.infNFe.Versao, 4);
}

// ---- roots and layouts ----------------------------------------------------------------------

TEST(NFeXmlReader, RootsAndTheDocumentNode) {
  // A full protocol: infProt with its Id and every field, plus an xmldsig Signature. It is reused
  // under nfeProc, under procNFe, and alone.
  const std::string prot =
      "<protNFe versao=\"4.00\"><infProt Id=\"ID135000000000001\"><tpAmb>2</tpAmb><verAplic>SVRS1</verAplic>"
      "<chNFe>" +
      kChave +
      "</chNFe><dhRecbto>2024-05-31T10:20:30-03:00</dhRecbto><nProt>135000000000001</nProt>"
      "<digVal>abc=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cMsg>7</cMsg>"
      "<xMsg>Olá</xMsg></infProt><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<Reference URI=\"#ID135000000000001\"><DigestValue>dv=</DigestValue></Reference></SignedInfo>"
      "<SignatureValue>sv=</SignatureValue></Signature></protNFe>";

  // An nfeProc without NFe gives only its protocol.
  TNFe so_protocolo = Ler("<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" + prot + "</nfeProc>");
  // Unlike an NFe without infNFe, which fails as an incorrect file, an nfeProc without NFe reads
  // without error and leaves infNFe.ID empty.
  EXPECT_EQ(so_protocolo.procNFe.nProt, "135000000000001");
  EXPECT_EQ(so_protocolo.procNFe.IdInfProt, "ID135000000000001");
  EXPECT_EQ(so_protocolo.procNFe.tpAmb, TDUDeTipoAmbiente::taHomologacao);
  EXPECT_EQ(so_protocolo.procNFe.verAplic, "SVRS1");
  EXPECT_EQ(so_protocolo.procNFe.digVal, "abc=");
  EXPECT_EQ(so_protocolo.procNFe.cMsg, 7);
  EXPECT_EQ(so_protocolo.procNFe.xMsg, "Olá");
  EXPECT_EQ(so_protocolo.procNFe.dhRecbto.offset, "-03:00");
  EXPECT_EQ(so_protocolo.procNFe.dhRecbto.value, base::EncodeDateTime(2024, 5, 31, 10, 20, 30));
  // The protocol's signature goes to procNFe.signature, apart from the note's own signature field.
  EXPECT_EQ(so_protocolo.procNFe.signature.SignatureValue, "sv=");
  EXPECT_EQ(so_protocolo.procNFe.signature.DigestValue, "dv=");
  EXPECT_EQ(so_protocolo.infNFe.ID, "");

  // procNFe, and a wrapper written with a prefix, are read like nfeProc.
  const std::string nota = Nota("4.00", "<cUF>29</cUF>");
  // The second root is prefixed and declares only p, so its unprefixed nProt is in no namespace
  // and is still read.
  for (const std::string& xml :
       {"<procNFe>" + nota + prot + "</procNFe>", "<p:nfeProc xmlns:p=\"" + kNs + "\">" + nota +
                                                      "<p:protNFe><p:infProt><nProt>135000000000001</nProt>"
                                                      "</p:infProt></p:protNFe></p:nfeProc>"}) {
    // The first 20 characters tell the procNFe root from the prefixed nfeProc in the trace.
    SCOPED_TRACE(xml.substr(0, 20));
    const TNFe nfe = Ler(xml);
    EXPECT_EQ(nfe.Ide.cUF, 29);
    EXPECT_EQ(nfe.procNFe.nProt, "135000000000001");
  }

  // A bare NFe has no protocol; any other root is itself the document node.
  EXPECT_EQ(Ler(nota).procNFe.cStat, 0);
  // enviNFe is neither NFe nor a proc wrapper, so infNFe is looked for directly under it. The "sem
  // infNFe" case above fails only because its enviNFe holds no infNFe.
  const TNFe envio = Ler("<enviNFe><infNFe versao=\"4.00\" Id=\"NFe1\"><ide><cUF>35</cUF></ide></infNFe></enviNFe>");
  EXPECT_EQ(envio.Ide.cUF, 35);
}

// SEFAZ writes its protocol under a prefix of the NF-e namespace, and a protocol it
// signed is stored as it came: its fields are read by their local names in that
// namespace. An element of another vocabulary that shares a name (a protNFe, a field,
// a Signature) is never taken for the protocol's.
TEST(NFeXmlReader, ProtocolUnderAPrefixAndNothingOfAnotherNamespace) {
  // ns3 is bound to the NF-e namespace, as in a stored protocol. o is bound to an unrelated URN,
  // so elements named like protocol fields can be placed beside them.
  const std::string ns3 = "xmlns:ns3=\"" + kNs + "\"";
  const std::string outro = "xmlns:o=\"urn:outro\"";
  auto campo = [](const std::string& nome, const std::string& valor) {
    return "<ns3:" + nome + ">" + valor + "</ns3:" + nome + ">";
  };
  // The genuine protocol fields, each under the ns3 prefix. The loop below expects every one back.
  const std::string campos = campo("tpAmb", "2") + campo("verAplic", "SVRS202401") + campo("chNFe", kChave) +
                             campo("dhRecbto", "2024-05-31T10:20:30-03:00") + campo("nProt", "135000000000001") +
                             campo("digVal", "abc=") + campo("cStat", "100") +
                             campo("xMotivo", "Autorizado o uso da NF-e") + campo("cMsg", "7") + campo("xMsg", "Olá");
  // Builds a Signature whose children carry prefix p. `abre` gives the opening tag with its
  // namespace declaration, and `valor` the SignatureValue. "falsa=" marks the one from another
  // namespace, so a wrong pick shows in the check.
  auto assinatura = [](const std::string& abre, const std::string& p, const std::string& valor) {
    return abre + "<" + p + "SignedInfo><" + p + "Reference URI=\"#ID135000000000001\"><" + p + "DigestValue>dv=</" + p +
           "DigestValue></" + p + "Reference></" + p + "SignedInfo><" + p + "SignatureValue>" + valor + "</" + p +
           "SignatureValue></" + p + "Signature>";
  };
  const std::string dsig = assinatura("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">", "", "sv=");
  const std::string ds_prefixada =
      assinatura("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">", "ds:", "sv=");
  const std::string de_outro = assinatura("<o:Signature " + outro + ">", "o:", "falsa=");
  // `antes` goes inside infProt ahead of the genuine fields; `depois` follows infProt inside
  // protNFe, where a signature stands.
  auto prot = [&](const std::string& antes, const std::string& depois) {
    return "<ns3:protNFe " + ns3 + " versao=\"4.00\"><ns3:infProt Id=\"ID135000000000001\">" + antes + campos +
           "</ns3:infProt>" + depois + "</ns3:protNFe>";
  };
  // Every case wraps a note with cUF 29, so the loop also checks that the NFe part is still read
  // beside a prefixed protocol.
  auto proc = [](const std::string& conteudo) {
    return "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" + Nota("4.00", "<cUF>29</cUF>") + conteudo + "</nfeProc>";
  };

  struct Caso {
    const char* o_que;
    std::string xml;
    // The SignatureValue expected in procNFe, or empty when the protocol carries no xmldsig
    // Signature.
    const char* assinatura;
  } casos[] = {
      {"o protocolo prefixado, assinado", proc(prot("", dsig)), "sv="},
      {"a assinatura também prefixada", proc(prot("", ds_prefixada)), "sv="},
      {"campos de outro namespace antes dos do protocolo",
       proc(prot("<o:nProt " + outro + ">999</o:nProt><cStat xmlns=\"urn:outro\">999</cStat><o:chNFe " + outro +
                     ">outra</o:chNFe>",
                 dsig)),
       "sv="},
      {"um protNFe de outro namespace antes do protocolo",
       proc("<o:protNFe " + outro + "><o:infProt><o:nProt>999</o:nProt><o:cStat>999</o:cStat></o:infProt>" + dsig +
            "</o:protNFe>" + prot("", "")),
       ""},
      {"uma Signature de outro namespace no protocolo", proc(prot("", de_outro)), ""},
      {"a de outro namespace antes da do protocolo", proc(prot("", de_outro + dsig)), "sv="},
  };
  // If any element of the foreign namespace were taken, nProt, cStat or chNFe would read 999 or
  // "outra", or the signature "falsa=".
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.o_que);
    const TNFe nfe = Ler(c.xml);
    const TProcNFe& p = nfe.procNFe;
    EXPECT_EQ(nfe.Ide.cUF, 29);
    EXPECT_EQ(p.nProt, "135000000000001");
    EXPECT_EQ(p.cStat, 100);
    EXPECT_EQ(p.chNFe, kChave);
    EXPECT_EQ(p.tpAmb, TDUDeTipoAmbiente::taHomologacao);
    EXPECT_EQ(p.verAplic, "SVRS202401");
    EXPECT_EQ(p.dhRecbto.value, base::EncodeDateTime(2024, 5, 31, 10, 20, 30));
    EXPECT_EQ(p.dhRecbto.offset, "-03:00");
    EXPECT_EQ(p.digVal, "abc=");
    EXPECT_EQ(p.xMotivo, "Autorizado o uso da NF-e");
    EXPECT_EQ(p.cMsg, 7);
    EXPECT_EQ(p.xMsg, "Olá");
    EXPECT_EQ(p.IdInfProt, "ID135000000000001");
    EXPECT_EQ(p.signature.SignatureValue, c.assinatura);
    // *c.assinatura is false only for an empty expected value. Then DigestValue must be empty too,
    // since no xmldsig Signature was taken.
    EXPECT_EQ(p.signature.DigestValue, *c.assinatura ? "dv=" : "");
  }
}

TEST(NFeXmlReader, LayoutVersionDecidesWhatIsRead) {
  // Fields that only layouts from 3.00 on read: dhEmi with offset, idDest and indFinal.
  const std::string ide300 = "<dhEmi>2015-01-02T03:04:05-02:00</dhEmi><idDest>2</idDest><indFinal>1</indFinal>";
  // Layout 3.10 payments: repeated pag elements, each holding tPag and vPag directly. The second
  // has a card with no tBand.
  const std::string pag310 =
      "<pag><tPag>01</tPag><vPag>1.00</vPag></pag><pag><tPag>03</tPag><vPag>2.00</vPag>"
      "<card><CNPJ>1</CNPJ></card></pag>";
  // "3,10" is written with a comma and still reads as 3.1. EXPECT_DOUBLE_EQ is used because Versao
  // is floating point.
  const TNFe v310 = Ler(Nota("3,10", ide300, pag310));
  EXPECT_DOUBLE_EQ(v310.infNFe.Versao, 3.1);
  EXPECT_EQ(v310.Ide.idDest, TpcnDestinoOperacao::doInterestadual);
  EXPECT_EQ(v310.Ide.indFinal, TpcnConsumidorFinal::cfConsumidorFinal);
  EXPECT_EQ(v310.Ide.dEmi.offset, "-02:00");
  ASSERT_EQ(v310.pag.Count(), 2);
  EXPECT_EQ(v310.pag[1].tPag, TpcnFormaPagamento::fpCartaoCredito);
  // A card without a flag keeps the mark of no brand.
  EXPECT_EQ(static_cast<int>(v310.pag[1].tBand), 255);

  // Layout 4 payments: one pag holding detPag entries and vTroco. The empty detPag still adds an
  // entry, giving three.
  const TNFe v400 = Ler(Nota("4.00", "",
                             "<pag><detPag><tPag>01</tPag><vPag>1</vPag></detPag><detPag>"
                             "<tPag>17</tPag><card><tBand>02</tBand></card></detPag><detPag/>"
                             "<vTroco>0.50</vTroco></pag>"));
  ASSERT_EQ(v400.pag.Count(), 3);
  EXPECT_EQ(v400.pag.vTroco, C("0.5"));
  EXPECT_EQ(v400.pag[1].tPag, TpcnFormaPagamento::fpPagamentoInstantaneo);
  EXPECT_EQ(v400.pag[1].tBand, TpcnBandeiraCartao::bcMasterCard);
  EXPECT_EQ(v400.Ide.indPag, TpcnIndicadorPagamento::ipNenhum);

  // Before 3.00: dates and time apart, no payments, no idDest.
  const TNFe v200 = Ler(Nota("2.00", "<dEmi>2010-05-06</dEmi><hSaiEnt>10:11:12</hSaiEnt><idDest>3</idDest>", pag310));
  EXPECT_EQ(v200.Ide.dEmi.value, base::EncodeDate(2010, 5, 6));
  EXPECT_FALSE(v200.Ide.dEmi.HasOffset());
  EXPECT_EQ(v200.Ide.hSaiEnt, base::EncodeTime(10, 11, 12));
  EXPECT_EQ(v200.Ide.idDest, TpcnDestinoOperacao::doInterna);
  EXPECT_EQ(v200.pag.Count(), 0);
}

// ---- edge cases of the groups -------------------------------------------------------------------

TEST(NFeXmlReader, NumericCodeOfTheKey) {
  struct Caso {
    const char* ide;
    int cNF;
  };
  // An all-zero code and a missing one both give -2; any other eight digits are kept as the
  // number.
  for (const Caso& c : {Caso{"<cNF>00000000</cNF>", -2}, Caso{"", -2}, Caso{"<cNF>12345678</cNF>", 12345678}}) {
    SCOPED_TRACE(c.ide);
    EXPECT_EQ(Ler(Nota("4.00", c.ide)).Ide.cNF, c.cNF);
  }
}

TEST(NFeXmlReader, PartiesAndTheirDefaults) {
  // With no dest element, indIEDest still reads inNaoContribuinte. The text "&amp;amp;" reaches
  // the reader as "&amp;" and is decoded once more, giving "A & B".
  const TNFe sem_dest = Ler(Nota("4.00", "",
                                 "<emit><xNome>A &amp;amp; B</xNome><enderEmit><xLgr>R</xLgr>"
                                 "</enderEmit></emit><entrega><xLgr>X</xLgr></entrega>"));
  EXPECT_EQ(sem_dest.Dest.indIEDest, TindIEDest::inNaoContribuinte);
  EXPECT_EQ(sem_dest.Emit.xNome, "A & B");
  // The issuer address gets country 1058 and "BRASIL" when cPais and xPais are absent. The
  // delivery address gets no such defaults: 0 and an empty name.
  EXPECT_EQ(sem_dest.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(sem_dest.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(sem_dest.Emit.CRT, TpcnCRT::crtRegimeNormal);
  EXPECT_EQ(sem_dest.Entrega.cPais, 0);
  EXPECT_EQ(sem_dest.Entrega.xPais, "");

  // Every character survives, those outside Latin-1 and the BMP included.
  const std::string nome = "Ç ã € 𝄞 &#x1D11E; &amp;";
  const TNFe dest = Ler(Nota("4.00", "<natOp>Çã€𝄞</natOp>",
                             "<dest><CPF>12345678909</CPF><xNome>" + nome +
                                 "</xNome><indIEDest>2</indIEDest>"
                                 "<email>a@b.c</email></dest>"));
  EXPECT_EQ(dest.Ide.natOp, "Çã€𝄞");
  EXPECT_EQ(dest.Dest.xNome, "Ç ã € 𝄞 𝄞 &");
  EXPECT_EQ(dest.Dest.CNPJCPF, "12345678909");
  EXPECT_EQ(dest.Dest.indIEDest, TindIEDest::inIsento);
  EXPECT_EQ(dest.Dest.Email, "a@b.c");
}

TEST(NFeXmlReader, ItemsAndTheirGroups) {
  // vUnCom has ten decimal places, kept whole. qCom has five and is rounded to four by Currency:
  // 1.23456 becomes 1.2346. The DI's buyer is given as a CPF.
  const std::string prod =
      "<cProd>P1</cProd><vUnCom>123456789.1234567891</vUnCom><qCom>1.23456</qCom><indTot>0</indTot>"
      "<gCred><cCredPresumido>SP1</cCredPresumido><pCredPresumido>1.5</pCredPresumido></gCred>"
      "<DI><nDI>1</nDI><tpViaTransp>01</tpViaTransp><CPF>12345678909</CPF><adi><nSeqAdic>3</nSeqAdic></adi></DI>";
  // The group name, not only CST, sets the code: ICMSST with CST 60 gives cstRep60, and ICMSPart
  // with CST 10 gives cstPart10.
  const std::string icms_st = "<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>1.00</vBCSTRet></ICMSST></ICMS>";
  const std::string icms_part = "<ICMS><ICMSPart><CST>10</CST></ICMSPart></ICMS>";
  // modBC 3 and pRedAdRem 0 map to their enumerations. Absent CSOSN and modBCST keep csosnVazio
  // and 255.
  const std::string icms00 = "<ICMS><ICMS00><CST>00</CST><modBC>3</modBC><pRedAdRem>0</pRedAdRem></ICMS00></ICMS>";
  // The three det elements carry nItem 5, 9 and 2. obsItem and DFeReferenciado follow imposto on
  // the third.
  const TNFe nfe = Ler(Nota("4.00", "<tpNF>0</tpNF>",
                            Item(prod, icms_st + "<IPI><cEnq>999</cEnq></IPI>", "5") + Item("", icms_part, "9") +
                                Item("", icms00, "2",
                                     "<obsItem><obsCont xCampo=\"C\"><xTexto>T</xTexto></obsCont>"
                                     "</obsItem><DFeReferenciado><chaveAcesso>K</chaveAcesso>"
                                     "<nItem>4</nItem></DFeReferenciado>")));
  ASSERT_EQ(nfe.Det.Count(), 3);
  // Items are numbered 1, 2 by their order in the text, whatever their nItem attribute says.
  EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
  EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
  const TProd& p = nfe.Det[0].Prod;
  EXPECT_EQ(p.vUnCom.ToString(), "123456789.1234567891");
  EXPECT_EQ(p.qCom, C("1.2346"));
  EXPECT_EQ(p.IndTot, TpcnIndicadorTotal::itNaoSomaTotalNFe);
  ASSERT_EQ(p.CredPresumido.Count(), 1);
  EXPECT_EQ(p.CredPresumido[0].pCredPresumido, D("1.5"));
  ASSERT_EQ(p.DI.Count(), 1);
  EXPECT_EQ(p.DI[0].tpViaTransp, TpcnTipoViaTransp::tvMaritima);
  // A DI's CPF is stored in its CNPJ field.
  EXPECT_EQ(p.DI[0].CNPJ, "12345678909");
  // The element nSeqAdic fills the field nSeqAdi.
  EXPECT_EQ(p.DI[0].adi[0].nSeqAdi, 3);
  EXPECT_EQ(nfe.Det[0].Imposto.ICMS.CST, TCSTIcms::cstRep60);
  EXPECT_EQ(nfe.Det[0].Imposto.ICMS.vBCSTRet, C("1"));
  // An incoming note's IPI without a situation group is not taxed.
  EXPECT_EQ(nfe.Det[0].Imposto.IPI.CST, TpcnCstIpi::ipi53);
  EXPECT_EQ(nfe.Det[1].Imposto.ICMS.CST, TCSTIcms::cstPart10);
  const TICMS& icms = nfe.Det[2].Imposto.ICMS;
  EXPECT_EQ(icms.CST, TCSTIcms::cst00);
  EXPECT_EQ(icms.modBC, TpcnDeterminacaoBaseIcms::dbiValorOperacao);
  EXPECT_EQ(icms.CSOSN, TCSOSNIcms::csosnVazio);
  EXPECT_EQ(static_cast<int>(icms.modBCST), 255);
  EXPECT_EQ(icms.motRedAdRem, TmotRedAdRem::motTranspColetivo);
  EXPECT_EQ(nfe.Det[2].obsCont.xCampo, "C");
  EXPECT_EQ(nfe.Det[2].obsCont.xTexto, "T");
  EXPECT_EQ(nfe.Det[2].DFeReferenciado.chaveAcesso, "K");
  EXPECT_EQ(nfe.Det[2].DFeReferenciado.nItem, 4);
}

// Plain decimals are read by a short route, anything else by the general one; both
// must give the value of the text (ten places kept, four for a Currency, rounded half
// away from zero).
TEST(NFeXmlReader, DecimalsReadTheSameWhateverRouteTheyTake) {
  struct Caso {
    const char* texto;
    const char* decimal;
    const char* moeda;
  };
  // Each row gives the text, the Decimal it must read as, and the Currency value, or null past
  // Currency's range. For example, "1.23456789016" keeps ten places, rounding its last 6 up to
  // 1.2345678902. "1.234,5" treats the comma as the decimal mark and drops the dot, giving 1234.5.
  // "1.2." drops both dots, giving 12.
  const Caso casos[] = {
      {"462.24", "462.24", "462.24"},
      {"007", "7", "7"},
      {"5.", "5", "5"},
      {".5", "0.5", "0.5"},
      {"1.23456", "1.23456", "1.2346"},
      {"1.2345678901", "1.2345678901", "1.2346"},
      {"1.23456789016", "1.2345678902", "1.2346"},
      {"922337203685477.5807", "922337203685477.5807", "922337203685477.5807"},
      {"1234567890123456789", "1234567890123456789", nullptr},
      {"12345678901234567890", "12345678901234567890", nullptr},
      {"1,5", "1.5", "1.5"},
      {"1.234,5", "1234.5", "1234.5"},
      {"-2.5", "-2.5", "-2.5"},
      {".", "0", "0"},
      {"1.2.", "12", "12"},
  };
  for (const Caso& c : casos) {
    const std::string v = c.texto;
    // The same text goes into qCom, a Currency, and vUnCom, a Decimal, so one read tests both
    // routes.
    const TNFe nfe = Ler(Nota("4.00", "", Item("<qCom>" + v + "</qCom><vUnCom>" + v + "</vUnCom>")));
    ASSERT_EQ(nfe.Det.Count(), 1);
    EXPECT_EQ(nfe.Det[0].Prod.vUnCom, D(c.decimal)) << c.texto;
    // Rows past Currency's range check only the Decimal.
    if (c.moeda) {
      EXPECT_EQ(nfe.Det[0].Prod.qCom, C(c.moeda)) << c.texto;
    }
  }
}

TEST(NFeXmlReader, SmallGroupsKeepTheirQuirks) {
  // refNFP's mod "04" is stored as "4". The blanks around the first refNFe are kept.
  const std::string ide =
      "<NFref><refNFP><CNPJ>1</CNPJ><mod>04</mod></refNFP></NFref>"
      "<gPagAntecipado><refNFe> K1 </refNFe><refNFe>K2</refNFe></gPagAntecipado>";
  // agropecuario, cana and infPAA sit inside infNFe. nGuia "00123" loses its leading zeros, and
  // each forDia's day comes from its dia attribute.
  const std::string resto =
      "<agropecuario><guiaTransito><tpGuia>1</tpGuia><nGuia>00123</nGuia></guiaTransito>"
      "<defensivo><nReceituario>R</nReceituario></defensivo></agropecuario>"
      "<cana><safra>2024</safra><qTotMes>12345678.1234567891</qTotMes><forDia dia=\"3\"><qtde>1.0000000001</qtde>"
      "</forDia></cana>"
      "<infPAA><CNPJPAA>11</CNPJPAA><PAASignature><SignatureValue>S</SignatureValue><RSAKeyValue>"
      "<Modulus>M</Modulus><Exponent>AQAB</Exponent></RSAKeyValue></PAASignature></infPAA>";
  // The qrCode holds a CDATA wrapper escaped as text. The reader strips it, keeping only the URL
  // inside.
  const std::string depois =
      "<infNFeSupl><qrCode>&lt;![CDATA[http://q?p=1|2]]&gt;</qrCode><urlChave>u</urlChave></infNFeSupl>";
  const TNFe nfe = Ler(Nota("4.00", ide, resto, depois));
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP.modelo, "4");
  ASSERT_EQ(nfe.Ide.gPagAntecipado.Count(), 2);
  EXPECT_EQ(nfe.Ide.gPagAntecipado[0].refNFe, " K1 ");
  EXPECT_EQ(nfe.agropecuario.guiaTransito.nGuia, "123");
  EXPECT_EQ(nfe.agropecuario.guiaTransito.tpGuia, TtpGuia::tpgGTA);
  EXPECT_EQ(nfe.agropecuario.defensivo[0].nReceituario, "R");
  EXPECT_EQ(nfe.cana.qTotMes.ToString(), "12345678.1234567891");
  EXPECT_EQ(nfe.cana.fordia[0].dia, 3);
  EXPECT_EQ(nfe.cana.fordia[0].qtde.ToString(), "1.0000000001");
  EXPECT_EQ(nfe.infPAA.CNPJPAA, "11");
  EXPECT_EQ(nfe.infPAA.Exponent, "AQAB");
  EXPECT_EQ(nfe.infNFeSupl.qrCode, "http://q?p=1|2");

  // An empty guiaTransito gives nGuia "0". A real CDATA section in qrCode is read as its text with
  // the & intact. This infPAA sits after infNFe.
  const TNFe cdata = Ler(Nota("4.00", "", "<agropecuario><guiaTransito/></agropecuario>",
                              "<infNFeSupl><qrCode><![CDATA[http://q?a=1&b=2]]></qrCode></infNFeSupl>"
                              "<infPAA><CNPJPAA>22</CNPJPAA></infPAA>"));
  EXPECT_EQ(cdata.infNFeSupl.qrCode, "http://q?a=1&b=2");
  EXPECT_EQ(cdata.agropecuario.guiaTransito.nGuia, "0");
  // infPAA belongs inside infNFe; one beside it is not the document's.
  EXPECT_EQ(cdata.infPAA.CNPJPAA, "");
}

// The second LerXml reads the new Arquivo into the same TNFe, so cUF 29 from the first read is
// replaced by 35.
TEST(NFeXmlReader, ReadingAgainReloadsTheText) {
  TNFe nfe;
  TNFeXmlReader leitor(&nfe);
  leitor.Arquivo = Nota("4.00", "<cUF>29</cUF>");
  EXPECT_TRUE(leitor.LerXml());
  leitor.Arquivo = Nota("4.00", "<cUF>35</cUF>");
  EXPECT_TRUE(leitor.LerXml());
  EXPECT_EQ(nfe.Ide.cUF, 35);
}

}  // namespace
