// The authorisation of an NFC-e end to end against the fake SEFAZ over TLS: the
// synchronous answers (authorised, late, rejected, denied), the zipped batch, the
// receipt that a synchronous request may still get and its polling, the poll answer
// escaped or plain, and a protocol for a note that is not in the batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/system.h"
#include "dfe/webservices/autorizacao.h"
#include "dfe/webservices/webservices.h"
#include "tests/dfe/webservices/apoio_fake.h"

namespace {

using namespace fakesefaz;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using dfeteste::MensagemDe;

class Autorizacao : public dfeteste::NoFake {
 protected:
  TWebServices& WS() { return t.nfe.WebServices(); }
};

TEST_F(Autorizacao, SincronaDevolveONfeProcQueConfereEValida) {
  struct Caso {
    const char* nome;
    int cStatProtocolo;
    bool zipado;
    const char* erro;  // "" : authorised
  };
  const Caso casos[] = {
      {"autorizada", 100, false, ""},
      {"autorizada fora de prazo", 150, false, ""},
      {"lote compactado", 100, true, ""},
      {"rejeitada", 539, false, "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"},
      {"denegada", 301, false, "Uso Denegado: Irregularidade fiscal do emitente"},
  };
  Salvar();
  int numero = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string chave = Carregar(++numero);
    fake.Roteiro({{Servico::Autorizacao, chave, {{"indSinc", "1"}, {"idLote", "7"}}, {.cStatProtocolo = c.cStatProtocolo}}});
    NotaFiscal& nota = Notas().Items(0);
    if (*c.erro) {
      EXPECT_THAT(MensagemDe([&] { t.nfe.Enviar(7, false, true, c.zipado); }), HasSubstr(c.erro));
      EXPECT_EQ(WS().Enviar().cStat(), c.cStatProtocolo);
      EXPECT_THAT(nota.XMLOriginal(), Not(HasSubstr("<nfeProc")));
      continue;
    }
    ASSERT_TRUE(t.nfe.Enviar(7, false, true, c.zipado)) << base::Join(log, "\n");
    EXPECT_EQ(WS().Enviar().cStat(), c.cStatProtocolo);
    EXPECT_EQ(WS().Enviar().Protocolo(), nota.NFe().procNFe.nProt);
    EXPECT_EQ(nota.cStat(), c.cStatProtocolo);
    EXPECT_TRUE(nota.Confirmada());
    // The nfeProc: the note as signed and SEFAZ's protocol, valid and verifiable.
    const std::string& proc = nota.XMLOriginal();
    EXPECT_THAT(proc, HasSubstr("<protNFe"));
    EXPECT_THAT(nfce_teste::ValidarEsquema(proc, "procNFe_v4.00.xsd"), IsEmpty());
    const auto xmlsec1 = Xmlsec1(proc, "infNFe");
    EXPECT_EQ(xmlsec1.codigo, 0) << xmlsec1.saida;
    EXPECT_EQ(fake.ProtNFe(chave).empty(), false);
    // Saved under its key: the nfeProc.
    EXPECT_EQ(base::ReadFileBytes(nota.NomeArq()), proc);
    EXPECT_THAT(nota.NomeArq(), HasSubstr(chave + "-nfe.xml"));
  }
  // Every request passed SEFAZ's checks: envelope, action, schema, signature.
  EXPECT_THAT(fake.Falhas(), IsEmpty());
  const auto pedidos = fake.Pedidos(Servico::Autorizacao);
  ASSERT_EQ(pedidos.size(), 5u);
  EXPECT_EQ(pedidos[2].soapAction, FakeSefaz::SoapAction(Servico::Autorizacao, true));
  EXPECT_THAT(pedidos[2].envelope, HasSubstr("<nfeDadosMsgZip xmlns="));
}

TEST_F(Autorizacao, Recibo103EmPedidoSincronoSegueParaAConsultaDoRecibo) {
  auto relogio = std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0));
  base::ScopedClock fixo(relogio);
  Conf().WebServices().SetAguardarConsultaRet(3000);
  Conf().WebServices().SetIntervaloTentativas(500);
  const std::string chave = Carregar(200);
  fake.Roteiro({
      {Servico::Autorizacao, chave, {{"indSinc", "1"}}, {.cStat = 103}},
      {Servico::RetAutorizacao, chave, {}, {.cStat = 105}},
      {Servico::RetAutorizacao, chave, {}, {.cStatProtocolo = 100}},
  });
  const base::TDateTime antes = relogio->Now();
  ASSERT_TRUE(t.nfe.Enviar(1, false, true)) << base::Join(log, "\n");

  // The receipt of the synchronous answer (infRec/nRec) is the one polled.
  const auto envio = fake.Pedidos(Servico::Autorizacao);
  const auto polls = fake.Pedidos(Servico::RetAutorizacao);
  ASSERT_EQ(envio.size(), 1u);
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(WS().Enviar().cStat(), 103);
  EXPECT_EQ(WS().Enviar().Recibo().size(), 15u);
  EXPECT_THAT(envio[0].resposta, HasSubstr("<nRec>" + WS().Enviar().Recibo() + "</nRec>"));
  EXPECT_THAT(polls[0].mensagem, HasSubstr("<nRec>" + WS().Enviar().Recibo() + "</nRec>"));
  EXPECT_EQ(WS().Retorno().Recibo(), WS().Enviar().Recibo());
  // Waited 3 s before the first poll and at least 1 s between polls, on the test's clock.
  EXPECT_NEAR((relogio->Now() - antes) * 86400.0, 4.0, 0.01);

  // The batch's note has its protocol and its nfeProc.
  NotaFiscal& nota = Notas().Items(0);
  EXPECT_EQ(WS().Retorno().cStat(), 100);
  EXPECT_EQ(WS().Retorno().ChaveNFe(), chave);
  EXPECT_EQ(WS().Retorno().Protocolo(), nota.NFe().procNFe.nProt);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_THAT(nfce_teste::ValidarEsquema(nota.XMLOriginal(), "procNFe_v4.00.xsd"), IsEmpty());
  EXPECT_EQ(t.nfe.Status(), TStatusDUDeNFe::stIdle);
  EXPECT_THAT(fake.Falhas(), IsEmpty());

  // Clearing the poll takes its protocol back from the note; the nfeProc stays.
  WS().Retorno().Clear();
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  EXPECT_THAT(nota.XMLOriginal(), HasSubstr("<nfeProc"));
}

