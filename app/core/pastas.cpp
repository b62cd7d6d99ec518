#include "app/core/pastas.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "app/core/settings.h"
#include "base/exceptions.h"
#include "base/files.h"

namespace app {

base::Partilha PartilhaDoPrograma() {
  const TOstrelResources& settings = TOstrelResources::GetInstance();
  const db::ConnectionParams banco = settings.DatabaseParams();
  if (banco.backend == db::Backend::SQLite) {
    base::Partilha partilha(banco.file, "da base de dados \"" + banco.file + "\"");
    if (partilha.Conhecida()) return partilha;
  }
  // Only its owner writes in the program's folder (the start refuses it otherwise):
  // the group that may enter it is the one that runs the program, and writes in
  // what the program makes there.
  const std::string descricao = "da pasta do programa \"" + settings.AppPath().string() + "\"";
  struct stat pasta {};
  if (::stat(settings.AppPath().c_str(), &pasta) != 0) return base::Partilha(settings.AppPath(), descricao);
  if (pasta.st_mode & S_IRGRP) pasta.st_mode |= S_IWGRP;
  return base::Partilha(pasta, descricao);
}

base::Pasta AbrirPastaDoPrograma(const std::filesystem::path& pasta, base::Acesso acesso) {
  const std::filesystem::path raiz = TOstrelResources::GetInstance().AppPath();
  const std::filesystem::path relativa = pasta.lexically_relative(raiz);
  if (relativa.empty() || *relativa.begin() == "..") return base::CriarPastas(pasta, acesso);
  return base::AbrirPastaDoPrograma(raiz, relativa, PartilhaDoPrograma(), acesso, PastasDoPrograma());
}

std::optional<base::Pasta> AbrirPastaExistenteDoPrograma(const std::filesystem::path& pasta, base::Acesso acesso) {
  const std::filesystem::path raiz = TOstrelResources::GetInstance().AppPath();
  const std::filesystem::path relativa = pasta.lexically_relative(raiz);
  if (relativa.empty() || *relativa.begin() == "..") {
    // Reached as the caller named it, as CriarPastas reaches it.
    const int fd = ::open(pasta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return base::Pasta(fd, pasta);
    if (errno == ENOENT) return std::nullopt;
    throw base::Exception(base::MensagemErroArquivo("abrir a pasta", pasta, errno, false));
  }
  return base::AbrirPastaExistente(raiz, relativa, PartilhaDoPrograma(), acesso);
}

std::filesystem::path CriarPastaDoPrograma(const std::filesystem::path& pasta, base::Acesso acesso) {
  AbrirPastaDoPrograma(pasta, acesso);
  return pasta;
}

void GravarArquivoDoPrograma(const base::Pasta& pasta, const std::string& nome, std::string_view bytes,
                             std::optional<std::filesystem::perms> direitos) {
  // Made private, then given its rights before a byte is in it: no account sees more
  // of it than it is to, whatever the umask.
  base::AtomicFile file(pasta, nome, std::filesystem::perms(0600));
  file.SetPermissions(direitos ? *direitos : std::filesystem::perms(PartilhaDoPrograma().DireitosDeArquivo()));
  file.Write(bytes);
  file.Commit();
}

const std::vector<base::PastaConhecida>& PastasDoPrograma() {
  using base::Acesso;
  using base::PastaConhecida;
  // Every folder the program makes (settings.cpp, schemas.cpp, nsu_store.cpp, log.cpp,
  // certificado.cpp, the emitter's cloud certificate), and the NSU store, which every
  // company choice reads. The folders that hold the others' folders, and the day's
  // logs, keep each account's entries its own; those where every account replaces
  // the files another one wrote (the NSU store, the notes, the schemas, the fetched
  // certificates) cannot.
  const auto pasta = [](const char* nome, std::vector<PastaConhecida> dentro = {},
                        std::vector<std::string> arquivos = {}) {
    return PastaConhecida{nome, Acesso::Compartilhada, std::move(dentro), std::move(arquivos)};
  };
  const auto protegida = [](const char* nome, std::vector<PastaConhecida> dentro = {}) {
    return PastaConhecida{nome, Acesso::Protegida, std::move(dentro)};
  };
  static const std::vector<PastaConhecida> kPastas = {
      protegida("Plugin",
                {protegida("DUDe", {protegida("Esquemas", {pasta("vm60")})}),
                 protegida("Velmora",
                           {pasta("Conf",
                                  {protegida("Empresas",
                                             {protegida("*", {{"Cert", Acesso::Certificado, {}, {}, ".pfx"}})})},
                                  {"DistribuicaoDFeNSU.json"}),
                            protegida("NFCe", {protegida("Conf", {protegida("Xml", {pasta("*")})})})})}),
      {"Certificados", Acesso::Compartilhada, {}, {}, ".pfx"},
      protegida("Log", {protegida("Util")}),
  };
  return kPastas;
}

void AcertarPastasDoPrograma() noexcept {
  try {
    base::AcertarPastas(TOstrelResources::GetInstance().AppPath(), PastasDoPrograma(), PartilhaDoPrograma());
  } catch (...) {
    // Without settings there is no share to follow.
  }
}

}  // namespace app
