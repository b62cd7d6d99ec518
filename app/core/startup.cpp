#include "app/core/startup.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "app/core/confianca.h"
#include "app/core/log.h"
#include "app/core/pastas.h"
#include "app/core/schemas.h"
#include "app/core/settings.h"
#include "app/db/database.h"
#include "base/files.h"

namespace app {
namespace {

// A database failure at start ends the program: there is no next operation to
// promise, only what to check before the next start.
std::string MensagemDeInicio(const db::EDatabaseError& e) {
  std::string mensagem = e.Message();
  const std::string_view promessa = db::kConexaoRefeitaNaProximaOperacao;
  const std::size_t onde = mensagem.size() - std::min(mensagem.size(), promessa.size());
  if (std::string_view(mensagem).substr(onde) == promessa)
    mensagem.replace(onde, promessa.size(),
                     " O programa será encerrado: verifique o servidor e a rede antes de abri-lo de novo.");
  return mensagem;
}

// The folders of the list that hold no folder of a known name (those that hold a
// company's, a note's and so on, made by whoever needs them, or none), by their path.
std::vector<std::filesystem::path> PastasMaisFundas(const std::vector<base::PastaConhecida>& pastas) {
  std::vector<std::filesystem::path> fundas;
  for (const base::PastaConhecida& pasta : pastas) {
    if (pasta.nome == "*") continue;
    const std::vector<std::filesystem::path> dentro = PastasMaisFundas(pasta.dentro);
    if (dentro.empty()) fundas.emplace_back(pasta.nome);
    for (const std::filesystem::path& funda : dentro) fundas.push_back(pasta.nome / funda);
  }
  return fundas;
}

// The folders every account writes in at the top of the program's folder, where
// only its owner (and root) may make them: made by their start, so a till user
// finds them there. Plugin/ comes with the schemas; the folders in it that hold the
// companies' and their notes' folders are made too, so they are the owner's, not
// the first till user's.
void CriarPastasDaRaiz() noexcept {
  try {
    const std::filesystem::path raiz = TOstrelResources::AppPath();
    if (::access(raiz.c_str(), W_OK) != 0) return;
    for (const std::filesystem::path& pasta : PastasMaisFundas(PastasDoPrograma())) CriarPastaDoPrograma(raiz / pasta);
  } catch (...) {
    // Told, with what to do, by the task that needs the folder.
  }
}

}  // namespace

std::string PrepararInicio() {
  try {
    ConferirArquivosDoPrograma();
    ConferirGrupoDaLoja();
    ConferirBancoDeDados();
  } catch (const std::exception& e) {
    return base::MensagemDaFalha(e);
  }
  const std::vector<base::PastaDeOutraConta> deixadas = AcertarPastasDoPrograma();
  TOstrelResourcesEsquemas::Config();
  CriarPastasDaRaiz();
  // Told once, at the start: every task sets the folders right again, silently.
  DizerDeixadasParaRoot(deixadas);
  return {};
}

int RodarJanela(const std::function<int()>& main_window, const std::function<void(const std::string&)>& report) {
  int code = 1;
  try {
    code = main_window();
  } catch (const db::EDatabaseError& e) {
    report(MensagemDeInicio(e));
  } catch (const std::exception& e) {
    report(base::MensagemDaFalha(e));
  } catch (...) {
    report("Unknown error");
  }
  TOstrelResources::FreeInstance();
  return code;
}

int OstrelRun(const std::function<int()>& main_window, const std::function<void(const std::string&)>& report) {
  if (const std::string recusa = PrepararInicio(); !recusa.empty()) {
    report(recusa);
    TOstrelResources::FreeInstance();
    return 1;
  }
  return RodarJanela(main_window, report);
}

}  // namespace app
