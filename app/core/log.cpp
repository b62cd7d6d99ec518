#include "app/core/log.h"

#include "app/core/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/system.h"
#include "base/text.h"

namespace app {

std::shared_ptr<IOstrelComponentsLog> TOstrelComponentsLog::New() { return std::make_shared<TOstrelComponentsLog>(); }

std::shared_ptr<IOstrelComponentsLog> NewOstrelComponentsLog() { return TOstrelComponentsLog::New(); }

IOstrelComponentsLog& TOstrelComponentsLog::OnLog(Callback callback) {
  FOnLog = std::move(callback);
  return *this;
}

namespace {

void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

IOstrelComponentsLog& TOstrelComponentsLog::Log(const std::string& text) {
  try {
    // A task logs a line for each of thousands of notes: the file name and the line
    // are put together by hand, and the folder is created only when the file cannot
    // be opened without it.
    const base::DateTimeParts now = base::DecodeDateTime(base::Now());
    std::string file = TOstrelResources::GetInstance().AppPath().native();
    if (!file.empty() && file.back() != '/') file += '/';
    file += "Log/Util";
    const std::size_t folder = file.size();
    file += '/';
    file += base::IntToStrZero(now.year, 4);
    file += '-';
    AppendTwoDigits(file, now.month);
    file += '-';
    AppendTwoDigits(file, now.day);
    file += ".txt";
    std::string line;
    line.reserve(text.size() + 12);
    AppendTwoDigits(line, now.hour);
    line += ':';
    AppendTwoDigits(line, now.minute);
    line += ':';
    AppendTwoDigits(line, now.second);
    line += "  ";
    line += text;
    line += "\r\n";
    // Opened and closed for every line, so other programs may read or move the file.
    // Every account that runs the program writes the same folder and files, whichever
    // made them first (root, or a till user under its own umask).
    if (!base::AppendSharedFile(file.c_str(), line)) {
      base::CreateSharedFolder(file.substr(0, folder));
      base::AppendSharedFile(file.c_str(), line);
    }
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
