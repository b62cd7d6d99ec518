#pragma once
// The HTTP request layer under the cloud clients, over libcurl: one request object
// per call (verb, base URL, resource with path parameters, query, headers, body,
// time-out, proxy, bearer token) and the errors it raises.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "cloud/models/json_mapping.h"

// Answers larger than this are refused: nothing the service sends comes near it, and
// a body is held in memory whole. Like every cap here it counts the body as decoded,
// not as compressed on the wire.
inline constexpr std::size_t kMaxResponseBytes = 64u << 20;
// The least a request must move, on average, over its time-out span (see
// TGBVazaoMinima): a quarter of the slowest line a shop may still be on (8 kbit/s moves
// some 1,000 bytes a second), counted on the wire, compressed as the answers travel.
inline constexpr std::uint64_t kMinBytesPerSecond = 256;
// What the body of an error status (or of a redirection) is kept up to: the service's
// messages are a few hundred bytes, and a proxy's error page a few kilobytes.
inline constexpr std::size_t kMaxErrorBodyBytes = 256u << 10;
// How far a longer error body that is a JSON object is read on for the service's
// message (its members "message" and "messageInfo", wherever they come), holding
// nothing more of it: a 400 that names every field of a note of the 990 items an NF-e
// may hold, each with what is wrong in it, is some 4 MB.
inline constexpr std::size_t kMaxErrorBodyRead = 16u << 20;
// How long the body of an error status (or of a redirection) is read at most, from its
// first byte, however it comes (see TGBCorpoDeErro): the span of the default time-out,
// the longest a request already waits on a silent service, so that a failure is never
// told later than an answer's next byte would be given up. Within it a line of 8 kbit/s
// moves some 120 KB as it travels, the 323 KB of a 400 that names 4,000 fields
// compressed as the service sends it, and one of 1.1 Mbit/s all of kMaxErrorBodyRead;
// a body that trickles in at the minimum rate, which would take 17 minutes to reach
// kMaxErrorBodyBytes and 15 hours its end, is given up and its status and whatever
// message came tell what happened.
inline constexpr int kEsperaMensagemErroMs = 120000;
// A streamed answer keeps its text in TGBResponse::Content only up to this size.
inline constexpr std::size_t kMaxKeptStreamedBytes = 1u << 20;

// An answer with an HTTP status of 400 or more, or a redirection (3xx), which is
// never followed and so never reached the resource.
class EGBRestException : public base::Exception {
 public:
  // content: the body's bytes, kept as UTF-8 text decoded by JsonBodyText when its
  // charset is one that function knows, else as they came. url: the address asked.
  EGBRestException(int status_code, std::string status_text, std::string content,
                   const std::string& content_type = {}, std::string url = {});
  // Of a body too long to keep whole (content: its head): `membros`, the members of its
  // JSON object read from the whole of it, stand for JSON() when they are not empty.
  EGBRestException(int status_code, std::string status_text, std::string content, const std::string& content_type,
                   std::string url, const TJsonValue& membros);

  int StatusCode() const { return status_code_; }
  const std::string& StatusText() const { return status_text_; }
  const std::string& Content() const { return content_; }
  // The address of the request that got this answer (empty when not known).
  const std::string& Url() const { return url_; }
  // The error body when it is a JSON object, else nullptr (see above for a long one).
  const TJsonValue* JSON() const { return json_.get(); }
  // The same failure under another message.
  EGBRestException WithMessage(std::string message) const;

 private:
  EGBRestException(const EGBRestException& other, std::string message);

  int status_code_;
  std::string status_text_;
  std::string content_;
  std::string url_;
  std::shared_ptr<const TJsonValue> json_;
};

