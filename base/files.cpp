#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::perms mode) : target_(std::move(target)) {
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  temporary_ = dir / ("." + target_.filename().string() + ".tmp" + SomenteLetrasNumeros(NewGuidText()));
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
               static_cast<mode_t>(mode & std::filesystem::perms::mask));
  if (fd_ < 0) throw Exception("Cannot create file \"" + target_.string() + "\": " + std::strerror(errno));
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
