#pragma once
// Base of every resource client: builds each request in one fixed order from the
// root client's settings, adds the environment header and bearer token of its
// domain, sends it with the root client's logging and error callbacks, and maps
// answers to models.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/object_list.h"
#include "cloud/client.h"
#include "cloud/json_array_reader.h"
#include "cloud/models/arquivo.h"
#include "cloud/models/json_mapping.h"
#include "cloud/rest.h"

// The document domains, each sending the environment flag of its own on the root
// client in the "ambiente" header.
enum class TVelmoraDominio { NFCe, NFSe, MDe, NFe, Reinf };

// What a list is called where its refusal at the list cap tells how to ask for less:
// "A lista de notas de 31 dias ...", "as notas de um dia ..."; and whether its
// operation takes a period (a pair of dates "...Inicio" and "...Fim", or "...Inicial"
// and "...Final", in its query), so that a shorter one may be asked for.
struct TVelmoraNomeLista {
  const char* nome;
  const char* artigo;
  bool por_periodo;
};

class TVelmoraClientPadrao {
 public:
  explicit TVelmoraClientPadrao(TVelmoraClient& parent);
  virtual ~TVelmoraClientPadrao() = default;
  TVelmoraClientPadrao(const TVelmoraClientPadrao&) = delete;
  TVelmoraClientPadrao& operator=(const TVelmoraClientPadrao&) = delete;

  void Ping(const std::string& projeto);
  void PingAuth();

  // A client has no mapped members: these give and take an empty object.
  TJsonValue ToJSONObject() const { return TJsonValue::object(); }
  std::string ToJSONString(bool format) const { return JsonText(ToJSONObject(), false, format ? 4 : -1); }
  void SaveToJSONFile(const std::filesystem::path& file_name) const;
  void FromJSONObject(const TJsonValue&) {}
  void FromJSONString(const std::string&) {}

  // The request being built or last sent, and the last successful answer.
  const TGBRequest* Request() const { return request_.get(); }
  const std::optional<TGBResponse>& Response() const { return response_; }

 protected:
  TVelmoraClient& RootClient() const { return parent_; }

  TGBRequest& BaseRequest();
  TGBRequest& PlainRequest() { return BaseRequest(); }
  TGBRequest& NFCeRequest() { return DomainRequest(TVelmoraDominio::NFCe); }
  TGBRequest& NFSeRequest() { return DomainRequest(TVelmoraDominio::NFSe); }
  TGBRequest& MDeRequest() { return DomainRequest(TVelmoraDominio::MDe); }
  TGBRequest& NFeRequest() { return DomainRequest(TVelmoraDominio::NFe); }
  TGBRequest& ReinfRequest() { return DomainRequest(TVelmoraDominio::Reinf); }
  // Base request, the domain's "ambiente" header, then the token.
  TGBRequest& DomainRequest(TVelmoraDominio dominio);
  // The same with its verb and resource. The resource is computed by the caller
  // before the call, so its company-id check comes before the request (and any
  // login); an operation that prepares first sets the resource afterwards instead.
  TGBRequest& DomainRequestAt(TVelmoraDominio dominio, const char* method, const std::string& resource);
  void ApplyProxy(TGBRequest& request) const;
  void ApplyToken(TGBRequest& request);

  // Raise base::Exception when the setting is empty.
  std::string GetBaseUrl() const;
  std::string GetAuthUrl() const;
  std::string GetIdEmpresa() const;
  // A domain path format ("nfce/v1/empresa/%s/nfce") filled with the encoded company id.
  std::string EmpresaPath(const std::string& format) const;

  static std::string AmbienteText(TDFAmbiente value);
  std::string AmbienteMDeText() const { return AmbienteText(parent_.AmbienteMDe()); }
  std::string AmbienteNFCeText() const { return AmbienteText(parent_.AmbienteNFCe()); }
  std::string AmbienteNFeText() const { return AmbienteText(parent_.AmbienteNFe()); }
  std::string AmbienteNFSeText() const { return AmbienteText(parent_.AmbienteNFSe()); }
  std::string AmbienteReinfText() const { return AmbienteText(parent_.AmbienteReinf()); }

  const TGBResponse& Execute();
  // The service's "message", then "messageInfo", replaces the layer's own text.
  static EGBRestException WithServiceMessage(const EGBRestException& error);
  // Each builds its text only when the root client has the callback it goes to.
  void LogRequest() const;
  void LogResponse() const;
  void LogErrorResponse(const EGBRestException& error) const;

