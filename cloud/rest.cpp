#include "cloud/rest.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <mutex>

#include "base/peer_wait.h"
#include "base/text.h"
#include "cloud/json_array_reader.h"

namespace {

std::string DefaultMessage(int status_code, const std::string& status_text) {
  std::string message = "HTTP " + std::to_string(status_code);
  if (!status_text.empty()) message += " " + status_text;
  return message;
}

// A redirection is not followed (the token would go wherever it points), so the
// resource was never reached.
std::string Redirecionamento(int status_code, const std::string& status_text) {
  return "O serviço respondeu com um redirecionamento (" + DefaultMessage(status_code, status_text) +
         "), que não é seguido: a requisição não foi atendida.";
}

std::string JoinUrl(const std::string& base, const std::string& resource) {
  if (resource.empty()) return base;
  const bool base_slash = !base.empty() && base.back() == '/';
  const bool resource_slash = resource.front() == '/';
  if (base_slash && resource_slash) return base + resource.substr(1);
  if (base_slash || resource_slash) return base + resource;
  return base + "/" + resource;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sockets libcurl opens for a request (it closes them through us), and the one its
// connection settled on. It outlives the libcurl handle, which closes the connection
// last of all.
struct Soquetes {
  std::vector<curl_socket_t> abertos;
  curl_socket_t conexao = CURL_SOCKET_BAD;
};

int OnSocketOpen(void* user, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Soquetes*>(user)->abertos.push_back(fd);
  return CURL_SOCKOPT_OK;
}

int OnSocketClose(void* user, curl_socket_t fd) {
  auto* soquetes = static_cast<Soquetes*>(user);
  soquetes->abertos.erase(std::remove(soquetes->abertos.begin(), soquetes->abertos.end(), fd),
                          soquetes->abertos.end());
  if (soquetes->conexao == fd) soquetes->conexao = CURL_SOCKET_BAD;
  return ::close(fd);
}

// Once connected, before the request goes out: the connection's socket is the one of
// the local port libcurl names (of the address it tried that answered first); none
// when two are, and the kernel's share is not told apart.
int OnConnected(void* user, char*, char*, int, int local_port) {
  auto* soquetes = static_cast<Soquetes*>(user);
  int encontrados = 0;
  for (const curl_socket_t fd : soquetes->abertos) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) continue;
    const int port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                     : local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                                  : -1;
    if (port == local_port && ++encontrados == 1) soquetes->conexao = fd;
  }
  if (encontrados != 1) soquetes->conexao = CURL_SOCKET_BAD;
  return CURL_PREREQFUNC_OK;
}

// Of what was handed to the connection's socket, the bytes the kernel still holds,
// unsent or not yet acknowledged by the other end: on a slow line a whole request fits
// in the kernel's buffer at once, and takes minutes to reach the service from there.
// 0 when it cannot tell.
std::uint64_t NaoEntregues(const Soquetes& soquetes) {
#if defined(SIOCOUTQ)
  int pendentes = 0;
  if (soquetes.conexao != CURL_SOCKET_BAD && ::ioctl(soquetes.conexao, SIOCOUTQ, &pendentes) == 0 && pendentes > 0) {
    return static_cast<std::uint64_t>(pendentes);
  }
#else
  (void)soquetes;
#endif
  return 0;
}

struct Capture {
  CURL* curl = nullptr;
  const Soquetes* soquetes = nullptr;
  std::size_t max_bytes = kMaxResponseBytes;
  IGBBodySink* sink = nullptr;
  std::string body;
  int status = 0;  // of the last status line
  std::string status_text;
  std::string content_type;
  std::int64_t content_length = -1;  // as announced
  // A Content-Encoding other than identity: the length announced is that of the
  // compressed bytes, not of the body the limit is about.
  bool encoded = false;
  std::string encoding;  // as announced
  bool encoding_refused = false;  // one that was not asked for
  std::uint64_t total = 0;  // of the body as decoded
  bool started = false;
  bool streaming = false;
  bool too_large = false;
  bool too_large_announced = false;  // refused by its length, before any of it came
  // The body of an error status (or of a redirection), from its first byte, and how long
  // it is read at most.
  std::optional<TGBCorpoDeErro> erro;
  std::chrono::milliseconds espera_mensagem{0};
  std::exception_ptr failure;  // raised by the sink
  // The minimum rate, from the moment the request starts going out.
  std::chrono::milliseconds span{0};
  std::uint64_t request_bytes = 0;
  std::uint64_t head_bytes = 0;
  std::uint64_t enviados = 0;  // of the request's body, the most that has reached the service
  TGBVazaoMinima::Clock::time_point inicio;  // of the transfer
  std::optional<TGBVazaoMinima> vazao;
  bool abaixo_do_minimo = false;
};

// An answer the operation reads (2xx), as opposed to an error or a redirection.
bool Success(int status) { return status < 300; }

TGBResponse Head(long status, const Capture& capture) {
  TGBResponse head;
  head.StatusCode = static_cast<int>(status);
  head.StatusText = capture.status_text;
  head.ContentType = capture.content_type;
  head.Streamed = true;
  return head;
}

