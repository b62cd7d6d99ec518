// Request building, error mapping, time-out and logging of the base REST client, and
// what it makes of hostile or broken answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/client_padrao.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/nfce.h"
#include "cloud/json_array_reader.h"
#include "cloud/clients/mde.h"
#include "cloud/support/cloud_fixture.h"
#include "cloud/support/respostas_grandes.h"
#include "cloud/support/raw_http.h"
#include "support/compactacao.h"
#include "support/servidor_tls.h"

namespace {

using fake::CannedResponse;

constexpr const char* kNotaK1 = "/nfce/v1/empresa/emp-1/nfce/K1";

using RestTest = CloudTest;

struct ErrorCase {
  int status;
  std::string body;
  std::string message;
};

// The application tells "not held" and "already there" apart by status and text.
TEST_F(RestTest, ErrorAnswersBecomeTheRestExceptionWithStatusAndServiceMessage) {
  const ErrorCase cases[] = {
      {404, R"({"message":"Nota não encontrada"})", "Nota não encontrada"},
      {400, R"({"message":"Nota fiscal não encontrada na base"})", "Nota fiscal não encontrada na base"},
      {409, R"({"message":"Nota já existe"})", "Nota já existe"},
      {500, R"({"message":"falha interna","messageInfo":"Erro ao gravar a nota"})", "Erro ao gravar a nota"},
      {502, "<html>bad gateway</html>", "HTTP 502 Bad Gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fake.On("GET", kNotaK1, {c.status, c.body});
    error_log.clear();
    response_log.clear();
    std::unique_ptr<TVelmoraModeloNotaEletronica> nota;
    try {
      nota = client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException& e) {
      EXPECT_EQ(e.StatusCode(), c.status);
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.Content(), c.body);
    }
    EXPECT_EQ(nota, nullptr);
    ASSERT_EQ(error_log.size(), 1u);
    EXPECT_EQ(error_log[0], c.message);
    ASSERT_EQ(response_log.size(), 1u);
    EXPECT_EQ(response_log[0].rfind("Code: " + std::to_string(c.status), 0), 0u);
  }
}

TEST_F(RestTest, TimeOutRaisesItsOwnErrorWithoutCallbacks) {
  fake.On("GET", kNotaK1, {200, "{}", "application/json", fake::kSilentUntilStopped});
  client.Timeout(200);
  EXPECT_THROW(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"), EGBRestExceptionTimeout);
  EXPECT_TRUE(error_log.empty());
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  } catch (const EGBRestExceptionTimeout& e) {
    EXPECT_NE(std::string(e.what()).find("(12002)"), std::string::npos);
  }
}

TEST_F(RestTest, ConnectionFailureIsPassedOnWithoutCallbacks) {
  client.BaseUrl("http://127.0.0.1:1/").AuthType(TDFAuthType::atNone);
  EXPECT_THROW(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"), base::Exception);
  EXPECT_TRUE(error_log.empty());
}

// A failure of the transport reaches the user in Portuguese, naming the address, the
// service and the cause, and saying what to do; its kind tells a bound reached
// (time-out) from a service that cannot be reached or a link that broke.
TEST_F(RestTest, TransportFailuresSayTheirCauseInPortuguese) {
  std::string lista = "[";
  for (int i = 0; i < 200; ++i) lista += R"({"chaveEletronica":"K)" + std::to_string(i) + R"("},)";
  lista.back() = ']';
  const std::string gzip = testcompacta::Gzip(lista);
  fake::RawHttpServer cortada("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " + std::to_string(gzip.size()) + "\r\n\r\n" +
                              gzip.substr(0, gzip.size() - 30));
  fake::RawHttpServer calada("");
  testsrv::Opcoes sem_certificado_cliente;
  sem_certificado_cliente.exigirCertificadoCliente = false;
  testsrv::Servidor desconhecido(sem_certificado_cliente);
  testsrv::ServidorMudo mudo;
  const std::string mudo_http = "http://127.0.0.1:" + std::to_string(mudo.Porta()) + "/";
  const std::string mudo_https = "https://127.0.0.1:" + std::to_string(mudo.Porta()) + "/";
  const std::string servico = "serviço ZELT (127.0.0.1)";
  const std::string tente = " Verifique a conexão com a internet e tente de novo.";
  const std::string tls = "Verifique a data e a hora do computador";
  enum Tipo { kComunicacao, kTempo };
  struct Caso {
    std::string name, base, proxy;
    Tipo tipo;
    std::string causa;
  };
  const Caso casos[] = {
      {"connection refused", "http://127.0.0.1:1/", "", kComunicacao,
       "o " + servico + " recusou a conexão ou não pôde ser alcançado." + tente +
           " Se persistir, verifique o endereço e a porta do serviço e se um firewall bloqueia a conexão."},
      {"proxy refused", fake.BaseUrl(), "127.0.0.1", kComunicacao,
       "o proxy (127.0.0.1) recusou a conexão ou não pôde ser alcançado. Verifique o endereço e a porta do proxy."},
      {"name not resolved", "http://zelt-teste.invalid/", "", kComunicacao,
       "o endereço do serviço ZELT (zelt-teste.invalid) não foi encontrado (o nome não resolve)." + tente +
           " Se persistir, verifique o endereço do serviço nas configurações."},
      {"TLS to a server that speaks none", "https://127.0.0.1:" + std::to_string(fake.Port()) + "/", "",
       kComunicacao, "a conexão segura (TLS) com o " + servico + " falhou. " + tls},
      {"certificate of an unknown authority", desconhecido.Url(), "", kComunicacao,
       "o certificado do " + servico + " não foi aceito (de autoridade não confiável, vencido ou de outro endereço). " +
           tls},
      {"gzip answer cut by the connection closing", cortada.BaseUrl(), "", kComunicacao,
       "a conexão com o " + servico + " foi encerrada antes de a resposta chegar inteira." + tente +
           " Se persistir, o serviço ou um proxy no caminho está cortando as respostas."},
      {"connection closed with no answer", calada.BaseUrl(), "", kComunicacao,
       "o " + servico + " encerrou a conexão sem responder." + tente},
      {"TLS handshake never answered", mudo_https, "", kTempo,
       "O " + servico + " não completou a conexão em 1,5 segundo." + tente +
           " Se persistir, verifique se um firewall ou proxy bloqueia a conexão."},
      {"connected, and no answer", mudo_http, "", kTempo,
       "O " + servico + " não começou a responder em 1,5 segundo." + tente},
  };
  client.AuthType(TDFAuthType::atNone);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    // Small where the bound is the failure; else one no handshake on a loaded machine reaches.
    client.Timeout(caso.tipo == kTempo ? 1500 : testsrv::kTempoFolgadoMs);
    client.BaseUrl(caso.base).ProxyHost(caso.proxy).ProxyPort(caso.proxy.empty() ? 0 : 1);
    const std::string url = (caso.base.back() == '/' ? caso.base : caso.base + "/") + std::string(kNotaK1).substr(1);
    try {
      client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestExceptionComunicacao& e) {
      EXPECT_EQ(caso.tipo, kComunicacao);
      // The full text of the ones whose advice goes on.
      const std::string esperada = "Falha na comunicação com " + url + ": " + caso.causa;
      EXPECT_EQ(e.Message().substr(0, esperada.size()), esperada);
    } catch (const EGBRestExceptionTimeout& e) {
      EXPECT_EQ(caso.tipo, kTempo);
      EXPECT_EQ(e.Message(), "Tempo limite da requisição esgotado (12002): " + url + ". " + caso.causa);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_TRUE(error_log.empty());
}

TEST_F(RestTest, MissingSettingsStopTheRequestBeforeAnythingIsSent) {
  client.IdEmpresa("");
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    FAIL();
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), "Id Empresa não informado. Informe pelo método VelmoraClient.IdEmpresa");
  }
  EXPECT_TRUE(fake.ResourceRequests().empty());

  client.BaseUrl("").AuthUrl(fake.BaseUrl());
  try {
    client.Brasil().Empresa().Consultar("E9");
    FAIL();
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), "BaseUrl não informado. Informe pelo método VelmoraClient.BaseUrl");
  }
  EXPECT_TRUE(fake.Requests().empty());  // not even a login
}

TEST_F(RestTest, NoAuthenticationMeansNoLoginAndNoAuthorization) {
  client.AuthType(TDFAuthType::atNone);
  fake.On("GET", kNotaK1, {200, "{}"});
  client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  EXPECT_EQ(fake.LoginCount(), 0);
  EXPECT_FALSE(OnlyRequest().HasHeader("Authorization"));
}

