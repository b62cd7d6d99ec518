// Event sending end to end against the fake SEFAZ over TLS: the cancellation of an
// authorised NFC-e through the component, with its procEventoNFe valid, verifiable and
// saved; a batch of two events, each processed from its own request and answer; a
// repeated event; an event type without a schema; a refused batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/system.h"
#include "dfe/events/evento_nfe.h"
#include "dfe/webservices/consulta.h"
#include "dfe/webservices/envio_evento.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::MensagemDe;

constexpr const char* kCNPJ = "33657677000156";

class EnvioEvento : public dfeteste::NoFake {
 protected:
  TNFeEnvEvento& Servico() { return t.nfe.WebServices().EnvEvento(); }
  TInfEventoCollection& Eventos() { return t.nfe.EventoNFe().Evento(); }

  // A correction letter for the key, with its sequence number.
  void CartaDeCorrecao(const std::string& chave, int sequencia, const std::string& correcao) {
    TInfEvento& e = Eventos().New()->InfEvento;
    e.CNPJ = kCNPJ;
    e.chNFe = chave;
    e.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 30, 0);
    e.tpEvento = TDUDeTipoEvento::teCCe;
    e.nSeqEvento = sequencia;
    e.versaoEvento = "1.00";
    e.detEvento.xCorrecao = correcao;
    e.detEvento.SetxCondUso("");
  }

  // The procEventoNFe of an event's result: valid, and the shop's signature verifies.
  void ConferirProcEvento(const std::string& xml) {
    EXPECT_THAT(xml, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\""));
    EXPECT_THAT(nfce_teste::ValidarEsquema(xml, "procEventoNFe_v1.00.xsd"), IsEmpty());
    const auto xmlsec1 = Xmlsec1(xml, "infEvento");
    EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
  }
};

TEST_F(EnvioEvento, CancelamentoDeNotaAutorizada) {
  Salvar();
  const std::string chave = Carregar(700);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true));
  const std::string nProtNota = Notas().Items(0).NFe().procNFe.nProt;
  ASSERT_TRUE(t.nfe.Cancelamento("Cancelamento por erro de digitação", 5)) << base::Join(log, "\n");

  EXPECT_EQ(Servico().cStat(), 128);
  ASSERT_EQ(Eventos().Count(), 1);
  const TInfEventoCollectionItem& evento = *Eventos().Items(0);
  EXPECT_EQ(evento.InfEvento.id, "ID110111" + chave + "01");
  EXPECT_EQ(evento.InfEvento.detEvento.nProt, nProtNota);
  EXPECT_EQ(evento.RetInfEvento.cStat, 135);
  EXPECT_EQ(evento.RetInfEvento.nProt.size(), 15u);
  ConferirProcEvento(evento.RetInfEvento.XML);
  EXPECT_THAT(evento.RetInfEvento.NomeArquivo, EndsWith("110111" + chave + "01-procEventoNFe.xml"));
  EXPECT_EQ(base::ReadFileBytes(evento.RetInfEvento.NomeArquivo), evento.RetInfEvento.XML);
  EXPECT_EQ(Servico().EventoRetorno().retEvento.Items(0)->RetInfEvento.XML, evento.RetInfEvento.XML);

  // The request as the fake took it: one signed event, in the state's service (for
  // Bahia's NFC-e, SVRS's, as the shipped table delegates it).
  const auto pedidos = fake.Pedidos(Servico::Evento);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].uf, "SVRS");
  EXPECT_EQ(pedidos[0].caminho, "/NFCe_SVRS_H/RecepcaoEvento_4.00");
  EXPECT_EQ(pedidos[0].soapAction, FakeSefaz::SoapAction(Servico::Evento));
  EXPECT_THAT(fake.Falhas(), IsEmpty());

  // SEFAZ now knows the note as cancelled.
  t.nfe.Consultar(chave);
  EXPECT_EQ(t.nfe.WebServices().Consulta().cStat(), 101);
  EXPECT_EQ(t.nfe.WebServices().Consulta().Protocolo(), evento.RetInfEvento.nProt);
}

