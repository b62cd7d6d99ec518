/*
 * Tests how TRetEventoNFe reads event XML in six shapes: a processed event, a batch answer, a bare
 * evento, the NFeDFe download wrapper, a signed evento and an envEvento batch request. Each case
 * puts the text in XmlRetorno, calls LerXml, and checks two places. The request side lands in
 * InfEvento and its detEvento, while each registration returned by the server becomes one item of
 * retEvento. Samples from amostras are first required to give an empty string from
 * apoio::ErrosDeSchema. The last test covers the short and long event descriptions and the cOrgao
 * getter and setter.
 */
#include "dfe/messages/eventos.h"

#include <gtest/gtest.h>

#include <string>

#include "base/datetime.h"
#include "tests/dfe/messages/amostras.h"
#include "tests/dfe/messages/apoio.h"

namespace {

using namespace amostras;

// Attribute text with its leading space, spliced right after an element name so each sample
// declares the namespace kNS.
const std::string kXmlns = " xmlns=\"" + kNS + "\"";

// Reads through a fresh object and checks that LerXml returns esperado, printing the text on
// mismatch. The object is returned even after a failed read.
TRetEventoNFe Ler(const std::string& texto, bool esperado = true) {
  TRetEventoNFe ret;
  ret.XmlRetorno = texto;
  EXPECT_EQ(ret.LerXml(), esperado) << texto;
  return ret;
}

// An evento of the given type with the given detail inside detEvento.
std::string Evento(const std::string& tipo, const std::string& detalhe, const std::string& orgao = "<cOrgao>91</cOrgao>") {
  // The Id is "ID" + tipo + kChave + "01". Passing an empty orgao leaves cOrgao out of the XML,
  // which the correction-letter test uses to make the reader fill it.
  return "<evento" + kXmlns + " versao=\"1.00\"><infEvento Id=\"ID" + tipo + kChave + "01\">" + orgao +
         "<tpAmb>2</tpAmb><CPF>12345678909</CPF><chNFe>" + kChave +
         "</chNFe><dhEvento>2024-05-10T15:00:00-03:00</dhEvento><tpEvento>" + tipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">" + detalhe +
         "</detEvento></infEvento></evento>";
}

// The same processed cancellation is read twice, once as is and once through Prefixar. Every field
// must come out alike both times: the event fields from evento and the registration from
// retEvento.
TEST(RetEventoNFe, ReadsAProcessedCancellationWithOrWithoutPrefix) {
  const std::string texto = ProcEventoCancelamento(kXmlns, "135240000099999");
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "procEventoNFe_v1.00.xsd"), "");
  for (const std::string& t : {texto, Prefixar(texto)}) {
    const TRetEventoNFe ret = Ler(t);
    EXPECT_EQ(ret.versao, "1.00");
    EXPECT_EQ(ret.InfEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
    EXPECT_EQ(ret.InfEvento.DescEvento(), "Cancelamento");
    EXPECT_EQ(ret.InfEvento.TipoEvento(), "110111");
    EXPECT_EQ(ret.InfEvento.id, "ID110111" + kChave + "01");
    EXPECT_EQ(ret.InfEvento.CNPJ, "12345678000195");
    EXPECT_EQ(ret.InfEvento.dhEvento, base::EncodeDateTime(2024, 5, 10, 15, 0, 0));
    EXPECT_EQ(ret.InfEvento.detEvento.nProt, "135240000012345");
    EXPECT_EQ(ret.InfEvento.detEvento.xJust, "Cancelamento por erro de digitação");
    // The holder has no status of its own; the registration is in its first item.
    EXPECT_EQ(ret.cStat, 0);
    // A procEventoNFe has no idLote, so the holder's stays 0.
    EXPECT_EQ(ret.idLote, 0);
    ASSERT_EQ(ret.retEvento.Count(), 1);
    const TRetInfEvento& reg = ret.retEvento.Items(0)->RetInfEvento;
    EXPECT_EQ(reg.cStat, 135);
    EXPECT_EQ(reg.nProt, "135240000099999");
    EXPECT_EQ(reg.tpEvento, TDUDeTipoEvento::teCancelamento);
    EXPECT_EQ(reg.dhRegEvento, base::EncodeDateTime(2024, 5, 10, 15, 0, 5));
    // rfind with position 0 tests a prefix: the registration's XML must begin with its own
    // infEvento, carrying the namespace and Id "ID" + nProt.
    EXPECT_EQ(reg.XML.rfind("<infEvento" + kXmlns + " Id=\"ID135240000099999\">", 0), 0u);
  }
}

