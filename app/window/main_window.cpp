/*
 * Builds the fixed-size main window: a title, a company panel and six task tabs, each with its own
 * log memo. Every task and every database read goes through EmSegundoPlano. The work runs on its
 * own std::thread while a nested QEventLoop keeps the window live, the task controls are disabled,
 * and a timer shows what the work waits on. Log lines go to the running tab's memo through the
 * controller's log hook, posted to the GUI thread when a worker sends them. Failures come back as
 * exception_ptr and Protegido shows them. A close asked for during work is held back until the
 * work ends. Iniciar loads the companies once the window is on screen.
 */
#include "app/window/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/core/certificado.h"
#include "app/core/pastas.h"
#include "app/db/database.h"
#include "app/window/rules.h"
#include "app/window/version.h"
#include "app/window/widgets.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/pastas.h"
#include "base/peer_wait.h"
#include "base/system.h"
#include "base/text.h"

namespace app {

namespace {

// Fixed geometry in pixels. The company panel gets the height that the title and the tab pages
// leave over.
constexpr int kLarguraJanela = 1031;
constexpr int kAlturaJanela = 531;
constexpr int kAlturaTitulo = 49;
constexpr int kAlturaPaginas = 403;
constexpr int kLarguraEmpresa = 461;
// A wait of a task on a peer is told once it has lasted this long: the many short
// statements and requests of a task go by without a flicker.
constexpr std::chrono::milliseconds kEsperaAvisada{1000};
// How often the wait label is refreshed while work runs. It is shorter than kEsperaAvisada, so a
// wait is shown at most 250 ms after it passes one second.
constexpr std::chrono::milliseconds kEsperaConsultada{250};

const char* const kHintBaixarXml =
    "Exporta em .zip os XMLs do período (uma subpasta por série). Mostra o total autorizado e avisa se houver "
    "contingência pendente ou mensagem morta antes de baixar.";
const char* const kHintIntegrarZelt =
    "Reprocessa TODAS as notas autorizadas do período: consulta SEFAZ e ZELT nota a nota e importa as que faltarem. "
    "Mais lento; use quando não confiar no que já está no ZELT.";
const char* const kHintMensagensMortas =
    "Reprocessa só as notas cuja integração ao ZELT falhou e caiu na fila morta (nfce_mensagemcloud_morta).";
const char* const kHintConsultarZelt =
    "Consulta em lote o que já existe no ZELT, mostra quantas notas autorizadas localmente estão faltando lá e "
    "pergunta se quer importar. Mais rápido que Integrar Tudo.";
const char* const kHintDistribuicao =
    "Consulta a Distribuição DFe na SEFAZ (por NSU ou por chave de referência) para localizar uma nota específica.";
const char* const kHintInutilizar =
    "Inutiliza uma faixa de numeração na SEFAZ (numeração pulada/não usada) e, se marcado, envia a inutilização ao "
    "ZELT.";
const char* const kHintContingencia =
    "Resolve as notas em contingência pendente do período: consulta a SEFAZ, transmite se necessário, atualiza a "
    "base local e remove as mensagens mortas associadas.";
const char* const kHintImportarERP =
    "Compara o banco do ERP com a base local, importa as notas ausentes e, se marcado, envia-as ao ZELT.";

}  // namespace

TOstrelViewMain::TOstrelViewMain(std::shared_ptr<IOstrelDialogos> dialogos, QWidget* parent)
    : QWidget(parent), FDialogos(std::move(dialogos)) {
  // Whatever dialogs are given, or the Qt ones over this window, are always wrapped to open on
  // this window's thread. Work running in EmSegundoPlano calls them from its worker thread.
  if (!FDialogos) FDialogos = NewOstrelDialogosQt(this);
  FDialogos = NewOstrelDialogosNaJanela(this, std::move(FDialogos));
  CriarLayout();
  FEspera = new QTimer(this);
  FEspera->setInterval(kEsperaConsultada);
  QObject::connect(FEspera, &QTimer::timeout, this, [this] { MostrarEspera(); });
  FController = NewOstrelController();
  // Needs FController, so it comes after the controller is made. MemoLog is the log sink whenever
  // no task runs.
  ApontarLog(MemoLog);
  // Comes after CriarLayout, which creates the date fields it fills.
  IniciarDatas();
  EdtAnoInutilizacao->setText(QString::number(base::DecodeDateTime(base::Now()).year));
  // The companies come in Iniciar, with the window on screen.
  FEmpresas = std::make_unique<TOstrelListaEmpresas>();
  ConfigurarCaption();
  // Both tasks stay complete but out of the user's reach.
  PageUtilitario->setTabVisible(PageUtilitario->indexOf(TabDistribuicaoDFe), false);
  PageUtilitario->setTabVisible(PageUtilitario->indexOf(TabImportarERP), false);
}

TOstrelViewMain::~TOstrelViewMain() {
  // The hub dies with the controller, but the sink points at this window's memos.
  if (FController) FController->Components()->Log()->OnLog(nullptr);
}

void TOstrelViewMain::CriarLayout() {
  setFont(QFont(QStringLiteral("Segoe UI"), 12));
  setFixedSize(kLarguraJanela, kAlturaJanela);
  if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);

