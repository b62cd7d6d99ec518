#include "app/core/components.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>


#include "app/db/database_lock.h"
#include "base/peer_wait.h"
#include "cloud/client_auth.h"
#include "cloud/support/raw_http.h"
#include "core_fixture.h"
#include "support/fake_tds.h"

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
      EXPECT_TRUE(db::IsUnavailable(e)) << e.SqlState();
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
      EXPECT_TRUE(db::IsUnavailable(e)) << e.SqlState();
      // Told once, however many ways the driver tried.
      const std::string recusa = "Unable to connect: Adaptive Server is unavailable or does not exist";
      EXPECT_EQ(message.find(recusa), message.rfind(recusa)) << message;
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
      EXPECT_TRUE(db::IsUnavailable(e));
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
    // The silence waited: a statement's bound and the grace for its cancel; the
    // bound of the start or the end of a transaction.
    int segundos;
  };
  const auto em_transacao = [&](const Conexao& conexao) {
    db::Transaction transacao(*conexao);
    atualizar(conexao, "NORMAL");
    transacao.Commit();
  };
  const Caso casos[] = {
      {"a statement", {"SILENCIO"}, [&](const Conexao& conexao) { atualizar(conexao, "SILENCIO"); }, 3},
      {"the rows of a statement", {"SILENCIO", 0, true},
       [](const Conexao& conexao) {
         db::Query(conexao).SQL("select id from velmora_nfce where chave = 'SILENCIO'").ForEachRow([](db::ResultSet&) {});
       },
       3},
      {"the start of a transaction", {"", 1}, em_transacao, 2},
      {"a commit", {"", 2}, em_transacao, 2},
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
                  "\" parou de responder: nenhuma resposta em " + std::to_string(caso.segundos) +
                  " segundos (servidor travado ou conexão de rede interrompida). A conexão foi encerrada e será "
                  "refeita na próxima operação.",
              calado.mensagem);
    EXPECT_EQ(db::kSqlStateTimeout, calado.estado);
    EXPECT_EQ(1u, servidor.Connections());

    EXPECT_EQ("done", esperar(normal).mensagem);
    EXPECT_EQ(2u, servidor.Logins()) << "the next statement connects again";
  }
}


