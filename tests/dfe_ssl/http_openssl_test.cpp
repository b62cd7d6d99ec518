// The HTTPS transport against a local TLS server that demands the shop's certificate:
// the request as it arrives, the client certificate, the server's verification, the
// TLS version of each SSLType, time-outs, abort, proxy and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "base/base64.h"
#include "base/system.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/openssl/biblioteca.h"
#include "dfe_ssl/openssl/http.h"
#include "dfe_ssl/support/fakes.h"
#include "dfe_ssl/support/ssl_fixture.h"
#include "support/servidor_tls.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Relogio = std::chrono::steady_clock;

const std::string kAcao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4";
const std::string kCaminho = "/ws/NFeAutorizacao4.asmx";

long long MsDesde(Relogio::time_point inicio) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
}

testsrv::Resposta Soap(const std::string& corpo, int status = 200) {
  testsrv::Resposta r;
  r.status = status;
  r.corpo = corpo;
  return r;
}

// The header names as they arrived, without the ones the server library adds.
std::set<std::string> NomesDosCabecalhos(const testsrv::Requisicao& r) {
  std::set<std::string> nomes;
  for (const auto& [nome, valor] : r.cabecalhos)
    if (nome.rfind("REMOTE_", 0) != 0 && nome.rfind("LOCAL_", 0) != 0) nomes.insert(nome);
  return nomes;
}

// Sets environment variables for one scope and puts the old values back.
class Ambiente {
 public:
  void Definir(const char* nome, const std::string& valor) {
    const char* antigo = std::getenv(nome);
    FAntigos.emplace_back(nome, antigo ? std::optional<std::string>(antigo) : std::nullopt);
    ::setenv(nome, valor.c_str(), 1);
  }
  ~Ambiente() {
    for (auto it = FAntigos.rbegin(); it != FAntigos.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FAntigos;
};

class HttpOpenSSLTest : public ::testing::Test {
 protected:
  HttpOpenSSLTest() : arquivoCA(pasta.Escrever("ac.pem", testpki::Autoridade::Padrao().Raiz().Pem())) {}

  // A front with the OpenSSL providers, the shop's certificate and the test authority
  // as the extra CA file.
  std::unique_ptr<TDFeSSL> Front(TSSLType tipo = LT_all) {
    auto ssl = std::make_unique<TDFeSSL>();
    ssl->SetSSLCryptLib(cryOpenSSL);
    ssl->SetSSLHttpLib(httpOpenSSL);
    ssl->SetDadosPFX(ssltest::PfxLoja());
    ssl->SetSenha(ssltest::kSenha);
    ssl->SetArquivoCA(arquivoCA.string());
    ssl->SetSSLType(tipo);
    ssl->SetTimeOut(testsrv::kTempoFolgadoMs);
    return ssl;
  }

  static std::string Enviar(TDFeSSL& ssl, const std::string& url, std::string corpo = "<Envelope/>",
                            const std::string& acao = kAcao, const std::string& mime = "",
                            const std::string& autorizacao = "", bool validar = true) {
    return ssl.Enviar(corpo, url, acao, mime, autorizacao, validar);
  }

  testpki::PastaTemporaria pasta;
  std::filesystem::path arquivoCA;
};

TEST_F(HttpOpenSSLTest, OPedidoChegaComOsCabecalhosExatos) {
  testsrv::Servidor servidor;
  testsrv::Resposta resposta = Soap("<retEnviNFe>ok</retEnviNFe>");
  resposta.cabecalhos = {{"X-Servidor", "fake-sefaz"}};
  servidor.Rota("POST", kCaminho, resposta);
  auto ssl = Front();
  // Over 1 MiB, where libcurl would add "Expect: 100-continue"; bytes of any value.
  std::string corpo = "<soap12:Envelope>ação\x01\x7f";
  corpo += std::string(1536 * 1024, 'x') + "</soap12:Envelope>";

  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho + "?op=1"), corpo, kAcao, "", "Bearer abc"),
            "<retEnviNFe>ok</retEnviNFe>");
  EXPECT_EQ(ssl->HTTPResultCode(), 200);
  EXPECT_EQ(ssl->InternalErrorCode(), 0);
  EXPECT_EQ(ssl->SSLHttpClass().HeaderResp().GetHeaderValue("X-Servidor"), "fake-sefaz");

  const auto pedidos = servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  const testsrv::Requisicao& r = pedidos[0];
  EXPECT_EQ(r.verbo, "POST");
  EXPECT_EQ(r.alvo, kCaminho + "?op=1");
  EXPECT_EQ(r.corpo, corpo);
  EXPECT_EQ(NomesDosCabecalhos(r), (std::set<std::string>{"Host", "User-Agent", "Content-Type", "SOAPAction",
                                                           "Authorization", "Content-Length"}));
  EXPECT_EQ(r.Cabecalho("Host"), "127.0.0.1");
  EXPECT_EQ(r.Cabecalho("User-Agent"), "Synapse OpenSSL DUDe/1.0");
  EXPECT_EQ(r.Cabecalho("Content-Type"), "application/soap+xml; charset=utf-8");
  EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"" + kAcao + "\"");
  EXPECT_EQ(r.Cabecalho("Authorization"), "Bearer abc");
  EXPECT_THAT(r.certificadoCliente, HasSubstr(std::string(ssltest::kRazao) + ":" + ssltest::kCNPJ));
}