// A batch answer with two registrations: the first is accepted (135) and the second rejected (573)
// with far fewer elements. Both must be kept, in document order.
TEST(RetEventoNFe, ReadsEveryRegistrationOfABatchAnswerInOrder) {
  const std::string texto =
      "<retEnvEvento" + kXmlns + " versao=\"1.00\"><idLote>123456789012345</idLote><tpAmb>2</tpAmb>"
      "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>91</cOrgao><cStat>128</cStat>"
      "<xMotivo>Lote de evento processado</xMotivo>"
      "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>AN</verAplic><cOrgao>91</cOrgao>"
      "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" + kChave + "</chNFe><tpEvento>210210</tpEvento>"
      "<nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest><dhRegEvento>2024-05-10T15:00:05-03:00</dhRegEvento>"
      "<nProt>891240000000001</nProt></infEvento></retEvento>"
      "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>AN</verAplic><cOrgao>91</cOrgao>"
      "<cStat>573</cStat><xMotivo>Rejeição: Duplicidade de Evento</xMotivo>"
      "<dhRegEvento>2024-05-10T15:00:06-03:00</dhRegEvento></infEvento></retEvento></retEnvEvento>";
  // The schema is checked before chNFePend is spliced in, since those elements are not in the
  // generic layout.
  ASSERT_EQ(apoio::ErrosDeSchema(texto, "retEnvEvento_v1.00.xsd"), "");
  // The pending keys of the events that list them (not in the generic layout).
  const std::string pendentes = "<chNFePend>" + kChave + "</chNFePend><chNFePend>" + kOutraChave + "</chNFePend>";
  TRetEventoNFe ret;
  // A retEnvEvento carries no evento, so this value must survive the read untouched, as checked
  // below.
  ret.InfEvento.chNFe = "anterior";
  // Only the first registration has nProt right before its closing infEvento, so only it receives
  // the pending keys.
  ret.XmlRetorno = base::ReplaceAll(texto, "</nProt></infEvento>", "</nProt>" + pendentes + "</infEvento>");
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.idLote, 123456789012345);
  EXPECT_EQ(ret.cStat, 128);
  EXPECT_EQ(ret.cOrgao, 91);
  EXPECT_EQ(ret.InfEvento.chNFe, "anterior");
  ASSERT_EQ(ret.retEvento.Count(), 2);
  const TRetInfEvento& a = ret.retEvento.Items(0)->RetInfEvento;
  const TRetInfEvento& b = ret.retEvento.Items(1)->RetInfEvento;
  // tpEvento 210210 maps to teManifDestCiencia.
  EXPECT_EQ(a.tpEvento, TDUDeTipoEvento::teManifDestCiencia);
  // The CPFDest element is read into CNPJDest, which holds either document.
  EXPECT_EQ(a.CNPJDest, "12345678909");
  ASSERT_EQ(a.chNFePend.Count(), 2);
  EXPECT_EQ(a.chNFePend.Items(0)->ChavePend, kChave);
  EXPECT_EQ(a.chNFePend.Items(1)->ChavePend, kOutraChave);
  EXPECT_EQ(b.cStat, 573);
  // Pending keys belong to each item, so the rejected registration gets none from the first.
  EXPECT_EQ(b.chNFePend.Count(), 0);
}

