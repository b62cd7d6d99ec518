// The button handlers of the main window: each validates its inputs, asks what it
// must ask, sets the facade's service through its chained setters (company first)
// and runs it, then shows the result, inside the task frame of ExecutarTarefa. The
// services are the facade's kept objects: an input a handler does not set keeps
// the value of the previous run. The task runs on a thread of its own: what it
// reads from the window and shows in it goes through NaJanela, in the order the
// task has always read, checked and shown it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

#include "app/core/settings.h"
#include "app/window/main_window.h"
#include "app/window/na_janela.h"
#include "app/window/rules.h"
#include "app/window/widgets.h"
#include "base/format.h"

namespace app {
namespace {

// The tasks that count first: above 0, `pergunta` (filled with the count) decides
// whether `segunda` runs; at 0 the user is told `nada`.
void SegundaEtapa(IOstrelDialogos& dialogos, int quantidade, const char* pergunta, const char* nada,
                  const std::function<void()>& segunda) {
  // A count of zero or below shows `nada`, and the second step is never called.
  if (quantidade > 0) {
    // base::Format fills the %d in `pergunta` with the count. When the user declines, nothing else
    // is shown.
    if (dialogos.Confirmar(base::Format(pergunta, {quantidade}))) segunda();
  } else {
    dialogos.Informar(nada);
  }
}

// The company and the period a task was given, read on the window's thread.
struct EmpresaPeriodo {
  std::string empresa;
  base::TDateTime inicio = 0, fim = 0;
};

}  // namespace

// Downloads the period's XMLs into a zip in a folder the user picks. It clears the previous
// summary, checks a period of at most 31 days, warns about pending contingency notes and dead
// messages, asks for the folder, runs the service, then shows the authorized total.
void TOstrelViewMain::BtnBaixarXmlClick() {
  ExecutarTarefa(MemoLog, [this] {
    const EmpresaPeriodo e = NaJanela(this, [this] {
      // The previous run's total and warning are cleared first, so nothing stale stays on screen
      // if this run stops early.
      LblTotalAutorizado->clear();
      LblAvisoPendencias->clear();
      PanelDownloadResumo->hide();
      const base::TDateTime inicio = LerData(EdtDataInicio);
      const base::TDateTime fim = LerData(EdtDataFim);
      ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 1 mês.");
      return EmpresaPeriodo{EmpresaSelecionada().Id, inicio, fim};
    });

    auto servico = FController->Service()->DownloadXml();
    servico->IdEmpresa(e.empresa).DataInicio(e.inicio).DataFim(e.fim);
    // Both counts come from the service after its company and period are set, so they belong to
    // this run's inputs.
    const int pendentes = servico->QuantidadePendentesContingencia();
    const int mortas = servico->QuantidadeMensagensMortas();
    if (pendentes > 0 || mortas > 0) {
      NaJanela(this, [&] {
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
      });
      // Declining ends the task before the folder picker; the warning label stays shown.
      if (!FDialogos->ConfirmarAviso(base::Format(
              "Esta empresa tem %d nota(s) em contingência pendente e %d mensagem(ns) morta(s). É recomendado "
              "resolver essas pendências antes de baixar os XMLs, pois os totais podem não bater com outros "
              "relatórios.\r\n\r\nBaixar mesmo assim?",
              {pendentes, mortas})))
        return;
    }

    // FUltimaPastaExportacao is updated only after Executar returns, so a failed export keeps the
    // previous start folder.
    const auto pasta = FDialogos->EscolherPasta(PastaInicialDaExportacao(FUltimaPastaExportacao));
    // A cancelled picker ends the task without a message.
    if (!pasta) return;
    // Checked before Executar, so a folder this account cannot write in is refused before the
    // service reads anything.
    ConferirPastaDaExportacao(*pasta);
    // The zip is <pasta>/<start>_a_<end>.zip, with both dates written as yyyymmdd.
    servico->FileName(NomeArquivoZip(*pasta, e.inicio, e.fim).string()).Executar();
    FUltimaPastaExportacao = *pasta;

    // The total and count are read and formatted off the window's thread; only the finished text
    // goes into NaJanela.
    const std::string total =
        base::Format("Total autorizado no período: R$ %s (%d nota(s) autorizada(s))",
                     {FormatarValor(servico->ValorTotalAutorizadas()), servico->QuantidadeAutorizadas()});
    NaJanela(this, [&] {
      LblTotalAutorizado->setText(QString::fromStdString(total));
      PanelDownloadResumo->show();
      // After a successful download the warning is hidden, leaving only the total on the panel.
      LblAvisoPendencias->hide();
      LblTotalAutorizado->show();
    });
    FDialogos->Informar("Arquivo salvo com sucesso.");
  });
}

void TOstrelViewMain::BtnIntegrarZeltClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    const EmpresaPeriodo e = NaJanela(this, [this] {
      const base::TDateTime inicio = LerData(EdtDataInicioZelt);
      const base::TDateTime fim = LerData(EdtDataFimZelt);
      // No length limit here, but a period that ends before it starts holds nothing.
      ValidarOrdemPeriodo(inicio, fim);
      return EmpresaPeriodo{EmpresaSelecionada().Id, inicio, fim};
    });
    // Only company and dates are set. IntegrarTudo then works with whatever else this service kept
    // from earlier runs.
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(e.empresa).DataInicio(e.inicio).DataFim(e.fim);
    servico->IntegrarTudo();
  });
}