TEST_F(RestTest, EmptySettingsHeadersAreLeftOut) {
  client.VersaoSistema("").NomeSistema("").AuthType(TDFAuthType::atNone);
  fake.On("GET", kNotaK1, {200, "{}"});
  client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  const auto r = OnlyRequest();
  EXPECT_FALSE(r.HasHeader("app_version"));
  EXPECT_FALSE(r.HasHeader("app_name"));
  EXPECT_EQ(r.Header("app_hostname"), "CAIXA-01");
}

// The service gets the header "app" even when no App was set (the import does not set one).
TEST_F(RestTest, EmptyAppHeaderStillGoesOut) {
  fake::RawHttpServer raw;
  client.BaseUrl(raw.BaseUrl()).AuthType(TDFAuthType::atNone);
  client.NFCe().NotaFiscal().Importar("77", "K1", "<a/>");
  const std::string& head = raw.Head();
  EXPECT_EQ(head.rfind("POST /nfce/v1/empresa/emp-1/nfce/importacao HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\napp:\r\n"), std::string::npos) << head;
}

TEST_F(RestTest, ValuesInPathsAndQueriesArePercentEncoded) {
  client.IdEmpresa("{A1/B2}").AuthType(TDFAuthType::atNone);
  fake.On("GET", "/nfce/v1/empresa/%7BA1%2FB2%7D/nfce/K%201%2F..%3F", {200, "{}"});
  client.NFCe().NotaFiscal().ConsultarChaveNFCe("K 1/..?");
  EXPECT_EQ(OnlyRequest().path, "/nfce/v1/empresa/%7BA1%2FB2%7D/nfce/K%201%2F..%3F");

  fake.ClearRequests();
  fake.On("GET", "/nfce/v1/empresa/%7BA1%2FB2%7D/nfce", {200, "[]"});
  client.NFCe().NotaFiscal().Id("a&b=c").List();
  EXPECT_EQ(OnlyRequest().query, "_id=a%26b%3Dc");
}