TEST_F(HttpOpenSSLTest, SemAcaoNemTipoNenhumDessesCabecalhos) {
  testsrv::Servidor servidor;
  servidor.Rota("GET", "/cert.pfx", Soap("bytes"));
  servidor.Rota("POST", "/cert.pfx", Soap("bytes"));
  auto ssl = Front();
  EXPECT_EQ(ssl->HTTPGet(servidor.Url("/cert.pfx")), "bytes");
  std::string corpo = "<e/>";
  ssl->Enviar(corpo, servidor.Url("/cert.pfx"), "", "text/xml");

  const auto pedidos = servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].verbo, "GET");
  EXPECT_EQ(NomesDosCabecalhos(pedidos[0]), (std::set<std::string>{"Host", "User-Agent"}));
  EXPECT_EQ(NomesDosCabecalhos(pedidos[1]), (std::set<std::string>{"Host", "User-Agent", "Content-Type", "Content-Length"}));
  EXPECT_EQ(pedidos[1].Cabecalho("Content-Type"), "text/xml");
}

TEST_F(HttpOpenSSLTest, CertificadoDoClienteSoQuandoPedido) {
  testsrv::Opcoes opcoes;
  opcoes.exigirCertificadoCliente = false;
  testsrv::Servidor servidor(opcoes);
  servidor.Rota("POST", kCaminho, Soap("ok"));
  auto ssl = Front();
  ssl->CarregarCertificado();

  Enviar(*ssl, servidor.Url(kCaminho));
  ssl->SetUseCertificateHTTP(false);
  Enviar(*ssl, servidor.Url(kCaminho));
  const auto pedidos = servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_THAT(pedidos[0].certificadoCliente, HasSubstr(ssltest::kCNPJ));
  EXPECT_EQ(pedidos[1].certificadoCliente, "");

  // A server that demands one does not let the request through without it.
  testsrv::Servidor exigente;
  exigente.Rota("POST", kCaminho, Soap("ok"));
  EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, exigente.Url(kCaminho)); }), StartsWith("Erro Interno: 10054"));
  EXPECT_TRUE(exigente.Requisicoes().empty());
}

