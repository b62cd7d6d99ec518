#pragma once
// A file system mounted for a test, as a shop's disk that takes no more writes: a small
// tmpfs (few inodes, few bytes, or read-only), or a folder seen again read-only through
// a bind mount. Unmounted when the object ends. Mounting needs root (the tests run as
// root); where the system refuses it, Montar gives nothing and the test skips.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace nfce_teste {

class Montagem {
 public:
  ~Montagem() { ::umount2(ponto_.c_str(), MNT_DETACH); }
  Montagem(const Montagem&) = delete;
  Montagem& operator=(const Montagem&) = delete;

  // A tmpfs at `ponto` (made when missing) with the options given ("size=64k",
  // "nr_inodes=8", "mode=0755"...); with `somente_leitura`, mounted read-only.
  static std::unique_ptr<Montagem> Tmpfs(const std::filesystem::path& ponto, const std::string& opcoes,
                                         bool somente_leitura = false) {
    std::filesystem::create_directories(ponto);
    const unsigned long flags = somente_leitura ? MS_RDONLY : 0;
    if (::mount("tmpfs", ponto.c_str(), "tmpfs", flags, opcoes.c_str()) != 0) return nullptr;
    return std::unique_ptr<Montagem>(new Montagem(ponto));
  }

  // The folder `origem` seen at `ponto` (made when missing) read-only: what is written
  // through `origem` shows at `ponto`, and nothing can be written through `ponto`.
  static std::unique_ptr<Montagem> SomenteLeitura(const std::filesystem::path& origem,
                                                  const std::filesystem::path& ponto) {
    std::filesystem::create_directories(ponto);
    if (::mount(origem.c_str(), ponto.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
    auto montagem = std::unique_ptr<Montagem>(new Montagem(ponto));
    if (::mount(nullptr, ponto.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return nullptr;
    return montagem;
  }

  // The file `arquivo` seen read-only at its own name, mounted on its own: its folder
  // still takes writes, and nothing can be written to the file.
  static std::unique_ptr<Montagem> ArquivoSomenteLeitura(const std::filesystem::path& arquivo) {
    if (::mount(arquivo.c_str(), arquivo.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
    auto montagem = std::unique_ptr<Montagem>(new Montagem(arquivo));
    if (::mount(nullptr, arquivo.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return nullptr;
    return montagem;
  }

  // Why the last mount was refused, for the skip's message.
  static std::string PorQueNao() { return std::string("mount: ") + std::strerror(errno); }

  const std::filesystem::path& Ponto() const { return ponto_; }

 private:
  explicit Montagem(std::filesystem::path ponto) : ponto_(std::move(ponto)) {}
  std::filesystem::path ponto_;
};

// Empty files made in `pasta` until its disk has no inode left.
inline void EsgotarInodes(const std::filesystem::path& pasta) {
  for (int i = 0;; ++i) {
    const int fd = ::open((pasta / ("ocupa_" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
  }
}

// A file made in `pasta` that takes every byte left on its disk.
inline void EsgotarBytes(const std::filesystem::path& pasta) {
  const int fd = ::open((pasta / "ocupa").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string bloco(1 << 16, 'x');
  for (std::size_t n = bloco.size(); n > 0;) {
    if (::write(fd, bloco.data(), n) < 0) n /= 2;  // the last blocks, piece by piece
  }
  ::close(fd);
}

}  // namespace nfce_teste
