// Sending through the front: the HTTP base's request and error text, the send lock
// and the send thread with its wall-clock limit, over a transport of our own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/support/fakes.h"
#include "dfe_ssl/support/ssl_fixture.h"

namespace {

using ssltest::MensagemDe;
using Relogio = std::chrono::steady_clock;

const std::string kURL = "https://nfce.sefaz.exemplo/ws/NFeAutorizacao4.asmx";
const std::string kEnvelope = "<soap12:Envelope><soap12:Body>nota</soap12:Body></soap12:Envelope>";

class EnvioTest : public ::testing::Test {
 protected:
  EnvioTest() : fabrica(std::make_shared<fake::Fabrica>()), ssl(std::make_unique<TDFeSSL>(fabrica)) {
    ssl->SetSSLHttpLib(httpOpenSSL);
    ssl->SetUseCertificateHTTP(false);
  }
  fake::Roteiro& Roteiro() { return *fabrica->roteiro; }
  std::string Enviar(const std::string& url = kURL, const std::string& auth = "", bool validar = true) {
    std::string envelope = kEnvelope;
    return ssl->Enviar(envelope, url, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4", "", auth, validar);
  }
  // An exchange that fails with that socket error.
  static fake::Rota Falha(int erroInterno, std::string descricao) {
    fake::Rota r;
    r.falhar = true;
    r.status = 0;
    r.erroInterno = erroInterno;
    r.descricaoErro = std::move(descricao);
    return r;
  }
  static fake::Rota Resposta(int status, std::string corpo, int atrasoMs = 0) {
    fake::Rota r;
    r.status = status;
    r.corpo = std::move(corpo);
    r.atrasoMs = atrasoMs;
    return r;
  }

  std::shared_ptr<fake::Fabrica> fabrica;
  std::unique_ptr<TDFeSSL> ssl;
};

TEST_F(EnvioTest, PostaOEnvelopeComOsCabecalhos) {
  Roteiro().Definir(kURL, Resposta(200, "<retorno/>"));
  EXPECT_EQ(Enviar(kURL, "Bearer abc"), "<retorno/>");
  const auto pedidos = Roteiro().Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].metodo, "POST");
  EXPECT_EQ(pedidos[0].corpo, kEnvelope);
  EXPECT_EQ(pedidos[0].soapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4");
  EXPECT_EQ(pedidos[0].mimeType, "application/soap+xml; charset=utf-8");
  EXPECT_EQ(pedidos[0].cabecalhos, "Authorization: Bearer abc\r\n");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);

  std::string vazio;
  ssl->Enviar(vazio, kURL, "", "text/xml", "", true);
  EXPECT_EQ(Roteiro().Pedidos()[1].metodo, "GET");
  EXPECT_EQ(Roteiro().Pedidos()[1].mimeType, "text/xml");
  EXPECT_EQ(Roteiro().Pedidos()[1].cabecalhos, "");
}