// cOrgao is omitted here, and cOrgao() still yields 35, taken from the key. CNPJ takes the
// author's CPF.
TEST(RetEventoNFe, FillsDefaultsFromTheKeyAndTheCorrectionLetterText) {
  const TRetEventoNFe ret =
      Ler(Evento("110110", "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereço: Rua Ç</xCorrecao>", ""));
  EXPECT_EQ(ret.InfEvento.tpEvento, TDUDeTipoEvento::teCCe);
  EXPECT_EQ(ret.InfEvento.cOrgao(), 35);
  EXPECT_EQ(ret.InfEvento.CNPJ, "12345678909");
  EXPECT_EQ(ret.InfEvento.detEvento.xCorrecao, "Endereço: Rua Ç");
  // xCondUso is not in the XML, yet it returns the fixed kCondicaoUsoCCe text for a correction
  // letter.
  EXPECT_EQ(ret.InfEvento.detEvento.xCondUso(), std::string(kCondicaoUsoCCe));
  // A bare evento has no registration, so retEvento stays empty.
  EXPECT_EQ(ret.retEvento.Count(), 0);
}

// One sample per detail layout, each read through the same detEvento.
TEST(RetEventoNFe, ReadsTheDetailGroupsOfEachEventType) {
  // EPEC-like detail with dest, autXML, itemPedido and detPag.
  const TRetEventoNFe geral = Ler(Evento(
      "110140",
      "<descEvento>EPEC</descEvento><cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>APP</verAplic>"
      "<dhEmi>2024-05-10T14:00:00-03:00</dhEmi><tpNF>1</tpNF><IE>110042490114</IE>"
      "<dest><UF>RJ</UF><CNPJ>11222333000181</CNPJ><IE>12345678</IE><vNF>1234.56</vNF><vICMS>222.22</vICMS>"
      "<vST>0.00</vST></dest><autXML><CPF>12345678909</CPF></autXML>"
      "<itemPedido numItem=\"3\"><qtdeItem>2.5000</qtdeItem></itemPedido>"
      "<detPag><indPag>1</indPag><tPag>03</tPag><vPag>10.00</vPag><dPag>2024-05-11</dPag><tBand>02</tBand></detPag>"));
  const TDetEvento& d = geral.InfEvento.detEvento;
  // Codes map to enums as follows: tpAutor 1 is taEmpresaEmitente and tpNF 1 is tnSaida. In
  // detPag, indPag 1 is ipPrazo, tPag 03 is fpCartaoCredito and tBand 02 is bcMasterCard.
  EXPECT_EQ(d.tpAutor, TpcnTipoAutor::taEmpresaEmitente);
  EXPECT_EQ(d.tpNF, TTipoNFe::tnSaida);
  EXPECT_EQ(d.dest.CNPJCPF, "11222333000181");
  EXPECT_EQ(d.vNF, base::Currency::Parse("1234.56"));
  EXPECT_EQ(d.vICMS, base::Currency::Parse("222.22"));
  ASSERT_EQ(d.autXML.Count(), 1);
  EXPECT_EQ(d.autXML.Items(0)->CNPJCPF, "12345678909");
  ASSERT_EQ(d.itemPedido.Count(), 1);
  EXPECT_EQ(d.itemPedido.Items(0)->numItem, 3);
  // The text "2.5000" parses to the same Currency as "2.5", so trailing zeros do not matter.
  EXPECT_EQ(d.itemPedido.Items(0)->qtdeItem, base::Currency::Parse("2.5"));
  ASSERT_EQ(d.detPag.Count(), 1);
  EXPECT_EQ(d.detPag.Items(0)->indPag, TpcnIndicadorPagamento::ipPrazo);
  EXPECT_EQ(d.detPag.Items(0)->tPag, TpcnFormaPagamento::fpCartaoCredito);
  EXPECT_EQ(d.detPag.Items(0)->tBand, TpcnBandeiraCartao::bcMasterCard);
  EXPECT_EQ(d.detPag.Items(0)->dPag, base::EncodeDate(2024, 5, 11));

  // The XML has no item numbers here. The two gCredPres groups are numbered 1 and 2 by position,
  // and the second group holds only vBC.
  const TRetEventoNFe credito = Ler(Evento(
      "211110", "<gCredPres><vBC>100.00</vBC><gIBS><cCredPres>01</cCredPres><pCredPres>1.5</pCredPres>"
                "<vCredPres>1.50</vCredPres></gIBS><gCBS><cCredPres>13</cCredPres><pCredPres>2</pCredPres>"
                "<vCredPres>2.00</vCredPres></gCBS></gCredPres><gCredPres><vBC>50.00</vBC></gCredPres>"));
  const auto& pres = credito.InfEvento.detEvento.gCredPres;
  ASSERT_EQ(pres.Count(), 2);
  EXPECT_EQ(pres.Items(0)->nItem, 1);
  EXPECT_EQ(pres.Items(1)->nItem, 2);
  // Credit values are doubles here, unlike the Currency fields of the EPEC detail.
  EXPECT_DOUBLE_EQ(pres.Items(0)->vBC, 100.0);
  EXPECT_EQ(pres.Items(0)->gIBS.cCredPres, TcCredPres::cp01);
  EXPECT_EQ(pres.Items(0)->gCBS.cCredPres, TcCredPres::cp13);
  EXPECT_DOUBLE_EQ(pres.Items(0)->gCBS.vCredPres, 2.0);

  const TRetEventoNFe consumo = Ler(
      Evento("211120", "<gConsumo><vIBS>1.10</vIBS><vCBS>2.20</vCBS><gControleEstoque><qConsumo>3</qConsumo>"
                       "<uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>" + kOutraChave +
                       "</chaveAcesso><nItem>4</nItem></DFeReferenciado></gConsumo>"));
  const auto& gc = consumo.InfEvento.detEvento.gConsumo;
  ASSERT_EQ(gc.Count(), 1);
  EXPECT_DOUBLE_EQ(gc.Items(0)->vCBS, 2.2);
  EXPECT_DOUBLE_EQ(gc.Items(0)->gControleEstoque.qConsumo, 3.0);
  EXPECT_EQ(gc.Items(0)->DFeReferenciado.chaveAcesso, kOutraChave);
  EXPECT_EQ(gc.Items(0)->DFeReferenciado.nItem, 4);

  // The element is still named gConsumo, but type 112120 (teImporALCZFM) routes it to gConsumoZFM,
  // read with qtde and unidade. The event type, not the element name, picks the list.
  const TRetEventoNFe zfm = Ler(Evento("112120", "<gConsumo><vIBS>5</vIBS><gControleEstoque><qtde>7</qtde>"
                                                 "<unidade>KG</unidade></gControleEstoque></gConsumo>"));
  ASSERT_EQ(zfm.InfEvento.tpEvento, TDUDeTipoEvento::teImporALCZFM);
  ASSERT_EQ(zfm.InfEvento.detEvento.gConsumoZFM().Count(), 1);
  EXPECT_EQ(zfm.InfEvento.detEvento.gConsumo.Count(), 0);
  EXPECT_EQ(zfm.InfEvento.detEvento.gConsumoZFM().Items(0)->gControleEstoque.unidade, "KG");

  const TRetEventoNFe aceite = Ler(Evento("211128", "<indAceitacao>1</indAceitacao>"));
  EXPECT_EQ(aceite.InfEvento.detEvento.indAceitacao, TIndAceitacao::iaAceite);
}

