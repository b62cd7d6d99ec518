#include "dfe_ssl/http.h"

#include <utility>

#include "base/exceptions.h"
#include "base/format.h"
#include "base/text.h"
#include "dfe_ssl/dfe_ssl.h"
#include "dfe_ssl/texto.h"
#include "nfe/proc/nota_do_documento.h"
#include "nfe/xml/xml_parse.h"

namespace {

std::string NomeDaLinha(const std::string& linha) {
  const std::size_t p = linha.find(':');
  return base::Trim(linha.substr(0, p));
}

// Whether the body is a SOAP envelope: what the web service itself writes, a fault
// included. A gateway's or proxy's page (HTML, plain text, nothing) is not, nor is a
// body the parser would take far longer to read than its size, nor one larger than
// any answer of the service (`maxima`).
bool EnvelopeSoap(const std::string& corpo, const TRespostaMaxima& maxima) {
  if (corpo.find("Envelope") == std::string::npos) return false;
  if (maxima.Bytes && corpo.size() > maxima.Bytes) return false;
  const pcnProcNFe::TLeituraParaParser leitura = pcnProcNFe::LeituraParaParser(corpo);
  if (leitura.Veredito != pcnProcNFe::TLeituraParaParser::TVeredito::Legivel) return false;
  if (maxima.Nos && leitura.Nos > maxima.Nos) return false;
  // Read without a tree: a service that reads its answers a part at a time bounds no
  // number of nodes of the whole.
  std::string raiz;
  const auto elemento = [&raiz](std::string_view local, std::string_view) {
    if (raiz.empty()) raiz = local;
    return true;
  };
  return nfe_xml::StreamElements(corpo, elemento) == nfe_xml::StreamResult::Complete && raiz == "Envelope";
}

// Whether an error status came from something in front of the web service rather than
// from the service: a gateway that could not reach it or gave up waiting (502, 503,
// 504), or a server failure with no SOAP answer of the service in its body. Each next
// exchange would meet it too.
bool ServicoNaoAtendeu(int status, const std::string& corpo, const TRespostaMaxima& maxima) {
  if (status == 502 || status == 503 || status == 504) return true;
  return status >= 500 && status <= 599 && !EnvelopeSoap(corpo, maxima);
}

}  // namespace

void THttpHeader::AddLine(const std::string& linha) {
  const std::string nome = NomeDaLinha(linha);
  for (std::string& existente : FLinhas) {
    if (base::SameText(NomeDaLinha(existente), nome)) {
      existente = linha;
      return;
    }
  }
  FLinhas.push_back(linha);
}

void THttpHeader::AddHeader(const std::string& nome, const std::string& valor) { AddLine(nome + ": " + valor); }

std::string THttpHeader::GetHeaderValue(const std::string& nome) const {
  for (const std::string& linha : FLinhas) {
    const std::size_t p = linha.find(':');
    if (p != std::string::npos && base::SameText(base::Trim(linha.substr(0, p)), nome))
      return base::Trim(linha.substr(p + 1));
  }
  return "";
}

std::string THttpHeader::Text() const {
  std::string texto;
  for (const std::string& linha : FLinhas) texto += linha + "\r\n";
  return texto;
}

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& DFeSSL) : FpDFeSSL(DFeSSL) { Clear(); }

TDFeSSLHttpClass::~TDFeSSLHttpClass() = default;

void TDFeSSLHttpClass::Clear() {
  FDataReq.clear();
  FDataResp.clear();
  FHeaderReq.Clear();
  FHeaderResp.Clear();
  FpHTTPResultCode = 0;
  FpInternalErrorCode = 0;
  FURL.clear();
  FMethod.clear();
  FSoapAction.clear();
  FMimeType.clear();
}

void TDFeSSLHttpClass::PrepararConexao() {
  FDataResp.clear();
  FpHTTPResultCode = 0;
  FpInternalErrorCode = 0;
}

void TDFeSSLHttpClass::HTTPMethod(const std::string& Metodo, const std::string& Endereco) {
  FMethod = Metodo;
  FURL = Endereco;
  Execute();
}

std::string TDFeSSLHttpClass::Enviar(const std::string& ConteudoXML, const std::string& Endereco,
                                     const std::string& OperacaoSoap, const std::string& TipoConteudo,
                                     const std::string& Autorizacao, bool ValidarRetorno) {
  FDataReq.clear();
  std::string metodo = "GET";
  if (!ConteudoXML.empty()) {
    metodo = "POST";
    FDataReq = ConteudoXML;
  }
  FHeaderReq.Clear();
  if (!Autorizacao.empty()) FHeaderReq.AddHeader("Authorization", Autorizacao);
  FSoapAction = OperacaoSoap;
  FMimeType = TipoConteudo;

  bool recebida = false;
  try {
    HTTPMethod(metodo, Endereco);
    recebida = true;
    if (ValidarRetorno && (FpHTTPResultCode < 200 || FpHTTPResultCode > 202)) {
      if (ServicoNaoAtendeu(FpHTTPResultCode, FDataResp, FpDFeSSL.RespostaMaxima()))
        throw EDUDeDFeExceptionServicoIndisponivel(
            "Retorno diferente de 200-202", Endereco,
            base::Format("HTTP %d sem uma resposta SOAP do serviço", {FpHTTPResultCode}), FpHTTPResultCode,
            !base::Trim(FDataResp).empty());
      throw EDUDeDFeException("Retorno diferente de 200-202");
    }
  } catch (const std::exception& e) {
    const std::string resposta = recebida ? DUDeDFeSSLTexto::TrechoDaResposta(FDataResp) : std::string();
    // The cause reaches the caller through LastErrorDesc; the codes and the body
    // received so far tell the rest: its start, as every failure shows an answer (the
    // body stays whole in DataResp). A transport that got no answer says so by its
    // type, which the caller reads as the server's failure rather than the request's.
    const std::string mensagem =
        base::Format("Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s",
                     {FpInternalErrorCode, FpHTTPResultCode, Endereco}) +
        "\r\n" + LastErrorDesc() + "\r\n" + resposta;
    if (const auto* indisponivel = dynamic_cast<const EDUDeDFeExceptionServicoIndisponivel*>(&e))
      throw EDUDeDFeExceptionServicoIndisponivel(mensagem, Endereco, indisponivel->Causa(), indisponivel->StatusHTTP(),
                                                 indisponivel->ComCorpo());
    if (const auto* transporte = dynamic_cast<const EDUDeDFeExceptionTransporte*>(&e))
      throw EDUDeDFeExceptionTransporte(mensagem, Endereco, transporte->Causa());
    if (const auto* grande = dynamic_cast<const EDUDeDFeExceptionRespostaGrande*>(&e))
      throw EDUDeDFeExceptionRespostaGrande(mensagem, grande->Limite());
    throw EDUDeDFeException(mensagem);
  }
  // The body becomes the result itself, not a copy: an answer may run to megabytes, and
  // the caller keeps it. DataResp keeps the body of an exchange that failed.
  return std::exchange(FDataResp, std::string());
}