void TOstrelViewMain::BtnImportarMensagensMortasClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    // Only the company: the service keeps the dates of its last run.
    const std::string empresa = NaJanela(this, [this] { return EmpresaSelecionada().Id; });
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(empresa);
    servico->MensagensMortas();
  });
}

void TOstrelViewMain::BtnConsultarZeltClick() {
  ExecutarTarefa(MemoLogZelt, [this] {
    const EmpresaPeriodo e = NaJanela(this, [this] {
      const base::TDateTime inicio = LerData(EdtDataInicioZelt);
      const base::TDateTime fim = LerData(EdtDataFimZelt);
      ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 31 dias.");
      return EmpresaPeriodo{EmpresaSelecionada().Id, inicio, fim};
    });
    auto servico = FController->Service()->ImportarNotasZelt();
    servico->IdEmpresa(e.empresa).DataInicio(e.inicio).DataFim(e.fim);
    // servico is captured by reference; SegundaEtapa calls the lambda before it returns, while
    // servico is still alive. A positive count asks before ImportarFaltantes runs.
    SegundaEtapa(*FDialogos, servico->ConsultarFaltantes(),
                 "%d nota(s) não importada(s) no ZELT. Deseja importar agora?",
                 "Todas as notas do período já estão importadas no ZELT.", [&servico] { servico->ImportarFaltantes(); });
  });
}

void TOstrelViewMain::BtnConsultarDistribuicaoDFeClick() {
  ExecutarTarefa(MemoLogDistribuicaoDFe, [this] {
    // A local type, because EmpresaPeriodo has no room for the environment, series, number, NSU
    // and key.
    struct Entrada {
      std::string empresa;
      TNFCeAmbiente ambiente;
      int serie, numero;
      std::string nsu, chave;
    };
    const Entrada e = NaJanela(this, [this] {
      // All six inputs are read in one window call. Inteiro turns a series or number that is not
      // an integer into 0.
      return Entrada{EmpresaSelecionada().Id,          AmbienteDe(CbxAmbienteDistribuicao),
                     Inteiro(EdtSerieDistribuicao),   Inteiro(EdtNumeroNotaDistribuicao),
                     Texto(EdtNSUInicialDistribuicao), Texto(EdtChaveReferenciaDistribuicao)};
    });
    auto servico = FController->Service()->ConsultaDistribuicaoDFe();
    servico->IdEmpresa(e.empresa)
        .Ambiente(e.ambiente)
        .Serie(e.serie)
        .NumeroNota(e.numero)
        .NSUInicial(e.nsu)
        .ChaveReferencia(e.chave);
    servico->Executar();
    // The next click goes on from where this one stopped.
    const std::string ultimo = servico->UltimoNSU();
    NaJanela(this, [&] {
      EdtNSUInicialDistribuicao->setText(QString::fromStdString(ultimo));
      EdtChaveReferenciaDistribuicao->clear();
    });
  });
}