  // Bodies. Text form: every member, UTF-8. Object form: empty members dropped and
  // every character outside ASCII escaped.
  static std::string ObjectToJsonString(const TVelmoraModelo& model);
  static TJsonValue ObjectToJsonObject(const TVelmoraModelo& model);
  void SetBodyText(std::string text) { request_->Body = std::move(text); }
  void SetBodyObject(const TJsonValue& object) { request_->Body = JsonText(object, true); }

  // Answer mapping; the caller owns what is returned. The answer must be JSON of the
  // kind the operation reads (EVelmoraRespostaInvalida otherwise); a 204 carries no
  // body and gives null, so a model keeps its defaults and a list is empty. custos:
  // what the models read from it take (see RespostaJson).
  TJsonValue ResponseJson(TJsonValue::value_t kind, const base::MapaCustos* custos = nullptr) const;
  // What the models of class T read from an answer take: one, or a list of them.
  template <typename T>
  static TVelmoraMapaCustos CustosDe(bool lista) {
    return TVelmoraMapaCustos(TVelmoraEsquema::De<T>(), lista, kMemoriaObjetoLista);
  }
  // In force while an answer is read into models: the enumeration identifiers it did
  // not know go to the response log when it ends, each once per operation.
  class LeituraResposta {
   public:
    explicit LeituraResposta(const TVelmoraClientPadrao& client) : client_(client), escopo_(client.desconhecidos_) {}
    ~LeituraResposta() { client_.LogDesconhecidos(); }
    LeituraResposta(const LeituraResposta&) = delete;
    LeituraResposta& operator=(const LeituraResposta&) = delete;

   private:
    const TVelmoraClientPadrao& client_;
    TVelmoraIdentificadoresDesconhecidos::Escopo escopo_;
  };
  template <typename T>
  std::unique_ptr<T> ResponseModel() const {
    LeituraResposta leitura(*this);
    const auto custos = CustosDe<T>(false);
    return JsonToModel<T>(ResponseJson(TJsonValue::value_t::object, &custos));
  }
  // Sends the request and reads its answer, a JSON array, into models as it arrives:
  // no more than one element's text is held at a time, what each element becomes is
  // counted as it comes (TJsonArrayReader::Memoria), and the list is refused with
  // EGBRestRespostaGrande once it counts past the root client's LimiteRespostaLista,
  // saying how to ask for less: of a period of days, how many days to ask for at a
  // time, from the days the elements of the whole list hold (by the member its
  // period's dates name), read on past the cap without a model more (those read until
  // then given back) up to eight times the cap, so that the days it says are read the
  // first time whatever order the days come in; a day that alone passes the cap is
  // named, with that no request reads it. A list of one day, or of a list that cannot
  // be asked for in parts, is refused at once, the rest unread. A 204 gives an empty
  // list; an answer that is no array raises EVelmoraRespostaInvalida. on_read, when
  // given, sees each model once it is filled.
  template <typename T>
  base::OwningList<T> ExecuteList(const TVelmoraNomeLista& nome, const std::function<void(T&)>& on_read = nullptr) {
    base::OwningList<T> list;
    ExecuteArray(ModelReader<T>(list, on_read), CustosDe<T>(true), false, nome, [&list] { list.Clear(); });
    return list;
  }
  // The same for operations whose answer may hold nothing: null when it has no body (a
  // 204, blanks only) or is JSON null.
  template <typename T>
  std::unique_ptr<base::OwningList<T>> ExecuteOptionalList(const TVelmoraNomeLista& nome) {
    auto list = std::make_unique<base::OwningList<T>>();
    if (!ExecuteArray(ModelReader<T>(*list, nullptr), CustosDe<T>(true), true, nome, [&list] { list->Clear(); })) {
      return nullptr;
    }
    return list;
  }
  // Sends the request with the array's reader; false when `optional` and the answer held
  // nothing. descartar gives back what on_item made, once the list is past its cap and
  // read on only for what its elements tell.
  bool ExecuteArray(const std::function<void(const TJsonValue&)>& on_item, const TVelmoraMapaCustos& custos,
                    bool optional, const TVelmoraNomeLista& nome, const std::function<void()>& descartar);
  std::unique_ptr<TPluginModeloArquivo> StreamToArquivo() const;
  // For operations whose answer may hold nothing: null when it has no body (a 204,
  // blanks only) or is JSON null, where ResponseJson would refuse an empty body. Any
  // other answer that is not of the kind read still raises EVelmoraRespostaInvalida.
  TJsonValue OptionalResponseJson(TJsonValue::value_t kind, const base::MapaCustos* custos = nullptr) const;
  template <typename T>
  std::unique_ptr<T> OptionalResponseModel() const {
    LeituraResposta leitura(*this);
    const auto custos = CustosDe<T>(false);
    const auto json = OptionalResponseJson(TJsonValue::value_t::object, &custos);
    return json.is_null() ? nullptr : JsonToModel<T>(json);
  }
  // The answer's model, or a new one at its defaults when the answer holds nothing.
  template <typename T>
  std::unique_ptr<T> ModelOrDefault() const {
    auto model = OptionalResponseModel<T>();
    return model ? std::move(model) : std::make_unique<T>();
  }

