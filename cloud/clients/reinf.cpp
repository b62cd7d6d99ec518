/*
 * Implements the EFD-Reinf clients on the standard client. Each operation runs in a fixed order.
 * Prepare sets the method and the resource, which is the client's company path plus a suffix, and
 * attaches the serialised model when there is a body. Execute then sends the request, and a
 * response helper turns the answer into a model, a list, an id or nothing. Overloads taking a year
 * and month build an envio or a path piece and call the general form. Filters held by a client are
 * cleared once the list that uses them returns or throws.
 */
#include "cloud/clients/reinf.h"

#include <type_traits>

#include "base/scope_exit.h"
#include "base/text.h"

namespace {

// The month is not zero-padded: ano 2023 with mes 7 gives "/ano/2023/mes/7".
std::string Periodo(int ano, int mes) { return "/ano/" + std::to_string(ano) + "/mes/" + std::to_string(mes); }

// Only the year and month are set; every other member of the envio keeps its default.
TVelmoraModeloReinfTransmissaoEnvio Envio(int ano, int mes) {
  TVelmoraModeloReinfTransmissaoEnvio envio;
  envio.ano = ano;
  envio.mes = mes;
  return envio;
}

// What a list of entries is called in its refusal.
template <typename Model>
const char* NomeDosLancamentos() {
  // Any model other than the federal entry gets the social-security name. This noun goes into the
  // message ExecuteOptionalList uses for a refused list.
  return std::is_same_v<Model, TVelmoraModeloReinfLancamentoFederal> ? "lançamentos federais"
                                                                      : "lançamentos previdenciários";
}

}  // namespace

// ---- common -----------------------------------------------------------------------

TGBRequest& TVelmoraClientReinfBase::Prepare(const char* method, const std::string& path_suffix) {
  // Method and Resource are overwritten on the shared Reinf request. With the transmission client
  // and suffix "/abc", Resource is the company path from "reinf/v1/empresa/%s/transmissao"
  // followed by "/abc".
  auto& request = ReinfRequest();
  request.Method = method;
  request.Resource = BasePath() + path_suffix;
  return request;
}

TGBRequest& TVelmoraClientReinfBase::Prepare(const char* method, const std::string& path_suffix,
                                             const TVelmoraModelo& body) {
  // The model is serialised before the request is prepared, so a model that fails to convert
  // throws before the request is touched.
  const TJsonValue json = ObjectToJsonObject(body);
  auto& request = Prepare(method, path_suffix);
  SetBodyObject(json);
  return request;
}

std::string TVelmoraClientReinfBase::AnswerId(const TJsonValue& json) {
  // A throwaway model maps only "id", so every other member of the answer is ignored.
  struct Id : TVelmoraModelo {
    std::string id;
    void Map(TVelmoraJsonMapper& m) override { m.Text("id", id); }
  } answer;
  JsonToObject(json, answer);
  return answer.id;
}

// ---- linked entities --------------------------------------------------------------

void TVelmoraClientReinfEntidadeLigada::Incluir(TVelmoraModeloReinfEntidadeLigada& entidade) {
  // The entity is sent as the body, and the answer object, when present, is mapped back onto that
  // same entity. Fields set by the service therefore overwrite the caller's values.
  Prepare("POST", {}, entidade);
  Execute();
  LeituraResposta leitura(*this);
  JsonToObject(OptionalResponseJson(TJsonValue::value_t::object), entidade);
}

std::unique_ptr<TVelmoraModeloReinfEntidadeLigada> TVelmoraClientReinfEntidadeLigada::Excluir(
    const std::string& numero_documento) {
  // The document number is URL-encoded so that any reserved character stays inside one path
  // segment.
  Prepare("DELETE", "/" + UrlEncode(numero_documento));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfEntidadeLigada>();
}

std::unique_ptr<TVelmoraModeloReinfEntidadeLigada> TVelmoraClientReinfEntidadeLigada::Buscar(
    const std::string& numero_documento) {
  Prepare("GET", "/" + UrlEncode(numero_documento));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfEntidadeLigada>();
}

TVelmoraListaReinf<TVelmoraModeloReinfEntidadeLigada> TVelmoraClientReinfEntidadeLigada::Listar() {
  Prepare("GET");
  return ExecuteOptionalList<TVelmoraModeloReinfEntidadeLigada>({"entidades ligadas", "as", false});
}

