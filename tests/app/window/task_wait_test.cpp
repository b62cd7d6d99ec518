// The window while its task waits on a peer: the task runs on a thread of its own,
// the window keeps painting and answering, says what the task waits for and for how
// long at most, keeps the task buttons disabled, still opens the task's dialogs and
// shows its log in order; a click returns once its task has ended.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "app/core/components.h"
#include "base/files.h"
#include "base/text.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EsperaTest : public JanelaTest {
 protected:
  // The texts of the day's log file, one a line, the time taken off.
  std::vector<std::string> LinhasDoArquivo() const {
    std::vector<std::string> linhas;
    for (std::string linha : base::Split(base::ReadFileBytes(Pasta() / "Log" / "Util" / "2024-04-15.txt"), '\n')) {
      if (!linha.empty() && linha.back() == '\r') linha.pop_back();
      if (linha.size() > 10) linhas.push_back(linha.substr(10));
    }
    return linhas;
  }

  // The window open on a company, its task's statements waiting at most 60 s on a
  // lock another program holds (the connection given back) until it lets go, and the
  // download's dialogs answered: Yes to the warning, then a folder.
  std::shared_ptr<db::Connection> BancoTravado(app::TOstrelViewMain& janela) {
    janela.show();
    ComEmpresa();
    auto params = app::TOstrelResources::GetInstance().DatabaseParams();
    params.lock_timeout = std::chrono::seconds(60);
    janela.Controller()->Components()->Connection(app::TOstrelComponentsConnection::New(params));
    auto outro = db::CreateConnection(params);
    outro->Connect();
    outro->Execute({"begin exclusive", {}});
    std::filesystem::create_directories(Saida());
    dialogos_->pasta = Saida();
    dialogos_->respostas = {true};
    return outro;
  }
  std::filesystem::path Saida() const { return Pasta() / "saida"; }

  // Clicks "Baixar Xml" with the database held by `outro`. Once the window says the
  // task waits, `ao_esperar` runs on the window's thread, the task still waiting;
  // after it, `outro` lets go as soon as `liberar` says so. True when it let go that
  // way; the click returns once the task ended.
  bool Baixar(db::Connection& outro, const std::function<void()>& ao_esperar, const std::function<bool()>& liberar) {
    auto* status = Controle<QLabel>("LblAguardando");
    bool esperou = false, liberado = false;
    QTimer sonda;
    sonda.setInterval(20);
    QObject::connect(&sonda, &QTimer::timeout, janela_.get(), [&] {
      if (!esperou) {
        if (status->text().isEmpty()) return;
        esperou = true;
        ao_esperar();
        return;
      }
      if (liberar()) {
        sonda.stop();
        liberado = true;
        outro.Execute({"rollback", {}});
      }
    });
    sonda.start();
    Botao("BtnBaixarXml")->click();
    sonda.stop();
    if (!liberado) outro.Execute({"rollback", {}});
    return liberado;
  }
};

TEST_F(EsperaTest, WhileATaskWaitsOnTheDatabaseTheWindowPaintsAnswersAndSaysWhatItWaits) {
  auto& janela = Abrir();
  // The other program lets go once the test has seen the window answer.
  const auto outro = BancoTravado(janela);
  const auto saida = Saida();

  auto* paginas = Controle<QTabWidget>("PageUtilitario");
  auto* status = Controle<QLabel>("LblAguardando");
  Pinturas pinturas(&janela);
  struct {
    std::string status;
    bool travadas = false, fechou = true, liberado = false;
    int pinturas = 0;
  } visto;
  visto.liberado = Baixar(
      *outro,
      [&] {
        // The task waits: the window says for what, keeps its tasks out of reach,
        // puts a close off until the end and shows another tab when asked.
        visto.status = status->text().toStdString();
        visto.travadas = TarefasLiberadas(false);
        visto.fechou = janela.close();
        paginas->setCurrentIndex(1);
        visto.pinturas = pinturas.contagem;
      },
      [&] { return pinturas.contagem > visto.pinturas; });

  // On SQLite what ends the wait is another program's hold, not the statement's length.
  EXPECT_EQ(visto.status, "Aguardando o banco de dados \"" + (Pasta() / "nfce_demo.db").string() +
                              "\" (desiste após 60 s ocupado por outra sessão)…");
  EXPECT_TRUE(visto.travadas);
  EXPECT_FALSE(visto.fechou);
  EXPECT_TRUE(visto.liberado) << "the window painted nothing while the task waited";
  EXPECT_EQ(paginas->currentIndex(), 1);

  // The task went on once the database was free, and ended before the click returned.
  EXPECT_THAT(dialogos_->pedidos,
              ElementsAre(::testing::Field(&Pedido::tipo, "aviso"), Pedido{"pasta", casa_.Caminho().string()},
                          Pedido{"informar", "Arquivo salvo com sucesso."}));
  EXPECT_TRUE(std::filesystem::exists(saida / "20240301_a_20240331.zip"));
  EXPECT_FALSE(janela.TarefaEmCurso());
  EXPECT_EQ(status->text(), "");
  EXPECT_TRUE(TarefasLiberadas(true));
  EXPECT_FALSE(janela.isVisible()) << "the close asked for during the task happens at its end";

  // Every line the task logged is in the memo when the click returns, in the order
  // of the day's file.
  const std::string memo = Memo("MemoLog");
  EXPECT_THAT(memo, HasSubstr("Salvando arquivo em " + (saida / "20240301_a_20240331.zip").string()));
  EXPECT_EQ(base::Split(memo, '\n'), LinhasDoArquivo());
  QCoreApplication::processEvents();
  EXPECT_EQ(Memo("MemoLog"), memo);
}

