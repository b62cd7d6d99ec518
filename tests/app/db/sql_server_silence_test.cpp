// A SQL Server (the fake TDS server, reached through unixODBC and FreeTDS as a till
// reaches it) that falls silent right after the login, or in the middle of a
// session: what the connection waits, what it says, and what it leaves open on the
// server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/components.h"
#include "app/core/core_fixture.h"
#include "app/core/startup.h"
#include "app/db/database.h"
#include "app/db/database_lock.h"
#include "base/peer_wait.h"
#include "support/fake_tds.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How much later than its bound a wait may end on a loaded machine.
constexpr double kMargem = 3.0;
// How long a test waits on an event that must come (the wait ends as soon as it
// does).
constexpr milliseconds kEvento{30000};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The shop's settings for a SQL Server at `host`: the shipped driver, its own bounds
// but the connect's.
db::ConnectionParams ParamsFor(const std::string& host, milliseconds connect_timeout) {
  db::ConnectionParams params;
  params.driver = "FreeTDS";
  params.server = host;
  params.database = "LOJA_CENTRO";
  params.user = "caixa";
  params.connect_timeout = connect_timeout;
  return params;
}

std::string Banco(const coretest::FakeSqlServer& servidor) {
  return "\"LOJA_CENTRO\" no servidor \"" + servidor.Host() + "\"";
}

std::string SemRespostaAoLogin(const coretest::FakeSqlServer& servidor) {
  return "Não foi possível conectar ao banco de dados " + Banco(servidor) +
         ": o servidor não respondeu em 2 segundos (fora do ar, inalcançável pela rede ou sem atender ao login).";
}

std::string SemRespostaAPreparacao(const coretest::FakeSqlServer& servidor, const char* segundos) {
  return "Não foi possível conectar ao banco de dados " + Banco(servidor) +
         ": o servidor aceitou o login, mas não respondeu à preparação da sessão em " + segundos +
         " (servidor sobrecarregado ou travado, ou conexão de rede interrompida logo após o login).";
}

// A server silent at the login, or one that takes the login and then says nothing to
// the session's set-up: the connect ends at its bound saying which, the attempt
// given up ends with it (nothing of it is left open on the server), and the next
// connect is not held up by it: once the server answers again, it is connected to.
// The statements' own bound stays the shop's (300 s): the session's set-up is part
// of the connect, under the connect's bound.
TEST(SqlServerSilence, AConnectEndsWithinItsBoundSayingWhatWasSeenAndHoldsUpNoNextOne) {
  constexpr milliseconds kPrazo{2000};
  struct Caso {
    const char* servidor;
    coretest::FakeSqlServer::Mode modo;
    coretest::FakeSqlServer::Silence silencio;
    bool responde_depois;  // the next connect gets a session
  };
  coretest::FakeSqlServer::Silence preparacao;
  preparacao.text = "set lock_timeout";
  preparacao.only_first = 1;
  const Caso casos[] = {
      {"silent at the login", coretest::FakeSqlServer::Mode::Silent, {}, false},
      {"silent at the session's set-up, once", coretest::FakeSqlServer::Mode::Answer, preparacao, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.servidor);
    coretest::FakeSqlServer servidor(caso.modo, caso.silencio);
    const bool no_login = caso.modo == coretest::FakeSqlServer::Mode::Silent;
    auto conexao = db::CreateConnection(ParamsFor(servidor.Host(), kPrazo));

    const auto inicio = std::chrono::steady_clock::now();
    try {
      conexao->Connect();
      ADD_FAILURE() << "a server silent at the connect cannot be connected to";
    } catch (const db::EDatabaseError& e) {
      EXPECT_EQ(no_login ? SemRespostaAoLogin(servidor) : SemRespostaAPreparacao(servidor, "2 segundos"), e.what());
      EXPECT_EQ(db::kSqlStateTimeout, e.SqlState());
    }
    const double levou = SecondsSince(inicio);
    std::printf("[ measured ] %s: connect bound 2 s, given up at %.2f s\n", caso.servidor, levou);
    EXPECT_GE(levou, 2.0 - 0.05);
    EXPECT_LE(levou, 2.0 + kMargem);
    if (!no_login) {
      EXPECT_EQ(1u, servidor.Logins());
      EXPECT_TRUE(servidor.SilencedClosedWithin(kEvento)) << "the attempt given up left its session open";
    }

    const auto de_novo = std::chrono::steady_clock::now();
    try {
      conexao->Connect();
      EXPECT_TRUE(caso.responde_depois);
      conexao->Execute({"update t set x = 1 -- DEPOIS", {}});
    } catch (const db::EDatabaseError& e) {
      EXPECT_FALSE(caso.responde_depois) << e.what();
    }
    const double depois = SecondsSince(de_novo);
    std::printf("[ measured ] %s: the next connect ended at %.2f s\n", caso.servidor, depois);
    // The next one pays its own bound at most, never the one given up before it.
    EXPECT_LE(depois, (caso.responde_depois ? 0.0 : 2.0) + kMargem);
    if (caso.responde_depois) {
      EXPECT_EQ(2u, servidor.Logins());
      EXPECT_EQ((std::vector<int>{2}), servidor.SessionsThatRan("DEPOIS"));
    }
  }
}

