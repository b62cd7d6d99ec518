#include "app/core/components.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>


#include "cloud/client_auth.h"
#include "cloud/support/raw_http.h"
#include "core_fixture.h"
#include "fake_tds.h"

namespace {

using app::TOstrelResources;

// The connection component set up from a settings file, on both backends.
class ComponentsConnection : public coretest::ProgramFolder, public ::testing::WithParamInterface<db::Backend> {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    auto seed = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Folder() / "loja.db"));
    seed->Connect();
    db::Query(seed).SQL("create table velmora_empresa (id varchar(40))").ExecSQL();
    db::Query(seed).SQL("insert into velmora_empresa values ('{A}')").ExecSQL();
    if (GetParam() == db::Backend::SQLite)
      WriteSettings(R"({"DatabaseDriver": "sqlite:loja.db"})");
    else
      WriteSettings(std::string(R"({"DatabaseDriver": ")") + dbtest::kSqliteOdbcDriver + R"(", "DatabaseAlias": ")" +
                    (Folder() / "loja.db").string() + R"("})");
  }

  std::vector<std::string> messages_;
};

TEST_P(ComponentsConnection, ConnectsOnceAndTellsItOnce) {
  auto hub = app::TOstrelComponents::New();
  EXPECT_EQ(hub->Connection(), hub->Connection());
  hub->Connection()->OnLog([this](const std::string& m) { messages_.push_back(m); });
  for (int i = 0; i < 2; ++i) {
    auto rows = hub->Connection()->Query()->SQL("select id from velmora_empresa").Open();
    EXPECT_EQ("{A}", rows->FieldByName("ID").AsString());
  }
  EXPECT_EQ((std::vector<std::string>{"Conectando", "Conectado"}), messages_);

  // A connection the server dropped is opened again at the next request, silently.
  hub->Connection()->Connection()->Disconnect();
  auto rows = hub->Connection()->Query()->SQL("select count(*) as n from velmora_empresa").Open();
  EXPECT_EQ(1, rows->FieldByName("n").AsInteger());
  EXPECT_EQ(2u, messages_.size());
}

TEST_P(ComponentsConnection, WithoutCallbackNothingIsTold) {
  auto connection = app::TOstrelComponentsConnection::New();
  EXPECT_TRUE(connection->Connection()->Connected());
  EXPECT_EQ(connection->Connection(), connection->Connection());
}

INSTANTIATE_TEST_SUITE_P(Backends, ComponentsConnection, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

class ConnectionFailures : public coretest::ProgramFolder {};

TEST_F(ConnectionFailures, AMissingDriverLibraryIsToldInTheUsersWordsAndRetried) {
  WriteSettings(R"({"DatabaseDriver": "/usr/lib/nfce-no-such/libmissingodbc.so", "DatabasePassword": "kDzOZXtAp20="})");
  auto connection = app::TOstrelComponentsConnection::New();
  std::vector<std::string> messages;
  connection->OnLog([&](const std::string& m) { messages.push_back(m); });
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      connection->Query();
      FAIL() << "connecting must fail";
    } catch (const db::EDatabaseError& e) {
      EXPECT_STREQ(app::kMensagemBibliotecaBanco, e.what());
    }
  }
  // Nothing was kept, so each request started over.
  EXPECT_EQ((std::vector<std::string>{"Conectando", "Conectando"}), messages);
}

TEST_F(ConnectionFailures, OtherFailuresKeepTheDatabaseMessage) {
  WriteSettings(R"({"DatabaseDriver": "sqlite:nao-existe.db"})");
  try {
    app::TOstrelComponentsConnection::New()->Connection();
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("nao-existe.db"));
  }
}

// A connection that fails names the server and the database it tried, beside the
// driver's own words: SQL Server through FreeTDS on a port where nothing listens, and
// an SQLite file that is not there.
TEST_F(ConnectionFailures, AFailedConnectionNamesTheServerAndTheDatabaseItTried) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"DatabaseHost": "127.0.0.1,1", "DatabaseAlias": "LOJA_CENTRO", "DatabaseUsername": "caixa"})",
       "Não foi possível conectar ao banco de dados \"LOJA_CENTRO\" no servidor \"127.0.0.1,1\": "},
      {R"({"DatabaseDriver": "sqlite:dados/loja.db", "DatabaseHost": "ignorado"})",
       "Não foi possível abrir o banco de dados \""},
  };
  for (const auto& [settings, start] : cases) {
    app::TOstrelResources::FreeInstance();
    WriteSettings(settings);
    try {
      app::TOstrelComponentsConnection::New()->Connection();
      ADD_FAILURE() << settings;
    } catch (const db::EDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_EQ(0u, message.find(start)) << message;
      EXPECT_GT(message.size(), std::string(start).size() + 3) << "the driver's message follows: " << message;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Folder() / "dados/loja.db"));
}