// The close the platform asks for (the title bar's X, alt+F4) while the task waits is
// put off to the task's end, and the window says so at once: before the task could
// have ended, the line is there and on screen.
TEST_F(EsperaTest, ACloseAskedForDuringAWaitIsAnsweredAtOnce) {
  auto& janela = Abrir();
  const auto outro = BancoTravado(janela);
  auto* status = Controle<QLabel>("LblAguardando");
  auto* fechamento = janela.findChild<QLabel*>("LblFechamento");
  ASSERT_NE(fechamento, nullptr);
  EXPECT_TRUE(fechamento->isHidden());
  Pinturas pinturas(fechamento);
  struct {
    bool pedido = false, fechou = true, em_curso = false, esperando = false, liberado = false;
    std::string aviso;
  } visto;
  visto.liberado = Baixar(
      *outro,
      [&] {
        // The task waits on the lock the other program still holds: it cannot end
        // before the close is answered.
        visto.pedido = true;
        visto.fechou = janela.windowHandle()->close();
        visto.em_curso = janela.TarefaEmCurso();
        visto.aviso = fechamento->isVisible() ? fechamento->text().toStdString() : "";
        visto.esperando = !status->text().isEmpty();
      },
      // Let go once the line reached the screen.
      [&] { return pinturas.contagem > 0; });

  ASSERT_TRUE(visto.pedido);
  EXPECT_FALSE(visto.fechou);
  EXPECT_TRUE(visto.em_curso);
  EXPECT_EQ(visto.aviso, app::kFechamentoAdiado);
  EXPECT_EQ(visto.aviso, "A janela será fechada ao fim da tarefa.");
  EXPECT_TRUE(visto.esperando) << "the line of the wait stays beside the close's";
  EXPECT_TRUE(visto.liberado) << "the close's line was never painted while the task waited";
  // The task ended as it would have, then the window closed.
  EXPECT_TRUE(std::filesystem::exists(Saida() / "20240301_a_20240331.zip"));
  EXPECT_FALSE(janela.isVisible());
  EXPECT_TRUE(fechamento->isHidden());
}

// The Qt dialogs themselves, asked for by a task from its own thread.
TEST_F(EsperaTest, ATaskAsksThroughTheWindowsOwnDialogsAndGoesByTheAnswer) {
  janela_ = std::make_unique<app::TOstrelViewMain>();
  janela_->show();
  janela_->Iniciar();
  std::vector<std::string> caixas;
  bool na_janela = true;
  // Answers No to every box: the certificate the company lacks, then the task's warning.
  QTimer respondente;
  respondente.setInterval(20);
  QObject::connect(&respondente, &QTimer::timeout, janela_.get(), [&] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (caixa == nullptr) return;
    caixas.push_back(caixa->text().toStdString());
    na_janela = na_janela && caixa->thread() == QCoreApplication::instance()->thread();
    caixa->button(QMessageBox::No)->click();
  });
  respondente.start();
  EscolherEmpresa(0);
  ASSERT_EQ(caixas.size(), 1u);
  Botao("BtnBaixarXml")->click();
  respondente.stop();

  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_THAT(caixas[1], ::testing::StartsWith("Esta empresa tem "));
  EXPECT_TRUE(na_janela);
  // No: the warning stays on the tab and nothing is written.
  EXPECT_FALSE(Controle<QLabel>("LblAvisoPendencias")->isHidden());
  EXPECT_THAT(Controle<QLabel>("LblAvisoPendencias")->text().toStdString(), ::testing::StartsWith("Atenção: "));
  EXPECT_FALSE(std::filesystem::exists(Pasta() / "20240301_a_20240331.zip"));
  EXPECT_TRUE(TarefasLiberadas(true));
}

}  // namespace
}  // namespace windowtest
