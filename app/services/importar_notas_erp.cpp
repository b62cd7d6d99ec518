#include "app/services/importar_notas_erp.h"

#include <functional>
#include <vector>

#include "app/core/certificado.h"
#include "app/core/settings.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "base/exceptions.h"
#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "cloud/clients/nfce.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/rest.h"

namespace app {
namespace {

class TOstrelServiceImportarNotasERP final : public IOstrelServiceImportarNotasERP {
 public:
  IOstrelServiceImportarNotasERP& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelServiceImportarNotasERP& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }
  IOstrelServiceImportarNotasERP& IdEmpresa(const std::string& value) override {
    FIdEmpresa = IdNormalizado(value);
    return *this;
  }
  IOstrelServiceImportarNotasERP& Ambiente(TNFCeAmbiente value) override {
    FAmbiente = value;
    return *this;
  }
  IOstrelServiceImportarNotasERP& BancoERP(const std::string& value) override {
    FBancoERP = base::Trim(value);
    return *this;
  }
  IOstrelServiceImportarNotasERP& DataInicio(base::TDateTime value) override {
    FDataInicio = value;
    return *this;
  }
  IOstrelServiceImportarNotasERP& DataFim(base::TDateTime value) override {
    FDataFim = value;
    return *this;
  }
  IOstrelServiceImportarNotasERP& EnviarParaZelt(bool value) override {
    FEnviarParaZelt = value;
    return *this;
  }

  int Comparar() override {
    TTarefaEmExecucao tarefa(FComponents);
    return Carregar();
  }

  void Importar() override {
    TTarefaEmExecucao tarefa(FComponents);
    if (FNotas.Empty()) Carregar();
    // A run that ended between a note's local record and its cloud send left it
    // imported and not integrated: this run sends it. Only the notes this program
    // imported: the emitter's own rows are the emitter's to integrate.
    const auto sem_integracao = FEnviarParaZelt ? ListarSemIntegracao() : std::make_unique<TOstrelListaNotas>();
    if (FNotas.Empty() && sem_integracao->Empty()) {
      Log().Log("Nada a importar.");
      return;
    }
    ConferirGravacao(*FComponents);
    // One loop for both passes: the note after the last of the first pass is the next.
    // The loop reaches the cloud service alone.
    // The notes the cloud service failed alone in earlier runs go after the others,
    // of both passes.
    TNotasQueFalharam memoria(*FDAO, FIdEmpresa);
    struct Passo {
      TOstrelModeloNotaEletronica* nota;
      bool importar;  // first pass: not yet recorded locally
    };
    std::vector<Passo> passos;
    for (const auto& nota : FNotas) passos.push_back({nota.get(), true});
    for (const auto& nota : *sem_integracao) passos.push_back({nota.get(), false});
    std::vector<std::string> chaves;
    for (const Passo& passo : passos) chaves.push_back(passo.nota->ChaveEletronica);
    TLacoDeNotas laco(Log(), {.sefaz = nullptr, .nuvem = [this] {
                                SondarNuvem(FComponents->VelmoraClient(FAmbiente).IdEmpresa(FIdEmpresa));
                              }},
                      &memoria);
    for (const std::size_t i : memoria.Ordem(chaves)) {
      TOstrelModeloNotaEletronica& nota = *passos[i].nota;
      const bool importar = passos[i].importar;
      laco.Processar(
          base::Format("%.0f", {nota.NumeroNota}),
          [&] {
            if (!(importar ? ImportarNota(nota) : IntegrarPendente(nota))) laco.NotaIgnorada();
          },
          [&](const std::exception& e) {
            Log().Log("  Erro ao importar a nota %.0f: %s", {nota.NumeroNota, base::MensagemDaFalha(e)});
          },
          nota.ChaveEletronica);
    }
    laco.Concluir();
    Log().Log("Importação concluída.");
    FNotas.Clear();
  }

 private:
  IOstrelComponentsLog& Log() { return *FComponents->Log(); }

  std::string ObterCnpjEmpresa() {
    const auto empresa = FDAO->IdEmpresa(FIdEmpresa).Empresa()->BuscarPorId(FIdEmpresa);
    if (!empresa) throw base::Exception(kMensagemEmpresaNaoEncontrada);
    const std::string cnpj = SomenteNumeros(empresa->NumDocumento);
    if (cnpj.size() != 14)
      throw base::Exception(base::Format(
          "A empresa selecionada não tem CNPJ válido (%s). Sem ele não dá para separar as notas dela no banco do ERP.",
          {cnpj}));
    return cnpj;
  }

  int Carregar() {
    FNotas.Clear();
    FCnpjEmpresa = ObterCnpjEmpresa();
    FDAO->IdEmpresa(FIdEmpresa);
    Log().Log("Comparando as NFC-e do CNPJ %s no banco %s com a base local...", {FCnpjEmpresa, FBancoERP});
    auto erp = FDAO->ERP();
    erp->Banco(FBancoERP);
    const auto faltantes = erp->ListarFaltantes(FAmbiente, FCnpjEmpresa, FDataInicio, FDataFim);
    for (const auto& nota : *faltantes) FNotas.Add(std::make_unique<TOstrelModeloNotaEletronica>(std::move(*nota)));
    Log().Log("%d nota(s) presente(s) no ERP e ausente(s) na base local.", {FNotas.Count()});
    return FNotas.Count();
  }