TEST_F(RestTest, ProxySettingsGoOnlyWithAHost) {
  client.AuthType(TDFAuthType::atNone);
  // A host without port: the fake is reached as the proxy on its own port, so the
  // port setting is what routes the request through it.
  client.BaseUrl("http://zelt.example/").ProxyHost("127.0.0.1").ProxyPort(fake.Port());
  client.ProxyUsername("proxyuser").ProxyPassword("proxypass");
  EXPECT_THROW(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"), EGBRestException);  // fake answers 404
  const auto r = OnlyRequest();
  EXPECT_EQ(r.target, "http://zelt.example/nfce/v1/empresa/emp-1/nfce/K1");
  EXPECT_EQ(r.Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");

  // A proxy without a user gets no credentials.
  fake.ClearRequests();
  client.ProxyUsername("").ProxyPassword("");
  EXPECT_THROW(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"), EGBRestException);
  EXPECT_EQ(OnlyRequest().target, "http://zelt.example/nfce/v1/empresa/emp-1/nfce/K1");
  EXPECT_FALSE(OnlyRequest().HasHeader("Proxy-Authorization"));

  // With an empty host the other three are ignored and the request goes direct.
  client.ProxyUsername("proxyuser").ProxyPassword("proxypass");
  fake.ClearRequests();
  client.BaseUrl(fake.BaseUrl()).ProxyHost("");
  fake.On("GET", kNotaK1, {200, "{}"});
  client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  EXPECT_EQ(OnlyRequest().target, kNotaK1);
  EXPECT_FALSE(OnlyRequest().HasHeader("Proxy-Authorization"));
}

TEST_F(RestTest, LogsShowBodiesFormattedAndNeverSecrets) {
  fake.On("GET", "/velmora_brasil/v1/empresa/E9/certificadoDigital",
          {200, R"({"password":"pfx-senha","certificado":"UEZY","cnpj":"123"})"});
  client.Brasil().Empresa().InfoCertificado("E9");
  ASSERT_EQ(response_log.size(), 1u);
  EXPECT_EQ(response_log[0].rfind("Code: 200\r\nResposta: {\n    \"password\": \"***\"", 0), 0u) << response_log[0];
  for (const char* secret : {"pfx-senha", "UEZY", "token-fake"}) {
    EXPECT_EQ(response_log[0].find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(response_log[0].find("\"cnpj\": \"123\""), std::string::npos);

  // The CSC codes of a company answer are secrets too; other "codigo" members are not.
  fake.On("GET", "/velmora_brasil/v1/empresa/E9",
          {200, R"({"codigo":"E-77","cscProducao":{"id":"1","codigo":"CSC-PROD-SECRET"},)"
                R"("cscHomologacao":{"id":"2","codigo":"CSC-HOM-SECRET"}})"});
  response_log.clear();
  client.Brasil().Empresa().Consultar("E9");
  ASSERT_EQ(response_log.size(), 1u);
  for (const char* secret : {"CSC-PROD-SECRET", "CSC-HOM-SECRET"}) {
    EXPECT_EQ(response_log[0].find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(response_log[0].find("E-77"), std::string::npos);

  TVelmoraModeloSerie serie;
  serie.serie = "1";
  fake.On("POST", "/nfce/v1/empresa/emp-1/serie", {204, ""});
  response_log.clear();
  client.NFCe().Serie().Inserir(serie);
  ASSERT_EQ(request_log.size(), 1u);
  EXPECT_EQ(request_log[0], "{\n    \"serie\": \"1\",\n    \"principal\": false,\n    \"ativo\": false\n}");
  ASSERT_EQ(response_log.size(), 1u);
  EXPECT_EQ(response_log[0], "Code: 204");
}

TEST_F(RestTest, BodiesAreValidJsonWhateverTheText) {
  TVelmoraModeloFaixaInutilizacao faixa;
  faixa.serie = "1";
  faixa.justificativa = "linha 1\nlinha\t2 \"aspas\" ação € \x01";
  fake.On("POST", "/nfce/v1/empresa/emp-1/serie/1/inutilizarFaixa", {200, "{}"});
  client.NFCe().Serie().InutilizarFaixa(faixa);
  const auto body = TJsonValue::parse(OnlyRequest().body);  // throws on invalid JSON
  EXPECT_EQ(body["justificativa"], faixa.justificativa);

  // The object form is plain ASCII.
  TVelmoraModeloSerie serie;
  serie.serie = "Série";
  fake.On("POST", "/nfce/v1/empresa/emp-1/serie", {200, "{}"});
  fake.ClearRequests();
  client.NFCe().Serie().Inserir(serie);
  EXPECT_EQ(OnlyRequest().body, R"({"serie":"S\u00e9rie","principal":false,"ativo":false})");
}

TEST_F(RestTest, CompanyAddressJoinsTheBaseUrlWithOneSlash) {
  const std::string base = fake.BaseUrl();
  for (const std::string& url : {base, base.substr(0, base.size() - 1)}) {
    SCOPED_TRACE(url);
    fake.ClearRequests();
    client.BaseUrl(url);
    fake.On("GET", "/velmora_brasil/v1/empresa/E9", {200, "{}"});
    client.Brasil().Empresa().Consultar("E9");
    EXPECT_EQ(OnlyRequest().target, "/velmora_brasil/v1/empresa/E9");
  }
}


// A hostile or broken peer: answers nested past any model, fed to the log masking and
// to the mapping. Nothing may crash, with or without a log callback, and none of them
// passes for a note.
TEST_F(RestTest, DeeplyNestedAnswersNeitherCrashNorPassForANote) {
  const int depth = 100000;
  const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  std::string objects;
  for (int i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth, '}');
  struct Case {
    std::string name;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"arrays", 200, arrays},
      {"objects", 200, objects},
      {"error body", 400, arrays},
      {"error message", 400, R"({"message":)" + arrays + "}"},
  };
  for (const bool logging : {true, false}) {
    if (!logging) client.OnRequest(nullptr).OnResponse(nullptr).OnError(nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + (logging ? " with log" : " without log"));
      fake.On("GET", kNotaK1, {c.status, c.body});
      response_log.clear();
      try {
        client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
        ADD_FAILURE() << "no exception";
      } catch (const EGBRestException& e) {
        EXPECT_EQ(e.StatusCode(), 400);
        EXPECT_EQ(e.Message(), "HTTP 400 Bad Request");
        EXPECT_EQ(e.JSON(), nullptr);
      } catch (const EVelmoraRespostaInvalida& e) {
        EXPECT_EQ(c.status, 200);
      }
      if (logging) {
        ASSERT_EQ(response_log.size(), 1u);
        EXPECT_EQ(response_log[0], "Code: " + std::to_string(c.status));
      }
    }
  }
}

// A portal's login page, a cut-off body or JSON of the wrong kind on a success status,
// or a redirection, must not give a blank note as if the cloud held it.
TEST_F(RestTest, AnswersThatAreNotWhatTheOperationReadsRaise) {
  struct Case {
    std::string name;
    CannedResponse answer;
    bool list;  // List() instead of the look-up by key
  };
  const std::string portal = "<html><body>Faça login na rede</body></html>";
  const Case cases[] = {
      {"portal page", {200, portal, "text/html"}, false},
      {"empty body", {200, ""}, false},
      {"cut-off body", {200, R"({"chaveEletronica":"K1","situ)"}, false},
      {"array for a note", {200, R"([{"chaveEletronica":"K1"}])"}, false},
      {"plain JSON value", {200, "null"}, false},
      {"note cut by a NUL byte", {200, std::string("{\"chaveEletronica\":\"K1\"}\0{\"x\":1}", 32)}, false},
      {"portal page for a list", {200, portal, "text/html"}, true},
      {"object for a list", {200, R"({"chaveEletronica":"K1"})"}, true},
      {"empty body for a list", {200, ""}, true},
      {"redirection", {302, portal, "text/html"}, false},
      {"redirection of a list", {301, "[]"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.On("GET", c.list ? "/nfce/v1/empresa/emp-1/nfce" : kNotaK1, c.answer);
    auto& notas = client.NFCe().NotaFiscal();
    try {
      if (c.list) {
        notas.List();
      } else {
        notas.ConsultarChaveNFCe("K1");
      }
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException& e) {
      EXPECT_EQ(e.StatusCode(), c.answer.status);
      EXPECT_NE(e.Message().find("redirecionamento"), std::string::npos) << e.Message();
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_LT(c.answer.status, 300);
      EXPECT_NE(e.Message().find(c.list ? "esperado um array JSON" : "esperado um objeto JSON"), std::string::npos)
          << e.Message();
    }
  }

  // The import raises the same way; a 204 carries no body and still gives the
  // defaults (a note) or an empty list, as before.
  fake.On("POST", "/nfce/v1/empresa/emp-1/nfce/importacao", {200, portal, "text/html"});
  EXPECT_THROW(client.NFCe().NotaFiscal().Importar("77", "K1", "<a/>"), EVelmoraRespostaInvalida);
  fake.On("GET", kNotaK1, {204, ""});
  EXPECT_EQ(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1")->chaveEletronica, "");
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {204, ""});
  EXPECT_EQ(client.NFCe().NotaFiscal().List().Count(), 0);
}

// The service may answer in the charset it declares, or send Windows-1252 bytes with
// no charset at all: both read as the same UTF-8 text, a note, a list, a receipt's text
// and an error message alike ("não encontrada" is how the application knows a note is
// missing). Bytes that are UTF-8 ("ê" is C3 AA) still read in the declared charset.
TEST_F(RestTest, AnswersAreReadInTheCharsetTheyDeclare) {
  const std::string latin1 = "Jo\xE3o \xD1" "and\xFA \x80";  // "João Ñandú €"
  const std::string utf8 = "João Ñandú €";
  const std::string voce = "Voc\xC3\xAA";
  const struct {
    std::string charset;  // the Content-Type's parameters
    std::string text;
    std::string expected;
  } cases[] = {
      {"; charset=iso-8859-1", latin1, utf8},
      {";charset=\"ISO-8859-1\"", latin1, utf8},
      {"; charset=latin1", latin1, utf8},
      {"; charset=windows-1252", latin1, utf8},
      {"; charset=cp1252", latin1, utf8},
      {"", latin1, utf8},
      {"; charset=utf-8", utf8, utf8},
      {"", utf8, utf8},
      {"; charset=iso-8859-1", voce, "VocÃª"},
      {"; charset=windows-1252", voce, "VocÃª"},
      {"; charset=utf-8", voce, "Você"},
      {"", voce, "Você"},
  };
  for (const auto& c : cases) {
    const std::string json_type = "application/json" + c.charset;
    SCOPED_TRACE(json_type + " " + c.expected);
    const std::string body = "{\"nomeDestinatario\":\"" + c.text + "\"}";
    fake.On("GET", kNotaK1, {200, body, json_type});
    EXPECT_EQ(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1")->nomeDestinatario, c.expected);
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, "[" + body + "]", json_type});
    const auto notas = client.NFCe().NotaFiscal().List();
    ASSERT_EQ(notas.Count(), 1);
    EXPECT_EQ(notas.Items(0)->nomeDestinatario, c.expected);
    fake.On("GET", kNotaK1, {200, "Cupom de " + c.text, "text/plain" + c.charset});
    EXPECT_EQ(client.NFCe().NotaFiscal().Cupom("K1"), "Cupom de " + c.expected);
    fake.On("GET", kNotaK1, {400, "{\"message\":\"Nota n\xE3o encontrada: " + c.text + "\"}", json_type});
    try {
      client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException& e) {
      EXPECT_EQ(e.Message(), "Nota não encontrada: " + c.expected);
    }
  }

  // A charset the client cannot read is named, never guessed at; an error status
  // still comes through with its status.
  fake.On("GET", kNotaK1, {200, utf8, "application/json; charset=shift_jis"});
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    ADD_FAILURE() << "no exception";
  } catch (const EVelmoraRespostaInvalida& e) {
    EXPECT_NE(e.Message().find("\"shift_jis\""), std::string::npos) << e.Message();
  }
  fake.On("GET", kNotaK1, {404, utf8, "application/json; charset=shift_jis"});
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    ADD_FAILURE() << "no exception";
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.StatusCode(), 404);
  }
}

// A line break in a header value would add headers of its own to the request; NUL
// would cut the value short. Such a request is refused before anything is sent.
TEST_F(RestTest, HeaderValuesWithLineBreaksOrNulAreRefused) {
  struct Case {
    std::string name;
    std::function<void(TVelmoraClient&)> set;
  };
  const std::string nul("a\0b", 3);
  const Case cases[] = {
      {"app name", [](auto& c) { c.NomeSistema("nfce\r\nX-Injected: 1"); }},
      {"system version", [](auto& c) { c.VersaoSistema("1.0\nX-Injected: 1"); }},
      {"app header", [&](auto& c) { c.NFCe().NotaFiscal().App(nul); }},
      {"computer name", [](auto&) { setenv("COMPUTERNAME", "CAIXA\r\nX-Injected: 1", 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.ClearRequests();
    TVelmoraClient other;  // the computer name is read once per root client
    other.BaseUrl(fake.BaseUrl()).IdEmpresa("emp-1").AuthType(TDFAuthType::atNone);
    c.set(other);
    try {
      other.NFCe().NotaFiscal().Importar("77", "K1", "<a/>");
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException&) {
      ADD_FAILURE() << "sent";
    } catch (const base::Exception& e) {
      EXPECT_NE(e.Message().find("quebra de linha ou caractere nulo"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(fake.Requests().empty());
    setenv("COMPUTERNAME", "CAIXA-01", 1);
  }
}

// With a proxy set, every request goes through it, whatever NO_PROXY says.
TEST_F(RestTest, ProxyServesEveryHostWhateverNoProxySays) {
  struct Env {
    const char* name;
    std::string old;
    bool had;
  };
  std::vector<Env> saved;
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? value : "", value != nullptr});
    setenv(name, "*", 1);
  }
  client.AuthType(TDFAuthType::atNone).BaseUrl("http://zelt.example/").ProxyHost("127.0.0.1").ProxyPort(fake.Port());
  fake.On("GET", "http://zelt.example/nfce/v1/empresa/emp-1/nfce/K1", {200, "{}"});
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  for (const auto& env : saved) {
    if (env.had) {
      setenv(env.name, env.old.c_str(), 1);
    } else {
      unsetenv(env.name);
    }
  }
  EXPECT_EQ(OnlyRequest().target, "http://zelt.example/nfce/v1/empresa/emp-1/nfce/K1");
}

// How a large answer may come: its length announced or not, compressed or not (a
// compressed one announces the length of its compressed bytes only).
struct Transfer {
  std::string name;
  bool chunked;
  fake::Encoding encoding;
};
const Transfer kTransfers[] = {
    {"with length", false, fake::Encoding::kIdentity},
    {"chunked", true, fake::Encoding::kIdentity},
    {"gzip with length", false, fake::Encoding::kGzip},
    {"gzip chunked", true, fake::Encoding::kGzip},
};

// Answers other than lists are held whole in memory: past a fixed cap on their decoded
// text they are refused, whether their length is announced or not.
TEST_F(RestTest, AnswersPastTheSizeCapFail) {
  std::string huge = "{" + std::string(kMaxResponseBytes, ' ') + "}";
  for (const auto& transfer : kTransfers) {
    SCOPED_TRACE(transfer.name);
    CannedResponse answer{200, huge};
    answer.chunked = transfer.chunked;
    answer.encoding = transfer.encoding;
    fake.On("GET", kNotaK1, std::move(answer));
    try {
      client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_NE(e.Message().find("excede o limite de 64 MiB"), std::string::npos) << e.Message();
    }
  }
}

// A note list is read into the notes as it arrives, so a month of a busy shop (past
// the cap of the answers held whole) still comes through.
TEST_F(RestTest, NoteListsLargerThanTheHeldAnswerCapAreReadAsTheyArrive) {
  CannedResponse answer{200, "[" + std::string(kMaxResponseBytes, ' ') +
                                 R"({"chaveEletronica":"K1"}, {"chaveEletronica":"K2","situacao":"snAutorizada"}])"};
  answer.chunked = true;
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", std::move(answer));
  const auto notas = client.NFCe().NotaFiscal().List();
  ASSERT_EQ(notas.Count(), 2);
  EXPECT_EQ(notas.Items(1)->chaveEletronica, "K2");
  EXPECT_EQ(notas.Items(1)->situacao, TDFSituacaoNota::snAutorizada);
  EXPECT_EQ(notas.Items(1)->modelo, TDFModeloEmissao::meNFCe);
}

// A month's notes in order of emission, each day's spread over the shop's hours,
// sized so that the list counts (text and models) 8.5 days' worth of the cap.
std::vector<std::string> NotasDoMes(std::size_t limite) {
  const std::string exemplo = R"({"chaveEletronica":"K00000","dataEmissao":"2024-01-01T08:00:00"},)";
  const int por_dia = static_cast<int>(
      limite / (8.5 * static_cast<double>(exemplo.size() + TVelmoraEsquema::De<TVelmoraModeloNotaEletronica>().Custo())));
  std::vector<std::string> notas;
  for (int dia = 1; dia <= 31; ++dia) {
    for (int i = 0; i < por_dia; ++i) {
      const int minuto = 8 * 60 + i * 12 * 60 / por_dia;
      char nota[96];
      std::snprintf(nota, sizeof nota, R"({"chaveEletronica":"K%05d","dataEmissao":"2024-01-%02dT%02d:%02d:00"})",
                    dia * por_dia + i, dia, minuto / 60, minuto % 60);
      notas.push_back(nota);
    }
  }
  return notas;
}

std::string Lista(const std::vector<std::string>& notas) {
  std::string list = "[";
  for (const auto& nota : notas) list += nota + ",";
  list.back() = ']';
  return list;
}

// Where a list of flat notes crosses the cap as it is counted: the bytes of its text
// up to the one that takes the count past the cap, each note counting its model too.
std::size_t Cruzamento(const std::string& list, std::size_t limite) {
  const std::uint64_t nota = TVelmoraEsquema::De<TVelmoraModeloNotaEletronica>().Custo();
  std::uint64_t memoria = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    memoria += 1 + (list[i] == '{' ? nota : 0);
    if (memoria > limite) return i + 1;
  }
  return list.size();
}

// A list of a period over the cap is read on to its end, holding no note more, and the
// days its notes hold say how many days to ask for, whichever way the notes are ordered
// by emission (in no such order they told nothing: the days read before the cap were
// not whole); the filters are gone after it. One that stops coming before its end is
// refused with no days told. Told a size past what is read on before any of it comes,
// the list is refused at once and the days are reckoned from that.
TEST_F(RestTest, ListOverItsCapIsRefusedSayingHowManyDaysToAskFor) {
  client.LimiteRespostaLista(1u << 20).Timeout(5000);
  auto notas = NotasDoMes(1u << 20);
  const std::string list = Lista(notas);
  std::reverse(notas.begin(), notas.end());
  const std::string recentes_primeiro = Lista(notas);
  std::shuffle(notas.begin(), notas.end(), std::mt19937(44));
  const std::string sem_ordem = Lista(notas);
  const std::string anunciada = list + std::string(8u << 20, ' ');
  const auto cabem = 31 * (1u << 20) / anunciada.size();
  struct Caso {
    std::string name;
    CannedResponse answer;
    std::string message;
  };
  const std::string periodo = "A lista de notas de 31 dias (01/01/2024 a 31/01/2024) ";
  const std::string excede = "excede o limite de 1 MiB por consulta; consulte ";
  const std::string pelas_datas = periodo + excede + "períodos de até 8 dias.";
  std::vector<Caso> casos = {
      {"chunked, never ended", {200, list}, periodo + excede + "um período menor."},
      {"gzip chunked, never ended", {200, list}, periodo + excede + "um período menor."},
      {"with length", {200, list}, pelas_datas},
      {"newest first", {200, recentes_primeiro}, pelas_datas},
      {"in no order", {200, sem_ordem}, pelas_datas},
      {"with a length past what is read on", {200, anunciada},
       periodo + "tem " + std::to_string(anunciada.size() >> 20) + " MiB e " + excede + "períodos de até " + std::to_string(cabem) + " dias."}};
  for (auto& caso : casos) caso.answer.encoding = fake::Encoding::kIdentity;
  casos[1].answer.encoding = fake::Encoding::kGzip;
  for (int i : {0, 1}) {
    casos[i].answer.chunked = true;
    // Silent for good before the end: as the bytes on the wire count, compressed or not.
    casos[i].answer.silent_after = (i == 0 ? list.size() : testcompacta::Gzip(list).size()) - 100;
  }
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", caso.answer);
    auto& nota_fiscal = client.NFCe().NotaFiscal();
    try {
      nota_fiscal.DataEmissaoInicio(base::EncodeDate(2024, 1, 1))
          .DataEmissaoFim(base::EncodeDateTime(2024, 1, 31, 23, 59, 59));
      nota_fiscal.List();
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestRespostaGrande& e) {
      EXPECT_EQ(e.Message(), caso.message);
      if (e.Exato()) {
        EXPECT_EQ(e.Tamanho(), anunciada.size());
      } else if (caso.answer.silent_after == fake::kNeverSilent) {
        EXPECT_EQ(e.Tamanho(), caso.answer.body.size());  // read to its end
      } else {
        // Read on past where it crossed the cap, up to where it fell silent.
        EXPECT_GT(e.Tamanho(), Cruzamento(list, 1u << 20));
        EXPECT_LT(e.Tamanho(), list.size());
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, "[]"});
    nota_fiscal.List();
    EXPECT_EQ(fake.ResourceRequests().back().query, "");
  }
}

// The cap counts what the models take, not only their text: an empty object is two
// bytes of text and a note of 1.4 KB once read, so a list of them is refused long
// before its text reaches the cap.
TEST_F(RestTest, ListCapCountsTheModelsOfItsObjects) {
  client.LimiteRespostaLista(1u << 20);
  std::string vazios = "[";
  for (int i = 0; i < 1000; ++i) vazios += "{},";
  vazios.back() = ']';
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, vazios});
  EXPECT_THROW(client.NFCe().NotaFiscal().List(), EGBRestRespostaGrande);
  vazios.resize(1 + 3 * 600);
  vazios.back() = ']';
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, vazios});
  EXPECT_EQ(client.NFCe().NotaFiscal().List().Count(), 600);
}

// An error status to a list is not a list: its body is read only up to a small bound
// (a 2 MB one was held up to the list's own limit and, past it, called a list too
// large for its period), and the failure says the service failed and with what status.
TEST_F(RestTest, AnErrorToAListIsReadShortAndSaysTheServiceFailed) {
  std::string pagina = "<html><body>";
  for (int i = 0; pagina.size() < (2u << 20); ++i) pagina += "<p>Erro interno " + std::to_string(i) + "</p>";
  pagina += "</body></html>";
  for (const std::size_t limite : {std::size_t{256} << 20, std::size_t{1} << 20}) {
    SCOPED_TRACE(limite);
    client.LimiteRespostaLista(limite);
    CannedResponse erro{500, pagina, "text/html"};
    erro.encoding = fake::Encoding::kGzip;
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", erro);
    auto& notas = client.NFCe().NotaFiscal();
    try {
      notas.DataEmissaoInicio(base::EncodeDate(2024, 1, 1)).DataEmissaoFim(base::EncodeDate(2024, 1, 31)).List();
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException& e) {
      EXPECT_EQ(e.StatusCode(), 500);
      EXPECT_LE(e.Content().size(), kMaxErrorBodyBytes);
      EXPECT_EQ(e.Message(), "O serviço ZELT (127.0.0.1) falhou (HTTP 500 Internal Server Error) em " +
                                 fake.BaseUrl() +
                                 "nfce/v1/empresa/emp-1/nfce?dataEmissaoInicio=2024-01-01&dataEmissaoFim=2024-01-31"
                                 ", com uma resposta de erro de mais de 256 KiB, que não foi lida. Tente de novo "
                                 "mais tarde; se persistir, informe o suporte do ZELT.");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// A single day is the least the list can be asked for: over the cap, it is no use to
// ask for a shorter period, and the refusal says so truly (it was told a failure of the
// service, though a busy shop's Christmas Eve passes the cap of 256 MiB), and what can
// be read: the other days.
TEST_F(RestTest, ASingleDayOverTheCapDoesNotAskForAShorterPeriod) {
  client.LimiteRespostaLista(1u << 20);
  std::string dia = "[";
  for (int i = 0; i < 1000; ++i) {
    dia += R"({"chaveEletronica":"K)" + std::to_string(i) + R"(","dataEmissao":"2024-01-05T10:00:00"},)";
  }
  dia.back() = ']';
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, dia});
  try {
    client.NFCe()
        .NotaFiscal()
        .DataEmissaoInicio(base::EncodeDate(2024, 1, 5))
        .DataEmissaoFim(base::EncodeDateTime(2024, 1, 5, 23, 59, 59))
        .List();
    ADD_FAILURE() << "no exception";
  } catch (const EGBRestRespostaGrande& e) {
    EXPECT_EQ(e.Message(),
              "A lista de notas de 1 dia (05/01/2024) excede o limite de 1 MiB por consulta, e um dia é o menor "
              "período que se pode consultar, e esta consulta não lê as notas desse dia. Consulte os outros dias à "
              "parte.");
  }
}

// The largest note the schema allows passes whole: 990 items, each text at its longest
// and each item checked, with its XML of 500 KB. Its items are models of their own and
// were counted as such against a bound of one element that a note of 620 items passed.
TEST_F(RestTest, TheLargestNoteTheSchemaAllowsIsRead) {
  const auto texto = [](std::size_t n, char c) { return std::string(n, c); };
  TVelmoraModeloNotaEletronica nota;
  nota.chaveEletronica = "35240112345678000190650010000009901000009901";
  nota.situacao = TDFSituacaoNota::snAutorizada;
  nota.nomeDestinatario = texto(60, 'N');
  nota.erro = texto(2000, 'E');
  nota.xmlContent = "<nfeProc versao=\"4.00\">";
  while (nota.xmlContent.size() < 500 * 1000) nota.xmlContent += "<det nItem=\"1\"><prod><xProd>X</xProd></prod></det>";
  for (int i = 1; i <= static_cast<int>(kMaxItensNota); ++i) {
    auto& item = *nota.itens.New();
    item.numeroItem = i;
    item.codigoProduto = texto(60, 'P');
    item.descricaoProduto = texto(120, 'D');
    item.codigoNCM = "22021000";
    item.codigoCEST = "0300700";
    item.codigoEAN = "78912345678950";
    item.codigoNBS = "123456789";
    item.unidadeMedida = "UNIDAD";
    item.chaveNFCe = nota.chaveEletronica;
    item.quantidade = 1.5;
    item.valorUnitario = base::Currency::Parse("12.34");
    item.conferencia.unidadeConferida = "UNIDAD";
    item.conferencia.idUsuario = texto(24, 'U');
    item.conferencia.nomeUsuario = texto(60, 'U');
    item.conferencia.observacao = texto(120, 'O');
    auto& regra = item.regraFiscal;
    regra._id = texto(24, 'R');
    regra.descricao = texto(120, 'R');
    regra.ncm = "22021000";
    regra.cest = "0300700";
    regra.cfop = "5405";
    regra.codigoBeneficioFiscal = texto(10, 'B');
    regra.codigoClassificacaoTributaria = "000001";
    nota.conferencia.AddItem(i, base::Currency::Parse("1.5"), "UNIDAD", base::EncodeDate(2025, 1, 1), texto(120, 'C'));
  }
  const std::string list = "[" + JsonText(ModelToJson(nota)) + "]";
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, list});
  const auto notas = client.NFCe().NotaFiscal().List();
  ASSERT_EQ(notas.Count(), 1);
  const auto& lida = *notas.Items(0);
  ASSERT_EQ(lida.itens.Count(), static_cast<int>(kMaxItensNota));
  EXPECT_EQ(lida.itens.Items(989)->numeroItem, 990);
  EXPECT_EQ(lida.itens.Items(989)->regraFiscal.descricao, texto(120, 'R'));
  EXPECT_EQ(lida.conferencia.itens.Count(), static_cast<int>(kMaxItensNota));
  EXPECT_EQ(lida.xmlContent, nota.xmlContent);
}

