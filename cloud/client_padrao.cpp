#include "cloud/client_padrao.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "cloud/json_array_reader.h"

namespace {

// Passwords, tokens, certificate contents and the CSC codes (the shop's secret
// with the tax authority, inside the cscHomologacao/cscProducao groups) never reach
// a log callback.
bool IsSecretMember(const std::string& name) {
  for (const char* secret : {"password", "senha", "clientSecret", "token", "certificado"}) {
    if (base::SameText(name, secret)) return true;
  }
  return false;
}

// Replaces the non-empty string values of secret members with "***", walking with
// a stack of its own so that no nesting depth reaches the call stack. True when
// anything was replaced.
bool MaskSecrets(TJsonValue& root) {
  struct Item {
    TJsonValue* value;
    bool in_csc;
  };
  bool masked = false;
  std::vector<Item> pending{{&root, false}};
  while (!pending.empty()) {
    const Item item = pending.back();
    pending.pop_back();
    if (item.value->is_array()) {
      for (auto& element : *item.value) pending.push_back({&element, item.in_csc});
    } else if (item.value->is_object()) {
      for (auto& [key, member] : item.value->items()) {
        const bool secret = IsSecretMember(key) || (item.in_csc && base::SameText(key, "codigo"));
        if (secret && member.is_string() && !member.get_ref<const std::string&>().empty()) {
          member = "***";
          masked = true;
        } else {
          pending.push_back({&member, base::StartsText("csc", key)});
        }
      }
    }
  }
  return masked;
}

// Bodies past this size are not formatted for the log: the text would be several
// times the body's size and no one reads it.
constexpr std::size_t kMaxLoggedBodyBytes = 1u << 20;

// Whether the text holds nothing but blanks, read where it stands.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// "Code: " and the status, then "Resposta: " and the body for the log when it shows
// any. size: the body's whole size, which a streamed answer did not keep; a body past
// kMaxLoggedBodyBytes is told by its size, and not decoded to be shown.
std::string ResponseLogText(int status, const std::function<std::string()>& body, std::uint64_t size) {
  std::string text = "Code: " + std::to_string(status);
  if (status == 204) return text;
  const std::string shown =
      size > kMaxLoggedBodyBytes ? std::to_string(size) + " bytes, não exibida" : LoggableJson(body());
  if (!shown.empty()) text += "\r\nResposta: " + shown;
  return text;
}

// The answer's JSON text for the log; nothing when its charset cannot be read.
std::string LoggableBody(const TGBResponse& response) {
  try {
    return JsonBodyText(response.Content, response.ContentType);
  } catch (const EVelmoraRespostaInvalida&) {
    return {};
  }
}

// The failure as a log may show it: its body with the secrets masked, and no body at
// all when it is not JSON (it cannot be told what in it is secret).
EGBRestException MaskedError(const EGBRestException& error) {
  std::string content;
  auto json = ParseMensagem(error.Content());
  if (!json.is_discarded()) content = MaskSecrets(json) ? JsonText(json) : error.Content();
  return EGBRestException(error.StatusCode(), error.StatusText(), std::move(content)).WithMessage(error.Message());
}

// What the operation got instead of the JSON it reads, in words.
std::string Received(const TGBResponse& response, const TJsonValue& json) {
  if (response.BodySize <= response.Content.size() && IsBlank(response.Content)) return "corpo vazio";
  if (json.is_array()) return "um array JSON";
  if (json.is_object()) return "um objeto JSON";
  if (!json.is_discarded()) return "um valor JSON simples";
  return "conteúdo que não é JSON" + (response.ContentType.empty() ? std::string() : " (" + response.ContentType + ")");
}

// The period a list was asked for, read from its query: the first pair of dates
// name + "Inicio" and name + "Fim" (or "Inicial" and "Final") as the list filters write
// them; and where its elements hold the date it filters on: the member of that name,
// "_" going one object deeper ("contaBloqueio_dataBloqueio").
struct TPeriodoDaLista {
  base::TDateTime inicio = 0, fim = 0;
  std::vector<std::string> caminho;
};

std::optional<TPeriodoDaLista> PeriodoDaLista(const std::string& url) {
  const auto interrogacao = url.find('?');
  if (interrogacao == std::string::npos) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> parametros;
  for (const auto& parametro : base::Split(std::string_view(url).substr(interrogacao + 1), '&')) {
    const auto igual = parametro.find('=');
    if (igual != std::string::npos) parametros.emplace_back(parametro.substr(0, igual), parametro.substr(igual + 1));
  }
  const auto data = [&parametros](const std::string& nome) -> base::TDateTime {
    for (const auto& [chave, valor] : parametros) {
      if (chave == nome && valor.size() == 10) return JsonTextToDateTime(valor);
    }
    return 0;
  };
  for (const auto& [chave, valor] : parametros) {
    for (const auto& [sufixo_inicio, sufixo_fim] : {std::pair{"Inicio", "Fim"}, std::pair{"Inicial", "Final"}}) {
      if (!chave.ends_with(sufixo_inicio)) continue;
      const std::string nome = chave.substr(0, chave.size() - std::string_view(sufixo_inicio).size());
      TPeriodoDaLista periodo{data(chave), data(nome + sufixo_fim), base::Split(nome, '_')};
      if (periodo.inicio > 0 && periodo.fim >= periodo.inicio) return periodo;
    }
  }
  return std::nullopt;
}

// The date an element holds at `caminho`, as its model reads a date; 0 when it holds none.
base::TDateTime DataDoElemento(const TJsonValue& elemento, const std::vector<std::string>& caminho) {
  const TJsonValue* valor = &elemento;
  for (const auto& nome : caminho) {
    if (!valor->is_object()) return 0;
    const auto it = valor->find(nome);
    if (it == valor->end()) return 0;
    valor = &*it;
  }
  if (valor->is_object() && valor->contains("$date")) valor = &(*valor)["$date"];
  return valor->is_string() ? JsonTextToDateTime(valor->get<std::string>()) : 0;
}

// What the elements of a period's list read so far count, day by day of the date each
// holds, to tell how many days fit under the list's cap.
class TDiasLidos {
 public:
  TDiasLidos(base::TDateTime inicio, base::TDateTime fim) : inicio_(inicio), fim_(fim) {}

