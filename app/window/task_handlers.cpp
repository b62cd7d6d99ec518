// The button handlers of the main window: each validates its inputs, asks what it
// must ask, sets the facade's service through its chained setters (company first)
// and runs it, then shows the result, inside the task frame of ExecutarTarefa. The
// services are the facade's kept objects: an input a handler does not set keeps
// the value of the previous run.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

#include "app/core/settings.h"
#include "app/window/main_window.h"
#include "app/window/rules.h"
#include "app/window/widgets.h"
#include "base/format.h"

namespace app {
namespace {

// The tasks that count first: above 0, `pergunta` (filled with the count) decides
// whether `segunda` runs; at 0 the user is told `nada`.
void SegundaEtapa(IOstrelDialogos& dialogos, int quantidade, const char* pergunta, const char* nada,
                  const std::function<void()>& segunda) {
  if (quantidade > 0) {
    if (dialogos.Confirmar(base::Format(pergunta, {quantidade}))) segunda();
  } else {
    dialogos.Informar(nada);
  }
}

}  // namespace

void TOstrelViewMain::BtnBaixarXmlClick() {
  ExecutarTarefa(MemoLog, [this] {
    LblTotalAutorizado->clear();
    LblAvisoPendencias->clear();
    PanelDownloadResumo->hide();
    const base::TDateTime inicio = LerData(EdtDataInicio);
    const base::TDateTime fim = LerData(EdtDataFim);
    ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 1 mês.");

    auto servico = FController->Service()->DownloadXml();
    servico->IdEmpresa(EmpresaSelecionada().Id).DataInicio(inicio).DataFim(fim);
    const int pendentes = servico->QuantidadePendentesContingencia();
    const int mortas = servico->QuantidadeMensagensMortas();
    if (pendentes > 0 || mortas > 0) {
      QPalette cores = LblAvisoPendencias->palette();
      cores.setColor(QPalette::WindowText, Qt::darkRed);
      LblAvisoPendencias->setPalette(cores);
      LblAvisoPendencias->setText(QString::fromStdString(base::Format(
          "Atenção: %d nota(s) em contingência pendente e %d mensagem(ns) morta(s) para esta empresa.\n"
          "Recomendado resolver (abas Transmitir Contingência / Importar Mensagens Mortas) antes de usar este XML "
          "para conciliação.",
          {pendentes, mortas})));
      PanelDownloadResumo->show();
      LblAvisoPendencias->show();
      if (!FDialogos->ConfirmarAviso(base::Format(
              "Esta empresa tem %d nota(s) em contingência pendente e %d mensagem(ns) morta(s). É recomendado "
              "resolver essas pendências antes de baixar os XMLs, pois os totais podem não bater com outros "
              "relatórios.\r\n\r\nBaixar mesmo assim?",
              {pendentes, mortas})))
        return;
    }

    const auto pasta = FDialogos->EscolherPasta(TOstrelResources::GetInstance().AppPath());
    if (!pasta) return;
    servico->FileName(NomeArquivoZip(*pasta, inicio, fim).string()).Executar();

    LblTotalAutorizado->setText(QString::fromStdString(
        base::Format("Total autorizado no período: R$ %s (%d nota(s) autorizada(s))",
                     {FormatarValor(servico->ValorTotalAutorizadas()), servico->QuantidadeAutorizadas()})));
    PanelDownloadResumo->show();
    LblAvisoPendencias->hide();
    LblTotalAutorizado->show();
    FDialogos->Informar("Arquivo salvo com sucesso.");
  });
}

void TOstrelViewMain::BtnIntegrarZeltClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    const base::TDateTime inicio = LerData(EdtDataInicioZelt);
    const base::TDateTime fim = LerData(EdtDataFimZelt);
    // No length limit here, but a period that ends before it starts holds nothing.
    ValidarOrdemPeriodo(inicio, fim);
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(EmpresaSelecionada().Id).DataInicio(inicio).DataFim(fim);
    servico->IntegrarTudo();
  });
}

void TOstrelViewMain::BtnImportarMensagensMortasClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    // Only the company: the service keeps the dates of its last run.
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(EmpresaSelecionada().Id);
    servico->MensagensMortas();
  });
}

void TOstrelViewMain::BtnConsultarZeltClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    const base::TDateTime inicio = LerData(EdtDataInicioZelt);
    const base::TDateTime fim = LerData(EdtDataFimZelt);
    ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 31 dias.");
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(EmpresaSelecionada().Id).DataInicio(inicio).DataFim(fim);
    SegundaEtapa(*FDialogos, servico->ConsultarFaltantes(),
                 "%d nota(s) não importada(s) no ZELT. Deseja importar agora?",
                 "Todas as notas do período já estão importadas no ZELT.", [&servico] { servico->ImportarFaltantes(); });
  });
}

