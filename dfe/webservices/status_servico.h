#pragma once
// TNFeStatusServico: the service-status query (consStatServ). Success is status 107.
#include <string>

#include "base/datetime.h"
#include "dfe/webservices/nfe_webservice.h"
#include "nfe/conversao/conversao_dfe.h"

class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TDUDeDFe* Dono);

  void Clear() override;
  std::string ClassName() const override { return "TNFeStatusServico"; }

  const std::string& versao() const { return FPCabecalho.versao; }
  TDUDeTipoAmbiente tpAmb() const { return FPCabecalho.tpAmb; }
  const std::string& verAplic() const { return FPCabecalho.verAplic; }
  int cStat() const { return FPCabecalho.cStat; }
  const std::string& xMotivo() const { return FPCabecalho.xMotivo; }
  int cUF() const { return FPCabecalho.cUF; }
  base::TDateTime dhRecbto() const { return FdhRecbto; }
  // Average answer time, in seconds.
  int TMed() const { return FTMed; }
  base::TDateTime dhRetorno() const { return FdhRetorno; }
  const std::string& xObs() const { return FxObs; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string MensagemDeLog() override;
  std::string MensagemDeErro(const std::exception& E) override;
  void PrepararIntegrador() override;

 private:
  base::TDateTime FdhRecbto = 0;
  int FTMed = 0;
  base::TDateTime FdhRetorno = 0;
  std::string FxObs;
};

namespace DUDeWebService {

// True when the state (IBGE code) kept daylight-saving time on that local date. Brazil
// has kept none since February 2019.
bool HorarioDeVeraoNaUF(int cUF, base::TDateTime data);

}  // namespace DUDeWebService