  std::unique_ptr<TOstrelListaNotas> ListarSemIntegracao() {
    auto erp = FDAO->IdEmpresa(FIdEmpresa).ERP();
    erp->Banco(FBancoERP);
    auto notas = erp->ListarImportadasSemIntegracao(FAmbiente, FCnpjEmpresa, FDataInicio, FDataFim);
    if (!notas->Empty())
      Log().Log("%d nota(s) importada(s) antes e ainda não integrada(s) ao ZELT.", {notas->Count()});
    return notas;
  }

  // A note recorded locally by an earlier run that never reached the cloud service:
  // its stored XML goes now. Whether it went: a stored XML that cannot go leaves the
  // note as it was.
  bool IntegrarPendente(const TOstrelModeloNotaEletronica& nota) {
    Log().Log("Nota %.0f (%s) emitida em %s, já na base local.",
              {nota.NumeroNota, nota.ChaveEletronica, TextoDataHora(nota.DataEmissao)});
    const std::string xml = FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->XmlPorChave(nota.ChaveEletronica);
    const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(xml);
    if (Ilegivel(xml, lida, "  XML guardado")) return false;
    if (!ProtocoloAutorizado(xml)) {
      Log().Log("  XML guardado não tem protocolo de autorização. Nota ignorada.");
      return false;
    }
    if (!XmlDaNota(lida, nota, "  XML guardado")) return false;
    TOstrelModeloNotaEletronica pendente = nota;
    pendente.NumeroRP = nota.ChaveEletronica.substr(35, 8);
    IntegrarNaZelt(pendente, xml);
    return true;
  }

  // Whether the note was recorded (and sent, when asked): false when it was left as
  // it was, refused or recorded already.
  bool ImportarNota(TOstrelModeloNotaEletronica& nota) {
    Log().Log("Nota %.0f (%s) emitida em %s.", {nota.NumeroNota, nota.ChaveEletronica, TextoDataHora(nota.DataEmissao)});
    // The key names the note's file and is cut into its parts below: only a real
    // access key, 44 digits, goes on.
    if (nota.ChaveEletronica.size() != 44 || !base::IsAllDigits(nota.ChaveEletronica)) {
      Log().Log("  Chave inválida no ERP. Nota ignorada.");
      return false;
    }
    auto erp = FDAO->IdEmpresa(FIdEmpresa).ERP();
    erp->Banco(FBancoERP);
    const std::string xml = erp->XmlPorChave(nota.ChaveEletronica);
    const pcnProcNFe::TNotaDoDocumento lida = pcnProcNFe::NotaDoDocumento(xml);
    if (Ilegivel(xml, lida, "  XML do ERP")) return false;
    // A denial or a rejection carries a protocol too; only an authorisation makes
    // the note one to import as AUTORIZADA.
    if (!ProtocoloAutorizado(xml)) {
      Log().Log("  XML do ERP não tem protocolo de autorização. Nota ignorada.");
      return false;
    }
    if (!XmlDaNota(lida, nota, "  XML do ERP") || !ValidarXml(nota, xml)) return false;
    PrepararNota(nota, xml);
    if (!GravarBaseLocal(nota, xml)) return false;
    if (FEnviarParaZelt) IntegrarNaZelt(nota, xml);
    return true;
  }

  // A text the rule cannot read is told so first, and no parser is given it: past
  // the rule's bounds a parse alone would cost far more than the text's size. `origem`
  // begins the log line. A text with nothing in it is told by what it lacks.
  bool Ilegivel(const std::string& xml, const pcnProcNFe::TNotaDoDocumento& lida, const std::string& origem) {
    if (!TemTexto(xml) || lida.Leitura != pcnProcNFe::TNotaDoDocumento::TLeitura::Ilegivel) return false;
    Log().Log("%s não pôde ser lido: %s. Nota ignorada.", {origem, lida.Motivo});
    return true;
  }

  // Whether the XML the rule read (lida) is the note, with its own protocol: another
  // note's would be recorded, and sent to the cloud service, under this key, and so
  // would one hidden in the text where only its characters show it. `origem` begins
  // the log line when it is not.
  bool XmlDaNota(const pcnProcNFe::TNotaDoDocumento& lida, const TOstrelModeloNotaEletronica& nota,
                 const std::string& origem) {
    if (lida.DaNota(nota.ChaveEletronica, nota.ChaveContingencia)) return true;
    Log().Log("%s não é o desta nota: %s. Nota ignorada.", {origem, ChavesDivergentes(lida, nota.ChaveEletronica)});
    return false;
  }

