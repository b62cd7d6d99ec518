// The one list of the program's folders (app::PastasDoPrograma), which every walk to
// one of them and every start's set-right pass follow, against what a run makes: a
// folder made where it is made (the settings, the schemas, the NSU store, the log,
// the certificates) and missing from the list would never be set right, nor be
// what the list says it is; a folder the list names and no run makes is one renamed
// where it is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/nsu_store.h"
#include "app/core/pastas.h"
#include "app/core/startup.h"
#include "app/services/emissor/emissor_dude.h"
#include "app/services/emissor/preparar_emissor.h"
#include "app/services/tarefa.h"
#include "base/base64.h"
#include "cloud/models/empresa.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;

// Every folder under `raiz`, as a path relative to it; a link is not followed.
std::set<std::string> Pastas(const fs::path& raiz) {
  std::set<std::string> pastas;
  for (const auto& entrada : fs::recursive_directory_iterator(raiz))
    if (entrada.is_directory() && !entrada.is_symlink())
      pastas.insert(entrada.path().lexically_relative(raiz).generic_string());
  return pastas;
}

// The folders the list names, as paths whose parts may be "*" (any name).
void Nomeadas(const std::vector<base::PastaConhecida>& pastas, const fs::path& acima, std::vector<fs::path>& saida) {
  for (const auto& pasta : pastas) {
    saida.push_back(acima / pasta.nome);
    Nomeadas(pasta.dentro, acima / pasta.nome, saida);
  }
}

bool Casa(const fs::path& pasta, const fs::path& nomeada) {
  auto p = pasta.begin(), n = nomeada.begin();
  for (; p != pasta.end() && n != nomeada.end(); ++p, ++n)
    if (*n != "*" && *n != *p) return false;
  return p == pasta.end() && n == nomeada.end();
}

TEST_F(Tarefas, EveryFolderARunMakesIsTheListsAndEveryOneItNamesARunMakes) {
  for (const char* pasta : {"Plugin", "Certificados", "Log"}) fs::remove_all(dir_.path() / pasta);
  const std::set<std::string> antes = Pastas(dir_.path());
  std::string falha;
  // A start, a task, and each thing that makes a folder: the company's certificate
  // copied in, one fetched from the cloud service, the emitter prepared, a company's
  // notes folder, the NSU store, the log.
  app::OstrelRun(
      [&] {
        auto hub = app::TOstrelComponents::New();
        hub->Log()->Log("linha");
        { const app::TTarefaEmExecucao tarefa(hub); }
        GravarCertificadoLocal();
        TVelmoraModeloInfoCertificado nuvem;
        nuvem.certificado = base::EncodeBase64(PfxLoja());
        nuvem.password = kSenha;
        app::TOstrelComponentsEmissorDUDe().Certificado(nuvem, kIdEmpresa);
        app::PrepararEmissor(kIdEmpresa, app::TNFCeAmbiente::taHomologacao, *app::NewOstrelDAOFactory(hub), *hub);
        app::TOstrelResources::GetInstance().PathXmlNFCe(kIdEmpresa, true);
        app::GravarNSU(kIdEmpresa, app::TNFCeAmbiente::taHomologacao, "1");
        return 0;
      },
      [&](const std::string& mensagem) { falha = mensagem; });
  ASSERT_EQ(falha, "");

  std::vector<fs::path> nomeadas;
  Nomeadas(app::PastasDoPrograma(), {}, nomeadas);
  std::vector<fs::path> feitas;
  for (const std::string& pasta : Pastas(dir_.path()))
    if (!antes.contains(pasta)) feitas.emplace_back(pasta);
  for (const fs::path& feita : feitas) {
    bool listada = false;
    for (const fs::path& nomeada : nomeadas) listada = listada || Casa(feita, nomeada);
    EXPECT_TRUE(listada) << "a run made " << feita << ", which the list of the program's folders does not name";
  }
  for (const fs::path& nomeada : nomeadas) {
    bool feita = false;
    for (const fs::path& pasta : feitas) feita = feita || Casa(pasta, nomeada);
    EXPECT_TRUE(feita) << "the list of the program's folders names " << nomeada << ", which no run made";
  }
}

}  // namespace
}  // namespace tarefas
