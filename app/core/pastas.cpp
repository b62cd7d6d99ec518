#include "app/core/pastas.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "app/core/settings.h"
#include "app/db/backends.h"
#include "base/exceptions.h"
#include "base/files.h"

namespace app {

base::Partilha PartilhaDoPrograma() {
  // The program's folder, which the start has checked only its owner (or root) may
  // write in: its owner is the shop's, and its group the one that runs the program
  // and writes in what the program makes there. The database file is no guide: the
  // folder it sits in is the group's to write, so any account of the group may put
  // another file at its name.
  const std::filesystem::path raiz = TOstrelResources::GetInstance().AppPath();
  const std::string descricao = "da pasta do programa \"" + raiz.string() + "\"";
  struct stat pasta {};
  if (::stat(raiz.c_str(), &pasta) != 0) return base::Partilha(raiz, descricao);
  if (pasta.st_mode & S_IRGRP) pasta.st_mode |= S_IWGRP;
  return base::Partilha(pasta, descricao);
}

void ConferirBancoDeDados() {
  const TOstrelResources* settings = nullptr;
  try {
    settings = &TOstrelResources::GetInstance();
  } catch (...) {
    return;  // the start tells it where it always has
  }
  const db::ConnectionParams params = settings->DatabaseParams();
  std::string arquivo;
  if (params.backend == db::Backend::SQLite)
    arquivo = params.file;
  else if (db::IsSqliteOdbcDriver(params.driver))
    arquivo = params.database;
  if (arquivo.empty()) return;
  struct stat banco {}, pasta {};
  // What is not there, or cannot be looked at, the connection tells.
  if (::lstat(arquivo.c_str(), &banco) != 0 || ::stat(settings->AppPath().c_str(), &pasta) != 0) return;
  const std::string nome = "\"" + arquivo + "\" (" + base::DonoEDireitos(banco) + ")";
  const std::string dono = base::NomeDaConta(pasta.st_uid), grupo = base::NomeDoGrupo(pasta.st_gid);
  const std::string inicio = "O programa não será aberto: o banco de dados " + nome;
  if (S_ISLNK(banco.st_mode))
    throw base::Exception(inicio +
                          " é um link simbólico, e o programa não segue links no nome do banco de dados: a pasta "
                          "dele é do grupo, e outra conta pode ter posto ali um link para outro arquivo. Ponha no "
                          "lugar do link o arquivo do banco de dados e abra o programa de novo.");
  if (!S_ISREG(banco.st_mode))
    throw base::Exception(inicio + " é " + base::TipoDoArquivo(banco.st_mode) +
                          ", não um arquivo comum. Ponha nesse lugar o arquivo do banco de dados e abra o programa de "
                          "novo.");
  // Only root can give a file to an account the system does not know.
  if (banco.st_uid == 0 || banco.st_uid == pasta.st_uid || base::NaPartilha(banco.st_uid, pasta) != false) return;
  throw base::Exception(inicio + " é da conta " + base::NomeDaConta(banco.st_uid) + ", que não é do grupo " + grupo +
                        " da pasta do programa \"" + settings->AppPath().string() +
                        "\": outra conta pode ter posto esse arquivo no lugar do banco de dados. Confira o arquivo e "
                        "dê-o ao dono da pasta do programa (chown " + dono + ":" + grupo + " \"" + arquivo +
                        "\") e abra o programa de novo.");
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
