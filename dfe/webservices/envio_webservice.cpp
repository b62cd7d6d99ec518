/*
 * Sends the caller's XML unchanged to the caller's address and action. Only the versao of the
 * message is read, for the versaoDados header, and the answer is whatever the SOAP body holds,
 * with no status check.
 */
#include "dfe/webservices/envio_webservice.h"

#include "nfe/gerador/leitor.h"

TNFeEnvioWebService::TNFeEnvioWebService(TDUDeDFe* Dono) : TNFeWebService(Dono) {
  TNFeEnvioWebService::Clear();
}

void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stEnvioWebService;
  FVersao.clear();
}

void TNFeEnvioWebService::DefinirURL() { FPURL = FURLEnvio; }

void TNFeEnvioWebService::DefinirServicoEAction() {
  // The action the caller gives; the envelope's elements are in its namespace.
  FPSoapAction = FSoapActionEnvio;
  FPServico = FPSoapAction;
}

void TNFeEnvioWebService::DefinirDadosMsg() {
  TLeitor leitor;
  leitor.Arquivo = FXMLEnvio;
  leitor.Grupo = FXMLEnvio;
  FVersao = leitor.rAtributo("versao=");
  FPDadosMsg = FXMLEnvio;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() { return "<versaoDados>" + FVersao + "</versaoDados>"; }

bool TNFeEnvioWebService::TratarResposta() {
  ExtrairRetorno({"soap:Body"});
  // Always true: no status is read from the answer.
  return true;
}

std::string TNFeEnvioWebService::MensagemDeErro(const std::exception& /*E*/) {
  // The text of the exception is not used.
  return "WebService: " + FPServico + "\r\n- Inativo ou Inoperante tente novamente.";
}
