#pragma once
// The facade of the task services: each service is created on first request,
// wired to the shared DAO factory and hub, and kept, so its settings and loaded
// notes survive from one click to the next.
#include <memory>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "app/services/consulta_distribuicao_dfe.h"
#include "app/services/download_xml.h"
#include "app/services/importar_notas_erp.h"
#include "app/services/importar_notas_zelt.h"
#include "app/services/inutilizar_numeracao.h"
#include "app/services/transmitir_contingencia.h"

namespace app {

class IOstrelService {
 public:
  virtual ~IOstrelService() = default;
  virtual IOstrelService& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelService& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual std::shared_ptr<IOstrelServiceDownloadXml> DownloadXml() = 0;
  virtual std::shared_ptr<IOstrelServiceImportarNotasZelt> ImportarNotasZelt() = 0;
  virtual std::shared_ptr<IOstrelServiceConsultaDistribuicaoDFe> ConsultaDistribuicaoDFe() = 0;
  virtual std::shared_ptr<IOstrelServiceInutilizarNumeracao> InutilizarNumeracao() = 0;
  virtual std::shared_ptr<IOstrelServiceTransmitirContingencia> TransmitirContingencia() = 0;
  virtual std::shared_ptr<IOstrelServiceImportarNotasERP> ImportarNotasERP() = 0;
};

std::shared_ptr<IOstrelService> NewOstrelService();

// The window's one entry: the hub, the DAO factory and the service facade, each
// created on first use and kept for the window's life.
class IOstrelController {
 public:
  virtual ~IOstrelController() = default;
  virtual std::shared_ptr<IOstrelComponents> Components() = 0;
  virtual std::shared_ptr<IOstrelDAOFactory> DAO() = 0;
  virtual std::shared_ptr<IOstrelService> Service() = 0;
};

std::shared_ptr<IOstrelController> NewOstrelController();

}  // namespace app
