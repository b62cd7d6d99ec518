/*
 * Takes one loaded note to the cloud service. Processar records the note and clears the last
 * authorised XML, checks that the row can be written, runs the ConsultarSefaz command to obtain
 * the authorised XML, asks the cloud service whether the key is there and imports it if not, then
 * tells the success observers. The per-note state, FNota and FXmlAutorizado, lives on the
 * processor, which commands and observers reach through its interface, so one processor handles
 * one note at a time. The factory wires one observer that removes the note's cloud dead letter and
 * one error observer; emitters are borrowed per environment from the caller.
 */
#include "app/services/importar_notas_zelt_nota.h"

#include <vector>

#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "base/format.h"
#include "base/text.h"
#include "cloud/clients/nfce.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/rest.h"

namespace app {
namespace {

// What one note's processing runs before it looks the note up in the cloud.
class IComandoNota {
 public:
  virtual ~IComandoNota() = default;
  virtual std::string ClassName() const = 0;
  virtual void Execute(TOstrelModeloNotaEletronica& nota) = 0;
};

// Runs its commands in the order added, on the same note, logging each name first; a throwing
// command stops the rest and the exception reaches Processar.
class TOstrelServiceImportarNotasZeltNotaInvoker {
 public:
  explicit TOstrelServiceImportarNotasZeltNotaInvoker(IOstrelServiceImportarNotasZeltNota& parent)
      : FParent(parent) {}
  TOstrelServiceImportarNotasZeltNotaInvoker& Add(std::unique_ptr<IComandoNota> comando) {
    FCommands.push_back(std::move(comando));
    return *this;
  }
  void Execute(TOstrelModeloNotaEletronica& nota) {
    for (const auto& comando : FCommands) {
      FParent.Components()->Log()->Log("Executando Command %s.", {comando->ClassName()});
      comando->Execute(nota);
    }
  }

 private:
  IOstrelServiceImportarNotasZeltNota& FParent;
  std::vector<std::unique_ptr<IComandoNota>> FCommands;
};

// The authorised XML of the note: stored in the database, or in the file as it was
// sent, when it already carries the authorisation; else from SEFAZ, which is then
// stored.
class TOstrelServiceImportarNotasZeltNotaCommandConsultarSefaz final : public IComandoNota {
 public:
  explicit TOstrelServiceImportarNotasZeltNotaCommandConsultarSefaz(IOstrelServiceImportarNotasZeltNota& parent)
      : FParent(parent) {}
  std::string ClassName() const override { return "TOstrelServiceImportarNotasZeltNotaCommandConsultarSefaz"; }

