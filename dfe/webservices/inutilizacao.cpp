#include "dfe/webservices/inutilizacao.h"

#include "base/text.h"

TNFeInutilizacao::TNFeInutilizacao(TDUDeDFe* AOwner) : TNFeWebService(AOwner) { TNFeInutilizacao::Clear(); }

void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusDUDeNFe::stNFeInutilizacao;
  FPLayout = TLayOut::LayNfeInutilizacao;
  FPArqEnv = "ped-inu";
  FPArqResp = "inu";
  FverAplic.clear();
  FcStat = 0;
  FxMotivo.clear();
  Fversao.clear();
  FdhRecbto = 0;
  FProtocolo.clear();
  FXML_ProcInutNFe.clear();
  FTpAmb = AmbienteConfigurado();
  FcUF = UFConfigurada();
}

void TNFeInutilizacao::SetJustificativa(const std::string& valor) {
  const std::string texto = base::Trim(valor);
  if (texto.empty()) {
    DispararErro("Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  } else if (base::Utf8Length(texto) < 15) {
    DispararErro(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres");
  }
  FJustificativa = texto;
}
