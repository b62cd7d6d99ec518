/*
 * Brings the local notes named by one of three sources into the cloud service. Each public entry
 * point runs a one-command invoker that fills the shared note list, and Importar then prepares an
 * emitter per environment found in that list and walks the notes through TLacoDeNotas with the
 * per-note processor. Commands hold a reference to the service and reach its state only through
 * the IOstrelServiceImportarNotasZelt accessors, so the service must outlive them. The list must
 * be loaded before Importar runs, since the emitters to prepare are read from it, and it is not
 * cleared afterwards.
 */
#include "app/services/importar_notas_zelt.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/services/emissor/preparar_emissor.h"
#include "app/services/importar_notas_zelt_nota.h"
#include "app/services/tarefa.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"
#include "cloud/clients/nfce.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/rest.h"

namespace app {
namespace {

// Slept before every note, the first included, so a run of 100 notes spends at least 100 seconds
// waiting, whatever the notes' outcome.
constexpr int kEsperaEntreNotasMs = 1000;

class IComando {
 public:
  virtual ~IComando() = default;
  virtual std::string ClassName() const = 0;
  virtual void Execute() = 0;
};

// Runs its commands in the order they were added, logging each command's name before it runs; a
// command that throws stops the ones after it, and the exception reaches the entry point's caller.
class TOstrelServiceImportarNotasZeltInvoker {
 public:
  explicit TOstrelServiceImportarNotasZeltInvoker(IOstrelServiceImportarNotasZelt& parent) : FParent(parent) {}
  TOstrelServiceImportarNotasZeltInvoker& Add(std::unique_ptr<IComando> comando) {
    FCommands.push_back(std::move(comando));
    return *this;
  }
  void Execute() {
    for (const auto& comando : FCommands) {
      FParent.Components()->Log()->Log("Executando Command %s.", {comando->ClassName()});
      comando->Execute();
    }
  }

 private:
  IOstrelServiceImportarNotasZelt& FParent;
  std::vector<std::unique_ptr<IComando>> FCommands;
};

// The period's notes come from ListarAutorizadasContingencia; AdicionarNotas moves them in and
// empties the DAO's list.
class TOstrelServiceImportarNotasZeltCommandCarregarNotas final : public IComando {
 public:
  explicit TOstrelServiceImportarNotasZeltCommandCarregarNotas(IOstrelServiceImportarNotasZelt& parent)
      : FParent(parent) {}
  std::string ClassName() const override { return "TOstrelServiceImportarNotasZeltCommandCarregarNotas"; }
  void Execute() override {
    FParent.Notas().Clear();
    auto notas = FParent.DAO()->IdEmpresa(FParent.IdEmpresa()).NotaEletronica()->ListarAutorizadasContingencia(
        FParent.DataInicio(), FParent.DataFim());
    FParent.AdicionarNotas(*notas, "nfce_notaeletronica");
  }

 private:
  IOstrelServiceImportarNotasZelt& FParent;
};

class TOstrelServiceImportarNotasZeltCommandCarregarNotasMensagensMortas final : public IComando {
 public:
  explicit TOstrelServiceImportarNotasZeltCommandCarregarNotasMensagensMortas(IOstrelServiceImportarNotasZelt& parent)
      : FParent(parent) {}
  std::string ClassName() const override {
    return "TOstrelServiceImportarNotasZeltCommandCarregarNotasMensagensMortas";
  }
  // Unlike the other loaders, no period is passed: every tmCloud dead letter of the company is
  // loaded, whatever the dates set on the service.
  void Execute() override {
    FParent.Notas().Clear();
    auto mortas = FParent.DAO()->IdEmpresa(FParent.IdEmpresa()).MensagemMorta();
    auto notas = mortas->Tipo(TOstrelTipoMensagem::tmCloud).Listar();
    FParent.AdicionarNotas(*notas, "nfce_mensagemcloud_morta");
  }

