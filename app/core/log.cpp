#include "app/core/log.h"

#include <mutex>
#include <map>

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/datetime.h"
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

// Why this process could not write to a day's file, each told once, not at every
// line: told again only after a line reached the file, or for another cause.
std::mutex g_falhas_mutex;
std::map<std::string, std::string> g_falhas;

// The line the user sees when the day's file cannot be written: empty when that was
// told already.
std::string FalhaNoArquivo(const std::string& arquivo, const std::string& causa) {
  const std::lock_guard<std::mutex> lock(g_falhas_mutex);
  std::string& contada = g_falhas[arquivo];
  if (contada == causa) return {};
  contada = causa;
  return "O log do dia não está sendo gravado em \"" + arquivo + "\": " + causa +
         " Até que isso se resolva, as mensagens aparecem só aqui.";
}

void ArquivoGravado(const std::string& arquivo) {
  const std::lock_guard<std::mutex> lock(g_falhas_mutex);
  g_falhas.erase(arquivo);
}

}  // namespace

IOstrelComponentsLog& TOstrelComponentsLog::Log(const std::string& text) {
  std::string falha;
  try {
    // A task logs a line for each of thousands of notes: the file name and the line
    // are put together by hand.
    const base::DateTimeParts now = base::DecodeDateTime(base::Now());
    std::string file = base::IntToStrZero(now.year, 4);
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
    const std::filesystem::path raiz = TOstrelResources::GetInstance().AppPath();
    const std::string caminho = (raiz / "Log" / "Util" / file).string();
    try {
      // Opened and closed for every line, so other programs may read or move the
      // file. Every account that runs the program writes the same folders and files,
      // whichever made them first; no link on the way is followed.
      const base::Partilha partilha = PartilhaDoPrograma();
      base::AcrescentarArquivoCompartilhado(base::AbrirPastaDoPrograma(raiz, "Log/Util", partilha), file, line,
                                            partilha);
      ArquivoGravado(caminho);
    } catch (const std::exception& e) {
      falha = FalhaNoArquivo(caminho, e.what());
    }
  } catch (...) {
    // Logging never fails towards the caller.
  }
  if (FOnLog) {
    if (!falha.empty()) FOnLog(falha);
    FOnLog(text);
  }
  return *this;
}

IOstrelComponentsLog& TOstrelComponentsLog::Log(std::string_view format, std::initializer_list<base::FormatArg> args) {
  return Log(base::Format(format, args));
}

}  // namespace app
