#pragma once
// The folders the program makes and the files that every account running it shares.
// A till is run by several accounts (till users of one group, the shop's owner, root
// now and then), each under its own umask: what one of them makes must still serve
// the others. So every folder and shared file follows one reference, the shop (the
// program's folder, see app/core/pastas.h): its owner, its group, and for that group
// the rights it has on the reference, whoever made the folder and whatever the umask.
// Accounts outside the group get nothing, whatever the reference lets them do: the
// notes, the log and the NSU store are the shop's alone. A company's certificate,
// which holds its private key, its owner writes and the group only reads.
// Files stay their makers'; root gives the reference's owner what root made (and
// takes over what an account outside the share left in an open folder). A folder the
// program makes is the reference's owner's: root gives it that owner whoever made
// it, but for a company's certificate folder, which another account's making would
// have the owner take for its own. The folders that hold the others' folders or the
// day's logs keep each account's entries its own (the sticky bit): no account of the
// group renames or removes what another one made there, so a company's certificate
// folder stays where its owner put it. Only the folders that hold files every account
// replaces (the NSU store, the notes, the schemas, the fetched certificates) let the
// group replace what another account made.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// An account or a group as a message names it: its name when the system knows it,
// quoted as the shell quotes it (NomeNoShell), else "uid N" or "gid N".
std::string NomeDaConta(uid_t uid);
std::string NomeDoGrupo(gid_t gid);
// An account or a group as chown takes it: its name, quoted as the shell quotes it,
// or its number when the system knows no name for it.
std::string ContaNoShell(uid_t uid);
std::string GrupoNoShell(gid_t gid);
// Whether this process's account is in the group: its effective group or one of its
// groups besides.
bool ContaNoGrupo(gid_t gid);
// Rights as chmod takes them, in octal ("2770").
std::string TextoDireitos(mode_t mode);
// "dono X, grupo Y, permissões 0660", as a message names a file's.
std::string DonoEDireitos(const struct stat& st);

// Whether a group is one that no account but one shares: root's, or a group that
// exactly one account of the system has, as its primary group or listed as a member
// (an account's own group, as useradd makes it). A group that several accounts have
// as their primary group (useradd -g) is shared; one no account has is not one
// account's.
bool GrupoDeUmaSoConta(gid_t gid);
// How many accounts of the system have the group, as their primary group or listed as
// members (counted up to two: one, or more); nothing when the system does not know it.
std::optional<std::size_t> ContasDoGrupo(gid_t gid);

// Whether an account is one of those the reference is shared with: root, its owner,
// or an account of its group; nothing when the system does not know the account.
std::optional<bool> NaPartilha(uid_t uid, const struct stat& referencia);

// The rights a file or folder shared as a reference takes, given what it is now
// (its owner and group) and the reference.
using RegraDeDireitos = mode_t (*)(const struct stat& objeto, const struct stat& referencia);

// Gives what `fd` opens (a descriptor opened without following a link, even an
// O_PATH one) the group of the reference, as far as this account may (root always;
// another account when it belongs to that group), and then the rights `direitos`
// gives for what it ended with. Root also gives it the reference's owner when root
// owns it, or an account the system knows outside the share does (an older version
// left its folder open); what another account made stays that account's. Only its
// owner or root may change it: for another account nothing changes and false
// returns.
bool Partilhar(int fd, const struct stat& referencia, RegraDeDireitos direitos);

// How the program's folders and files are shared: as the reference is.
class Partilha {
 public:
  // `descricao` names the reference in messages, after "o grupo" ("da base de dados
  // \"...\"").
  Partilha(const std::filesystem::path& referencia, std::string descricao);
  // A reference as a caller has looked at it (and may have widened).
  Partilha(const struct stat& referencia, std::string descricao)
      : FReferencia(referencia), FConhecida(true), FDescricao(std::move(descricao)) {}

