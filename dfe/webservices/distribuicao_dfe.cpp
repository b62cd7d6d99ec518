#include "dfe/webservices/distribuicao_dfe.h"

#include "dfe/componente.h"

TDistribuicaoDFe::TDistribuicaoDFe(TDUDeDFe* AOwner) : TNFeWebService(AOwner) { TDistribuicaoDFe::Clear(); }

TDistribuicaoDFe::~TDistribuicaoDFe() = default;

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stDistDFeInt;
  FPLayout = TLayOut::LayDistDFeInt;
  FPArqEnv = "con-dist-dfe";
  FPArqResp = "dist-dfe";
  FPBodyElement = "nfeDistDFeInteresse";
  // No SOAP header: the NF-e base's save and restore keeps it empty.
  FPHeaderElement.clear();
  FretDistDFeInt = std::make_unique<TRetDistDFeInt>(FPDFeOwner, "NFe");
  FListaArqs.clear();
}