void TVelmoraClientReinfEntidadeLigada::Listar(TVelmoraDataPacket& data_set) {
  // The fields are defined only on a packet that has none. A packet that already has fields keeps
  // them, and the five values of each row are appended by position.
  const auto entidades = Listar();
  using T = TVelmoraFieldType;
  if (!data_set.HasFields()) {
    data_set.DefineFields({{"nome", T::String, 100},
                           {"numeroDocumento", T::String, 100},
                           {"validadeInicio", T::DateTime, 0},
                           {"validadeFim", T::DateTime, 0},
                           {"situacao", T::String, 100}});
  }
  // A null list leaves the packet with no new rows, though its fields may just have been defined.
  if (!entidades) return;
  for (const auto& e : *entidades) {
    // The situation is stored as its text through the helper, not as the enumeration value.
    data_set.Append({e->nome, e->numeroDocumento, e->validadeInicio, e->validadeFim,
                     TDFReinfSituacaoTransmissaoHelper::ToString(e->situacao)});
  }
}

// ---- period closing and reopening -------------------------------------------------

std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Consulta(int ano,
                                                                                                      int mes) {
  // For serie "R2000", 2023 and 7, the suffix is "/fechamentoR2000/ano/2023/mes/7" under
  // "reinf/v1/empresa/%s".
  Prepare("GET", "/fechamento" + std::string(serie_) + Periodo(ano, mes));
  Execute();
  return ModelOrDefault<TVelmoraModeloReinfFechamentoPeriodo>();
}

std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Post(
    const char* acao, const TVelmoraModeloReinfTransmissaoEnvio& envio) {
  // The action and series are joined without a separator, as in "/reaberturaR4000". The period
  // travels in the body, not in the path.
  Prepare("POST", "/" + std::string(acao) + serie_, envio);
  Execute();
  return ModelOrDefault<TVelmoraModeloReinfFechamentoPeriodo>();
}

std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Fechamento(
    const TVelmoraModeloReinfTransmissaoEnvio& envio) {
  return Post("fechamento", envio);
}
std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Reabertura(
    const TVelmoraModeloReinfTransmissaoEnvio& envio) {
  return Post("reabertura", envio);
}
std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Fechamento(int ano,
                                                                                                        int mes) {
  // The year and month are wrapped in an envio, so the request matches the envio overload.
  return Fechamento(Envio(ano, mes));
}
std::unique_ptr<TVelmoraModeloReinfFechamentoPeriodo> TVelmoraClientReinfFechamentoReabertura::Reabertura(int ano,
                                                                                                        int mes) {
  return Reabertura(Envio(ano, mes));
}

// ---- income statements ------------------------------------------------------------

void TVelmoraClientReinfInformeRendimento::Gravar(TVelmoraModeloReinfInformeRendimento& informe) {
  // The id given by the service is written back into the statement when the answer carries an
  // object.
  Prepare("POST", {}, informe);
  Execute();
  ReadId(informe);
}

TVelmoraListaReinf<TVelmoraModeloReinfInformeRendimento> TVelmoraClientReinfInformeRendimento::Listar() {
  Prepare("GET");
  return ExecuteOptionalList<TVelmoraModeloReinfInformeRendimento>({"informes de rendimentos", "os", false});
}

// ---- entries ----------------------------------------------------------------------

template <typename Model>
void TVelmoraClientReinfLancamento<Model>::Gravar(Model& lancamento) {
  // The same flow serves both entry kinds; only the base path set by the derived class differs.
  Prepare("POST", {}, lancamento);
  this->Execute();
  this->ReadId(lancamento);
}

template <typename Model>
void TVelmoraClientReinfLancamento<Model>::Excluir(const std::string& id) {
  Prepare("DELETE", "/" + UrlEncode(id));
  this->Execute();
}

template <typename Model>
std::unique_ptr<Model> TVelmoraClientReinfLancamento<Model>::Buscar(const std::string& id) {
  Prepare("GET", "/" + UrlEncode(id));
  this->Execute();
  return this->template ModelOrDefault<Model>();
}