// A supplier's note as large as an NF-e goes, each of its 990 items with its fiscal
// rule, five of the rule's products and two attachments (2 MB), is read whole or in a
// list alike: its rule's products and attachments count the small models they make.
TEST_F(RestTest, TheLargestSupplierNoteIsReadWholeOrInAList) {
  const std::string nota = respostas::NotaGrandeJson("K1");
  const auto conferir = [](const TVelmoraModeloNotaEletronica& lida) {
    EXPECT_EQ(lida.chaveEletronica, "K1");
    ASSERT_EQ(lida.itens.Count(), respostas::kItens);
    const auto& ultimo = *lida.itens.Items(respostas::kItens - 1);
    EXPECT_EQ(ultimo.numeroItem, respostas::kItens);
    ASSERT_EQ(ultimo.regraFiscal.itens.Count(), respostas::kProdutosDaRegra);
    EXPECT_EQ(ultimo.regraFiscal.itens.Items(4)->descricao, "REFRIGERANTE COLA LATA 350ML SABOR ORIGINAL");
    ASSERT_EQ(ultimo.anexos.Count(), respostas::kAnexos);
    EXPECT_EQ(ultimo.anexos.Items(1)->formato, "jpg");
  };
  CannedResponse inteira{200, nota};
  inteira.encoding = fake::Encoding::kGzip;
  fake.On("GET", kNotaK1, inteira);
  fake.On("GET", "/mde/v1/empresa/emp-1/notaEletronica/K1", inteira);
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, "[" + nota + "]"});
  try {
    conferir(*client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"));
    conferir(*client.MDe().NotaEletronica().Consultar("K1"));
    const auto notas = client.NFCe().NotaFiscal().List();
    ASSERT_EQ(notas.Count(), 1);
    conferir(*notas.Items(0));
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

// A list answer is checked as it is read: what is not one whole array raises.
TEST_F(RestTest, BrokenListsRaise) {
  for (const char* body : {"[{\"chaveEletronica\":\"K1\"},,{}]", "[{\"chaveEletronica\":\"K1\"},]",
                           "[{\"chaveEletronica\":\"K1\"}", "[{\"chaveEletronica\":\"K1\"}] x", "[{]", "[} ]",
                           "[{\"a\":\"]\"}", "[{\"chaveEletronica\":\"bbbbbbbbbb\"},{:1}]"}) {
    SCOPED_TRACE(body);
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, body});
    EXPECT_THROW(client.NFCe().NotaFiscal().List(), EVelmoraRespostaInvalida);
  }
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, "\xEF\xBB\xBF [ {\"erro\":\"a ] , \\\" }\"} , 7 ]"});
  const auto notas = client.NFCe().NotaFiscal().List();
  ASSERT_EQ(notas.Count(), 2);
  EXPECT_EQ(notas.Items(0)->erro, "a ] , \" }");
}