// A SQL Server that refuses the login. It does not say whether the user or the
// password was wrong, and the stored-password cipher has no check of its own, so a
// password typed in plain text ("Loja2024" decrypts to printable text) or made with
// another passphrase reaches the server as some other text: when the password came
// from the settings file, the refusal says what to check there, in the message itself.
TEST_F(ConnectionFailures, ARefusedLoginSaysWhatToCheckWhenThePasswordCameFromTheSettingsFile) {
  const std::string conselho =
      "O servidor recusou o usuário \"caixa\" ou a senha (o SQL Server não diz qual dos dois). Confira em "
      "Velmora_NFCe_Premise.json: \"DatabaseUsername\" deve ser um login do servidor, e \"DatabasePassword\" a "
      "senha desse login criptografada com a \"CryptoPassphrase\" do arquivo (ou com a padrão do programa, quando o "
      "arquivo não traz nenhuma). Uma senha gravada em texto puro, ou criptografada com outra CryptoPassphrase, "
      "chega ao servidor como outra senha.";
  struct Case {
    const char* what;
    const char* stored;  // null: no DatabasePassword in the file
    bool advised;
  };
  const Case cases[] = {
      {"typed in plain text", "Loja2024", true},
      {"encrypted, but not the server's password", "kDzOZXtAp20=", true},
      {"none stored", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    coretest::FakeSqlServer server;
    nlohmann::json settings = {{"DatabaseHost", server.Host()}, {"DatabaseUsername", "caixa"}};
    if (c.stored) settings["DatabasePassword"] = c.stored;
    TOstrelResources::FreeInstance();
    WriteSettings(settings.dump());
    const std::string tried = TOstrelResources::GetInstance().DatabasePassword();
    try {
      app::TOstrelComponentsConnection::New()->Connection();
      ADD_FAILURE() << "the login must be refused";
    } catch (const db::EDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_EQ(0u, message.find("Não foi possível conectar ao banco de dados \"VELMORA_VORNE\" no servidor \"" +
                                 server.Host() + "\": "))
          << message;
      EXPECT_NE(std::string::npos, message.find("Login failed for user 'caixa'.")) << message;
      EXPECT_EQ(db::kSqlStateLoginRefused, e.SqlState());
      const bool advised = message.size() > conselho.size() &&
                           message.compare(message.size() - conselho.size() - 1, std::string::npos, "\n" + conselho) == 0;
      EXPECT_EQ(c.advised, advised) << message;
      EXPECT_EQ(std::string::npos, message.find("README")) << message;
    }
    EXPECT_EQ(std::vector<std::string>{tried}, server.Passwords());
  }
}

// How an action on the database ended, seen from a thread of the test's own that
// waited for it at most `limit`: an action that never ends fails the test instead
// of hanging it.
struct Desfecho {
  bool terminou = false;
  std::string mensagem;
  std::string estado;
};

Desfecho EsperarNoMaximo(std::function<void()> acao, std::chrono::seconds limit) {
  struct Estado {
    std::mutex mutex;
    std::condition_variable fim;
    Desfecho desfecho;
  };
  auto estado = std::make_shared<Estado>();
  // Left behind when it hangs: it holds only what it shares with this function.
  std::thread([estado, acao = std::move(acao)] {
    Desfecho d{true, "", ""};
    try {
      acao();
      d.mensagem = "done";
    } catch (const db::EDatabaseError& e) {
      d.mensagem = e.what();
      d.estado = e.SqlState();
    }
    std::lock_guard<std::mutex> lock(estado->mutex);
    estado->desfecho = d;
    estado->fim.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(estado->mutex);
  estado->fim.wait_for(lock, limit, [&] { return estado->desfecho.terminou; });
  return estado->desfecho;
}

Desfecho ConectarEsperandoNoMaximo(const db::ConnectionParams& params, std::chrono::seconds limit) {
  return EsperarNoMaximo([params] { app::TOstrelComponentsConnection::New(params)->Connection(); }, limit);
}

// Whatever the server does, a connect ends within its bound with the message that
// names the server and the database: a server that takes the connection and never
// says a word (the driver's own login time-out does not end that one), and an
// address the network does not reach. Each peer stays silent until the client has
// given up, so the outcome is certain; which of the program's bound and the
// driver's ends the wait first is not asserted.
TEST_F(ConnectionFailures, AConnectEndsWithinItsBoundWhateverTheServerDoes) {
  coretest::FakeSqlServer silencioso(coretest::FakeSqlServer::Mode::Silent);
  coretest::UnreachableAddress inalcancavel;
  const std::pair<const char*, std::string> casos[] = {
      {"silent after the connection", silencioso.Host()},
      {"unreachable", inalcancavel.Host()},
  };
  constexpr std::chrono::seconds kLimite{2};
  for (const auto& [caso, host] : casos) {
    SCOPED_TRACE(caso);
    TOstrelResources::FreeInstance();
    WriteSettings(nlohmann::json{{"DatabaseHost", host}, {"DatabaseAlias", "LOJA_CENTRO"}, {"DatabaseUsername", "caixa"}}
                      .dump());
    db::ConnectionParams params = TOstrelResources::GetInstance().DatabaseParams();
    params.connect_timeout = kLimite;
    const Desfecho desfecho = ConectarEsperandoNoMaximo(params, kLimite + std::chrono::seconds(10));
    if (!desfecho.terminou) {
      ADD_FAILURE() << "the connect must end within its bound";
      continue;
    }
    EXPECT_EQ(0u, desfecho.mensagem.find("Não foi possível conectar ao banco de dados \"LOJA_CENTRO\" no servidor \"" +
                                         host + "\": "))
        << desfecho.mensagem;
  }
  // The silent server took the connection: it was not refused.
  EXPECT_LE(1u, silencioso.Connections());
}

// A server that stops answering in the middle of a statement or of its rows, or of
// the start or the end of a transaction (it hung, or its link was cut without a word to this
// side), ends the wait within its bound with a message that names the server and
// the database, and the link is taken as lost: the next statement connects again
// instead of waiting on the dead one. The server stays silent until the client has
// given up, so the outcome is certain.
TEST_F(ConnectionFailures, AServerThatStopsAnsweringEndsTheWaitWithinItsBound) {
  using Conexao = std::shared_ptr<db::Connection>;
  const auto atualizar = [](const Conexao& conexao, const char* chave) {
    db::Query(conexao).SQL("update velmora_nfce set status = 1 where chave = :chave")
        .ParamAsString("chave", chave)
        .ExecSQL();
  };
  struct Caso {
    const char* onde;
    coretest::FakeSqlServer::Silence silencio;
    std::function<void(const Conexao&)> acao;
  };
  const auto em_transacao = [&](const Conexao& conexao) {
    db::Transaction transacao(*conexao);
    atualizar(conexao, "NORMAL");
    transacao.Commit();
  };
  const Caso casos[] = {
      {"a statement", {"SILENCIO"}, [&](const Conexao& conexao) { atualizar(conexao, "SILENCIO"); }},
      {"the rows of a statement", {"SILENCIO", 0, true},
       [](const Conexao& conexao) {
         db::Query(conexao).SQL("select id from velmora_nfce where chave = 'SILENCIO'").ForEachRow([](db::ResultSet&) {});
       }},
      {"the start of a transaction", {"", 1}, em_transacao},
      {"a commit", {"", 2}, em_transacao},
  };
  constexpr std::chrono::seconds kLimite{60};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.onde);
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, caso.silencio);
    TOstrelResources::FreeInstance();
    WriteSettings(nlohmann::json{{"DatabaseHost", servidor.Host()},
                                 {"DatabaseAlias", "LOJA_CENTRO"},
                                 {"DatabaseUsername", "caixa"}}
                      .dump());
    db::ConnectionParams params = TOstrelResources::GetInstance().DatabaseParams();
    params.query_timeout = std::chrono::seconds(2);
    auto componente = app::TOstrelComponentsConnection::New(params);
    const auto esperar = [&](std::function<void(const Conexao&)> acao) {
      return EsperarNoMaximo([componente, acao] { acao(componente->Connection()); }, kLimite);
    };
    const auto normal = [&](const Conexao& conexao) { atualizar(conexao, "NORMAL"); };
    ASSERT_EQ("done", esperar(normal).mensagem);

    const Desfecho calado = esperar(caso.acao);
    if (!calado.terminou) {
      ADD_FAILURE() << "the wait must end within its bound";
      continue;
    }
    EXPECT_EQ("O banco de dados \"LOJA_CENTRO\" no servidor \"" + servidor.Host() +
                  "\" parou de responder: nenhuma resposta em 2 segundos (servidor travado ou conexão de rede "
                  "interrompida). A conexão foi encerrada e será refeita na próxima operação.",
              calado.mensagem);
    EXPECT_EQ(db::kSqlStateTimeout, calado.estado);
    EXPECT_EQ(1u, servidor.Connections());

    EXPECT_EQ("done", esperar(normal).mensagem);
    EXPECT_EQ(2u, servidor.Logins()) << "the next statement connects again";
  }
}