// The transport gave up waiting: the connection was not made within the request's
// time-out span, or the request fell below its minimum rate (TGBVazaoMinima); its text
// holds "(12002)", the code of a request that timed out, and says which of them.
class EGBRestExceptionTimeout : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The service could not be reached or the link broke before the answer was whole (no
// connection, a name that does not resolve, a refused TLS handshake, a connection
// closed mid-answer): no HTTP status came back, and every next request would meet the
// same failure. Its text names the address and says the cause in Portuguese.
class EGBRestExceptionComunicacao : public base::Exception {
 public:
  using base::Exception::Exception;
};

// A successful status whose body is not what the operation reads (an HTML page of a
// captive portal, an empty or cut-off body, an array for an object): the operation
// did not get its answer and must not pass for one that did.
class EVelmoraRespostaInvalida : public base::Exception {
 public:
  using base::Exception::Exception;
};

// An answer over the limit of its request, refused before it was read whole.
class EGBRestRespostaGrande : public base::Exception {
 public:
  EGBRestRespostaGrande(std::string message, std::uint64_t limite, std::uint64_t tamanho, bool exato)
      : base::Exception(std::move(message)), limite_(limite), tamanho_(tamanho), exato_(exato) {}
  std::uint64_t Limite() const { return limite_; }
  // The answer's size in bytes when Exato (refused by the length it announced, before
  // any of it came), else the bytes read when it was refused.
  std::uint64_t Tamanho() const { return tamanho_; }
  bool Exato() const { return exato_; }

 private:
  std::uint64_t limite_, tamanho_;
  bool exato_;
};

struct TGBResponse {
  int StatusCode = 0;
  std::string StatusText;
  std::string ContentType;
  std::string Content;  // the body's bytes (of a streamed one, up to kMaxKeptStreamedBytes)
  std::uint64_t BodySize = 0;
  bool Streamed = false;
};

// Takes the body of a successful (2xx) answer piece by piece as it arrives, in place
// of holding it in TGBResponse::Content; an answer of another status is read whole.
class IGBBodySink {
 public:
  virtual ~IGBBodySink() = default;
  // Once, before the first piece, also for an answer without a body.
  virtual void Begin(const TGBResponse& head) = 0;
  // False when the answer has gone past what the sink may hold: it is refused at once,
  // as one over MaxResponseBytes, and no more pieces come.
  virtual bool Write(std::string_view piece) = 0;
};

// The minimum rate a request keeps once connected, measured by Send on the bytes that
// cross the wire either way (the request's body, the answer's head and body, compressed
// as they travel); the clock is an input, so the rule reads the same against any time.
//
// Over the last span, at least kMinBytesPerSecond × span bytes must have moved. The
// span is reckoned afresh from three moments: the request starting to go out, the
// request gone out whole (the service may think for up to a span before it answers),
// and the first byte of the answer's body. The request's body counts as sent once it
// has reached the other end, not once it was handed to the kernel: a line of 8 kbit/s
// takes minutes to carry what the kernel takes at once. So no silence after connecting outlasts a
// span, an answer below the floor ends within about two spans of the request, and one
// that keeps coming above it is read to its end however long it takes.
class TGBVazaoMinima {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Fase { kEnviando, kAguardando, kRecebendo };

  // request_bytes: the request body's size (0 without one); start: the moment the
  // request starts going out.
  TGBVazaoMinima(std::chrono::milliseconds span, std::uint64_t request_bytes, Clock::time_point start);

  // The bytes so far: of the request body, those that reached the other end (the
  // kernel holds them no longer); head and body of the answer. False once
  // the transfer has fallen below the floor (it stays false).
  bool Segue(Clock::time_point now, std::uint64_t sent, std::uint64_t head, std::uint64_t body);
  Fase FaseAtual() const { return fase_; }
  // What a span must move, and (once Segue said no) what the last one moved.
  std::uint64_t Minimo() const { return minimo_; }
  std::uint64_t Movidos() const { return movidos_; }

 private:
  void Recomeca(Clock::time_point now, std::uint64_t total);

  struct Amostra {
    Clock::time_point quando;
    std::uint64_t total;
  };
  const std::chrono::milliseconds span_;
  const std::uint64_t request_bytes_, minimo_;
  Fase fase_ = Fase::kEnviando;
  Clock::time_point desde_;  // of the span being reckoned
  std::deque<Amostra> amostras_;  // oldest first; the first at or before now - span
  std::uint64_t movidos_ = 0;
  bool parou_ = false;
};

class TGBRequest {
 public:
  std::string Method = "GET";
  std::string BaseUrl;
  std::string Resource;  // relative to BaseUrl; may hold "{name}" placeholders and a "?query"
  std::string Accept = "application/json";
  std::optional<std::string> Body;  // sent as application/json
  // The span of the time-out: the longest connecting may take, and the span of the
  // minimum rate once connected (TGBVazaoMinima), so that an answer that keeps arriving
  // is read whole however long it takes and one that trickles or falls silent is given
  // up. There is no limit on the whole request. 0 or less: no time-out.
  int TimeoutMs = 120000;
  std::string ProxyHost, ProxyUsername, ProxyPassword;
  int ProxyPort = 0;
  std::string BearerToken;
  std::size_t MaxResponseBytes = kMaxResponseBytes;
  // The longest the body of an error status is read, from its first byte (see
  // TGBCorpoDeErro); 0 or less: no bound but the minimum rate's.
  int EsperaMensagemErroMs = kEsperaMensagemErroMs;
  IGBBodySink* BodySink = nullptr;  // not owned

  // Add-or-replace: a second header of a name (any case) replaces the first.
  void AddHeader(const std::string& name, const std::string& value);
  // Value substituted, percent-encoded, for "{name}" in the resource.
  void AddPathParam(const std::string& name, const std::string& value);
  // Appended, percent-encoded, after any query text already in the resource.
  void AddQuery(const std::string& name, const std::string& value);

  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
  const std::vector<std::pair<std::string, std::string>>& Query() const { return query_; }
  // The full address the request goes to.
  std::string Url() const;

  // Raises EGBRestException (status >= 400 or 3xx; its body kept up to
  // kMaxErrorBodyBytes, and read for the service's message within EsperaMensagemErroMs
  // of its first byte: however that reading ends, by its time, the minimum rate, a
  // broken link or its end, the status and the message read are what is raised),
  // EGBRestExceptionTimeout, EGBRestRespostaGrande for a
  // successful answer over MaxResponseBytes or its sink's limit,
  // EVelmoraRespostaInvalida for a content encoding that was not asked for or that
  // does not decode, what the body sink raised, EGBRestExceptionComunicacao when the
  // service cannot be reached or the link breaks, or, for a header value holding CR,
  // LF or NUL (refused before anything is sent), base::Exception. While it waits, the
  // wait is told (base::PeerWait) as the service and its host, ended by a span
  // that moves less than the minimum rate.
  TGBResponse Send() const;

 private:
  // The steps of Send, in order, over one transfer (defined in rest.cpp).
  struct Transfer;
  void CheckHeaders() const;
  void SetUpHandle(Transfer& t) const;
  void SetUpProxy(Transfer& t) const;
  void SetUpHeadersAndBody(Transfer& t) const;
  void RunTransfer(Transfer& t) const;
  void ThrowIfTransferFailed(const Transfer& t) const;
  TGBResponse ReadAnswer(Transfer& t) const;

  std::vector<std::pair<std::string, std::string>> headers_, path_params_, query_;
};

// The text of a JSON or plain-text answer in UTF-8, decoded from the charset its
// Content-Type declares (UTF-8, ISO-8859-1/Latin-1, Windows-1252); without one,
// UTF-8 whose bytes that are not UTF-8 are read as Windows-1252. Another charset
// raises EVelmoraRespostaInvalida naming it.
std::string JsonBodyText(std::string_view body, std::string_view content_type);
// Whether JsonBodyText reads a body of this Content-Type as Windows-1252 throughout,
// else as UTF-8 whose bytes that are not UTF-8 are read as Windows-1252; raises as
// JsonBodyText does for a charset it does not know.
bool CorpoEmWindows1252(std::string_view content_type);

// What an answer read whole may count as it is read (base::LeituraJson::memoria): this,
// and kMemoriaPorByteResposta for each byte of its body. Counted are its text when it
// had to be decoded to UTF-8 (a body in UTF-8 is read where it stands), its parsed value,
// each string's bytes once more for the model's copy of it, and the models of its
// arrays' elements. A note of the 990 items an NF-e may hold, with five products of the
// fiscal rule and two attachments to each item (2 MB), counts some 14 MiB; a string of
// N bytes 2N. With the body itself (kMaxResponseBytes at most) the most an answer holds
// while it is read stays under 300 MiB.
inline constexpr std::uint64_t kMemoriaRespostaFixa = 16u << 20;
inline constexpr std::uint64_t kMemoriaPorByteResposta = 2;
// The bounds an answer read whole is parsed within, as the elements of a list are: no
// object of more than kMaxMembrosObjeto members, and, for each element of an array at
// any depth, what the model it becomes takes where `custos` tells it (see
// TVelmoraMapaCustos), else kMemoriaObjetoLista; the whole no more than
// kMemoriaRespostaFixa + kMemoriaPorByteResposta × `bytes`, its body's size.
base::LimitesJson LimitesResposta(std::size_t bytes, const base::MapaCustos* custos = nullptr);
// The text of an answer parsed within LimitesResposta of its size: discarded when it
// is not JSON or passes a bound (as `leitura` tells).
TJsonValue ParseResposta(std::string_view text, base::LeituraJson* leitura = nullptr,
                         const base::MapaCustos* custos = nullptr);
// The JSON of a successful answer's body (JsonBodyText), parsed within LimitesResposta
// of the body's size, its decoded text counted: discarded when it is not JSON. Raises
// EVelmoraRespostaInvalida naming the address when it passes a bound, and as
// JsonBodyText does.
TJsonValue RespostaJson(const TGBResponse& response, const std::string& url,
                        const base::MapaCustos* custos = nullptr);
// A short body that no model is read from (an error's, or one shown in the log),
// parsed in time and memory that grow with its size alone, whatever it holds: an
// object of any number of members, arrays of any number of elements. Discarded when
// it is not JSON or would count more than kMemoriaRespostaFixa and four times its size.
TJsonValue ParseMensagem(std::string_view text);

// Reads an error body too long to keep whole for the service's message: the members
// "message" and "messageInfo" of the JSON object it is, wherever they come (a name
// that comes again takes its last value, as the parse gives it), each value up to
// kMaxErrorBodyBytes of text, holding nothing else. It gives up at once on a body that
// is no JSON object, and is done when the object closes.
class TMensagemDoErro {
 public:
  // The body's next bytes, in the charset its Content-Type declares.
  void Ler(std::string_view bytes, const std::string& content_type);
  // False once nothing more can be learnt from what follows.
  bool Segue() const { return !falhou_ && !fim_; }
  // The members read that are not null: an object, maybe empty.
  const TJsonValue& Membros() const { return membros_; }

 private:
  // "messageInfo" with each character escaped, quotes included.
  static constexpr std::size_t kNomeMaisLongo = 2 + 6 * 11;

  void Byte(char c, const std::string& content_type);
  // The name just read when it is one of the two members read, else empty.
  std::string NomeLido(const std::string& content_type) const;
  void Guardar(char c);
  // The value of a member at the object's own level ended (its ',' or '}' was held too).
  void Fechar(const std::string& content_type);

  bool comecou_ = false, falhou_ = false, fim_ = false;
  int profundidade_ = 0;
  bool em_texto_ = false, escapado_ = false;
  bool em_nome_ = false, valor_ = false, guardando_ = false;
  std::string nome_, membro_, texto_;
  TJsonValue membros_ = TJsonValue::object();
};

// How the body of an error status (or of a redirection) is read, the clock an input so
// that the rule reads the same against any time: its head is kept up to
// kMaxErrorBodyBytes, and the whole of it is read as it comes for the service's message
// (TMensagemDoErro), so that a message that came before the body stopped coming is
// told; it is read up to kMaxErrorBodyRead while a message may still come, and for at
// most `espera` from its first byte, however slowly it comes: a body that trickled in
// from its first byte held a request for 17 minutes before the bound began to count.
class TGBCorpoDeErro {
 public:
  using Clock = std::chrono::steady_clock;

  // inicio: the moment of the body's first byte; espera 0 or less: no bound in time.
  TGBCorpoDeErro(std::chrono::milliseconds espera, Clock::time_point inicio, std::string content_type);
  // The body's next bytes, arriving at `now`: false once it is read no further (its
  // time is up, or past what is kept nothing more can be learnt from it).
  bool Ler(Clock::time_point now, std::string_view bytes);
  // Whether its time is up at `now`, also while nothing comes.
  bool Esgotado(Clock::time_point now) const;
  // The head kept, as it came.
  const std::string& Guardado() const { return guardado_; }
  std::uint64_t Total() const { return total_; }
  // Past what is kept: not whole in Guardado.
  bool Longo() const { return total_ > kMaxErrorBodyBytes; }
  // The service's message members read so far (see TMensagemDoErro::Membros).
  const TJsonValue& Membros() const { return mensagem_.Membros(); }

 private:
  const std::chrono::milliseconds espera_;
  const Clock::time_point inicio_;
  const std::string content_type_;
  std::string guardado_;
  std::uint64_t total_ = 0;
  TMensagemDoErro mensagem_;
};

// Percent-encodes everything but letters, digits and "-._~".
std::string UrlEncode(const std::string& value);
