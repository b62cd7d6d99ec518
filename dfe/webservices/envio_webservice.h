#pragma once
// TNFeEnvioWebService: sends a message the caller wrote to the address and SOAP action
// the caller gives; the answer is the content of the SOAP body. The action is also the
// namespace of the envelope's header and body elements.
#include <string>

#include "dfe/webservices/nfe_webservice.h"

class TNFeEnvioWebService : public TNFeWebService {
 public:
  explicit TNFeEnvioWebService(TDUDeDFe* Dono);

  void Clear() override;
  std::string ClassName() const override { return "TNFeEnvioWebService"; }
  // The caller's own service: no bound but the transport's.
  TRespostaMaxima RespostaMaxima() const override { return {}; }

  const std::string& XMLEnvio() const { return FXMLEnvio; }
  void SetXMLEnvio(const std::string& valor) { FXMLEnvio = valor; }
  const std::string& URLEnvio() const { return FURLEnvio; }
  void SetURLEnvio(const std::string& valor) { FURLEnvio = valor; }
  const std::string& SoapActionEnvio() const { return FSoapActionEnvio; }
  void SetSoapActionEnvio(const std::string& valor) { FSoapActionEnvio = valor; }
  // The versao of the message's root element.
  const std::string& Versao() const { return FVersao; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;
  std::string MensagemDeErro(const std::exception& E) override;

 private:
  std::string FXMLEnvio, FURLEnvio, FSoapActionEnvio, FVersao;
};
