#pragma once
// TNFeConsultaCadastro: the taxpayer-register query (ConsCad). Success is status 111 or
// 112. The query inputs survive Clear; one identifier is sent, so setting IE, CNPJ or
// CPF to a value empties the other two.
#include <memory>
#include <string>

#include "base/datetime.h"
#include "dfe/messages/respostas.h"
#include "dfe/webservices/nfe_webservice.h"

class TNFeConsultaCadastro : public TNFeWebService {
 public:
  explicit TNFeConsultaCadastro(TDUDeDFe* Dono);

  void Clear() override;
  std::string ClassName() const override { return "TNFeConsultaCadastro"; }

  const std::string& UF() const { return FUF; }
  void SetUF(const std::string& valor) { FUF = valor; }
  const std::string& IE() const { return FIE; }
  void SetIE(const std::string& valor);
  const std::string& CNPJ() const { return FCNPJ; }
  void SetCNPJ(const std::string& valor);
  const std::string& CPF() const { return FCPF; }
  void SetCPF(const std::string& valor);

  const std::string& versao() const { return FPCabecalho.versao; }
  const std::string& verAplic() const { return FPCabecalho.verAplic; }
  int cStat() const { return FPCabecalho.cStat; }
  const std::string& xMotivo() const { return FPCabecalho.xMotivo; }
  base::TDateTime DhCons() const { return FdhCons; }
  int cUF() const { return FPCabecalho.cUF; }
  const TRetConsCad& RetConsCad() const { return *FRetConsCad; }

 protected:
  void PrepararServico() override;
  void EncerrarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string ElementoUFSoap() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  void PrepararIntegrador() override;

 private:
  // Mato Grosso's 4.00 service takes the message inside nfeDadosMsg, in a body element
  // of its own.
  bool CorpoMT() const;

  std::string FUF, FIE, FCNPJ, FCPF;
  base::TDateTime FdhCons = 0;
  std::unique_ptr<TRetConsCad> FRetConsCad;
  std::string FOldBodyElement;
};