TEST_F(HttpOpenSSLTest, OServidorEVerificadoPelaCadeiaEPeloNome) {
  const testpki::Autoridade desconhecida("AC DESCONHECIDA TESTE");
  const auto arquivoDesconhecida = pasta.Escrever("desconhecida.pem", desconhecida.Raiz().Pem());
  testpki::OpcoesCertificado outroNome = testpki::Servidor();
  outroNome.nome = {{"CN", "outro.exemplo"}};
  outroNome.dns = {"outro.exemplo"};
  outroNome.ips.clear();
  const testpki::Certificado deDesconhecida = desconhecida.Emitir(testpki::Servidor());
  const testpki::Certificado deOutroHost = testpki::Autoridade::Padrao().Emitir(outroNome);

  struct Caso {
    const char* nome;
    const testpki::Certificado* certificado;
    std::string arquivoCA;
    bool verificar;
    bool aceita;
  };
  const Caso casos[] = {
      {"AC desconhecida, só as do sistema", &deDesconhecida, "", true, false},
      {"AC desconhecida, arquivo de outra AC", &deDesconhecida, arquivoCA.string(), true, false},
      {"AC desconhecida no arquivo", &deDesconhecida, arquivoDesconhecida.string(), true, true},
      {"outro nome de host", &deOutroHost, arquivoCA.string(), true, false},
      {"verificação desligada, AC desconhecida", &deDesconhecida, "", false, true},
      {"verificação desligada, outro host", &deOutroHost, "", false, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    testsrv::Opcoes opcoes;
    opcoes.certificadoServidor.emplace(*caso.certificado);
    testsrv::Servidor servidor(opcoes);
    servidor.Rota("POST", kCaminho, Soap("ok"));
    auto ssl = Front();
    ssl->SetArquivoCA(caso.arquivoCA);
    ssl->SetVerificarCertificadoServidor(caso.verificar);
    if (caso.aceita) {
      EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
    } else {
      EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho)); }), HasSubstr("certificate"));
      EXPECT_TRUE(servidor.Requisicoes().empty());
    }
  }

  auto ssl = Front();
  ssl->SetArquivoCA((pasta.Caminho() / "nao-existe.pem").string());
  EXPECT_THAT(ssltest::MensagemDe([&] { ssl->HTTPGet("https://127.0.0.1:1/"); }),
              HasSubstr("Arquivo de autoridades certificadoras não encontrado"));
}

TEST_F(HttpOpenSSLTest, CadaSSLTypeFixaSuaVersao) {
  struct Caso {
    int minimaServidor, maximaServidor;
    TSSLType tipo;
    const char* protocolo;  // nullptr: refused
  };
  const Caso casos[] = {
      {0, 0, LT_all, "TLSv1.3"},
      {0, 0, LT_TLSv1_2, "TLSv1.2"},
      {0, 0, LT_TLSv1_3, "TLSv1.3"},
      {TLS1_3_VERSION, 0, LT_TLSv1_2, nullptr},
      {0, TLS1_2_VERSION, LT_TLSv1_3, nullptr},
      {0, TLS1_2_VERSION, LT_all, "TLSv1.2"},
      // "Any version" never goes below TLS 1.2, and TLS 1.0 stays TLS 1.0.
      {TLS1_VERSION, TLS1_1_VERSION, LT_all, nullptr},
      {TLS1_2_VERSION, 0, LT_TLSv1, nullptr},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(SSLTypeToStr(caso.tipo) + " servidor " + std::to_string(caso.minimaServidor) + "-" +
                 std::to_string(caso.maximaServidor));
    testsrv::Opcoes opcoes;
    opcoes.versaoMinima = caso.minimaServidor;
    opcoes.versaoMaxima = caso.maximaServidor;
    testsrv::Servidor servidor(opcoes);
    servidor.Rota("POST", kCaminho, Soap("ok"));
    auto ssl = Front(caso.tipo);
    if (caso.protocolo) {
      EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
      const auto pedidos = servidor.Requisicoes();
      ASSERT_EQ(pedidos.size(), 1u);
      EXPECT_EQ(pedidos[0].protocolo, caso.protocolo);
    } else {
      EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho)); }), StartsWith("Erro Interno: "));
      EXPECT_TRUE(servidor.Requisicoes().empty());
    }
  }
}

