#include "base/pastas.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/exceptions.h"
#include "base/files.h"

namespace base {

namespace {

// The names the system knows, through the reentrant lookups: a task runs on a thread
// of its own beside the window's.
std::optional<std::string> NomeNoSistema(uid_t uid) {
  struct passwd conta {}, *achada = nullptr;
  std::vector<char> nomes(16384);
  if (::getpwuid_r(uid, &conta, nomes.data(), nomes.size(), &achada) == 0 && achada) return achada->pw_name;
  return std::nullopt;
}
std::optional<std::string> GrupoNoSistema(gid_t gid) {
  struct group grupo {}, *achado = nullptr;
  std::vector<char> nomes(16384);
  if (::getgrgid_r(gid, &grupo, nomes.data(), nomes.size(), &achado) == 0 && achado) return achado->gr_name;
  return std::nullopt;
}

}  // namespace

std::string NomeDaConta(uid_t uid) {
  const std::optional<std::string> nome = NomeNoSistema(uid);
  return nome ? NomeNoShell(*nome) : "uid " + std::to_string(uid);
}

std::string NomeDoGrupo(gid_t gid) {
  const std::optional<std::string> nome = GrupoNoSistema(gid);
  return nome ? NomeNoShell(*nome) : "gid " + std::to_string(gid);
}

std::string ContaNoShell(uid_t uid) {
  const std::optional<std::string> nome = NomeNoSistema(uid);
  return nome ? NomeNoShell(*nome) : std::to_string(uid);
}

std::string GrupoNoShell(gid_t gid) {
  const std::optional<std::string> nome = GrupoNoSistema(gid);
  return nome ? NomeNoShell(*nome) : std::to_string(gid);
}

bool ContaNoGrupo(gid_t gid) {
  if (::getegid() == gid) return true;
  std::vector<gid_t> grupos(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  grupos.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(grupos.size()), grupos.data()), 0)));
  return std::find(grupos.begin(), grupos.end(), gid) != grupos.end();
}

std::string TextoDireitos(mode_t mode) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%04o", static_cast<unsigned>(mode & 07777));
  return texto;
}

std::string DonoEDireitos(const struct stat& st) {
  return "dono " + NomeDaConta(st.st_uid) + ", grupo " + NomeDoGrupo(st.st_gid) + ", permissões " +
         TextoDireitos(st.st_mode);
}

std::optional<std::size_t> ContasDoGrupo(gid_t gid) {
  struct group grupo {}, *achado = nullptr;
  std::vector<char> nomes(16384);
  if (::getgrgid_r(gid, &grupo, nomes.data(), nomes.size(), &achado) != 0 || !achado) return std::nullopt;
  std::set<std::string> contas;
  for (char** membro = achado->gr_mem; membro && *membro; ++membro) contas.insert(*membro);
  if (contas.size() > 1) return contas.size();
  // The accounts whose primary group it is: the whole list, as no lookup by group
  // exists; one walk at a time, as the walk's place is the process's.
  static std::mutex lista;
  const std::lock_guard<std::mutex> so_um(lista);
  ::setpwent();
  struct passwd conta {}, *achada = nullptr;
  std::vector<char> campos(16384);
  while (contas.size() <= 1 && ::getpwent_r(&conta, campos.data(), campos.size(), &achada) == 0 && achada)
    if (achada->pw_gid == gid) contas.insert(achada->pw_name);
  ::endpwent();
  return contas.size();
}

bool GrupoDeUmaSoConta(gid_t gid) { return gid == 0 || ContasDoGrupo(gid) == std::size_t{1}; }

std::optional<bool> NaPartilha(uid_t uid, const struct stat& ref) {
  if (uid == 0 || uid == ref.st_uid) return true;
  struct passwd conta {}, *achada = nullptr;
  std::vector<char> nomes(16384);
  if (::getpwuid_r(uid, &conta, nomes.data(), nomes.size(), &achada) != 0 || !achada) return std::nullopt;
  int n = 64;
  std::vector<gid_t> grupos(static_cast<std::size_t>(n));
  if (::getgrouplist(conta.pw_name, conta.pw_gid, grupos.data(), &n) < 0) {
    grupos.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(conta.pw_name, conta.pw_gid, grupos.data(), &n) < 0) return std::nullopt;
  }
  for (int i = 0; i < n; ++i)
    if (grupos[static_cast<std::size_t>(i)] == ref.st_gid) return true;
  return false;
}