// Where the connect cannot single out its session's link (another link of the process
// opened while it logged in), nothing can cut the link of a set-up the server leaves
// unanswered, and the driver, once the set-up's bound runs out, waits as long again for
// the answer to its cancel. The attempt still ends about when the connect gives it up,
// so the next connect reaches the server at once; a server that answers the cancel
// ends the connect at the set-up's own bound, told in those words.
TEST(SqlServerSilence, AConnectWhoseLinkIsNotSingledOutEndsByItsBoundAndHoldsUpNoNextOne) {
  constexpr milliseconds kPrazo{6000};
  struct Caso {
    const char* servidor;
    bool responde_ao_cancelamento;
    const char* segundos;  // what the connect says it waited
    double termina_em;     // when it ends
  };
  const Caso casos[] = {
      {"silent at the set-up, once", false, "6 segundos", 6.0},
      // Half of what was left of the bound, rounded up: the driver would wait as long again.
      {"at work on the set-up until cancelled, once", true, "3 segundos", 3.0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.servidor);
    coretest::FakeSqlServer::Silence preparacao;
    preparacao.text = "set lock_timeout";
    preparacao.only_first = 1;
    preparacao.working = caso.responde_ao_cancelamento;
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, preparacao);
    servidor.OpenALinkAtEachLogin();
    auto conexao = db::CreateConnection(ParamsFor(servidor.Host(), kPrazo));

    const auto inicio = std::chrono::steady_clock::now();
    try {
      conexao->Connect();
      ADD_FAILURE() << "the set-up was not answered";
    } catch (const db::EDatabaseError& e) {
      EXPECT_EQ(SemRespostaAPreparacao(servidor, caso.segundos), e.what());
      EXPECT_EQ(db::kSqlStateTimeout, e.SqlState());
    }
    const double levou = SecondsSince(inicio);
    EXPECT_GE(levou, caso.termina_em - 0.05);
    EXPECT_LE(levou, caso.termina_em + kMargem);

    const auto de_novo = std::chrono::steady_clock::now();
    try {
      conexao->Connect();
      conexao->Execute({"update t set x = 1 -- DEPOIS", {}});
    } catch (const db::EDatabaseError& e) {
      ADD_FAILURE() << e.what();
    }
    const double depois = SecondsSince(de_novo);
    std::printf("[ measured ] %s, link not singled out: connect bound 6 s, given up at %.2f s, the next connect "
                "ended %.2f s later\n",
                caso.servidor, levou, depois);
    // At most the rounding of the set-up's two waits to whole seconds.
    EXPECT_LE(depois, 2.0 + kMargem);
    EXPECT_EQ(2u, servidor.Logins());
    EXPECT_EQ((std::vector<int>{2}), servidor.SessionsThatRan("DEPOIS"));
  }
}

// At start-up the window's first use of the database meets the server silent after
// the login: the error box comes at the connect's bound, the one its message states,
// and by then nothing of the attempt is left open on the server.
TEST(SqlServerSilence, TheStartsErrorBoxComesWithinTheStatedBound) {
  dbtest::TempDir pasta;
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath(pasta.path());
  coretest::FakeSqlServer::Silence preparacao;
  preparacao.text = "set lock_timeout";
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, preparacao);
  // Long enough that a start which also waited out the attempt would be told apart.
  const db::ConnectionParams params = ParamsFor(servidor.Host(), milliseconds(4000));
  std::vector<std::string> caixas;
  const auto inicio = std::chrono::steady_clock::now();
  const int codigo = app::OstrelRun(
      [params] {
        app::TOstrelComponentsConnection::New(params)->Query()->SQL("select id from velmora_empresa").Open();
        return 0;
      },
      [&](const std::string& mensagem) { caixas.push_back(mensagem); });
  const double levou = SecondsSince(inicio);
  std::printf("[ measured ] start against a server silent after the login: connect bound 4 s, error box at %.2f s\n",
              levou);
  EXPECT_EQ(1, codigo);
  EXPECT_EQ(std::vector<std::string>{SemRespostaAPreparacao(servidor, "4 segundos")}, caixas);
  EXPECT_GE(levou, 4.0 - 0.05);
  EXPECT_LE(levou, 4.0 + kMargem);
  EXPECT_TRUE(servidor.SilencedClosedWithin(kEvento)) << "the attempt outlived the start";
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath({});
}