void TOstrelViewMain::BtnInutilizarClick() {
  // The confirmation below runs before ExecutarTarefa, so a click while another task runs is
  // dropped here, before any dialog is shown.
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
    // Only the range is captured. The other inputs are read again inside the task through
    // NaJanela, after the confirmation.
    ExecutarTarefa(MemoLogInutilizacao, [this, inicial, final_] {
      auto servico = FController->Service()->InutilizarNumeracao();
      NaJanela(this, [&] {
        // The heading and the setters share one window call, so the company and environment logged
        // are the ones sent.
        Log(base::Format("=== Inutilizar Numeração | empresa %s | ambiente %s ===",
                         {EmpresaSelecionada().Nome, Texto(CbxAmbienteInutilizacao)}));
        servico->IdEmpresa(EmpresaSelecionada().Id)
            .Ambiente(AmbienteDe(CbxAmbienteInutilizacao))
            .Serie(Texto(EdtSerieInutilizacao))
            .NumeroInicial(inicial)
            .NumeroFinal(final_)
            .Ano(Inteiro(EdtAnoInutilizacao))
            .Justificativa(Texto(EdtJustificativaInutilizacao))
            .EnviarParaZelt(ChkEnviarParaZeltInutilizacao->isChecked());
      });
      // Executar runs on the task's thread, after every input has been set on the window's thread.
      servico->Executar();
    });
  });
}

void TOstrelViewMain::BtnTransmitirContingenciaClick() {
  ExecutarTarefa(MemoLogContingencia, [this] {
    auto servico = FController->Service()->TransmitirContingencia();
    NaJanela(this, [&] {
      Log(base::Format("=== Transmitir Contingência | empresa %s | ambiente %s ===",
                       {EmpresaSelecionada().Nome, Texto(CbxAmbienteContingencia)}));
      const base::TDateTime inicio = LerData(EdtDataInicioContingencia);
      const base::TDateTime fim = LerData(EdtDataFimContingencia);
      // The heading is logged before this check, so a refused period still leaves its heading in
      // the log.
      ValidarPeriodo(inicio, fim, 31, "Período não pode ser maior que 31 dias.");
      servico->IdEmpresa(EmpresaSelecionada().Id)
          .Ambiente(AmbienteDe(CbxAmbienteContingencia))
          .DataInicio(inicio)
          .DataFim(fim)
          .ChaveEletronica(Texto(EdtChaveContingencia));
    });
    // CarregarPendentes returns the count of pending notes; Executar transmits only after the user
    // agrees.
    SegundaEtapa(*FDialogos, servico->CarregarPendentes(),
                 "%d nota(s) de contingência pendente(s).\r\nTransmitir agora, mesmo as que já passaram do prazo?",
                 "Nenhuma nota de contingência pendente no período.", [&servico] { servico->Executar(); });
  });
}

void TOstrelViewMain::BtnImportarERPClick() {
  ExecutarTarefa(MemoLogERP, [this] {
    auto servico = FController->Service()->ImportarNotasERP();
    NaJanela(this, [&] {
      Log(base::Format("=== Importar do ERP | empresa %s | ambiente %s | banco %s ===",
                       {EmpresaSelecionada().Nome, Texto(CbxAmbienteERP), Texto(EdtBancoERP)}));
      const base::TDateTime inicio = LerData(EdtDataInicioERP);
      const base::TDateTime fim = LerData(EdtDataFimERP);
      // The ERP import allows up to 366 whole days, against 31 for the other tasks.
      ValidarPeriodo(inicio, fim, 366, "Período não pode ser maior que 1 ano.");
      servico->IdEmpresa(EmpresaSelecionada().Id)
          .Ambiente(AmbienteDe(CbxAmbienteERP))
          .BancoERP(Texto(EdtBancoERP))
          .DataInicio(inicio)
          .DataFim(fim)
          .EnviarParaZelt(ChkEnviarParaZeltERP->isChecked());
    });
    // Comparar returns how many ERP notes are missing from the local base; Importar runs only
    // after confirmation.
    SegundaEtapa(*FDialogos, servico->Comparar(), "%d nota(s) do ERP não estão na base local.\r\nImportar agora?",
                 "Nenhuma divergência: todas as notas do ERP já estão na base local.",
                 [&servico] { servico->Importar(); });
  });
}

}  // namespace app