  // Whether the reference could be looked at; when not, nothing is shared: folders
  // are made under the umask and nothing is changed.
  bool Conhecida() const { return FConhecida; }
  const struct stat& Referencia() const { return FReferencia; }
  const std::string& Descricao() const { return FDescricao; }
  // A file's rights: its owner reads and writes it; the group may do on it what it
  // may on the reference; no one else anything (0660 at the widest).
  mode_t DireitosDeArquivo() const;

  // A folder's: its owner everything; the group, when it may read the reference,
  // lists and enters it, and when it may write it, makes and removes in it too;
  // set-group-ID when the group may anything, so what is made in it takes the
  // reference's group; no one else anything (2770 at the widest).
  static mode_t DireitosDePasta(const struct stat& pasta, const struct stat& referencia);
  // A folder whose entries each account keeps: as DireitosDePasta, and when the group
  // writes in it, what one account made there only that account, the folder's owner
  // or root renames or removes (3770 at the widest).
  static mode_t DireitosDePastaProtegida(const struct stat& pasta, const struct stat& referencia);
  static mode_t DireitosDeArquivo(const struct stat& arquivo, const struct stat& referencia);

  // A company certificate's folder and file: its owner writes them; the group, when
  // it may read the reference, enters the folder and reads the file, as every
  // account of the shop signs with it; no one else anything (2750 and 0640 at the
  // widest). The file holds the company's private key, which no account of the
  // group may replace: one that another account of the group made is never used
  // (see AbrirPastaDoPrograma).
  static mode_t DireitosDePastaDeCertificado(const struct stat& pasta, const struct stat& referencia);
  static mode_t DireitosDeCertificado(const struct stat& arquivo, const struct stat& referencia);

 private:
  struct stat FReferencia {};
  bool FConhecida = false;
  std::string FDescricao;
};

// What a folder is to the accounts of the share: shared as the reference is; shared
// with each account's entries its own (Partilha::DireitosDePastaProtegida); a
// company certificate's (its owner writes in it, the group only reads); or its
// owner's alone (a certificate's folder where nothing is shared, and what a
// library's caller names private).
enum class Acesso { Compartilhada, Protegida, Certificado, Privada };

// A folder the program makes, by name ("*": every folder in the one above), with the
// folders it holds, the files every account shares in it (by name) and, when
// `certificados` names an extension (".pfx"), the certificate files in it. A list of
// them tells a walk (AbrirPastaDoPrograma) and a set-right pass (AcertarPastas) what
// each folder is.
struct PastaConhecida {
  std::string nome;
  Acesso acesso = Acesso::Compartilhada;
  std::vector<PastaConhecida> dentro = {};
  std::vector<std::string> arquivos = {};
  std::string certificados = {};
};

// An open folder: a descriptor that reaches it (and nothing a link there may be
// changed to point at afterwards) and its path for messages.
class Pasta {
 public:
  Pasta(int fd, std::filesystem::path caminho) : FFd(fd), FCaminho(std::move(caminho)) {}
  ~Pasta();
  Pasta(Pasta&& outra) noexcept : FFd(outra.FFd), FCaminho(std::move(outra.FCaminho)) { outra.FFd = -1; }
  Pasta(const Pasta&) = delete;
  Pasta& operator=(const Pasta&) = delete;
  Pasta& operator=(Pasta&&) = delete;

  int Fd() const { return FFd; }
  const std::filesystem::path& Caminho() const { return FCaminho; }

 private:
  int FFd;
  std::filesystem::path FCaminho;
};

// The folder `relativa` under the program's folder `raiz` (which is not made here),
// with every missing folder on the way made: each one opened from the one before it
// without following a link, so nothing planted in the program's folders leads the
// program (run by root, say) elsewhere. Every folder on the way that this account
// made or owns, or any for root, takes the share's group and rights (Protegida for
// those `conhecidas` names so, the rest Compartilhada), and root's its owner, so a
// folder an earlier run left too narrow or too wide is set right; the last one takes
// `acesso`. A certificate's takes a certificate folder's rights and is refused when
// an account other than this one, the reference's owner or root made it, or it still
// lets others in (it is not this account's to set right); a private one is its
// owner's alone (0700). Raises base::Exception saying in Portuguese which folder,
// its owner, group and rights, and what to do, when one is a link or no folder,
// cannot be made or entered, or the last one cannot be written by this account.
Pasta AbrirPastaDoPrograma(const std::filesystem::path& raiz, const std::filesystem::path& relativa,
                           const Partilha& partilha, Acesso acesso = Acesso::Compartilhada,
                           const std::vector<PastaConhecida>& conhecidas = {});