// At the first piece of the body the status is known: a success goes to the sink.
bool StartBody(Capture& capture) {
  capture.started = true;
  long status = 0;
  curl_easy_getinfo(capture.curl, CURLINFO_RESPONSE_CODE, &status);
  capture.status = static_cast<int>(status);
  capture.streaming = capture.sink && status >= 200 && status < 300;
  if (!capture.streaming) return true;
  try {
    capture.sink->Begin(Head(status, capture));
  } catch (...) {
    capture.failure = std::current_exception();
    return false;
  }
  return true;
}

// Appends to the body, whose buffer grows as a string's does but never past `teto`,
// the most it may hold: doubling past it would hold twice the largest body taken.
void Acrescentar(std::string& body, const char* data, std::size_t n, std::size_t teto) {
  if (body.size() + n > body.capacity()) {
    body.reserve(std::max(std::min(std::max<std::size_t>(2 * body.capacity(), 64), teto), body.size() + n));
  }
  body.append(data, n);
}

// Whether the reading of an error body has had its time.
bool EsperaEsgotada(const Capture& capture, TGBVazaoMinima::Clock::time_point now) {
  return capture.erro && capture.erro->Esgotado(now);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  const size_t n = size * count;
  if (!capture->started && !StartBody(*capture)) return 0;  // stops the transfer
  capture->total += n;
  if (!Success(capture->status)) {
    // The status says what happened, and the service's message what it was: the body is
    // read for it within its bounds (TGBCorpoDeErro), an error to a list never up to the
    // list's own limit.
    const auto now = TGBVazaoMinima::Clock::now();
    if (!capture->erro) capture->erro.emplace(capture->espera_mensagem, now, capture->content_type);
    return capture->erro->Ler(now, std::string_view(data, n)) ? n : 0;
  }
  if (capture->total > capture->max_bytes) {
    // Refused at once: the rest would only be waited for.
    capture->too_large = true;
    return 0;
  }
  if (!capture->streaming) {
    if (capture->body.empty() && !capture->encoded && capture->content_length > 0) {
      // Its length told, the body is held in a buffer of that length.
      capture->body.reserve(std::min<std::uint64_t>(static_cast<std::uint64_t>(capture->content_length),
                                                    capture->max_bytes));
    }
    Acrescentar(capture->body, data, n, capture->max_bytes);
    return n;
  }
  if (capture->total <= kMaxKeptStreamedBytes) {
    Acrescentar(capture->body, data, n, kMaxKeptStreamedBytes);
  } else {
    capture->body.clear();
  }
  try {
    if (!capture->sink->Write(std::string_view(data, n))) {
      capture->too_large = true;
      return 0;
    }
  } catch (...) {
    capture->failure = std::current_exception();
    return 0;
  }
  return n;
}

// The content codings the request asks for (CURLOPT_ACCEPT_ENCODING below). libcurl
// decodes every coding it was built with, asked for or not, and some expand a few
// kilobytes into gigabytes: any other is refused before the body is read.
bool AskedEncoding(const std::string& codings) {
  for (const auto& coding : base::Split(codings, ',')) {
    const std::string name = base::LowerCase(base::Trim(coding));
    if (!name.empty() && name != "identity" && name != "gzip" && name != "x-gzip" && name != "deflate") {
      return false;
    }
  }
  return true;
}

// A value with CR or LF would end its header line and start lines of its own; NUL
// would cut it short. Such a value is refused, never cleaned: it came from a setting
// or an answer that is wrong, and the request must not go out in its name.
void CheckHeader(const std::string& name, const std::string& value) {
  for (const std::string* text : {&name, &value}) {
    if (text->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      throw base::Exception("O cabeçalho \"" + base::ReplaceAll(base::ReplaceAll(name, "\r", " "), "\n", " ") +
                            "\" da requisição contém quebra de linha ou caractere nulo e não foi enviado.");
    }
  }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  capture->head_bytes += size * count;
  const std::string line = base::TrimRight(std::string_view(data, size * count));
  if (base::StartsText("HTTP/", line)) {
    // "HTTP/1.1 404 Not Found": the reason phrase follows the second blank.
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    const auto code = first == std::string::npos ? std::string() : line.substr(first + 1, second - first - 1);
    capture->status = base::StrToIntDef(code, 0);
    capture->status_text = second == std::string::npos ? std::string() : line.substr(second + 1);
    capture->content_type.clear();
    capture->content_length = -1;
    capture->encoded = false;
    capture->encoding.clear();
  } else if (base::StartsText("content-type:", line)) {
    capture->content_type = base::Trim(line.substr(13));
  } else if (base::StartsText("content-length:", line)) {
    capture->content_length = base::StrToInt64Def(base::Trim(line.substr(15)), -1);
  } else if (base::StartsText("content-encoding:", line)) {
    capture->encoding = base::Trim(line.substr(17));
    capture->encoded = !capture->encoding.empty() && !base::SameText(capture->encoding, "identity");
    if (!AskedEncoding(capture->encoding)) {
      capture->encoding_refused = true;
      return 0;
    }
  } else if (line.empty() && Success(capture->status) && !capture->encoded && capture->content_length >= 0 &&
             static_cast<std::uint64_t>(capture->content_length) > capture->max_bytes) {
    // Refused before any of the body is read when its length is known.
    capture->too_large = capture->too_large_announced = true;
    return 0;
  }
  return size * count;
}