 private:
  IOstrelServiceImportarNotasZelt& FParent;
};

// The environments of the loaded notes, in the order they first appear.
std::vector<TNFCeAmbiente> Ambientes(const TOstrelListaNotas& notas) {
  std::vector<TNFCeAmbiente> ambientes;
  // A linear search is enough, since the result never holds more entries than there are
  // environments; notes in homologação, produção, homologação give {homologação, produção}.
  for (const auto& nota : notas)
    if (std::find(ambientes.begin(), ambientes.end(), nota->Ambiente) == ambientes.end())
      ambientes.push_back(nota->Ambiente);
  return ambientes;
}

class TOstrelServiceImportarNotasZeltCommandConsultarNotasNaZelt final : public IComando {
 public:
  explicit TOstrelServiceImportarNotasZeltCommandConsultarNotasNaZelt(IOstrelServiceImportarNotasZelt& parent)
      : FParent(parent) {}
  std::string ClassName() const override { return "TOstrelServiceImportarNotasZeltCommandConsultarNotasNaZelt"; }
  // One cloud listing per environment found among the local notes, not one per note. All keys go
  // into one set, so a key listed in any environment counts as present. An empty local list
  // returns before the cloud service is asked at all.
  void Execute() override {
    IOstrelComponentsLog& log = *FParent.Components()->Log();
    FParent.Notas().Clear();
    auto locais = FParent.DAO()->IdEmpresa(FParent.IdEmpresa()).NotaEletronica()->ListarAutorizadas(
        FParent.DataInicio(), FParent.DataFim());
    log.Log("%d notas autorizadas encontradas localmente no período.", {locais->Count()});
    if (locais->Empty()) return;
    std::set<std::string> na_zelt;
    for (const TNFCeAmbiente ambiente : Ambientes(*locais)) {
      TVelmoraClient& cliente = FParent.Components()->VelmoraClient(ambiente);
      cliente.IdEmpresa(FParent.IdEmpresa());
      // The listing is built in a lambda so a REST failure is handed, with the log, to
      // RelancarFalhaDaNuvem; other exceptions pass unchanged.
      const TVelmoraListaNotas notas = [&] {
        try {
          return cliente.NFCe().NotaFiscal().DataEmissaoInicio(FParent.DataInicio()).DataEmissaoFim(FParent.DataFim())
              .List();
        } catch (const EGBRestException& e) {
          RelancarFalhaDaNuvem(log, e);
        }
      }();
      log.Log("%d notas encontradas no ZELT (ambiente %s).", {notas.Count(), AmbienteToStr(ambiente)});
      for (const auto& nota : notas) na_zelt.insert(nota->chaveEletronica);
    }
    // Local notes whose key no cloud listing holds are moved into the service list, in their local
    // order: 5 local notes with 3 keys found in the cloud leave 2 to import. The moved-from rows
    // stay in locais and are dropped with it.
    for (const auto& nota : *locais)
      if (!na_zelt.count(nota->ChaveEletronica))
        FParent.Notas().Add(std::make_unique<TOstrelModeloNotaEletronica>(std::move(*nota)));
    log.Log("%d nota(s) não encontrada(s) no ZELT (pendente(s) de importação).", {FParent.Notas().Count()});
  }

 private:
  IOstrelServiceImportarNotasZelt& FParent;
};

// One emitter for each environment of the loaded notes, so every note is
// consulted at its own environment's SEFAZ.
class TOstrelServiceImportarNotasZeltCommandPrepararEmissor final : public IComando {
 public:
  TOstrelServiceImportarNotasZeltCommandPrepararEmissor(
      IOstrelServiceImportarNotasZelt& parent,
      std::map<TNFCeAmbiente, std::unique_ptr<TOstrelComponentsEmissorDUDe>>& emissores)
      : FParent(parent), FEmissores(emissores) {}
  std::string ClassName() const override { return "TOstrelServiceImportarNotasZeltCommandPrepararEmissor"; }
  void Execute() override {
    // Clearing first drops a previous run's emitters, so an environment no longer among the notes
    // has none and Emissor returns nullptr for it. A failing PrepararEmissor leaves the map partly
    // filled and ends Importar before any note is processed.
    FEmissores.clear();
    for (const TNFCeAmbiente ambiente : Ambientes(FParent.Notas()))
      FEmissores[ambiente] = PrepararEmissor(FParent.IdEmpresa(), ambiente, *FParent.DAO(), *FParent.Components());
  }

 private:
  IOstrelServiceImportarNotasZelt& FParent;
  std::map<TNFCeAmbiente, std::unique_ptr<TOstrelComponentsEmissorDUDe>>& FEmissores;
};

// The setters are called before an entry point; the getters serve the commands, which reach the
// service only through them.
class TOstrelServiceImportarNotasZelt final : public IOstrelServiceImportarNotasZelt {
 public:
  IOstrelServiceImportarNotasZelt& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  std::shared_ptr<IOstrelComponents> Components() override { return FComponents; }
  IOstrelServiceImportarNotasZelt& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  std::shared_ptr<IOstrelDAOFactory> DAO() override { return FDAO; }
  IOstrelServiceImportarNotasZelt& IdEmpresa(const std::string& value) override {
    FIdEmpresa = IdNormalizado(value);
    return *this;
  }
  std::string IdEmpresa() override { return FIdEmpresa; }
  IOstrelServiceImportarNotasZelt& DataInicio(base::TDateTime value) override {
    FDataInicio = value;
    return *this;
  }
  base::TDateTime DataInicio() override { return FDataInicio; }
  IOstrelServiceImportarNotasZelt& DataFim(base::TDateTime value) override {
    FDataFim = value;
    return *this;
  }
  base::TDateTime DataFim() override { return FDataFim; }
  TOstrelListaNotas& Notas() override { return FNotas; }
  TOstrelComponentsEmissorDUDe* Emissor(TNFCeAmbiente ambiente) override {
    const auto it = FEmissores.find(ambiente);
    return it == FEmissores.end() ? nullptr : it->second.get();
  }

