/*
 * Checks the event batch writer TEventoNFe against exact expected text. Each test fills one or
 * more events through the fixture helpers, calls GerarXml, and then reads back three things:
 * XmlEnvio, the Id stored on each event, and ListaDeAlertas. Many cases also pass the batch to
 * ErrosDoLote with the schema of the event's kind, which yields an empty string when the batch is
 * valid. The writer state that carries between GerarXml calls is the event list, the options and
 * idLote; the tests show that alerts and the accent setting do not carry over. One test changes
 * the global time-zone detection mode through TimeZoneConfGlobal.
 */
#include "dfe/events/evento_nfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "tests/dfe/events/apoio_eventos.h"

namespace {

using namespace apoio_eventos;
using enum TDUDeTipoEvento;

// Protocol number shared by the kinds that quote one; it has 15 digits, so the later value "123"
// falls below the minimum length and is reported.
const std::string kProt = "135240000012345";
// Copied verbatim into the hash fields; the tests only check that the writer echoes it unchanged.
const std::string kHash = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
// Digits-only form of "11.222.333/0001-81", which is what the writer outputs after stripping
// punctuation from that document.
const std::string kCNPJ2 = "11222333000181";
// Exact detEvento start tag; detail expectations are built as kDet + detail + "</detEvento>".
const std::string kDet = "<detEvento versao=\"1.00\">";

class EventoNFe : public EventosTest {};

// Copies the fixed correction-letter condition text so it can be concatenated into expected
// strings.
std::string CondicaoUso() { return std::string(kCondicaoUsoCCe); }

TEST_F(EventoNFe, WritesTheWholeBatchOfOneCorrectionLetter) {
  TEventoNFe w;
  w.idLote = 42;
  w.Versao = "1.00";
  TInfEventoCollectionItem* e = NovoEvento(w, teCCe);
  // With no signature values there is no Signature element, so the expected text ends right at
  // </evento>.
  e->signature.Clear();
  e->InfEvento.id = "something stale";
  // The accents are here on purpose: with the default RetirarAcentos they come out as "Endereco do
  // destinatario".
  e->InfEvento.detEvento.xCorrecao = "Endereço do destinatário: Rua das Flores, 100";
  // Left empty, yet the output carries the full CondicaoUso text, so the writer supplies the fixed
  // condition itself.
  e->InfEvento.detEvento.SetxCondUso("");
  // ASSERT rather than EXPECT, because everything below reads XmlEnvio.
  ASSERT_TRUE(w.GerarXml());
  const std::string chave = Chave(65);
  // Id is built as "ID", then the event code 110110, then the key, then the sequence number padded
  // to two digits: nSeqEvento 1 gives "01".
  const std::string id = "ID110110" + chave + "01";
  // The whole batch on one line with no declaration; the namespace appears on both envEvento and
  // evento.
  EXPECT_EQ(w.XmlEnvio, "<envEvento xmlns=\"" + kNS + "\" versao=\"1.00\"><idLote>42</idLote>"
                        "<evento xmlns=\"" + kNS + "\" versao=\"1.00\"><infEvento Id=\"" + id + "\">"
                        "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" + chave + "</chNFe>"
                        "<dhEvento>2024-05-10T14:30:00-03:00</dhEvento><tpEvento>110110</tpEvento>"
                        "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>" + kDet +
                        "<descEvento>Carta de Correcao</descEvento>"
                        "<xCorrecao>Endereco do destinatario: Rua das Flores, 100</xCorrecao>"
                        "<xCondUso>" + CondicaoUso() + "</xCondUso></detEvento></infEvento></evento></envEvento>");
  // The writer stores the Id it computed back on the model, not only in the text.
  EXPECT_EQ(e->InfEvento.id, id);
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  // With the signature values a signer fills, the Signature follows infEvento.
  e->signature = Assinatura("#" + id);
  // Regenerates from the same writer; the return value is not needed a second time.
  w.GerarXml();
  EXPECT_NE(w.XmlEnvio.find("</infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"),
            std::string::npos);
  EXPECT_EQ(ErrosDoLote(w.XmlEnvio, "e110110_v1.00.xsd"), "");
}

// One row per event kind: the schema to validate against, how to fill the detail, and the expected
// detail text.
struct Caso {
  TDUDeTipoEvento tipo;
  std::string xsd;
  // Fills only the fields that this kind's layout writes, on a fresh event made by NovoEvento.
  std::function<void(TInfEvento&)> preencher;
  std::string detalhe;  // what follows the detEvento start tag
};

TEST_F(EventoNFe, EveryKindWritesItsDetailInTheLayoutOfItsSchema) {
  // Author block shared by several kinds; tpAutor is written as 1 in every one of them.
  const std::string autor = "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>Velmora-1.0</verAplic>";
  const std::string quando = "2024-05-10T14:30:00-03:00";
  // Id of an extension request (code 111500) on a model 55 key, sequence 01; the
  // request-cancellation case quotes it.
  const std::string id_pedido = "ID111500" + Chave(55) + "01";
  const Caso casos[] = {
      {teCancelamento, "e110111_v1.00.xsd",
       [](TInfEvento& e) {
         e.detEvento.nProt = kProt;
         // The accented "digitação" must appear as "digitacao" in the expected detail.
         e.detEvento.xJust = "Cancelamento por erro de digitação";
       },
       "<descEvento>Cancelamento</descEvento><nProt>" + kProt +
           "</nProt><xJust>Cancelamento por erro de digitacao</xJust>"},
      {teManifDestConfirmacao, "e210200_v1.00.xsd", [](TInfEvento&) {},
       "<descEvento>Confirmacao da Operacao</descEvento>"},
      {teManifDestCiencia, "e210210_v1.00.xsd", [](TInfEvento&) {}, "<descEvento>Ciencia da Operacao</descEvento>"},
      {teManifDestDesconhecimento, "e210220_v1.00.xsd", [](TInfEvento&) {},
       "<descEvento>Desconhecimento da Operacao</descEvento>"},
      {teManifDestOperNaoRealizada, "e210240_v1.00.xsd",
       [](TInfEvento& e) { e.detEvento.xJust = "Mercadoria nao foi entregue"; },
       "<descEvento>Operacao nao Realizada</descEvento><xJust>Mercadoria nao foi entregue</xJust>"},
      {teEPECNFe, "e110140NFCe_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         d.cOrgaoAutor = 35;
         d.verAplic = "Velmora-1.0";
         d.dhEmi = Momento();
         // tnSaida is written as <tpNF>1</tpNF>.
         d.tpNF = TTipoNFe::tnSaida;
         d.IE = "110042490114";
         d.dest.UF = "SP";
         // The punctuated 11-digit document comes out as <CPF>12345678909</CPF>.
         d.dest.CNPJCPF = "123.456.789-09";
         // Currency values are written with two decimals: 150.5 becomes 150.50.
         d.vNF = base::Currency::Parse("150.5");
         d.vICMS = base::Currency::Parse("27.09");
       },
       "<descEvento>EPEC</descEvento>" + autor + "<dhEmi>" + quando +
           "</dhEmi><tpNF>1</tpNF><IE>110042490114</IE><dest><UF>SP</UF><CPF>12345678909</CPF></dest>"
           "<vNF>150.50</vNF><vICMS>27.09</vICMS>"},
      {tePedProrrog1, "e111500_v1.00.xsd",
       [](TInfEvento& e) {
         e.detEvento.nProt = kProt;
         // Items are written in insertion order, and numItem is written as an attribute, not a
         // child element.
         TitemPedidoCollectionItem* a = e.detEvento.itemPedido.New();
         a->numItem = 1;
         // FromInt(2) is written as 2.00.
         a->qtdeItem = base::Currency::FromInt(2);
         TitemPedidoCollectionItem* b = e.detEvento.itemPedido.New();
         b->numItem = 3;
         // Parse("1.5") is written as 1.50.
         b->qtdeItem = base::Currency::Parse("1.5");
       },
       "<descEvento>Pedido de Prorrogacao</descEvento><nProt>" + kProt +
           "</nProt><itemPedido numItem=\"1\"><qtdeItem>2.00</qtdeItem></itemPedido>"
           "<itemPedido numItem=\"3\"><qtdeItem>1.50</qtdeItem></itemPedido>"},
      {teCanPedProrrog1, "e111502_v1.00.xsd",
       [&](TInfEvento& e) {
         // Reads id_pedido from the enclosing test, which is why this lambda captures by
         // reference.
         e.detEvento.idPedidoCancelado = id_pedido;
         e.detEvento.nProt = kProt;
       },
       "<descEvento>Cancelamento de Pedido de Prorrogacao</descEvento><idPedidoCancelado>" + id_pedido +
           "</idPedidoCancelado><nProt>" + kProt + "</nProt>"},
      {teCancSubst, "e110112_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         d.cOrgaoAutor = 35;
         d.tpAutor = TpcnTipoAutor::taEmpresaDestinataria;  // the layout writes 1 whatever the model holds
         d.verAplic = "Velmora-1.0";
         d.nProt = kProt;
         d.xJust = "Substituida pela nota seguinte";
         d.chNFeRef = Chave(65, kCNPJ, 2);
       },
       "<descEvento>Cancelamento por substituicao</descEvento>" + autor + "<nProt>" + kProt +
           "</nProt><xJust>Substituida pela nota seguinte</xJust><chNFeRef>" + Chave(65, kCNPJ, 2) + "</chNFeRef>"},
      {teComprEntregaNFe, "e110130_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         d.cOrgaoAutor = 35;
         d.verAplic = "Velmora-1.0";
         d.dhEntrega = Momento();
         d.nDoc = "12345678909";
         d.xNome = "Maria da Silva";
         // Coordinates are written with six decimals: -23.55052 becomes -23.550520.
         d.latGPS = -23.55052;
         d.longGPS = -46.633308;
         d.hashComprovante = kHash;
         d.dhHashComprovante = Momento();
       },
       "<descEvento>Comprovante de Entrega da NF-e</descEvento>" + autor + "<dhEntrega>" + quando +
           "</dhEntrega><nDoc>12345678909</nDoc><xNome>Maria da Silva</xNome><latGPS>-23.550520</latGPS>"
           "<longGPS>-46.633308</longGPS><hashComprovante>" + kHash + "</hashComprovante><dhHashComprovante>" +
           quando + "</dhHashComprovante>"},
      {teCancComprEntregaNFe, "e110131_v1.00.xsd",
       [](TInfEvento& e) {
         e.detEvento.cOrgaoAutor = 35;
         e.detEvento.verAplic = "Velmora-1.0";
         e.detEvento.nProtEvento = kProt;
       },
       "<descEvento>Cancelamento Comprovante de Entrega da NF-e</descEvento>" + autor + "<nProtEvento>" + kProt +
           "</nProtEvento>"},
      {teAtorInteressadoNFe, "e110150_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         d.cOrgaoAutor = 35;
         d.verAplic = "Velmora-1.0";
         // The punctuated 14-digit document is written as <CNPJ> digits inside autXML.
         d.autXML.New()->CNPJCPF = "11.222.333/0001-81";
         // taPermite is written as 1. The xCondUso that follows is fixed text that the writer adds
         // without it being set.
         d.tpAutorizacao = TAutorizacao::taPermite;
       },
       "<descEvento>Ator interessado na NF-e</descEvento>" + autor + "<autXML><CNPJ>" + kCNPJ2 +
           "</CNPJ></autXML><tpAutorizacao>1</tpAutorizacao><xCondUso>O emitente ou destinatário da NF-e, declara "
           "que permite o transportador declarado no campo CNPJ/CPF deste evento a autorizar os transportadores "
           "subcontratados ou redespachados a terem acesso ao download da NF-e</xCondUso>"},
      {teInsucessoEntregaNFe, "e110192_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         // This layout writes cOrgaoAutor and verAplic with no tpAutor, unlike the shared autor
         // block.
         d.cOrgaoAutor = 35;
         d.verAplic = "Velmora-1.0";
         d.UF = "SP";
         d.dhTentativaEntrega = Momento();
         // The attempt number is zero-padded to three digits: 2 becomes 002.
         d.nTentativa = 2;
         // tmOutro is written as <tpMotivo>4</tpMotivo>, followed by its justification.
         d.tpMotivo = TtpMotivo::tmOutro;
         // Accents are removed here as well: the expected text reads "endereco".
         d.xJustMotivo = "Cliente mudou de endereço sem aviso";
         d.latGPS = -23.55052;
         d.longGPS = -46.633308;
         d.hashTentativaEntrega = kHash;
         d.dhHashTentativaEntrega = Momento();
       },
       "<descEvento>Insucesso na Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
       "<verAplic>Velmora-1.0</verAplic><dhTentativaEntrega>" + quando + "</dhTentativaEntrega>"
       "<nTentativa>002</nTentativa><tpMotivo>4</tpMotivo><xJustMotivo>Cliente mudou de endereco sem aviso"
       "</xJustMotivo><latGPS>-23.550520</latGPS><longGPS>-46.633308</longGPS><hashTentativaEntrega>" + kHash +
           "</hashTentativaEntrega><dhHashTentativaEntrega>" + quando + "</dhHashTentativaEntrega>"},
      {teCancInsucessoEntregaNFe, "e110193_v1.00.xsd",
       [](TInfEvento& e) {
         e.detEvento.cOrgaoAutor = 35;
         e.detEvento.verAplic = "Velmora-1.0";
         e.detEvento.nProtEvento = kProt;
       },
       "<descEvento>Cancelamento Insucesso na Entrega da NF-e</descEvento><cOrgaoAutor>35</cOrgaoAutor>"
       "<verAplic>Velmora-1.0</verAplic><nProtEvento>" + kProt + "</nProtEvento>"},
      {teConcFinanceira, "e110750_v1.00.xsd",
       [](TInfEvento& e) {
         TDetEvento& d = e.detEvento;
         // This kind writes verAplic but no cOrgaoAutor or tpAutor.
         d.verAplic = "Velmora-1.0";
         TdetPagCollectionItem* cartao = d.detPag.New();
         // ipVista is written as <indPag>0</indPag>.
         cartao->indPag = TpcnIndicadorPagamento::ipVista;
         cartao->tPag = TpcnFormaPagamento::fpCartaoCredito;
         // "Cartão" is expected as "Cartao" because accent removal is on.
         cartao->xPag = "Cartão";
         cartao->vPag = base::Currency::FromInt(100);
         // A date-only value is written as yyyy-mm-dd with no time part.
         cartao->dPag = base::EncodeDate(2024, 5, 9);
         cartao->CNPJPag = kCNPJ2;
         cartao->UFPag = "SP";
         cartao->CNPJIF = kCNPJ;
         // bcMasterCard is written as <tBand>02</tBand>.
         cartao->tBand = TpcnBandeiraCartao::bcMasterCard;
         cartao->cAut = "A1B2C3";
         cartao->CNPJReceb = kCNPJ;
         cartao->UFReceb = "RJ";
         TdetPagCollectionItem* dinheiro = d.detPag.New();
         // With ipNenhum the indPag tag is left out entirely, so this second detPag opens with
         // tPag.
         dinheiro->indPag = TpcnIndicadorPagamento::ipNenhum;
         dinheiro->tPag = TpcnFormaPagamento::fpDinheiro;
         // 5.5 is written as 5.50. The fields left unset here (xPag, CNPJPag and the rest) are not
         // written at all.
         dinheiro->vPag = base::Currency::Parse("5.5");
         dinheiro->dPag = base::EncodeDate(2024, 5, 10);
       },
       "<descEvento>ECONF</descEvento><verAplic>Velmora-1.0</verAplic><detPag><indPag>0</indPag><tPag>03</tPag>"
       "<xPag>Cartao</xPag><vPag>100.00</vPag><dPag>2024-05-09</dPag><CNPJPag>" + kCNPJ2 +
           "</CNPJPag><UFPag>SP</UFPag><CNPJIF>" + kCNPJ + "</CNPJIF><tBand>02</tBand><cAut>A1B2C3</cAut>"
           "<CNPJReceb>" + kCNPJ + "</CNPJReceb><UFReceb>RJ</UFReceb></detPag><detPag><tPag>01</tPag>"
           "<vPag>5.50</vPag><dPag>2024-05-10</dPag></detPag>"},
      {teCancConcFinanceira, "e110751_v1.00.xsd",
       [](TInfEvento& e) {
         // The expected description keeps "Conciliação" accented: for this kind the writer does
         // not remove accents in its detail.
         e.detEvento.verAplic = "Velmora-1.0";
         e.detEvento.nProtEvento = kProt;
       },
       "<descEvento>Cancelamento Conciliação Financeira</descEvento><verAplic>Velmora-1.0</verAplic>"
       "<nProtEvento>" + kProt + "</nProtEvento>"},
  };
  // A fresh writer per case, so alerts and events never carry over from one kind to the next.
  for (const Caso& c : casos) {
    TEventoNFe w;
    w.idLote = 1;
    w.Versao = "1.00";
    TInfEventoCollectionItem* e = NovoEvento(w, c.tipo);
    // Tags every failure message with the kind being tested.
    SCOPED_TRACE(e->InfEvento.TipoEvento());
    c.preencher(e->InfEvento);
    w.GerarXml();
    // DetEvento cuts the detEvento element out of the batch so it can be compared exactly.
    EXPECT_EQ(DetEvento(w.XmlEnvio), kDet + c.detalhe + "</detEvento>");
    EXPECT_EQ(ErrosDoLote(w.XmlEnvio, c.xsd), "");
    // The streamed front() is evaluated only when the expectation fails, which means the list is
    // non-empty at that point.
    EXPECT_TRUE(w.ListaDeAlertas.empty()) << w.ListaDeAlertas.front();
  }
}

