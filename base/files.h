#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Every base::Exception raised here says, in Portuguese, what could not be done to
// which file, why, with the system's name of the error (EACCES), and what to do.

// Whole file as bytes; raises base::Exception when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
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
// is killed while it writes leaves it behind: with Leftovers::Remove, the temporary
// files of the same target that no living writer holds are removed first (this
// lists the folder, which a writer that runs long, an export, can afford).
class AtomicFile {
 public:
  enum class Leftovers { Keep, Remove };
  explicit AtomicFile(std::filesystem::path target, std::filesystem::perms mode = std::filesystem::perms(0644),
                      Leftovers leftovers = Leftovers::Keep);
  ~AtomicFile() { Abandon(); }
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
  [[noreturn]] void Fail(const char* what, int err);
  void CheckOpen() const;
  void SyncFolder();

  std::filesystem::path target_, temporary_;
  int fd_ = -1;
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

// What went wrong with a file or folder, in the user's words, and what the user can do
// about it: "Não foi possível <acao> "<caminho>": <cause> (erro do sistema <name>).
// <what to do>". `gravando`: the program was writing there (else reading).
std::string MensagemErroArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                               bool gravando);

// The folder of the running executable.
std::filesystem::path ExecutableDir();

}  // namespace base
