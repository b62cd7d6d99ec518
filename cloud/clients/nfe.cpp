#include "cloud/clients/nfe.h"

// ---- notes ----------------------------------------------------------------------

TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::App(const std::string& value) {
  app_ = value;
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::Id(const std::string& value) {
  id_ = value;
  client_nfce_.Id(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::DataEmissaoInicio(base::TDateTime value) {
  data_emissao_inicio_ = value;
  client_nfce_.DataEmissaoInicio(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::DataEmissaoFim(base::TDateTime value) {
  data_emissao_fim_ = value;
  client_nfce_.DataEmissaoFim(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::DataCancelamentoInicio(base::TDateTime value) {
  data_cancelamento_inicio_ = value;
  client_nfce_.DataCancelamentoInicio(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::DataCancelamentoFim(base::TDateTime value) {
  data_cancelamento_fim_ = value;
  client_nfce_.DataCancelamentoFim(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::Devolucao(bool value) {
  devolucao_ = value;
  use_devolucao_ = true;
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::Integrado(bool value) {
  integrado_ = value;
  use_integrado_ = true;
  client_nfce_.Integrado(value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::AddSituacao(TDFSituacaoNota value) {
  client_nfce_.AddSituacao(value);
  AddOnce(situacao_, value);
  return *this;
}
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFeNotaFiscal::AddChaveEletronica(const std::string& value) {
  AddOnce(chave_eletronica_, value);
  return *this;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFeNotaFiscal::Enviar(
    const TVelmoraModeloNotaFiscal& nota) {
  Prepare("POST", NotaPath()).AddHeader("app", app_);
  SetBodyText(ObjectToJsonString(nota));
  Execute();
  return NotaResult();
}

std::unique_ptr<TVelmoraModeloCCe> TVelmoraClientNFeNotaFiscal::EnviarCCe(const std::string& chave,
                                                                          const std::string& correcao) {
  Prepare("POST", NotaPath() + "/" + UrlEncode(chave) + "/cce").AddHeader("app", app_);
  SetBodyText("{\"textoCorrecao\": " + JsonQuoted(correcao) + "}");
  Execute();
  // The letter was accepted: an answer with nothing in it still gives the letter,
  // or the user would send it again and make a second event.
  auto cce = ModelOrDefault<TVelmoraModeloCCe>();
  cce->chaveEletronica = chave;
  return cce;
}

std::unique_ptr<TVelmoraModeloNotaEletronica> TVelmoraClientNFeNotaFiscal::EnviarDevolucao(
    const std::string& chave_devolvida, const std::string& motivo, const TVelmoraModeloNotaFiscal& nota) {
  TJsonValue body = TJsonValue::object();
  body["motivo"] = motivo;
  body["notaFiscal"] = ObjectToJsonObject(nota);
  Prepare("POST", NotaPath() + "/" + UrlEncode(chave_devolvida) + "/devolucao").AddHeader("app", app_);
  SetBodyObject(body);
  Execute();
  return NotaResult();
}

void TVelmoraClientNFeNotaFiscal::ClearFilters() {
  TVelmoraClientNotaFiscalBase::ClearFilters();
  devolucao_ = use_devolucao_ = false;
  client_nfce_.ClearFilters();
}

TVelmoraListaNotas TVelmoraClientNFeNotaFiscal::List(bool ambos_modelos) {
  FilterReset reset{*this};
  TVelmoraListaNotas notas;
  if (ambos_modelos) {
    auto nfce = client_nfce_.List();
    while (!nfce.Empty()) {
      auto nota = nfce.Extract(0);
      nota->modelo = TDFModeloEmissao::meNFCe;
      notas.Add(std::move(nota));
    }
  }
  auto& request = Prepare("GET", NotaPath());
  AddFilterQuery(request);
  if (use_devolucao_) request.AddQuery("devolucao", TrueFalse(devolucao_));
  AddSituacaoQuery(request);
  auto nfe = ExecuteLista();
  while (!nfe.Empty()) notas.Add(nfe.Extract(0));
  return notas;
}

TVelmoraDataPacket TVelmoraClientNFeNotaFiscal::ListOle() { return NotasDataPacket(List(false)); }

// ---- sub-facade -----------------------------------------------------------------

TVelmoraClientNFe::~TVelmoraClientNFe() {
  conta_.reset();
  nota_fiscal_.reset();
  serie_.reset();
}

TVelmoraClientNFeConta& TVelmoraClientNFe::Conta() { return VelmoraLazyClient(conta_, parent_); }
TVelmoraClientNFeNotaFiscal& TVelmoraClientNFe::NotaFiscal() { return VelmoraLazyClient(nota_fiscal_, parent_); }
TVelmoraClientNFeSerie& TVelmoraClientNFe::Serie() { return VelmoraLazyClient(serie_, parent_); }
