#pragma once
// The HTTP request layer under the cloud clients, over libcurl: one request object
// per call (verb, base URL, resource with path parameters, query, headers, body,
// time-out, proxy, bearer token) and the errors it raises.
#include <cstddef>
#include <cstdint>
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
// The least an answer must move, on average, over the request's time-out span; one
// slower than this is given up as stalled. A slow line moves hundreds of times more.
inline constexpr long kMinBytesPerSecond = 1024;
// A streamed answer keeps its text in TGBResponse::Content only up to this size.
inline constexpr std::size_t kMaxKeptStreamedBytes = 1u << 20;

// An answer with an HTTP status of 400 or more, or a redirection (3xx), which is
// never followed and so never reached the resource.
class EGBRestException : public base::Exception {
 public:
  // content: the body's bytes, kept as UTF-8 text decoded by JsonBodyText when its
  // charset is one that function knows, else as they came.
  EGBRestException(int status_code, std::string status_text, std::string content,
                   const std::string& content_type = {});

  int StatusCode() const { return status_code_; }
  const std::string& StatusText() const { return status_text_; }
  const std::string& Content() const { return content_; }
  // The error body when it is a JSON object, else nullptr.
  const TJsonValue* JSON() const { return json_.get(); }
  // The same failure under another message.
  EGBRestException WithMessage(std::string message) const;

 private:
  EGBRestException(const EGBRestException& other, std::string message);

  int status_code_;
  std::string status_text_;
  std::string content_;
  std::shared_ptr<const TJsonValue> json_;
};

// The transport gave up waiting: the connection was not made within the request's
// time-out, or the answer moved less than kMinBytesPerSecond over that span; its text
// holds "(12002)", the code of a request that timed out.
class EGBRestExceptionTimeout : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The service could not be reached or the link broke before the answer was whole (no
// connection, a name that does not resolve, a refused TLS handshake, a connection
// closed mid-answer): no HTTP status came back, and every next request would meet the
// same failure.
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

class TGBRequest {
 public:
  std::string Method = "GET";
  std::string BaseUrl;
  std::string Resource;  // relative to BaseUrl; may hold "{name}" placeholders and a "?query"
  std::string Accept = "application/json";
  std::optional<std::string> Body;  // sent as application/json
  // The span of the time-out: the longest connecting may take, and the span over which
  // the answer must move kMinBytesPerSecond on average (counted in whole seconds,
  // rounded up), so that one that keeps arriving is read whole however long it takes
  // and one that trickles or falls silent is given up. There is no limit on the whole
  // request. 0 or less: no time-out.
  int TimeoutMs = 120000;
  std::string ProxyHost, ProxyUsername, ProxyPassword;
  int ProxyPort = 0;
  std::string BearerToken;
  std::size_t MaxResponseBytes = kMaxResponseBytes;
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

  // Raises EGBRestException (status >= 400 or 3xx), EGBRestExceptionTimeout,
  // EGBRestRespostaGrande for an answer over MaxResponseBytes or its sink's limit,
  // EVelmoraRespostaInvalida for a content encoding that was not asked for or that
  // does not decode, what the body sink raised, or, for connection failures and a
  // header value holding CR, LF or NUL (refused before anything is sent),
  // base::Exception.
  TGBResponse Send() const;

 private:
  std::vector<std::pair<std::string, std::string>> headers_, path_params_, query_;
};

// The text of a JSON or plain-text answer in UTF-8, decoded from the charset its
// Content-Type declares (UTF-8, ISO-8859-1/Latin-1, Windows-1252); without one,
// UTF-8 whose bytes that are not UTF-8 are read as Windows-1252. Another charset
// raises EVelmoraRespostaInvalida naming it.
std::string JsonBodyText(std::string_view body, std::string_view content_type);

// Percent-encodes everything but letters, digits and "-._~".
std::string UrlEncode(const std::string& value);
