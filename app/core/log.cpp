#include "app/core/log.h"

#include <filesystem>
#include <fstream>

#include "app/core/settings.h"
#include "base/system.h"

namespace app {

std::shared_ptr<IOstrelComponentsLog> TOstrelComponentsLog::New() { return std::make_shared<TOstrelComponentsLog>(); }

std::shared_ptr<IOstrelComponentsLog> NewOstrelComponentsLog() { return TOstrelComponentsLog::New(); }

IOstrelComponentsLog& TOstrelComponentsLog::OnLog(Callback callback) {
  FOnLog = std::move(callback);
  return *this;
}

IOstrelComponentsLog& TOstrelComponentsLog::Log(const std::string& text) {
  try {
    const auto folder = TOstrelResources::GetInstance().AppPath() / "Log" / "Util";
    std::filesystem::create_directories(folder);
    const base::TDateTime now = base::Now();
    // Opened and closed for every line, so other programs may read or move the file.
    std::ofstream file(folder / (base::FormatDateTime("yyyy-mm-dd", now) + ".txt"), std::ios::binary | std::ios::app);
    file << base::Format("%s  %s", {base::FormatDateTime("hh:nn:ss", now), text}) << "\r\n";
  } catch (...) {
    // Logging never fails towards the caller.
  }
  if (FOnLog) FOnLog(text);
  return *this;
}

IOstrelComponentsLog& TOstrelComponentsLog::Log(std::string_view format, std::initializer_list<base::FormatArg> args) {
  return Log(base::Format(format, args));
}

}  // namespace app
