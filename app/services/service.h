#pragma once
// The facade of the task services: each service is created on first request,
// wired to the shared DAO factory and hub, and kept, so its settings and loaded
// notes survive from one click to the next. The services of the other tasks join
// here as they are built, one getter each.
#include <memory>

#include "app/core/components.h"
#include "app/dao/interfaces.h"
#include "app/services/download_xml.h"

namespace app {

class IOstrelService {
 public:
  virtual ~IOstrelService() = default;
  virtual IOstrelService& Components(std::shared_ptr<IOstrelComponents> value) = 0;
  virtual IOstrelService& DAO(std::shared_ptr<IOstrelDAOFactory> value) = 0;
  virtual std::shared_ptr<IOstrelServiceDownloadXml> DownloadXml() = 0;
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