TEST_F(HttpOpenSSLTest, ProtocolosRecusadosAntesDeConectar) {
  testsrv::Servidor servidor;
  for (TSSLType tipo : {LT_SSLv2, LT_SSLv3, LT_SSHv2}) {
    auto ssl = Front(tipo);
    const std::string esperado = DUDeOpenSSL::VersaoTexto() + ", não suporta " + SSLTypeToStr(tipo);
    EXPECT_EQ(ssltest::MensagemDe([&] { ssl->HTTPMethod("POST", servidor.Url(kCaminho)); }), esperado);
    EXPECT_EQ(ssl->HTTPResultCode(), 0);
    EXPECT_EQ(ssl->InternalErrorCode(), 0);
    // Through the send, the text arrives as the transport's description.
    EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho)); }),
                StartsWith("Erro Interno: 0\r\nErro HTTP: 0\r\nURL: " + servidor.Url(kCaminho) + "\r\n" + esperado));
  }
  EXPECT_TRUE(servidor.Requisicoes().empty());
}

// Each server makes the time-out certain: it never answers, or never finishes its
// answer. The limit leaves a loaded machine ample time for the TLS handshake with the
// client certificate, so the dripping server's status is seen before the end; the
// three cases wait out their time-outs side by side.
TEST_F(HttpOpenSSLTest, TempoEsgotadoE10060) {
  testsrv::ServidorMudo mudo;
  testsrv::Servidor servidor;
  testsrv::Resposta calado = Soap("tarde");
  calado.atrasoMs = testsrv::kAteParar;
  servidor.Rota("POST", "/calado", calado);
  // Far longer than the exchange's cap of three time-outs.
  testsrv::Resposta gotejando = Soap(std::string(3000, 'g'));
  gotejando.gotejarMs = 100;
  servidor.Rota("POST", "/gotejando", gotejando);

  const int limite = 10000;
  struct Caso {
    const char* nome;
    std::string url;
    int status;         // the HTTP status seen before the time-out
    int limitesMinimo;  // time-outs waited at least: a trickle only meets the exchange's cap
  };
  const Caso casos[] = {
      {"sem aperto de mão TLS", mudo.Url(kCaminho), 0, 1},
      {"servidor que não responde", servidor.Url("/calado"), 0, 1},
      {"servidor que goteja bytes", servidor.Url("/gotejando"), 200, 3},
  };
  std::vector<std::future<void>> envios;
  for (const Caso& caso : casos) {
    envios.push_back(std::async(std::launch::async, [&, caso] {
      SCOPED_TRACE(caso.nome);
      auto ssl = Front();
      ssl->SetTimeOut(limite);
      const auto inicio = Relogio::now();
      const std::string mensagem = ssltest::MensagemDe([&] { Enviar(*ssl, caso.url); });
      const auto gasto = MsDesde(inicio);
      EXPECT_THAT(mensagem, StartsWith("Erro Interno: 10060\r\n"));
      EXPECT_EQ(ssl->InternalErrorCode(), 10060);
      EXPECT_EQ(ssl->HTTPResultCode(), caso.status);
      EXPECT_GE(gasto, caso.limitesMinimo * limite - 50);
      // Connection, request and answer: three time-outs at most, and then some.
      EXPECT_LT(gasto, 3 * limite + 20000);
    }));
  }
  for (auto& envio : envios) envio.get();
}

// The abort comes while the request surely runs: once the client has connected to a
// server that will never answer it, with a time-out far beyond the test.
TEST_F(HttpOpenSSLTest, AbortarDeOutraThread) {
  testsrv::ServidorMudo mudo;
  auto ssl = Front();
  ssl->SetTimeOut(60000);
  std::thread abortar([&] {
    EXPECT_TRUE(mudo.AguardarConexao());
    ssl->SSLHttpClass().Abortar();
  });
  const std::string mensagem = ssltest::MensagemDe([&] { Enviar(*ssl, mudo.Url(kCaminho)); });
  abortar.join();
  EXPECT_THAT(mensagem, StartsWith("Erro Interno: 10053\r\n"));
  EXPECT_THAT(mensagem, HasSubstr("Conexão abortada"));

  // The abort ended that request only.
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("ok"));
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");

  // A send thread past its limit is told to abort, so freeing the front does not wait
  // for the transport's own time-out. The limit passes once the thread's request is on
  // its way.
  auto relogio = std::make_shared<fake::Relogio>();
  bool conectou = false;
  relogio->antesDeDormir = [&] {
    if (!conectou) conectou = mudo.AguardarConexao();
    ASSERT_TRUE(conectou);
  };
  base::ScopedClock instalado(relogio);
  ssl->SetTimeOutPorThread(true);
  const auto inicioThread = Relogio::now();
  EXPECT_EQ(ssltest::MensagemDe([&] { Enviar(*ssl, mudo.Url(kCaminho)); }),
            "Timeout - Não foi possível obter a resposta do servidor");
  ssl.reset();
  EXPECT_LT(MsDesde(inicioThread), 30000);
}

