#pragma once
// The program's only window: a company box on top and one tab per task, each with
// its inputs, its button(s) and a memo that shows the task's log. The window only
// validates, confirms, hands the inputs to the controller's services and shows their
// log and result; the services know nothing of widgets.
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dao/interfaces.h"
#include "app/services/service.h"
#include "app/window/dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace app {

class TOstrelCampoData;

// Shown as soon as the window is asked to close while it waits: for a task, for the
// start's list of companies, for a chosen company's check, for the stored NSU.
inline constexpr const char* kFechamentoAdiado = "A janela será fechada ao fim da tarefa.";
inline constexpr const char* kFechamentoAposListaDeEmpresas =
    "A janela será fechada ao fim da leitura da lista de empresas.";
inline constexpr const char* kFechamentoAposVerificacaoDaEmpresa =
    "A janela será fechada ao fim da verificação da empresa.";
inline constexpr const char* kFechamentoAposLeituraDoNSU = "A janela será fechada ao fim da leitura do NSU salvo.";

class TOstrelViewMain : public QWidget {
 public:
  // Opens the controller and lays the window out; the database is not used yet.
  // Dialogs go through `dialogos` (the Qt ones when null).
  explicit TOstrelViewMain(std::shared_ptr<IOstrelDialogos> dialogos = nullptr, QWidget* parent = nullptr);
  ~TOstrelViewMain() override;

  // The start's company list, the first use of the database: called once, with the
  // window on screen, it waits as a task waits (the window paints and says what it
  // waits for, a close is answered at once and carried out once the list is in).
  // Its failure escapes once the wait has ended: the program cannot go on without
  // the list.
  void Iniciar();

  // The button handlers. A click that comes while a task runs is refused: the task
  // buttons and the company box are disabled then, and a call that still arrives
  // does nothing.
  void BtnBaixarXmlClick();
  void BtnIntegrarZeltClick();
  void BtnImportarMensagensMortasClick();
  void BtnConsultarZeltClick();
  void BtnConsultarDistribuicaoDFeClick();
  void BtnInutilizarClick();
  void BtnTransmitirContingenciaClick();
  void BtnImportarERPClick();

  bool TarefaEmCurso() const { return FTarefaEmCurso; }
  // The controller the window holds for its whole life.
  std::shared_ptr<IOstrelController> Controller() const { return FController; }

 protected:
  // Closing while a task runs, or a read the window waits for, waits for its end: the
  // window closes right after it, and says at once, above what it waits for, that it
  // will (kFechamentoAdiado or the read's own line).
  void closeEvent(QCloseEvent* event) override;

 private:
  void CriarLayout();
  QWidget* CriarAbaDownload();
  QWidget* CriarAbaZelt();
  QWidget* CriarAbaDistribuicao();
  QWidget* CriarAbaInutilizacao();
  QWidget* CriarAbaContingencia();
  QWidget* CriarAbaERP();
  void IniciarDatas();

  void CarregarEmpresas();
  void ConfigurarCaption();
  // A company chosen: its CNPJ at once, then its check and its stored NSU in a
  // frame of their own (EmSegundoPlano).
  void EdtEmpresaChange();
  // The company's check, with its dialogs and its box; on the frame's thread.
  void SelecionarEmpresa(const std::string& id_empresa);
  void VerificarCertificado(const std::string& id_empresa);
  void AtualizarNSUInicial();
  // The NSU the DF-e lookup stored for the company and environment; on the frame's
  // thread.
  std::string NSUSalvo(const std::string& id_empresa, TNFCeAmbiente ambiente);
  void MostrarNSU(const std::string& nsu);
  const TOstrelModeloEmpresa& EmpresaSelecionada() const;
  bool HaEmpresaSelecionada() const;

  // The frame of every task: refuses to start inside another task, clears the memo,
  // points the log at the memo, runs `corpo` in EmSegundoPlano, then points the log
  // back at MemoLog; a failure is then shown in the error box, and a close asked for
  // meanwhile carried out.
  void ExecutarTarefa(QPlainTextEdit* memo, const std::function<void()>& corpo);
  // Whatever the window waits on a peer for (a task, the company's check, the stored
  // NSU, the start's list): disables every task button, the company box and the
  // DF-e tab's environment box, runs `corpo` on a thread of its own and handles the
  // window's events until it ends (so the call returns after it), then enables
  // everything again and gives the keyboard back to the control that had it; gives
  // back `corpo`'s failure, or nothing. While it runs, the window says what it waits
  // for. `corpo` reaches widgets only through NaJanela, and dialogs through
  // FDialogos, which opens them on the window's thread. Only one runs at a time: the
  // caller checks FTarefaEmCurso first. `fechamento`: what a close asked for
  // meanwhile says it waits for (kFechamentoAdiado...).
  std::exception_ptr EmSegundoPlano(const std::function<void()>& corpo, const char* fechamento);
  // After EmSegundoPlano: the failure in the error box, if there was one, then the
  // close asked for meanwhile.
  void Concluir(const std::exception_ptr& falha);
  void FecharSeAdiado();
  void BloquearTarefas(bool bloquear);
  void BloquearBotoesZelt(bool bloquear);
  // Lines logged on the window's thread are shown at once; lines of a task's thread
  // are handed to the window's thread in the order they were written.
  void ApontarLog(QPlainTextEdit* memo);
  // The wait of the running task on a peer that has lasted a while: what it waits
  // for and what ends the wait (base::PeerWaitText), or nothing.
  void MostrarEspera();
  // Runs a handler outside a task's frame; a failure goes to the error box.
  void Protegido(const std::function<void()>& acao);
  void Log(const std::string& texto);