template <typename Model>
TVelmoraListaReinf<Model> TVelmoraClientReinfLancamento<Model>::Listar() {
  // The emission range is cleared at scope exit, so it applies to this call only, whether the list
  // returns or throws.
  base::ScopeExit reset([this] { this->emissao_ = {}; });
  // Prepare returns the request, so the dataEmissao range is added to the same request that is
  // about to be sent.
  AddQueryPeriodo(Prepare("GET"), "dataEmissao", this->emissao_);
  return this->template ExecuteOptionalList<Model>({NomeDosLancamentos<Model>(), "os", true});
}

// The member definitions live only in this file. These two explicit instantiations are what the
// federal and social-security clients link against; any other Model would have no definitions.
template class TVelmoraClientReinfLancamento<TVelmoraModeloReinfLancamentoFederal>;
template class TVelmoraClientReinfLancamento<TVelmoraModeloReinfLancamentoPrevidenciario>;

// ---- summaries --------------------------------------------------------------------

TVelmoraListaReinf<TVelmoraModeloReinfResumoLancamentos> TVelmoraClientReinfResumoLancamentos::Listar(
    base::TDateTime data_apuracao_inicio, base::TDateTime data_apuracao_fim) {
  auto& request = Prepare("GET");
  // Both dates go as text even when unset.
  request.AddQuery("dataApuracaoInicio", DateText(data_apuracao_inicio));
  request.AddQuery("dataApuracaoFim", DateText(data_apuracao_fim));
  return ExecuteOptionalList<TVelmoraModeloReinfResumoLancamentos>({"resumos de lançamentos", "os", true});
}

// ---- transmissions ----------------------------------------------------------------