TEST_F(HttpOpenSSLTest, ProxyComCredenciaisENuncaODoAmbiente) {
  testsrv::Opcoes semTLS;
  semTLS.tls = false;
  testsrv::Servidor proxy(semTLS);
  const std::string urlDistante = "http://sefaz.exemplo.invalid/ws/NFeStatusServico4.asmx";
  proxy.Rota("POST", urlDistante, Soap("<retConsStatServ/>"));
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("direto"));

  Ambiente ambiente;
  for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    ambiente.Definir(nome, proxy.Url(""));
  ambiente.Definir("NO_PROXY", "*");
  ambiente.Definir("no_proxy", "*");

  // Without a proxy of its own the transport goes straight to the server.
  auto ssl = Front();
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "direto");
  EXPECT_TRUE(proxy.Requisicoes().empty());

  // With one, every request goes through it, NO_PROXY or not.
  ssl->SetUseCertificateHTTP(false);
  ssl->SetProxyHost("127.0.0.1");
  ssl->SetProxyPort(std::to_string(proxy.Porta()));
  ssl->SetProxyUser("usuario");
  ssl->SetProxyPass("s3nh@:x");
  EXPECT_EQ(Enviar(*ssl, urlDistante), "<retConsStatServ/>");
  const auto pedidos = proxy.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].alvo, urlDistante);
  EXPECT_EQ(pedidos[0].Cabecalho("Host"), "sefaz.exemplo.invalid");
  EXPECT_EQ(pedidos[0].Cabecalho("Proxy-Authorization"), "Basic " + base::EncodeBase64("usuario:s3nh@:x"));

  ssl->SetProxyPort("porta");
  EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, urlDistante); }), HasSubstr("Porta do proxy inválida: porta"));
}

TEST_F(HttpOpenSSLTest, CabecalhosComQuebraDeLinhaSaoRecusados) {
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("ok"));
  auto ssl = Front();
  struct Caso {
    std::string acao, mime, autorizacao, nome;
  };
  const Caso casos[] = {
      {"urn:a\r\nX-Injetado: 1", "", "", "SOAPAction"},
      {kAcao, "text/xml\nX-Injetado: 1", "", "Content-Type"},
      {kAcao, "", "Bearer segredo\r\nX-Injetado: 1", "Authorization"},
      {kAcao, "", std::string("Bearer segredo\0x", 16), "Authorization"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string mensagem =
        ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho), "<e/>", caso.acao, caso.mime, caso.autorizacao); });
    EXPECT_THAT(mensagem, HasSubstr("Cabeçalho HTTP com quebra de linha ou caractere nulo: " + caso.nome));
    EXPECT_THAT(mensagem, ::testing::Not(HasSubstr("segredo")));
  }
  EXPECT_TRUE(servidor.Requisicoes().empty());
}

