#include "app/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "base/datetime.h"
#include "base/exceptions.h"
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

// Why this process could not write to a day's file, each told once, not at every
// line: told again only after a line reached the file, or for another cause.
std::mutex g_falhas_mutex;
std::map<std::string, std::string> g_falhas;
// Whether any is told: a line written while none is costs no lookup.
std::atomic<bool> g_ha_falhas{false};

// The line the user sees when the day's file cannot be written: empty when that was
// told already.
std::string FalhaNoArquivo(const std::string& arquivo, const std::string& causa) {
  const std::lock_guard<std::mutex> lock(g_falhas_mutex);
  std::string& contada = g_falhas[arquivo];
  g_ha_falhas = true;
  if (contada == causa) return {};
  contada = causa;
  return "O log do dia não está sendo gravado em \"" + arquivo + "\": " + causa +
         " Até que isso se resolva, as mensagens aparecem só aqui.";
}

void ArquivoGravado(const std::string& arquivo) {
  const std::lock_guard<std::mutex> lock(g_falhas_mutex);
  g_falhas.erase(arquivo);
  g_ha_falhas = !g_falhas.empty();
}

std::string CaminhoDoDia(const std::string& arquivo) {
  return (TOstrelResources::GetInstance().AppPath() / "Log" / "Util" / arquivo).string();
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
    const int dia = now.year * 10000 + now.month * 100 + now.day;
    const std::lock_guard<std::mutex> lock(FMutex);
    // The settings first: their first use makes them, and a new generation.
    const TOstrelResources& settings = TOstrelResources::GetInstance();
    const std::uint64_t geracao = TOstrelResources::Geracao();
    // The kept folder serves while it is still the one at Log/Util: one moved away
    // (to a trash, or renamed to be archived) keeps its lines, and the next ones go
    // to the folder that stands at that name now, as a walk finds it.
    const auto ainda_la = [this] {
      struct stat st {};
      return ::fstatat(AT_FDCWD, FDestino->pasta.Caminho().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             st.st_dev == FDestino->dispositivo && st.st_ino == FDestino->inode;
    };
    if (FDestino && (FDestino->geracao != geracao || FDestino->dia != dia || !ainda_la())) FDestino.reset();
    try {
      // Opened and closed for every line, so other programs may read or move the
      // file. Every account that runs the program writes the same folders and files,
      // whichever made them first; no link on the way is followed, and the kept
      // folder is the one the walk checked, whatever its name leads to meanwhile.
      const auto caminhar = [&] {
        base::Partilha partilha = PartilhaDoPrograma();
        base::Pasta pasta = base::AbrirPastaDoPrograma(settings.AppPath(), "Log/Util", partilha,
                                                       base::Acesso::Compartilhada, PastasDoPrograma());
        struct stat st {};
        if (::fstat(pasta.Fd(), &st) != 0)
          throw base::Exception(base::MensagemErroArquivo("abrir a pasta", pasta.Caminho(), errno, true));
        FDestino.reset(new Destino{geracao, dia, std::move(partilha), std::move(pasta), st.st_dev, st.st_ino});
      };
      const bool mantido = FDestino != nullptr;
      if (!mantido) caminhar();
      try {
        base::AcrescentarArquivoCompartilhado(FDestino->pasta, file, line, FDestino->partilha);
      } catch (const std::exception&) {
        // Moved or removed since the look above: the line goes to the one there now.
        if (!mantido || ainda_la()) throw;
        caminhar();
        base::AcrescentarArquivoCompartilhado(FDestino->pasta, file, line, FDestino->partilha);
      }
      if (g_ha_falhas) ArquivoGravado(CaminhoDoDia(file));
    } catch (const std::exception& e) {
      FDestino.reset();
      falha = FalhaNoArquivo(CaminhoDoDia(file), e.what());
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
