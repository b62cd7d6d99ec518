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

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::path tmp = dir / ("." + path.filename().string() + ".tmp" + SomenteLetrasNumeros(NewGuidText()));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(mode & std::filesystem::perms::mask));
  if (fd < 0) throw Exception("Cannot create file \"" + path.string() + "\": " + std::strerror(errno));
  auto fail = [&](const char* what) {
    const int err = errno;
    ::close(fd);
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw Exception(std::string(what) + " \"" + path.string() + "\": " + std::strerror(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("Cannot write file");
  if (::close(fd) != 0) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw Exception("Cannot write file \"" + path.string() + "\"");
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw Exception("Cannot replace file \"" + path.string() + "\": " + ec.message());
  }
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