  auto* titulo = Nomeado(new QLabel(QStringLiteral("ZELT - Utilitário")), "PanelTitulo");
  QFont fonte_titulo = titulo->font();
  fonte_titulo.setItalic(true);
  titulo->setFont(fonte_titulo);
  titulo->setAlignment(Qt::AlignCenter);
  titulo->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  titulo->setFixedHeight(kAlturaTitulo);
  raiz->addWidget(titulo);

  auto* painel_empresa = Nomeado(new QWidget, "PanelEmpresa");
  // Example: 531 − 49 − 403 leaves 79 pixels for the company panel.
  painel_empresa->setFixedHeight(kAlturaJanela - kAlturaTitulo - kAlturaPaginas);
  auto* grade_empresa = new QGridLayout(painel_empresa);
  grade_empresa->setContentsMargins(8, 8, 8, 4);
  grade_empresa->setVerticalSpacing(2);
  EdtEmpresa = Nomeado(new QComboBox, "EdtEmpresa");
  EdtEmpresa->setFixedWidth(kLarguraEmpresa);
  auto* rotulo_empresa = new QLabel(QStringLiteral("Empresa"));
  rotulo_empresa->setBuddy(EdtEmpresa);
  LblCnpjEmpresa = Nomeado(new QLabel, "LblCnpjEmpresa");
  // What a running task waits for, on the right of the company: empty otherwise.
  // Above it, once the window was asked to close during a task, that it closes when
  // the task ends: hidden otherwise.
  LblFechamento = Nomeado(new QLabel, "LblFechamento");
  LblAguardando = Nomeado(new QLabel, "LblAguardando");
  // Both status labels wrap and align right in a smaller font; only the close notice is bold.
  for (QLabel* rotulo : {LblFechamento, LblAguardando}) {
    rotulo->setWordWrap(true);
    rotulo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont fonte = rotulo->font();
    fonte.setPointSize(9);
    fonte.setBold(rotulo == LblFechamento);
    rotulo->setFont(fonte);
  }
  LblFechamento->hide();
  auto* estado = new QVBoxLayout;
  estado->setSpacing(0);
  estado->addWidget(LblFechamento);
  estado->addWidget(LblAguardando, 1);
  grade_empresa->addWidget(rotulo_empresa, 0, 0);
  grade_empresa->addWidget(EdtEmpresa, 1, 0);
  grade_empresa->addWidget(LblCnpjEmpresa, 1, 1);
  // The status column spans rows 0 to 2 and takes all spare width, which pushes it to the window's
  // right edge.
  grade_empresa->addLayout(estado, 0, 2, 3, 1);
  grade_empresa->setColumnStretch(2, 1);
  grade_empresa->setRowStretch(2, 1);
  raiz->addWidget(painel_empresa);

  PageUtilitario = Nomeado(new QTabWidget, "PageUtilitario");
  PageUtilitario->setFixedHeight(kAlturaPaginas);
  PageUtilitario->addTab(CriarAbaDownload(), QStringLiteral("Baixar Xmls"));
  PageUtilitario->addTab(CriarAbaZelt(), QStringLiteral("Importar notas no ZELT"));
  PageUtilitario->addTab(CriarAbaDistribuicao(), QStringLiteral("Localizar Nota (Distribuição DFe)"));
  PageUtilitario->addTab(CriarAbaInutilizacao(), QStringLiteral("Inutilizar Numeração"));
  PageUtilitario->addTab(CriarAbaContingencia(), QStringLiteral("Transmitir Contingência"));
  PageUtilitario->addTab(CriarAbaERP(), QStringLiteral("Importar do ERP"));
  PageUtilitario->setCurrentIndex(0);
  raiz->addWidget(PageUtilitario);