// For a model 55 key, the totals go inside dest, and vICMS and vST are written as 0.00 even when
// unset.
TEST_F(EventoNFe, EpecOfAnNfeAlwaysWritesTheRecipientGroupWithItsTotals) {
  TEventoNFe w;
  w.Versao = "1.00";
  // The model 55 key selects the e110140NFe schema. The model 65 case in the table validates
  // against e110140NFCe.
  TInfEventoCollectionItem* e = NovoEvento(w, teEPECNFe, Chave(55));
  TDetEvento& d = e->InfEvento.detEvento;
  d.cOrgaoAutor = 35;
  d.verAplic = "Velmora-1.0";
  d.dhEmi = Momento();
  d.IE = "110042490114";
  d.dest.UF = "RJ";
  // The punctuated CNPJ comes out as digits under <CNPJ>.
  d.dest.CNPJCPF = "11.222.333/0001-81";
  d.vNF = base::Currency::FromInt(1000);
  w.GerarXml();
  EXPECT_NE(DetEvento(w.XmlEnvio).find("<dest><UF>RJ</UF><CNPJ>" + kCNPJ2 +
                                       "</CNPJ><vNF>1000.00</vNF><vICMS>0.00</vICMS><vST>0.00</vST></dest>"
                                       "</detEvento>"),
            std::string::npos);
  EXPECT_EQ(ErrosDoLote(w.XmlEnvio, "e110140NFe_v1.00.xsd"), "");

  // A foreign recipient is named by its id; an empty one still gets the group with its
  // required children, reported, and IE only when set.
  d.dest.UF = "EX";
  // Cleared so that idEstrangeiro, not a CNPJ or CPF, names the recipient.
  d.dest.CNPJCPF.clear();
  d.dest.idEstrangeiro = "AB12345";
  // IE is written after the identifier only because it is set here.
  d.dest.IE = "ISENTO";
  w.GerarXml();
  EXPECT_NE(w.XmlEnvio.find("<dest><UF>EX</UF><idEstrangeiro>AB12345</idEstrangeiro><IE>ISENTO</IE><vNF>"),
            std::string::npos);
  // With a default recipient the group is still written, with empty UF and CPF tags, and the
  // totals stay inside it.
  d.dest = TDestinatario{};
  w.GerarXml();
  EXPECT_NE(w.XmlEnvio.find("<dest><UF></UF><CPF></CPF><vNF>1000.00</vNF>"), std::string::npos);
  // Exactly these three alerts in this order: missing UF, then missing and invalid CPF. The unset
  // IE produces none.
  EXPECT_EQ(w.ListaDeAlertas, (std::vector<std::string>{
                                  "TAG:%TAGNIVEL% ID:HP27/UF() - Nenhum valor informado.",
                                  "TAG:%TAGNIVEL% ID:HP29/CPF(CPF) - Nenhum valor informado.",
                                  "TAG:%TAGNIVEL% ID:HP29/CPF(CPF) - Conteúdo inválido.",
                              }));
}

