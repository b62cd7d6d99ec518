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

// How far past its cap a period's list of more than a day is read on, counted as the
// cap counts it, for the days its elements hold, so that the days it advises are read
// the first time whatever the list's shape: a month of a busy shop's sales counts less
// than twice the cap of 256 MiB. A list that goes on past it is refused with no days
// told.
constexpr std::uint64_t kLeituraAdiante = 8;
// The most days a period's count is kept for, day by day: some 270 years.
constexpr std::int64_t kMaxDiasContados = 100000;

// What the elements of a period's list count, day by day of the date each holds, to
// tell how many days fit under the list's cap.
class TDiasLidos {
 public:
  TDiasLidos(base::TDateTime inicio, base::TDateTime fim)
      : primeiro_(static_cast<std::int64_t>(std::floor(inicio))),
        dias_(std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(fim)) - primeiro_ + 1)) {
    if (dias_ <= kMaxDiasContados) por_dia_.assign(static_cast<std::size_t>(dias_), 0);
  }

  // The days of the period, the first and the last whole.
  std::int64_t Dias() const { return dias_; }
  base::TDateTime Dia(std::size_t i) const { return static_cast<base::TDateTime>(primeiro_ + static_cast<std::int64_t>(i)); }

  // An element dated `data` (0 when it holds none) that counted `conta` in the list.
  void Ler(base::TDateTime data, std::uint64_t conta) {
    const auto dia = static_cast<std::int64_t>(std::floor(data)) - primeiro_;
    if (data > 0 && dia >= 0 && dia < static_cast<std::int64_t>(por_dia_.size())) {
      por_dia_[static_cast<std::size_t>(dia)] += conta;
    } else {
      sem_dia_ += conta;  // asked for with any of the days, as far as is known
    }
  }

  struct Conselho {
    bool sabe = false;
    // The most days in a row that fit wherever they start, the days of `grandes` apart
    // (0: as many as run between them).
    std::uint64_t cabem = 0;
    std::vector<std::size_t> grandes;  // the days that alone pass what fits
  };
  // From the elements of the whole list: the days that fit in one request that may
  // count `teto`, every element without a day of the period counted in each.
  Conselho Aconselhar(std::uint64_t teto) const {
    Conselho conselho;
    if (por_dia_.empty() || teto <= sem_dia_) return conselho;
    const std::uint64_t cabe = teto - sem_dia_;
    const std::size_t n = por_dia_.size();
    std::uint64_t menor = 0;  // 0: no run of days was cut by what fits
    std::uint64_t soma = 0;  // of the days [i, fim)
    std::size_t fim = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (fim < i) fim = i, soma = 0;
      if (por_dia_[i] > cabe) {
        conselho.grandes.push_back(i);
        continue;
      }
      while (fim < n && por_dia_[fim] <= cabe && soma + por_dia_[fim] <= cabe) soma += por_dia_[fim++];
      // Cut by what fits, not by a day too large or the period's end.
      if (fim < n && por_dia_[fim] <= cabe) menor = menor == 0 ? fim - i : std::min<std::uint64_t>(menor, fim - i);
      soma -= por_dia_[i];
    }
    conselho.cabem = menor;
    conselho.sabe = !conselho.grandes.empty() || (menor > 0 && menor < n);
    return conselho;
  }

 private:
  std::int64_t primeiro_, dias_;
  std::vector<std::uint64_t> por_dia_;
  std::uint64_t sem_dia_ = 0;
};