 private:
  // Fills a new model of the list from each element, and hands it to on_read.
  template <typename T>
  static std::function<void(const TJsonValue&)> ModelReader(base::OwningList<T>& list,
                                                            const std::function<void(T&)>& on_read) {
    return [&list, &on_read](const TJsonValue& item) {
      T& model = *list.New();
      JsonToObject(item, model);
      if (on_read) on_read(model);
    };
  }
  [[noreturn]] void ThrowUnexpectedAnswer(TJsonValue::value_t kind, const TJsonValue& json) const;
  void LogDesconhecidos() const;

  TVelmoraClient& parent_;
  std::unique_ptr<TGBRequest> request_;
  std::optional<TGBResponse> response_;
  // Of the operation under way: cleared when its request is built.
  mutable TVelmoraIdentificadoresDesconhecidos desconhecidos_;
};

// Creates a resource client on first use; the root client is its parent.
template <typename T>
T& VelmoraLazyClient(std::unique_ptr<T>& slot, TVelmoraClient& parent) {
  if (!slot) slot = std::make_unique<T>(parent);
  return *slot;
}

// Appends the value unless the list holds it already: filters and queues keep each
// value once, in the order first added.
template <typename T>
void AddOnce(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// A date as the service reads it in queries and paths, "yyyy-mm-dd" (0 gives
// 1899-12-30).
std::string DateText(base::TDateTime value);
// The query parameters of the list filters, each added only when it is set: a date
// after 0, as DateText writes it; a text with more than blanks; a flag given a value.
void AddQueryDate(TGBRequest& request, const std::string& name, base::TDateTime value);
void AddQueryText(TGBRequest& request, const std::string& name, const std::string& value);
void AddQueryFlag(TGBRequest& request, const std::string& name, std::optional<bool> value);

// A date range of a list filter; an end at 0 is left out of the query.
struct TVelmoraPeriodo {
  base::TDateTime inicio = 0, fim = 0;
};
// Its two ends as the date parameters name + sufixo_inicio and name + sufixo_fim.
void AddQueryPeriodo(TGBRequest& request, const std::string& name, const TVelmoraPeriodo& periodo,
                     const char* sufixo_inicio = "Inicio", const char* sufixo_fim = "Fim");

// The emission-date range most lists filter on, with its fluent setters; the client
// sends it with its next list and clears it after.
template <typename Self>
class TVelmoraFiltroEmissao {
 public:
  Self& DataEmissaoInicio(base::TDateTime value) {
    emissao_.inicio = value;
    return static_cast<Self&>(*this);
  }
  Self& DataEmissaoFim(base::TDateTime value) {
    emissao_.fim = value;
    return static_cast<Self&>(*this);
  }

 protected:
  ~TVelmoraFiltroEmissao() = default;

  TVelmoraPeriodo emissao_;
};

// Adds the identifiers of the values joined by "," as one query parameter, only when
// there are any.
template <typename E>
void AddQueryIdentifiers(TGBRequest& request, const std::string& name, const std::vector<E>& values) {
  if (values.empty()) return;
  std::string joined;
  for (const auto value : values) joined += (joined.empty() ? "" : ",") + TEnumHelper<E>::ToString(value);
  request.AddQuery(name, joined);
}

// "true" or "false", as flags travel in headers and queries.
inline const char* TrueFalse(bool value) { return value ? "true" : "false"; }
// A JSON string value as it stands in a JSON text, quotes included.
std::string JsonQuoted(const std::string& value);
// Log text of a JSON body with the members that carry secrets masked; empty when the
// text is no JSON or nests too deep to be shown.
std::string LoggableJson(const std::string& text);