// The parameters of the settings for a fake SQL Server, named as a shop names it.
db::ConnectionParams ParamsFor(const std::string& host) {
  TOstrelResources::FreeInstance();
  db::ConnectionParams params = TOstrelResources::GetInstance().DatabaseParams();
  params.server = host;
  params.database = "LOJA_CENTRO";
  params.user = "caixa";
  return params;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How much later than its bound a wait may end on a loaded machine.
constexpr double kMargem = 3.0;

// When a statement's bound runs out, what is told is what was seen. A server that
// still works on the statement gets the whole bound: one that finishes within it is
// not cut, and one that does not is cancelled at the bound, answers the cancel at
// once, and keeps the link, with a message that says so. A server that answers
// nothing, not even the cancel, is given up a grace after the bound, with the message
// that it stopped answering, and the link is dropped. Each is measured against its
// bound.
TEST_F(ConnectionFailures, AStatementsBoundTellsAServerAtWorkFromASilentOne) {
  WriteSettings("{}");
  constexpr std::chrono::seconds kPrazo{4};
  constexpr double kGraca = 1.0;  // the grace of a 4-second bound for the answer to the cancel
  struct Caso {
    const char* servidor;
    coretest::FakeSqlServer::Silence silencio;
    std::string desfecho;  // "done", or the start of the message
    double termina_em;     // seconds after the start, at the earliest
    std::size_t logins;    // after the next statement
  };
  const Caso casos[] = {
      {"works for three quarters of the bound", {"DEMORADO", 0, false, true, std::chrono::seconds(3)}, "done", 3.0, 1},
      {"works past the bound", {"DEMORADO", 0, false, true},
       "O banco de dados \"LOJA_CENTRO\" no servidor \"HOST\" não concluiu a operação em 4 segundos, e ela foi "
       "cancelada ao fim desse prazo (o servidor continua respondendo e a conexão foi mantida). Verifique se o "
       "servidor está sobrecarregado e tente de novo.",
       4.0, 1},
      {"silent, even to the cancel", {"DEMORADO"},
       "O banco de dados \"LOJA_CENTRO\" no servidor \"HOST\" parou de responder: nenhuma resposta em 5 segundos "
       "(servidor travado ou conexão de rede interrompida). A conexão foi encerrada e será refeita na próxima "
       "operação.",
       4.0 + kGraca, 2},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.servidor);
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, caso.silencio);
    db::ConnectionParams params = ParamsFor(servidor.Host());
    params.query_timeout = kPrazo;
    auto componente = app::TOstrelComponentsConnection::New(params);
    const auto executar = [componente](const char* texto) {
      return [componente, texto] { componente->Query()->SQL(std::string("update t set x = 1 -- ") + texto).ExecSQL(); };
    };
    ASSERT_EQ("done", EsperarNoMaximo(executar("NORMAL"), std::chrono::seconds(30)).mensagem);

    const auto inicio = std::chrono::steady_clock::now();
    const Desfecho desfecho = EsperarNoMaximo(executar("DEMORADO"), std::chrono::seconds(60));
    const double levou = SecondsSince(inicio);
    ASSERT_TRUE(desfecho.terminou);
    std::printf("[ measured ] %s: bound %lld s, ended at %.2f s\n", caso.servidor,
                static_cast<long long>(kPrazo.count()), levou);
    EXPECT_EQ(base::ReplaceAll(caso.desfecho, "HOST", servidor.Host()), desfecho.mensagem);
    if (caso.desfecho != "done") {
      EXPECT_EQ(db::kSqlStateTimeout, desfecho.estado);
      EXPECT_TRUE(db::IsUnavailable(db::EDatabaseError("", desfecho.estado)));
    }
    EXPECT_GE(levou, caso.termina_em - 0.05);
    EXPECT_LE(levou, caso.termina_em + kMargem);

    EXPECT_EQ("done", EsperarNoMaximo(executar("NORMAL"), std::chrono::seconds(30)).mensagem);
    EXPECT_EQ(caso.logins, servidor.Logins()) << "a live server's link is kept; a silent one's is dropped";
  }
}

// The task's lock on SQL Server belongs to the session that took it. A link lost
// while the lock lives is never replaced by a new session, which would run the rest
// of the task, and its release, without the lock: every later statement fails with
// the message that the task ended, without a word sent, and nothing reconnects. Once
// the lock is gone, the next task connects again and takes it on its new session.
TEST_F(ConnectionFailures, ALinkLostWhileTheTaskLockLivesEndsTheTaskAndNothingRunsOnANewSession) {
  WriteSettings("{}");
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, {"SILENCIO"});
  db::ConnectionParams params = ParamsFor(servidor.Host());
  params.query_timeout = std::chrono::seconds(1);
  auto componente = app::TOstrelComponentsConnection::New(params);
  const auto executar = [componente](const char* texto) {
    return EsperarNoMaximo([componente, texto] { componente->Query()->SQL(std::string("update t set x = 1 -- ") + texto).ExecSQL(); },
                           std::chrono::seconds(30));
  };
  const std::string perdida = "A conexão com o banco de dados \"LOJA_CENTRO\" no servidor \"" + servidor.Host() +
                              "\" caiu durante a tarefa, e com ela a trava que impede outro caixa de fazer a mesma "
                              "tarefa ao mesmo tempo. A tarefa foi encerrada sem gravar mais nada. Verifique o "
                              "servidor e a rede e execute a tarefa de novo.";

  auto trava = db::DatabaseLock::TryAcquire(componente->Connection(), "velmora_nfce_tarefa");
  ASSERT_TRUE(trava);
  EXPECT_EQ("done", executar("ANTES").mensagem);
  EXPECT_EQ(0u, executar("SILENCIO").mensagem.find("O banco de dados \"LOJA_CENTRO\""));
  for (const char* depois : {"DEPOIS", "DE_NOVO"}) {
    const Desfecho desfecho = executar(depois);
    EXPECT_EQ(perdida, desfecho.mensagem);
    EXPECT_EQ(db::kSqlStateLinkFailure, desfecho.estado);
  }
  EXPECT_THROW(componente->Connection(), db::EDatabaseError);
  trava.reset();
  EXPECT_EQ(1u, servidor.Logins()) << "nothing connected again while the lock lived";
  EXPECT_TRUE(servidor.SessionsThatRan("DEPOIS").empty());
  EXPECT_TRUE(servidor.SessionsThatRan("DE_NOVO").empty());
  EXPECT_TRUE(servidor.SessionsThatRan("sp_releaseapplock").empty()) << "the release went nowhere";

  // The next task.
  auto proxima = db::DatabaseLock::TryAcquire(componente->Connection(), "velmora_nfce_tarefa");
  ASSERT_TRUE(proxima);
  EXPECT_EQ("done", executar("DEPOIS").mensagem);
  proxima.reset();
  EXPECT_EQ(2u, servidor.Logins());
  EXPECT_EQ((std::vector<int>{1, 2}), servidor.SessionsThatRan("sp_getapplock"));
  EXPECT_EQ((std::vector<int>{1}), servidor.SessionsThatRan("ANTES"));
  EXPECT_EQ((std::vector<int>{2}), servidor.SessionsThatRan("DEPOIS"));
  EXPECT_EQ((std::vector<int>{2}), servidor.SessionsThatRan("sp_releaseapplock"));
}

