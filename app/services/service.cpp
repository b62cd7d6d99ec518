#include "app/services/service.h"

#include "app/dao/daos.h"

namespace app {
namespace {

class TOstrelService final : public IOstrelService {
 public:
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

 private:
  // Created once, given the DAO factory and then the hub, and kept.
  template <typename Service, typename Make>
  std::shared_ptr<Service> Manter(std::shared_ptr<Service>& kept, Make make) {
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
};

class TOstrelController final : public IOstrelController {
 public:
  std::shared_ptr<IOstrelComponents> Components() override {
    if (!FComponents) FComponents = TOstrelComponents::New();
    return FComponents;
  }
  std::shared_ptr<IOstrelDAOFactory> DAO() override {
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

std::shared_ptr<IOstrelService> NewOstrelService() { return std::make_shared<TOstrelService>(); }
std::shared_ptr<IOstrelController> NewOstrelController() { return std::make_shared<TOstrelController>(); }

}  // namespace app