// At start-up no SQL Server answers at the address of the settings (the server is
// stopped, or nothing listens at the port): the error box says in Portuguese which
// server and database were not reached and what to check, the driver's words after it.
TEST(SqlServerSilence, AServerNotReachedAtTheStartIsToldWithWhatToCheck) {
  dbtest::TempDir pasta;
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath(pasta.path());
  std::string parado;
  {
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer);
    parado = servidor.Host();
  }
  const std::pair<const char*, std::string> casos[] = {
      {"the server stopped", parado},
      {"a port where nothing listens", "127.0.0.1,1"},
  };
  for (const auto& [caso, host] : casos) {
    SCOPED_TRACE(caso);
    std::vector<std::string> caixas;
    const int codigo = app::OstrelRun(
        [params = ParamsFor(host, seconds(15))] {
          app::TOstrelComponentsConnection::New(params)->Query()->SQL("select id from velmora_empresa").Open();
          return 0;
        },
        [&](const std::string& mensagem) { caixas.push_back(mensagem); });
    EXPECT_EQ(1, codigo);
    ASSERT_EQ(1u, caixas.size());
    const std::string dito =
        "Não foi possível conectar ao banco de dados \"LOJA_CENTRO\" no servidor \"" + host +
        "\": nenhum SQL Server atendeu nesse endereço (servidor desligado, serviço do SQL Server parado, nome ou porta "
        "do servidor errados, ou a rede impede a conexão). Verifique se o SQL Server está no ar e aceita conexões pela "
        "rede (TCP/IP), se o nome do servidor e a porta nas configurações estão certos, e a rede desta máquina até "
        "ele. (";
    EXPECT_EQ(dito, caixas[0].substr(0, dito.size())) << caixas[0];
    EXPECT_THAT(caixas[0].substr(std::min(dito.size(), caixas[0].size())),
                ::testing::StartsWith("[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does "
                                      "not exist"));
    EXPECT_EQ(')', caixas[0].back()) << caixas[0];
  }
  app::TOstrelResources::FreeInstance();
  app::TOstrelResources::SetAppPath({});
}

// When the driver drops a link whose server stopped answering (a transaction's start
// or end gets no answer within the statement's bound), the server's side of it is
// closed at once: the server ends the session, and with it whatever it held (the
// task's lock, which another till may then take), instead of keeping it until the
// next connect.
TEST(SqlServerSilence, ALinkTheDriverDropsIsClosedOnTheServerAtOnce) {
  struct Caso {
    const char* onde;
    int pedido;  // the transaction request the server is silent on
  };
  const Caso casos[] = {{"the start of a transaction", 1}, {"a commit", 2}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.onde);
    coretest::FakeSqlServer::Silence silencio;
    silencio.transaction_request = caso.pedido;
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, silencio);
    db::ConnectionParams params = ParamsFor(servidor.Host(), seconds(15));
    params.query_timeout = seconds(1);
    auto conexao = db::CreateConnection(params);
    try {
      db::Transaction transacao(*conexao);
      conexao->Execute({"update t set x = 1", {}});
      transacao.Commit();
      ADD_FAILURE() << "the server did not answer";
    } catch (const db::EDatabaseError& e) {
      EXPECT_TRUE(db::IsUnavailable(e)) << e.SqlState() << " " << e.what();
    }
    EXPECT_FALSE(conexao->Connected());
    // Nothing more is asked of the connection: the close comes of the failure alone.
    EXPECT_TRUE(servidor.SilencedClosedWithin(kEvento)) << "the server's session outlived the link";
    EXPECT_EQ(1u, servidor.Logins());
  }
}