std::size_t ThreadsOfTheProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A connect given up at its bound ends by a bound of its own, and the next connect
// of the same connection starts only once it has: connects to a server that never
// answers overlap nothing, and once the connection is gone no thread is left.
TEST_F(ConnectionFailures, ConnectsGivenUpEndAndNeverOverlap) {
  WriteSettings("{}");
  coretest::FakeSqlServer silencioso(coretest::FakeSqlServer::Mode::Silent);
  db::ConnectionParams params = ParamsFor(silencioso.Host());
  // The driver's own bound is in whole seconds: 2 here, so each attempt outlives
  // the wait for it.
  params.connect_timeout = std::chrono::milliseconds(1500);
  const std::size_t antes = ThreadsOfTheProcess();
  auto conexao = db::CreateConnection(params);
  for (int tentativa = 0; tentativa < 3; ++tentativa) {
    const auto inicio = std::chrono::steady_clock::now();
    try {
      conexao->Connect();
      ADD_FAILURE() << "a silent server cannot be connected to";
    } catch (const db::EDatabaseError& e) {
      EXPECT_EQ(db::kSqlStateTimeout, e.SqlState()) << e.what();
    }
    std::printf("[ measured ] connect %d: bound 1.5 s, ended at %.2f s\n", tentativa + 1, SecondsSince(inicio));
  }
  conexao.reset();
  EXPECT_EQ(3u, silencioso.Connections());
  EXPECT_EQ(1u, silencioso.MostOpenAtOnce());
  EXPECT_LE(ThreadsOfTheProcess(), antes);
}

// SQLite's driver waits on a database another program holds locked before it
// connects: what is told is the busy message, once the lock bound has passed, not a
// server that did not answer.
TEST_F(ConnectionFailures, ADatabaseAnotherProgramHoldsLockedIsBusyThroughTheOdbcDriver) {
  const auto arquivo = Folder() / "loja.db";
  auto outro = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, arquivo));
  outro->Connect();
  outro->Execute({"create table velmora_empresa (id varchar(40))", {}});
  outro->Execute({"begin exclusive", {}});
  outro->Execute({"insert into velmora_empresa values ('{A}')", {}});
  db::ConnectionParams params = dbtest::OdbcSqliteParams(arquivo.string());
  params.connect_timeout = std::chrono::seconds(1);
  params.lock_timeout = std::chrono::seconds(2);
  const auto inicio = std::chrono::steady_clock::now();
  const Desfecho desfecho = EsperarNoMaximo(
      [params] { app::TOstrelComponentsConnection::New(params)->Query()->SQL("select count(*) as n from velmora_empresa").Open(); },
      std::chrono::seconds(30));
  const double levou = SecondsSince(inicio);
  std::printf("[ measured ] locked database: lock bound 2 s, ended at %.2f s\n", levou);
  EXPECT_EQ(0u, desfecho.mensagem.find("O banco de dados \"" + arquivo.string() +
                                       "\" está ocupado: outra sessão (outro caixa ou programa) segura há mais de 2 "
                                       "segundos o que esta operação precisa."))
      << desfecho.mensagem;
  EXPECT_EQ(db::kSqlStateTimeout, desfecho.estado);
  EXPECT_GE(levou, 2.0 - 0.05);
  EXPECT_LE(levou, 2.0 + kMargem);
}