namespace {

// chmod through a descriptor; an O_PATH one (all a folder on the way needs, so a
// folder its owner may not read is still reached) only through its /proc name,
// which is the very file it opened.
void MudarDireitos(int fd, mode_t modo) {
  if (::fchmod(fd, modo) == 0 || errno != EBADF) return;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ::chmod(proc.c_str(), modo);
}

bool DaPartilha(uid_t uid, const struct stat& ref) { return NaPartilha(uid, ref).value_or(false); }

// Who may be given the reference's owner by root: what root made, and, for a file
// every account of the share uses, what an account the system knows outside the
// share left where an older version let every account in. Never a certificate that
// another account made: given to the reference's owner, it would be taken for one it
// copied in. Every other folder the program makes, whoever made it (Sempre): its
// maker could rename or remove the others' entries in it, or shut them out of it.
enum class Tomar { DeRootEDeFora, SoDeRoot, Sempre };

bool Compartilhar(int fd, const struct stat& referencia, RegraDeDireitos direitos, Tomar tomar) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const uid_t eu = ::geteuid();
  if (eu != 0 && st.st_uid != eu) return false;
  const bool dar_dono =
      eu == 0 && st.st_uid != referencia.st_uid &&
      (st.st_uid == 0 || tomar == Tomar::Sempre ||
       (tomar == Tomar::DeRootEDeFora && NaPartilha(st.st_uid, referencia) == false));
  if (dar_dono || st.st_gid != referencia.st_gid) {
    if (::fchownat(fd, "", dar_dono ? referencia.st_uid : static_cast<uid_t>(-1), referencia.st_gid,
                   AT_EMPTY_PATH) != 0) {
      // An account outside the reference's group keeps its own group, which the
      // rights below then give what the reference's would have had.
    }
    if (::fstat(fd, &st) != 0) return false;
  }
  const mode_t modo = direitos(st, referencia);
  if ((st.st_mode & 07777) != modo) MudarDireitos(fd, modo);
  return true;
}

// What a class of accounts (its three bits) may on a folder, for what it may on the
// reference: reading lists and enters it, writing makes and removes in it (which
// needs entering as well).
mode_t ClasseDePasta(mode_t bits) { return ((bits & 4) ? 5 : 0) | ((bits & 2) ? 3 : 0); }

// Who may set right what `objeto` is: its owner, when it is one of the share's
// accounts, and root always.
std::string QuemAcerta(const struct stat& objeto, const struct stat& ref) {
  if (objeto.st_uid == 0 || !DaPartilha(objeto.st_uid, ref)) return "root";
  return NomeDaConta(objeto.st_uid) + " ou como root";
}

std::string GrupoDaPartilha(const Partilha& partilha) {
  return NomeDoGrupo(partilha.Referencia().st_gid) + " (o " + partilha.Descricao() + ")";
}

// What a message is about: a folder or a file.
enum class Objeto { Pasta, Arquivo };

// Where a folder stands: the root the program was given, which an administrator sets
// right, or one the program makes under it and shares.
enum class Lugar { Raiz, DentroDaRaiz };

// What the user can do about a folder or file of the program that this account may
// not use (`acesso`: what the folder is).
std::string OQueFazer(const struct stat& objeto, const Partilha* partilha, Objeto tipo, Lugar lugar, Acesso acesso) {
  const bool pasta = tipo == Objeto::Pasta;
  const std::string a = pasta ? "a" : "o";
  if (acesso == Acesso::Privada)
    return "Ela guarda um certificado e só o dono (" + NomeDaConta(objeto.st_uid) +
           ") pode usá-la: faça isso no programa como essa conta.";
  if (!partilha || !partilha->Conhecida())
    return "Peça a quem administra o computador permissão de escrita n" + a + " " + (pasta ? "pasta." : "arquivo.");
  const struct stat& ref = partilha->Referencia();
  if (acesso == Acesso::Certificado)
    return "Ela guarda o certificado de uma empresa, que só o dono dela grava (o grupo " + GrupoDaPartilha(*partilha) +
           " só o lê): copie o certificado no programa como " + QuemAcerta(objeto, ref) + ".";
  const std::string grupo = GrupoDaPartilha(*partilha);
  // Another account that may write in the program's folder may replace the program
  // and its settings: the folders every account writes in are made there by its owner.
  if (lugar == Lugar::Raiz)
    return (objeto.st_uid == 0 ? std::string("Só root grava nela: abra o programa uma vez como root")
                               : "Só o dono dela (" + NomeDaConta(objeto.st_uid) +
                                     ") e root gravam nela: abra o programa uma vez como " +
                                     NomeDaConta(objeto.st_uid) + " ou como root") +
           ", que cria nela as pastas do programa, que o grupo " + grupo + " grava.";
  const uid_t eu = ::geteuid();
  if (eu != 0 && ref.st_uid != eu && !ContaNoGrupo(ref.st_gid))
    return "Esta conta não pertence ao grupo " + grupo +
           ": peça a quem administra o computador que a inclua nesse grupo.";
  std::string fazer = "Execute uma tarefa do programa como " + QuemAcerta(objeto, ref) + ", que " + a +
                      " abre ao grupo " + grupo;
  if (!pasta) return fazer + ", ou apague esse arquivo: o programa o cria de novo, aberto a esse grupo.";
  return fazer + ", ou peça a quem administra o computador que dê a esse grupo permissão de escrita nela.";
}