void TOstrelViewMain::BtnConsultarDistribuicaoDFeClick() {
  ExecutarTarefa(MemoLogDistribuicaoDFe, [this] {
    auto servico = FController->Service()->ConsultaDistribuicaoDFe();
    servico->IdEmpresa(EmpresaSelecionada().Id)
        .Ambiente(AmbienteDe(CbxAmbienteDistribuicao))
        .Serie(Inteiro(EdtSerieDistribuicao))
        .NumeroNota(Inteiro(EdtNumeroNotaDistribuicao))
        .NSUInicial(Texto(EdtNSUInicialDistribuicao))
        .ChaveReferencia(Texto(EdtChaveReferenciaDistribuicao));
    servico->Executar();
    // The next click goes on from where this one stopped.
    EdtNSUInicialDistribuicao->setText(QString::fromStdString(servico->UltimoNSU()));
    EdtChaveReferenciaDistribuicao->clear();
  });
}

void TOstrelViewMain::BtnInutilizarClick() {
  if (FTarefaEmCurso) return;
  Protegido([this] {
    MemoLogInutilizacao->clear();
    const int inicial = Inteiro(EdtNumeroInicialInutilizacao);
    const int final_ = Inteiro(EdtNumeroFinalInutilizacao);
    // Asked before anything is disabled or logged: No leaves the tab as it was.
    if (!FDialogos->ConfirmarAviso(base::Format(
            "Inutilizar a série %s, números %d a %d, em %s?\r\nA numeração não poderá mais ser usada.",
            {Texto(EdtSerieInutilizacao), inicial, final_, Texto(CbxAmbienteInutilizacao)})))
      return;
    ExecutarTarefa(MemoLogInutilizacao, [this, inicial, final_] {
      Log(base::Format("=== Inutilizar Numeração | empresa %s | ambiente %s ===",
                       {EmpresaSelecionada().Nome, Texto(CbxAmbienteInutilizacao)}));
      auto servico = FController->Service()->InutilizarNumeracao();
      servico->IdEmpresa(EmpresaSelecionada().Id)
          .Ambiente(AmbienteDe(CbxAmbienteInutilizacao))
          .Serie(Texto(EdtSerieInutilizacao))
          .NumeroInicial(inicial)
          .NumeroFinal(final_)
          .Ano(Inteiro(EdtAnoInutilizacao))
          .Justificativa(Texto(EdtJustificativaInutilizacao))
          .EnviarParaZelt(ChkEnviarParaZeltInutilizacao->isChecked());
      servico->Executar();
    });
  });
}

void TOstrelViewMain::BtnTransmitirContingenciaClick() {
  ExecutarTarefa(MemoLogContingencia, [this] {
    Log(base::Format("=== Transmitir Contingência | empresa %s | ambiente %s ===",
                     {EmpresaSelecionada().Nome, Texto(CbxAmbienteContingencia)}));
    const base::TDateTime inicio = LerData(EdtDataInicioContingencia);
    const base::TDateTime fim = LerData(EdtDataFimContingencia);
    ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 31 dias.");
    auto servico = FController->Service()->TransmitirContingencia();
    servico->IdEmpresa(EmpresaSelecionada().Id)
        .Ambiente(AmbienteDe(CbxAmbienteContingencia))
        .DataInicio(inicio)
        .DataFim(fim)
        .ChaveEletronica(Texto(EdtChaveContingencia));
    SegundaEtapa(*FDialogos, servico->CarregarPendentes(),
                 "%d nota(s) de contingência pendente(s).\r\nTransmitir agora, mesmo as que já passaram do prazo?",
                 "Nenhuma nota de contingência pendente no período.", [&servico] { servico->Executar(); });
  });
}

void TOstrelViewMain::BtnImportarERPClick() {
  ExecutarTarefa(MemoLogERP, [this] {
    Log(base::Format("=== Importar do ERP | empresa %s | ambiente %s | banco %s ===",
                     {EmpresaSelecionada().Nome, Texto(CbxAmbienteERP), Texto(EdtBancoERP)}));
    const base::TDateTime inicio = LerData(EdtDataInicioERP);
    const base::TDateTime fim = LerData(EdtDataFimERP);
    ValidarPeriodo(inicio, fim, 366, "Período não pode ser maior que 1 ano.");
    auto servico = FController->Service()->ImportarNotasERP();
    servico->IdEmpresa(EmpresaSelecionada().Id)
        .Ambiente(AmbienteDe(CbxAmbienteERP))
        .BancoERP(Texto(EdtBancoERP))
        .DataInicio(inicio)
        .DataFim(fim)
        .EnviarParaZelt(ChkEnviarParaZeltERP->isChecked());
    SegundaEtapa(*FDialogos, servico->Comparar(), "%d nota(s) do ERP não estão na base local.\r\nImportar agora?",
                 "Nenhuma divergência: todas as notas do ERP já estão na base local.",
                 [&servico] { servico->Importar(); });
  });
}

}  // namespace app
