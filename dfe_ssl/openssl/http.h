#pragma once
// The HTTPS transport over libcurl (OpenSSL build): one request at a time, HTTP/1.1,
// with the front's proxy, time-out, protocol choice and client certificate (from the
// PKCS#12 data, only when the front asks for it). The server's certificate is always
// checked (chain and host name, against the system's authorities and the front's
// ArquivoCA) unless the front's VerificarCertificadoServidor turns that off.
//
// The headers on the wire are exactly: Host (without port), User-Agent, Content-Type
// (the MIME type), SOAPAction (quoted, only when an action is given), the lines of
// HeaderReq, and Content-Length for a body; libcurl's own Accept and Expect are
// removed. Proxies from the environment (http_proxy, https_proxy, NO_PROXY ...) are
// never used.
//
// Socket error codes keep the WinSock numbering the callers know: 10060 is a time-out
// (no connection within TimeOut, nothing received or sent for TimeOut, or an exchange
// longer than three times TimeOut: connection, request and answer), 10061 a refused
// connection, 11001 an unknown host, 10053 an aborted request, 10054 any other failure
// of the exchange.
#include <openssl/types.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "dfe_ssl/http.h"

struct curl_slist;

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
 public:
  static constexpr const char* kUserAgent = "Synapse OpenSSL DUDe/1.0";
  // Answers above this size are refused instead of filling the memory.
  static constexpr std::size_t kTamanhoMaximoResposta = 64u * 1024u * 1024u;

  explicit TDFeHttpOpenSSL(TDFeSSL& ADFeSSL);
  ~TDFeHttpOpenSSL() override;

  std::string NomeClasse() const override { return "TDFeHttpOpenSSL"; }

  void Execute() override;
  // Safe from another thread: ends the request in progress (or, when none is running,
  // the next one) with the socket error 10053.
  void Abortar() override;
  // libcurl's description of the last failure; when there is none, the transport's own.
  std::string LastErrorDesc() override;

 protected:
  void PrepararConexao() override;

 private:
  // One exchange's state and libcurl's callbacks.
  struct Transferencia;

  void LiberarPreparo();
  void DefinirCabecalhos();
  void DefinirCertificadoCliente();
  void DefinirProtocolo();
  void DefinirProxy();
  void DefinirTempos();
  [[noreturn]] void Falhar(const std::string& mensagem);

  void* FHTTP = nullptr;  // the libcurl handle, reset at the start of every request
  curl_slist* FCabecalhos = nullptr;
  EVP_PKEY* FChaveCliente = nullptr;
  X509* FCertCliente = nullptr;
  std::string FArquivoCA;
  int FTempoLimiteMs = 0;

  std::string FLastErrorMsg;  // the transport's own last failure
  std::string FErroSocket;    // libcurl's description of the last failed exchange
  std::atomic<bool> FAbortar{false};
};
