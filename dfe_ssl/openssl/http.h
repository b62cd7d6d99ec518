#pragma once
// The HTTPS transport over libcurl (OpenSSL build): one request at a time, HTTP/1.1,
// with the front's proxy, time-out, protocol choice and client certificate (from the
// PKCS#12 data, only when the front asks for it, with the intermediate authorities the
// file holds). The server's certificate is always checked (chain and host name,
// against the system's authorities, the ICP-Brasil roots the program carries and the
// front's ArquivoCA) unless the front's VerificarCertificadoServidor turns that off.
//
// The authorities and the client certificate are read once per transport (again only
// when ArquivoCA, the PKCS#12 data or its password change), and the connection to a
// host stays open between requests; libcurl reopens one the server has dropped. A
// change of client certificate or of what the server is checked against closes every
// kept connection first, so none carries an earlier identity or trust.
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
  // Answers above this size are refused instead of filling the memory; an answer of
  // status 2xx is stopped sooner, past the front's RespostaMaxima (the largest its
  // service gives), with EDUDeDFeExceptionRespostaGrande.
  static constexpr std::size_t kTamanhoMaximoResposta = 64u * 1024u * 1024u;

  explicit TDFeHttpOpenSSL(TDFeSSL& DFeSSL);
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
  void LiberarCertificadoCliente();
  void DefinirCabecalhos();
  // Reads the client certificate when it changed; returns what identifies it.
  std::string DefinirCertificadoCliente();
  void DefinirConfianca(bool verificar);
  void DefinirProtocolo();
  void DefinirProxy();
  void DefinirTempos();
  [[noreturn]] void Falhar(const std::string& mensagem);

  void* FHTTP = nullptr;  // the libcurl handle, reset at the start of every request
  curl_slist* FCabecalhos = nullptr;
  // The client certificate of this request (none when the front does not ask for
  // one), read for FCertificadoLido.
  bool FApresentarCertificado = false;
  std::string FCertificadoLido;
  EVP_PKEY* FChaveCliente = nullptr;
  X509* FCertCliente = nullptr;
  struct stack_st_X509* FCadeiaCliente = nullptr;
  // The authorities, built for FConfiancaCA (the ArquivoCA of that time).
  X509_STORE* FConfianca = nullptr;
  std::string FConfiancaCA;
  // What the kept connections were opened with.
  std::string FIdentidadeConexoes;
  std::string FHost;
  int FTempoLimiteMs = 0;

  std::string FLastErrorMsg;  // the transport's own last failure
  std::string FErroSocket;    // libcurl's description of the last failed exchange
  std::atomic<bool> FAbortar{false};
};