// Each of these reads must return false: a code outside its table, empty text, a procEventoNFe
// with an empty retEvento and no evento, an empty wrapper, and unclosed text.
TEST(RetEventoNFe, StrictCodesAndMissingElementsFailTheRead) {
  // An acceptance or payment code outside its table.
  Ler(Evento("211128", "<indAceitacao>2</indAceitacao>"), false);
  Ler(Evento("110140", "<detPag><indPag>7</indPag></detPag>"), false);
  Ler("", false);
  Ler("<procEventoNFe versao=\"1.00\"><retEvento/></procEventoNFe>", false);
  Ler("<NFeDFe><procEventoNFe/></NFeDFe>", false);
  Ler("<procEventoNFe><evento>", false);
  // What was read before the failing code stays.
  TRetEventoNFe ret;
  // chNFe comes before detEvento in the document, so it is already set when the bad code stops the
  // read, and nothing is rolled back.
  ret.XmlRetorno = Evento("211128", "<indAceitacao>x</indAceitacao>");
  EXPECT_FALSE(ret.LerXml());
  EXPECT_EQ(ret.InfEvento.chNFe, kChave);
}

// The NFeDFe wrapper is read as the processed event inside it, with versao taken from the inner
// procEventoNFe.
TEST(RetEventoNFe, ReadsTheDownloadWrapperWithItsRegistration) {
  const std::string texto = "<NFeDFe><procEventoNFe versao=\"1.00\">" +
                            ProcEventoCancelamento(kXmlns, "135240000099999") + "</procEventoNFe></NFeDFe>";
  const TRetEventoNFe ret = Ler(texto);
  EXPECT_EQ(ret.versao, "1.00");
  EXPECT_EQ(ret.InfEvento.tpEvento, TDUDeTipoEvento::teCancelamento);
  ASSERT_EQ(ret.retEvento.Count(), 1);
  EXPECT_EQ(ret.retEvento.Items(0)->RetInfEvento.nProt, "135240000099999");
}

