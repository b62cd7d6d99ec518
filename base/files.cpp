#include "base/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/exceptions.h"
#include "base/system.h"
#include "base/text.h"

namespace base {

bool TryReadFileBytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out = std::move(data);
  return true;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string out;
  if (!TryReadFileBytes(path, out)) throw Exception("Cannot open file \"" + path.string() + "\"");
  return out;
}

bool AppendFileBytes(const char* path, std::string_view bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else ok = n < 0 && errno == EINTR;
  }
  return ::close(fd) == 0 && ok;
}

namespace {

// A temporary file is "." + the target's name + ".tmp" + the 32 letters and digits
// of a new GUID.
constexpr std::string_view kTemporario = ".tmp";
constexpr std::size_t kSufixo = 32;

// What stands for the target's name in its temporary files: the name itself when
// they fit the folder's limit, else its start, cut between two characters, and a
// digest of the whole name, so that each target still has temporaries of its own.
std::string NomeNoTemporario(const std::filesystem::path& dir, const std::string& nome) {
  long limite = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (limite <= 0) limite = 255;
  const std::size_t extra = 1 + kTemporario.size() + kSufixo;
  if (nome.size() + extra <= static_cast<std::size_t>(limite)) return nome;
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
  for (const char c : nome) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char marca[18];
  std::snprintf(marca, sizeof marca, "~%016llX", static_cast<unsigned long long>(digest));
  const auto maximo = static_cast<std::size_t>(limite);
  std::size_t corte = std::min(maximo > extra + 17 ? maximo - extra - 17 : 0, nome.size());
  while (corte > 0 && (static_cast<unsigned char>(nome[corte]) & 0xC0) == 0x80) --corte;
  return nome.substr(0, corte) + marca;
}

bool EhTemporarioDe(const std::string& arquivo, const std::string& prefixo) {
  if (arquivo.size() != prefixo.size() + kSufixo || arquivo.compare(0, prefixo.size(), prefixo) != 0) return false;
  return std::all_of(arquivo.begin() + static_cast<std::ptrdiff_t>(prefixo.size()), arquivo.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Removes the temporary files of the prefix that no writer holds: a writer holds a
// lock on its own as long as it lives, so one whose lock is free was left by a
// writer that died. Whatever cannot be removed stays; the write goes on.
void RemoverSobras(const std::filesystem::path& dir, const std::string& prefixo) {
  std::vector<std::filesystem::path> sobras;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), fim; !ec && it != fim; it.increment(ec))
    if (EhTemporarioDe(it->path().filename().string(), prefixo)) sobras.push_back(it->path());
  for (const auto& sobra : sobras) {
    const int fd = ::open(sobra.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat aberto {}, agora {};
    if (::fstat(fd, &aberto) == 0 && S_ISREG(aberto.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(sobra.c_str(), &agora) == 0 && agora.st_ino == aberto.st_ino && agora.st_dev == aberto.st_dev)
      ::unlink(sobra.c_str());
    ::close(fd);
  }
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::perms mode, Leftovers leftovers)
    : target_(std::move(target)) {
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const std::string prefixo = "." + NomeNoTemporario(dir, target_.filename().string()) + std::string(kTemporario);
  if (leftovers == Leftovers::Remove) RemoverSobras(dir, prefixo);
  for (int tentativa = 0;; ++tentativa) {
    temporary_ = dir / (prefixo + SomenteLetrasNumeros(NewGuidText()));
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 static_cast<mode_t>(mode & std::filesystem::perms::mask));
    if (fd_ < 0) throw Exception("Cannot create file \"" + target_.string() + "\": " + std::strerror(errno));
    // Held until the file is closed. Between the creation and the lock another
    // writer of the target could take the new file for a leftover: then it holds
    // the lock, or has removed the file, and a new one is made.
    struct stat st {};
    const bool tomado = ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    const bool removido = ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
    if ((!tomado && !removido) || tentativa == 3) break;
    Abandon();
  }
}

void AtomicFile::Abandon() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void AtomicFile::Fail(const char* what, int err) {
  Abandon();
  throw Exception(std::string(what) + " \"" + target_.string() + "\": " + std::strerror(err));
}

void AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw Exception("Cannot write file \"" + target_.string() + "\": already closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write file", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) throw Exception("Cannot write file \"" + target_.string() + "\": already closed");
  if (::fsync(fd_) != 0) Fail("Cannot write file", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw Exception("Cannot write file \"" + target_.string() + "\": " + std::strerror(err));
  }
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw Exception("Cannot replace file \"" + target_.string() + "\": " + ec.message());
  }
  SyncFolder();
}

// The new name is an entry of the folder: until the folder reaches the disk too, a
// power cut can bring back the old file, or no file, whatever was synced before.
// File systems that keep no such entries to sync answer EINVAL, and have nothing
// to lose.
void AtomicFile::SyncFolder() {
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot sync the folder of file \"" + target_.string() + "\": " + std::strerror(errno));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL)
    throw Exception("Cannot sync the folder of file \"" + target_.string() + "\": " + std::strerror(err));
}

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
  AtomicFile file(path, mode);
  file.Write(bytes);
  file.Commit();
}

void CreateOwnerOnlyDirectories(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (auto p = folder; !p.empty() && !std::filesystem::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      throw Exception("Cannot create folder \"" + it->string() + "\": " + std::strerror(errno));
    }
  }
}

std::string SanitizeFileNamePart(std::string_view part) { return SomenteLetrasNumeros(part); }

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace base
