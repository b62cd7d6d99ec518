#pragma once
// The program's daily log: one line a message in Log/Util/yyyy-mm-dd.txt under the
// program's folder, then the message handed to the current callback (the memo of
// the running task's tab). The folders and the day's file are shared as the
// program's folders are (app/core/pastas.h), with no rights for accounts outside
// the share.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/format.h"

namespace app {

class IOstrelComponentsLog {
 public:
  using Callback = std::function<void(const std::string&)>;
  virtual ~IOstrelComponentsLog() = default;
  // Replaces the callback; an empty one switches it off.
  virtual IOstrelComponentsLog& OnLog(Callback callback) = 0;
  // Writes the line and then calls the callback with the text alone. A line that
  // cannot be written does not fail: the first one that cannot reach the day's file
  // is preceded, for the callback, by a line that says why and what to do; the next
  // ones go to the callback alone until a line reaches the file again. A failure of
  // the callback reaches the caller.
  virtual IOstrelComponentsLog& Log(const std::string& text) = 0;
  virtual IOstrelComponentsLog& Log(std::string_view format, std::initializer_list<base::FormatArg> args) = 0;
};

class TOstrelComponentsLog final : public IOstrelComponentsLog {
 public:
  static std::shared_ptr<IOstrelComponentsLog> New();

  IOstrelComponentsLog& OnLog(Callback callback) override;
  IOstrelComponentsLog& Log(const std::string& text) override;
  IOstrelComponentsLog& Log(std::string_view format, std::initializer_list<base::FormatArg> args) override;

 private:
  Callback FOnLog;
};

std::shared_ptr<IOstrelComponentsLog> NewOstrelComponentsLog();

}  // namespace app