  // An element dated `data` (0 when it holds no date) that counted `conta` in the list.
  void Ler(base::TDateTime data, std::uint64_t conta) {
    if (data < inicio_ || data >= fim_ + 1) {
      // No day of the period: what it counts goes with the day read last, near which
      // the service sent it.
      sem_dia_ += conta;
      if (!por_dia_.empty()) Somar(ultimo_dia_);
      return;
    }
    if (primeira_ == 0) {
      primeira_ = ultima_ = data;
    } else {
      // In order of the date, either way, each element lies at an end of what came
      // before (within a day: a note sent late from contingency); one well inside it
      // means the list is in no such order, and its days read are not whole.
      if (data > primeira_ + 1 && data < ultima_ - 1) em_ordem_ = false;
      primeira_ = std::min(primeira_, data);
      ultima_ = std::max(ultima_, data);
    }
    ultimo_dia_ = static_cast<std::int64_t>(std::floor(data));
    sem_dia_ += conta;
    Somar(ultimo_dia_);
  }
  // What the busiest day read counts, when the elements came in order of their date (so
  // that every day read is whole but the one the cap cut, which counts at least that
  // much); else 0. The days that fit are as many of the busiest as the cap holds, not
  // as many as the days read spanned: a month whose first days are busy, sent newest
  // first, spans its quiet days before the cap meets the busy ones.
  std::uint64_t DiaMaisCheio() const {
    if (!em_ordem_) return 0;
    std::uint64_t maior = 0;
    for (const auto& [dia, conta] : por_dia_) maior = std::max(maior, conta);
    return maior;
  }

