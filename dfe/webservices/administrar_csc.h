#pragma once
// TAdministrarCSCNFCe: the NFC-e CSC administration (admCscNFCe): consult, ask for a new
// one, revoke. Success is a status from 150 to 153. The CSC tokens it sends and receives
// stay out of the saved exchange files and the error messages (masked there); the
// answer object holds them for the caller.
#include <memory>
#include <string>

#include "dfe/messages/respostas.h"
#include "dfe/webservices/nfe_webservice.h"

class TAdministrarCSCNFCe : public TNFeWebService {
 public:
  explicit TAdministrarCSCNFCe(TDUDeDFe* Dono);
  ~TAdministrarCSCNFCe() override;

  void Clear() override;
  std::string ClassName() const override { return "TAdministrarCSCNFCe"; }

  const std::string& RaizCNPJ() const { return FRaizCNPJ; }
  void SetRaizCNPJ(const std::string& valor) { FRaizCNPJ = valor; }
  TpcnIndOperacao indOP() const { return FindOP; }
  void SetindOP(TpcnIndOperacao valor) { FindOP = valor; }
  int idCsc() const { return FidCsc; }
  void SetidCsc(int valor) { FidCsc = valor; }
  // The token to revoke; wiped from memory when replaced.
  const std::string& codigoCsc() const { return FcodigoCsc; }
  void SetcodigoCsc(const std::string& valor);

  const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

 protected:
  void PrepararServico() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string MensagemDeErro(const std::exception& E) override;
  std::string OcultarSegredos(const std::string& texto) const override;

 private:
  std::string FRaizCNPJ;
  TpcnIndOperacao FindOP = TpcnIndOperacao::ioConsultaCSC;
  int FidCsc = 0;
  std::string FcodigoCsc;
  std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

namespace DUDeWebService {

// The text with the content of every codigoCsc element replaced by asterisks.
std::string MascararCodigoCsc(const std::string& texto);

}  // namespace DUDeWebService