TEST_F(RestTest, LargeBodiesAreNotFormattedForTheLog) {
  std::string list = "[";
  while (list.size() < (2u << 20)) list += R"({"chaveEletronica":"35240112345678000190650010000000011000000019"},)";
  list.back() = ']';
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, list});
  EXPECT_GT(client.NFCe().NotaFiscal().List().Count(), 10000);
  ASSERT_EQ(response_log.size(), 1u);
  EXPECT_EQ(response_log[0], "Code: 200\r\nResposta: " + std::to_string(list.size()) + " bytes, não exibida");
}

// The error callback is a log road: it gets the body with its secrets masked, and no
// body at all when it is not JSON; the caller still gets the service's message.
TEST_F(RestTest, ErrorCallbackSeesTheMaskedBody) {
  std::vector<std::string> contents, passwords;
  client.OnError([&](const EGBRestException& e) {
    contents.push_back(e.Content());
    passwords.push_back(e.JSON() ? (*e.JSON())["password"].get<std::string>() : "-");
  });
  fake.On("GET", kNotaK1, {400, R"({"message":"Senha incorreta","password":"segredo-1","token":"tk-2"})"});
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    FAIL();
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.Message(), "Senha incorreta");
  }
  fake.On("GET", kNotaK1, {502, "<html>password=segredo-1</html>", "text/html"});
  EXPECT_THROW(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1"), EGBRestException);
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0], R"({"message":"Senha incorreta","password":"***","token":"***"})");
  EXPECT_EQ(passwords[0], "***");
  EXPECT_EQ(contents[1], "");
}

