#include "support/servidor_tls.h"

#include "support/fila_servidor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <stdexcept>

namespace testsrv {
namespace {

// A trickle ends by itself after this long even if the client stays.
constexpr auto kGotejamentoMaximo = std::chrono::minutes(2);

std::string SujeitoDoCliente(const httplib::Request& req) {
  if (!req.ssl) return "";
  X509* cert = SSL_get1_peer_certificate(req.ssl);
  if (!cert) return "";
  char texto[512] = {};
  X509_NAME_oneline(X509_get_subject_name(cert), texto, sizeof texto);
  X509_free(cert);
  return texto;
}

// Accepts the handshake whatever the client certificate (or none), so the request
// can record what came; a demanded certificate is checked by OpenSSL before this.
int AceitarQualquer(int, X509_STORE_CTX*) { return 1; }

}  // namespace

std::string Requisicao::Cabecalho(const std::string& nome) const {
  const auto it = cabecalhos.find(nome);
  return it == cabecalhos.end() ? std::string() : it->second;
}

Servidor::Servidor(Opcoes opcoes) : FOpcoes(std::move(opcoes)) {
  // A write to a connection the client (or the server itself) has cut must fail with
  // EPIPE, not end the test program.
  static std::once_flag sinal;
  std::call_once(sinal, [] { std::signal(SIGPIPE, SIG_IGN); });
  if (!FOpcoes.tls) {
    FServidor = std::make_unique<httplib::Server>();
  } else {
    const testpki::Certificado certificado =
        FOpcoes.certificadoServidor ? *FOpcoes.certificadoServidor
                                    : testpki::Autoridade::Padrao().Emitir(testpki::Servidor());
    const Opcoes& o = FOpcoes;
    FServidor = std::make_unique<httplib::SSLServer>([this, certificado, &o](SSL_CTX& ctx) {
      SSL_CTX_set_app_data(&ctx, this);
      SSL_CTX_set_info_callback(&ctx, InformacaoTLS);
      if (SSL_CTX_use_certificate(&ctx, certificado.X509Ptr()) != 1 ||
          SSL_CTX_use_PrivateKey(&ctx, certificado.Chave()) != 1)
        return false;
      if (o.versaoMinima) SSL_CTX_set_min_proto_version(&ctx, o.versaoMinima);
      if (o.versaoMaxima) SSL_CTX_set_max_proto_version(&ctx, o.versaoMaxima);
      if (o.exigirCertificadoCliente) {
        X509_STORE_add_cert(SSL_CTX_get_cert_store(&ctx), o.autoridadeClientes->Raiz().X509Ptr());
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
      } else {
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, AceitarQualquer);
      }
      return true;
    });
  }
  if (!FServidor->is_valid()) throw std::runtime_error("servidor de teste inválido");
  // A loaded machine may take seconds over a handshake or a request: the time-outs
  // under test are the client's, never the server library's own five seconds.
  FServidor->set_read_timeout(60, 0);
  FServidor->set_write_timeout(60, 0);
  // The answer goes out in several writes (head, then each piece of the body); with
  // Nagle's algorithm on, each waits for the client's delayed acknowledgement, some
  // forty milliseconds that no real exchange would spend.
  FServidor->set_tcp_nodelay(true);
  // A connection stays open for as many requests as its client sends: the library's
  // default closes it after five, and a test or benchmark of later requests would
  // then pay a new handshake on every fifth one.
  FServidor->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
  FServidor->new_task_queue = NovaFilaServidor;
  const auto atender = [this](const httplib::Request& req, httplib::Response& res) { Atender(req, res); };
  FServidor->Get(".*", atender);
  FServidor->Post(".*", atender);
  FServidor->Put(".*", atender);
  FServidor->Delete(".*", atender);
  FServidor->Patch(".*", atender);
  FServidor->Options(".*", atender);
  FPorta = FServidor->bind_to_any_port("127.0.0.1");
  if (FPorta <= 0) throw std::runtime_error("servidor de teste sem porta");
  FThread = std::thread([this] { FServidor->listen_after_bind(); });
  while (!FServidor->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Servidor::~Servidor() {
  {
    std::lock_guard<std::mutex> trava(FTrava);
    FParando = true;
  }
  FParada.notify_all();
  FServidor->stop();
  FThread.join();
}

std::string Servidor::Url(const std::string& caminho) const {
  return std::string(FOpcoes.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPorta) + caminho;
}

void Servidor::Rota(const std::string& verbo, const std::string& caminho, Resposta resposta) {
  Rota(verbo, caminho, [resposta](const Requisicao&) { return resposta; });
}

void Servidor::Rota(const std::string& verbo, const std::string& caminho, Tratador tratador) {
  std::lock_guard<std::mutex> trava(FTrava);
  FRotas[verbo + " " + caminho] = std::move(tratador);
}

std::vector<Requisicao> Servidor::Requisicoes() const {
  std::lock_guard<std::mutex> trava(FTrava);
  return FRequisicoes;
}

void Servidor::Limpar() {
  std::lock_guard<std::mutex> trava(FTrava);
  FRequisicoes.clear();
}

std::vector<std::string> Servidor::AlertasEnviados() const {
  std::lock_guard<std::mutex> trava(FTrava);
  return FAlertas;
}

bool Servidor::AguardarAlerta() const {
  std::unique_lock<std::mutex> trava(FTrava);
  return FNovoAlerta.wait_for(trava, std::chrono::minutes(1), [this] { return !FAlertas.empty(); });
}

void Servidor::DerrubarConexoes() {
  std::lock_guard<std::mutex> trava(FTrava);
  for (int socket : FSockets) ::shutdown(socket, SHUT_RDWR);
  FSockets.clear();
}

void Servidor::InformacaoTLS(const SSL* ssl, int onde, int valor) {
  if (!(onde & SSL_CB_ALERT) || !(onde & SSL_CB_WRITE) || (valor >> 8) != SSL3_AL_FATAL) return;
  auto* servidor = static_cast<Servidor*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (!servidor) return;
  std::lock_guard<std::mutex> trava(servidor->FTrava);
  servidor->FAlertas.push_back(SSL_alert_desc_string_long(valor));
  servidor->FNovoAlerta.notify_all();
}

void Servidor::Atender(const httplib::Request& req, httplib::Response& res) {
  Requisicao r;
  r.verbo = req.method;
  r.alvo = req.target;
  r.caminho = req.target.substr(0, req.target.find('?'));
  r.corpo = req.body;
  r.cabecalhos = req.headers;
  r.certificadoCliente = SujeitoDoCliente(req);
  if (req.ssl) r.protocolo = SSL_get_version(req.ssl);
  r.portaCliente = req.remote_port;
  Tratador tratador;
  {
    std::lock_guard<std::mutex> trava(FTrava);
    FRequisicoes.push_back(r);
    if (req.ssl && std::find(FSockets.begin(), FSockets.end(), SSL_get_fd(req.ssl)) == FSockets.end())
      FSockets.push_back(SSL_get_fd(req.ssl));
    const auto it = FRotas.find(r.verbo + " " + r.caminho);
    if (it != FRotas.end()) tratador = it->second;
  }
  Resposta resposta;
  resposta.status = 404;
  resposta.corpo = "rota desconhecida";
  resposta.tipo = "text/plain";
  if (tratador) resposta = tratador(r);
  if (resposta.atrasoMs > 0) {
    std::unique_lock<std::mutex> trava(FTrava);
    FParada.wait_for(trava, std::chrono::milliseconds(resposta.atrasoMs), [this] { return FParando; });
  }
  if (resposta.derrubarConexao && req.ssl) {
    // The socket stays open for the server to close; only the connection ends.
    ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
    return;
  }
  res.status = resposta.status;
  for (const auto& [nome, valor] : resposta.cabecalhos) res.set_header(nome, valor);
  auto corpo = std::make_shared<std::string>(std::move(resposta.corpo));
  if (resposta.emPedacos && resposta.gotejarMs <= 0) {
    res.set_chunked_content_provider(resposta.tipo, [corpo](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= corpo->size()) {
        sink.done();
        return true;
      }
      return sink.write(corpo->data() + offset, std::min<std::size_t>(corpo->size() - offset, 1 << 16));
    });
    return;
  }
  if (resposta.gotejarMs <= 0) {
    res.set_content(*corpo, resposta.tipo);
    return;
  }
  const int pausa = resposta.gotejarMs;
  const auto fim = std::chrono::steady_clock::now() + kGotejamentoMaximo;
  res.set_chunked_content_provider(resposta.tipo, [corpo, pausa, fim](std::size_t offset, httplib::DataSink& sink) {
    if (offset >= corpo->size() || std::chrono::steady_clock::now() > fim) {
      sink.done();
      return true;
    }
    if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pausa));
    return sink.write(corpo->data() + offset, 1);
  });
}

ServidorMudo::ServidorMudo() {
  FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endereco.sin_port = 0;
  socklen_t tamanho = sizeof endereco;
  if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(FSocket, 16) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
    throw std::runtime_error("servidor mudo sem porta");
  FPorta = ntohs(endereco.sin_port);
}

ServidorMudo::~ServidorMudo() {
  for (int conexao : FConexoes) ::close(conexao);
  if (FSocket >= 0) ::close(FSocket);
}

bool ServidorMudo::AguardarConexao() {
  pollfd espera{FSocket, POLLIN, 0};
  if (::poll(&espera, 1, 60 * 1000) != 1) return false;
  const int conexao = ::accept(FSocket, nullptr, nullptr);
  if (conexao < 0) return false;
  FConexoes.push_back(conexao);
  return true;
}

std::string ServidorMudo::Url(const std::string& caminho) const {
  return "https://127.0.0.1:" + std::to_string(FPorta) + caminho;
}

}  // namespace testsrv
