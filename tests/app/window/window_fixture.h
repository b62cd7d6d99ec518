#pragma once
// The main window with its dialogs answered by a script: on a copy of the demo
// database, in a program folder of its own, with today fixed on 2024-04-15
// (JanelaTest); or in the task tests' world of one company, its certificate, the
// fake SEFAZ and the fake cloud service (JanelaComFakes, window_tasks_fixture.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/demo/demo_database.h"
#include "app/window/campo_data.h"
#include "app/window/dialogs.h"
#include "app/window/main_window.h"
#include "base/system.h"
#include "support/pasta_temporaria.h"
#include "tests/app/db/db_fixture.h"

namespace windowtest {

// One dialog the window opened: its kind ("confirmar", "aviso", "informar", "erro",
// "pasta", "certificado") and its text.
struct Pedido {
  std::string tipo;
  std::string texto;
  bool operator==(const Pedido&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pedido& p) { return out << p.tipo << ": " << p.texto; }

// Answers the window's dialogs as a script says, and notes any dialog asked for off
// the window's thread (a real one would be opened there, by a task's thread).
class DialogosRoteiro final : public app::IOstrelDialogos {
 public:
  bool Confirmar(const std::string& texto) override { return Responder("confirmar", texto); }
  bool ConfirmarAviso(const std::string& texto) override { return Responder("aviso", texto); }
  void Informar(const std::string& texto) override { Anotar("informar", texto); }
  void Erro(const std::string& texto) override { Anotar("erro", texto); }
  std::optional<std::filesystem::path> EscolherPasta(const std::filesystem::path& inicial) override {
    Anotar("pasta", inicial.string());
    return pasta_inicial ? std::optional(inicial) : pasta;
  }
  std::optional<std::filesystem::path> EscolherCertificado() override {
    Anotar("certificado", "");
    return certificado;
  }

  // The texts of the dialogs of one kind, in order.
  std::vector<std::string> Textos(const std::string& tipo) const {
    std::vector<std::string> out;
    for (const auto& p : pedidos)
      if (p.tipo == tipo) out.push_back(p.texto);
    return out;
  }

  std::vector<Pedido> pedidos;
  std::deque<bool> respostas;  // Yes/No answers in order; No once they run out
  std::optional<std::filesystem::path> pasta;
  bool pasta_inicial = false;  // the folder picker answers with the folder it opened on
  std::optional<std::filesystem::path> certificado;
  std::vector<std::string> fora_da_janela;  // the kinds asked for off the window's thread

 private:
  void Anotar(const char* tipo, const std::string& texto) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) fora_da_janela.push_back(tipo);
    pedidos.push_back({tipo, texto});
  }
  bool Responder(const char* tipo, const std::string& texto) {
    Anotar(tipo, texto);
    if (respostas.empty()) return false;
    const bool sim = respostas.front();
    respostas.pop_front();
    return sim;
  }
};

// Counts the paint events that reach a widget and its children.
class Pinturas final : public QObject {
 public:
  explicit Pinturas(QWidget* janela) : FJanela(janela) { QCoreApplication::instance()->installEventFilter(this); }
  ~Pinturas() override { QCoreApplication::instance()->removeEventFilter(this); }
  int contagem = 0;

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(alvo);
      if (widget && (widget == FJanela || FJanela->isAncestorOf(widget))) ++contagem;
    }
    return false;
  }

 private:
  QWidget* FJanela;
};

