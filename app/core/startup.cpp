#include "app/core/startup.h"

#include <exception>

#include "app/core/schemas.h"
#include "app/core/settings.h"

namespace app {

int OstrelRun(const std::function<int()>& main_window, const std::function<void(const std::string&)>& report) {
  TOstrelResourcesEsquemas::Config();
  int code = 1;
  try {
    code = main_window();
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("Unknown error");
  }
  TOstrelResources::FreeInstance();
  return code;
}

}  // namespace app