TEST_F(HttpOpenSSLTest, RespostaAcimaDoLimiteERecusada) {
  testsrv::Servidor servidor;
  testsrv::Resposta grande = Soap(std::string(TDFeHttpOpenSSL::kTamanhoMaximoResposta + 1, 'r'));
  servidor.Rota("GET", "/com-tamanho", grande);
  grande.emPedacos = true;
  servidor.Rota("GET", "/em-pedacos", grande);
  auto ssl = Front();
  // Moving 64 MiB through TLS under the sanitizers on a loaded machine is slow; only
  // the cap may end these requests.
  for (const char* caminho : {"/com-tamanho", "/em-pedacos"}) {
    SCOPED_TRACE(caminho);
    EXPECT_THAT(ssltest::MensagemDe([&] { ssl->HTTPGet(servidor.Url(caminho)); }),
                HasSubstr("Resposta maior que o limite de 67108864 bytes"));
    EXPECT_EQ(ssl->SSLHttpClass().DataResp(), "");
  }
}

TEST_F(HttpOpenSSLTest, Status500ComOCorpoNoTextoDoErro) {
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("<soap:Fault>falhou</soap:Fault>", 500));
  auto ssl = Front();
  EXPECT_EQ(ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho)); }),
            "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + servidor.Url(kCaminho) + "\r\n\r\n" +
                "<soap:Fault>falhou</soap:Fault>");
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho), "<e/>", kAcao, "", "", false), "<soap:Fault>falhou</soap:Fault>");
}

// An error status that the web service wrote (its SOAP envelope, a fault) is the
// exchange's own failure; one that something in front of it answered in its place (a
// gateway's 502, 503 or 504 whatever it carries, another 5xx without an envelope) says
// the service was not reached, and carries the status and whether a body came. A 4xx
// stays the exchange's.
TEST_F(HttpOpenSSLTest, UmStatusQueOServicoNaoEscreveuEIndisponibilidade) {
  const std::string falha12 =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<soap:Body><soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text "
      "xml:lang=\"pt\">Erro</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
  const std::string falha11 =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><faultcode>s:Server"
      "</faultcode><faultstring>Erro</faultstring></s:Fault></s:Body></s:Envelope>";
  const std::string pagina = "<html><head><title>503 Service Unavailable</title></head><body>Envelope</body></html>";
  // An envelope the XML parser would take minutes to read (an element of 100,000
  // attributes) is not read to tell: it is no answer of the service.
  std::string atributos;
  for (int i = 0; i < 100000; ++i) atributos += " a" + std::to_string(i) + "=\"1\"";
  const std::string inchada = base::ReplaceAll(falha12, "<soap:Envelope ", "<soap:Envelope" + atributos + " ");
  const struct {
    int status;
    std::string corpo;
    bool indisponivel;
  } casos[] = {
      {500, falha12, false}, {500, falha11, false}, {500, pagina, true},  {500, "", true},
      {500, "Envelope", true}, {501, "", true},      {503, falha12, true}, {503, pagina, true},
      {502, "", true},       {504, pagina, true},    {400, pagina, false}, {404, "", false},
      {500, inchada, true},
  };
  testsrv::Servidor servidor;
  auto ssl = Front();
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.status) + " " + caso.corpo.substr(0, 40));
    testsrv::Resposta resposta = Soap(caso.corpo, caso.status);
    if (caso.corpo.rfind("<html", 0) == 0) resposta.tipo = "text/html";
    servidor.Rota("POST", kCaminho, resposta);
    const std::string url = servidor.Url(kCaminho);
    try {
      Enviar(*ssl, url);
      ADD_FAILURE() << "sem falha";
    } catch (const EDUDeDFeExceptionServicoIndisponivel& e) {
      EXPECT_TRUE(caso.indisponivel);
      EXPECT_EQ(e.StatusHTTP(), caso.status);
      EXPECT_EQ(e.ComCorpo(), !caso.corpo.empty());
      EXPECT_EQ(e.URL(), url);
      EXPECT_THAT(e.what(), StartsWith("Erro Interno: 0\r\nErro HTTP: " + std::to_string(caso.status)));
    } catch (const EDUDeDFeExceptionTransporte& e) {
      ADD_FAILURE() << e.what();
    } catch (const EDUDeDFeException& e) {
      EXPECT_FALSE(caso.indisponivel) << e.what();
    }
    // Without the status check the body is the answer, whoever wrote it.
    EXPECT_EQ(Enviar(*ssl, url, "<e/>", kAcao, "", "", false), caso.corpo);
  }
}

