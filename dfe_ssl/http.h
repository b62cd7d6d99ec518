#pragma once
// Base of the HTTP transports: the request and response buffers, the POST or GET of
// a SOAP body with its status check and composite error text. A transport overrides
// Execute (calling PrepararConexao first) and may override Abortar and LastErrorDesc.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"

class TDFeSSL;

// The largest answer a web service gives, as it arrives: a larger one is none of the
// service's own, and is refused before anything reads it. Nos counts what a parser
// makes a node of (elements, attributes, texts: pcnProcNFe::TLeituraParaParser). Zero:
// no bound but the transport's own.
struct TRespostaMaxima {
  std::size_t Bytes = 0;
  std::size_t Nos = 0;
};

// An answer of status 2xx larger than the front's RespostaMaxima: the transport stopped
// receiving it there. Limite is that bound, in bytes.
class EDUDeDFeExceptionRespostaGrande : public EDUDeDFeException {
 public:
  EDUDeDFeExceptionRespostaGrande(std::string message, std::size_t limite)
      : EDUDeDFeException(std::move(message)), limite_(limite) {}
  std::size_t Limite() const noexcept { return limite_; }

 private:
  std::size_t limite_;
};

// Header lines "Name: value"; adding a header replaces the line of the same name.
class THttpHeader {
 public:
  void Clear() { FLinhas.clear(); }
  void AddHeader(const std::string& nome, const std::string& valor);
  // Appends a whole "Name: value" line, replacing one of the same name.
  void AddLine(const std::string& linha);
  // The value of the first line of that name (case ignored); empty when absent.
  std::string GetHeaderValue(const std::string& nome) const;
  const std::vector<std::string>& Linhas() const { return FLinhas; }
  int Count() const { return static_cast<int>(FLinhas.size()); }
  // Every line followed by CR LF.
  std::string Text() const;

 private:
  std::vector<std::string> FLinhas;
};

class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& DFeSSL);
  virtual ~TDFeSSLHttpClass();
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual std::string NomeClasse() const { return "TDFeSSLHttpClass"; }

  // Empties both bodies and header lists, the codes, URL, method, SOAP action and MIME type.
  void Clear();

  // POST of ConteudoXML (GET when it is empty) with an optional Authorization header;
  // returns the response body, which DataResp then no longer holds (an answer may run
  // to megabytes: it is handed over, not copied); after a failure DataResp keeps it. Any failure of the exchange or of the status check
  // (with ValidarRetorno, a status outside 200-202) is raised as one
  // EDUDeDFeException carrying the codes, the URL, LastErrorDesc and the body received;
  // one where the transport got no answer at all as EDUDeDFeExceptionTransporte, and a
  // status that the service behind the address did not write as its answer (502, 503,
  // 504, or another 5xx without a SOAP envelope) as EDUDeDFeExceptionServicoIndisponivel,
  // which tells whether a body came with it; an answer the transport stopped receiving
  // past the front's RespostaMaxima as EDUDeDFeExceptionRespostaGrande.
  std::string Enviar(const std::string& ConteudoXML, const std::string& Endereco, const std::string& OperacaoSoap,
                     const std::string& TipoConteudo, const std::string& Autorizacao, bool ValidarRetorno);
  // Stores method and URL and runs Execute.
  void HTTPMethod(const std::string& Metodo, const std::string& Endereco);

  virtual void Execute() { PrepararConexao(); }
  // Ends a request in progress; may be called from another thread while Execute runs,
  // so an override must be safe for that.
  virtual void Abortar() {}
  virtual std::string LastErrorDesc() { return ""; }

  std::string& DataReq() { return FDataReq; }
  std::string& DataResp() { return FDataResp; }
  THttpHeader& HeaderReq() { return FHeaderReq; }
  THttpHeader& HeaderResp() { return FHeaderResp; }
  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& value) { FURL = value; }
  const std::string& Method() const { return FMethod; }
  void SetMethod(const std::string& value) { FMethod = value; }
  const std::string& SoapAction() const { return FSoapAction; }
  void SetSoapAction(const std::string& value) { FSoapAction = value; }
  const std::string& MimeType() const { return FMimeType; }
  void SetMimeType(const std::string& value) { FMimeType = value; }
  int HTTPResultCode() const { return FpHTTPResultCode; }
  int InternalErrorCode() const { return FpInternalErrorCode; }

 protected:
  // Start of every request: empty response body, both codes zero.
  virtual void PrepararConexao();

  TDFeSSL& FpDFeSSL;
  int FpHTTPResultCode = 0;
  int FpInternalErrorCode = 0;

 private:
  friend class TDFeSSL;  // copies back the codes of a send that ran in its own thread

  std::string FDataReq, FDataResp;
  THttpHeader FHeaderReq, FHeaderResp;
  std::string FURL, FMethod, FMimeType, FSoapAction;
};
