#pragma once
// TWebServices: the SEFAZ services of one NF-e component, one object of each service
// class, created with the component and kept for its lifetime. Envia drives the
// authorisation and its receipt polling; Inutiliza the invalidation of a range.
#include <cstdint>
#include <memory>
#include <string>

class TDUDeNFe;
class TNFeStatusServico;
class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeConsulta;
class TNFeInutilizacao;
class TNFeConsultaCadastro;
class TNFeEnvEvento;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeEnvioWebService;

class TWebServices {
 public:
  // Needs the component's note list and event request, which exist before it.
  explicit TWebServices(TDUDeNFe& Dono);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TDUDeNFe& DUDeNFe() const { return FDUDeNFe; }
  TNFeStatusServico& StatusServico() const { return *FStatusServico; }
  TNFeRecepcao& Enviar() const { return *FEnviar; }
  TNFeRetRecepcao& Retorno() const { return *FRetorno; }
  TNFeRecibo& Recibo() const { return *FRecibo; }
  TNFeConsulta& Consulta() const { return *FConsulta; }
  TNFeInutilizacao& Inutilizacao() const { return *FInutilizacao; }
  TNFeConsultaCadastro& ConsultaCadastro() const { return *FConsultaCadastro; }
  TNFeEnvEvento& EnvEvento() const { return *FEnvEvento; }
  TAdministrarCSCNFCe& AdministrarCSCNFCe() const { return *FAdministrarCSCNFCe; }
  TDistribuicaoDFe& DistribuicaoDFe() const { return *FDistribuicaoDFe; }
  TNFeEnvioWebService& EnvioWebService() const { return *FEnvioWebService; }

  // Sends the loaded notes as one batch and, when the answer is a receipt (always in
  // asynchronous mode, or a synchronous answer 103 with a receipt number), polls it. A
  // refused step goes to that service's DispararErro with its Msg; False when the log
  // hook handled it.
  bool Envia(std::int64_t Lote, bool Sincrono = false, bool Zipado = false);
  bool Envia(const std::string& Lote, bool Sincrono = false, bool Zipado = false);
  // Invalidates the range. The document is reduced to its digits and must be a valid
  // CNPJ or CPF ("CNPJ: <digits>, inválido."); a refused request goes to the service's
  // DispararErro with its Msg.
  void Inutiliza(const std::string& CNPJ, const std::string& Justificativa, int Ano, int Modelo, int Serie,
                 int NumeroInicial, int NumeroFinal);

 private:
  TDUDeNFe& FDUDeNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
  std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};