TEST_F(HttpOpenSSLTest, OPfxApresentaSuaCadeiaAoServidorQueSoTemARaiz) {
  const testpki::Autoridade raiz("AC RAIZ TESTE v1");
  const testpki::Autoridade intermediaria = raiz.Intermediaria("AC INTERMEDIARIA TESTE v1");
  const testpki::Certificado loja = intermediaria.Emitir(testpki::ECNPJ(ssltest::kRazao, ssltest::kCNPJ));
  testsrv::Opcoes opcoes;
  opcoes.autoridadeClientes = &raiz;
  testsrv::Servidor servidor(opcoes);
  servidor.Rota("POST", kCaminho, Soap("ok"));
  auto ssl = Front();
  ssl->SetDadosPFX(testpki::Pkcs12(loja, ssltest::kSenha, testpki::FormatoPkcs12::Moderno, {&intermediaria.Raiz()}));

  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
  const auto pedidos = servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_THAT(pedidos[0].certificadoCliente, HasSubstr(ssltest::kCNPJ));
  EXPECT_TRUE(servidor.AlertasEnviados().empty());
}

TEST_F(HttpOpenSSLTest, AConexaoFicaAbertaEntreEnviosEUmaCaidaEReaberta) {
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("ok"));
  auto ssl = Front();
  auto enviar = [&] { EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok"); };
  enviar();
  enviar();
  servidor.DerrubarConexoes();
  enviar();
  enviar();

  const auto pedidos = servidor.Requisicoes();
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[1].portaCliente, pedidos[0].portaCliente);
  EXPECT_NE(pedidos[2].portaCliente, pedidos[1].portaCliente);
  EXPECT_EQ(pedidos[3].portaCliente, pedidos[2].portaCliente);
  for (const auto& p : pedidos) EXPECT_THAT(p.certificadoCliente, HasSubstr(ssltest::kCNPJ));
}

TEST_F(HttpOpenSSLTest, UmPedidoJaEnviadoNuncaERepetidoNumaConexaoNova) {
  testsrv::Servidor servidor;
  servidor.Rota("POST", kCaminho, Soap("ok"));
  testsrv::Resposta queda;
  queda.derrubarConexao = true;
  servidor.Rota("POST", "/cai", queda);
  auto ssl = Front();
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
  // The kept connection is cut after the request arrived: SEFAZ may have taken it.
  EXPECT_THAT(ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url("/cai")); }), HasSubstr("o pedido não foi repetido"));
  EXPECT_EQ(servidor.Requisicoes().size(), 2u);
  // The next request goes out on a new connection.
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
}

TEST_F(HttpOpenSSLTest, AutoridadeDesconhecidaNomeiaOHostEAConfiguracaoQueAAcrescenta) {
  const testpki::Autoridade desconhecida("AC DESCONHECIDA TESTE");
  testsrv::Opcoes opcoes;
  opcoes.certificadoServidor.emplace(desconhecida.Emitir(testpki::Servidor()));
  testsrv::Servidor servidor(opcoes);
  servidor.Rota("POST", kCaminho, Soap("ok"));
  auto ssl = Front();
  ssl->SetArquivoCA("");

  const std::string mensagem = ssltest::MensagemDe([&] { Enviar(*ssl, servidor.Url(kCaminho)); });
  EXPECT_THAT(mensagem, HasSubstr("O certificado do servidor 127.0.0.1 não vem de uma autoridade certificadora confiável"));
  EXPECT_THAT(mensagem, HasSubstr("SefazArquivoCA"));
  EXPECT_TRUE(servidor.Requisicoes().empty());

  // The same transport takes the authority once the setting names it.
  ssl->SetArquivoCA(pasta.Escrever("desconhecida.pem", desconhecida.Raiz().Pem()).string());
  EXPECT_EQ(Enviar(*ssl, servidor.Url(kCaminho)), "ok");
}

}  // namespace