// For a model 65 key, dest is written only when the recipient's state is set, and the totals move
// into the detail.
TEST_F(EventoNFe, EpecOfAnNfceWithoutRecipientWritesTheTotalsInTheDetail) {
  TEventoNFe w;
  w.Versao = "1.00";
  TInfEventoCollectionItem* e = NovoEvento(w, teEPECNFe, Chave(65));
  e->InfEvento.detEvento.dest.CNPJCPF = kCPF;  // no state: no group
  e->InfEvento.detEvento.vNF = base::Currency::FromInt(10);
  w.GerarXml();
  const std::string det = DetEvento(w.XmlEnvio);
  EXPECT_EQ(det.find("<dest>"), std::string::npos);
  // An empty IE tag is still written, followed by the totals with vICMS as 0.00.
  EXPECT_NE(det.find("<IE></IE><vNF>10.00</vNF><vICMS>0.00</vICMS></detEvento>"), std::string::npos);
}

TEST_F(EventoNFe, TheEventIdComesFromCodeKeyAndSequence) {
  struct CasoId {
    const char* nome;
    std::string chave;
    int sequencia;
    std::string id;
    // Whether the invalid-Id alert (HP07) is expected for this case.
    bool alerta_id;
  };
  const std::string chave = Chave(65);
  const CasoId casos[] = {
      {"sequence 1 has two digits", chave, 1, "ID110111" + chave + "01", false},
      {"sequence 100 has three", chave, 100, "ID110111" + chave + "100", false},
      {"a letter prefix stays out of the Id", "NFe" + chave, 2, "ID110111" + chave + "02", false},
      {"a short key gives a short Id, still written", chave.substr(0, 43), 1, "ID110111" + chave.substr(0, 43) + "01",
       true},
  };
  for (const CasoId& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe w;
    w.Versao = "1.00";
    // Cancellation, so every Id in the table starts with "ID110111".
    TInfEventoCollectionItem* e = NovoEvento(w, teCancelamento, c.chave);
    // Sequence 1 is padded to "01", sequence 2 to "02", and sequence 100 is written as "100".
    e->InfEvento.nSeqEvento = c.sequencia;
    w.GerarXml();
    EXPECT_EQ(e->InfEvento.id, c.id);
    EXPECT_NE(w.XmlEnvio.find("<infEvento Id=\"" + c.id + "\"><cOrgao>"), std::string::npos);
    // chNFe carries the key as given.
    EXPECT_NE(w.XmlEnvio.find("<chNFe>" + c.chave + "</chNFe>"), std::string::npos);
    // Looks for this one alert among any others, since a short key can raise further alerts.
    const bool alerta = std::find(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(),
                                  "TAG:%TAGNIVEL% ID:HP07/ID() - ID de Evento inválido.") != w.ListaDeAlertas.end();
    EXPECT_EQ(alerta, c.alerta_id);
  }
}

