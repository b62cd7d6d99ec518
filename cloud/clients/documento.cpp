/*
 * Implements shared clients for electronic notes, for sending accounts that become notes, and for
 * document series. Each is set up with a domain and path formats at construction, so one class
 * serves several document models. Note calls prepare a request in that domain and execute it. They
 * then either parse the response into a note model stamped with the client's modelo_, or read it
 * into a file model. NotasDataPacket turns a list of notes into a typed tabular packet, for
 * callers that need a dataset rather than objects.
 */
#include "cloud/clients/documento.h"

#include "base/system.h"
#include "base/text.h"

TVelmoraDataPacket NotasDataPacket(const TVelmoraListaNotas& notas) {
  using T = TVelmoraFieldType;
  // The column order must match the value order in Append below; a column added here needs a value
  // at the same position there.
  TVelmoraDataPacket packet({{"RP", T::String, 10},
                             {"numeroNota", T::Float, 0},
                             {"serie", T::String, 5},
                             {"dataEmissao", T::DateTime, 0},
                             {"valorTotal", T::Currency, 0},
                             {"nomeDestinatario", T::String, 255},
                             {"numeroDocumentoDestinatario", T::String, 20},
                             {"emailDestinatario", T::String, 255},
                             {"protocolo", T::String, 100},
                             {"chaveEletronica", T::String, 50},
                             {"dataCancelamento", T::DateTime, 0},
                             {"protocoloCancelamento", T::String, 100},
                             {"justificativaCancelamento", T::String, 100},
                             {"erro", T::String, 2000},
                             {"dataErro", T::DateTime, 0},
                             {"integrado", T::Boolean, 0}});
  for (const auto& n : notas) {
    packet.Append({n->RP, n->numeroNota, n->serie, n->dataEmissao, n->valorTotal, n->nomeDestinatario,
                   n->numeroDocumentoDestinatario, n->emailDestinatario, n->protocolo, n->chaveEletronica,
                   n->dataCancelamento, n->protocoloCancelamento, n->justificativaCancelamento, n->erro, n->dataErro,
                   n->integrado});
  }
  return packet;
}

// ---- notes ----------------------------------------------------------------------

void TVelmoraFiltroNotas::AddQuery(TGBRequest& request) const {
  // The emission and cancellation ranges use AddQueryPeriodo's default suffixes, unlike the
  // account list, which passes "Inicial"/"Final" for its NFS-e ranges.
  AddQueryPeriodo(request, "dataEmissao", emissao);
  AddQueryPeriodo(request, "dataCancelamento", cancelamento);
  AddQueryText(request, "_id", id);
  AddQueryFlag(request, "integrado", integrado);
  AddQueryFlag(request, "devolucao", devolucao);
  AddQueryIdentifiers(request, "situacao", situacao);
}

TVelmoraClientNotaFiscalBase::TVelmoraClientNotaFiscalBase(TVelmoraClient& parent, TVelmoraDominio dominio,
                                                           const char* nota_format, const char* impressao_format,
                                                           TDFModeloEmissao modelo)
    : TVelmoraClientPadrao(parent),
      dominio_(dominio),
      nota_format_(nota_format),
      impressao_format_(impressao_format),
      modelo_(modelo) {}

