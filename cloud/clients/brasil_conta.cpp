/*
 * Implements the account client. Fluent setters store list filters and queue account ids or
 * series-and-receipt references. The other calls build a request on the company's account path,
 * serialise a body and execute it. Only List reads the filters, and it resets them. Emissao and
 * Integrar drain the queues by swapping them into locals before sending. Every setter returns
 * *this, so the convenience lists chain setters straight into List.
 */
#include "cloud/clients/brasil_conta.h"

#include "base/scope_exit.h"
#include "base/text.h"

TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataBloqueioInicio(base::TDateTime value) {
  bloqueio_.inicio = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataBloqueioFim(base::TDateTime value) {
  bloqueio_.fim = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataAutorizacaoInicio(base::TDateTime value) {
  autorizacao_.inicio = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataAutorizacaoFim(base::TDateTime value) {
  autorizacao_.fim = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataCancelamentoInicio(base::TDateTime value) {
  cancelamento_.inicio = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::DataCancelamentoFim(base::TDateTime value) {
  cancelamento_.fim = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::Integrado(bool value) {
  integrado_ = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::AddSituacaoRP(TDFSituacaoRP value) {
  AddOnce(situacao_rp_, value);
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::AddNFSeSituacao(TDFSituacaoNota value) {
  AddOnce(nfse_situacao_, value);
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::_Id(const std::string& value) {
  id_ = value;
  return *this;
}
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::AddConta(double id_conta) {
  AddOnce(contas_, id_conta);
  return *this;
}
// Unlike the numeric overload, this one does no duplicate check: each call appends a new reference
// owned by contas_id_.
TVelmoraClientBrasilConta& TVelmoraClientBrasilConta::AddConta(const std::string& serie, const std::string& rp) {
  auto* conta = contas_id_.New();
  conta->serie = serie;
  conta->RP = rp;
  return *this;
}

// The request is prepared before ContaPath reads the company id. An empty suffix addresses the
// collection; "/" plus an id addresses one account.
TGBRequest& TVelmoraClientBrasilConta::Prepare(const char* method, const std::string& path_suffix) {
  auto& request = NFSeRequest();
  request.Method = method;
  request.Resource = ContaPath() + path_suffix;
  return request;
}

void TVelmoraClientBrasilConta::Ajustar(TVelmoraModeloConta& conta) const {
  conta.ambiente = RootClient().AmbienteNFSe();
  if (conta.situacaoRP == TDFSituacaoRP::srNormal) {
    conta.motivoCancelamento.clear();
    conta.dataCancelamento = 0;
  }
}

void TVelmoraClientBrasilConta::Incluir(TVelmoraModeloConta& conta) {
  Ajustar(conta);
  Prepare("POST");
  SetBodyText(ObjectToJsonString(conta));
  Execute();
}

void TVelmoraClientBrasilConta::Alterar(TVelmoraModeloConta& conta) {
  Ajustar(conta);
  // Bypasses Prepare and addresses the account by conta.idConta formatted with FloatToStr, not by
  // its _id.
  DomainRequestAt(TVelmoraDominio::NFSe, "PUT", ContaPath() + "/" + UrlEncode(FloatToStr(conta.idConta)));
  SetBodyText(ObjectToJsonString(conta));
  Execute();
}

std::unique_ptr<TVelmoraModeloConta> TVelmoraClientBrasilConta::Find(const std::string& id) {
  // The string overload marks its id with the header tipoId=_id. The numeric overload below sends
  // no such header.
  Prepare("GET", "/" + UrlEncode(id)).AddHeader("tipoId", "_id");
  Execute();
  return ResponseModel<TVelmoraModeloConta>();
}

std::unique_ptr<TVelmoraModeloConta> TVelmoraClientBrasilConta::Find(double id_conta) {
  Prepare("GET", "/" + UrlEncode(FloatToStr(id_conta)));
  Execute();
  return ResponseModel<TVelmoraModeloConta>();
}

void TVelmoraClientBrasilConta::Excluir(double id_conta) {
  // Excluir and Cancelar send the same DELETE and differ only in the value of the action header.
  Prepare("DELETE", "/" + UrlEncode(FloatToStr(id_conta))).AddHeader("action", "excluir");
  Execute();
}

void TVelmoraClientBrasilConta::Cancelar(double id_conta) {
  Prepare("DELETE", "/" + UrlEncode(FloatToStr(id_conta))).AddHeader("action", "cancelar");
  Execute();
}

void TVelmoraClientBrasilConta::Bloquear(double id_conta, const std::string& motivo) {
  auto& request = Prepare("DELETE", "/" + UrlEncode(FloatToStr(id_conta)));
  // Unlike Excluir and Cancelar, the action and the reason go in the query, not in headers.
  request.AddQuery("action", "bloquear");
  request.AddQuery("motivo", motivo);
  Execute();
}

void TVelmoraClientBrasilConta::Emissao(double id_conta, const char* modelo) {
  // The id is queued first, so a queued duplicate is not sent twice and a new id goes last. For
  // example, with 3 and 5 queued, Emitir(5) sends [3,5] and Emitir(7) sends [3,5,7].
  AddConta(id_conta);
  std::vector<double> contas;
  contas.swap(contas_);  // emptied whatever happens below
  TJsonValue body = TJsonValue::array();
  // Each element is an object {"idConta": id}, whereas Integrar sends bare numbers.
  for (double id : contas) body.push_back({{"idConta", JsonFloat(id)}});
  Prepare("POST", "/emissao").AddHeader("modelo", modelo);
  SetBodyText(JsonText(body));
  Execute();
}

void TVelmoraClientBrasilConta::Integrar(bool integrado) {
  // The query is part of the path text itself.
  const std::string path = ContaPath() + "/integracao?integrado=" + TrueFalse(integrado);
  // A lambda so that each of the two requests below is prepared fresh on the same path. The second
  // one adds a header.
  const auto post = [&]() -> TGBRequest& { return DomainRequestAt(TVelmoraDominio::NFSe, "POST", path); };
  if (!contas_.empty()) {
    std::vector<double> contas;
    // Swapped out before sending, so a failed request still leaves the id queue empty.
    contas.swap(contas_);
    TJsonValue body = TJsonValue::array();
    for (double id : contas) body.push_back(JsonFloat(id));
    post();
    SetBodyText(JsonText(body));
    Execute();
  }
  if (!contas_id_.Empty()) {
    base::OwningList<TVelmoraModeloContaId> referencias;
    std::swap(referencias, contas_id_);
    TJsonValue body = TJsonValue::array();
    // Each reference is serialised as a JSON object, in the order it was added.
    for (const auto& referencia : referencias) body.push_back(ObjectToJsonObject(*referencia));
    // tipoId=RPSerie distinguishes this body of references from the id array sent above.
    post().AddHeader("tipoId", "RPSerie");
    SetBodyObject(body);
    Execute();
  }
}

void TVelmoraClientBrasilConta::ClearFilters() {
  // Also resets emissao_, the emission range of the TVelmoraFiltroEmissao base. The contas_ and
  // contas_id_ queues are left untouched.
  emissao_ = bloqueio_ = autorizacao_ = cancelamento_ = {};
  integrado_.reset();
  situacao_rp_.clear();
  nfse_situacao_.clear();
  id_.clear();
}

TVelmoraListaContas TVelmoraClientBrasilConta::List() {
  // Registered before Prepare runs, so a failure while preparing or executing also clears the
  // filters.
  base::ScopeExit reset([this] { ClearFilters(); });
  auto& request = Prepare("GET");
  AddQueryPeriodo(request, "dataEmissao", emissao_);
  AddQueryPeriodo(request, "contaBloqueio_dataBloqueio", bloqueio_);
  // The authorization and cancellation ranges pass the suffixes "Inicial" and "Final"; the
  // emission and block ranges use AddQueryPeriodo's default suffixes.
  AddQueryPeriodo(request, "contaNFSe_dataAutorizacao", autorizacao_, "Inicial", "Final");
  AddQueryPeriodo(request, "contaNFSe_dataCancelamento", cancelamento_, "Inicial", "Final");
  AddQueryIdentifiers(request, "contaNFSe_situacao", nfse_situacao_);
  AddQueryIdentifiers(request, "situacaoRP", situacao_rp_);
  AddQueryFlag(request, "integrado", integrado_);
  if (!id_.empty()) request.AddQuery("_id", id_);
  return ExecuteList<TVelmoraModeloConta>({"contas", "as", true});
}

TVelmoraListaContas TVelmoraClientBrasilConta::List(base::TDateTime data_inicial, base::TDateTime data_final) {
  // Filters set before this call also apply, since only List clears them.
  return DataEmissaoInicio(data_inicial).DataEmissaoFim(data_final).List();
}

TVelmoraListaContas TVelmoraClientBrasilConta::ListarContasBloqueadas(base::TDateTime data_inicial,
                                                                      base::TDateTime data_final) {
  // srBloqueado is added to any situations already set, and only once.
  return DataBloqueioInicio(data_inicial).DataBloqueioFim(data_final).AddSituacaoRP(TDFSituacaoRP::srBloqueado).List();
}

TVelmoraListaContas TVelmoraClientBrasilConta::ListarContasNFSe(base::TDateTime data_inicial,
                                                                base::TDateTime data_final) {
  return DataAutorizacaoInicio(data_inicial)
      .DataAutorizacaoFim(data_final)
      .AddNFSeSituacao(TDFSituacaoNota::snAutorizada)
      .List();
}

TVelmoraListaContas TVelmoraClientBrasilConta::ListarContasNFSeCanceladas(base::TDateTime data_inicial,
                                                                          base::TDateTime data_final) {
  return DataCancelamentoInicio(data_inicial)
      .DataCancelamentoFim(data_final)
      .AddNFSeSituacao(TDFSituacaoNota::snCancelada)
      .List();
}