// Invalid values raise alerts, but they are still written as given.
TEST_F(EventoNFe, ReportsABadKeyAndBadDataWithoutDroppingAnything) {
  TEventoNFe w;
  w.Versao = "1.00";
  TInfEventoCollectionItem* e = NovoEvento(w, teCancelamento, "NFe" + Chave(65));
  // This CNPJ fails validation and yields the HP10 "content invalid" alert.
  e->InfEvento.CNPJ = "12345678000100";
  // Three characters, below the 15 of a protocol, so the alert quotes the value: [123].
  e->InfEvento.detEvento.nProt = "123";
  w.GerarXml();
  const std::string chave = "NFe" + Chave(65);
  // Alerts follow document order. "NFe" plus the key is longer than the maximum, so chNFe is
  // reported as too long.
  EXPECT_EQ(w.ListaDeAlertas, (std::vector<std::string>{
                                  "TAG:%TAGNIVEL% ID:HP10/CNPJ(CNPJ(MF)) - Conteúdo inválido.",
                                  "TAG:%TAGNIVEL% ID:HP12/chNFe(Chave do DFe) - Tamanho maior que o máximo "
                                  "permitido [" + chave + "].",
                                  "TAG:%TAGNIVEL% ID:HP20/nProt() - Tamanho menor que o mínimo permitido [123].",
                                  "TAG:%TAGNIVEL% ID:HP21/xJust() - Nenhum valor informado.",
                              }));
  // The short protocol and the empty justification both still appear in the XML.
  EXPECT_NE(w.XmlEnvio.find("<nProt>123</nProt><xJust></xJust>"), std::string::npos);

  // A key with a wrong check digit is reported as such.
  std::string errada = Chave(65);
  // Flipping the last character between '0' and '1' changes it whatever it was, so the check digit
  // is wrong.
  errada.back() = errada.back() == '0' ? '1' : '0';
  e->InfEvento.chNFe = errada;
  // A valid CNPJ is restored so that the key alert is the first one, which at(0) reads.
  e->InfEvento.CNPJ = kCNPJ;
  w.GerarXml();
  // at(0) throws if the list is empty, so a missing alert fails loudly instead of reading past the
  // end.
  EXPECT_EQ(w.ListaDeAlertas.at(0), "TAG:%TAGNIVEL% ID:HP12/chNFe() - Chave de NF-e inválida.");
}