TEST_F(ConnectionFailures, AMissingSettingsFileReachesTheCaller) {
  EXPECT_THROW(app::TOstrelComponents::New()->Connection()->Query(), base::EFileNotFoundException);
}

TEST(Components, PartsAreCreatedOnceAndKept) {
  auto hub = app::TOstrelComponents::New();
  EXPECT_EQ(hub->Log(), hub->Log());
  EXPECT_EQ(hub->Crypto(), hub->Crypto());
  EXPECT_EQ("senha123", hub->Crypto()->Decrypt("kDzOZXtAp20="));
  auto replacement = app::TOstrelComponentsConnection::New(db::ConnectionParams{});
  hub->Connection(replacement);
  EXPECT_EQ(replacement, hub->Connection());
}

}  // namespace

namespace {

class CloudClient : public coretest::ProgramFolder {};

TEST_F(CloudClient, OneClientFollowsTheLatestEnvironmentAndKeepsItsFirstProxy) {
  WriteSettings(R"({"VelmoraCloud": "https://cloud.example.test/api", "ProxyHost": "proxy", "ProxyPort": 3128,
                    "ProxyUsername": "u", "ProxyPassword": "kDzOZXtAp20="})");
  auto hub = app::TOstrelComponents::New();
  TVelmoraClient& first = hub->VelmoraClient(app::TNFCeAmbiente::taProducao);
  EXPECT_EQ(TDFAmbiente::taProducao, first.AmbienteNFCe());
  EXPECT_EQ("https://cloud.example.test/api", first.BaseUrl());
  EXPECT_EQ("https://cloud.example.test/api", first.AuthUrl());
  EXPECT_EQ("proxy", first.ProxyHost());
  EXPECT_EQ(3128, first.ProxyPort());
  EXPECT_EQ("u", first.ProxyUsername());
  EXPECT_EQ("senha123", first.ProxyPassword());

