#pragma once
// The program's daily log: one line a message in Log/Util/yyyy-mm-dd.txt under the
// program's folder, then the message handed to the current callback (the memo of
// the running task's tab). The folders and the day's file are shared as the
// program's folders are (app/core/pastas.h), with no rights for accounts outside
// the share.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/pastas.h"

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
  // The day's folder as the last walk opened it, with the share it was walked for and
  // what it is (device and inode): a task logs a line for each of thousands of notes,
  // and each line opens the day's file in it (so other programs may read or move the
  // file) without walking the folders again. Walked again for a new day, for other
  // settings, once the folder at Log/Util is no longer this one (moved away or
  // removed), and once after a line that could not be written, so a folder set right
  // meanwhile is met as it is now.
  struct Destino {
    std::uint64_t geracao;
    int dia;
    base::Partilha partilha;
    base::Pasta pasta;
    dev_t dispositivo;
    ino_t inode;
  };
  // One line at a time: the window's thread and a task's log through one object.
  std::mutex FMutex;
  std::unique_ptr<Destino> FDestino;
  Callback FOnLog;
};

std::shared_ptr<IOstrelComponentsLog> NewOstrelComponentsLog();

}  // namespace app