[[noreturn]] void SemPermissao(const std::string& acao, const std::filesystem::path& caminho,
                               const std::filesystem::path& alvo, int fd_alvo, const std::string& o_que,
                               const Partilha* partilha, Lugar lugar, Acesso acesso) {
  // No right is missing where an attribute stops every account, root too.
  if (AtributoQueImpede(caminho) || AtributoQueImpede(alvo))
    throw Exception(MensagemErroArquivo(acao, caminho, EPERM, true));
  struct stat st {};
  if (::fstat(fd_alvo, &st) != 0) throw Exception(MensagemErroArquivo(acao, caminho, EACCES, true));
  const bool mesma = alvo == caminho;
  throw Exception("Não foi possível " + acao + " " + CaminhoNoShell(caminho.string()) + ": " +
                  (mesma ? std::string("ela") : "a pasta " + CaminhoNoShell(alvo.string())) + " (" + DonoEDireitos(st) +
                  ") não deixa esta conta (" + NomeDaConta(::geteuid()) + ") " + o_que + ". " +
                  OQueFazer(st, partilha, Objeto::Pasta, lugar, acesso));
}

// Whose certificate this account signs with: its own, the reference's owner's or
// root's. Any other account of the group may write where the certificates' folders
// are made, and so could have put another company's certificate there first.
bool DeConfianca(uid_t dono, const struct stat& ref) { return dono == 0 || dono == ::geteuid() || dono == ref.st_uid; }

[[noreturn]] void FeitoPorOutraConta(const struct stat& st, const std::filesystem::path& caminho,
                                     const Partilha& partilha, Objeto tipo) {
  const uid_t eu = ::geteuid();
  const struct stat& ref = partilha.Referencia();
  const std::string dono_ref = NomeDaConta(ref.st_uid), outra = NomeDaConta(st.st_uid);
  const std::string quem = (eu == 0 || eu == ref.st_uid ? std::string() : "esta conta (" + NomeDaConta(eu) + "), ") +
                           "o dono " + partilha.Descricao() + " (" + dono_ref + ") ou root";
  const std::string regra = "o programa só usa um certificado que " + quem +
                            " copiou, pois outra conta poderia ter posto ali o de outra empresa.";
  const std::string copie = " e copie o certificado de novo no programa como " +
                            (ref.st_uid == 0 ? std::string("root.") : dono_ref + " ou como root.");
  if (tipo == Objeto::Pasta)
    throw Exception("A pasta " + CaminhoNoShell(caminho.string()) + " (" + DonoEDireitos(st) +
                    ") guarda o certificado de uma empresa, mas foi criada por outra conta (" + outra + "): " + regra +
                    " Apague essa pasta como root ou como " + outra + copie);
  throw Exception("O certificado " + CaminhoNoShell(caminho.string()) + " (" + DonoEDireitos(st) + ") foi gravado por outra conta (" +
                  outra + "): " + regra + " Apague-o como root ou como " + outra + copie);
}

// Sets what `fd` opens, a company certificate's folder or file, right as far as this
// account may, and refuses it when another account made it (DeConfianca), or when it
// still lets an account read or change it beyond what `regra` gives the share:
// another group, anyone else, or the group writing.
void PartilharOuRecusar(int fd, const std::filesystem::path& caminho, const Partilha& partilha, RegraDeDireitos regra,
                        Objeto tipo) {
  const bool pasta = tipo == Objeto::Pasta;
  const struct stat& ref = partilha.Referencia();
  Compartilhar(fd, ref, regra, Tomar::SoDeRoot);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Exception(MensagemErroArquivo("abrir", caminho, errno, false));
  if (!DeConfianca(st.st_uid, ref)) FeitoPorOutraConta(st, caminho, partilha, tipo);
  mode_t permitido = regra(st, ref) & 0777;
  if (st.st_gid != ref.st_gid) permitido &= 0700;
  if ((st.st_mode & 0777 & ~permitido) == 0) return;
  const std::string acerta = "Execute uma tarefa do programa como " + QuemAcerta(st, ref) + ", que " +
                             (pasta ? "a" : "o") + " acerta.";
  const std::string regra_do_programa = "o programa só usa um certificado que apenas o dono grava e que apenas o grupo " +
                                        GrupoDaPartilha(partilha) + " lê";
  if (pasta)
    throw Exception("A pasta " + CaminhoNoShell(caminho.string()) + " (" + DonoEDireitos(st) +
                    ") guarda o certificado de uma empresa e está aberta demais: " + regra_do_programa + ". " + acerta);
  throw Exception("O certificado " + CaminhoNoShell(caminho.string()) + " (" + DonoEDireitos(st) + ") está aberto demais: " +
                  regra_do_programa + ". " + acerta);
}