// The client asks for compressed answers (a month's list compresses many times over)
// and reads them decoded, whatever the request layer reads: a note, a list as it
// arrives, a receipt's text and an error's message.
TEST_F(RestTest, CompressedAnswersAreReadDecoded) {
  for (const auto encoding : {fake::Encoding::kGzip, fake::Encoding::kDeflate}) {
    SCOPED_TRACE(encoding == fake::Encoding::kGzip ? "gzip" : "deflate");
    const auto compressed = [encoding](CannedResponse answer) {
      answer.encoding = encoding;
      return answer;
    };
    fake.On("GET", kNotaK1, compressed({200, R"({"chaveEletronica":"K1","nomeDestinatario":"João"})"}));
    EXPECT_EQ(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1")->nomeDestinatario, "João");
    CannedResponse list = compressed({200, R"([{"chaveEletronica":"K1"},{"chaveEletronica":"K2"}])"});
    list.chunked = true;
    list.piece_bytes = 7;
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", list);
    const auto notas = client.NFCe().NotaFiscal().List();
    ASSERT_EQ(notas.Count(), 2);
    EXPECT_EQ(notas.Items(1)->chaveEletronica, "K2");
    fake.On("GET", kNotaK1, compressed({200, "Cupom nº 1", "text/plain; charset=utf-8"}));
    EXPECT_EQ(client.NFCe().NotaFiscal().Cupom("K1"), "Cupom nº 1");
    fake.On("GET", kNotaK1, compressed({404, R"({"message":"Nota não encontrada"})"}));
    try {
      client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestException& e) {
      EXPECT_EQ(e.Message(), "Nota não encontrada");
    }
    EXPECT_EQ(fake.ResourceRequests().back().Header("Accept-Encoding"), "gzip, deflate");
  }
}

// One element of a list is bounded, counted as the list is: a note is some 1.3 KB of
// text. One past the bound is refused as soon as it gets there, however the service
// goes on (here it never ends the first).
TEST_F(RestTest, ListElementPastItsBoundIsRefused) {
  client.Timeout(5000);
  std::string itens = R"([{"chaveEletronica":"K1","itens":[)";
  const std::uint64_t item = TVelmoraEsquema::De<TVelmoraModeloItemNota>().Custo();
  for (std::uint64_t i = 0; i < kMaxElementoLista / item + 10; ++i) itens += "{},";
  itens.back() = ']';
  itens += "}]";
  // Never ended: the service falls silent after the string's first 20 MiB.
  CannedResponse longa{200, R"([{"chaveEletronica":")" + std::string(20u << 20, 'A')};
  longa.chunked = true;
  longa.encoding = fake::Encoding::kGzip;
  longa.silent_after = testcompacta::Gzip(longa.body).size();
  const struct Caso {
    const char* name;
    CannedResponse answer;
  } casos[] = {{"a string of 20 MiB, sent as 20 KB of gzip", longa}, {"13,000 empty items", {200, itens}}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", caso.answer);
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "no exception";
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_EQ(e.Message(), "Resposta inválida do serviço: um item da lista passa de 16 MiB, o limite de um item, "
                             "e a lista foi recusada.");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// An object of the list may have as many members as kMaxMembrosObjeto, at any depth,
// and no more: no model has a tenth of them.
TEST_F(RestTest, ListObjectOfTooManyMembersIsRefused) {
  const auto objeto = [](std::uint64_t membros) {
    std::string text = R"({"chaveEletronica":"K1")";
    for (std::uint64_t m = 1; m < membros; ++m) text += ",\"m" + std::to_string(m) + "\":0";
    return text + "}";
  };
  const struct Caso {
    const char* name;
    std::string list;
    bool lida;
  } casos[] = {
      {"a note of as many as it may", "[" + objeto(kMaxMembrosObjeto) + "]", true},
      {"a note of one more", "[" + objeto(kMaxMembrosObjeto + 1) + "]", false},
      {"an item of one more", R"([{"chaveEletronica":"K1","itens":[{},)" + objeto(kMaxMembrosObjeto + 1) + "]}]",
       false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.name);
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", {200, caso.list});
    try {
      EXPECT_EQ(client.NFCe().NotaFiscal().List().Count(), 1);
      EXPECT_TRUE(caso.lida);
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_FALSE(caso.lida);
      EXPECT_EQ(e.Message(), "Resposta inválida do serviço: um objeto da lista tem mais de 1024 membros, e a lista "
                             "foi recusada.");
    }
  }
}

// Members "m0":0, "m1":1 ..., each after a comma.
std::string Membros(std::uint64_t quantos) {
  std::string texto;
  for (std::uint64_t m = 0; m < quantos; ++m) texto += ",\"m" + std::to_string(m) + "\":" + std::to_string(m);
  return texto;
}

// `peca` between commas, as many times as fit between `inicio` and `fim` under the cap
// of an answer.
std::string AteOTeto(const std::string& inicio, const std::string& peca, const std::string& fim) {
  const std::size_t vezes = (kMaxResponseBytes - inicio.size() - fim.size()) / (peca.size() + 1);
  std::string texto;
  texto.reserve(kMaxResponseBytes);
  texto += inicio;
  for (std::size_t i = 0; i < vezes; ++i) (texto += i ? "," : "") += peca;
  return texto + fim;
}

// An answer read whole is bound as the elements of a list are: no object of more than
// kMaxMembrosObjeto members (a name that comes again counted each time), and what its
// value and the models of its arrays' elements count within LimitesResposta of its
// text. Past either it is refused naming the address, however small it came
// compressed, before it is built any further; within them a name that comes again takes
// its last value, and a note of the most items an NF-e holds is read.
TEST_F(RestTest, AnswerReadWholeIsBoundInMembersAndMemory) {
  using Falha = base::LeituraJson::Falha;
  std::string item = R"({"m":0)";
  for (int m = 1; m < 70; ++m) item += ",\"m" + std::to_string(m) + "\":\"" + std::string(30, 'x') + "\"";
  item += "}";
  std::string noventa_itens;
  for (int i = 0; i < 990; ++i) (noventa_itens += i ? "," : "") += item;
  const struct Caso {
    const char* nome;
    std::string corpo;
    Falha falha;
  } casos[] = {
      {"as many members as an object may have, a name again",
       R"({"chaveEletronica":"K0","situacao":"snErro")" + Membros(kMaxMembrosObjeto - 3) +
           R"(,"chaveEletronica":"K1"})",
       Falha::kNenhuma},
      {"one member more",
       R"({"chaveEletronica":"K0","situacao":"snErro")" + Membros(kMaxMembrosObjeto - 2) +
           R"(,"chaveEletronica":"K1"})",
       Falha::kMembros},
      {"990 items of 70 members", R"({"chaveEletronica":"K1","itens":[)" + noventa_itens + "]}", Falha::kNenhuma},
      {"a member of 64 MiB of [0]", AteOTeto(R"({"chaveEletronica":"K1","a":[)", "[0]", "]}"), Falha::kMemoria},
      {"a name 11 million times", AteOTeto("{", R"("a":0)", R"(,"chaveEletronica":"K1"})"), Falha::kMembros},
  };
  const std::string endereco = "Resposta inválida do serviço (HTTP 200) em " + fake.BaseUrl() + (kNotaK1 + 1) + ": ";
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // What the client's parse counts of it: refused, never more than a buffer past
    // its bound; read, within it.
    base::LeituraJson leitura;
    EXPECT_EQ(ParseResposta(caso.corpo, &leitura).is_discarded(), caso.falha != Falha::kNenhuma);
    EXPECT_EQ(leitura.falha, caso.falha);
    EXPECT_LE(leitura.maior_objeto, kMaxMembrosObjeto);
    const std::uint64_t orcamento = LimitesResposta(caso.corpo.size()).memoria;
    EXPECT_LE(leitura.memoria, caso.falha == Falha::kMemoria ? orcamento + orcamento / 2 : orcamento);

    CannedResponse resposta{200, caso.corpo};
    resposta.encoding = fake::Encoding::kGzip;
    fake.On("GET", kNotaK1, std::move(resposta));
    try {
      const auto nota = client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      EXPECT_EQ(caso.falha, Falha::kNenhuma);
      EXPECT_EQ(nota->chaveEletronica, "K1");
      EXPECT_EQ(nota->itens.Count(), caso.corpo.find("itens") == std::string::npos ? 0 : 990);
    } catch (const EVelmoraRespostaInvalida& e) {
      EXPECT_EQ(e.Message(),
                endereco + (caso.falha == Falha::kMembros
                                ? "um objeto da resposta tem mais de 1024 membros"
                                : "a resposta, de " + std::to_string(caso.corpo.size()) +
                                      " bytes, ocuparia lida mais de " + std::to_string(orcamento >> 20) +
                                      " MiB de memória") +
                               ", e ela foi recusada.");
    }
  }

  // The login's answer is bound alike.
  TVelmoraClientAuth::ClearTokenCache();
  fake.On("POST", fake::FakeCloud::kLoginPath,
          {200, R"({"token":"T0")" + Membros(kMaxMembrosObjeto) + R"(,"token":"T1"})"});
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    ADD_FAILURE() << "no exception";
  } catch (const EVelmoraRespostaInvalida& e) {
    EXPECT_EQ(e.Message(), "Resposta inválida do serviço (HTTP 200) em " + fake.BaseUrl() +
                               "velmora_auth/v1/authenticate: um objeto da resposta tem mais de 1024 membros, e ela "
                               "foi recusada.");
  }
}

// The failure of a note asked for by key when the service answers `erro`, sent
// gzip-compressed; none when it did not fail.
std::optional<EGBRestException> ErroDaNota(fake::FakeCloud& fake, TVelmoraClient& client, CannedResponse erro) {
  erro.encoding = fake::Encoding::kGzip;
  fake.On("GET", kNotaK1, std::move(erro));
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
  } catch (const EGBRestException& e) {
    return e;
  }
  return std::nullopt;
}