TEST_F(EventoNFe, TheAuthorIsTheGivenDocumentOrTheKeysEmitterWithTheCpfOfAnIndividual) {
  struct CasoAutor {
    const char* nome;
    TDUDeTipoEvento tipo;
    std::string chave;
    std::string documento;
    std::string esperado;
  };
  // A model 55 key built around kCPF; the cases below show that an empty document takes the CPF
  // from it.
  const std::string chave_cpf = Chave(55, kCPF, 920);
  // Punctuation is stripped, and an empty document falls back to the key. A zero-padded 14-digit
  // document on a CPF key is written as CPF, but a recipient's CNPJ stays a CNPJ.
  const CasoAutor casos[] = {
      {"punctuated CNPJ", teCancelamento, Chave(65), "12.345.678/0001-95", "<CNPJ>12345678000195</CNPJ>"},
      {"none given: the key's CNPJ", teCancelamento, Chave(65), "", "<CNPJ>12345678000195</CNPJ>"},
      {"none given, CPF emitter key", teCancelamento, chave_cpf, "", "<CPF>12345678909</CPF>"},
      {"14-digit document of a CPF emitter key", teCancelamento, chave_cpf, "00012345678909",
       "<CPF>12345678909</CPF>"},
      {"a recipient's CNPJ on a CPF emitter key", teManifDestCiencia, chave_cpf, kCNPJ2,
       "<CNPJ>" + kCNPJ2 + "</CNPJ>"},
      {"a CPF", teManifDestCiencia, Chave(55), "123.456.789-09", "<CPF>12345678909</CPF>"},
  };
  for (const CasoAutor& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe w;
    w.Versao = "1.00";
    TInfEventoCollectionItem* e = NovoEvento(w, c.tipo, c.chave);
    e->InfEvento.CNPJ = c.documento;
    // Set for every kind. The acknowledgement layout writes neither field, and its schema check
    // still passes.
    e->InfEvento.detEvento.nProt = kProt;
    e->InfEvento.detEvento.xJust = "Cancelamento por erro de digitacao";
    w.GerarXml();
    EXPECT_NE(w.XmlEnvio.find("<tpAmb>2</tpAmb>" + c.esperado + "<chNFe>"), std::string::npos) << w.XmlEnvio;
    EXPECT_TRUE(w.ListaDeAlertas.empty()) << w.ListaDeAlertas.front();
    // Validates against the schema matching the kind: cancellation or acknowledgement.
    EXPECT_EQ(ErrosDoLote(w.XmlEnvio, c.tipo == teCancelamento ? "e110111_v1.00.xsd" : "e210210_v1.00.xsd"), "");
  }
}