// $HOME pointed at a folder of the test's own while the object lives: where the
// window's folder picker opens for the account running it.
class CasaDoTeste {
 public:
  CasaDoTeste() {
    if (const char* antes = std::getenv("HOME")) FAntes = antes;
    ::setenv("HOME", FPasta.Caminho().c_str(), 1);
  }
  ~CasaDoTeste() {
    if (FAntes)
      ::setenv("HOME", FAntes->c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  CasaDoTeste(const CasaDoTeste&) = delete;
  CasaDoTeste& operator=(const CasaDoTeste&) = delete;
  const std::filesystem::path& Caminho() const { return FPasta.Caminho(); }

 private:
  nfce_teste::PastaTemporaria FPasta{"nfce-casa"};
  std::optional<std::string> FAntes;
};

// The window and the means to drive it, for any world the test sets up around it.
class ComJanela {
 protected:
  // The window as the program opens it, its companies listed.
  app::TOstrelViewMain& Abrir() {
    janela_ = std::make_unique<app::TOstrelViewMain>(dialogos_);
    janela_->Iniciar();
    return *janela_;
  }

  template <typename W>
  W* Controle(const char* nome) const {
    W* w = janela_->findChild<W*>(QString::fromUtf8(nome));
    if (w == nullptr) throw std::runtime_error(std::string("no control ") + nome);
    return w;
  }
  QPushButton* Botao(const char* nome) const { return Controle<QPushButton>(nome); }
  std::string Memo(const char* nome) const { return Controle<QPlainTextEdit>(nome)->toPlainText().toStdString(); }
  app::TOstrelCampoData* Data(const char* nome) const { return Controle<app::TOstrelCampoData>(nome); }
  void Periodo(const char* inicio, const char* fim, QDate de, QDate ate) {
    Data(inicio)->setDate(de);
    Data(fim)->setDate(ate);
  }

  // Chooses a company as the user would; the certificate prompt that follows is
  // answered No unless answers were queued.
  void EscolherEmpresa(int indice) { Controle<QComboBox>("EdtEmpresa")->setCurrentIndex(indice); }
  // Chooses a company and forgets whatever the choice asked.
  void ComEmpresa(int indice = 0) {
    EscolherEmpresa(indice);
    dialogos_->pedidos.clear();
  }
  std::string IdEmpresa(int indice = 0) const {
    return janela_->Controller()->DAO()->Empresa()->Listar()->Items(indice)->Id;
  }
  std::string NomeEmpresa(int indice = 0) const {
    return janela_->Controller()->DAO()->Empresa()->Listar()->Items(indice)->Nome;
  }

  static constexpr const char* kBotoes[] = {
      "BtnBaixarXml",   "BtnIntegrarZelt", "BtnImportarMensagensMortas", "BtnConsultarZelt",
      "BtnConsultarDistribuicaoDFe", "BtnInutilizar", "BtnTransmitirContingencia", "BtnImportarERP"};
  // Every task button, the company box and the DF-e lookup's environment box enabled
  // (true) or disabled (false).
  ::testing::AssertionResult TarefasLiberadas(bool liberadas) const {
    for (const char* nome : kBotoes)
      if (Botao(nome)->isEnabled() != liberadas) return ::testing::AssertionFailure() << nome;
    for (const char* nome : {"EdtEmpresa", "CbxAmbienteDistribuicao"})
      if (Controle<QComboBox>(nome)->isEnabled() != liberadas) return ::testing::AssertionFailure() << nome;
    return ::testing::AssertionSuccess();
  }
  // A line logged now lands in MemoLog: the log target was given back.
  bool LogDeVoltaNoMemoLog() {
    janela_->Controller()->Components()->Log()->Log("marca");
    const std::string memo = Memo("MemoLog");
    return memo.size() >= 5 && memo.substr(memo.size() - 5) == "marca";
  }

  CasaDoTeste casa_;
  std::shared_ptr<DialogosRoteiro> dialogos_ = std::make_shared<DialogosRoteiro>();
  std::unique_ptr<app::TOstrelViewMain> janela_;
};

inline const base::TDateTime kHoje = base::EncodeDateTime(2024, 4, 15, 10, 0, 0);

class JanelaTest : public ::testing::Test, protected ComJanela {
 protected:
  // The demo database is built once and copied for each test.
  static void SetUpTestSuite() {
    Modelo() = std::make_unique<nfce_teste::PastaTemporaria>("nfce-window-demo");
    app::demo::DemoOptions options;
    options.notas_por_empresa = 120;
    options.hoje = base::DateOf(kHoje);
    const std::filesystem::path& pasta = Modelo()->Caminho();
    app::demo::GerarBancoDemo(pasta / "nfce_demo.db", pasta / "TORVALHONET.db", options);
  }
  static void TearDownTestSuite() { Modelo().reset(); }
  static std::unique_ptr<nfce_teste::PastaTemporaria>& Modelo() {
    static std::unique_ptr<nfce_teste::PastaTemporaria> pasta;
    return pasta;
  }

  void SetUp() override {
    for (const char* nome : {"nfce_demo.db", "TORVALHONET.db"})
      std::filesystem::copy_file(Modelo()->Caminho() / nome, Pasta() / nome);
    std::ofstream(Pasta() / app::kSettingsFileName) << R"({"DatabaseDriver": "sqlite:nfce_demo.db"})";
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath(Pasta());
  }
  void TearDown() override {
    janela_.reset();
    EXPECT_THAT(dialogos_->fora_da_janela, ::testing::IsEmpty());
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath({});
  }

  const std::filesystem::path& Pasta() const { return dir_.path(); }

  dbtest::TempDir dir_;
  base::ScopedClock relogio_{std::make_shared<base::FakeClock>(kHoje)};
};

}  // namespace windowtest