// Called by libcurl often while bytes move, and about once a second while none do.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* capture = static_cast<Capture*>(user);
  const auto now = TGBVazaoMinima::Clock::now();
  // An error body's message waited for long enough, also while nothing comes.
  if (EsperaEsgotada(*capture, now)) return 1;
  if (!capture->vazao) {
    // Until the connection is made (TLS and proxy included) the connect time-out holds.
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(capture->curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer <= 0) {
      return 0;
    }
    capture->vazao.emplace(capture->span, capture->request_bytes,
                           capture->inicio + std::chrono::microseconds(pretransfer));
  }
  // The body counts as sent once it has left the kernel's hands, not once libcurl
  // handed it over: until then the service is still reading it.
  const auto entregues = static_cast<std::uint64_t>(ulnow);
  capture->enviados = std::max(capture->enviados, entregues - std::min(entregues, NaoEntregues(*capture->soquetes)));
  if (capture->vazao->Segue(now, capture->enviados, capture->head_bytes,
                            static_cast<std::uint64_t>(dlnow))) {
    return 0;
  }
  capture->abaixo_do_minimo = true;
  return 1;  // ends the transfer
}

// "serviço ZELT (api.zelt.com.br)": the peer as the user knows it, without its article.
std::string ServiceName(const std::string& url) {
  std::string host = url;
  if (CURLU* parsed = curl_url()) {
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
      host = part;
    }
    curl_free(part);
    curl_url_cleanup(parsed);
  }
  return "serviço ZELT (" + host + ")";
}

// The message's first letter (ASCII) in capitals.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// "120 segundos", "1 segundo", "0,2 segundo".
std::string Seconds(std::chrono::milliseconds span) {
  const auto ms = span.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " segundo" : " segundos");
  std::string text = std::to_string(ms / 1000) + "," + std::to_string(ms % 1000 / 100);
  return text + (ms < 2000 ? " segundo" : " segundos");
}

std::string Bytes(std::uint64_t n) { return n == 1 ? "1 byte" : std::to_string(n) + " bytes"; }

const char* const kTenteDeNovo = " Verifique a conexão com a internet e tente de novo.";

// Why the request fell below its minimum rate, in the words of what was seen.
std::string BelowTheFloor(const TGBVazaoMinima& vazao, const std::string& servico, std::chrono::milliseconds span) {
  const std::string falta = Bytes(vazao.Movidos()) + " em " + Seconds(span) + ", menos que o mínimo de " +
                            Bytes(vazao.Minimo()) + " (" + std::to_string(kMinBytesPerSecond) + " bytes por segundo)";
  switch (vazao.FaseAtual()) {
    case TGBVazaoMinima::Fase::kEnviando:
      return "o envio da requisição ao " + servico + " moveu " + falta + ".";
    case TGBVazaoMinima::Fase::kAguardando:
      return "o " + servico + " não começou a responder em " + Seconds(span) + ".";
    case TGBVazaoMinima::Fase::kRecebendo:
      break;
  }
  return "a resposta do " + servico + " trouxe " + falta + ": a conexão está lenta demais ou parou.";
}

// The cause of a failure of the transport, in Portuguese, and what to do about it.
std::string CommunicationCause(CURLcode rc, const std::string& servico, const std::string& proxy) {
  const std::string proxy_name = "o proxy (" + proxy + ")";
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "o endereço do " + servico + " não é válido. Corrija-o nas configurações.";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return proxy_name + " não foi encontrado (o nome não resolve). Verifique o endereço do proxy nas configurações.";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "o endereço do " + servico + " não foi encontrado (o nome não resolve)." + kTenteDeNovo +
             " Se persistir, verifique o endereço do serviço nas configurações.";
    case CURLE_COULDNT_CONNECT:
      if (!proxy.empty()) {
        return proxy_name + " recusou a conexão ou não pôde ser alcançado. Verifique o endereço e a porta do proxy.";
      }
      return "o " + servico + " recusou a conexão ou não pôde ser alcançado." + kTenteDeNovo +
             " Se persistir, verifique o endereço e a porta do serviço e se um firewall bloqueia a conexão.";
    case CURLE_PROXY:
      return proxy_name + " recusou o pedido de conexão com o " + servico +
             ". Verifique o usuário e a senha do proxy nas configurações.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return "o certificado do " + servico +
             " não foi aceito (de autoridade não confiável, vencido ou de outro endereço). Verifique a data e a hora "
             "do computador e se um proxy ou antivírus intercepta as conexões seguras.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return "a conexão segura (TLS) com o " + servico +
             " falhou. Verifique a data e a hora do computador, se o endereço do serviço começa por https:// ou "
             "http:// como deve, e se um proxy ou antivírus intercepta as conexões seguras.";
    case CURLE_GOT_NOTHING:
      return "o " + servico + " encerrou a conexão sem responder." + kTenteDeNovo;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "a conexão com o " + servico + " foi encerrada antes de a resposta chegar inteira." + kTenteDeNovo +
             " Se persistir, o serviço ou um proxy no caminho está cortando as respostas.";
    case CURLE_WEIRD_SERVER_REPLY:
      return "o " + servico + " respondeu algo que não é HTTP. Verifique o endereço e a porta do serviço nas configurações.";
    default:
      return "falha de comunicação com o " + servico + " (código " + std::to_string(static_cast<int>(rc)) +
             " do cliente HTTP)." + kTenteDeNovo;
  }
}

