#include "app/core/pastas.h"

#include "app/core/settings.h"
#include "base/files.h"

namespace app {

base::Partilha PartilhaDoPrograma() {
  const TOstrelResources& settings = TOstrelResources::GetInstance();
  const db::ConnectionParams banco = settings.DatabaseParams();
  if (banco.backend == db::Backend::SQLite) {
    base::Partilha partilha(banco.file, "da base de dados \"" + banco.file + "\"");
    if (partilha.Conhecida()) return partilha;
  }
  return base::Partilha(settings.AppPath(), "da pasta do programa \"" + settings.AppPath().string() + "\"");
}

base::Pasta AbrirPastaDoPrograma(const std::filesystem::path& pasta, base::Acesso acesso) {
  const std::filesystem::path raiz = TOstrelResources::GetInstance().AppPath();
  const std::filesystem::path relativa = pasta.lexically_relative(raiz);
  if (relativa.empty() || *relativa.begin() == "..") return base::CriarPastas(pasta, acesso);
  return base::AbrirPastaDoPrograma(raiz, relativa, PartilhaDoPrograma(), acesso);
}

std::filesystem::path CriarPastaDoPrograma(const std::filesystem::path& pasta, base::Acesso acesso) {
  AbrirPastaDoPrograma(pasta, acesso);
  return pasta;
}

void GravarArquivoDoPrograma(const std::filesystem::path& arquivo, std::string_view bytes) {
  base::AtomicFile file(arquivo, std::filesystem::perms(0600));
  file.SetPermissions(std::filesystem::perms(PartilhaDoPrograma().DireitosDeArquivo()));
  file.Write(bytes);
  file.Commit();
}

}  // namespace app
