#include "cloud/client_padrao.h"

#include "base/files.h"
#include "base/text.h"
#include "cloud/client.h"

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

void MaskSecrets(TJsonValue& value, bool in_csc = false) {
  if (value.is_array()) {
    for (auto& item : value) MaskSecrets(item, in_csc);
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      const bool secret = IsSecretMember(key) || (in_csc && base::SameText(key, "codigo"));
      if (secret && member.is_string() && !member.get_ref<const std::string&>().empty()) {
        member = "***";
      } else {
        MaskSecrets(member, base::StartsText("csc", key));
      }
    }
  }
}

std::string ResponseLogText(int status, const std::string& body) {
  std::string text = "Code: " + std::to_string(status);
  if (status != 204) {
    const std::string json = LoggableJson(body);
    if (!json.empty()) text += "\r\nResposta: " + json;
  }
  return text;
}

}  // namespace

std::string JsonQuoted(const std::string& value) { return JsonText(TJsonValue(value)); }

std::string LoggableJson(const std::string& text) {
  if (base::Trim(text).empty()) return {};
  auto json = TJsonValue::parse(text, nullptr, false);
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

TGBRequest& TVelmoraClientPadrao::DomainRequest(const std::string& ambiente) {
  auto& request = BaseRequest();
  request.AddHeader("ambiente", ambiente);
  ApplyToken(request);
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

void TVelmoraClientPadrao::AddQueryDate(TGBRequest& request, const std::string& name, base::TDateTime value) {
  if (value > 0) request.AddQuery(name, base::FormatDateTime("yyyy-mm-dd", value));
}

void TVelmoraClientPadrao::AddQueryText(TGBRequest& request, const std::string& name, const std::string& value) {
  if (!base::Trim(value).empty()) request.AddQuery(name, value);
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
    parent_.ExecuteOnError(error);
    LogErrorResponse(error);
    throw error;
  }
  LogResponse();
  return *response_;
}

void TVelmoraClientPadrao::LogRequest() const {
  try {
    if (!request_ || !request_->Body) return;
    const std::string json = LoggableJson(*request_->Body);
    if (!json.empty()) parent_.ExecuteOnRequest(json);
  } catch (...) {
  }
}

void TVelmoraClientPadrao::LogResponse() const {
  try {
    if (response_) parent_.ExecuteOnResponse(ResponseLogText(response_->StatusCode, response_->Content));
  } catch (...) {
  }
}

void TVelmoraClientPadrao::LogErrorResponse(const EGBRestException& error) const {
  try {
    parent_.ExecuteOnResponse(ResponseLogText(error.StatusCode(), error.Content()));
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

TJsonValue TVelmoraClientPadrao::ResponseJson() const {
  if (!response_) return nullptr;
  auto json = TJsonValue::parse(response_->Content, nullptr, false);
  return json.is_discarded() ? TJsonValue(nullptr) : json;
}

std::unique_ptr<TPluginModeloArquivo> TVelmoraClientPadrao::StreamToArquivo() const {
  return TPluginModeloArquivo::LoadFromStream(response_ ? response_->Content : std::string());
}