TEST_F(EventoNFe, KindsWithoutALayoutAndEmptyBatchesWriteOnlyTheFrame) {
  TEventoNFe w;
  w.idLote = 7;
  w.Versao = "1.00";
  // With no events, only the envEvento frame and idLote are written.
  w.GerarXml();
  EXPECT_EQ(w.XmlEnvio, "<envEvento xmlns=\"" + kNS + "\" versao=\"1.00\"><idLote>7</idLote></envEvento>");

  // These two kinds have no detail layout, so no detEvento appears for either.
  NovoEvento(w, teVinculoPgto);
  NovoEvento(w, teCancVinculoPgto);
  w.GerarXml();
  EXPECT_EQ(w.XmlEnvio.find("<detEvento"), std::string::npos);
  // The Signature still follows infEvento directly after verEvento.
  EXPECT_NE(w.XmlEnvio.find("<verEvento>1.00</verEvento></infEvento><Signature"), std::string::npos);
}

TEST_F(EventoNFe, ListsAboveTheirLimitAreAllWrittenWithOneOccurrenceAlert) {
  struct CasoLimite {
    TDUDeTipoEvento tipo;
    std::string tag;
    int limite;
    // Adds n occurrences. For evento it adds n−1, since NovoEvento has already added one.
    std::function<void(TEventoNFe&, int)> encher;
  };
  const CasoLimite casos[] = {
      {teCCe, "evento", 20, [](TEventoNFe& w, int n) { for (int i = 1; i < n; ++i) NovoEvento(w, teCCe); }},
      {tePedProrrog1, "itemPedido", 990,
       [](TEventoNFe& w, int n) {
         // Numbers items 1..n so that each one is written with its own attribute.
         for (int i = 0; i < n; ++i) w.Evento().Items(0)->InfEvento.detEvento.itemPedido.New()->numItem = i + 1;
       }},
      {teConcFinanceira, "detPag", 100,
       [](TEventoNFe& w, int n) {
         for (int i = 0; i < n; ++i) w.Evento().Items(0)->InfEvento.detEvento.detPag.New();
       }},
      {teAtorInteressadoNFe, "autXML", 1,
       [](TEventoNFe& w, int n) {
         for (int i = 0; i < n; ++i) w.Evento().Items(0)->InfEvento.detEvento.autXML.New()->CNPJCPF = kCNPJ;
       }},
  };
  for (const CasoLimite& c : casos) {
    SCOPED_TRACE(c.tag);
    // Occurrence alerts use the ID "#1" and state the limit.
    const std::string alerta = "TAG:%TAGNIVEL% ID:#1/" + c.tag +
                               "() - Número de ocorrências maior que o máximo permitido - Máximo " +
                               std::to_string(c.limite) + ".";
    // Right at the limit there is no alert. One above it, every element is still written and
    // exactly one alert is raised.
    for (int n : {c.limite, c.limite + 1}) {
      TEventoNFe w;
      w.Versao = "1.00";
      NovoEvento(w, c.tipo);
      c.encher(w, n);
      w.GerarXml();
      std::size_t escritos = 0;
      // Counts bare start tags such as <detPag>.
      for (std::size_t p = w.XmlEnvio.find("<" + c.tag + ">"); p != std::string::npos;
           p = w.XmlEnvio.find("<" + c.tag + ">", p + 1))
        ++escritos;
      // Counts start tags that carry attributes: evento has xmlns, and itemPedido has numItem.
      for (std::size_t p = w.XmlEnvio.find("<" + c.tag + " "); p != std::string::npos;
           p = w.XmlEnvio.find("<" + c.tag + " ", p + 1))
        ++escritos;
      EXPECT_EQ(escritos, static_cast<std::size_t>(n));
      EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(), alerta), n > c.limite ? 1 : 0);
    }
  }
}