TEST_F(EnvioEvento, CadaEventoDoLoteComSeuPedidoESuaResposta) {
  const std::string chave = Carregar(710);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true));
  Notas().Clear();
  Eventos().Clear();
  CartaDeCorrecao(chave, 1, "Endereço de entrega: Rua das Flores, 100");
  CartaDeCorrecao(chave, 2, "Endereço de entrega: Rua das Palmeiras, 200");
  const int situacoes[] = {136, 155};
  fake.Roteiro({{Servico::Evento, chave, {}, {.eventos = {{.cStat = situacoes[0]}, {.cStat = situacoes[1]}}}}});
  ASSERT_TRUE(t.nfe.EnviarEvento(8)) << base::Join(log, "\n");

  const TRetEventoNFe& retorno = Servico().EventoRetorno();
  ASSERT_EQ(retorno.retEvento.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TInfEventoCollectionItem& evento = *Eventos().Items(i);
    const std::string id = "ID110110" + chave + (i == 0 ? "01" : "02");
    EXPECT_EQ(evento.InfEvento.id, id);
    EXPECT_EQ(evento.RetInfEvento.cStat, situacoes[i]);
    EXPECT_EQ(evento.RetInfEvento.nProt, retorno.retEvento.Items(i)->RetInfEvento.nProt);
    const std::string& xml = evento.RetInfEvento.XML;
    ConferirProcEvento(xml);
    // Its own request and its own answer: its Id, its correction, its protocol.
    EXPECT_THAT(xml, HasSubstr("<infEvento Id=\"" + id + "\">"));
    EXPECT_THAT(xml, HasSubstr(i == 0 ? "Rua das Flores" : "Rua das Palmeiras"));
    EXPECT_THAT(xml, Not(HasSubstr(i == 0 ? "Rua das Palmeiras" : "Rua das Flores")));
    EXPECT_THAT(xml, HasSubstr("<nProt>" + evento.RetInfEvento.nProt + "</nProt>"));
    EXPECT_THAT(xml, HasSubstr("<nSeqEvento>" + std::to_string(i + 1) + "</nSeqEvento>"));
  }
  EXPECT_NE(Eventos().Items(0)->RetInfEvento.nProt, Eventos().Items(1)->RetInfEvento.nProt);
  EXPECT_THAT(fake.Falhas(), IsEmpty());

  // The same letters again: processed (128), each refused as a duplicate, no document.
  fake.LimparRoteiro();
  ASSERT_TRUE(t.nfe.EnviarEvento(9));
  EXPECT_EQ(Eventos().Items(0)->RetInfEvento.cStat, 573);
  EXPECT_EQ(Eventos().Items(1)->RetInfEvento.cStat, 573);
  EXPECT_EQ(Eventos().Items(1)->RetInfEvento.XML, "");
}

TEST_F(EnvioEvento, TipoSemEsquemaNaoSaiELoteRecusadoFalhaComOMotivo) {
  const std::string chave = Carregar(720);
  Notas().Clear();
  // An event of another document kind: no schema for its detail here.
  TInfEvento& e = Eventos().New()->InfEvento;
  e.CNPJ = kCNPJ;
  e.chNFe = chave;
  e.dhEvento = base::EncodeDateTime(2024, 5, 7, 10, 30, 0);
  e.tpEvento = TDUDeTipoEvento::teEncerramento;
  EXPECT_THAT(MensagemDe([&] { t.nfe.EnviarEvento(1); }), StartsWith("Falha na validação da Mensagem do Evento: "));
  EXPECT_THAT(fake.Pedidos(), IsEmpty());

  Eventos().Clear();
  CartaDeCorrecao(chave, 1, "Endereço de entrega: Rua das Flores, 100");
  fake.Roteiro({{Servico::Evento, chave, {}, {.cStat = 215}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.EnviarEvento(1); }), "Rejeição: Falha no schema XML");
  EXPECT_EQ(Servico().cStat(), 215);
  EXPECT_EQ(Eventos().Items(0)->RetInfEvento.cStat, 0);
}

}  // namespace