struct CurlHandle {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

}  // namespace

EGBRestException::EGBRestException(int status_code, std::string status_text, std::string content,
                                   const std::string& content_type, std::string url)
    : base::Exception(DefaultMessage(status_code, status_text)),
      status_code_(status_code),
      status_text_(std::move(status_text)),
      content_(std::move(content)),
      url_(std::move(url)) {
  try {
    content_ = JsonBodyText(content_, content_type);
  } catch (const EVelmoraRespostaInvalida&) {
    return;  // a charset we cannot read: the status still tells what happened
  }
  // Whatever else it holds, the service's message is read from it.
  auto parsed = ParseMensagem(content_);
  if (parsed.is_object()) json_ = std::make_shared<const TJsonValue>(std::move(parsed));
}

EGBRestException::EGBRestException(int status_code, std::string status_text, std::string content,
                                   const std::string& content_type, std::string url, const TJsonValue& membros)
    : EGBRestException(status_code, std::move(status_text), std::move(content), content_type, std::move(url)) {
  if (!json_ && !membros.empty()) json_ = std::make_shared<const TJsonValue>(membros);
}

EGBRestException::EGBRestException(const EGBRestException& other, std::string message)
    : base::Exception(std::move(message)),
      status_code_(other.status_code_),
      status_text_(other.status_text_),
      content_(other.content_),
      url_(other.url_),
      json_(other.json_) {}

EGBRestException EGBRestException::WithMessage(std::string message) const {
  return EGBRestException(*this, std::move(message));
}

namespace {

// The charset parameter of a Content-Type, lower-cased and unquoted; empty without one.
std::string CharsetOf(std::string_view content_type) {
  for (const auto& param : base::Split(content_type, ';')) {
    const auto eq = param.find('=');
    if (eq == std::string::npos || !base::SameText(base::Trim(param.substr(0, eq)), "charset")) continue;
    std::string value = base::Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return base::LowerCase(base::Trim(value));
  }
  return {};
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (value == name) return true;
  }
  return false;
}

// Walks the body as JsonBodyText decodes it, piece by piece: runs that stand as they
// are (ASCII and, unless `cp1252`, whole UTF-8 sequences), and each other byte as
// Windows-1252.
template <typename Pedaco>
void Decodificar(std::string_view body, bool cp1252, Pedaco&& pedaco) {
  for (std::size_t i = 0; i < body.size();) {
    std::size_t fim = i;
    while (fim < body.size()) {
      if (static_cast<unsigned char>(body[fim]) < 0x80) {
        ++fim;
        continue;
      }
      const std::size_t sequencia = cp1252 ? 0 : base::Utf8SequenceLength(body, fim);
      if (sequencia == 0) break;
      fim += sequencia;
    }
    if (fim > i) {
      pedaco(body.substr(i, fim - i));
      i = fim;
    } else {
      pedaco(base::Cp1252ByteToUtf8(static_cast<unsigned char>(body[i++])));
    }
  }
}

// The length of JsonBodyText's text of the body.
std::uint64_t TamanhoDecodificado(std::string_view body, bool cp1252) {
  std::uint64_t tamanho = 0;
  Decodificar(body, cp1252, [&tamanho](std::string_view pedaco) { tamanho += pedaco.size(); });
  return tamanho;
}

// JsonBodyText's text of the body, whose length is `tamanho`: made once at its
// length, where a body past a few bytes would otherwise be held again while its buffer
// doubles.
std::string TextoDecodificado(std::string_view body, bool cp1252, std::uint64_t tamanho) {
  std::string text;
  text.reserve(tamanho);
  Decodificar(body, cp1252, [&text](std::string_view pedaco) { text += pedaco; });
  return text;
}

[[noreturn]] void RecusarResposta(const TGBResponse& response, const std::string& url, base::LeituraJson::Falha falha) {
  const std::string causa =
      falha == base::LeituraJson::Falha::kMembros
          ? "um objeto da resposta tem mais de " + std::to_string(kMaxMembrosObjeto) + " membros"
          : "a resposta, de " + std::to_string(response.Content.size()) + " bytes, ocuparia lida mais de " +
                std::to_string(LimitesResposta(response.Content.size()).memoria >> 20) + " MiB de memória";
  throw EVelmoraRespostaInvalida("Resposta inválida do serviço (HTTP " + std::to_string(response.StatusCode) +
                                 ") em " + url + ": " + causa + ", e ela foi recusada.");
}

}  // namespace