TEST(RetEventoNFe, ReadsASignedEventAndABatchRequest) {
  // A fake signature is placed after infEvento. Its URI is "#" plus the argument given to
  // AssinaturaFalsa.
  const std::string assinado = base::ReplaceAll(Evento("110110", "<xCorrecao>Texto</xCorrecao>"), "</infEvento>",
                                                "</infEvento>" + AssinaturaFalsa("ID1101101"));
  const TRetEventoNFe evento = Ler(assinado);
  EXPECT_EQ(evento.InfEvento.tpEvento, TDUDeTipoEvento::teCCe);
  EXPECT_EQ(evento.signature.URI, "#ID1101101");
  EXPECT_EQ(evento.signature.DigestValue, "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");

  // The batch envelope gives versao and idLote, and the inner evento, here with an empty detail,
  // fills InfEvento.
  const TRetEventoNFe lote =
      Ler("<envEvento" + kXmlns + " versao=\"1.00\"><idLote>7</idLote>" + Evento("110110", "") + "</envEvento>");
  EXPECT_EQ(lote.versao, "1.00");
  EXPECT_EQ(lote.idLote, 7);
  EXPECT_EQ(lote.InfEvento.tpEvento, TDUDeTipoEvento::teCCe);
}

// Pairs the short text from DescEvento with the long text from DescricaoTipoEvento. A type with no
// short text gives an empty string, and one with no long text gives "Não Definido".
TEST(EventDescriptions, ShortAndLongTexts) {
  struct Caso {
    TDUDeTipoEvento tipo;
    const char* curta;
    const char* longa;
  };
  using enum TDUDeTipoEvento;
  for (const Caso& c : {Caso{teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
                        Caso{teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
                        Caso{teEPECNFe, "EPEC", "EPEC"},
                        Caso{teCancSubst, "Cancelamento por substituicao", "Cancelamento por substituicao"},
                        Caso{teCancGenerico, "Cancelamento de Evento", "Evento de Cancelamento"},
                        Caso{teAtualizacaoDataPrevisaoEntrega, "Atualização da Data de Previsão de Entrega",
                             "Não Definido"},
                        Caso{teVinculoPgto, "", "Não Definido"},
                        Caso{teNaoMapeado, "", "Não Definido"}}) {
    // DescEvento reads only tpEvento, so a bare TInfEvento with that one field set is enough.
    TInfEvento inf;
    inf.tpEvento = c.tipo;
    EXPECT_EQ(inf.DescEvento(), c.curta);
    EXPECT_EQ(DescricaoTipoEvento(c.tipo), c.longa);
  }
  TInfEvento inf;
  // This short key gives cOrgao() 0. A value set through SetcOrgao is then the one returned.
  inf.chNFe = "ab123";
  EXPECT_EQ(inf.cOrgao(), 0);
  inf.SetcOrgao(91);
  EXPECT_EQ(inf.cOrgao(), 91);
}

}  // namespace
