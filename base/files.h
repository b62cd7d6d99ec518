#pragma once
#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/exceptions.h"

namespace base {

class Pasta;

// Every base::Exception raised here says, in Portuguese, what could not be done to
// which file, why, with the system's name of the error (EACCES), and what to do.

// Writes all the bytes to the descriptor, again after an interruption or a short
// write; 0, or the errno of the failure.
int EscreverTudo(int fd, std::string_view bytes);

// What stands at a name, for a message: "uma pasta", "um arquivo comum", "um FIFO
// (pipe com nome)", "um socket", "um dispositivo", "um link simbólico".
std::string TipoDoArquivo(mode_t mode);

// The whole of a regular file, read without waiting on anything else that stands at
// its name (a FIFO without a writer would hold the reader for good) and never more
// than `limite` bytes of it. Nothing is raised: `falha` says what went wrong.
struct ArquivoLido {
  enum class Falha { Nenhuma, Abrir, Ler, NaoEArquivoComum, GrandeDemais };
  Falha falha = Falha::Nenhuma;
  int erro = 0;                // Abrir, Ler: the errno
  mode_t tipo = 0;             // NaoEArquivoComum: what stands at the name
  std::uintmax_t tamanho = 0;  // GrandeDemais: the size seen (nothing of it is read)
  std::string bytes;
};
ArquivoLido LerArquivoComum(const std::filesystem::path& path,
                            std::uintmax_t limite = std::numeric_limits<std::uintmax_t>::max());
// The same for the file `nome` of an open folder, reached through the folder's
// descriptor and never through a link: a link at the name is NaoEArquivoComum, with
// `tipo` S_IFLNK, and is neither followed nor read. A name that is not a plain name
// of the folder (empty, ".", "..", or holding a '/') fails to open with EINVAL.
ArquivoLido LerArquivoComum(const Pasta& pasta, const std::string& nome,
                            std::uintmax_t limite = std::numeric_limits<std::uintmax_t>::max());

// Raises what ReadFileBytes raises for a read that failed (not Nenhuma), naming `path`.
[[noreturn]] void FalharLeitura(const ArquivoLido& lido, const std::filesystem::path& path);

// Whole file as bytes; raises base::Exception when it cannot be read, naming it, also
// when a folder or anything but a regular file stands at its name.
std::string ReadFileBytes(const std::filesystem::path& path);
// The same, false when it cannot be read.
bool TryReadFileBytes(const std::filesystem::path& path, std::string& out);

// A file written in pieces to a temporary file beside the target, which is flushed
// to disk and renamed over the target only at Commit, so readers see the old file
// or the new one, never half of one; the folder is then flushed as well, so the new
// name survives a power cut once Commit returns. The temporary file is created with
// the given permissions (less the umask) and has them from its first byte on, so a
// private file is never readable by others, not even half-written. Every failure
// raises base::Exception naming the target; after one, and without a Commit, the
// temporary file is removed and the target left as it was, except a failure to
// flush the folder, raised when the new file already has the target's name.
// The temporary file is hidden, named after the target and within the folder's
// limit on names, so any name the target can have can be written. A process that
// is killed while it writes leaves it behind; the next writer of the same target
// removes the temporary files that no living writer holds (a writer holds a lock on
// its own as long as it lives), and leaves those of living writers alone. The
// temporary files of a target have a few fixed names, each writer taking the first
// that no living writer holds, so finding them costs a look at each of those names
// and never a listing of the folder, which may hold every note of years. Only when
// all of them are held (by living writers, or by another account's dead writer whose
// file this account cannot open) does a writer take a name of its own, which a
// later writer does not find.
// Made on an open folder, it reaches the folder only through its descriptor: the
// temporary file is made, renamed, removed and the folder flushed there, and never
// through a path again, so a folder swapped for a link meanwhile leads nothing
// elsewhere; a link, a folder or anything but a regular file at the target's name
// is refused at Commit and stays as it was. Made on a path, the folder is the one
// the path names when the writer starts.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target, std::filesystem::perms mode = std::filesystem::perms(0644));
  // The file `nome` (a plain name) of the open folder.
  AtomicFile(const Pasta& pasta, std::string nome, std::filesystem::perms mode);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view bytes);
  void Commit();
  // Removes the temporary file; the target stays as it was. Nothing after it writes.
  void Abandon() noexcept;
  // Gives the file these rights whatever the umask (a file every account of a group
  // shares), before it takes the target's name.
  void SetPermissions(std::filesystem::perms mode);

 private:
  void Open(std::filesystem::perms mode);
  void OpenOrClose(std::filesystem::perms mode);
  [[noreturn]] void Fail(const char* what, int err);
  void CheckOpen() const;
  void CheckTarget();
  void SyncFolder();
  bool Take(int fd, const std::string& name);

  std::filesystem::path target_;  // for messages
  std::string name_, temporary_;  // names in the folder
  int dir_ = -1;                  // the folder
  int fd_ = -1;
  bool only_regular_ = false;  // whether anything but a regular file at the name is refused
};

