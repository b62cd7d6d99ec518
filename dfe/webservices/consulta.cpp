#include "dfe/webservices/consulta.h"

#include "dfe/componente_nfe.h"
#include "dfe/nota_fiscal.h"
#include "nfe/dfe/dfe_util.h"

TNFeConsulta::TNFeConsulta(TDUDeDFe* AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {
  TNFeConsulta::Clear();
}

TNFeConsulta::~TNFeConsulta() = default;

void TNFeConsulta::SetNFeChave(const std::string& valor) {
  if (valor == FNFeChave) return;
  const std::string chave = DUDeDFeUtil::RetirarPrefixoChave(valor);
  if (!DUDeDFeUtil::ConferirChaveDFe(chave)) throw EDUDeNFeException("Chave \"" + valor + "\" inválida.");
  FNFeChave = chave;
}

void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeConsulta;
  FPLayout = TLayOut::LayNfeConsulta;
  FPArqEnv = "ped-sit";
  FPArqResp = "sit";
  FverAplic.clear();
  FcStat = 0;
  FXMotivo.clear();
  FProtocolo.clear();
  FDhRecbto = 0;
  Fversao.clear();
  FRetNFeDFe.clear();
  FTpAmb = AmbienteConfigurado();
  FcUF = UFConfigurada();
  FprotNFe = std::make_unique<TProcNFe>();
  FretCancNFe = std::make_unique<TRetCancNFe>();
  FprocEventoNFe = std::make_unique<TRetEventoNFeCollection>();
}