  std::shared_ptr<IOstrelController> FController;
  std::unique_ptr<TOstrelListaEmpresas> FEmpresas;
  // Opens the dialogs on the window's thread, whoever asks.
  std::shared_ptr<IOstrelDialogos> FDialogos;
  // Where this account's last export went: the next one's folder picker opens there.
  std::optional<std::filesystem::path> FUltimaPastaExportacao;
  bool FTarefaEmCurso = false;
  bool FFecharAoTerminar = false;
  const char* FFechamento = kFechamentoAdiado;  // what EmSegundoPlano's close waits for
  QTimer* FEspera = nullptr;  // polls the task's wait while a task runs

  QComboBox* EdtEmpresa = nullptr;
  QLabel* LblCnpjEmpresa = nullptr;
  QLabel* LblAguardando = nullptr;
  QLabel* LblFechamento = nullptr;
  QTabWidget* PageUtilitario = nullptr;
  QWidget* TabDistribuicaoDFe = nullptr;
  QWidget* TabImportarERP = nullptr;

  TOstrelCampoData* EdtDataInicio = nullptr;
  TOstrelCampoData* EdtDataFim = nullptr;
  QPushButton* BtnBaixarXml = nullptr;
  QWidget* PanelDownloadResumo = nullptr;
  QLabel* LblTotalAutorizado = nullptr;
  QLabel* LblAvisoPendencias = nullptr;
  QPlainTextEdit* MemoLog = nullptr;

  TOstrelCampoData* EdtDataInicioZelt = nullptr;
  TOstrelCampoData* EdtDataFimZelt = nullptr;
  QPushButton* BtnIntegrarZelt = nullptr;
  QPushButton* BtnImportarMensagensMortas = nullptr;
  QPushButton* BtnConsultarZelt = nullptr;
  QPlainTextEdit* MemoLogZelt = nullptr;

  QComboBox* CbxAmbienteDistribuicao = nullptr;
  QLineEdit* EdtSerieDistribuicao = nullptr;
  QLineEdit* EdtNumeroNotaDistribuicao = nullptr;
  QLineEdit* EdtNSUInicialDistribuicao = nullptr;
  QLineEdit* EdtChaveReferenciaDistribuicao = nullptr;
  QPushButton* BtnConsultarDistribuicaoDFe = nullptr;
  QPlainTextEdit* MemoLogDistribuicaoDFe = nullptr;

  QComboBox* CbxAmbienteInutilizacao = nullptr;
  QLineEdit* EdtSerieInutilizacao = nullptr;
  QLineEdit* EdtNumeroInicialInutilizacao = nullptr;
  QLineEdit* EdtNumeroFinalInutilizacao = nullptr;
  QLineEdit* EdtAnoInutilizacao = nullptr;
  QLineEdit* EdtJustificativaInutilizacao = nullptr;
  QCheckBox* ChkEnviarParaZeltInutilizacao = nullptr;
  QPushButton* BtnInutilizar = nullptr;
  QPlainTextEdit* MemoLogInutilizacao = nullptr;

  QComboBox* CbxAmbienteContingencia = nullptr;
  TOstrelCampoData* EdtDataInicioContingencia = nullptr;
  TOstrelCampoData* EdtDataFimContingencia = nullptr;
  QLineEdit* EdtChaveContingencia = nullptr;
  QPushButton* BtnTransmitirContingencia = nullptr;
  QPlainTextEdit* MemoLogContingencia = nullptr;

  QComboBox* CbxAmbienteERP = nullptr;
  QLineEdit* EdtBancoERP = nullptr;
  TOstrelCampoData* EdtDataInicioERP = nullptr;
  TOstrelCampoData* EdtDataFimERP = nullptr;
  QCheckBox* ChkEnviarParaZeltERP = nullptr;
  QPushButton* BtnImportarERP = nullptr;
  QPlainTextEdit* MemoLogERP = nullptr;
};

}  // namespace app