// The whole file at once through an AtomicFile.
void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::filesystem::perms mode = std::filesystem::perms(0644));

// Keeps only ASCII letters and digits of a file-name part that comes from outside
// data, so it cannot name another folder; valid keys and numbers pass unchanged.
std::string SanitizeFileNamePart(std::string_view part);

// The system's name of an error (EACCES), which a user can look up; its description
// would be English.
std::string SystemErrorName(int error);

// A name (a file's, a folder's, an account's or a group's) as every message and log
// line shows it, quoted as the shell quotes it, so that a command that names it runs
// as printed and no name can end a line or begin one of its own: as it is when the
// shell takes every character of it as itself (`sempre_entre_aspas` false), else in
// double quotes, or in single quotes when it holds a character the shell would read
// inside double quotes; a character that ends a line or that a terminal acts on (a
// control character, DEL, Unicode's line and paragraph separators) and a byte that is
// no UTF-8 stand escaped in $'...', as bash quotes them (\n, \t, \ooo).
std::string NomeNoShell(std::string_view nome, bool sempre_entre_aspas = false);
// A path as a message shows it: always in quotes (NomeNoShell).
std::string CaminhoNoShell(const std::string& caminho);

// The folder where the file system that holds `caminho` (or the nearest folder above
// it that is there) is mounted, as the system reaches it; empty when it cannot be told.
std::filesystem::path PontoDeMontagem(const std::filesystem::path& caminho);

// The attribute of the file or folder (its own, never a link's target) that stops
// every account from changing it, root too, whatever its rights: 'i' (immutable) or
// 'a' (append only); 0 when it has neither, or they cannot be read.
char AtributoQueImpede(const std::filesystem::path& caminho);

// What went wrong with a file or folder, in the user's words, and what the user can do
// about it: "Não foi possível <acao> "<caminho>": <cause> (erro do sistema <name>).
// <what to do>". `gravando`: the program was writing there (else reading). What to do
// is what the account that reads it can do (or ask for): a refusal of rights to this
// account, an attribute that holds for every account (AtributoQueImpede of the file or
// its folder), a disk mounted read-only (the mount command).
std::string MensagemErroArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                               bool gravando);

// A file or folder that could not be read, written or made, told by MensagemErroArquivo,
// with the system's error and whether the program was writing, by which a caller tells
// a disk that takes no more writes (full, read-only, failing) from a refusal of one file.
class EFalhaDeArquivo : public Exception {
 public:
  EFalhaDeArquivo(std::string message, int erro, bool gravando)
      : Exception(std::move(message)), FErro(erro), FGravando(gravando) {}
  int Erro() const { return FErro; }
  bool Gravando() const { return FGravando; }

 private:
  int FErro;
  bool FGravando;
};

// The text of a failure as the user is to read it. The program's own failures speak
// Portuguese already; the standard library's file errors (std::filesystem's, a
// stream's) are English and are told here in the words of MensagemErroArquivo,
// naming the path and what to do. Every place where a failure's text reaches the
// user (a task's log lines, an error box, the start-up message) takes it from here.
std::string MensagemDaFalha(const std::exception& falha);

// The folder of the running executable.
std::filesystem::path ExecutableDir();

}  // namespace base