TGBRequest& TVelmoraClientNotaFiscalBase::Prepare(const char* method, const std::string& resource) {
  // Every note request below goes to dominio_, with the full resource given by the caller.
  return DomainRequestAt(dominio_, method, resource);
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::NotaResult() const {
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  // A note read from the response is tagged with this client's document model; ExecuteLista does
  // the same for each listed note.
  nota->modelo = modelo_;
  return nota;
}

TVelmoraListaNotas TVelmoraClientNotaFiscalBase::ExecuteLista() {
  return ExecuteList<TVelmoraModeloNotaEletronica>(kListaDeNotas,
                                                   [this](TVelmoraModeloNotaEletronica& nota) { nota.modelo = modelo_; });
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::Arquivo(const std::string& resource,
                                                                            const std::string& accept) {
  // The Accept header selects the file format: callers pass "application/pdf" or
  // "application/xml".
  Prepare("GET", resource).Accept = accept;
  Execute();
  return StreamToArquivo();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::ConsultarChave(const std::string& chave) {
  Prepare("GET", NotaPath() + "/" + UrlEncode(chave));
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::Cancelar(
    const std::string& chave, const std::string& justificativa) {
  Prepare("DELETE", NotaPath() + "/" + UrlEncode(chave)).AddQuery("justificativa", justificativa);
  Execute();
  return NotaResult();
}

void TVelmoraClientNotaFiscalBase::Integrar(bool integrado) {
  std::vector<std::string> chaves;
  chaves.swap(chave_eletronica_);  // emptied whatever happens below
  // With an empty queue nothing is sent. The swap above has still run.
  if (chaves.empty()) return;
  TJsonValue array = TJsonValue::array();
  for (const auto& chave : chaves) array.push_back(chave);
  auto& request = Prepare("POST", NotaPath() + "/integracao");
  // The flag goes in the query as text, and the app header carries app_.
  request.AddQuery("integrado", TrueFalse(integrado));
  request.AddHeader("app", app_);
  SetBodyText(JsonText(array));
  Execute();
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNotaFiscalBase::ConsultarPorRP(const std::string& rp,
                                                                                           const std::string& serie) {
  // rp and serie are each URL-encoded into their own path segment.
  Prepare("GET", NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie));
  Execute();
  return NotaResult();
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::ArquivoEnvLot(const std::string& rp,
                                                                                  const std::string& serie) {
  // Same path as ConsultarPorRP, but with an XML Accept header, so the response is returned as a
  // file instead of a parsed note.
  return Arquivo(NotaPath() + "/rp/" + UrlEncode(rp) + "/serie/" + UrlEncode(serie), "application/xml");
}

TVelmoraListaNotas TVelmoraClientNotaFiscalBase::NotasComErro() {
  // The window runs from the same day one month back up to today, both cut to midnight by DateOf.
  const base::TDateTime today = base::DateOf(base::Now());
  auto& request = Prepare("GET", NotaPath());
  request.AddQuery("situacao", "snErro");
  request.AddQuery("dataEmissaoInicio", DateText(base::IncMonth(today, -1)));
  request.AddQuery("dataEmissaoFim", DateText(today));
  return ExecuteLista();
}

// The same query as NotasComErro, returned as a data packet.
TVelmoraDataPacket TVelmoraClientNotaFiscalBase::NotasComErroOle() { return NotasDataPacket(NotasComErro()); }

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::Danfe(const std::string& chave) {
  // Danfe and XmlDestinatario both use impressao_format_ rather than NotaPath, and differ only in
  // the Accept header.
  return Arquivo(EmpresaPath(impressao_format_) + "/" + UrlEncode(chave), "application/pdf");
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientNotaFiscalBase::XmlDestinatario(const std::string& chave) {
  return Arquivo(EmpresaPath(impressao_format_) + "/" + UrlEncode(chave), "application/xml");
}

void TVelmoraClientNotaFiscalBase::XmlDestinatario(const std::string& chave, const std::filesystem::path& save_as) {
  // Fetches the XML file and writes it to save_as.
  XmlDestinatario(chave)->saveToFile(save_as);
}

void TVelmoraClientNotaFiscalBase::EnviarEmail(const TVelmoraModeloEmail& email) {
  Prepare("POST", NotaPath() + "/email").AddHeader("app", app_);
  SetBodyText(ObjectToJsonString(email));
  Execute();
}

void TVelmoraClientNotaFiscalBase::EnviarEmail(const std::string& chave) {
  TVelmoraModeloEmail email;
  // Wraps a single key in an email model, so both overloads send the same request.
  email.chaves = {chave};
  EnviarEmail(email);
}


// ---- accounts -------------------------------------------------------------------

TVelmoraClientContaBase::TVelmoraClientContaBase(TVelmoraClient& parent, TVelmoraDominio dominio,
                                                 const char* conta_format, const char* nota_suffix,
                                                 TDFModeloEmissao modelo)
    : TVelmoraClientPadrao(parent),
      dominio_(dominio),
      conta_format_(conta_format),
      nota_suffix_(nota_suffix),
      modelo_(modelo) {}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientContaBase::EnviarConta(const TVelmoraModeloConta& conta,
                                                                                   bool offline) {
  // The account is posted to the company path built from conta_format_. The app header here is
  // fixed to "plugin", whereas note calls send app_.
  auto& request = DomainRequestAt(dominio_, "POST", EmpresaPath(conta_format_));
  request.AddHeader("app", "plugin");
  request.AddHeader("offline", TrueFalse(offline));
  SetBodyText(ObjectToJsonString(conta));
  Execute();
  auto nota = ResponseModel<TVelmoraModeloNotaEletronica>();
  nota->modelo = modelo_;
  return nota;
}

void TVelmoraClientContaBase::AtualizarNotaEletronica(double id_conta, const std::string& chave_eletronica) {
  DomainRequestAt(dominio_, "POST", EmpresaPath(conta_format_) + "/" + UrlEncode(FloatToStr(id_conta)) + nota_suffix_)
      .AddHeader("app", "plugin");
  // The body is built by hand; JsonQuoted turns the key into a JSON string value.
  SetBodyText("{\"numeroEletronico\": " + JsonQuoted(chave_eletronica) + "}");
  Execute();
}

// ---- series ---------------------------------------------------------------------

TGBRequest& TVelmoraClientSerieBase::Prepare(const char* method, const std::string& path_suffix) {
  // Prepared like the account client: the request first, then the resource from SeriePath,
  // extended by the suffix.
  auto& request = DomainRequest(dominio_);
  request.Method = method;
  request.Resource = SeriePath() + path_suffix;
  return request;
}

void TVelmoraClientSerieBase::Inserir(const TVelmoraModeloSerie& serie) {
  Prepare("POST");
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientSerieBase::Alterar(const TVelmoraModeloSerie& serie) {
  // "{serie}" is a placeholder that AddPathParam fills, instead of the value being URL-encoded
  // into the text as elsewhere.
  Prepare("PUT", "/{serie}").AddPathParam("serie", serie.serie);
  SetBodyObject(ObjectToJsonObject(serie));
  Execute();
}

void TVelmoraClientSerieBase::Excluir(const std::string& serie) {
  Prepare("DELETE", "/{serie}").AddPathParam("serie", serie);
  Execute();
}

std::unique_ptr<TVelmoraModeloSerie> TVelmoraClientSerieBase::Buscar(const std::string& serie) {
  Prepare("GET", "/{serie}").AddPathParam("serie", serie);
  Execute();
  return ResponseModel<TVelmoraModeloSerie>();
}

base::OwningList<TVelmoraModeloSerie> TVelmoraClientSerieBase::Listar() {
  Prepare("GET");
  return ExecuteList<TVelmoraModeloSerie>({"séries", "as", false});
}

std::unique_ptr<TVelmoraModeloInfoInutilizacao> TVelmoraClientSerieBase::InutilizarFaixa(
    const TVelmoraModeloFaixaInutilizacao& faixa) {
  // Unlike the other series calls, the series is URL-encoded straight into the path rather than
  // passed as a path parameter.
  Prepare("POST", "/" + UrlEncode(faixa.serie) + "/inutilizarFaixa");
  SetBodyText(ObjectToJsonString(faixa));
  Execute();
  return ResponseModel<TVelmoraModeloInfoInutilizacao>();
}