  void Execute(TOstrelModeloNotaEletronica& nota) override {
    IOstrelComponentsLog& log = *FParent.Components()->Log();
    const std::string& chave = nota.ChaveEletronica;
    log.Log("Buscando XML content da nota %s...", {chave});
    // The database copy is preferred; the file at PathXmlEnvio is read only when the database
    // holds no text for the key.
    std::string xml = FParent.DAO()->IdEmpresa(FParent.IdEmpresa()).NotaEletronica()->XmlPorChave(chave);
    if (!TemTexto(xml)) xml = LerArquivoTexto(nota.PathXmlEnvio);
    // Another note's XML, or a protocol of another note inside it, or one hidden where
    // only the text's characters show it, would be sent to the cloud service, and
    // stored, as this note's. A row of a note issued in contingency may hold the note
    // of its contingency key, as transmitted: that is its note.
    std::string chave_xml = chave;
    if (TemTexto(xml)) {
      const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(xml);
      if (lida.Leitura == pcnProcNFe::TNotaDoDocumento::TLeitura::Ilegivel)
        throw base::Exception("O XML guardado da nota não pôde ser lido: " + lida.Motivo + ".");
      if (!lida.DaNota(chave, nota.ChaveContingencia))
        throw base::Exception("O XML guardado não é o desta nota: " + ChavesDivergentes(lida, chave) + ".");
      // From here the key is the one the XML itself carries, which for a contingency note may be
      // its contingency key rather than the row's, and SEFAZ is asked by that key.
      chave_xml = lida.Chave;
    }
    // The protocol must be an authorisation: a denial carries a protNFe too.
    if (ProtocoloAutorizado(xml)) {
      // With the stored XML already authorised, nothing is written back and SEFAZ is not
      // contacted.
      log.Log("  XML local já tem protocolo de autorização; usando sem consultar a SEFAZ.");
      FParent.XmlAutorizado(xml);
      return;
    }
    if (TemTexto(xml))
      log.Log("  XML local sem protocolo de autorização; consultando na SEFAZ.");
    else
      log.Log("  XML local indisponível; consultando direto na SEFAZ pela chave.");
    log.Log("Consultando nota %s na SEFAZ...", {chave});
    // Emissor throws when no emitter was prepared for the note's environment, ending this note
    // before SEFAZ is asked.
    TOstrelComponentsEmissorDUDe& emissor = FParent.Emissor(nota.Ambiente);
    emissor.ConsultarChave(chave_xml, xml);
    const TOstrelRetornoSefaz consulta = emissor.UltimoRetorno();
    log.Log("SEFAZ: retorno %d - %s.", {consulta.Status, consulta.Motivo});
    // An answer without authorised XML stores nothing and leaves FXmlAutorizado empty, so the note
    // is never imported with an empty XML.
    if (consulta.XmlAutorizado.empty())
      throw base::Exception("Não foi possível obter os dados de autorização na SEFAZ.");
    log.Log("Atualizando XML content da nota %s.", {chave});
    // Stored under the row's own key, not chave_xml, so the row is found again by the key it is
    // listed under.
    GuardarXmlAutorizado(*FParent.DAO(), FParent.IdEmpresa(), chave, consulta.XmlAutorizado);
    FParent.XmlAutorizado(consulta.XmlAutorizado);
  }

 private:
  IOstrelServiceImportarNotasZeltNota& FParent;
};

// The observers hold the processor weakly: it owns them.
class TOstrelServiceImportarNotasZeltNotaObserver : public IOstrelServiceImportarNotasZeltNotaObserver {
 public:
  explicit TOstrelServiceImportarNotasZeltNotaObserver(std::weak_ptr<IOstrelServiceImportarNotasZeltNota> parent)
      : FParent(std::move(parent)) {}
  // A non-owning pointer, valid only while Processar works on that note; each notification sets it
  // again.
  IOstrelServiceImportarNotasZeltNotaObserver& Nota(TOstrelModeloNotaEletronica* value) override {
    FNota = value;
    return *this;
  }

 protected:
  void Log(std::string_view formato, std::initializer_list<base::FormatArg> args) {
    // Once the processor is gone, the line is dropped without notice.
    if (const auto parent = FParent.lock()) parent->Components()->Log()->Log(formato, args);
  }