TEST_F(EventoNFe, DatesTakeTheOffsetOfTheirStateAndAnUnsetDateIsReportedNotInvented) {
  // tzPCN makes offsets follow the state. The setting is global, not per writer.
  TimeZoneConfGlobal().SetModoDeteccao(tzPCN);
  TEventoNFe w;
  w.Versao = "1.00";
  // The event in Amazonas, the failed delivery in Acre.
  TInfEventoCollectionItem* e = NovoEvento(w, teInsucessoEntregaNFe, Chave(65, kCNPJ, 1, 13));
  TDetEvento& d = e->InfEvento.detEvento;
  d.UF = "AC";
  d.dhTentativaEntrega = Momento();
  w.GerarXml();
  // The event's own time carries -04:00.
  EXPECT_NE(w.XmlEnvio.find("<dhEvento>2024-05-10T14:30:00-04:00</dhEvento>"), std::string::npos);
  // The delivery attempt in UF "AC" carries -05:00, the offset of the detail's own state.
  EXPECT_NE(w.XmlEnvio.find("<dhTentativaEntrega>2024-05-10T14:30:00-05:00</dhTentativaEntrega>"),
            std::string::npos);
  // The optional hash date, never set, is left out.
  EXPECT_EQ(w.XmlEnvio.find("dhHashTentativaEntrega"), std::string::npos);

  // Zero counts as unset: the tag is written empty and HP13 is reported.
  e->InfEvento.dhEvento = 0;
  w.GerarXml();
  EXPECT_NE(w.XmlEnvio.find("<dhEvento></dhEvento>"), std::string::npos);
  EXPECT_EQ(w.ListaDeAlertas.at(0), "TAG:%TAGNIVEL% ID:HP13/dhEvento() - Nenhum valor informado.");
}

TEST_F(EventoNFe, TheRequestIsOneLineWhateverTheOptions) {
  TEventoNFe w;
  w.Versao = "1.00";
  // Indentation is asked for, but the batch is still written on one line.
  w.Opcoes().IdentarXML = true;
  TInfEventoCollectionItem* e = NovoEvento(w, teCCe);
  // Each line break (CR LF, CR or LF) becomes a single ';'.
  e->InfEvento.detEvento.xCorrecao = "Primeira linha\r\nsegunda linha\rterceira\nquarta";
  e->InfEvento.detEvento.SetxCondUso("");
  w.GerarXml();
  EXPECT_EQ(w.XmlEnvio.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(w.XmlEnvio.find("<xCorrecao>Primeira linha;segunda linha;terceira;quarta</xCorrecao>"),
            std::string::npos);
  // The default idLote of 0 is still written.
  EXPECT_NE(w.XmlEnvio.find("<idLote>0</idLote><evento "), std::string::npos);
}

// A kind that keeps accents switches their removal off for its own detail only.
TEST_F(EventoNFe, KeepingAccentsForOneEventDoesNotLeakIntoTheNextOnesOrTheNextBatch) {
  TEventoNFe w;
  w.Versao = "1.00";
  // This kind keeps accents in its detail, as verAplic "Versão 1" shows.
  TInfEventoCollectionItem* antes = NovoEvento(w, teCancConcFinanceira);
  antes->InfEvento.detEvento.verAplic = "Versão 1";
  TInfEventoCollectionItem* depois = NovoEvento(w, teCancelamento);
  depois->InfEvento.detEvento.xJust = "Justificativa com acentuação";
  w.GerarXml();
  // The second argument picks the detEvento by position in the batch.
  EXPECT_NE(DetEvento(w.XmlEnvio, 0).find("<verAplic>Versão 1</verAplic>"), std::string::npos);
  EXPECT_NE(DetEvento(w.XmlEnvio, 1).find("<xJust>Justificativa com acentuacao</xJust>"), std::string::npos);
  // The writer turns accent removal back on after that event, so the caller's option is unchanged.
  EXPECT_TRUE(w.Opcoes().RetirarAcentos);

  // A caller that switched removal off keeps it off.
  w.Opcoes().RetirarAcentos = false;
  w.GerarXml();
  EXPECT_NE(DetEvento(w.XmlEnvio, 1).find("<xJust>Justificativa com acentuação</xJust>"), std::string::npos);
  EXPECT_FALSE(w.Opcoes().RetirarAcentos);
}

TEST_F(EventoNFe, SettingTheEventsMovesThemSoEachHasOneOwner) {
  TEventoNFe w;
  NovoEvento(w, teCCe);  // replaced, and freed, by the new list
  TInfEventoCollection lista;
  TInfEventoCollectionItem* a = lista.New();
  a->InfEvento.tpEvento = teCancelamento;
  TInfEventoCollectionItem* b = lista.New();
  b->InfEvento.tpEvento = teManifDestCiencia;
  w.SetEvento(std::move(lista));
  EXPECT_EQ(lista.Count(), 0);  // NOLINT(bugprone-use-after-move): the setter leaves it empty
  ASSERT_EQ(w.Evento().Count(), 2);
  EXPECT_EQ(w.Evento().Items(0), a);
  EXPECT_EQ(w.Evento().Items(1), b);
  // Setting the writer's own list changes nothing.
  w.SetEvento(std::move(w.Evento()));
  EXPECT_EQ(w.Evento().Count(), 2);
  // Reading past the last event throws instead of returning null.
  EXPECT_THROW(w.Evento().Items(2), base::EArgumentOutOfRangeException);
}

TEST_F(EventoNFe, SettingTheOptionsCopiesThemAndANewWriterHasTheBaseDefaults) {
  TEventoNFe w;
  EXPECT_TRUE(w.Opcoes().RetirarAcentos);
  EXPECT_TRUE(w.Opcoes().RetirarEspacos);
  EXPECT_FALSE(w.Opcoes().IdentarXML);
  // The default alert format, which produced every alert text checked above.
  EXPECT_EQ(w.Opcoes().FormatoAlerta, "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_EQ(w.idLote, 0);
  EXPECT_EQ(w.Versao, "");
  TDUDeXmlWriterOptions opcoes;
  opcoes.FormatoAlerta = "%ID%: %MSG%";
  opcoes.RetirarAcentos = false;
  w.SetOpcoes(opcoes);
  opcoes.FormatoAlerta = "changed afterwards";
  EXPECT_EQ(w.Opcoes().FormatoAlerta, "%ID%: %MSG%");
  EXPECT_FALSE(w.Opcoes().RetirarAcentos);
  w.Versao = "1.00";
  NovoEvento(w, teManifDestOperNaoRealizada);
  w.GerarXml();
  // The custom format gives "HP20: Nenhum valor informado", with no trailing period and no tag
  // name.
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"HP20: Nenhum valor informado"});
}