[[noreturn]] void NaoEArquivoComum(const std::filesystem::path& caminho, mode_t mode) {
  throw Exception("Não foi possível gravar no arquivo " + CaminhoNoShell(caminho.string()) + ": há ali " + TipoDoArquivo(mode) +
                  ", não um arquivo comum. Mova-o para outro lugar; o programa cria o arquivo de novo.");
}

// A name that is there but is no folder (`st`, as the look that refused it saw it):
// a link, or something else.
[[noreturn]] void NaoEPasta(const struct stat& st, const std::filesystem::path& caminho) {
  if (S_ISLNK(st.st_mode))
    throw Exception(CaminhoNoShell(caminho.string()) +
                    " é um link simbólico, e o programa não segue links nas pastas que cria: um link ali levaria os "
                    "arquivos do programa para outro lugar. Apague o link; o programa cria a pasta quando precisar "
                    "dela.");
  throw Exception(CaminhoNoShell(caminho.string()) + " não é uma pasta: é " + TipoDoArquivo(st.st_mode) +
                  ". Mova-o para outro lugar; o programa cria a pasta quando precisar dela.");
}

class Descritor {
 public:
  explicit Descritor(int fd = -1) : FFd(fd) {}
  ~Descritor() {
    if (FFd >= 0) ::close(FFd);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  void Trocar(int fd) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }
  int Soltar() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  int Fd() const { return FFd; }

 private:
  int FFd;
};

// What `conhecidas` says of the folder `nome` in theirs: the one of that name, or
// else the one for every folder ("*"); none when they name neither.
const PastaConhecida* Conhecida(const std::vector<PastaConhecida>* conhecidas, const std::string& nome) {
  if (!conhecidas) return nullptr;
  const PastaConhecida* todas = nullptr;
  for (const PastaConhecida& conhecida : *conhecidas) {
    if (conhecida.nome == nome) return &conhecida;
    if (conhecida.nome == "*") todas = &conhecida;
  }
  return todas;
}

// The folder `nome` of the open folder `pai`, opened without following a link, or
// -1 when there is none. What stands at the name and is no folder is told as the
// look that found it saw it.
int AbrirPasta(int pai, const std::string& nome, const std::filesystem::path& caminho) {
  const int fd = ::openat(pai, nome.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    if (st.st_mode == 0) throw Exception(MensagemErroArquivo("abrir a pasta", caminho, err, true));
    NaoEPasta(st, caminho);
  }
  return fd;
}