  std::weak_ptr<IOstrelServiceImportarNotasZeltNota> FParent;
  TOstrelModeloNotaEletronica* FNota = nullptr;
};

class TOstrelServiceImportarNotasZeltNotaObserverRemoverFilaMorta final
    : public TOstrelServiceImportarNotasZeltNotaObserver {
 public:
  using TOstrelServiceImportarNotasZeltNotaObserver::TOstrelServiceImportarNotasZeltNotaObserver;
  std::string ClassName() const override { return "TOstrelServiceImportarNotasZeltNotaObserverRemoverFilaMorta"; }

  // Runs only after a note succeeded, whether it was imported or was already in the cloud. Either
  // key of the note may match the dead letter; the line is logged only when Remover reports a
  // removal, so notes loaded from other sources leave no trace here.
  void Executar() override {
    const auto parent = FParent.lock();
    if (!parent || !FNota) return;
    auto mortas = parent->DAO()->IdEmpresa(parent->IdEmpresa()).MensagemMorta();
    if (mortas->Tipo(TOstrelTipoMensagem::tmCloud).Remover(FNota->ChaveEletronica, FNota->ChaveContingencia))
      Log("Mensagem morta da nota %s removida de nfce_mensagemcloud_morta.", {FNota->ChaveEletronica});
  }
};

// Handles nothing: every failure reaches the import loop, which logs it.
class TOstrelServiceImportarNotasZeltNotaObserverExceptionLog final
    : public IOstrelServiceImportarNotasZeltNotaObserverException {
 public:
  explicit TOstrelServiceImportarNotasZeltNotaObserverExceptionLog(
      std::weak_ptr<IOstrelServiceImportarNotasZeltNota> parent)
      : FParent(std::move(parent)) {}
  IOstrelServiceImportarNotasZeltNotaObserverException& Nota(TOstrelModeloNotaEletronica* value) override {
    FNota = value;
    return *this;
  }
  IOstrelServiceImportarNotasZeltNotaObserverException& Erro(const std::exception& value) override {
    // The address of the exception caught in Processar, valid only while that catch block runs.
    FError = &value;
    return *this;
  }
  // Returning false makes NotificarObserversErro return false, so Processar rethrows the error.
  bool Executar() override { return false; }

 private:
  std::weak_ptr<IOstrelServiceImportarNotasZeltNota> FParent;
  TOstrelModeloNotaEletronica* FNota = nullptr;
  const std::exception* FError = nullptr;
};

class TOstrelServiceImportarNotasZeltNota final : public IOstrelServiceImportarNotasZeltNota {
 public:
  IOstrelServiceImportarNotasZeltNota& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  std::shared_ptr<IOstrelComponents> Components() override { return FComponents; }
  IOstrelServiceImportarNotasZeltNota& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  std::shared_ptr<IOstrelDAOFactory> DAO() override { return FDAO; }
  IOstrelServiceImportarNotasZeltNota& IdEmpresa(const std::string& value) override {
    FIdEmpresa = IdNormalizado(value);
    return *this;
  }
  std::string IdEmpresa() override { return FIdEmpresa; }
  IOstrelServiceImportarNotasZeltNota& Emissores(TOstrelEmissores value) override {
    FEmissores = std::move(value);
    return *this;
  }
  // Unlike the service's Emissor, a missing or null emitter throws instead of returning nullptr,
  // naming the environment.
  TOstrelComponentsEmissorDUDe& Emissor(TNFCeAmbiente ambiente) override {
    const auto it = FEmissores.find(ambiente);
    if (it == FEmissores.end() || !it->second)
      throw base::Exception("Nenhum emissor preparado para o ambiente " + AmbienteToStr(ambiente) + ".");
    return *it->second;
  }
  IOstrelServiceImportarNotasZeltNota& XmlAutorizado(const std::string& value) override {
    FXmlAutorizado = value;
    return *this;
  }
  std::string XmlAutorizado() override { return FXmlAutorizado; }
  TOstrelModeloNotaEletronica* Nota() override { return FNota; }

  void Processar(TOstrelModeloNotaEletronica& nota) override {
    FNota = &nota;
    // Cleared so a note whose command ends early cannot be imported with the previous note's XML.
    FXmlAutorizado.clear();
    Log().Log("Processando nota %s.", {nota.ChaveEletronica});
    try {
      // What comes back (the authorised XML, the dead letter removed) is recorded on
      // the database: one that cannot take a write now ends the run before SEFAZ or
      // the cloud service is asked.
      FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ConferirGravacao(nota.ChaveEletronica);
      TOstrelServiceImportarNotasZeltNotaInvoker invoker(*this);
      invoker.Add(std::make_unique<TOstrelServiceImportarNotasZeltNotaCommandConsultarSefaz>(*this));
      invoker.Execute(nota);
      // The cloud lookup comes after the XML step, so even a note the cloud service already has
      // gets its authorised XML fetched and stored locally.
      if (ExisteNaZelt())
        Log().Log("Nota %s já existe no ZELT, pulando.", {nota.ChaveEletronica});
      else
        ImportarNaZelt();
      // Reached only when nothing above threw; a note found already in the cloud notifies the
      // observers as an imported one does.
      NotificarObservers();
    } catch (const std::exception& e) {
      // A peer that failed, or may have, is the run's to judge, never an observer's to
      // handle.
      if (FalhaDeServico(e) || !FalhaIncertaDeServico(e).empty() || !NotificarObserversErro(e)) throw;
    }
  }

