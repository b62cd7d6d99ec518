#include "dfe/webservices/envio_evento.h"

TNFeEnvEvento::TNFeEnvEvento(TDUDeDFe* AOwner, TEventoNFe& AEvento) : TNFeWebService(AOwner), FEvento(AEvento) {
  TNFeEnvEvento::Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeEvento;
  FPLayout = TLayOut::LayNFeEvento;
  FPArqEnv = "ped-eve";
  FPArqResp = "eve";
  FcStat = 0;
  FxMotivo.clear();
  FCNPJ.clear();
  FTpAmb = AmbienteConfigurado();
  FEventoRetorno = std::make_unique<TRetEventoNFe>();
}
