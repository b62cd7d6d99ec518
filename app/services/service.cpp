/*
 * Implements the service facade and the window controller, both hidden in an anonymous namespace
 * and reached only through the two factory functions at the end. The controller builds the hub,
 * then a DAO factory over it, then a facade given both. The facade builds each task service on its
 * first accessor call and hands it those same two objects. Everything is held by shared_ptr, so
 * the hub and DAO factory live as long as any service holding them.
 */
#include "app/services/service.h"

#include "app/dao/daos.h"

namespace app {
namespace {

class TOstrelService final : public IOstrelService {
 public:
  // Only the facade's own pointer changes: services already kept by Manter keep the hub they got
  // when created, so both setters must run before the first accessor.
  IOstrelService& Components(std::shared_ptr<IOstrelComponents> value) override {
    FComponents = std::move(value);
    return *this;
  }
  IOstrelService& DAO(std::shared_ptr<IOstrelDAOFactory> value) override {
    FDAO = std::move(value);
    return *this;
  }

  std::shared_ptr<IOstrelServiceDownloadXml> DownloadXml() override {
    return Manter(FDownloadXmlService, NewOstrelServiceDownloadXml);
  }
  std::shared_ptr<IOstrelServiceImportarNotasZelt> ImportarNotasZelt() override {
    return Manter(FImportarNotasZeltService, NewOstrelServiceImportarNotasZelt);
  }
  std::shared_ptr<IOstrelServiceConsultaDistribuicaoDFe> ConsultaDistribuicaoDFe() override {
    return Manter(FConsultaDistribuicaoDFeService, NewOstrelServiceConsultaDistribuicaoDFe);
  }
  std::shared_ptr<IOstrelServiceInutilizarNumeracao> InutilizarNumeracao() override {
    return Manter(FInutilizarNumeracaoService, NewOstrelServiceInutilizarNumeracao);
  }
  std::shared_ptr<IOstrelServiceTransmitirContingencia> TransmitirContingencia() override {
    return Manter(FTransmitirContingenciaService, NewOstrelServiceTransmitirContingencia);
  }
  std::shared_ptr<IOstrelServiceImportarNotasERP> ImportarNotasERP() override {
    return Manter(FImportarNotasERPService, NewOstrelServiceImportarNotasERP);
  }

 private:
  // Created once, given the DAO factory and then the hub, and kept.
  template <typename Service, typename Make>
  std::shared_ptr<Service> Manter(std::shared_ptr<Service>& kept, Make make) {
    // Wiring happens only on this first call; a service made while FDAO or FComponents is still
    // empty keeps those empty pointers, since later calls return it unchanged.
    if (!kept) {
      kept = make();
      kept->DAO(FDAO);
      kept->Components(FComponents);
    }
    return kept;
  }

  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::shared_ptr<IOstrelServiceDownloadXml> FDownloadXmlService;
  std::shared_ptr<IOstrelServiceImportarNotasZelt> FImportarNotasZeltService;
  std::shared_ptr<IOstrelServiceConsultaDistribuicaoDFe> FConsultaDistribuicaoDFeService;
  std::shared_ptr<IOstrelServiceInutilizarNumeracao> FInutilizarNumeracaoService;
  std::shared_ptr<IOstrelServiceTransmitirContingencia> FTransmitirContingenciaService;
  std::shared_ptr<IOstrelServiceImportarNotasERP> FImportarNotasERPService;
};

class TOstrelController final : public IOstrelController {
 public:
  std::shared_ptr<IOstrelComponents> Components() override {
    if (!FComponents) FComponents = TOstrelComponents::New();
    return FComponents;
  }
  std::shared_ptr<IOstrelDAOFactory> DAO() override {
    // Calling Components() rather than reading FComponents makes the hub exist first, so the DAO
    // factory is always built over this controller's hub.
    if (!FDAO) FDAO = NewOstrelDAOFactory(Components());
    return FDAO;
  }
  std::shared_ptr<IOstrelService> Service() override {
    if (!FService) {
      FService = NewOstrelService();
      FService->DAO(DAO());
      FService->Components(Components());
    }
    return FService;
  }

 private:
  std::shared_ptr<IOstrelComponents> FComponents;
  std::shared_ptr<IOstrelDAOFactory> FDAO;
  std::shared_ptr<IOstrelService> FService;
};

}  // namespace

// Each call makes a separate instance with its own kept services; two facades share nothing unless
// given the same hub and DAO factory.
std::shared_ptr<IOstrelService> NewOstrelService() { return std::make_shared<TOstrelService>(); }
std::shared_ptr<IOstrelController> NewOstrelController() { return std::make_shared<TOstrelController>(); }

}  // namespace app