// An error body is read for the service's message whatever else it holds: an object
// that names more fields than any model has, or thousands of small elements (past the
// bounds of an answer read into models, it lost the message and told "HTTP 400"). A
// name that comes again takes its last value; the body is kept as JSON for the error.
TEST_F(RestTest, ErrorBodyKeepsTheServicesMessageWhateverElseItHolds) {
  std::string campos;
  for (int c = 0; c < 1100; ++c) campos += ",\"campo" + std::to_string(c) + "\":\"obrigatório\"";
  std::string pequenos;
  for (int e = 0; e < 11000; ++e) pequenos += e ? ",0" : "0";
  const struct Caso {
    const char* nome;
    int status;
    std::string corpo;
    const char* mensagem;
  } casos[] = {
      {"a name again past the members of a model", 500,
       R"({"message":"Falha")" + Membros(kMaxMembrosObjeto) + R"(,"message":"Falha interna"})", "Falha interna"},
      {"1,100 fields named", 400, R"({"message":"Nota já existe para a empresa")" + campos + "}",
       "Nota já existe para a empresa"},
      {"11,000 small elements", 400, R"({"erros":[)" + pequenos + R"(],"messageInfo":"Nota já existe"})",
       "Nota já existe"},
      {"as many members as its bound holds", 500,
       R"({"status":500)" + Membros((kMaxErrorBodyBytes - 64) / 16) + R"(,"message":"Falha interna"})",
       "Falha interna"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_LE(caso.corpo.size(), kMaxErrorBodyBytes);
    const auto e = ErroDaNota(fake, client, {caso.status, caso.corpo});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->StatusCode(), caso.status);
    EXPECT_EQ(e->Message(), caso.mensagem);
    EXPECT_NE(e->JSON(), nullptr);
  }
}

// An error body past what is kept (a 400 that names 4,000 fields, 323 KB) still says
// what the service said, wherever its message stands and in whichever charset; an error
// whose message is not there says what its status says: a 4xx, that the same request
// would be refused again, a 5xx, that it may pass. Such a 400 was told "Tente de novo
// mais tarde" and lost the message by which the ERP import tells a note the service
// already holds.
TEST_F(RestTest, AnErrorBodyPastWhatIsKeptKeepsTheServicesMessageAndItsAdviceFollowsItsStatus) {
  std::string campos;
  for (int c = 0; c < 4000; ++c) {
    campos += (c ? "," : "") + std::string(R"({"campo":"itens[)") + std::to_string(c) +
              R"(].codigoProduto","erro":"campo obrigatório não informado"})";
  }
  campos = R"("campos":[)" + campos + "]";
  std::string pagina = "<html><body>";
  while (pagina.size() < (300u << 10)) pagina += "<p>Recurso n&atilde;o encontrado</p>";
  pagina += "</body></html>";
  const std::string url = fake.BaseUrl() + "nfce/v1/empresa/emp-1/nfce/K1";
  const std::string recusada = " em " + url +
                               ", com uma resposta de erro de mais de 256 KiB sem a mensagem do serviço: a mesma "
                               "requisição seria recusada de novo; informe o suporte do ZELT.";
  const struct Caso {
    const char* nome;
    int status;
    std::string corpo, content_type, mensagem;
  } casos[] = {
      {"its message first", 400, R"({"message":"Nota já existe para a empresa",)" + campos + "}", "application/json",
       "Nota já existe para a empresa"},
      {"its message last, messageInfo over message", 400,
       R"({"messageInfo":"Campos inválidos",)" + campos + R"(,"message":"Requisição inválida"})", "application/json",
       "Campos inválidos"},
      {"in Windows-1252", 400, "{" + campos + ",\"message\":\"Nota j\xE1 existe\"}",
       "application/json; charset=windows-1252", "Nota já existe"},
      {"a 500 with its message", 500, "{" + campos + R"(,"message":"Falha interna"})", "application/json",
       "Falha interna"},
      {"a 400 without a message", 400, "{" + campos + "}", "application/json",
       "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 400 Bad Request)" + recusada},
      {"a 404 page", 404, pagina, "text/html",
       "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 404 Not Found)" + recusada},
      {"a 429 page", 429, pagina, "text/html",
       "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 429 Too Many Requests) em " + url +
           ", com uma resposta de erro de mais de 256 KiB sem a mensagem do serviço. Tente de novo mais tarde; se "
           "persistir, informe o suporte do ZELT."},
      {"a 401 page", 401, pagina, "text/html",
       "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 401 Unauthorized) em " + url +
           ", com uma resposta de erro de mais de 256 KiB sem a mensagem do serviço. Tente de novo mais tarde; se "
           "persistir, informe o suporte do ZELT."},
      {"a 500 without a message", 500, "{" + campos + "}", "application/json",
       "O serviço ZELT (127.0.0.1) falhou (HTTP 500 Internal Server Error) em " + url +
           ", com uma resposta de erro de mais de 256 KiB, que não foi lida. Tente de novo mais tarde; se persistir, "
           "informe o suporte do ZELT."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ASSERT_GT(caso.corpo.size(), kMaxErrorBodyBytes);
    const auto e = ErroDaNota(fake, client, {caso.status, caso.corpo, caso.content_type});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->StatusCode(), caso.status);
    EXPECT_EQ(e->Message(), caso.mensagem);
    // Only the head is kept, as decoded (a byte of Windows-1252 may be three).
    EXPECT_LE(e->Content().size(), 3 * kMaxErrorBodyBytes);
  }
}