  TOstrelResources::GetInstance().SetProxyHost("other");
  TOstrelResources::GetInstance().SetVelmoraCloud("https://moved.example.test");
  TVelmoraClient& second = hub->VelmoraClient(app::TNFCeAmbiente::taHomologacao);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(TDFAmbiente::taHomologacao, second.AmbienteNFCe());
  EXPECT_EQ("proxy", second.ProxyHost());
  EXPECT_EQ("https://moved.example.test", second.BaseUrl());
}

}  // namespace

namespace {

// The hub's client logs in with the client id and secret that the settings give.
TEST_F(CloudClient, LogsInWithTheSettingsClientIdAndSecret) {
  fake::RawHttpServer server;
  WriteSettings(nlohmann::json{{"VelmoraCloud", server.BaseUrl()},
                               {"VelmoraClientId", "ID-ROTACIONADO"},
                               {"VelmoraClientSecret", TVelmoraComponentsCryptoCrypto4D::New()->Encrypt("SEGREDO-NOVO")}}
                    .dump());
  auto hub = app::TOstrelComponents::New();
  EXPECT_THROW(hub->VelmoraClient(app::TNFCeAmbiente::taHomologacao).Auth().Login(), base::Exception);  // "{}": no token
  EXPECT_EQ(R"({"clientId": "ID-ROTACIONADO", "clientSecret": "SEGREDO-NOVO", "username": "", "password": ""})",
            server.Body());
}

}  // namespace
