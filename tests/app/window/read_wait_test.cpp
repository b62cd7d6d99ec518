// The window's own reads of the database (the start's company list, a chosen
// company's check) wait as a task waits: the window is on screen, paints, takes a
// tab click, says what it waits for, holds the tasks and the company box, and
// answers a close at once, carried out when the read ends. The SQL Server is the
// fake TDS server, reached through unixODBC and FreeTDS as a till reaches it, on
// the shipped settings.
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/core/startup.h"
#include "support/fake_tds.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::StartsWith;

// How long a test waits for the window to say it waits before it ends the wait
// itself: a window that froze never says it, and the test then fails at once rather
// than after the statement's bound.
constexpr std::chrono::seconds kEvento{60};

// BuscarPorId's statement, and the company list's.
constexpr const char* kLeituraDaEmpresa = "CertificadoSenha";
constexpr const char* kListaDeEmpresas = "numDocumento from velmora_empresa";

class LeituraTest : public JanelaTest {
 protected:
  // The shipped settings with the database on the fake server.
  void NoServidor(const coretest::FakeSqlServer& servidor) {
    std::ofstream(Pasta() / app::kSettingsFileName) << "{\"DatabaseHost\": \"" << servidor.Host() << "\"}";
    app::TOstrelResources::FreeInstance();
  }
  static std::string Aguardando(const coretest::FakeSqlServer& servidor) {
    return "Aguardando o banco de dados \"VELMORA_VORNE\" no servidor \"" + servidor.Host() +
           "\" (desiste após 315 s sem resposta)…";
  }

  // What the window showed while a read waited.
  struct Espera {
    bool disse = false;      // the window said it waits
    std::string texto;       // what it said
    bool travadas = false;   // the tasks, the company box and the DF-e environment held
    int aba = -1;            // the tab shown after a click on the second one
    bool fechou = true;      // the close went through at once
    std::string fechamento;  // the close's line
    bool pintou = false;     // the close's line reached the screen before the wait ended
  };

  // The window answered as it does while a task waits, and said `texto`; the close's
  // line said it waits for `fechamento`.
  static void ConferirEspera(const Espera& visto, const std::string& texto, const std::string& fechamento) {
    ASSERT_TRUE(visto.disse) << "the window never said it waits";
    EXPECT_EQ(visto.texto, texto);
    EXPECT_TRUE(visto.travadas) << "the tasks or the company box were not held";
    EXPECT_EQ(visto.aba, 1) << "the tab click was lost";
    EXPECT_FALSE(visto.fechou);
    EXPECT_EQ(visto.fechamento, fechamento);
    EXPECT_TRUE(visto.pintou) << "the close's line was never painted while the read waited";
  }

  // Runs `leitura`, which waits on the database until `soltar` ends the wait. Once
  // the window is on screen and says it waits, the test looks at it, clicks the
  // second tab, runs `durante` and asks the window to close; once the close's line
  // has been painted, the wait is ended. A window that never says it waits has its
  // wait ended by the test after kEvento. A failure of `leitura` comes out.
  void Observar(Espera& visto, const std::function<void()>& leitura, const std::function<void()>& soltar,
                const std::function<void()>& durante = [] {}) {
    std::mutex mutex;
    std::condition_variable fim;
    bool solto = false;
    const auto soltar_uma_vez = [&] {
      std::lock_guard<std::mutex> trava(mutex);
      if (!solto) soltar();
      solto = true;
      fim.notify_all();
    };
    std::thread vigia([&] {
      std::unique_lock<std::mutex> trava(mutex);
      if (fim.wait_for(trava, kEvento, [&] { return solto; })) return;
      soltar();
      solto = true;
    });

    std::unique_ptr<Pinturas> pinturas;
    QObject contexto;
    QTimer sonda;
    sonda.setInterval(20);
    QObject::connect(&sonda, &QTimer::timeout, &contexto, [&] {
      if (!janela_ || !janela_->isVisible()) return;
      auto* fechamento = Controle<QLabel>("LblFechamento");
      if (!visto.disse) {
        auto* status = Controle<QLabel>("LblAguardando");
        if (status->text().isEmpty()) return;
        visto.disse = true;
        visto.texto = status->text().toStdString();
        visto.travadas = TarefasLiberadas(false);
        auto* abas = Controle<QTabWidget>("PageUtilitario");
        QTest::mouseClick(abas->tabBar(), Qt::LeftButton, {}, abas->tabBar()->tabRect(1).center());
        visto.aba = abas->currentIndex();
        durante();
        pinturas = std::make_unique<Pinturas>(fechamento);
        visto.fechou = janela_->windowHandle()->close();
        visto.fechamento = fechamento->isVisible() ? fechamento->text().toStdString() : "";
        return;
      }
      if (pinturas->contagem == 0) return;
      visto.pintou = true;
      sonda.stop();
      soltar_uma_vez();
    });
    sonda.start();
    const auto terminar = [&] {
      sonda.stop();
      soltar_uma_vez();
      vigia.join();
    };
    try {
      leitura();
    } catch (...) {
      terminar();
      throw;
    }
    terminar();
  }
};