// Walks from `raiz` to `relativa`, making what is missing. With a share, every
// folder on the way follows it, as `conhecidas` names it, and the last one must be
// writable by this account; without one (a folder a library's caller names), folders
// are made under the umask and the ones that were there are left as they are.
// To read: nothing is made nor changed, and a folder missing on the way gives
// nothing; but a certificate's folder, where a certificate is read, is still set
// right or refused.
enum class Finalidade { Gravar, Ler };
std::optional<Pasta> Caminhar(const std::filesystem::path& raiz, const std::filesystem::path& relativa,
                              const Partilha* partilha, Acesso acesso, Finalidade finalidade = Finalidade::Gravar,
                              const std::vector<PastaConhecida>* conhecidas = nullptr) {
  const bool criar = finalidade == Finalidade::Gravar;
  Descritor atual(::open(raiz.c_str(), O_PATH | O_CLOEXEC));
  if (atual.Fd() < 0) throw Exception(MensagemErroArquivo("abrir a pasta", raiz, errno, true));
  if (struct stat st {}; ::fstat(atual.Fd(), &st) == 0 && !S_ISDIR(st.st_mode)) NaoEPasta(st, raiz);
  const bool compartilhar = partilha && partilha->Conhecida();
  const uid_t eu = ::geteuid();
  std::vector<std::string> partes;
  for (const auto& parte : relativa) {
    const std::string nome = parte.string();
    if (nome.empty() || nome == ".") continue;
    if (nome == ".." || parte.is_absolute())
      throw Exception("Caminho de pasta inválido: " + CaminhoNoShell((raiz / relativa).string()) + ".");
    partes.push_back(nome);
  }
  std::filesystem::path caminho = raiz;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    const std::string& nome = partes[i];
    const bool ultima = i + 1 == partes.size();
    const PastaConhecida* conhecida = Conhecida(conhecidas, nome);
    conhecidas = conhecida ? &conhecida->dentro : nullptr;
    // Where nothing is shared, a certificate's folder is its owner's alone.
    const bool certificado = ultima && acesso == Acesso::Certificado && compartilhar;
    const bool privada = ultima && (acesso == Acesso::Privada || (acesso == Acesso::Certificado && !compartilhar));
    const bool protegida = (ultima && acesso == Acesso::Protegida) ||
                           (conhecida && conhecida->acesso == Acesso::Protegida && !certificado && !privada);
    const Acesso desta = certificado ? Acesso::Certificado : privada ? Acesso::Privada : Acesso::Compartilhada;
    const std::filesystem::path pai = caminho;
    const Lugar lugar_do_pai = i == 0 ? Lugar::Raiz : Lugar::DentroDaRaiz;
    caminho /= nome;
    const RegraDeDireitos regra = certificado ? Partilha::DireitosDePastaDeCertificado
                                  : protegida ? Partilha::DireitosDePastaProtegida
                                              : Partilha::DireitosDePasta;
    const mode_t ao_criar =
        privada ? 0700 : compartilhar ? (regra(partilha->Referencia(), partilha->Referencia()) & 0777) : 0777;
    int fd = -1;
    bool criada = false;
    for (int tentativa = 0; fd < 0 && tentativa < 3; ++tentativa) {
      fd = AbrirPasta(atual.Fd(), nome, caminho);
      if (fd >= 0) break;
      const int err = errno;
      if (err == EACCES)
        SemPermissao("abrir a pasta", caminho, pai, atual.Fd(), "entrar nela", partilha, lugar_do_pai,
                     Acesso::Compartilhada);
      if (err != ENOENT) throw Exception(MensagemErroArquivo("abrir a pasta", caminho, err, true));
      if (!criar) return std::nullopt;
      if (::mkdirat(atual.Fd(), nome.c_str(), ao_criar) == 0) {
        criada = true;
      } else if (errno != EEXIST) {
        const int erro = errno;
        if (erro == EACCES || erro == EPERM)
          SemPermissao("criar a pasta", caminho, pai, atual.Fd(), "criar pastas nela", partilha, lugar_do_pai,
                       Acesso::Compartilhada);
        throw EFalhaDeArquivo(MensagemErroArquivo("criar a pasta", caminho, erro, true), erro, true);
      }
    }
    if (fd < 0) throw Exception(MensagemErroArquivo("criar a pasta", caminho, EAGAIN, true));
    Descritor proxima(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Exception(MensagemErroArquivo("abrir a pasta", caminho, errno, true));
    if (certificado) {
      PartilharOuRecusar(fd, caminho, *partilha, regra, Objeto::Pasta);
    } else if (!criar) {
      // Read as it is: setting it right is for those who write in it.
    } else if (privada) {
      // Made here, or kept by its owner (or root): no one else's, whatever the umask
      // or the set-group-ID it took from the folder above.
      if ((criada || compartilhar) && (eu == 0 || st.st_uid == eu) && (st.st_mode & 07777) != 0700)
        MudarDireitos(fd, 0700);
    } else if (compartilhar) {
      Compartilhar(fd, partilha->Referencia(), regra, Tomar::Sempre);
    }
    if (criar && ultima && (compartilhar || privada) &&
        ::faccessat(atual.Fd(), nome.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
      SemPermissao("gravar na pasta", caminho, caminho, fd, "gravar nela", partilha, Lugar::DentroDaRaiz, desta);
    atual.Trocar(proxima.Soltar());
  }
  if (criar && partes.empty() && compartilhar && ::faccessat(AT_FDCWD, raiz.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM))
    SemPermissao("gravar na pasta", raiz, raiz, atual.Fd(), "gravar nela", partilha, Lugar::Raiz,
                 Acesso::Compartilhada);
  return Pasta(atual.Soltar(), caminho);
}

}  // namespace

bool Partilhar(int fd, const struct stat& referencia, RegraDeDireitos direitos) {
  return Compartilhar(fd, referencia, direitos, Tomar::DeRootEDeFora);
}

Partilha::Partilha(const std::filesystem::path& referencia, std::string descricao)
    : FConhecida(::stat(referencia.c_str(), &FReferencia) == 0), FDescricao(std::move(descricao)) {}

// Others get nothing even where the reference lets them read it: a program folder
// left 2775, as a shop may keep it, would otherwise let every account of the
// machine read the notes, the log and the NSU store.
mode_t Partilha::DireitosDePasta(const struct stat&, const struct stat& referencia) {
  const mode_t grupo = ClasseDePasta((referencia.st_mode >> 3) & 7);
  return 0700 | (grupo << 3) | (grupo ? S_ISGID : 0);
}

mode_t Partilha::DireitosDePastaProtegida(const struct stat& pasta, const struct stat& referencia) {
  const mode_t direitos = DireitosDePasta(pasta, referencia);
  return direitos | ((direitos & S_IWGRP) ? S_ISVTX : 0);
}

mode_t Partilha::DireitosDeArquivo(const struct stat&, const struct stat& referencia) {
  return 0600 | (referencia.st_mode & 0060);
}

mode_t Partilha::DireitosDePastaDeCertificado(const struct stat&, const struct stat& referencia) {
  return (referencia.st_mode & S_IRGRP) ? 02750 : 0700;
}

mode_t Partilha::DireitosDeCertificado(const struct stat&, const struct stat& referencia) {
  return (referencia.st_mode & S_IRGRP) ? 0640 : 0600;
}

mode_t Partilha::DireitosDeArquivo() const { return DireitosDeArquivo(FReferencia, FReferencia); }

Pasta::~Pasta() {
  if (FFd >= 0) ::close(FFd);
}

Pasta AbrirPastaDoPrograma(const std::filesystem::path& raiz, const std::filesystem::path& relativa,
                           const Partilha& partilha, Acesso acesso, const std::vector<PastaConhecida>& conhecidas) {
  return *Caminhar(raiz, relativa, &partilha, acesso, Finalidade::Gravar, &conhecidas);
}

std::optional<Pasta> AbrirPastaExistente(const std::filesystem::path& raiz, const std::filesystem::path& relativa,
                                         const Partilha& partilha, Acesso acesso) {
  return Caminhar(raiz, relativa, &partilha, acesso, Finalidade::Ler);
}

Pasta CriarPastas(const std::filesystem::path& pasta, Acesso acesso) {
  std::filesystem::path alvo = std::filesystem::absolute(pasta).lexically_normal();
  if (!alvo.has_filename() && alvo.has_parent_path() && alvo != alvo.root_path()) alvo = alvo.parent_path();
  // From the nearest folder that is there, reached as the caller named it.
  std::filesystem::path existente = alvo;
  std::vector<std::filesystem::path> faltam;
  struct stat st {};
  while (::stat(existente.c_str(), &st) != 0 && existente.has_relative_path()) {
    faltam.push_back(existente.filename());
    existente = existente.parent_path();
  }
  std::filesystem::path relativa;
  for (auto it = faltam.rbegin(); it != faltam.rend(); ++it) relativa /= *it;
  return *Caminhar(existente, relativa, nullptr, faltam.empty() ? Acesso::Compartilhada : acesso);
}

std::string MensagemSemLeitura(const Pasta& pasta, const std::string& nome, const Partilha& partilha) {
  const std::filesystem::path caminho = pasta.Caminho() / nome;
  const std::string conta = NomeDaConta(::geteuid());
  struct stat st {};
  if (::fstat(pasta.Fd(), &st) == 0 && ::faccessat(pasta.Fd(), ".", X_OK, AT_EACCESS) != 0)
    return "Não foi possível ler o arquivo " + CaminhoNoShell(caminho.string()) + ": a pasta " + CaminhoNoShell(pasta.Caminho().string()) +
           " (" + DonoEDireitos(st) + ") não deixa esta conta (" + conta + ") entrar nela. " +
           OQueFazer(st, &partilha, Objeto::Pasta, Lugar::DentroDaRaiz, Acesso::Compartilhada);
  if (::fstatat(pasta.Fd(), nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return MensagemErroArquivo("ler o arquivo", caminho, EACCES, false);
  return "Não foi possível ler o arquivo " + CaminhoNoShell(caminho.string()) + ": ele (" + DonoEDireitos(st) +
         ") não deixa esta conta (" + conta + ") lê-lo. " +
         OQueFazer(st, &partilha, Objeto::Arquivo, Lugar::DentroDaRaiz, Acesso::Compartilhada);
}

void AcrescentarArquivoCompartilhado(const Pasta& pasta, const std::string& nome, std::string_view bytes,
                                     const Partilha& partilha) {
  // For messages only: a line written costs no path.
  const auto caminho = [&] { return pasta.Caminho() / nome; };
  // Not blocking: a FIFO at the name would hold the writer for good.
  constexpr int kAbrir = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 3; ++tentativa) {
    fd = ::openat(pasta.Fd(), nome.c_str(), kAbrir);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::openat(pasta.Fd(), nome.c_str(), kAbrir | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) break;  // else another account made it meanwhile
  }
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    const bool existe = ::fstatat(pasta.Fd(), nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existe && S_ISLNK(st.st_mode))
      throw Exception(CaminhoNoShell(caminho().string()) +
                      " é um link simbólico, e o programa não segue links nesse nome. Apague o link; o programa "
                      "cria o arquivo de novo.");
    if (existe && !S_ISREG(st.st_mode)) NaoEArquivoComum(caminho(), st.st_mode);
    if (existe && (err == EACCES || err == EPERM))
      throw Exception("Não foi possível gravar no arquivo " + CaminhoNoShell(caminho().string()) + ": ele (" + DonoEDireitos(st) +
                      ") não deixa esta conta (" + NomeDaConta(::geteuid()) + ") gravar nele. " +
                      OQueFazer(st, &partilha, Objeto::Arquivo, Lugar::DentroDaRaiz, Acesso::Compartilhada));
    if (err == EACCES || err == EPERM)
      SemPermissao("criar o arquivo", caminho(), pasta.Caminho(), pasta.Fd(), "criar arquivos nela", &partilha,
                   Lugar::DentroDaRaiz, Acesso::Compartilhada);
    throw Exception(MensagemErroArquivo("gravar o arquivo", caminho(), err, true));
  }
  Descritor arquivo(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Exception(MensagemErroArquivo("gravar o arquivo", caminho(), errno, true));
  if (!S_ISREG(st.st_mode)) NaoEArquivoComum(caminho(), st.st_mode);
  // A second name of a file elsewhere, which an account of the share may have made.
  if (st.st_nlink != 1)
    throw Exception("O arquivo " + CaminhoNoShell(caminho().string()) + " tem outros nomes (links físicos), e o programa não grava num arquivo que está também em "
                    "outro lugar. Apague esse nome; o programa cria o arquivo de novo.");
  if (partilha.Conhecida()) Partilhar(fd, partilha.Referencia(), Partilha::DireitosDeArquivo);
  if (const int err = EscreverTudo(fd, bytes))
    throw Exception(MensagemErroArquivo("gravar o arquivo", caminho(), err, true));
  if (::close(arquivo.Soltar()) != 0) throw Exception(MensagemErroArquivo("gravar o arquivo", caminho(), errno, true));
}

namespace {

mode_t SoDoDono(const struct stat&, const struct stat&) { return 0700; }

RegraDeDireitos RegraDePasta(Acesso acesso) {
  switch (acesso) {
    case Acesso::Certificado:
      return Partilha::DireitosDePastaDeCertificado;
    case Acesso::Privada:
      return SoDoDono;
    case Acesso::Protegida:
      return Partilha::DireitosDePastaProtegida;
    default:
      return Partilha::DireitosDePasta;
  }
}

// The folders in an open folder, or its regular files whose names end in
// `extensao`; none followed when a link.
std::vector<std::string> Nomes(int fd, Objeto tipo, const std::string& extensao = "") {
  const bool pastas = tipo == Objeto::Pasta;
  std::vector<std::string> nomes;
  const int leitura = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (leitura < 0) return nomes;
  DIR* dir = ::fdopendir(leitura);
  if (!dir) {
    ::close(leitura);
    return nomes;
  }
  while (const dirent* entrada = ::readdir(dir)) {
    const std::string nome = entrada->d_name;
    if (nome == "." || nome == "..") continue;
    bool pasta = entrada->d_type == DT_DIR, arquivo = entrada->d_type == DT_REG;
    if (entrada->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      pasta = S_ISDIR(st.st_mode);
      arquivo = S_ISREG(st.st_mode);
    }
    if (pastas ? pasta : arquivo && nome.size() > extensao.size() && nome.ends_with(extensao)) nomes.push_back(nome);
  }
  ::closedir(dir);
  return nomes;
}

void AcertarArquivo(int pasta, const std::string& nome, const struct stat& ref, RegraDeDireitos regra, Tomar tomar) {
  // A second name of another file is not this folder's to change.
  const Descritor arquivo(::openat(pasta, nome.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (arquivo.Fd() >= 0 && ::fstat(arquivo.Fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
    Compartilhar(arquivo.Fd(), ref, regra, tomar);
}

// Sets right the folders `conhecida` names in `pai` (at `caminho`), and what they
// hold; the folders this account, the reference's owner, may not set right, being
// another account's, go to `deixadas`, for root's next run.
void Acertar(int pai, const std::filesystem::path& caminho, const PastaConhecida& conhecida,
             const struct stat& ref, std::vector<PastaDeOutraConta>& deixadas) {
  const std::vector<std::string> nomes =
      conhecida.nome == "*" ? Nomes(pai, Objeto::Pasta) : std::vector<std::string>{conhecida.nome};
  const bool certificado = conhecida.acesso == Acesso::Certificado;
  const uid_t eu = ::geteuid();
  for (const std::string& nome : nomes) {
    const Descritor pasta(::openat(pai, nome.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (pasta.Fd() < 0) continue;
    // What an earlier version's handover left behind is no folder of the program's.
    if (nome.find(".anterior") != std::string::npos) continue;
    Compartilhar(pasta.Fd(), ref, RegraDePasta(conhecida.acesso), certificado ? Tomar::SoDeRoot : Tomar::Sempre);
    // A certificate's folder another account made is refused where it is used.
    struct stat st {};
    if (!certificado && eu != 0 && eu == ref.st_uid && ::fstat(pasta.Fd(), &st) == 0 && st.st_uid != eu &&
        st.st_uid != 0)
      deixadas.push_back({caminho / nome, st});
    for (const PastaConhecida& dentro : conhecida.dentro) Acertar(pasta.Fd(), caminho / nome, dentro, ref, deixadas);
    for (const std::string& arquivo : conhecida.arquivos)
      AcertarArquivo(pasta.Fd(), arquivo, ref, Partilha::DireitosDeArquivo, Tomar::DeRootEDeFora);
    if (conhecida.certificados.empty()) continue;
    for (const std::string& certificado : Nomes(pasta.Fd(), Objeto::Arquivo, conhecida.certificados))
      AcertarArquivo(pasta.Fd(), certificado, ref, Partilha::DireitosDeCertificado, Tomar::SoDeRoot);
  }
}

}  // namespace

std::vector<PastaDeOutraConta> AcertarPastas(const std::filesystem::path& raiz,
                                             const std::vector<PastaConhecida>& pastas,
                                             const Partilha& partilha) noexcept {
  std::vector<PastaDeOutraConta> deixadas;
  if (!partilha.Conhecida()) return deixadas;
  try {
    const Descritor pasta(::open(raiz.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (pasta.Fd() < 0) return deixadas;
    for (const PastaConhecida& conhecida : pastas)
      Acertar(pasta.Fd(), raiz, conhecida, partilha.Referencia(), deixadas);
  } catch (...) {
    // What could not be looked at stays as it is, until a run that can.
  }
  return deixadas;
}

bool Entregar(int fd, uid_t dono, gid_t grupo, mode_t direitos) {
  if (::fchownat(fd, "", dono, grupo, AT_EMPTY_PATH) != 0) return false;
  MudarDireitos(fd, direitos);
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_uid == dono && st.st_gid == grupo && (st.st_mode & 07777) == direitos;
}

std::optional<std::string> LerCertificado(const Pasta& pasta, const std::string& nome, const Partilha& partilha,
                                          std::uintmax_t limite) {
  const std::filesystem::path caminho = pasta.Caminho() / nome;
  const std::string conta = NomeDaConta(::geteuid());
  const auto o_que_fazer = [&partilha](const struct stat& st) {
    if (!partilha.Conhecida()) return std::string("Peça a quem administra o computador permissão de leitura nele.");
    return "Execute uma tarefa do programa como " + QuemAcerta(st, partilha.Referencia()) +
           ", que deixa o grupo " + GrupoDaPartilha(partilha) + " ler o certificado.";
  };
  const Descritor arquivo(::openat(pasta.Fd(), nome.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (arquivo.Fd() < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    struct stat st {};
    if (err == EACCES && ::fstat(pasta.Fd(), &st) == 0)
      throw Exception("Não foi possível ler o certificado " + CaminhoNoShell(caminho.string()) + ": a pasta " + CaminhoNoShell(pasta.Caminho().string()) + " (" + DonoEDireitos(st) + ") não deixa esta conta (" + conta +
                      ") entrar nela. " + o_que_fazer(st));
    throw Exception(MensagemErroArquivo("ler o certificado", caminho, err, false));
  }
  struct stat st {};
  if (::fstat(arquivo.Fd(), &st) != 0) throw Exception(MensagemErroArquivo("ler o certificado", caminho, errno, false));
  if (S_ISLNK(st.st_mode))
    throw Exception(CaminhoNoShell(caminho.string()) +
                    " é um link simbólico, e o programa não segue links no lugar do certificado de uma empresa. "
                    "Apague o link e copie o certificado de novo.");
  if (!S_ISREG(st.st_mode))
    throw Exception("Não foi possível ler o certificado " + CaminhoNoShell(caminho.string()) + ": há ali " +
                    TipoDoArquivo(st.st_mode) +
                    ", não um arquivo comum. Mova-o para outro lugar e copie o certificado de novo.");
  if (partilha.Conhecida())
    PartilharOuRecusar(arquivo.Fd(), caminho, partilha, Partilha::DireitosDeCertificado, Objeto::Arquivo);
  // By now its folder lets only its owner, or root, put another file at that name.
  ArquivoLido lido = LerArquivoComum(pasta, nome, limite);
  switch (lido.falha) {
    case ArquivoLido::Falha::Nenhuma:
      return std::move(lido.bytes);
    case ArquivoLido::Falha::GrandeDemais:
      throw Exception("O arquivo " + CaminhoNoShell(caminho.string()) + " tem " + std::to_string(lido.tamanho) +
                      " bytes, mais do que um certificado tem: não é um certificado. Mova-o para outro lugar e copie "
                      "o certificado de novo.");
    case ArquivoLido::Falha::NaoEArquivoComum:
      throw Exception("Não foi possível ler o certificado " + CaminhoNoShell(caminho.string()) + ": há ali " +
                      TipoDoArquivo(lido.tipo) +
                      ", não um arquivo comum. Mova-o para outro lugar e copie o certificado de novo.");
    default:
      break;
  }
  if (lido.falha == ArquivoLido::Falha::Abrir && (lido.erro == EACCES || lido.erro == EPERM) &&
      ::fstat(arquivo.Fd(), &st) == 0)
    throw Exception("O certificado " + CaminhoNoShell(caminho.string()) + " está lá, mas esta conta (" + conta +
                    ") não pode lê-lo: ele (" + DonoEDireitos(st) + ") não deixa. " + o_que_fazer(st));
  throw Exception(MensagemErroArquivo("ler o certificado", caminho, lido.erro ? lido.erro : EIO, false));
}

}  // namespace base