// An error answer that comes chunked as it is, `piece_bytes` at a time, its first
// `depressa` bytes at once and then a piece every 0.1 s.
CannedResponse Gotejado(int status, std::string corpo, std::string content_type, std::size_t piece_bytes,
                        std::size_t depressa) {
  CannedResponse erro{status, std::move(corpo), std::move(content_type)};
  erro.chunked = true;
  erro.encoding = fake::Encoding::kIdentity;
  erro.piece_bytes = piece_bytes;
  erro.before_piece = [depressa](std::size_t enviados) {
    if (enviados >= depressa) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  return erro;
}

// The failure of a plain request for the note when the service answers `erro`, its body
// read for at most `espera_ms` and its minimum rate over `timeout_ms`.
EGBRestException FalhaDoPedido(fake::FakeCloud& fake, const CannedResponse& erro, int espera_ms, int timeout_ms) {
  fake.On("GET", kNotaK1, erro);
  TGBRequest request;
  request.BaseUrl = fake.BaseUrl();
  request.Resource = kNotaK1;
  request.EsperaMensagemErroMs = espera_ms;
  request.TimeoutMs = timeout_ms;
  try {
    request.Send();
  } catch (const EGBRestException& e) {
    return e;
  }
  throw std::runtime_error("no EGBRestException");
}

// An error body past what is kept that then trickles in (here at 300 bytes a second,
// just over the minimum rate: the 16 MiB it may be read on for would take 15 hours,
// with the task holding every till's lock) is read for the service's message only as
// long as the request waits for it, and then tells what its status tells, as it did at
// once before it was read on at all: the wait is the request's, 15 s here from the
// body's first byte (its first 300 KiB come at once), where the message would come
// after 90 s more. However else that reading ends, the status is what is told: one
// that falls below the minimum rate is no time-out of a request whose answer came.
TEST_F(RestTest, AnErrorBodyThatTricklesInIsReadForItsMessageOnlyWithinTheWaitForIt) {
  std::string corpo = R"({"campos":[)";
  const auto campos_ate = [&corpo](std::size_t bytes) {
    for (int c = 0; corpo.size() < bytes; ++c) {
      corpo += (c ? "," : "") + std::string(R"({"campo":"itens[)") + std::to_string(c) +
               R"(].codigoProduto","erro":"campo obrigatório não informado"})";
    }
  };
  campos_ate(300u << 10);
  const std::size_t depressa = corpo.size();
  corpo += ",";
  campos_ate(depressa + 90 * 300);
  corpo += R"(],"message":"Nota já existe para a empresa"})";
  const struct Caso {
    const char* nome;
    int espera_ms, timeout_ms;
    std::size_t silencio;  // the bytes after which it falls silent
  } casos[] = {
      {"trickles in", 15000, kEsperaMensagemErroMs, fake::kNeverSilent},
      {"falls silent", kEsperaMensagemErroMs, 3000, depressa + 300},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CannedResponse erro = Gotejado(400, corpo, "application/json", 30, depressa);
    erro.silent_after = caso.silencio;
    try {
      const EGBRestException e = FalhaDoPedido(fake, erro, caso.espera_ms, caso.timeout_ms);
      EXPECT_EQ(e.StatusCode(), 400);
      EXPECT_EQ(e.Message(), "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 400 Bad Request) em " +
                                 fake.BaseUrl() + std::string(kNotaK1).substr(1) +
                                 ", com uma resposta de erro de mais de 256 KiB sem a mensagem do serviço: a mesma "
                                 "requisição seria recusada de novo; informe o suporte do ZELT.");
      EXPECT_LE(e.Content().size(), kMaxErrorBodyBytes);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// An error body is read for at most its bound from its first byte, however slowly it
// comes, and its status and the message that came are what the user reads, however the
// reading ends: a 400 whose message came in its first 119 bytes and that then trickles
// at a byte every 0.1 s was told as a time-out of the connection, its status and
// message dropped, and one that trickles from its first byte was read for as long as
// it took to reach 256 KiB (1,062 s at the real bound, for every note of a run) before
// its bound began. Here the bound is 0.3 s, or 2 s where the first bytes must come
// within it, and the minimum rate's span 3 s, where each body would take minutes to
// come whole.
TEST_F(RestTest, AnErrorBodyIsReadWithinItsBoundFromItsFirstByteAndItsStatusAndMessageAreTold) {
  std::string campos;
  for (int c = 0; c < 400; ++c) campos += (c ? "," : "") + std::string(R"({"campo":"itens[)") + std::to_string(c) + R"(]"})";
  const std::string cedo = R"({"message":"Nota já existe para a empresa","campos":[)";
  std::string pagina = "<html><body>";
  while (pagina.size() < 4000) pagina += "<p>Servi&ccedil;o indispon&iacute;vel</p>";
  pagina += "</body></html>";
  const std::string url = fake.BaseUrl() + std::string(kNotaK1).substr(1);
  const struct Caso {
    const char* nome;
    int status;
    std::string corpo, content_type;
    std::size_t depressa;  // the bytes that come at once, before it trickles
    int espera_ms, timeout_ms;
    std::string mensagem;  // the service's, which the client reads, or the failure's own
    bool do_servico = false;
  } casos[] = {
      {"its message first, ended by its bound", 400, cedo + campos + "]}", "application/json", cedo.size(), 2000,
       120000, "Nota já existe para a empresa", true},
      {"its message first, ended by the minimum rate", 400, cedo + campos + "]}", "application/json", cedo.size(),
       kEsperaMensagemErroMs, 3000, "Nota já existe para a empresa", true},
      {"a page from its first byte", 404, pagina, "text/html", 0, 300, 120000,
       "O serviço ZELT (127.0.0.1) recusou a requisição (HTTP 404 Not Found) em " + url +
           ", com uma resposta de erro que não chegou inteira sem a mensagem do serviço: a mesma requisição seria "
           "recusada de novo; informe o suporte do ZELT."},
      {"a 503 page from its first byte", 503, pagina, "text/html", 0, 300, 120000,
       "O serviço ZELT (127.0.0.1) falhou (HTTP 503 Service Unavailable) em " + url +
           ", com uma resposta de erro que não chegou inteira. Tente de novo mais tarde; se persistir, informe o "
           "suporte do ZELT."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    try {
      const EGBRestException e =
          FalhaDoPedido(fake, Gotejado(caso.status, caso.corpo, caso.content_type, 1, caso.depressa), caso.espera_ms,
                        caso.timeout_ms);
      EXPECT_EQ(e.StatusCode(), caso.status);
      if (caso.do_servico) {
        ASSERT_NE(e.JSON(), nullptr);
        EXPECT_EQ(e.JSON()->value("message", ""), caso.mensagem);
      } else {
        EXPECT_EQ(e.Message(), caso.mensagem);
      }
      EXPECT_GE(e.Content().size(), caso.depressa);
      EXPECT_LT(e.Content().size(), caso.corpo.size());  // not read to its end
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Through the client, the service's message is the failure's.
  fake.On("GET", kNotaK1, Gotejado(400, cedo + campos + "]}", "application/json", 1, cedo.size()));
  client.Timeout(3000);
  try {
    client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    ADD_FAILURE() << "no exception";
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.StatusCode(), 400);
    EXPECT_EQ(e.Message(), "Nota já existe para a empresa");
  }
}

// A zstd frame holding the text in one raw block (the text under 256 bytes).
std::string Zstd(const std::string& text) {
  const auto size = static_cast<unsigned>(text.size());
  const unsigned block = size << 3 | 1;  // the last block, raw
  return std::string("\x28\xB5\x2F\xFD\x20", 5) + static_cast<char>(size) + static_cast<char>(block & 0xFF) +
         static_cast<char>(block >> 8 & 0xFF) + static_cast<char>(block >> 16) + text;
}

// The client asks for gzip and deflate only. An answer in another coding (libcurl
// would decode zstd and brotli anyway, and some expand kilobytes into gigabytes), or
// whose coded data are broken, is an invalid answer with its own message, whether it
// is read whole or as it arrives.
TEST_F(RestTest, AnswerInACodingNotAskedForOrBrokenIsInvalid) {
  struct Caso {
    const char* coding;
    std::string body;
    const char* message;
  };
  const char* const recusada = "\", que não foi pedida (aceitas: gzip e deflate), e foi recusada: ";
  const char* const corrompida = "\", mas seus dados estão corrompidos e não puderam ser decodificados: ";
  const Caso casos[] = {
      {"zstd", "", recusada},
      {"br", "{}", recusada},
      {"x-velmora", "{}", recusada},
      {"gzip", std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03\xFF\xFF\xFF\xFF", 14), corrompida},  // a block of no type
      {"deflate", "not zlib at all", corrompida},
  };
  for (const auto& caso : casos) {
    for (const bool lista : {false, true}) {
      SCOPED_TRACE(std::string(caso.coding) + (lista ? " list" : " note"));
      CannedResponse answer{200, caso.body};
      if (caso.body.empty()) answer.body = Zstd(lista ? R"([{"chaveEletronica":"K1"}])" : R"({"chaveEletronica":"K1"})");
      answer.content_encoding = caso.coding;
      answer.chunked = lista;
      const std::string path = lista ? "/nfce/v1/empresa/emp-1/nfce" : kNotaK1;
      fake.On("GET", path, answer);
      try {
        if (lista) {
          client.NFCe().NotaFiscal().List();
        } else {
          client.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
        }
        ADD_FAILURE() << "no exception";
      } catch (const EVelmoraRespostaInvalida& e) {
        EXPECT_EQ(e.Message(), "A resposta do serviço veio codificada em \"" + std::string(caso.coding) +
                                   caso.message + fake.BaseUrl() + path.substr(1));
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
}

// The time-out is a minimum rate over its span, not a limit on the whole transfer nor
// on one silence: a list that keeps coming, far above the rate, is read whole over
// several spans; one that trickles in far below it (it would take 40 s), or that falls
// silent, ends with the time-out's message.
TEST_F(RestTest, TimeOutEndsAnAnswerBelowTheMinimumRateNotOneThatKeepsComing) {
  client.Timeout(1000);
  std::string list = "[";
  for (int i = 0; i < 6000; ++i) list += R"({"chaveEletronica":"K)" + std::to_string(i) + R"("},)";
  list.back() = ']';
  CannedResponse steady{200, list};
  steady.chunked = true;
  steady.encoding = fake::Encoding::kIdentity;
  steady.piece_bytes = 3072;
  steady.pause_ms = 50;  // 60 KiB/s, for near three seconds
  fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", steady);
  EXPECT_EQ(client.NFCe().NotaFiscal().List().Count(), 6000);

  CannedResponse trickle = steady;
  trickle.body = "[" + std::string(797, ' ') + "{}]";
  trickle.piece_bytes = 1;  // 20 bytes a second
  CannedResponse stalled = steady;
  stalled.silent_after = 300;  // a few notes, then nothing
  for (const auto& answer : {trickle, stalled}) {
    SCOPED_TRACE(answer.piece_bytes == 1 ? "trickle" : "stalled");
    fake.On("GET", "/nfce/v1/empresa/emp-1/nfce", answer);
    try {
      client.NFCe().NotaFiscal().List();
      ADD_FAILURE() << "no exception";
    } catch (const EGBRestExceptionTimeout& e) {
      EXPECT_EQ(e.Message().rfind("Tempo limite da requisição esgotado (12002): ", 0), 0u) << e.Message();
    }
  }
}

}  // namespace