// The same folder when it is there, reached the same way, but for reading: nothing
// is made nor changed, and nothing when a folder on the way is missing. Raises as
// AbrirPastaDoPrograma does when one is a link or no folder, or cannot be entered.
// But for a certificate's folder (`acesso`), which its owner, or root, sets right, as
// a certificate is read in it: one that another account made, or that still lets
// others in, is refused.
std::optional<Pasta> AbrirPastaExistente(const std::filesystem::path& raiz, const std::filesystem::path& relativa,
                                         const Partilha& partilha, Acesso acesso = Acesso::Compartilhada);

// A folder of the program's that another account made, as it was found.
struct PastaDeOutraConta {
  std::filesystem::path caminho;
  struct stat st;
};

// Sets right, as far as this account may (Partilhar: its owner or root), every one of
// these folders under `raiz` that is there, and the files they name: the share's
// group and rights, or a certificate's. Root gives the reference's owner every such
// folder, whoever made it, through the descriptor it opened (no link followed, and
// nothing in it written, copied or opened), but never a certificate's folder or file
// that another account made, and of the files only what root made. Nothing is made,
// and what this account cannot reach is left as it is; nothing fails. The reference's
// owner gets back the folders (but certificates' folders) that other accounts made,
// which only root may give it.
std::vector<PastaDeOutraConta> AcertarPastas(const std::filesystem::path& raiz,
                                             const std::vector<PastaConhecida>& pastas,
                                             const Partilha& partilha) noexcept;

// Gives what `fd` opens (a descriptor opened without following a link, even an O_PATH
// one) to the account and the group, with the rights: root's to do. Whether it now
// has them.
bool Entregar(int fd, uid_t dono, gid_t grupo, mode_t direitos);

// A company certificate, file `nome` of its open folder, read whole when it is there;
// nothing when no file has that name. Its owner, or root, sets it to the group and
// rights of a certificate first. Raises base::Exception naming in Portuguese the
// file, its owner, group and rights, and what to do, when this account cannot read
// it (or enter its folder), when an account other than this one, the reference's
// owner or root made it, when it still lets accounts read or change it beyond what a
// certificate's rights give, when a link or anything but a regular file stands at
// its name, or when it holds more than `limite` bytes.
std::optional<std::string> LerCertificado(const Pasta& pasta, const std::string& nome, const Partilha& partilha,
                                          std::uintmax_t limite);

// A folder outside the program's folders (one a library's caller names): made with
// its missing parents under the umask; when private, the last one, if made here, is
// its owner's alone. Returns it opened. Raises base::Exception in Portuguese.
Pasta CriarPastas(const std::filesystem::path& pasta, Acesso acesso = Acesso::Compartilhada);

// Why this account may not read the file `nome` of the open folder, when the system
// refused it (EACCES, EPERM), in Portuguese: the folder that does not let it in, or
// else the file, with its owner, group and rights, and what to do.
std::string MensagemSemLeitura(const Pasta& pasta, const std::string& nome, const Partilha& partilha);

// Appends the bytes to the file `nome` of a folder every account of the share writes
// (the daily log), opened for these bytes only, so other programs may read or move
// it meanwhile. A missing file is made with the share's owner, group and rights, and
// an existing one is set to them when this account may. A link at the name is not
// followed, and a file of several names or anything but a regular file is not
// written. Raises base::Exception naming in Portuguese the file, its owner and
// rights, and what to do.
void AcrescentarArquivoCompartilhado(const Pasta& pasta, const std::string& nome, std::string_view bytes,
                                     const Partilha& partilha);

}  // namespace base
