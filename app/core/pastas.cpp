#include "app/core/pastas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/db/backends.h"
#include "base/exceptions.h"
#include "app/db/pasta_de_dados.h"
#include "base/files.h"
#include "base/scope_exit.h"

namespace app {

namespace {

// The settings' connection parameters; without settings there is no database to look
// at, and they name the program's folder alone.
db::ConnectionParams ParametrosDoPrograma() {
  try {
    return TOstrelResources::GetInstance().DatabaseParams();
  } catch (...) {
    db::ConnectionParams params;
    params.program_folder = TOstrelResources::AppPath().string();
    return params;
  }
}

}  // namespace

db::Loja LojaDoPrograma() { return db::DefinirLoja(ParametrosDoPrograma()); }

base::Partilha PartilhaDoPrograma() {
  // The program's folder, which the start has checked only its owner (or root) may
  // write in: its owner is the shop's, and the shop's group (db::DefinirLoja) the one
  // that runs the program and writes in what the program makes there, when it may
  // enter the program's folder. The database file is no guide: the folder it sits in
  // is the group's to write, so any account of the group may put another file at its
  // name.
  const db::Loja loja = LojaDoPrograma();
  const std::string descricao = db::OrigemDoGrupo(loja);
  if (!loja.conhecida) return base::Partilha(loja.pasta, descricao);
  struct stat referencia = loja.st;
  referencia.st_uid = loja.dono;
  referencia.st_gid = loja.grupo;
  referencia.st_mode = (referencia.st_mode & ~mode_t{070}) | (loja.direitos_do_grupo << 3);
  if (referencia.st_mode & S_IRGRP) referencia.st_mode |= S_IWGRP;
  return base::Partilha(referencia, descricao);
}

void ConferirGrupoDaLoja() {
  const uid_t eu = ::geteuid();
  if (eu == 0) return;
  const db::ConnectionParams params = ParametrosDoPrograma();
  const db::Loja loja = db::DefinirLoja(params);
  if (!loja.conhecida || eu == loja.dono || !base::GrupoDeUmaSoConta(loja.grupo)) return;
  if (base::ContaNoGrupo(loja.grupo)) return;
  // The groups this account shares with others: those it is in besides, and its
  // primary group when other accounts have it too (useradd -g).
  std::vector<gid_t> grupos(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  grupos.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(grupos.size()), grupos.data()), 0)));
  std::vector<gid_t> partilhados;
  if (base::ContasDoGrupo(::getegid()).value_or(0) > 1) partilhados.push_back(::getegid());
  for (const gid_t gid : grupos)
    if (gid != ::getegid() && !base::GrupoDeUmaSoConta(gid)) partilhados.push_back(gid);
  // What the program made there in that group only its owner and root wrote in: the
  // group is given to all of it at once.
  std::string feitas;
  for (const base::PastaConhecida& feita : PastasDoPrograma()) {
    struct stat st {};
    const std::filesystem::path pasta = loja.pasta / feita.nome;
    if (::lstat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_gid == loja.grupo &&
        (st.st_uid == 0 || st.st_uid == loja.dono))
      feitas += " " + db::CaminhoNoShell(pasta.string());
  }
  const auto comandos_do_grupo = [&](gid_t grupo) {
    std::vector<std::string> comandos = {"chgrp " + db::GrupoNoShell(grupo) + " " +
                                         db::CaminhoNoShell(loja.pasta.string())};
    if (!feitas.empty()) comandos.push_back("chgrp -R " + db::GrupoNoShell(grupo) + feitas);
    return comandos;
  };
  const std::string texto = "O programa não será aberto: a pasta do programa " +
                            base::CaminhoNoShell(loja.pasta.string()) + " (" +
                            base::DonoEDireitos(loja.st) + ") é do grupo " + base::NomeDoGrupo(loja.grupo) +
                            ", que é de uma só conta, e assim esta conta (" + base::NomeDaConta(eu) +
                            ") não entra nas pastas que o programa cria nela. ";
  const std::string a_ela =
      "Dê a ela" + std::string(feitas.empty() ? "" : ", e às que o programa já criou nela,") +
      " o grupo das contas que usam o programa";
  // Which group is the shop's only the shop knows: with one shared group, that one; with
  // several, the commands of each, to run those of the shop's; with none, no command
  // this account could be given would let it in.
  if (partilhados.empty())
    throw base::Exception(texto + "Esta conta não pertence a nenhum grupo que partilhe com outras contas: peça a quem "
                                  "administra o computador que ponha as contas que usam o programa num grupo delas "
                                  "(groupadd e usermod -a -G) e dê esse grupo à pasta do programa (chgrp); depois "
                                  "abra o programa de novo.");
  if (partilhados.size() > 1) {
    std::string blocos;
    for (const gid_t gid : partilhados)
      blocos += "\npara o grupo " + base::NomeDoGrupo(gid) + ":" + db::ComandosEmLinhas(comandos_do_grupo(gid));
    throw base::Exception(texto + a_ela + ", um dos grupos desta conta: como root, rode os comandos do que for o "
                                  "delas, um por linha:" + blocos + "e abra o programa de novo.");
  }
  const std::vector<std::string> comandos = comandos_do_grupo(partilhados.front());
  // A database beside the program goes to a data folder of that group in the same
  // commands: this account could not write it there either.
  if (const std::string mover = db::ComoMoverParaPastaDeDados(params, comandos, partilhados.front()); !mover.empty())
    throw base::Exception(texto + mover);
  throw base::Exception(texto + a_ela + ": como root, " + db::RodeOsComandos(comandos) + "e abra o programa de novo.");
}

