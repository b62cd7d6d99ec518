// Sending through the front: the HTTP base's request and error text, the send lock
// and the send thread with its time limit, over a transport of our own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/system.h"

#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/support/fakes.h"
#include "dfe_ssl/support/ssl_fixture.h"

namespace {

using ssltest::MensagemDe;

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
  static fake::Rota Resposta(int status, std::string corpo) {
    fake::Rota r;
    r.status = status;
    r.corpo = std::move(corpo);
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

// The caller's clock is the test's: the limit passes only when the test lets it (each
// nap first waits for what the test names), and a send that must finish gets a limit
// of ten minutes of naps, each of which also yields for a real millisecond.
class EnvioPorThreadTest : public EnvioTest {
 protected:
  EnvioPorThreadTest() {
    ssl->SetTimeOutPorThread(true);
    ssl->SetTimeOut(kSemPressa);
    relogio->antesDeDormir = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  }
  // A test that stopped half-way must not leave a held exchange for the front to wait on.
  ~EnvioPorThreadTest() override {
    Roteiro().Soltar();
    ssl.reset();
  }
  // Naps wait until the n-th exchange has begun.
  void LimiteDepoisDoInicio(int n) {
    relogio->antesDeDormir = [this, n] { ASSERT_TRUE(Roteiro().AguardarInicio(n)); };
  }
  static fake::Rota Presa(bool ignorarAbort) {
    fake::Rota r = Resposta(200, "<tarde/>");
    r.segurar = true;
    r.ignorarAbort = ignorarAbort;
    return r;
  }

  static constexpr int kSemPressa = 10 * 60 * 1000;
  static constexpr const char* kTempoEsgotado = "Timeout - Não foi possível obter a resposta do servidor";
  std::shared_ptr<fake::Relogio> relogio = std::make_shared<fake::Relogio>();
  base::ScopedClock instalado{relogio};
};

TEST_F(EnvioPorThreadTest, DevolveARespostaQuandoChegaSemEsperarOPrazo) {
  Roteiro().Definir(kURL, Presa(false));
  relogio->antesDeDormir = [this] {
    Roteiro().Soltar();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_EQ(Enviar(), "<tarde/>");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
  EXPECT_GE(relogio->Dormido(), TDFeSSL::kIntervaloEnvioPorThreadMs);
  EXPECT_LT(relogio->Dormido(), kSemPressa);
  EXPECT_EQ(Roteiro().abortados, 0);
}

// The limit is the whole seconds of TimeOut; past it the running exchange is aborted.
TEST_F(EnvioPorThreadTest, OPrazoSaoOsSegundosInteirosDoTimeOut) {
  Roteiro().Definir(kURL, Presa(false));
  struct Caso {
    int timeOut;
    long long dormidoMinimo, dormidoMaximo;
  };
  const Caso casos[] = {
      {999, 0, 50},
      {1500, 1000, 1050},
      {3000, 3000, 3050},
  };
  int envios = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.timeOut);
    ssl->SetTimeOut(c.timeOut);
    LimiteDepoisDoInicio(++envios);
    const long long antes = relogio->Dormido();
    EXPECT_EQ(MensagemDe([&] { Enviar(); }), kTempoEsgotado);
    EXPECT_GE(relogio->Dormido() - antes, c.dormidoMinimo);
    EXPECT_LE(relogio->Dormido() - antes, c.dormidoMaximo);
    EXPECT_EQ(Roteiro().abortados, envios);
  }
  ssl.reset();  // the aborted exchanges end and are waited for
  EXPECT_EQ(Roteiro().Pedidos().size(), 3u);
}

TEST_F(EnvioPorThreadTest, RepassaOErroEOsCodigosDoTransporte) {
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
TEST_F(EnvioPorThreadTest, EnvioAbandonadoUsaAsConfiguracoesDaPartidaESobreviveAoFront) {
  ssl->SetTimeOut(400);
  ssl->SetSenha("senha-da-partida");
  ssl->SetProxyHost("proxy-da-partida");
  Roteiro().Definir(kURL, Presa(true));
  LimiteDepoisDoInicio(1);
  EXPECT_EQ(MensagemDe([&] { Enviar(); }), kTempoEsgotado);
  ssl->SetSenha("senha-nova");
  ssl->SetProxyHost("proxy-novo");
  ssl->SetTimeOut(1);
  // Freeing the front waits for the abandoned send, which ends only when let go.
  std::thread soltar([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Roteiro().Soltar();
  });
  ssl.reset();
  const auto pedidos = Roteiro().Pedidos();
  soltar.join();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].senha, "senha-da-partida");
  EXPECT_EQ(pedidos[0].proxyHost, "proxy-da-partida");
  EXPECT_EQ(pedidos[0].timeOut, 400);
}

// A send left running keeps the send lock; the next one waits for it, and one that
// gives up while still waiting never reaches the network.
TEST_F(EnvioPorThreadTest, EnvioAbandonadoSeguraATravaEOSeguinteDesistenteNaoEnvia) {
  Roteiro().Definir(kURL, Presa(true));
  const std::string outra = kURL + "?segundo";
  Roteiro().Definir(outra, Resposta(200, "<segundo/>"));

  LimiteDepoisDoInicio(1);
  EXPECT_EQ(MensagemDe([&] { Enviar(); }), kTempoEsgotado);
  relogio->antesDeDormir = nullptr;  // the lock is held: this one gives up at once
  EXPECT_EQ(MensagemDe([&] { Enviar(outra); }), kTempoEsgotado);

  ssl->SetTimeOutPorThread(false);
  auto travado = std::async(std::launch::async, [&] { return Enviar(outra); });
  EXPECT_EQ(travado.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_EQ(Roteiro().Iniciados(), 1);
  Roteiro().Soltar();
  EXPECT_EQ(travado.get(), "<segundo/>");
  ssl.reset();
  const auto pedidos = Roteiro().Pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].url, kURL);
  EXPECT_EQ(pedidos[1].url, outra);
  EXPECT_EQ(Roteiro().Iniciados(), 2);
}

}  // namespace