 private:
  void Somar(std::int64_t dia) {
    por_dia_[dia] += sem_dia_;
    sem_dia_ = 0;
  }

  base::TDateTime inicio_, fim_, primeira_ = 0, ultima_ = 0;
  bool em_ordem_ = true;
  std::map<std::int64_t, std::uint64_t> por_dia_;
  std::int64_t ultimo_dia_ = 0;
  std::uint64_t sem_dia_ = 0;  // of the elements read before any of a day of the period
};

// The refusal of a list at its cap, saying how to ask for less: a period's list, how
// many days of it fit in one request (as many of the busiest day read as the cap holds
// beside the most an element took while it was read, else from the list's size when
// the service told it); a list that cannot be asked for in parts, that the service
// failed.
EGBRestRespostaGrande RecusaDaLista(const EGBRestRespostaGrande& e, const TVelmoraNomeLista& lista,
                                    const std::optional<TPeriodoDaLista>& periodo, const TDiasLidos& lidos,
                                    std::uint64_t maior_em_curso) {
  const std::string nome = lista.nome;
  const std::string tamanho =
      (e.Exato() ? "tem " + std::to_string(e.Tamanho() >> 20) + " MiB e " : std::string()) + "excede o limite de " +
      std::to_string(e.Limite() >> 20) + " MiB por consulta";
  const std::string falha = " não chegam a tanto, o que indica uma falha do serviço ZELT; informe o suporte do ZELT.";
  const auto recusa = [&e](const std::string& message) {
    return EGBRestRespostaGrande(message, e.Limite(), e.Tamanho(), e.Exato());
  };
  if (!periodo) {
    if (lista.por_periodo) {
      return recusa("A lista de " + nome + " " + tamanho +
                    "; consulte-a por períodos, informando as datas de início e de fim.");
    }
    return recusa("A lista de " + nome + " " + tamanho + ", e ela não se pede em partes: " + lista.artigo + " " +
                  nome + " de uma loja" + falha);
  }
  const auto dias = static_cast<std::uint64_t>(periodo->fim - periodo->inicio) + 1;
  const std::string de = base::FormatDateTime("dd/mm/yyyy", periodo->inicio);
  if (dias == 1) {
    // The smallest period the service lists: asking for less is no way out.
    return recusa("A lista de " + nome + " de 1 dia (" + de + ") " + tamanho +
                  ", e um dia é o menor período que se pode consultar: " + lista.artigo + " " + nome +
                  " de um dia de uma loja" + falha);
  }
  std::uint64_t cabem = 0;
  if (const std::uint64_t dia = lidos.DiaMaisCheio(); dia > 0) {
    // The brackets of the list besides.
    const std::uint64_t folga = std::min<std::uint64_t>(e.Limite(), maior_em_curso + 2);
    cabem = std::max<std::uint64_t>(1, (e.Limite() - folga) / dia);
  }
  if ((cabem < 1 || cabem >= dias) && e.Exato() && e.Tamanho() > 0) cabem = dias * e.Limite() / e.Tamanho();
  const bool sabe = cabem >= 1 && cabem < dias;
  return recusa("A lista de " + nome + " de " + std::to_string(dias) + " dias (" + de + " a " +
                base::FormatDateTime("dd/mm/yyyy", periodo->fim) + ") " + tamanho + "; consulte " +
                (sabe ? "períodos de até " + std::to_string(cabem) + (cabem == 1 ? " dia." : " dias.")
                      : std::string("um período menor.")));
}

}  // namespace

std::string JsonQuoted(const std::string& value) { return JsonText(TJsonValue(value)); }

std::string DateText(base::TDateTime value) { return base::FormatDateTime("yyyy-mm-dd", value); }