std::string JsonBodyText(std::string_view body, std::string_view content_type) {
  const bool cp1252 = CorpoEmWindows1252(content_type);
  return TextoDecodificado(body, cp1252, TamanhoDecodificado(body, cp1252));
}

base::LimitesJson LimitesResposta(std::size_t bytes, const base::MapaCustos* custos) {
  return {.memoria = kMemoriaRespostaFixa + kMemoriaPorByteResposta * bytes,
          .membros = kMaxMembrosObjeto,
          .custo_elemento = kMemoriaObjetoLista,
          .copias_texto = 1,
          .custos = custos};
}

TJsonValue ParseResposta(std::string_view text, base::LeituraJson* leitura, const base::MapaCustos* custos) {
  return base::ParseJson(text, leitura, LimitesResposta(text.size(), custos));
}

TJsonValue RespostaJson(const TGBResponse& response, const std::string& url, const base::MapaCustos* custos) {
  base::LimitesJson limites = LimitesResposta(response.Content.size(), custos);
  // A body in UTF-8 is its own text; another is decoded, and its text counts.
  const bool cp1252 = CorpoEmWindows1252(response.ContentType);
  std::string decodificado;
  std::string_view text = response.Content;
  if (cp1252 || !base::IsValidUtf8(text)) {
    const std::uint64_t tamanho = TamanhoDecodificado(text, cp1252);
    if (tamanho >= limites.memoria) RecusarResposta(response, url, base::LeituraJson::Falha::kMemoria);
    limites.memoria -= tamanho;
    decodificado = TextoDecodificado(text, cp1252, tamanho);
    text = decodificado;
  }
  base::LeituraJson leitura;
  TJsonValue json = base::ParseJson(text, &leitura, limites);
  using Falha = base::LeituraJson::Falha;
  if (leitura.falha == Falha::kMembros || leitura.falha == Falha::kMemoria) RecusarResposta(response, url, leitura.falha);
  return json;
}

TJsonValue ParseMensagem(std::string_view text) {
  return base::ParseJson(text, nullptr, {.memoria = kMemoriaRespostaFixa + 4 * text.size()});
}

bool CorpoEmWindows1252(std::string_view content_type) {
  const std::string charset = CharsetOf(content_type);
  if (charset.empty() || IsOneOf(charset, {"utf-8", "utf8", "us-ascii", "ascii"})) return false;
  // Servers that say ISO-8859-1 mostly send Windows-1252, which only adds printable
  // characters where ISO-8859-1 has control codes; browsers read both as 1252.
  if (IsOneOf(charset, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252", "cp1252",
                        "x-cp1252"})) {
    return true;
  }
  throw EVelmoraRespostaInvalida("A resposta do serviço está no conjunto de caracteres \"" + charset +
                                 "\", que não é suportado (aceitos: UTF-8, ISO-8859-1 e Windows-1252).");
}

void TMensagemDoErro::Ler(std::string_view bytes, const std::string& content_type) {
  for (const char c : bytes) {
    if (!Segue()) return;
    Byte(c, content_type);
  }
}

void TMensagemDoErro::Byte(char c, const std::string& content_type) {
  if (!comecou_) {
    // A byte order mark may come first; then the object.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xEF' || c == '\xBB' || c == '\xBF') return;
    comecou_ = true;
    falhou_ = c != '{';
    profundidade_ = 1;
    return;
  }
  if (em_nome_ && nome_.size() <= kNomeMaisLongo) nome_ += c;  // longer than any name read here
  if (guardando_) Guardar(c);
  if (em_texto_) {
    if (escapado_) {
      escapado_ = false;
    } else if (c == '\\') {
      escapado_ = true;
    } else if (c == '"') {
      em_texto_ = em_nome_ = false;
    }
    return;
  }
  const bool topo = profundidade_ == 1;
  switch (c) {
    case '"':
      em_texto_ = true;
      if (topo && !valor_) {
        em_nome_ = true;
        nome_ = "\"";
      }
      return;
    case ':':
      if (topo && !valor_) {
        valor_ = true;
        membro_ = NomeLido(content_type);
        guardando_ = !membro_.empty();
        texto_.clear();
      }
      return;
    case '{':
    case '[':
      ++profundidade_;
      return;
    case '}':
    case ']':
      if (--profundidade_ == 0) {
        Fechar(content_type);
        fim_ = true;
      }
      return;
    case ',':
      if (topo) Fechar(content_type);
      return;
    default:
      return;
  }
}

std::string TMensagemDoErro::NomeLido(const std::string& content_type) const {
  if (nome_ == "\"message\"" || nome_ == "\"messageInfo\"") return nome_.substr(1, nome_.size() - 2);
  // Only an escape may write either otherwise.
  if (nome_.size() > kNomeMaisLongo || nome_.find('\\') == std::string::npos) return {};
  const TJsonValue nome = ParseMensagem(JsonBodyText(nome_, content_type));
  return nome == "message" || nome == "messageInfo" ? nome.get<std::string>() : std::string();
}

