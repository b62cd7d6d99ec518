#include "dfe/webservices/autorizacao.h"

#include "base/text.h"
#include "dfe/nota_fiscal.h"

// ---- TNFeRecepcao

TNFeRecepcao::TNFeRecepcao(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeRecepcao::Clear();
}

TNFeRecepcao::~TNFeRecepcao() = default;

std::string TNFeRecepcao::Lote() const { return base::Trim(FLote); }
std::string TNFeRecepcao::Recibo() const { return base::Trim(FRecibo); }

void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRecepcao;
  FPLayout = TLayOut::LayNfeRecepcao;
  FPArqEnv = "env-lot";
  FPArqResp = FSincrono ? "pro-lot" : "rec";
  Fversao.clear();
  FTpAmb = AmbienteConfigurado();
  FverAplic.clear();
  FcStat = 0;
  FcUF = UFConfigurada();
  FxMotivo.clear();
  FdhRecbto = 0;
  FTMed = 0;
  FProtocolo.clear();
  FRecibo.clear();
  FNFeRetornoSincrono = std::make_unique<TRetConsSitNFe>("");
  FNFeRetorno = std::make_unique<TretEnvDFe>();
}

// ---- TNFeRetRecepcao

TNFeRetRecepcao::TNFeRetRecepcao(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeRetRecepcao::Clear();
}

TNFeRetRecepcao::~TNFeRetRecepcao() = default;

std::string TNFeRetRecepcao::Recibo() const { return base::Trim(FRecibo); }

void TNFeRetRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRetRecepcao;
  FPLayout = TLayOut::LayNfeRetRecepcao;
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  Fversao.clear();
  FTpAmb = AmbienteConfigurado();
  FverAplic.clear();
  FcStat = 0;
  FcUF = UFConfigurada();
  FxMotivo.clear();
  FcMsg = 0;
  FxMsg.clear();
  // next: undo the previous result in the notes (the procNFe fields of every note a
  // protocol of the previous NFeRetorno named) before the answer object is replaced.
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

// ---- TNFeRecibo

TNFeRecibo::TNFeRecibo(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeRecibo::Clear();
}

TNFeRecibo::~TNFeRecibo() = default;

std::string TNFeRecibo::Recibo() const { return base::Trim(FRecibo); }

void TNFeRecibo::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeRecibo;
  FPLayout = TLayOut::LayNfeRetRecepcao;
  FPArqEnv = "ped-rec";
  FPArqResp = "pro-rec";
  Fversao.clear();
  FTpAmb = AmbienteConfigurado();
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  FcUF = UFConfigurada();
  FxMsg.clear();
  FcMsg = 0;
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}