  IOstrelServiceImportarNotasZeltNota& AddObserver(
      std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserver> value) override {
    FObservers.push_back(std::move(value));
    return *this;
  }
  IOstrelServiceImportarNotasZeltNota& AddObserverErro(
      std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserverException> value) override {
    FObserversErro.push_back(std::move(value));
    return *this;
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  TVelmoraClient& Cliente() {
    // The client is shared per environment, so the company is set again on each call rather than
    // once.
    TVelmoraClient& cliente = FComponents->VelmoraClient(FNota->Ambiente);
    cliente.IdEmpresa(FIdEmpresa);
    return cliente;
  }

  bool ExisteNaZelt() {
    Log().Log("Consultando nota %s no ZELT...", {FNota->ChaveEletronica});
    try {
      const auto nota = Cliente().NFCe().NotaFiscal().ConsultarChaveNFCe(FNota->ChaveEletronica);
      Log().Log("ZELT: nota encontrada (situação %s).", {TDFSituacaoNotaHelper::ToString(nota->situacao)});
      return true;
    } catch (const EGBRestException& e) {
      // A 404, or a 400 whose message holds "encontrada", means absent: a 400 reading "Nota não
      // encontrada" gives false, a 400 about an invalid field is logged and rethrown. Exceptions
      // other than EGBRestException pass untouched.
      const bool ausente = e.StatusCode() == 404 ||
                           (e.StatusCode() == 400 && Minusculas(e.what()).find("encontrada") != std::string::npos);
      if (!ausente) {
        Log().Log("ZELT: erro ao consultar (HTTP %d - %s).", {e.StatusCode(), std::string(e.what())});
        throw;
      }
      Log().Log("ZELT: nota não encontrada (ainda não importada).");
      return false;
    }
  }

  void ImportarNaZelt() {
    const std::string& chave = FNota->ChaveEletronica;
    Log().Log("Integrando nota %s no ZELT...", {chave});
    // Sends the XML the command left in FXmlAutorizado. Any REST failure, a 409 included, goes up
    // to Processar.
    const auto importada = Cliente().NFCe().NotaFiscal().Importar(FNota->NumeroRP, chave, FXmlAutorizado);
    Log().Log("ZELT: integração concluída (situação %s, protocolo %s).",
              {TDFSituacaoNotaHelper::ToString(importada->situacao), importada->protocolo});
    Log().Log("Nota %s importada com sucesso.", {chave});
  }

  void NotificarObservers() {
    for (const auto& observer : FObservers) {
      Log().Log("Executando Observer %s.", {observer->ClassName()});
      // Observers run in the order added, each given the current note before Executar; one that
      // throws ends the loop and lands in Processar's catch.
      observer->Nota(FNota).Executar();
    }
  }

  bool NotificarObserversErro(const std::exception& erro) {
    for (const auto& observer : FObserversErro)
      if (observer->Nota(FNota).Erro(erro).Executar()) return true;
    return false;
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  TOstrelEmissores FEmissores;
  TOstrelModeloNotaEletronica* FNota = nullptr;
  std::string FXmlAutorizado;
  std::vector<std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserver>> FObservers;
  std::vector<std::shared_ptr<IOstrelServiceImportarNotasZeltNotaObserverException>> FObserversErro;
};

}  // namespace

std::shared_ptr<IOstrelServiceImportarNotasZeltNota> NewOstrelServiceImportarNotasZeltNota() {
  auto processador = std::make_shared<TOstrelServiceImportarNotasZeltNota>();
  // The observers keep a weak_ptr to processador, so they reach the processor only while some
  // shared_ptr owns it; the returned pointer is that owner.
  processador->AddObserver(std::make_shared<TOstrelServiceImportarNotasZeltNotaObserverRemoverFilaMorta>(processador));
  processador->AddObserverErro(std::make_shared<TOstrelServiceImportarNotasZeltNotaObserverExceptionLog>(processador));
  return processador;
}

}  // namespace app