void AddQueryDate(TGBRequest& request, const std::string& name, base::TDateTime value) {
  if (value > 0) request.AddQuery(name, DateText(value));
}

void AddQueryText(TGBRequest& request, const std::string& name, const std::string& value) {
  if (!base::Trim(value).empty()) request.AddQuery(name, value);
}

void AddQueryFlag(TGBRequest& request, const std::string& name, std::optional<bool> value) {
  if (value) request.AddQuery(name, TrueFalse(*value));
}

void AddQueryPeriodo(TGBRequest& request, const std::string& name, const TVelmoraPeriodo& periodo,
                     const char* sufixo_inicio, const char* sufixo_fim) {
  AddQueryDate(request, name + sufixo_inicio, periodo.inicio);
  AddQueryDate(request, name + sufixo_fim, periodo.fim);
}

std::string LoggableJson(const std::string& text) {
  if (IsBlank(text)) return {};
  auto json = ParseMensagem(text);
  if (json.is_discarded()) return {};
  MaskSecrets(json);
  return JsonText(json, false, 4);
}

TVelmoraClientPadrao::TVelmoraClientPadrao(TVelmoraClient& parent) : parent_(parent) {}

void TVelmoraClientPadrao::Ping(const std::string& projeto) {
  PlainRequest().Resource = projeto + "/v1/ping";
  Execute();
}

void TVelmoraClientPadrao::PingAuth() {
  auto& request = PlainRequest();
  request.BaseUrl = GetAuthUrl();
  request.Resource = "velmora_auth/v1/ping";
  Execute();
}

void TVelmoraClientPadrao::SaveToJSONFile(const std::filesystem::path& file_name) const {
  base::WriteFileAtomic(file_name, ToJSONString(true));
}

TGBRequest& TVelmoraClientPadrao::BaseRequest() {
  desconhecidos_.Limpar();
  request_ = std::make_unique<TGBRequest>();
  auto& request = *request_;
  ApplyProxy(request);
  request.Method = "GET";
  request.TimeoutMs = parent_.Timeout();
  request.BaseUrl = GetBaseUrl();
  if (!parent_.VersaoSistema().empty()) request.AddHeader("app_version", parent_.VersaoSistema());
  if (!parent_.NomeSistema().empty()) request.AddHeader("app_name", parent_.NomeSistema());
  if (!parent_.NomeDoComputador().empty()) request.AddHeader("app_hostname", parent_.NomeDoComputador());
  return request;
}

TGBRequest& TVelmoraClientPadrao::DomainRequest(TVelmoraDominio dominio) {
  std::string ambiente;
  switch (dominio) {
    case TVelmoraDominio::NFCe:
      ambiente = AmbienteNFCeText();
      break;
    case TVelmoraDominio::NFSe:
      ambiente = AmbienteNFSeText();
      break;
    case TVelmoraDominio::MDe:
      ambiente = AmbienteMDeText();
      break;
    case TVelmoraDominio::NFe:
      ambiente = AmbienteNFeText();
      break;
    case TVelmoraDominio::Reinf:
      ambiente = AmbienteReinfText();
      break;
  }
  auto& request = BaseRequest();
  request.AddHeader("ambiente", ambiente);
  ApplyToken(request);
  return request;
}

TGBRequest& TVelmoraClientPadrao::DomainRequestAt(TVelmoraDominio dominio, const char* method,
                                                  const std::string& resource) {
  auto& request = DomainRequest(dominio);
  request.Method = method;
  request.Resource = resource;
  return request;
}

void TVelmoraClientPadrao::ApplyProxy(TGBRequest& request) const {
  if (parent_.ProxyHost().empty()) return;
  request.ProxyHost = parent_.ProxyHost();
  request.ProxyUsername = parent_.ProxyUsername();
  request.ProxyPassword = parent_.ProxyPassword();
  if (parent_.ProxyPort() > 0) request.ProxyPort = parent_.ProxyPort();
}