void ConferirBancoDeDados() {
  const TOstrelResources* settings = nullptr;
  try {
    settings = &TOstrelResources::GetInstance();
  } catch (...) {
    return;  // the start tells it where it always has
  }
  const db::ConnectionParams params = settings->DatabaseParams();
  const db::Loja loja = db::DefinirLoja(params);
  if (loja.banco.empty() || !loja.conhecida) return;
  // Looked at, and given to the shop, through what its folder holds at the name now.
  const int pasta_fd = ::open(loja.banco.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (pasta_fd < 0) return;  // what is not there, or cannot be looked at, the connection tells
  const base::ScopeExit fechar_pasta([&] { ::close(pasta_fd); });
  const int fd = ::openat(pasta_fd, loja.banco.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const base::ScopeExit fechar([&] { ::close(fd); });
  struct stat banco {};
  if (::fstat(fd, &banco) != 0) return;
  const std::string arquivo = loja.banco.string();
  const std::string inicio = "O programa não será aberto: o banco de dados " + base::CaminhoNoShell(arquivo) + " (" +
                             base::DonoEDireitos(banco) + ")";
  if (S_ISLNK(banco.st_mode))
    throw base::Exception(inicio +
                          " é um link simbólico, e o programa não segue links no nome do banco de dados: a pasta "
                          "dele é do grupo, e outra conta pode ter posto ali um link para outro arquivo. Ponha no "
                          "lugar do link o arquivo do banco de dados e abra o programa de novo.");
  if (!S_ISREG(banco.st_mode))
    throw base::Exception(inicio + " é " + base::TipoDoArquivo(banco.st_mode) +
                          ", não um arquivo comum. Ponha nesse lugar o arquivo do banco de dados e abra o programa de "
                          "novo.");
  // Where only the program folder's owner and root write, no other account can take
  // a write of the database: the way to a data folder of its own, before any task,
  // which gives the moved files to the shop too.
  if (loja.banco_na_pasta_do_programa) {
    if (::faccessat(AT_FDCWD, loja.pasta.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      if (const std::string mover = db::ComoMoverParaPastaDeDados(params); !mover.empty())
        throw base::Exception("O programa não será aberto. " + mover);
    return;
  }
  if (const auto fora = db::ConferirBancoDaLoja(loja, banco)) {
    // Root's start gives it, as it gives the folders; a second name of the file
    // (a hard link) may be another file's, which is not the shop's to take.
    if (::geteuid() == 0 && banco.st_nlink == 1 && base::Entregar(fd, fora->dono, fora->grupo, fora->direitos))
      TOstrelComponentsLog::New()->Log("O banco de dados " + base::CaminhoNoShell(arquivo) + " (" +
                                       base::DonoEDireitos(banco) + ") " +
                                       fora->motivo + ". Aberto como root, o programa deu-o a " +
                                       base::NomeDaConta(fora->dono) + " e ao grupo " +
                                       base::NomeDoGrupo(fora->grupo) + ", permissões " +
                                       base::TextoDireitos(fora->direitos) + ".");
    else
      throw base::Exception(inicio + " " + fora->motivo + ". " + db::ComoDarALoja(*fora) + "e abra o programa de novo.");
  }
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

std::vector<base::PastaDeOutraConta> AcertarPastasDoPrograma() noexcept {
  try {
    return base::AcertarPastas(TOstrelResources::AppPath(), PastasDoPrograma(), PartilhaDoPrograma());
  } catch (...) {
    return {};  // without settings there is no share to follow
  }
}

std::string DeixadasParaRoot(const std::vector<base::PastaDeOutraConta>& deixadas) {
  if (deixadas.empty()) return {};
  constexpr std::size_t kMaximo = 10;
  std::string lista;
  for (std::size_t i = 0; i < deixadas.size() && i < kMaximo; ++i)
    lista += (i == 0 ? "" : "; ") + base::CaminhoNoShell(deixadas[i].caminho.string()) + " (" +
             base::DonoEDireitos(deixadas[i].st) + ")";
  if (deixadas.size() > kMaximo) lista += "; e mais " + std::to_string(deixadas.size() - kMaximo);
  const std::string dono = base::NomeDaConta(::geteuid());
  return "Estas pastas do programa foram criadas por outras contas, que assim podem renomear ou apagar o que as "
         "outras guardam nelas, ou fechá-las a elas: " +
         lista + ". Só root pode dá-las a " + dono +
         ", e o programa aberto como root as dá, sem ler, copiar nem apagar nada do que guardam (o que cada conta "
         "gravou nelas continua dela): " +
         AbrirComoRoot();
}

namespace {

// The folder where this account keeps what it told root last: one of its own where
// no other account renames or removes what this one made there.
std::optional<base::Pasta> PastaDoDito() {
  const std::filesystem::path raiz = TOstrelResources::AppPath();
  for (const std::filesystem::path& pasta : {raiz / "Log", raiz}) {
    const int fd = ::open(pasta.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
        ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX)))
      return base::Pasta(fd, pasta);
    ::close(fd);
  }
  return std::nullopt;
}

// What was told: each folder and whose it was, on its line.
std::string Dito(const std::vector<base::PastaDeOutraConta>& deixadas) {
  std::string dito;
  for (const base::PastaDeOutraConta& d : deixadas)
    dito += std::to_string(d.st.st_uid) + " " + base::CaminhoNoShell(d.caminho.string()) + "\n";
  return dito;
}

// What this account told last, when its own regular file holds it.
std::string DitoAntes(const base::Pasta& pasta) {
  const int fd = ::openat(pasta.Fd(), kDitoARoot, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  const base::ScopeExit fechar([&] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return {};
  std::string bytes;
  char bloco[4096];
  for (ssize_t n; bytes.size() <= (1u << 20) && (n = ::read(fd, bloco, sizeof bloco)) > 0;)
    bytes.append(bloco, static_cast<std::size_t>(n));
  return bytes;
}

}  // namespace

void DizerDeixadasParaRoot(const std::vector<base::PastaDeOutraConta>& deixadas) noexcept {
  try {
    const std::optional<base::Pasta> pasta = PastaDoDito();
    if (deixadas.empty()) {
      // Nothing left for root: the next folder left is told again.
      if (pasta) ::unlinkat(pasta->Fd(), kDitoARoot, 0);
      return;
    }
    const std::string dito = Dito(deixadas);
    if (pasta && DitoAntes(*pasta) == dito) return;
    TOstrelComponentsLog::New()->Log(DeixadasParaRoot(deixadas));
    if (!pasta) return;
    base::AtomicFile arquivo(*pasta, kDitoARoot, std::filesystem::perms(0600));
    arquivo.Write(dito);
    arquivo.Commit();
  } catch (...) {
    // Not kept: told again at the next start.
  }
}

std::string AbrirComoRoot() {
  const std::filesystem::path pasta = TOstrelResources::AppPath();
  std::error_code ec;
  std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || programa.parent_path() != pasta) programa = pasta / kNomeDoPrograma;
  // The command ends the message: no line after it.
  std::string texto = "como root, " + db::RodeOsComandos({base::CaminhoNoShell(programa.string())},
                                                          " (numa sessão sem tela, o programa só acerta as pastas e "
                                                          "termina)");
  texto.pop_back();
  return texto;
}

}  // namespace app