  // Wrapped in Protegido, so an exception from the handler becomes an error box instead of
  // escaping into the Qt event loop.
  QObject::connect(EdtEmpresa, &QComboBox::currentIndexChanged, this,
                   [this] { Protegido([this] { EdtEmpresaChange(); }); });
  QObject::connect(CbxAmbienteDistribuicao, &QComboBox::currentIndexChanged, this,
                   [this] { Protegido([this] { AtualizarNSUInicial(); }); });
  const std::pair<QPushButton*, void (TOstrelViewMain::*)()> botoes[] = {
      {BtnBaixarXml, &TOstrelViewMain::BtnBaixarXmlClick},
      {BtnIntegrarZelt, &TOstrelViewMain::BtnIntegrarZeltClick},
      {BtnImportarMensagensMortas, &TOstrelViewMain::BtnImportarMensagensMortasClick},
      {BtnConsultarZelt, &TOstrelViewMain::BtnConsultarZeltClick},
      {BtnConsultarDistribuicaoDFe, &TOstrelViewMain::BtnConsultarDistribuicaoDFeClick},
      {BtnInutilizar, &TOstrelViewMain::BtnInutilizarClick},
      {BtnTransmitirContingencia, &TOstrelViewMain::BtnTransmitirContingenciaClick},
      {BtnImportarERP, &TOstrelViewMain::BtnImportarERPClick},
  };
  // The handler is copied into the capture by an init-capture, because C++17 lambdas cannot
  // capture structured bindings.
  for (const auto& [botao, handler] : botoes)
    QObject::connect(botao, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

QWidget* TOstrelViewMain::CriarAbaDownload() {
  auto* aba = Nomeado(new QWidget, "TabDownloadPeriodo");
  EdtDataInicio = NovaData("EdtDataInicio", "Data Início");
  EdtDataFim = NovaData("EdtDataFim", "Data Fim");
  BtnBaixarXml = NovoBotao("BtnBaixarXml", "Baixar Xml", kHintBaixarXml);

  PanelDownloadResumo = Nomeado(new QWidget, "PanelDownloadResumo");
  auto* resumo = new QVBoxLayout(PanelDownloadResumo);
  resumo->setContentsMargins(0, 0, 0, 0);
  LblTotalAutorizado = Nomeado(new QLabel, "LblTotalAutorizado");
  LblAvisoPendencias = Nomeado(new QLabel, "LblAvisoPendencias");
  LblAvisoPendencias->setWordWrap(true);
  resumo->addWidget(LblTotalAutorizado);
  resumo->addWidget(LblAvisoPendencias);
  PanelDownloadResumo->hide();
  LblTotalAutorizado->hide();
  LblAvisoPendencias->hide();

  MemoLog = NovoMemo("MemoLog");
  auto* coluna = NovaColuna(aba);
  coluna->addLayout(Linha({Campo(EdtDataInicio), Campo(EdtDataFim)}, {BtnBaixarXml}));
  coluna->addWidget(PanelDownloadResumo);
  coluna->addWidget(MemoLog, 1);
  return aba;
}

QWidget* TOstrelViewMain::CriarAbaZelt() {
  auto* aba = Nomeado(new QWidget, "TabImportarZelt");
  EdtDataInicioZelt = NovaData("EdtDataInicioZelt", "Data Início");
  EdtDataFimZelt = NovaData("EdtDataFimZelt", "Data Fim");
  BtnIntegrarZelt = NovoBotao("BtnIntegrarZelt", "Integrar Tudo", kHintIntegrarZelt);
  BtnImportarMensagensMortas =
      NovoBotao("BtnImportarMensagensMortas", "Importar mensagens mortas", kHintMensagensMortas);
  BtnConsultarZelt = NovoBotao("BtnConsultarZelt", "Consultar Faltantes", kHintConsultarZelt);
  MemoLogZelt = NovoMemo("MemoLogZelt");
  auto* coluna = NovaColuna(aba);
  coluna->addLayout(Linha({Campo(EdtDataInicioZelt), Campo(EdtDataFimZelt)},
                          {BtnIntegrarZelt, BtnImportarMensagensMortas, BtnConsultarZelt}));
  coluna->addWidget(MemoLogZelt, 1);
  return aba;
}

QWidget* TOstrelViewMain::CriarAbaDistribuicao() {
  // Kept as a member so the constructor can find this tab by indexOf and hide it.
  TabDistribuicaoDFe = Nomeado(new QWidget, "TabDistribuicaoDFe");
  CbxAmbienteDistribuicao = NovoAmbiente("CbxAmbienteDistribuicao");
  EdtSerieDistribuicao = NovoNumero("EdtSerieDistribuicao", "1");
  EdtNumeroNotaDistribuicao = NovoNumero("EdtNumeroNotaDistribuicao", "");
  EdtNSUInicialDistribuicao = NovoNumero("EdtNSUInicialDistribuicao", "0");
  EdtChaveReferenciaDistribuicao = NovoTexto("EdtChaveReferenciaDistribuicao", "", 44);
  BtnConsultarDistribuicaoDFe =
      NovoBotao("BtnConsultarDistribuicaoDFe", "Consultar Distribuição DFe", kHintDistribuicao);
  MemoLogDistribuicaoDFe = NovoMemo("MemoLogDistribuicaoDFe");
  auto* coluna = NovaColuna(TabDistribuicaoDFe);
  coluna->addLayout(Linha({Campo("Ambiente", CbxAmbienteDistribuicao), Campo("Série", EdtSerieDistribuicao),
                           Campo("Número", EdtNumeroNotaDistribuicao),
                           Campo("NSU Inicial", EdtNSUInicialDistribuicao)},
                          {}));
  coluna->addLayout(Linha(
      {Campo("Chave de Referência (nota já conhecida, opcional)", EdtChaveReferenciaDistribuicao, kLarguraChave)},
      {BtnConsultarDistribuicaoDFe}));
  coluna->addWidget(MemoLogDistribuicaoDFe, 1);
  return TabDistribuicaoDFe;
}

QWidget* TOstrelViewMain::CriarAbaInutilizacao() {
  auto* aba = Nomeado(new QWidget, "TabInutilizacao");
  CbxAmbienteInutilizacao = NovoAmbiente("CbxAmbienteInutilizacao");
  EdtSerieInutilizacao = NovoNumero("EdtSerieInutilizacao", "1");
  EdtNumeroInicialInutilizacao = NovoNumero("EdtNumeroInicialInutilizacao", "");
  EdtNumeroFinalInutilizacao = NovoNumero("EdtNumeroFinalInutilizacao", "");
  EdtAnoInutilizacao = NovoNumero("EdtAnoInutilizacao", "", 4);
  EdtJustificativaInutilizacao = NovoTexto("EdtJustificativaInutilizacao", "", 255);
  ChkEnviarParaZeltInutilizacao = NovaCaixa("ChkEnviarParaZeltInutilizacao", "Integrar numeração ao ZELT");
  BtnInutilizar = NovoBotao("BtnInutilizar", "Inutilizar Numeração", kHintInutilizar);
  MemoLogInutilizacao = NovoMemo("MemoLogInutilizacao");
  auto* coluna = NovaColuna(aba);
  coluna->addLayout(Linha({Campo("Ambiente", CbxAmbienteInutilizacao), Campo("Série", EdtSerieInutilizacao),
                           Campo("Número Inicial", EdtNumeroInicialInutilizacao),
                           Campo("Número Final", EdtNumeroFinalInutilizacao), Campo("Ano", EdtAnoInutilizacao)},
                          {}));
  coluna->addLayout(Linha({Campo("Justificativa (mín. 15)", EdtJustificativaInutilizacao, kLarguraChave)},
                          {ChkEnviarParaZeltInutilizacao, BtnInutilizar}));
  coluna->addWidget(MemoLogInutilizacao, 1);
  return aba;
}

QWidget* TOstrelViewMain::CriarAbaContingencia() {
  auto* aba = Nomeado(new QWidget, "TabTransmitirContingencia");
  CbxAmbienteContingencia = NovoAmbiente("CbxAmbienteContingencia");
  EdtDataInicioContingencia = NovaData("EdtDataInicioContingencia", "Data Início");
  EdtDataFimContingencia = NovaData("EdtDataFimContingencia", "Data Fim");
  EdtChaveContingencia = NovoTexto("EdtChaveContingencia", "", 44);
  BtnTransmitirContingencia =
      NovoBotao("BtnTransmitirContingencia", "Transmitir Contingência", kHintContingencia);
  MemoLogContingencia = NovoMemo("MemoLogContingencia");
  auto* coluna = NovaColuna(aba);
  coluna->addLayout(Linha({Campo("Ambiente", CbxAmbienteContingencia), Campo(EdtDataInicioContingencia),
                           Campo(EdtDataFimContingencia)},
                          {}));
  coluna->addLayout(Linha({Campo("Chave (opcional, filtra 1)", EdtChaveContingencia, kLarguraChave)},
                          {BtnTransmitirContingencia}));
  coluna->addWidget(MemoLogContingencia, 1);
  return aba;
}

QWidget* TOstrelViewMain::CriarAbaERP() {
  // Kept as a member so the constructor can find this tab by indexOf and hide it.
  TabImportarERP = Nomeado(new QWidget, "TabImportarERP");
  CbxAmbienteERP = NovoAmbiente("CbxAmbienteERP");
  EdtBancoERP = NovoTexto("EdtBancoERP", "TORVALHONET", 0);
  EdtDataInicioERP = NovaData("EdtDataInicioERP", "Data Início");
  EdtDataFimERP = NovaData("EdtDataFimERP", "Data Fim");
  ChkEnviarParaZeltERP = NovaCaixa("ChkEnviarParaZeltERP", "Integrar no ZELT após gravar na base local");
  BtnImportarERP = NovoBotao("BtnImportarERP", "Comparar e Importar", kHintImportarERP);
  MemoLogERP = NovoMemo("MemoLogERP");
  auto* coluna = NovaColuna(TabImportarERP);
  coluna->addLayout(Linha({Campo("Ambiente", CbxAmbienteERP), Campo("Banco do ERP", EdtBancoERP),
                           Campo(EdtDataInicioERP), Campo(EdtDataFimERP)},
                          {}));
  coluna->addLayout(Linha({}, {ChkEnviarParaZeltERP, BtnImportarERP}));
  coluna->addWidget(MemoLogERP, 1);
  return TabImportarERP;
}

// Example: on 15/03/2024, inicio_mes is 01/03/2024, each start field gets 01/02/2024 and each end
// field gets 29/02/2024.
void TOstrelViewMain::IniciarDatas() {
  // The previous month, counted from today.
  const auto hoje = base::DecodeDateTime(base::Now());
  const base::TDateTime inicio_mes = base::EncodeDate(hoje.year, hoje.month, 1);
  const base::TDateTime inicio = base::IncMonth(inicio_mes, -1);
  const base::TDateTime fim = base::IncDay(inicio_mes, -1);
  for (TOstrelCampoData* e : {EdtDataInicio, EdtDataInicioZelt, EdtDataInicioContingencia, EdtDataInicioERP})
    DefinirData(e, inicio);
  for (TOstrelCampoData* e : {EdtDataFim, EdtDataFimZelt, EdtDataFimContingencia, EdtDataFimERP}) DefinirData(e, fim);
}

// Must run after the window is shown. The company list is read in the background, so the user sees
// the window while it loads.
void TOstrelViewMain::Iniciar() {
  CarregarEmpresas();
  AtualizarNSUInicial();
}

void TOstrelViewMain::CarregarEmpresas() {
  std::unique_ptr<TOstrelListaEmpresas> empresas;
  const std::exception_ptr falha =
      EmSegundoPlano([&] { empresas = FController->DAO()->Empresa()->Listar(); }, kFechamentoAposListaDeEmpresas);
  // The program cannot go on without the list: its caller ends it with the message.
  if (falha) std::rethrow_exception(falha);
  // The list is replaced only after a successful read; on failure the rethrow above leaves the old
  // one.
  FEmpresas = std::move(empresas);
  {
    // Filling the box must not choose a company: that would run the certificate
    // check, and its prompt, before the user chose anything.
    const QSignalBlocker bloqueio(EdtEmpresa);
    EdtEmpresa->clear();
    for (int i = 0; i < FEmpresas->Count(); ++i)
      EdtEmpresa->addItem(QString::fromStdString(FEmpresas->Items(i)->Nome), i);
    // No company starts selected, so the user has to pick one before any company-dependent step
    // runs.
    EdtEmpresa->setCurrentIndex(-1);
  }
  // A close asked for during the read takes effect now, after the box is filled.
  FecharSeAdiado();
}

void TOstrelViewMain::ConfigurarCaption() {
  setWindowTitle(QString::fromStdString(LerInformacaoVersao("ProductName") + " " +
                                        LerInformacaoVersao("FileVersion")));
}

void TOstrelViewMain::EdtEmpresaChange() {
  // The box is disabled while anything waits; a change that still gets through
  // would run beside it.
  if (FTarefaEmCurso) return;
  // Cleared first, so a deselection or a failed check leaves no CNPJ from the company chosen
  // before.
  LblCnpjEmpresa->clear();
  if (!HaEmpresaSelecionada()) return;
  const TOstrelModeloEmpresa& empresa = EmpresaSelecionada();
  LblCnpjEmpresa->setText(QString::fromStdString(TextoCnpj(empresa.NumDocumento)));
  // The check reads the company from the database and the NSU its file: a server
  // that stops answering holds them for minutes, as it holds a task.
  const std::string id = empresa.Id;
  const TNFCeAmbiente ambiente = AmbienteDe(CbxAmbienteDistribuicao);
  std::string nsu;
  const std::exception_ptr falha = EmSegundoPlano(
      [&] {
        SelecionarEmpresa(id);
        nsu = NSUSalvo(id, ambiente);
      },
      kFechamentoAposVerificacaoDaEmpresa);
  // The NSU field changes only when the company check and the NSU read both finished without
  // raising.
  if (!falha) MostrarNSU(nsu);
  Concluir(falha);
}

bool TOstrelViewMain::HaEmpresaSelecionada() const {
  const QVariant indice = EdtEmpresa->currentData();
  // The item data is the index into FEmpresas given at addItem. Index -1 gives an invalid
  // QVariant, and the range check guards against an index from an older list.
  return indice.isValid() && indice.toInt() >= 0 && indice.toInt() < FEmpresas->Count();
}

const TOstrelModeloEmpresa& TOstrelViewMain::EmpresaSelecionada() const {
  if (!HaEmpresaSelecionada()) throw base::Exception("Selecione uma empresa antes de continuar.");
  return *FEmpresas->Items(EdtEmpresa->currentData().toInt());
}

void TOstrelViewMain::SelecionarEmpresa(const std::string& id_empresa) {
  // Database errors go to an error box and every other failure to an information box. Neither
  // propagates, so in EdtEmpresaChange the NSU read still follows a failed check.
  const std::string falhou = "Não foi possível verificar/configurar o certificado: ";
  try {
    VerificarCertificado(id_empresa);
  } catch (const db::EDatabaseError& e) {
    // The company could not be read: a failure, not a finding about its certificate.
    FDialogos->Erro(falhou + base::MensagemDaFalha(e));
  } catch (const std::exception& e) {
    FDialogos->Informar(falhou + base::MensagemDaFalha(e));
  }
}

void TOstrelViewMain::VerificarCertificado(const std::string& id_empresa) {
  const auto empresa = FController->DAO()->Empresa()->BuscarPorId(id_empresa);
  // An id no longer in the database leaves nothing to check.
  if (!empresa) return;
  const std::filesystem::path caminho = CaminhoCertificado(*empresa);
  // One that is there but that this account cannot read is told as such (raised),
  // never offered to be copied over.
  if (LerCertificado(caminho)) return;
  // Every account signs only with a certificate its own, the program folder's
  // owner's or root's: one a till user copied in would serve that account alone.
  const base::Partilha partilha = PartilhaDoPrograma();
  const uid_t eu = ::geteuid();
  // Example: with the program folders owned by uid 1000, an account with uid 1001 is told to ask
  // that owner, and no copy is offered. Root, the owner, or any account when ownership is unknown
  // gets the prompt below.
  if (partilha.Conhecida() && eu != 0 && eu != partilha.Referencia().st_uid) {
    const std::string dono = base::NomeDaConta(partilha.Referencia().st_uid);
    FDialogos->Informar(base::Format(
        "Certificado da empresa %s (CNPJ %s) não encontrado em:\r\n%s\r\n\r\n"
        "Um certificado copiado por esta conta (%s) serviria só a ela: as outras contas usam apenas o que %s (dono "
        "das pastas do programa) ou root copiou. Peça a %s que abra o programa, escolha esta empresa e copie o "
        "certificado.",
        {empresa->Nome, empresa->NumDocumento, caminho.string(), base::NomeDaConta(eu), dono, dono}));
    return;
  }
  // Cancelling either the question or the file picker returns without copying anything.
  if (!FDialogos->Confirmar(base::Format(
          "Certificado da empresa %s (CNPJ %s) não encontrado em:\r\n%s\r\n\r\n"
          "Deseja selecionar o arquivo do certificado (.pfx/.p12) agora?",
          {empresa->Nome, empresa->NumDocumento, caminho.string()})))
    return;
  const auto escolhido = FDialogos->EscolherCertificado();
  if (!escolhido) return;
  CopiarCertificado(*escolhido, caminho);
  FDialogos->Informar("Certificado configurado em " + caminho.string() + ".\r\n" +
                      "A senha usada será a que já está cadastrada em velmora_empresa.CertificadoSenha " +
                      "para esta empresa.");
}

void TOstrelViewMain::AtualizarNSUInicial() {
  // Also runs on changes of the environment box. It is skipped while work runs and when no company
  // is chosen.
  if (FTarefaEmCurso || !HaEmpresaSelecionada()) return;
  const std::string id = EmpresaSelecionada().Id;
  const TNFCeAmbiente ambiente = AmbienteDe(CbxAmbienteDistribuicao);
  std::string nsu;
  const std::exception_ptr falha = EmSegundoPlano([&] { nsu = NSUSalvo(id, ambiente); }, kFechamentoAposLeituraDoNSU);
  if (!falha) MostrarNSU(nsu);
  Concluir(falha);
}

std::string TOstrelViewMain::NSUSalvo(const std::string& id_empresa, TNFCeAmbiente ambiente) {
  auto servico = FController->Service()->ConsultaDistribuicaoDFe();
  // The service is pointed at the company and the environment before the saved NSU is read.
  servico->IdEmpresa(id_empresa).Ambiente(ambiente);
  return servico->NSUSalvo();
}

void TOstrelViewMain::MostrarNSU(const std::string& nsu) {
  const std::string texto = base::Trim(nsu);
  // A blank or missing NSU is shown as "0", the start of the range.
  EdtNSUInicialDistribuicao->setText(QString::fromStdString(texto.empty() ? "0" : texto));
}

void TOstrelViewMain::ExecutarTarefa(QPlainTextEdit* memo, const std::function<void()>& corpo) {
  // The buttons are disabled while a task runs; this catches whatever call still
  // gets through.
  if (FTarefaEmCurso) return;
  // The tab's memo is cleared and made the log sink for the task. EmSegundoPlano returns a failure
  // instead of raising it, so the sink always goes back to MemoLog afterwards.
  memo->clear();
  ApontarLog(memo);
  const std::exception_ptr falha = EmSegundoPlano(corpo, kFechamentoAdiado);
  ApontarLog(MemoLog);
  Concluir(falha);
}

std::exception_ptr TOstrelViewMain::EmSegundoPlano(const std::function<void()>& corpo, const char* fechamento) {
  FTarefaEmCurso = true;
  // The text closeEvent shows if the user asks to close during this run.
  FFechamento = fechamento;
  // Disabling the control that has the keyboard sends it to the next one: a user
  // choosing a company with the arrow keys would find the next key in another
  // control. It is given back at the end, unless the user took it elsewhere.
  const QPointer<QWidget> foco = focusWidget();
  BloquearTarefas(true);
  const QPointer<QWidget> foco_movido = focusWidget();
  // From here MostrarEspera runs every kEsperaConsultada until the work ends.
  FEspera->start();
  // `corpo` runs on a thread of its own while this one handles the window's events;
  // the end comes queued behind every line and request it sent.
  std::exception_ptr falha;
  bool terminou = false;
  QEventLoop laco;
  // The worker captures locals by reference. They stay valid because join runs before this
  // function returns.
  std::thread tarefa([&] {
    try {
      corpo();
    } catch (...) {
      falha = std::current_exception();
    }
    QMetaObject::invokeMethod(
        &laco,
        [&] {
          // Set only by the queued call, so the loop below can tell that the worker's end has
          // arrived even when laco was stopped early.
          terminou = true;
          laco.quit();
        },
        Qt::QueuedConnection);
  });
  laco.exec();
  // An application told to quit ends every event loop at once, this one included:
  // the work still runs to its end, and the window with it.
  while (!terminou) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // By now the worker has posted its end; join waits for the few instructions left after that
  // post.
  tarefa.join();
  FEspera->stop();
  LblAguardando->clear();
  BloquearTarefas(false);
  FTarefaEmCurso = false;
  // Example: the company box had focus, and disabling it sent focus to the tab widget. If focus is
  // still on the tab widget and the box is enabled again, it gets focus back.
  if (foco && foco != foco_movido && focusWidget() == foco_movido && foco->isEnabled())
    foco->setFocus(Qt::OtherFocusReason);
  return falha;
}

void TOstrelViewMain::Concluir(const std::exception_ptr& falha) {
  // The error box is shown before any close held back, so the user reads the failure before the
  // window goes.
  if (falha) Protegido([&] { std::rethrow_exception(falha); });
  FecharSeAdiado();
}

void TOstrelViewMain::FecharSeAdiado() {
  if (!FFecharAoTerminar) return;
  // Cleared before close(), and FTarefaEmCurso is already false, so closeEvent accepts this close.
  FFecharAoTerminar = false;
  LblFechamento->hide();
  close();
}

void TOstrelViewMain::MostrarEspera() {
  const auto espera = base::CurrentPeerWait();
  // Example: a wait begun 400 ms ago clears the label; one begun 1.2 s ago shows its text.
  if (!espera || std::chrono::steady_clock::now() - espera->since < kEsperaAvisada) {
    LblAguardando->clear();
    return;
  }
  LblAguardando->setText(QString::fromStdString(base::PeerWaitText(*espera)));
}

void TOstrelViewMain::BloquearTarefas(bool bloquear) {
  // The tasks share the company, the dead-letter table choice and the cloud
  // environment: one at a time.
  for (QPushButton* b : {BtnBaixarXml, BtnConsultarDistribuicaoDFe, BtnInutilizar, BtnTransmitirContingencia,
                         BtnImportarERP})
    b->setEnabled(!bloquear);
  BloquearBotoesZelt(bloquear);
  EdtEmpresa->setEnabled(!bloquear);
  // Its change sets the company and environment of the facade's DF-e lookup, which
  // a running lookup still reads when it stores the NSU it reached.
  CbxAmbienteDistribuicao->setEnabled(!bloquear);
}

void TOstrelViewMain::BloquearBotoesZelt(bool bloquear) {
  for (QPushButton* b : {BtnIntegrarZelt, BtnImportarMensagensMortas, BtnConsultarZelt}) b->setEnabled(!bloquear);
}

void TOstrelViewMain::ApontarLog(QPlainTextEdit* memo) {
  // Replaces any previous sink. The memo pointer is captured by value, so lines go to whichever
  // memo was current when the sink was set.
  FController->Components()->Log()->OnLog([memo](const std::string& texto) {
    const QString linha = QString::fromStdString(texto);
    // Widgets are touched only from their own thread. A line from the GUI thread is appended
    // directly, and a line from a worker is queued to the memo's thread.
    if (QThread::currentThread() == memo->thread()) {
      memo->appendPlainText(linha);
      return;
    }
    // Posted events reach the window's thread in the order they were posted, the
    // end of the task behind them.
    QMetaObject::invokeMethod(memo, [memo, linha] { memo->appendPlainText(linha); }, Qt::QueuedConnection);
  });
}

void TOstrelViewMain::Protegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const std::exception& e) {
    FDialogos->Erro(base::MensagemDaFalha(e));
  } catch (...) {
    FDialogos->Erro("Erro desconhecido.");
  }
}

// Goes to whichever memo ApontarLog last set: a task's memo while it runs, MemoLog otherwise.
void TOstrelViewMain::Log(const std::string& texto) { FController->Components()->Log()->Log(texto); }

void TOstrelViewMain::closeEvent(QCloseEvent* event) {
  if (FTarefaEmCurso) {
    // A task, or a read the window waits for, cannot be stopped halfway: the close
    // waits for its end, and the window says so at once.
    FFecharAoTerminar = true;
    LblFechamento->setText(QString::fromUtf8(FFechamento));
    LblFechamento->show();
    // Ignoring the event keeps the window open. FecharSeAdiado closes it when Concluir or
    // CarregarEmpresas runs after the work ends.
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace app