// The company's check reads it from the database: against a server that stopped
// answering, the window goes on answering, says what it waits for and puts the close
// off, saying it waits for the check; the read's failure comes in the check's error
// box, then the window closes.
TEST_F(LeituraTest, ACompanyChosenAgainstASilentServerWaitsAsATaskWaits) {
  coretest::FakeSqlServer::Silence silencio;
  silencio.text = kLeituraDaEmpresa;
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, silencio);
  servidor.AnswerWithRows(kListaDeEmpresas, {{"id", "nome", "nomeFantasia", "numDocumento"},
                                             {{"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "Padaria Aurora Ltda",
                                               "Padaria Aurora", "11222333000181"}}});
  NoServidor(servidor);
  auto& janela = Abrir();
  ASSERT_EQ(Controle<QComboBox>("EdtEmpresa")->count(), 1);

  janela.show();
  Espera visto;
  Observar(visto, [&] { EscolherEmpresa(0); }, [&] { servidor.CutSilenced(); });

  ASSERT_NO_FATAL_FAILURE(ConferirEspera(visto, Aguardando(servidor),
                                         "A janela será fechada ao fim da verificação da empresa."));
  EXPECT_EQ(servidor.SessionsThatRan(kLeituraDaEmpresa).size(), 1u);

  // The link cut, the check failed with its box, and the window closed after it.
  EXPECT_EQ(Controle<QLabel>("LblCnpjEmpresa")->text(), "CNPJ: 11.222.333/0001-81");
  ASSERT_EQ(dialogos_->pedidos.size(), 1u) << ::testing::PrintToString(dialogos_->pedidos);
  EXPECT_EQ(dialogos_->pedidos[0].tipo, "erro");
  EXPECT_THAT(dialogos_->pedidos[0].texto, StartsWith("Não foi possível verificar/configurar o certificado: "));
  EXPECT_FALSE(janela.isVisible());
  EXPECT_TRUE(Controle<QLabel>("LblFechamento")->isHidden());
  EXPECT_EQ(Controle<QLabel>("LblAguardando")->text(), "");
  EXPECT_TRUE(TarefasLiberadas(true));
}

// At start the window is on screen before the company list comes: a server silent
// on the list leaves it painting and saying so, a task clicked meanwhile does
// nothing, and the list's failure still ends the program with the start's message.
TEST_F(LeituraTest, AtStartTheWindowShowsFirstAndTheListsFailureEndsTheProgram) {
  coretest::FakeSqlServer::Silence silencio;
  silencio.text = kListaDeEmpresas;
  coretest::FakeSqlServer servidor(coretest::FakeSqlServer::Mode::Answer, silencio);
  NoServidor(servidor);
  std::vector<std::string> caixas;
  Espera visto;
  bool na_tela = false;
  const int codigo = app::OstrelRun(
      [&] {
        Observar(
            visto,
            [&] {
              janela_ = std::make_unique<app::TOstrelViewMain>(dialogos_);
              EXPECT_EQ(servidor.Logins(), 0u) << "the window reached the database before it was shown";
              janela_->show();
              janela_->Iniciar();
            },
            [&] { servidor.CutSilenced(); },
            [&] {
              // Held, and refused if the call still comes.
              janela_->BtnBaixarXmlClick();
              na_tela = janela_->isVisible();
            });
        return 0;
      },
      [&](const std::string& mensagem) { caixas.push_back(mensagem); });

  ASSERT_NO_FATAL_FAILURE(ConferirEspera(visto, Aguardando(servidor),
                                         "A janela será fechada ao fim da leitura da lista de empresas."));
  EXPECT_TRUE(na_tela);
  EXPECT_TRUE(dialogos_->pedidos.empty()) << ::testing::PrintToString(dialogos_->pedidos);
  EXPECT_EQ(Memo("MemoLog"), "");

  EXPECT_EQ(codigo, 1);
  // The database's words on the cut link, as the start reports them.
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_NE(caixas[0], "");
  EXPECT_EQ(Controle<QComboBox>("EdtEmpresa")->count(), 0);
}

// A close asked for while the start's list waits (here on another program's hold of
// the database) is carried out once the list is in: the start ends there, without a
// failure.
TEST_F(LeituraTest, ACloseAskedForWhileTheListWaitsIsCarriedOutWhenItComes) {
  janela_ = std::make_unique<app::TOstrelViewMain>(dialogos_);
  auto outro = db::CreateConnection(app::TOstrelResources::GetInstance().DatabaseParams());
  outro->Connect();
  outro->Execute({"begin exclusive", {}});
  Espera visto;
  Observar(
      visto,
      [&] {
        janela_->show();
        janela_->Iniciar();
      },
      [&] { outro->Execute({"rollback", {}}); });

  const std::string aguardando = "Aguardando o banco de dados \"" + (Pasta() / "nfce_demo.db").string() +
                                 "\" (desiste após 120 s ocupado por outra sessão)…";
  ASSERT_NO_FATAL_FAILURE(
      ConferirEspera(visto, aguardando, "A janela será fechada ao fim da leitura da lista de empresas."));
  // The list is in, nothing was chosen or asked, and the window closed.
  EXPECT_EQ(Controle<QComboBox>("EdtEmpresa")->count(), 2);
  EXPECT_EQ(Controle<QComboBox>("EdtEmpresa")->currentIndex(), -1);
  EXPECT_TRUE(dialogos_->pedidos.empty());
  EXPECT_FALSE(janela_->isVisible());
  EXPECT_TRUE(TarefasLiberadas(true));
}

}  // namespace
}  // namespace windowtest