// The refusal of a list at its cap `limite`, saying how to ask for less: a period's
// list, how many days of it fit in one request, from the days of the whole list beside
// the most an element took while it was read (`completa`), else from the list's size
// when the service told it; a day that alone passes the cap, truly, that no request
// reads it; a list that cannot be asked for in parts, that the service failed.
EGBRestRespostaGrande RecusaDaLista(std::uint64_t limite, std::uint64_t tamanho, bool exato,
                                    const TVelmoraNomeLista& lista, const std::optional<TPeriodoDaLista>& periodo,
                                    const TDiasLidos& lidos, std::uint64_t maior_em_curso, bool completa) {
  const std::string nome = lista.nome;
  const std::string excede = (exato ? "tem " + std::to_string(tamanho >> 20) + " MiB e " : std::string()) +
                             "excede o limite de " + std::to_string(limite >> 20) + " MiB por consulta";
  const std::string falha = " não chegam a tanto, o que indica uma falha do serviço ZELT; informe o suporte do ZELT.";
  const auto recusa = [&](const std::string& message) { return EGBRestRespostaGrande(message, limite, tamanho, exato); };
  if (!periodo) {
    if (lista.por_periodo) {
      return recusa("A lista de " + nome + " " + excede +
                    "; consulte-a por períodos, informando as datas de início e de fim.");
    }
    return recusa("A lista de " + nome + " " + excede + ", e ela não se pede em partes: " + lista.artigo + " " +
                  nome + " de uma loja" + falha);
  }
  const auto data = [](base::TDateTime dia) { return base::FormatDateTime("dd/mm/yyyy", dia); };
  const std::string nao_le = "um dia é o menor período que se pode consultar, e esta consulta não lê " +
                             std::string(lista.artigo) + " " + nome;
  const auto dias = static_cast<std::uint64_t>(std::max<std::int64_t>(1, lidos.Dias()));
  if (dias == 1) {
    // The smallest period the service lists: asking for less is no way out.
    return recusa("A lista de " + nome + " de 1 dia (" + data(periodo->inicio) + ") " + excede + ", e " + nao_le +
                  " desse dia. Consulte os outros dias à parte.");
  }
  const std::string de = "A lista de " + nome + " de " + std::to_string(dias) + " dias (" + data(periodo->inicio) +
                         " a " + data(periodo->fim) + ") " + excede;
  const auto periodos = [](std::uint64_t cabem) {
    return "períodos de até " + std::to_string(cabem) + (cabem == 1 ? " dia." : " dias.");
  };
  if (completa) {
    // The brackets of the list besides.
    const std::uint64_t folga = std::min<std::uint64_t>(limite, maior_em_curso + 2);
    const auto conselho = lidos.Aconselhar(limite - folga);
    if (conselho.sabe && conselho.grandes.empty()) return recusa(de + "; consulte " + periodos(conselho.cabem));
    if (conselho.sabe) {
      std::string quais;
      for (std::size_t i = 0; i < conselho.grandes.size(); ++i) {
        quais += (i == 0 ? "" : i + 1 == conselho.grandes.size() ? " e " : ", ") + data(lidos.Dia(conselho.grandes[i]));
      }
      const bool um = conselho.grandes.size() == 1;
      return recusa(de + (um ? ", e o dia " + quais + " sozinho passa" : ", e os dias " + quais + ", cada um sozinho, passam") +
                    " desse limite: " + nao_le + (um ? " desse dia" : " desses dias") + ". Consulte os outros dias à parte" +
                    (conselho.cabem > 0 ? ", em " + periodos(conselho.cabem) : std::string(".")));
    }
  } else if (exato && tamanho > 0) {
    // Only its size is known: the days as if they were alike.
    const std::uint64_t cabem = dias * limite / tamanho;
    if (cabem >= 1 && cabem < dias) return recusa(de + "; consulte " + periodos(cabem));
  }
  return recusa(de + "; consulte um período menor.");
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
                                        const TVelmoraNomeLista& nome, const std::function<void()>& descartar) {
  LeituraResposta leitura(*this);
  const auto periodo = PeriodoDaLista(request_->Url());
  TDiasLidos lidos(periodo ? periodo->inicio : 0, periodo ? periodo->fim : 0);
  const std::uint64_t limite = parent_.LimiteRespostaLista();
  // A period of more than a day, past its cap, is read on for the days its elements
  // hold, the models read until then given back and no more made.
  const bool ler_adiante = periodo && lidos.Dias() > 1;
  const std::uint64_t ate =
      ler_adiante ? (limite > UINT64_MAX / kLeituraAdiante ? UINT64_MAX : kLeituraAdiante * limite) : limite;
  const TJsonArrayReader* leitor = nullptr;
  std::uint64_t contados = 0;  // by the elements read before this one
  const std::function<void(const TJsonValue&)> ler = [&](const TJsonValue& elemento) {
    if (periodo) {
      lidos.Ler(DataDoElemento(elemento, periodo->caminho), leitor->Memoria() - contados);
      contados = leitor->Memoria();
    }
    if (!leitor->Excedido()) on_item(elemento);
  };
  TJsonArrayReader reader(ler, limite, &custos, ler_adiante ? ate : 0);
  leitor = &reader;
  if (ler_adiante && descartar) reader.AoExceder(descartar);
  struct Detach {
    TGBRequest& request;
    ~Detach() { request.BodySink = nullptr; }
  } detach{*request_};
  request_->BodySink = &reader;
  request_->MaxResponseBytes = static_cast<std::size_t>(std::min<std::uint64_t>(ate, SIZE_MAX));
  const auto recusa = [&](bool completa) {
    return RecusaDaLista(limite, reader.Bytes(), false, nome, periodo, lidos, reader.MaiorEmCurso(), completa);
  };
  try {
    Execute();
  } catch (const EGBRestRespostaGrande& e) {
    if (reader.Excedido()) throw recusa(false);
    // Refused by the length it announced, before any of it came.
    throw RecusaDaLista(limite, e.Tamanho(), e.Exato(), nome, periodo, lidos, reader.MaiorEmCurso(), false);
  } catch (const std::exception&) {
    // Past the cap the list is refused, however the reading on ended.
    if (reader.Excedido()) throw recusa(false);
    throw;
  }
  if (reader.Excedido()) throw recusa(reader.Complete());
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