// A statement that gets no answer while the task's lock lives on its session ends the
// task: what the user reads says so, and that the lock went with the link, instead of
// promising that the next operation connects again (nothing does while the task
// lives). The session is closed on the server at once, so the lock is free for the
// next task, here or at another till.
TEST(SqlServerSilence, AStatementTimedOutUnderTheTaskLockSaysTheTaskEnds) {
  coretest::FakeSqlServer::Silence silencio;
  silencio.text = "SILENCIO";
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, silencio);
  db::ConnectionParams params = ParamsFor(servidor.Host(), seconds(15));
  params.query_timeout = seconds(1);
  std::shared_ptr<db::Connection> conexao = db::CreateConnection(params);
  conexao->Connect();
  auto trava = db::DatabaseLock::TryAcquire(conexao, "velmora_nfce_tarefa");
  ASSERT_TRUE(trava);
  try {
    conexao->Execute({"update t set x = 1 -- SILENCIO", {}});
    ADD_FAILURE() << "the server did not answer";
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ("O banco de dados " + Banco(servidor) +
                  " parou de responder: nenhuma resposta em 2 segundos (servidor travado ou conexão de rede "
                  "interrompida). A conexão foi encerrada, e com ela a trava que impede outro caixa de fazer a mesma "
                  "tarefa ao mesmo tempo: a tarefa termina aqui, sem gravar mais nada, e a próxima tarefa conecta de "
                  "novo.",
              e.what());
    EXPECT_EQ(db::kSqlStateTimeout, e.SqlState());
  }
  EXPECT_TRUE(servidor.SilencedClosedWithin(kEvento));
  trava.reset();
  // Once the task is over, the next one connects again.
  auto proxima = db::DatabaseLock::TryAcquire(conexao, "velmora_nfce_tarefa");
  EXPECT_TRUE(proxima);
  EXPECT_EQ(2u, servidor.Logins());
}

// The message of a server that stopped answering states the silence that was waited,
// not the statement's bound alone: a statement is given its bound and then the grace
// for the answer to its cancel; on a session whose link could not be singled out
// (another link opened in the process while it logged in) the driver waits its bound
// again for that answer; the start or the end of a transaction, its bound.
TEST(SqlServerSilence, TheMessageStatesTheSilenceThatWasWaited) {
  struct Caso {
    const char* onde;
    bool outro_link;       // a link of the process opened during the login
    int pedido_transacao;  // the transaction request the server is silent on; 0: the statement
    int segundos;
  };
  const Caso casos[] = {
      {"a statement", false, 0, 3},
      {"a statement on a session whose link was not singled out", true, 0, 4},
      {"the start of a transaction", false, 1, 2},
      {"a commit", false, 2, 2},
      {"a commit on a session whose link was not singled out", true, 2, 2},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.onde);
    coretest::FakeSqlServer::Silence silencio;
    silencio.text = "SILENCIO";
    silencio.transaction_request = caso.pedido_transacao;
    coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, silencio);
    if (caso.outro_link) servidor.OpenALinkAtEachLogin();
    db::ConnectionParams params = ParamsFor(servidor.Host(), seconds(15));
    params.query_timeout = seconds(2);
    auto conexao = db::CreateConnection(params);
    conexao->Connect();
    std::chrono::steady_clock::time_point inicio;
    // The line the window shows while the server is silent: the last wait begun.
    std::string linha;
    std::atomic<bool> terminou{false};
    std::thread observador([&] {
      std::optional<base::PeerWaitInfo> ultima;
      while (!terminou) {
        const auto atual = base::CurrentPeerWait();
        if (atual && (!ultima || ultima->since != atual->since)) ultima = atual;
        std::this_thread::sleep_for(milliseconds(2));
      }
      if (ultima) linha = base::PeerWaitText(*ultima);
    });
    try {
      if (caso.pedido_transacao == 0) {
        inicio = std::chrono::steady_clock::now();
        conexao->Execute({"update t set x = 1 -- SILENCIO", {}});
      } else if (caso.pedido_transacao == 1) {
        inicio = std::chrono::steady_clock::now();
        db::Transaction transacao(*conexao);
      } else {
        db::Transaction transacao(*conexao);
        conexao->Execute({"update t set x = 1", {}});
        inicio = std::chrono::steady_clock::now();
        transacao.Commit();
      }
      ADD_FAILURE() << "the server did not answer";
    } catch (const db::EDatabaseError& e) {
      EXPECT_EQ("O banco de dados " + Banco(servidor) + " parou de responder: nenhuma resposta em " +
                    std::to_string(caso.segundos) +
                    " segundos (servidor travado ou conexão de rede interrompida)." + db::kConexaoRefeitaNaProximaOperacao,
                e.what());
    }
    const double levou = SecondsSince(inicio);
    terminou = true;
    observador.join();
    EXPECT_EQ("Aguardando o banco de dados " + Banco(servidor) + " (desiste após " + std::to_string(caso.segundos) +
                  " s sem resposta)…",
              linha);
    std::printf("[ measured ] %s: stated %d s, waited %.2f s\n", caso.onde, caso.segundos, levou);
    EXPECT_GE(levou, caso.segundos - 0.05);
    EXPECT_LE(levou, caso.segundos + kMargem);
  }
}

}  // namespace