  // Appends to the service list rather than replacing it, so each loader clears first. The source
  // list ends empty, its notes having been moved.
  void AdicionarNotas(TOstrelListaNotas& notas, const std::string& origem) override {
    Log().Log("%d notas encontradas em %s; serão processadas todas (o XML será consultado na SEFAZ quando faltar).",
              {notas.Count(), origem});
    for (const auto& nota : notas) FNotas.Add(std::make_unique<TOstrelModeloNotaEletronica>(std::move(*nota)));
    notas.Clear();
  }

  // The task guard spans both the load and the import, so both steps run under one
  // TTarefaEmExecucao.
  void IntegrarTudo() override {
    TTarefaEmExecucao tarefa(FComponents);
    TOstrelServiceImportarNotasZeltInvoker(*this)
        .Add(std::make_unique<TOstrelServiceImportarNotasZeltCommandCarregarNotas>(*this))
        .Execute();
    Importar();
  }

  void MensagensMortas() override {
    TTarefaEmExecucao tarefa(FComponents);
    TOstrelServiceImportarNotasZeltInvoker(*this)
        .Add(std::make_unique<TOstrelServiceImportarNotasZeltCommandCarregarNotasMensagensMortas>(*this))
        .Execute();
    Importar();
  }

  int ConsultarFaltantes() override {
    TTarefaEmExecucao tarefa(FComponents);
    TOstrelServiceImportarNotasZeltInvoker(*this)
        .Add(std::make_unique<TOstrelServiceImportarNotasZeltCommandConsultarNotasNaZelt>(*this))
        .Execute();
    // The count is of the list as this command left it; ImportarFaltantes later processes that
    // same list.
    return FNotas.Count();
  }

  void ImportarFaltantes() override {
    TTarefaEmExecucao tarefa(FComponents);
    Importar();
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  void Importar() {
    // An empty list logs completion and returns before the write check, the emitters or any cloud
    // call.
    if (FNotas.Empty()) {
      Log().Log("Processamento concluído.");
      return;
    }
    ConferirGravacao(*FComponents);
    Log().Log("Autenticando no ZELT...");
    TOstrelServiceImportarNotasZeltInvoker(*this)
        .Add(std::make_unique<TOstrelServiceImportarNotasZeltCommandPrepararEmissor>(*this, FEmissores))
        .Execute();
    TOstrelEmissores emissores;
    // The processor gets non-owning pointers; FEmissores keeps ownership, and the processor is
    // local to this call, so it never holds a pointer past the map's next rebuild.
    for (const auto& [ambiente, emissor] : FEmissores) emissores[ambiente] = emissor.get();
    const auto processador = NewOstrelServiceImportarNotasZeltNota();
    processador->Components(FComponents).DAO(FDAO).IdEmpresa(FIdEmpresa).Emissores(std::move(emissores));
    // The services are asked in the environment of the note that met the page.
    TNFCeAmbiente ambiente = TNFCeAmbiente::taHomologacao;
    // The probes capture ambiente by reference, so a probe run from inside laco.Processar uses the
    // environment assigned for the current note, not the initial taHomologacao.
    TSondas sondas;
    sondas.sefaz = [&] {
      TOstrelComponentsEmissorDUDe* emissor = Emissor(ambiente);
      // With no emitter for that environment, the SEFAZ probe does nothing.
      if (emissor) SondarSefaz(*emissor);
    };
    sondas.nuvem = [&] { SondarNuvem(FComponents->VelmoraClient(ambiente).IdEmpresa(FIdEmpresa)); };
    // The notes the services failed alone in earlier runs go after the others.
    TNotasQueFalharam memoria(*FDAO, FIdEmpresa);
    TLacoDeNotas laco(Log(), std::move(sondas), &memoria);
    std::vector<std::string> chaves;
    for (const auto& nota : FNotas) chaves.push_back(nota->ChaveEletronica);
    // Ordem yields indices into chaves, which was built in FNotas order, so each index picks the
    // matching note from the list.
    for (const std::size_t i : memoria.Ordem(chaves)) {
      TOstrelModeloNotaEletronica& nota = *FNotas[static_cast<int>(i)];
      // The cloud service takes at most one note a second.
      base::SleepMs(kEsperaEntreNotasMs);
      ambiente = nota.Ambiente;
      // Processar gets a label, the work, the failure logger and the key that memoria records;
      // whether a failure ends the run or passes to the next note is the loop's choice.
      laco.Processar(
          nota.ChaveEletronica,
          [&] { processador->Processar(nota); },
          [&](const std::exception& e) {
            Log().Log("Erro ao processar nota %s: %s", {nota.ChaveEletronica, base::MensagemDaFalha(e)});
          },
          nota.ChaveEletronica);
    }
    laco.Concluir();
    Log().Log("Processamento concluído.");
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  base::TDateTime FDataInicio = 0;
  base::TDateTime FDataFim = 0;
  TOstrelListaNotas FNotas;
  std::map<TNFCeAmbiente, std::unique_ptr<TOstrelComponentsEmissorDUDe>> FEmissores;
};

}  // namespace

std::shared_ptr<IOstrelServiceImportarNotasZelt> NewOstrelServiceImportarNotasZelt() {
  return std::make_shared<TOstrelServiceImportarNotasZelt>();
}

}  // namespace app