std::unique_ptr<TVelmoraModeloReinfTransmissao> TVelmoraClientReinfTransmissao::TransmitirPeriodo(
    const TVelmoraModeloReinfTransmissaoEnvio& envio, const std::string& filial_documento) {
  auto& request = Prepare("POST", {}, envio);
  // The test runs on the trimmed text, but the header carries the value exactly as given, blanks
  // included.
  if (!base::Trim(filial_documento).empty()) request.AddHeader("filialNumeroDocumento", filial_documento);
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissao>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissao> TVelmoraClientReinfTransmissao::TransmitirPeriodo(
    int ano, int mes, const std::string& filial_documento) {
  return TransmitirPeriodo(Envio(ano, mes), filial_documento);
}

std::unique_ptr<TVelmoraModeloReinfTransmissao> TVelmoraClientReinfTransmissao::Consultar(const std::string& id) {
  Prepare("GET", "/" + UrlEncode(id));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissao>();
}

TVelmoraListaReinf<TVelmoraModeloReinfTransmissao> TVelmoraClientReinfTransmissao::Listar(base::TDateTime data_inicio,
                                                                                         base::TDateTime data_fim) {
  AddQueryPeriodo(Prepare("GET"), "data", {data_inicio, data_fim});
  return ExecuteOptionalList<TVelmoraModeloReinfTransmissao>({"transmissões", "as", true});
}

TVelmoraListaReinf<TVelmoraModeloReinfTransmissao> TVelmoraClientReinfTransmissao::Listar(int ano, int mes) {
  // The range runs from day 1 of the month to the day before day 1 of the next month. For month 2,
  // IncMonth gives day 1 of month 3, and one day back gives day 28 or 29 depending on the year.
  const base::TDateTime primeiro = base::EncodeDate(ano, mes, 1);
  return Listar(primeiro, base::IncDay(base::IncMonth(primeiro, 1), -1));
}

TVelmoraListaReinf<TVelmoraModeloReinfLancamentoFederal> TVelmoraClientReinfTransmissao::LancamentosFederais(
    const std::string& id_transmissao, const std::string& id_evento) {
  // Both ids are encoded separately, and the path nests the event under its transmission before
  // the entry kind.
  Prepare("GET", "/" + UrlEncode(id_transmissao) + "/transmissaoEvento/" + UrlEncode(id_evento) +
                     "/lancamentoFederal");
  return ExecuteOptionalList<TVelmoraModeloReinfLancamentoFederal>({NomeDosLancamentos<TVelmoraModeloReinfLancamentoFederal>(), "os", false});
}

TVelmoraListaReinf<TVelmoraModeloReinfLancamentoPrevidenciario>
TVelmoraClientReinfTransmissao::LancamentosPrevidenciarios(const std::string& id_transmissao,
                                                           const std::string& id_evento) {
  Prepare("GET", "/" + UrlEncode(id_transmissao) + "/transmissaoEvento/" + UrlEncode(id_evento) +
                     "/lancamentoPrevidenciario");
  return ExecuteOptionalList<TVelmoraModeloReinfLancamentoPrevidenciario>(
      {NomeDosLancamentos<TVelmoraModeloReinfLancamentoPrevidenciario>(), "os", false});
}

// ---- transmission events ----------------------------------------------------------

std::unique_ptr<TVelmoraModeloReinfTransmissaoEvento> TVelmoraClientReinfTransmissaoEvento::Consultar(
    const std::string& id_evento) {
  Prepare("GET", "/" + UrlEncode(id_evento));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoEvento>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoEvento> TVelmoraClientReinfTransmissaoEvento::Excluir(
    const std::string& id_evento) {
  Prepare("DELETE", "/" + UrlEncode(id_evento));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoEvento>();
}

TVelmoraListaReinf<TVelmoraModeloReinfLancamentoFederal> TVelmoraClientReinfTransmissaoEvento::LancamentosFederais(
    const std::string& id_evento) {
  // The same entry lists as in the transmission client, reached by the event id alone.
  Prepare("GET", "/" + UrlEncode(id_evento) + "/lancamentoFederal");
  return ExecuteOptionalList<TVelmoraModeloReinfLancamentoFederal>({NomeDosLancamentos<TVelmoraModeloReinfLancamentoFederal>(), "os", false});
}

TVelmoraListaReinf<TVelmoraModeloReinfLancamentoPrevidenciario>
TVelmoraClientReinfTransmissaoEvento::LancamentosPrevidenciarios(const std::string& id_evento) {
  Prepare("GET", "/" + UrlEncode(id_evento) + "/lancamentoPrevidenciario");
  return ExecuteOptionalList<TVelmoraModeloReinfLancamentoPrevidenciario>(
      {NomeDosLancamentos<TVelmoraModeloReinfLancamentoPrevidenciario>(), "os", false});
}

// ---- R-1000 -----------------------------------------------------------------------

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Incluir(
    const TVelmoraModeloReinfTransmissaoEnvio& envio) {
  Prepare("POST", {}, envio);
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoR1000>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Incluir(int ano, int mes) {
  return Incluir(Envio(ano, mes));
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Excluir(
    const TVelmoraModeloReinfTransmissaoEnvio& envio) {
  // Only the year and month of the envio are used, and they go in the path; the rest of the envio
  // is not sent.
  Prepare("DELETE", Periodo(envio.ano, envio.mes));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoR1000>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Excluir(int ano, int mes) {
  return Excluir(Envio(ano, mes));
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Consultar(
    const std::string& id) {
  Prepare("GET", "/" + UrlEncode(id));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoR1000>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Consultar(
    int ano, int mes, bool periodo_exato) {
  // The periodoExato header is always sent, holding the text TrueFalse makes of the flag.
  Prepare("GET", Periodo(ano, mes)).AddHeader("periodoExato", TrueFalse(periodo_exato));
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoR1000>();
}

std::unique_ptr<TVelmoraModeloReinfTransmissaoR1000> TVelmoraClientReinfTransmissaoR1000::Importar() {
  // This POST carries no body and only the "/importacao" suffix.
  Prepare("POST", "/importacao");
  Execute();
  return OptionalResponseModel<TVelmoraModeloReinfTransmissaoR1000>();
}

// ---- sub-facade -------------------------------------------------------------------

TVelmoraClientReinf::~TVelmoraClientReinf() {
  // The sub-clients are released in declaration order, the reverse of what the default destructor
  // would do.
  entidade_ligada_.reset();
  fechamento_r2000_.reset();
  fechamento_r4000_.reset();
  informe_rendimento_.reset();
  lancamento_federal_.reset();
  lancamento_previdenciario_.reset();
  resumo_lancamentos_.reset();
  transmissao_.reset();
  transmissao_evento_.reset();
  transmissao_r1000_.reset();
}