TEST_F(EventoNFe, AReusedWriterStartsEachBatchAfresh) {
  TEventoNFe w;
  w.Versao = "1.00";
  NovoEvento(w, teCancelamento);  // no protocol, no justification: alerts
  w.GerarXml();
  EXPECT_FALSE(w.ListaDeAlertas.empty());
  // After clearing, only the frame is written, and the alerts from the previous run are gone.
  w.Evento().Clear();
  w.GerarXml();
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  EXPECT_EQ(w.XmlEnvio, "<envEvento xmlns=\"" + kNS + "\" versao=\"1.00\"><idLote>0</idLote></envEvento>");
}

TEST_F(EventoNFe, FileNamesByKindWithTheKeyReducedToLettersAndDigits) {
  TEventoNFe w;
  w.idLote = 1234;
  // No events yet, and the key-based names read the first event's key, so this throws.
  EXPECT_THROW(w.ObterNomeArquivo(teEPECNFe), base::EArgumentOutOfRangeException);
  NovoEvento(w, teEPECNFe, "NFe" + Chave(65));
  const std::string chave = "NFe" + Chave(65);
  // Batch-level kinds use idLote. Key-level kinds use the first event's key, where the letters of
  // "NFe" count as allowed and stay.
  const std::pair<TDUDeTipoEvento, std::string> casos[] = {
      {teCCe, "1234-cce.xml"},
      {teCancelamento, "1234-can-eve.xml"},
      {teCancSubst, "1234-can-eve.xml"},
      {teManifDestConfirmacao, "1234-man-des.xml"},
      {teManifDestOperNaoRealizada, "1234-man-des.xml"},
      {teEPECNFe, chave + "-ped-epec.xml"},
      {tePedProrrog2, chave + "-ped-prorr.xml"},
      {teCanPedProrrog1, chave + "-can-prorr.xml"},
      {teComprEntregaNFe, chave + "-comp-entr.xml"},
      {teCancComprEntregaNFe, chave + "-can-entr.xml"},
      {teAtorInteressadoNFe, chave + "-ator-inter.xml"},
  };
  for (const auto& [tipo, nome] : casos) EXPECT_EQ(w.ObterNomeArquivo(tipo), nome);
  // These kinds have no file name and throw EventoException with this message.
  for (TDUDeTipoEvento tipo : {teInsucessoEntregaNFe, teCancGenerico, teNaoMapeado}) {
    try {
      w.ObterNomeArquivo(tipo);
      // Fails the test if the call returns normally.
      ADD_FAILURE() << "no exception";
    } catch (const EventoException& e) {
      EXPECT_EQ(e.Message(), "Obter nome do arquivo de Evento não Implementado!");
    }
  }
  // A key from outside data cannot steer the file out of its folder.
  w.Evento().Items(0)->InfEvento.chNFe = "../../etc/" + Chave(65);
  EXPECT_EQ(w.ObterNomeArquivo(teAtorInteressadoNFe), "etc" + Chave(65) + "-ator-inter.xml");
}

}  // namespace
