/*
 * Implements the MD-e clients: distribution queries and manifestations, the query history, item
 * attachments, batch processes and the received notes, plus the facade that owns them. Each method
 * prepares one request through the base client, mostly through DomainRequestAt with the MD-e
 * domain. It then adds a body or query where one is needed, calls Execute and reads the answer as
 * a model, a list, a file or bytes. Filter setters only store values on the client.
 * HistoricoDistribuicao and List copy those values into the query and then reset them through a
 * scope guard, so filters must be set again before each call. Keys added to the note client are
 * sent and emptied by the next Integrar.
 */
#include "cloud/clients/mde.h"

#include "base/files.h"
#include "base/scope_exit.h"
#include "base/text.h"

// ---- distribution -----------------------------------------------------------------

std::unique_ptr<TVelmoraModeloRetornoConsultaDistribuicao> TVelmoraClientMDeDistribuicao::ConsultaPorUltimoNSU() {
  // Unlike the other calls here, the request comes from MDeRequest, with its method and path set
  // by hand. It is a body-less POST to the distribution path itself, and the answer is read as a
  // distribution result.
  auto& request = MDeRequest();
  request.Method = "POST";
  request.Resource = BasePath();
  Execute();
  return ResponseModel<TVelmoraModeloRetornoConsultaDistribuicao>();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::PostNota(const std::string& path) {
  // Shared by the NSU and key queries: a body-less POST to the given path, read as one note.
  // Unlike Manifesto, it leaves the note's model as the answer gave it.
  DomainRequestAt(TVelmoraDominio::MDe, "POST", path);
  Execute();
  return ResponseModel<TVelmoraModeloNotaEletronica>();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::ConsultaPorNSUEspecifico(
    const std::string& nsu) {
  // The NSU is URL-encoded before it joins the path; for example, NSU 42 ends the path in /nsu/42.
  return PostNota(BasePath() + "/nsu/" + UrlEncode(nsu));
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::ConsultaPorChaveEletronica(
    const std::string& chave_eletronica) {
  return PostNota(BasePath() + "/notaEletronica/" + UrlEncode(chave_eletronica));
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::Manifesto(
    TDFSituacaoManifesto manifesto, const std::string& chave_eletronica, const std::string& justificativa) {
  DomainRequestAt(TVelmoraDominio::MDe, "POST",
                  BasePath() + "/notaEletronica/" + UrlEncode(chave_eletronica) + "/manifesto");
  // The body is built as text. The type is written by its enum name and the justification as
  // given, each passed through JsonQuoted. Both fields are always present, so an empty
  // justification still goes out as a field.
  SetBodyText("{\"tipo\": " + JsonQuoted(TEnumHelper<TDFSituacaoManifesto>::ToString(manifesto)) +
              ", \"justificativa\": " + JsonQuoted(justificativa) + "}");
  Execute();
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  // Every manifestation's answer gets the NF-e model, whatever model it arrived with.
  nota->modelo = TDFModeloEmissao::meNFe;
  return nota;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::Ciencia(
    const std::string& chave_eletronica, const std::string& justificativa) {
  // Each of these four wrappers fixes one manifestation type and passes the key and the
  // justification through unchanged.
  return Manifesto(TDFSituacaoManifesto::smCiencia, chave_eletronica, justificativa);
}
std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::Confirmacao(
    const std::string& chave_eletronica, const std::string& justificativa) {
  return Manifesto(TDFSituacaoManifesto::smConfirmacao, chave_eletronica, justificativa);
}
std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::Desconhecimento(
    const std::string& chave_eletronica, const std::string& justificativa) {
  return Manifesto(TDFSituacaoManifesto::smDesconhecimento, chave_eletronica, justificativa);
}
std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeDistribuicao::OperacaoNaoRealizada(
    const std::string& chave_eletronica, const std::string& justificativa) {
  return Manifesto(TDFSituacaoManifesto::smOperacaoNaoRealizada, chave_eletronica, justificativa);
}

// ---- query history ----------------------------------------------------------------

TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::Page(int value) {
  page_ = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::Limit(int value) {
  limit_ = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::DataInicio(base::TDateTime value) {
  periodo_.inicio = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::DataFim(base::TDateTime value) {
  periodo_.fim = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::Status(int value) {
  status_ = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::Valor(const std::string& value) {
  valor_consultado_ = value;
  return *this;
}
TVelmoraClientMDeHistoricoConsulta& TVelmoraClientMDeHistoricoConsulta::AddTipo(TDFTipoConsultaDistribuicao value) {
  AddOnce(tipos_, value);
  return *this;
}

void TVelmoraClientMDeHistoricoConsulta::Reset() {
  // Back to the values the members start with: page 1, limit 100, status 0 (not sent), an empty
  // period, no value and no types.
  page_ = 1;
  limit_ = 100;
  status_ = 0;
  periodo_ = {};
  valor_consultado_.clear();
  tipos_.clear();
}

std::unique_ptr<TVelmoraModeloControleConsultaDistribuicaoDFe>
TVelmoraClientMDeHistoricoConsulta::ControleConsultaDistribuicao() {
  // Sends no filters and leaves the stored ones untouched for the next HistoricoDistribuicao.
  DomainRequestAt(TVelmoraDominio::MDe, "GET", EmpresaPath("mde/v1/empresa/%s/controleConsultaDistribuicao"));
  Execute();
  return ResponseModel<TVelmoraModeloControleConsultaDistribuicaoDFe>();
}

base::OwningList<TVelmoraModeloHistoricoDistribuicao> TVelmoraClientMDeHistoricoConsulta::HistoricoDistribuicao() {
  // Declared before the request is built, so the filters are reset whether the query building,
  // Execute or the list reading raises. The reset runs only after ExecuteList has returned.
  base::ScopeExit reset([this] { Reset(); });
  auto& request =
      DomainRequestAt(TVelmoraDominio::MDe, "GET", EmpresaPath("mde/v1/empresa/%s/historicoDistribuicao"));
  AddQueryPeriodo(request, "data", periodo_);
  AddQueryText(request, "valorConsultado", valor_consultado_);
  // Zero means unset, so a status of 0 can't be asked for. For example, Status(3) adds status=3.
  if (status_ != 0) request.AddQuery("status", std::to_string(status_));
  // All chosen types go out under the one name "tipo", in the order they were first added.
  AddQueryIdentifiers(request, "tipo", tipos_);
  return ExecuteList<TVelmoraModeloHistoricoDistribuicao>({"consultas à distribuição", "as", true});
}

TVelmoraDataPacket TVelmoraClientMDeHistoricoConsulta::HistoricoDistribuicaoOle() {
  using T = TVelmoraFieldType;
  // The column order must match the order of the values in each Append below.
  TVelmoraDataPacket packet({{"Id", T::String, 100},
                             {"tipo", T::String, 100},
                             {"data", T::DateTime, 0},
                             {"valorConsultado", T::String, 100},
                             {"status", T::Integer, 0},
                             {"motivo", T::String, 255}});
  // Calls HistoricoDistribuicao, so this spends and resets the same one-shot filters.
  for (const auto& h : HistoricoDistribuicao()) {
    // The type goes into the dataset as its enum name, not its number.
    packet.Append({h->id, TEnumHelper<TDFTipoConsultaDistribuicao>::ToString(h->tipo), h->data, h->valorConsultado,
                   h->status, h->motivo});
  }
  return packet;
}

// ---- item attachments -------------------------------------------------------------

std::string TVelmoraClientMDeNotaEletronicaAnexo::ItemPath(const std::string& chave_eletronica,
                                                           int numero_item) const {
  // For example, key K and item 3 give the company's notaEletronica path followed by
  // /K/itemNotaFiscal/3/anexo. The item number is written by std::to_string, so -1 would give
  // /-1/.
  return EmpresaPath("mde/v1/empresa/%s/notaEletronica") + "/" + UrlEncode(chave_eletronica) + "/itemNotaFiscal/" +
         std::to_string(numero_item) + "/anexo";
}

TGBRequest& TVelmoraClientMDeNotaEletronicaAnexo::PrepareAt(const char* method, const std::string& path) {
  // Every attachment request goes through the MD-e domain's request, as do the PrepareAt methods
  // of the process and note clients.
  return DomainRequestAt(TVelmoraDominio::MDe, method, path);
}

void TVelmoraClientMDeNotaEletronicaAnexo::Inserir(const std::string& chave_eletronica, int numero_item,
                                                   TVelmoraModeloAnexo& anexo) {
  PrepareAt("POST", ItemPath(chave_eletronica, numero_item));
  SetBodyObject(ObjectToJsonObject(anexo));
  Execute();
  // An answer object without an id, or a 204, leaves the attachment's id as it was.
  TVelmoraModeloAnexo answer;
  // The answer is read into a fresh attachment, so none of the caller's other fields are
  // overwritten; only the id is copied back.
  JsonToObject(ResponseJson(TJsonValue::value_t::object), answer);
  if (!answer._id.empty()) anexo._id = answer._id;
}

void TVelmoraClientMDeNotaEletronicaAnexo::Alterar(const std::string& chave_eletronica, int numero_item,
                                                   const TVelmoraModeloAnexo& anexo) {
  // The attachment's own _id picks the resource, so it must hold the id from Inserir or Consultar.
  // An empty id leaves the path ending in a slash.
  PrepareAt("PUT", ItemPath(chave_eletronica, numero_item) + "/" + UrlEncode(anexo._id));
  SetBodyObject(ObjectToJsonObject(anexo));
  Execute();
}

void TVelmoraClientMDeNotaEletronicaAnexo::Excluir(const std::string& chave_eletronica, int numero_item,
                                                   const std::string& id_anexo) {
  PrepareAt("DELETE", ItemPath(chave_eletronica, numero_item) + "/" + UrlEncode(id_anexo));
  Execute();
}

std::unique_ptr<TVelmoraModeloAnexo> TVelmoraClientMDeNotaEletronicaAnexo::Consultar(
    const std::string& chave_eletronica, int numero_item, const std::string& id_anexo) {
  PrepareAt("GET", ItemPath(chave_eletronica, numero_item) + "/" + UrlEncode(id_anexo));
  Execute();
  return ResponseModel<TVelmoraModeloAnexo>();
}

// ---- batch processes --------------------------------------------------------------

TGBRequest& TVelmoraClientMDeProcesso::PrepareAt(const char* method, const std::string& path) {
  return DomainRequestAt(TVelmoraDominio::MDe, method, path);
}

base::OwningList<TVelmoraModeloProcesso> TVelmoraClientMDeProcesso::Listar(base::TDateTime data_inicio,
                                                                           base::TDateTime data_fim) {
  // The two dates become the period filter named "data". Unlike the history and note lists,
  // nothing here is kept between calls.
  AddQueryPeriodo(PrepareAt("GET", BasePath()), "data", {data_inicio, data_fim});
  return ExecuteList<TVelmoraModeloProcesso>({"processos", "os", true});
}

void TVelmoraClientMDeProcesso::Listar(base::TDateTime data_inicio, base::TDateTime data_fim,
                                       TVelmoraDataPacket& data_set) {
  using T = TVelmoraFieldType;
  // The columns are in the order of the values each Append gives. Type and situation go in as text
  // through their helpers.
  TVelmoraDataPacket packet({{"Id", T::String, 50},
                             {"Descricao", T::String, 150},
                             {"Tipo", T::String, 50},
                             {"DataSolicitacao", T::DateTime, 0},
                             {"DataInicio", T::DateTime, 0},
                             {"DataFim", T::DateTime, 0},
                             {"DataStatus", T::DateTime, 0},
                             {"Situacao", T::String, 50},
                             {"EmailNotificacao", T::String, 100},
                             {"Mensagem", T::String, 1000}});
  // The list is fetched before data_set is touched, so if fetching raises, the caller's packet
  // keeps what it held.
  for (const auto& p : Listar(data_inicio, data_fim)) {
    packet.Append({p->id, p->descricao, TDFProcessoTipoHelper::ToString(p->tipo), p->dataSolicitacao, p->dataInicio,
                   p->dataFim, p->dataStatus, TDFProcessoSituacaoHelper::ToString(p->situacao), p->emailNotificacao,
                   p->mensagem});
  }
  data_set = std::move(packet);
}

std::unique_ptr<TVelmoraModeloProcesso> TVelmoraClientMDeProcesso::Consultar(const std::string& id) {
  PrepareAt("GET", BasePath() + "/" + UrlEncode(id));
  Execute();
  return ResponseModel<TVelmoraModeloProcesso>();
}

std::string TVelmoraClientMDeProcesso::Download(const std::string& id) {
  // Same path as Consultar. Only the Accept header differs, asking for the zip instead of the
  // process model.
  PrepareAt("GET", BasePath() + "/" + UrlEncode(id)).Accept = "application/zip";
  return Execute().Content;
}

void TVelmoraClientMDeProcesso::Downalod(const std::string& id, const std::filesystem::path& save_as) {
  // The whole zip is fetched first, so when Download raises, nothing is written to save_as.
  base::WriteFileAtomic(save_as, Download(id));
}

void TVelmoraClientMDeProcesso::GerarProcesso(const TVelmoraModeloProcesso& processo, bool reprocessar) {
  // The only request in this file taken from NFSeRequest. As in ConsultaPorUltimoNSU, its method
  // and path are set by hand.
  auto& request = NFSeRequest();
  request.Method = "POST";
  request.Resource = BasePath();
  // The header goes out only when reprocessar is true; false sends no header at all.
  if (reprocessar) request.AddHeader("reprocessar", "true");
  SetBodyObject(ObjectToJsonObject(processo));
  Execute();
}

void TVelmoraClientMDeProcesso::GerarLoteXML(base::TDateTime data_inicio, base::TDateTime data_fim,
                                             bool reprocessar) {
  // Only the type and the period are set; every other field of the process keeps its default.
  TVelmoraModeloProcesso processo;
  processo.tipo = TDFProcessoTipo::ptDownloadXML;
  processo.dataInicio = data_inicio;
  processo.dataFim = data_fim;
  GerarProcesso(processo, reprocessar);
}

// ---- received notes ---------------------------------------------------------------

TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::DataConferenciaInicio(base::TDateTime value) {
  conferencia_.inicio = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::DataConferenciaFim(base::TDateTime value) {
  conferencia_.fim = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::DataDevolucaoInicio(base::TDateTime value) {
  devolucao_.inicio = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::DataDevolucaoFim(base::TDateTime value) {
  devolucao_.fim = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::Integrado(bool value) {
  integrado_ = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::NomeEmitente(const std::string& value) {
  nome_emitente_ = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::NumeroDocumentoEmitente(const std::string& value) {
  numero_documento_emitente_ = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::AddSituacao(TDFSituacaoNota value) {
  AddOnce(situacao_, value);
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::AddSituacaoDevolucao(TDFSituacaoDevolucao value) {
  AddOnce(situacao_devolucao_, value);
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::AddSituacaoManifesto(TDFSituacaoManifesto value) {
  AddOnce(situacao_manifesto_, value);
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::AddChaveEletronica(const std::string& value) {
  AddOnce(chave_eletronica_, value);
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::App(const std::string& value) {
  app_ = value;
  return *this;
}
TVelmoraClientMDeNotaEletronica& TVelmoraClientMDeNotaEletronica::Opener(TVelmoraFileOpener value) {
  opener_ = std::move(value);
  return *this;
}

TGBRequest& TVelmoraClientMDeNotaEletronica::PrepareAt(const char* method, const std::string& path) {
  return DomainRequestAt(TVelmoraDominio::MDe, method, path);
}

void TVelmoraClientMDeNotaEletronica::ClearFilters() {
  // The emission period lives in the emission-filter base. The app header, the integration keys
  // and the opener are not filters, so they stay.
  emissao_ = conferencia_ = devolucao_ = {};
  integrado_.reset();
  nome_emitente_.clear();
  numero_documento_emitente_.clear();
  situacao_.clear();
  situacao_devolucao_.clear();
  situacao_manifesto_.clear();
}

TVelmoraListaNotas TVelmoraClientMDeNotaEletronica::List() {
  // Declared first, so the filters are cleared even when building the query, the request or the
  // reading of its answer raises.
  base::ScopeExit reset([this] { ClearFilters(); });
  auto& request = MDeRequest();
  request.Resource = NotaPath();
  AddQueryPeriodo(request, "dataEmissao", emissao_);
  AddQueryPeriodo(request, "dataConferencia", conferencia_);
  AddQueryPeriodo(request, "dataDevolucao", devolucao_);
  AddQueryText(request, "nomeEmitente", nome_emitente_);
  AddQueryText(request, "numeroDocumentoEmitente", numero_documento_emitente_);
  AddQueryFlag(request, "integrado", integrado_);
  AddQueryIdentifiers(request, "situacao", situacao_);
  AddQueryIdentifiers(request, "devolucaoSituacao", situacao_devolucao_);
  AddQueryIdentifiers(request, "manifestoTipo", situacao_manifesto_);
  // Each note gets the NF-e model as it is read, whatever model it arrived with.
  return ExecuteList<TVelmoraModeloNotaEletronica>(
      {"notas", "as", true}, [](TVelmoraModeloNotaEletronica& nota) { nota.modelo = TDFModeloEmissao::meNFe; });
}

TVelmoraDataPacket TVelmoraClientMDeNotaEletronica::ListOle() {
  using T = TVelmoraFieldType;
  // Sixteen columns, in the order of the values each Append below gives. Both situations go in as
  // enum names.
  TVelmoraDataPacket packet({{"RP", T::String, 10},
                             {"numeroNota", T::Float, 0},
                             {"serie", T::String, 5},
                             {"dataEmissao", T::DateTime, 0},
                             {"valorTotal", T::Currency, 0},
                             {"nomeEmitente", T::String, 255},
                             {"numeroDocumentoEmitente", T::String, 20},
                             {"inscricaoEstadualEmitente", T::String, 255},
                             {"nomeDestinatario", T::String, 255},
                             {"numeroDocumentoDestinatario", T::String, 20},
                             {"emailDestinatario", T::String, 255},
                             {"protocolo", T::String, 100},
                             {"chaveEletronica", T::String, 50},
                             {"integrado", T::Boolean, 0},
                             {"situacao", T::String, 50},
                             {"situacaoManifesto", T::String, 50}});
  // Calls List, so this spends and clears the same one-shot filters.
  for (const auto& n : List()) {
    // The manifestation column comes from the type in the note's nested manifesto.
    packet.Append({n->RP, n->numeroNota, n->serie, n->dataEmissao, n->valorTotal, n->nomeEmitente,
                   n->numeroDocumentoEmitente, n->inscricaoEstadualEmitente, n->nomeDestinatario,
                   n->numeroDocumentoDestinatario, n->emailDestinatario, n->protocolo, n->chaveEletronica,
                   n->integrado, TEnumHelper<TDFSituacaoNota>::ToString(n->situacao),
                   TEnumHelper<TDFSituacaoManifesto>::ToString(n->manifesto.tipo)});
  }
  return packet;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeNotaEletronica::Consultar(const std::string& chave) {
  PrepareAt("GET", NotaPath() + "/" + UrlEncode(chave));
  Execute();
  return ResponseModel<TVelmoraModeloNotaEletronica>();
}

std::unique_ptr<TVelmoraModeloNotaFiscal> TVelmoraClientMDeNotaEletronica::NotaFiscal(const std::string& chave) {
  PrepareAt("GET", NotaPath() + "/" + UrlEncode(chave) + "/notaFiscal");
  Execute();
  auto nota = ResponseModel<TVelmoraModeloNotaFiscal>();
  // The key asked for is written over whatever key the fiscal note was read with, so the result
  // always carries it.
  nota->chaveEletronica = chave;
  return nota;
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientMDeNotaEletronica::Arquivo(const std::string& chave,
                                                                               const std::string& accept) {
  // Same path as Consultar. The Accept value alone picks the file kind: application/pdf for PDF,
  // application/xml for the XML.
  PrepareAt("GET", NotaPath() + "/" + UrlEncode(chave)).Accept = accept;
  Execute();
  return StreamToArquivo();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientMDeNotaEletronica::PDF(const std::string& chave) {
  return Arquivo(chave, "application/pdf");
}

void TVelmoraClientMDeNotaEletronica::PDF(const std::string& chave, const std::filesystem::path& save_as,
                                          bool abrir) {
  PDF(chave)->saveToFile(save_as);
  // Opening needs both abrir and a non-empty opener, so calling Opener with an empty function
  // turns opening off.
  if (abrir && opener_) opener_(save_as);
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientMDeNotaEletronica::XmlDestinatario(const std::string& chave) {
  return Arquivo(chave, "application/xml");
}

std::string TVelmoraClientMDeNotaEletronica::XMLContent(const std::string& chave) {
  return XmlDestinatario(chave)->decode();
}

std::string TVelmoraClientMDeNotaEletronica::XmlDestinatario(const std::string& chave,
                                                             const std::filesystem::path& save_as) {
  const auto xml = XmlDestinatario(chave);
  // The same fetched file gives the text and is then saved. The text is decoded before the save.
  const std::string text = xml->decode();
  xml->saveToFile(save_as);
  return text;
}

void TVelmoraClientMDeNotaEletronica::Conferencia(const TVelmoraModeloNotaEletronicaConferencia& conferencia) {
  // The key held in the conference chooses the note it is posted to.
  PrepareAt("POST", NotaPath() + "/" + UrlEncode(conferencia.chaveEletronica) + "/conferencia");
  SetBodyObject(ObjectToJsonObject(conferencia));
  Execute();
}

namespace {

// The conference of the items as counted, each from its own conference.
std::unique_ptr<TVelmoraModeloNotaEletronicaConferencia> ConferenciaDosItens(
    const std::string& chave, const std::string& observacao, const base::OwningList<TVelmoraModeloItemNota>& itens) {
  auto conferencia = std::make_unique<TVelmoraModeloNotaEletronicaConferencia>();
  conferencia->chaveEletronica = chave;
  conferencia->observacao = observacao;
  // One AddItem per item, in list order, with the item's number and its counted quantity, unit,
  // validity and remark. An empty item list gives a conference with no items.
  for (const auto& item : itens) {
    const auto& contado = item->conferencia;
    conferencia->AddItem(item->numeroItem, contado.quantidadeConferida, contado.unidadeConferida,
                         contado.dataValidade, contado.observacao);
  }
  return conferencia;
}

}  // namespace

void TVelmoraClientMDeNotaEletronica::Conferencia(const TVelmoraModeloNotaEletronica& nota) {
  // The remark comes from the note's own conference.
  Conferencia(*ConferenciaDosItens(nota.chaveEletronica, nota.conferencia.observacao, nota.itens));
}

void TVelmoraClientMDeNotaEletronica::Conferencia(const TVelmoraModeloNotaFiscal& nota,
                                                  const std::string& observacao) {
  // The fiscal note's path takes the remark from the caller.
  Conferencia(*ConferenciaDosItens(nota.chaveEletronica, observacao, nota.itens));
}

void TVelmoraClientMDeNotaEletronica::AtualizarStatusConferencia(const std::string& chave,
                                                                 TDFStatusConferencia status,
                                                                 const std::string& observacao) {
  // A body of two fields: the remark as given (empty included) and the status by its enum name.
  TJsonValue body = TJsonValue::object();
  body["observacao"] = observacao;
  body["status"] = TEnumHelper<TDFStatusConferencia>::ToString(status);
  PrepareAt("PATCH", NotaPath() + "/" + UrlEncode(chave) + "/conferencia/status");
  SetBodyObject(body);
  Execute();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientMDeNotaEletronica::PedidoDevolucao(
    const std::string& chave) {
  PrepareAt("POST", NotaPath() + "/" + UrlEncode(chave) + "/devolucaoPedido");
  Execute();
  return ResponseModel<TVelmoraModeloNotaEletronica>();
}

void TVelmoraClientMDeNotaEletronica::Integrar(bool integrado) {
  std::vector<std::string> chaves;
  chaves.swap(chave_eletronica_);  // emptied whatever happens below
  // The keys are taken before any request, so a failed send loses them, and they must be added
  // again before retrying.
  if (chaves.empty()) return;
  TJsonValue body = TJsonValue::object();
  body["integrado"] = integrado;
  // The keys go out as a JSON array, in the order they were first added.
  body["chavesEletronicas"] = chaves;
  // The app header is sent as stored, empty if App was never called.
  PrepareAt("PATCH", NotaPath() + "/integrado").AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
}

// ---- sub-facade -------------------------------------------------------------------

TVelmoraClientMDe::~TVelmoraClientMDe() {
  // Releases the sub-clients in declaration order, the reverse of plain member destruction. Those
  // never asked for are null, and reset leaves them as they are.
  distribuicao_.reset();
  historico_consulta_.reset();
  nota_eletronica_.reset();
  anexo_.reset();
  processo_.reset();
}