TEST_F(EnvioTest, FalhasViramUmTextoComCodigosURLEResposta) {
  Roteiro().Definir(kURL, Resposta(500, "<soap:Fault>falhou</soap:Fault>"));
  EXPECT_EQ(MensagemDe([&] { Enviar(); }),
            "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + kURL + "\r\n\r\n<soap:Fault>falhou</soap:Fault>");
  EXPECT_EQ(Enviar(kURL, "", false), "<soap:Fault>falhou</soap:Fault>");

  Roteiro().Definir(kURL, Falha(10061, "Connection refused"));
  EXPECT_EQ(MensagemDe([&] { Enviar(); }),
            "Erro Interno: 10061\r\nErro HTTP: 0\r\nURL: " + kURL + "\r\nConnection refused\r\n");
  EXPECT_EQ(ssl->InternalErrorCode(), 10061);
}

TEST_F(EnvioTest, GetEPostSemTravaNemConferencia) {
  Roteiro().Definir(kURL, Resposta(404, "não há"));
  EXPECT_EQ(ssl->HTTPGet(kURL), "não há");
  EXPECT_EQ(ssl->HTTPResultCode(), 404);
  EXPECT_EQ(ssl->HTTPPost("dados", kURL), "não há");
  EXPECT_EQ(Roteiro().Pedidos()[1].metodo, "POST");
  EXPECT_EQ(Roteiro().Pedidos()[1].corpo, "dados");
}

TEST_F(EnvioTest, EnviarCarregaOCertificadoQuandoVaiApresentaLo) {
  Roteiro().Definir(kURL, Resposta(200, "ok"));
  ssl->SetSSLCryptLib(cryOpenSSL);
  ssl->SetDadosPFX(ssltest::PfxLoja());
  ssl->SetSenha(ssltest::kSenha);
  ssl->SetUseCertificateHTTP(true);
  Enviar();
  EXPECT_TRUE(ssl->CertificadoLido());
  EXPECT_EQ(Roteiro().Pedidos()[0].pfx, ssltest::PfxLoja());

  ssl->SetSenha("errada");
  EXPECT_NE(MensagemDe([&] { Enviar(); }).find("Provavelmente a senha está errada"), std::string::npos);
  EXPECT_EQ(Roteiro().Pedidos().size(), 1u);
}

// ---- the send thread

TEST_F(EnvioTest, PorThreadDevolveARespostaSemEsperarOPrazo) {
  ssl->SetTimeOutPorThread(true);
  ssl->SetTimeOut(5000);
  Roteiro().Definir(kURL, Resposta(200, "<retorno/>", 50));
  const auto inicio = Relogio::now();
  EXPECT_EQ(Enviar(), "<retorno/>");
  EXPECT_LT(Relogio::now() - inicio, std::chrono::seconds(2));
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
}

TEST_F(EnvioTest, PorThreadComTransporteLentoTerminaNoPrazo) {
  ssl->SetTimeOutPorThread(true);
  ssl->SetTimeOut(999);
  Roteiro().Definir(kURL, Resposta(200, "<tarde/>", 30000));
  const auto inicio = Relogio::now();
  EXPECT_EQ(MensagemDe([&] { Enviar(); }), "Timeout - Não foi possível obter a resposta do servidor");
  const auto decorrido = Relogio::now() - inicio;
  EXPECT_GE(decorrido, std::chrono::milliseconds(900));
  EXPECT_LT(decorrido, std::chrono::seconds(5));
  EXPECT_EQ(Roteiro().abortados, 1);
}

TEST_F(EnvioTest, PorThreadRepassaOErroEOsCodigosDoTransporte) {
  ssl->SetTimeOutPorThread(true);
  Roteiro().Definir(kURL, Falha(10060, "Connection timed out"));
  EXPECT_EQ(MensagemDe([&] { Enviar(); }), "Erro na thread de envio: Erro Interno: 10060\r\nErro HTTP: 0\r\nURL: " +
                                               kURL + "\r\nConnection timed out\r\n");
  // Seen as a time-out by whoever reads the front's codes.
  EXPECT_EQ(ssl->InternalErrorCode(), 10060);
  EXPECT_EQ(ssl->HTTPResultCode(), 0);

  std::string vazio;
  EXPECT_EQ(MensagemDe([&] { ssl->Enviar(vazio, kURL, ""); }), "TDFeSendThread, parâmetros inválidos");
  EXPECT_EQ(MensagemDe([&] { Enviar(""); }), "TDFeSendThread, parâmetros inválidos");
}

// The thread works on the settings of the moment it started, whatever the caller
// changes afterwards, and the front is not freed under it.
// A send gives up only after its thread has surely taken the send lock, even on a
// loaded machine: a thread given up before that never sends, which is right but not
// what these tests are about.
constexpr int kPrazoAbandono = 400;

TEST_F(EnvioTest, EnvioAbandonadoUsaAsConfiguracoesDaPartidaESobreviveAoFront) {
  ssl->SetTimeOutPorThread(true);
  ssl->SetTimeOut(kPrazoAbandono);
  ssl->SetSenha("senha-da-partida");
  ssl->SetProxyHost("proxy-da-partida");
  fake::Rota presa = Resposta(200, "<tarde/>", 2000);
  presa.ignorarAbort = true;
  Roteiro().Definir(kURL, presa);
  EXPECT_EQ(MensagemDe([&] { Enviar(); }), "Timeout - Não foi possível obter a resposta do servidor");
  ssl->SetSenha("senha-nova");
  ssl->SetProxyHost("proxy-novo");
  ssl->SetTimeOut(1);
  ssl.reset();  // waits for the abandoned send
  const auto pedidos = Roteiro().Pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].senha, "senha-da-partida");
  EXPECT_EQ(pedidos[0].proxyHost, "proxy-da-partida");
  EXPECT_EQ(pedidos[0].timeOut, kPrazoAbandono);
}

// A send left running keeps the send lock; the next one waits for it, and one that
// gives up while still waiting never reaches the network.
TEST_F(EnvioTest, EnvioAbandonadoSeguraATravaEOSeguinteDesistenteNaoEnvia) {
  ssl->SetTimeOutPorThread(true);
  ssl->SetTimeOut(kPrazoAbandono);
  fake::Rota presa = Resposta(200, "<primeiro/>", 2500);
  presa.ignorarAbort = true;
  Roteiro().Definir(kURL, presa);
  const std::string outra = kURL + "?segundo";
  Roteiro().Definir(outra, Resposta(200, "<segundo/>"));

  EXPECT_EQ(MensagemDe([&] { Enviar(); }), "Timeout - Não foi possível obter a resposta do servidor");
  EXPECT_EQ(MensagemDe([&] { Enviar(outra); }), "Timeout - Não foi possível obter a resposta do servidor");

  ssl->SetTimeOutPorThread(false);
  const auto inicio = Relogio::now();
  EXPECT_EQ(Enviar(outra), "<segundo/>");  // under the lock: waits for the first send
  EXPECT_GE(Relogio::now() - inicio, std::chrono::milliseconds(300));
  ssl.reset();
  const auto pedidos = Roteiro().Pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].url, kURL);
  EXPECT_EQ(pedidos[1].url, outra);
}

}  // namespace