TEST_F(Autorizacao, LoteQueNaoSaiDoProcessamentoFalhaDepoisDasTentativas) {
  base::ScopedClock fixo(std::make_shared<base::FakeClock>(base::EncodeDateTime(2024, 5, 7, 10, 0, 0)));
  Conf().WebServices().SetTentativas(2);
  const std::string chave = Carregar(210);
  fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}}, {Servico::RetAutorizacao, chave, {}, {.cStat = 105}}});
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(1, false, true); }), "Lote em processamento");
  // The first poll and two more.
  EXPECT_EQ(fake.Pedidos(Servico::RetAutorizacao).size(), 3u);
  EXPECT_EQ(Notas().Items(0).cStat(), 0);
  EXPECT_EQ(t.nfe.Status(), TStatusDUDeNFe::stIdle);
}

TEST_F(Autorizacao, RespostaDoReciboEscapadaOuComEntidadesNoTexto) {
  // The reason of an answer that came as elements keeps its "&" and "<"; an escaped
  // answer is decoded once.
  const std::string motivo = "Lote processado & conferido <ok>";
  for (bool escapada : {false, true}) {
    SCOPED_TRACE(escapada);
    const std::string chave = Carregar(escapada ? 221 : 220);
    fake.Roteiro({{Servico::Autorizacao, chave, {}, {.cStat = 103}},
                  {Servico::RetAutorizacao, chave, {}, {.xMotivo = motivo, .escapada = escapada}}});
    WS().Enviar().SetLote("9");
    EXPECT_FALSE(WS().Enviar().Executar());
    TNFeRecibo& recibo = WS().Recibo();
    recibo.SetRecibo(WS().Enviar().Recibo());
    ASSERT_TRUE(recibo.Executar()) << base::Join(log, "\n");
    EXPECT_EQ(recibo.cStat(), 104);
    EXPECT_EQ(recibo.xMotivo(), motivo);
    ASSERT_EQ(recibo.NFeRetorno().ProtDFe.Count(), 1);
    EXPECT_EQ(recibo.NFeRetorno().ProtDFe.Items(0)->chDFe, chave);
    EXPECT_EQ(recibo.NFeRetorno().ProtDFe.Items(0)->cStat, 100);
  }
  EXPECT_THAT(fake.Falhas(), IsEmpty());
}

TEST_F(Autorizacao, ProtocoloDeOutraChaveNaoEAutorizacaoDoLote) {
  // SEFAZ answers 104/100 with the protocol of a note that is not in the batch: the
  // note sent is not authorised by it, and the caller is told.
  const std::string outra = Carregar(301);
  ASSERT_TRUE(t.nfe.Enviar(1, false, true));
  const std::string protocolo = fake.ProtNFe(outra);
  ASSERT_FALSE(protocolo.empty());
  const std::string chave = Carregar(302);
  const std::string mensagem = std::string("<retEnviNFe xmlns=\"") + kNamespaceNFe +
                               "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>BA-1</verAplic><cStat>104</cStat>"
                               "<xMotivo>Lote processado</xMotivo><cUF>29</cUF><dhRecbto>2024-05-07T10:00:00-03:00"
                               "</dhRecbto>" + protocolo + "</retEnviNFe>";
  fake.Roteiro({{Servico::Autorizacao, chave, {}, {.mensagem = mensagem}}});
  const std::string erro =
      "Protocolo da chave " + outra + " não pertence ao documento " + chave + " (chNFe não confere).";
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(2, false, true); }), erro);
  // Nothing of it reads as the batch's result; the reason says what disagreed.
  EXPECT_EQ(WS().Enviar().cStat(), 0);
  EXPECT_EQ(WS().Enviar().Protocolo(), "");
  EXPECT_EQ(WS().Enviar().xMotivo(), erro);
  EXPECT_EQ(Notas().Items(0).cStat(), 0);
  EXPECT_THAT(Notas().Items(0).XMLOriginal(), Not(HasSubstr("<nfeProc")));
}

TEST_F(Autorizacao, DuasNFCeNoLoteSaoRecusadasAntesDoEnvio) {
  Carregar(400);
  const std::string amostra = Notas().Items(0).XMLOriginal();
  Notas().LoadFromString(amostra);
  EXPECT_EQ(MensagemDe([&] { t.nfe.Enviar(1, false, false); }),
            "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2");
  EXPECT_THAT(fake.Pedidos(), IsEmpty());
}

}  // namespace