  bool ValidarXml(const TOstrelModeloNotaEletronica& nota, const std::string& xml) {
    const std::string cnpj = nota.ChaveEletronica.substr(6, 14);
    if (cnpj != FCnpjEmpresa) {
      Log().Log("  Chave é do CNPJ %s e a empresa selecionada é %s. Nota ignorada.", {cnpj, FCnpjEmpresa});
      return false;
    }
    const std::string tag =
        std::string("<tpAmb>") + (FAmbiente == TNFCeAmbiente::taProducao ? "1" : "2") + "<";
    if (xml.find(tag) == std::string::npos) {
      Log().Log("  XML do ERP é de outro ambiente. Nota ignorada.");
      return false;
    }
    return true;
  }

  void PrepararNota(TOstrelModeloNotaEletronica& nota, const std::string& xml) {
    nota.IdEmpresa = FIdEmpresa;
    nota.Ambiente = FAmbiente;
    nota.NumeroRP = nota.ChaveEletronica.substr(35, 8);
    nota.FormaEmissao = nota.ChaveEletronica[34] == '9' ? "OFFLINE" : "NORMAL";
    nota.Situacao = TNFCeSituacaoNotaEletronica::snAutorizada;
    nota.Status = 100;
    if (nota.Cancelada) {
      nota.Situacao = TNFCeSituacaoNotaEletronica::snCancelada;
      nota.Status = 101;
    }
    if (nota.Inutilizada) {
      nota.Situacao = TNFCeSituacaoNotaEletronica::snInutilizada;
      nota.Status = 102;
    }
    nota.PathXml = GravarXml(TOstrelResources::GetInstance().PathXmlNFCe(FIdEmpresa, false),
                             NomeArquivoNota(nota.Serie, nota.NumeroRP, nota.NumeroNota, nota.ChaveEletronica), xml)
                       .string();
  }

  // The row and its XML are one record: both are kept, or neither. A note recorded
  // since the comparison (by the emitter, or by a run of another program) is not
  // this run's: it is neither written again nor sent. Whether it was recorded.
  bool GravarBaseLocal(const TOstrelModeloNotaEletronica& nota, const std::string& xml) {
    db::Transaction transacao(*FComponents->Connection()->Connection());
    if (!FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->Inserir(nota)) {
      Log().Log("  A nota já está na base local. Nota ignorada.");
      return false;
    }
    GuardarXmlAutorizado(*FDAO, FIdEmpresa, nota.ChaveEletronica, xml);
    transacao.Commit();
    Log().Log("  Gravada na base local como %s.", {SituacaoNotaEletronicaToStr(nota.Situacao)});
    return true;
  }

  void IntegrarNaZelt(const TOstrelModeloNotaEletronica& nota, const std::string& xml) {
    // The note is marked integrated once the cloud service has it: a row that cannot
    // take a write now ends the run before the cloud service is asked.
    FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->ConferirGravacao(nota.ChaveEletronica);
    Log().Log("  Integrando no ZELT...");
    try {
      TVelmoraClient& cliente = FComponents->VelmoraClient(FAmbiente);
      cliente.IdEmpresa(FIdEmpresa);
      const auto importada = cliente.NFCe().NotaFiscal().Importar(nota.NumeroRP, nota.ChaveEletronica, xml);
      Log().Log("  ZELT: integrada (situação %s, protocolo %s).",
                {TDFSituacaoNotaHelper::ToString(importada->situacao), importada->protocolo});
    } catch (const EGBRestException& e) {
      if (e.StatusCode() != 409 && Minusculas(e.what()).find("já existe") == std::string::npos) throw;
      Log().Log("  ZELT: nota já existia (HTTP %d).", {e.StatusCode()});
    }
    if (!FDAO->IdEmpresa(FIdEmpresa).NotaEletronica()->MarcarIntegrada(FAmbiente, nota.ChaveEletronica))
      throw base::Exception(base::Format(
          "A nota %.0f foi integrada ao ZELT, mas nenhuma linha da base local foi alterada ao marcá-la como integrada: a "
          "base de dados não tem mais a linha da nota de chave %s (uma cópia mais antiga do banco restaurada durante a "
          "integração, por exemplo). O XML autorizado está guardado %sno banco do ERP %s. A próxima execução de "
          "Importar do ERP grava a nota de novo na base local e a marca como integrada.",
          {nota.NumeroNota, nota.ChaveEletronica, TemTexto(nota.PathXml) ? "em " + nota.PathXml + " e " : "",
           FBancoERP}));
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::string FIdEmpresa;
  TNFCeAmbiente FAmbiente = TNFCeAmbiente::taProducao;
  std::string FBancoERP;
  base::TDateTime FDataInicio = 0;
  base::TDateTime FDataFim = 0;
  bool FEnviarParaZelt = false;
  TOstrelListaNotas FNotas;
  std::string FCnpjEmpresa;
};

}  // namespace

std::shared_ptr<IOstrelServiceImportarNotasERP> NewOstrelServiceImportarNotasERP() {
  return std::make_shared<TOstrelServiceImportarNotasERP>();
}

}  // namespace app