void TMensagemDoErro::Guardar(char c) {
  if (texto_.size() >= kMaxErrorBodyBytes) {
    guardando_ = false;  // longer than any message: not read
    return;
  }
  texto_ += c;
}

void TMensagemDoErro::Fechar(const std::string& content_type) {
  if (guardando_ && !texto_.empty()) {
    texto_.pop_back();  // the ',' or '}' that ended it
    const TJsonValue valor = ParseMensagem(JsonBodyText(texto_, content_type));
    if (valor.is_discarded() || valor.is_null()) {
      membros_.erase(membro_);
    } else {
      membros_[membro_] = valor;
    }
  }
  guardando_ = valor_ = false;
}

TGBCorpoDeErro::TGBCorpoDeErro(std::chrono::milliseconds espera, Clock::time_point inicio, std::string content_type)
    : espera_(espera), inicio_(inicio), content_type_(std::move(content_type)) {}

bool TGBCorpoDeErro::Ler(Clock::time_point now, std::string_view bytes) {
  const std::uint64_t antes = total_;
  total_ += bytes.size();
  if (antes < kMaxErrorBodyBytes) {
    const std::size_t guardados = std::min<std::size_t>(bytes.size(), kMaxErrorBodyBytes - antes);
    Acrescentar(guardado_, bytes.data(), guardados, kMaxErrorBodyBytes);
  }
  // Each byte, from the first: a message that came is told whatever follows it.
  if (total_ - bytes.size() < kMaxErrorBodyRead) mensagem_.Ler(bytes, content_type_);
  if (Esgotado(now)) return false;
  // Past what is kept, read on only while the object may still hold a message.
  return total_ <= kMaxErrorBodyBytes || (mensagem_.Segue() && total_ <= kMaxErrorBodyRead);
}

bool TGBCorpoDeErro::Esgotado(Clock::time_point now) const {
  return espera_.count() > 0 && now - inicio_ >= espera_;
}