void TVelmoraClientPadrao::ApplyToken(TGBRequest& request) {
  if (parent_.AuthType() != TDFAuthType::atToken) return;
  const std::string token = parent_.GetToken();
  if (!token.empty()) request.BearerToken = token;
}

std::string TVelmoraClientPadrao::GetBaseUrl() const {
  if (parent_.BaseUrl().empty()) {
    throw base::Exception("BaseUrl não informado. Informe pelo método VelmoraClient.BaseUrl");
  }
  return parent_.BaseUrl();
}

std::string TVelmoraClientPadrao::GetAuthUrl() const {
  const std::string url = parent_.AuthUrl();
  return url.empty() ? GetBaseUrl() : url;
}

std::string TVelmoraClientPadrao::GetIdEmpresa() const {
  if (parent_.IdEmpresa().empty()) {
    throw base::Exception("Id Empresa não informado. Informe pelo método VelmoraClient.IdEmpresa");
  }
  return parent_.IdEmpresa();
}

std::string TVelmoraClientPadrao::EmpresaPath(const std::string& format) const {
  return base::ReplaceAll(format, "%s", UrlEncode(GetIdEmpresa()));
}

std::string TVelmoraClientPadrao::AmbienteText(TDFAmbiente value) {
  return value == TDFAmbiente::taProducao ? "taProducao" : "taHomologacao";
}

EGBRestException TVelmoraClientPadrao::WithServiceMessage(const EGBRestException& error) {
  std::string message = error.Message();
  if (const auto* json = error.JSON()) {
    for (const char* member : {"message", "messageInfo"}) {
      const auto it = json->find(member);
      if (it == json->end() || it->is_null()) continue;
      message = it->is_string() ? it->get<std::string>() : it->dump();
    }
  }
  return error.WithMessage(message);
}

const TGBResponse& TVelmoraClientPadrao::Execute() {
  LogRequest();
  try {
    response_ = request_->Send();
  } catch (const EGBRestException& e) {
    const EGBRestException error = WithServiceMessage(e);
    // The service no longer takes the token: the next request logs in again instead
    // of failing until the cached token expires.
    if (error.StatusCode() == 401 && !request_->BearerToken.empty()) {
      parent_.Auth().DiscardToken(request_->BearerToken);
    }
    if (parent_.GetOnError()) parent_.ExecuteOnError(MaskedError(error));
    LogErrorResponse(error);
    throw error;
  }
  LogResponse();
  return *response_;
}

void TVelmoraClientPadrao::LogRequest() const {
  try {
    if (!parent_.OnRequest() || !request_ || !request_->Body) return;
    if (request_->Body->size() > kMaxLoggedBodyBytes) return;
    const std::string json = LoggableJson(*request_->Body);
    if (!json.empty()) parent_.ExecuteOnRequest(json);
  } catch (...) {
  }
}

void TVelmoraClientPadrao::LogResponse() const {
  try {
    if (parent_.OnResponse() && response_) {
      const TGBResponse& response = *response_;
      parent_.ExecuteOnResponse(ResponseLogText(
          response.StatusCode, [&response] { return LoggableBody(response); },
          std::max<std::uint64_t>(response.BodySize, response.Content.size())));
    }
  } catch (...) {
  }
}

void TVelmoraClientPadrao::LogDesconhecidos() const {
  try {
    for (const auto& text : desconhecidos_.Novos()) {
      if (parent_.OnResponse()) parent_.ExecuteOnResponse(text);
    }
  } catch (...) {
  }
}

void TVelmoraClientPadrao::LogErrorResponse(const EGBRestException& error) const {
  try {
    if (parent_.OnResponse()) {
      parent_.ExecuteOnResponse(
          ResponseLogText(error.StatusCode(), [&error] { return error.Content(); }, error.Content().size()));
    }
  } catch (...) {
  }
}

