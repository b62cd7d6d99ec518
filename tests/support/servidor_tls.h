#pragma once
// An in-process HTTPS server on 127.0.0.1 for the transport tests and the fake SEFAZ
// built on it: it presents a server certificate of the test authority, demands a
// client certificate of that authority (or only records one, when asked), records
// every request (verb, path, headers, body, client certificate) and answers from a
// route table. Plain HTTP serves as a proxy stand-in. Beside it, a listener that
// accepts connections and never says a word.
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pki.h"

namespace testsrv {

struct Requisicao {
  std::string verbo;
  std::string alvo;     // as on the request line (a proxy receives the whole URL)
  std::string caminho;  // alvo up to "?"
  std::string corpo;
  httplib::Headers cabecalhos;
  std::string certificadoCliente;  // the client certificate's subject; empty without one
  std::string protocolo;           // the TLS version agreed ("TLSv1.3"); empty without TLS
  int portaCliente = 0;             // the client's port: one per connection

  bool Tem(const std::string& nome) const { return cabecalhos.find(nome) != cabecalhos.end(); }
  std::string Cabecalho(const std::string& nome) const;
  std::size_t Quantos(const std::string& nome) const { return cabecalhos.count(nome); }
};

constexpr int kAteParar = 10 * 60 * 1000;
// The client time-out of exchanges whose time-out a test is not about: far beyond
// what a handshake or an answer takes even on a machine loaded many times over.
constexpr int kTempoFolgadoMs = 60 * 1000;

struct Resposta {
  int status = 200;
  std::string corpo;
  std::string tipo = "application/soap+xml; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  int atrasoMs = 0;   // silence before the answer; it ends early when the server stops
                      // (kAteParar: silent until then, whatever the client waits)
  int gotejarMs = 0;  // the body one byte at a time, with this pause between bytes
  bool emPedacos = false;  // chunked, without Content-Length
  // The connection is cut (TLS only) instead of answering: the client reads its end
  // without a status line.
  bool derrubarConexao = false;
};

using Tratador = std::function<Resposta(const Requisicao&)>;

struct Opcoes {
  bool tls = true;
  // Demand a client certificate issued by autoridadeClientes; otherwise one is asked
  // for and recorded but not required.
  bool exigirCertificadoCliente = true;
  const testpki::Autoridade* autoridadeClientes = &testpki::Autoridade::Padrao();
  // Default: a certificate for 127.0.0.1 and localhost from the shared authority.
  std::optional<testpki::Certificado> certificadoServidor;
  // Protocol versions the server accepts (TLS1_2_VERSION ...); 0 leaves OpenSSL's.
  int versaoMinima = 0;
  int versaoMaxima = 0;
};

class Servidor {
 public:
  explicit Servidor(Opcoes opcoes = {});
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  int Porta() const { return FPorta; }
  // "https://127.0.0.1:<port>" + caminho ("http://" without TLS).
  std::string Url(const std::string& caminho = "/") const;

  // Answers to verb and path (the target before "?"); anything unknown gets 404.
  void Rota(const std::string& verbo, const std::string& caminho, Resposta resposta);
  void Rota(const std::string& verbo, const std::string& caminho, Tratador tratador);
  std::vector<Requisicao> Requisicoes() const;
  void Limpar();
  // The fatal TLS alerts the server sent ("certificate required" for a handshake
  // without the demanded client certificate), which no request records.
  std::vector<std::string> AlertasEnviados() const;
  // Waits (up to a minute) until the server has sent a fatal alert: the client may
  // learn of the alert before the server's side has noted it. False if none came.
  bool AguardarAlerta() const;
  // Cuts every connection a request came on, as a server does with idle ones; the
  // client learns of it only when it uses the connection again.
  void DerrubarConexoes();

 private:
  void Atender(const httplib::Request& req, httplib::Response& res);
  static void InformacaoTLS(const SSL* ssl, int onde, int valor);

  Opcoes FOpcoes;
  std::unique_ptr<httplib::Server> FServidor;
  std::thread FThread;
  int FPorta = 0;
  mutable std::mutex FTrava;
  std::map<std::string, Tratador> FRotas;
  std::vector<Requisicao> FRequisicoes;
  std::vector<std::string> FAlertas;
  mutable std::condition_variable FNovoAlerta;
  std::vector<int> FSockets;  // of the connections requests came on
  // Wakes the answers still keeping silent when the server stops.
  std::condition_variable FParada;
  bool FParando = false;
};

// A TCP listener on 127.0.0.1 that never says a word: the connection is made by the
// system, and then nothing is ever sent back (not even a TLS handshake).
class ServidorMudo {
 public:
  ServidorMudo();
  ~ServidorMudo();
  ServidorMudo(const ServidorMudo&) = delete;
  ServidorMudo& operator=(const ServidorMudo&) = delete;
  int Porta() const { return FPorta; }
  std::string Url(const std::string& caminho = "/") const;
  // Waits for the next client to connect and keeps its connection open, silent, until
  // the listener ends; false when none came within a minute.
  bool AguardarConexao();

 private:
  int FSocket = -1;
  int FPorta = 0;
  std::vector<int> FConexoes;
};

}  // namespace testsrv