std::string UrlEncode(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TGBVazaoMinima::TGBVazaoMinima(std::chrono::milliseconds span, std::uint64_t request_bytes, Clock::time_point start)
    : span_(std::max(span, std::chrono::milliseconds(1))),
      request_bytes_(request_bytes),
      minimo_(std::max<std::uint64_t>(1, (kMinBytesPerSecond * static_cast<std::uint64_t>(span_.count()) + 999) / 1000)) {
  Recomeca(start, 0);
}

void TGBVazaoMinima::Recomeca(Clock::time_point now, std::uint64_t total) {
  desde_ = now;
  amostras_.assign(1, {now, total});
}

bool TGBVazaoMinima::Segue(Clock::time_point now, std::uint64_t sent, std::uint64_t head, std::uint64_t body) {
  if (parou_) return false;
  const std::uint64_t total = sent + head + body;
  // The phases only go forward: the answer's body began, else the request went out whole.
  const Fase fase = body > 0 ? Fase::kRecebendo : sent >= request_bytes_ ? Fase::kAguardando : Fase::kEnviando;
  if (fase != fase_) {
    fase_ = fase;
    Recomeca(now, total);
  } else if (now - amostras_.back().quando >= span_ / 64) {
    amostras_.push_back({now, total});  // a few dozen a span, however often it is called
  }
  // The first sample kept is the newest at or before now - span: the last span's start.
  while (amostras_.size() >= 2 && amostras_[1].quando <= now - span_) amostras_.pop_front();
  if (now - desde_ < span_) return true;
  movidos_ = total - amostras_.front().total;
  parou_ = movidos_ < minimo_;
  return !parou_;
}

void TGBRequest::AddHeader(const std::string& name, const std::string& value) {
  for (auto& header : headers_) {
    if (base::SameText(header.first, name)) {
      header.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

void TGBRequest::AddPathParam(const std::string& name, const std::string& value) {
  path_params_.emplace_back(name, value);
}

void TGBRequest::AddQuery(const std::string& name, const std::string& value) { query_.emplace_back(name, value); }

std::string TGBRequest::Url() const {
  std::string resource = Resource;
  for (const auto& [name, value] : path_params_) {
    resource = base::ReplaceAll(resource, "{" + name + "}", UrlEncode(value));
  }
  std::string url = JoinUrl(BaseUrl, resource);
  for (const auto& [name, value] : query_) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return url;
}

// One Send's libcurl handle and what its callbacks gather, with the address it goes to
// and the service as the user knows it.
struct TGBRequest::Transfer {
  Soquetes soquetes;  // outlives the handle, which closes the connection last of all
  CurlHandle h;
  Capture capture;
  std::string url;
  std::string servico;
  CURLcode rc = CURLE_OK;
};

TGBResponse TGBRequest::Send() const {
  GlobalInit();
  Transfer t;
  if (!t.h.curl) throw base::Exception("Não foi possível iniciar o cliente HTTP.");
  t.url = Url();
  CheckHeaders();
  SetUpHandle(t);
  SetUpProxy(t);
  SetUpHeadersAndBody(t);
  RunTransfer(t);
  ThrowIfTransferFailed(t);
  return ReadAnswer(t);
}

// Every header is checked before anything is set up, so none goes out in part.
void TGBRequest::CheckHeaders() const {
  CheckHeader("Accept", Accept);
  for (const auto& [name, value] : headers_) CheckHeader(name, value);
  CheckHeader("Authorization", BearerToken);
}

// The address, the callbacks that gather the answer, and the minimum rate.
void TGBRequest::SetUpHandle(Transfer& t) const {
  Capture& capture = t.capture;
  CURL* curl = t.h.curl;
  capture.curl = curl;
  capture.soquetes = &t.soquetes;
  capture.max_bytes = MaxResponseBytes;
  capture.sink = BodySink;
  capture.span = std::chrono::milliseconds(std::max(TimeoutMs, 0));
  capture.espera_mensagem = std::chrono::milliseconds(std::max(EsperaMensagemErroMs, 0));
  capture.request_bytes = Body ? Body->size() : 0;
  t.servico = ServiceName(t.url);

  curl_easy_setopt(curl, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &capture);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &capture);
  if (TimeoutMs > 0) {
    // Never a limit on the whole transfer: a month's list on a slow line takes longer
    // than any such limit, and it is still arriving. A minimum rate over the span in
    // its place, measured here (TGBVazaoMinima): libcurl's own low-speed limit reckons
    // the rate over its last five seconds only, so a burst now and then kept an answer
    // far below the floor alive for good.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &capture);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, OnSocketOpen);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &t.soquetes);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClose);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &t.soquetes);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t.soquetes);
  }
  // The lists compress many times over; libcurl decodes them before OnBody, so the
  // limits count the decoded body.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
}

void TGBRequest::SetUpProxy(Transfer& t) const {
  CURL* curl = t.h.curl;
  if (!ProxyHost.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, ProxyHost.c_str());
    // Empty credentials would still go out as a "Proxy-Authorization" header.
    if (!ProxyUsername.empty() || !ProxyPassword.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, ProxyUsername.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
    if (ProxyPort > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(ProxyPort));
    // The configured proxy serves every host: NO_PROXY in the environment must not
    // send requests around it.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // the environment's proxy is not ours to use
  }
}

void TGBRequest::SetUpHeadersAndBody(Transfer& t) const {
  CURL* curl = t.h.curl;
  std::vector<std::string> lines = {"Accept: " + Accept, "Accept-Charset: utf-8, *;q=0.8", "Expect:"};
  // An operation that names its own content type replaces the layer's; the header is
  // never sent twice.
  const bool own_content_type = std::any_of(headers_.begin(), headers_.end(), [](const auto& header) {
    return base::SameText(header.first, "Content-Type");
  });
  if (!own_content_type) lines.push_back("Content-Type: application/json");
  // libcurl drops "name: " with nothing after it; "name;" sends the header empty.
  for (const auto& [name, value] : headers_) lines.push_back(value.empty() ? name + ";" : name + ": " + value);
  if (!BearerToken.empty()) lines.push_back("Authorization: Bearer " + BearerToken);
  for (const auto& line : lines) t.h.headers = curl_slist_append(t.h.headers, line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t.h.headers);

  static const std::string kNoBody;
  if (Method == "POST" || Body) {
    const std::string& body = Body ? *Body : kNoBody;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }
  if (Method != "GET" && Method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, Method.c_str());
  if (Method == "GET" && Body) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
}

void TGBRequest::RunTransfer(Transfer& t) const {
  const std::string espera = "o " + t.servico;  // outlives the wait that names it
  // Silence, or a span that moves less than the minimum, ends it; a long answer
  // that keeps arriving does not.
  const base::PeerWait wait(espera, {.silence = t.capture.span,
                                     .min_bytes_per_second = t.capture.span.count() > 0 ? kMinBytesPerSecond : 0});
  t.capture.inicio = TGBVazaoMinima::Clock::now();
  t.rc = curl_easy_perform(t.h.curl);
}

// What ended the transfer before an answer could be read: the sink, the minimum
// rate, a limit, an encoding, an error's body too long to read, or the transport.
void TGBRequest::ThrowIfTransferFailed(const Transfer& t) const {
  const Capture& capture = t.capture;
  const std::string& url = t.url;
  const std::string& servico = t.servico;
  if (capture.failure) std::rethrow_exception(capture.failure);
  // An error status whose body began and was not read whole (past what is kept, or
  // ended by its time, the minimum rate or a broken link): the status came, and says
  // what happened however the reading ended, with the service's message when it came.
  const bool longo = capture.erro && capture.erro->Longo();
  if (capture.erro && (longo || t.rc != CURLE_OK) && t.rc != CURLE_BAD_CONTENT_ENCODING) {
    const EGBRestException erro(capture.status, capture.status_text, capture.erro->Guardado(), capture.content_type,
                                url, capture.erro->Membros());
    const auto* json = erro.JSON();
    if (json && (json->contains("message") || json->contains("messageInfo"))) throw erro;
    // Without it, what the status tells: a refusal of the request as it is, or a failure
    // of the service that may pass.
    const std::string status = DefaultMessage(capture.status, capture.status_text);
    const std::string como = longo ? ", com uma resposta de erro de mais de " +
                                         std::to_string(kMaxErrorBodyBytes >> 10) + " KiB"
                                   : std::string(", com uma resposta de erro que não chegou inteira");
    if (capture.status < 400) throw erro.WithMessage(Redirecionamento(capture.status, capture.status_text));
    // A refusal that passes: of the token, which the next request replaces by a new
    // login, or of the moment (a time-out, too many requests).
    const bool passa = capture.status == 401 || capture.status == 408 || capture.status == 429;
    if (capture.status < 500 && !passa) {
      throw erro.WithMessage("O " + servico + " recusou a requisição (" + status + ") em " + url + como +
                             " sem a mensagem do serviço: a mesma requisição seria recusada de novo; informe o "
                             "suporte do ZELT.");
    }
    if (capture.status < 500) {
      throw erro.WithMessage("O " + servico + " recusou a requisição (" + status + ") em " + url + como +
                             " sem a mensagem do serviço. Tente de novo mais tarde; se persistir, informe o suporte "
                             "do ZELT.");
    }
    throw erro.WithMessage("O " + servico + " falhou (" + status + ") em " + url + como +
                           (longo ? ", que não foi lida." : ".") +
                           " Tente de novo mais tarde; se persistir, informe o suporte do ZELT.");
  }
  const std::string esgotado = "Tempo limite da requisição esgotado (12002): " + url + ". ";
  if (capture.abaixo_do_minimo) {
    throw EGBRestExceptionTimeout(esgotado + Capitalized(BelowTheFloor(*capture.vazao, servico, capture.span)) +
                                  kTenteDeNovo);
  }
  if (capture.too_large) {
    throw EGBRestRespostaGrande("A resposta do serviço excede o limite de " + std::to_string(MaxResponseBytes >> 20) +
                                    " MiB e foi recusada: " + url,
                                MaxResponseBytes,
                                capture.too_large_announced ? static_cast<std::uint64_t>(capture.content_length)
                                                            : capture.total,
                                capture.too_large_announced);
  }
  if (capture.encoding_refused) {
    throw EVelmoraRespostaInvalida("A resposta do serviço veio codificada em \"" + capture.encoding +
                                   "\", que não foi pedida (aceitas: gzip e deflate), e foi recusada: " + url);
  }
  if (t.rc == CURLE_OPERATION_TIMEDOUT) {
    // Only the connection has a time-out of libcurl's: the rest is the minimum rate.
    throw EGBRestExceptionTimeout(esgotado + "O " + servico + " não completou a conexão em " +
                                  Seconds(capture.span) + "." + kTenteDeNovo +
                                  " Se persistir, verifique se um firewall ou proxy bloqueia a conexão.");
  }
  if (t.rc == CURLE_BAD_CONTENT_ENCODING) {
    throw EVelmoraRespostaInvalida("A resposta do serviço veio codificada em \"" + capture.encoding +
                                   "\", mas seus dados estão corrompidos e não puderam ser decodificados: " + url);
  }
  if (t.rc != CURLE_OK) {
    // libcurl's own text is English: the cause is told in the user's words.
    throw EGBRestExceptionComunicacao("Falha na comunicação com " + url + ": " +
                                      CommunicationCause(t.rc, servico, ProxyHost));
  }
}

// The answer that came whole: an error or a redirection raises, a success is handed
// over (and told to the sink when it had no body).
TGBResponse TGBRequest::ReadAnswer(Transfer& t) const {
  const std::string& url = t.url;
  long status = 0;
  curl_easy_getinfo(t.h.curl, CURLINFO_RESPONSE_CODE, &status);
  TGBResponse response;
  response.StatusCode = static_cast<int>(status);
  response.StatusText = t.capture.status_text;
  response.ContentType = t.capture.content_type;
  // Apart, not as the two arms of one conditional: a kept text taken by reference there
  // makes the body a const copy, and a body may be tens of megabytes.
  if (t.capture.erro)
    response.Content = t.capture.erro->Guardado();
  else
    response.Content = std::move(t.capture.body);
  response.BodySize = t.capture.total;
  response.Streamed = t.capture.streaming;
  if (response.StatusCode >= 400) {
    throw EGBRestException(response.StatusCode, response.StatusText, response.Content, response.ContentType, url);
  }
  if (response.StatusCode >= 300) {
    // Redirections are not followed (the token would go wherever they point), so the
    // resource was never reached.
    throw EGBRestException(response.StatusCode, response.StatusText, response.Content, response.ContentType, url)
        .WithMessage(Redirecionamento(response.StatusCode, response.StatusText));
  }
  if (BodySink && !t.capture.started && response.StatusCode >= 200) {
    // No body at all: the sink still learns of the answer.
    BodySink->Begin(Head(status, t.capture));
    response.Streamed = true;
  }
  return response;
}