std::string TVelmoraClientPadrao::ObjectToJsonString(const TVelmoraModelo& model) {
  return JsonText(ModelToJson(model));
}

TJsonValue TVelmoraClientPadrao::ObjectToJsonObject(const TVelmoraModelo& model) {
  TJsonValue json = ModelToJson(model);
  RemoveEmptyValues(json);
  return json;
}

TJsonValue TVelmoraClientPadrao::ResponseJson(TJsonValue::value_t kind, const base::MapaCustos* custos) const {
  if (!response_ || response_->StatusCode == 204) return nullptr;
  auto json = RespostaJson(*response_, request_->Url(), custos);
  if (json.type() != kind) ThrowUnexpectedAnswer(kind, json);
  return json;
}

TJsonValue TVelmoraClientPadrao::OptionalResponseJson(TJsonValue::value_t kind, const base::MapaCustos* custos) const {
  if (!response_ || response_->StatusCode == 204 || IsBlank(response_->Content)) return nullptr;
  auto json = RespostaJson(*response_, request_->Url(), custos);
  if (json.type() != kind && !json.is_null()) ThrowUnexpectedAnswer(kind, json);
  return json;
}

void TVelmoraClientPadrao::ThrowUnexpectedAnswer(TJsonValue::value_t kind, const TJsonValue& json) const {
  throw EVelmoraRespostaInvalida("Resposta inválida do serviço (HTTP " + std::to_string(response_->StatusCode) +
                                 ") em " + request_->Url() + ": esperado " +
                                 (kind == TJsonValue::value_t::array ? "um array JSON" : "um objeto JSON") +
                                 ", recebido " + Received(*response_, json) + ".");
}

bool TVelmoraClientPadrao::ExecuteArray(const std::function<void(const TJsonValue&)>& on_item,
                                        const TVelmoraMapaCustos& custos, bool optional,
                                        const TVelmoraNomeLista& nome) {
  LeituraResposta leitura(*this);
  const auto periodo = PeriodoDaLista(request_->Url());
  TDiasLidos lidos(periodo ? periodo->inicio : 0, periodo ? periodo->fim : 0);
  const TJsonArrayReader* leitor = nullptr;
  std::uint64_t contados = 0;  // by the elements read before this one
  const std::function<void(const TJsonValue&)> ler = [&](const TJsonValue& elemento) {
    if (periodo) {
      lidos.Ler(DataDoElemento(elemento, periodo->caminho), leitor->Memoria() - contados);
      contados = leitor->Memoria();
    }
    on_item(elemento);
  };
  TJsonArrayReader reader(ler, parent_.LimiteRespostaLista(), &custos);
  leitor = &reader;
  struct Detach {
    TGBRequest& request;
    ~Detach() { request.BodySink = nullptr; }
  } detach{*request_};
  request_->BodySink = &reader;
  request_->MaxResponseBytes = parent_.LimiteRespostaLista();
  try {
    Execute();
  } catch (const EGBRestRespostaGrande& e) {
    throw RecusaDaLista(e, nome, periodo, lidos, reader.MaiorEmCurso());
  }
  if (response_->StatusCode == 204) return !optional;
  if (reader.Complete()) return true;
  // What came instead, told as an answer read whole tells it (a long answer was not
  // kept): for an operation whose answer may hold nothing, no body or null is nothing.
  const bool kept = response_->BodySize <= response_->Content.size();
  const TJsonValue json =
      kept ? ParseResposta(JsonBodyText(response_->Content, response_->ContentType))
           : TJsonValue(TJsonValue::value_t::discarded);
  if (optional && kept && (IsBlank(response_->Content) || json.is_null())) return false;
  ThrowUnexpectedAnswer(TJsonValue::value_t::array, json);
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientPadrao::StreamToArquivo() const {
  return TPluginModeloArquivo::LoadFromStream(response_ ? response_->Content : std::string());
}