// While the program waits on the database, whoever shows the user what it waits for
// reads the database and what ends the wait: the connect's bound on the whole while
// connecting (through SQLite's driver, which may wait on another program's lock
// first, the lock bound on top of it); while a statement runs on SQL Server, the
// silence that ends it (the bound, then the grace the cancel gets), and on SQLite
// another program's hold.
TEST_F(ConnectionFailures, AWaitOnTheDatabaseIsToldWithWhatEndsIt) {
  WriteSettings("{}");
  coretest::FakeSqlServer silencioso(coretest::FakeSqlServer::Mode::Silent);
  coretest::FakeSqlServer trabalhando(coretest::FakeSqlServer::Mode::Answer, {"DEMORADO", 0, false, true});
  const auto arquivo = Folder() / "loja.db";
  auto outro = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, arquivo));
  outro->Connect();
  outro->Execute({"create table t (x integer)", {}});
  outro->Execute({"begin exclusive", {}});
  outro->Execute({"insert into t values (1)", {}});

  db::ConnectionParams conectar = ParamsFor(silencioso.Host());
  conectar.connect_timeout = std::chrono::seconds(2);
  db::ConnectionParams executar = ParamsFor(trabalhando.Host());
  executar.query_timeout = std::chrono::seconds(3);
  db::ConnectionParams sqlite = dbtest::OdbcSqliteParams(arquivo.string());
  sqlite.connect_timeout = std::chrono::seconds(1);
  sqlite.lock_timeout = std::chrono::seconds(2);
  db::ConnectionParams embutido = dbtest::ParamsFor(db::Backend::SQLite, arquivo);
  embutido.lock_timeout = std::chrono::seconds(2);
  struct Caso {
    const char* espera;
    db::ConnectionParams params;
    std::string banco;
    std::string termina;
    bool conectada;  // before the wait: what is waited on is the statement
  };
  const std::string servidor = "\"LOJA_CENTRO\" no servidor \"";
  const Caso casos[] = {
      {"a connect", conectar, servidor + silencioso.Host() + "\"", "(até 2 s)", false},
      // 3 s of silence, then 1 s for the answer to the cancel.
      {"a statement", executar, servidor + trabalhando.Host() + "\"", "(desiste após 4 s sem resposta)", true},
      {"SQLite's driver connecting", sqlite, "\"" + arquivo.string() + "\"", "(até 3 s)", false},
      {"an SQLite statement", embutido, "\"" + arquivo.string() + "\"",
       "(desiste após 2 s ocupado por outra sessão)", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.espera);
    auto conexao = db::CreateConnection(caso.params);
    if (caso.conectada) conexao->Connect();
    std::thread operacao([conexao] {
      try {
        db::Query(conexao).SQL("update t set x = 2 -- DEMORADO").ExecSQL();
      } catch (const db::EDatabaseError&) {
      }
    });
    std::optional<base::PeerWaitInfo> espera;
    for (int vez = 0; vez < 1000 && !espera; ++vez) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      espera = base::CurrentPeerWait();
    }
    operacao.join();
    ASSERT_TRUE(espera);
    EXPECT_EQ("o banco de dados " + caso.banco, espera->what);
    EXPECT_EQ("Aguardando o banco de dados " + caso.banco + " " + caso.termina + "…", base::PeerWaitText(*espera));
    EXPECT_FALSE(base::CurrentPeerWait());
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
