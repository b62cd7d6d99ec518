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

std::string SystemErrorName(int error) {
  const char* nome = ::strerrorname_np(error);
  return nome ? nome : std::to_string(error);
}

std::string MensagemErroArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                               bool gravando) {
  const std::string pasta =
      "\"" + (caminho.has_parent_path() ? caminho.parent_path() : std::filesystem::path(".")).string() + "\"";
  std::string causa, fazer;
  switch (err) {
    case EACCES:
    case EPERM:
      causa = "esta conta não tem permissão";
      fazer = gravando ? "Escolha uma pasta em que esta conta possa gravar, ou peça a quem administra o computador "
                         "permissão de escrita na pasta " + pasta + "."
                       : "Peça a quem administra o computador permissão de leitura no arquivo e na pasta " + pasta +
                             ".";
      break;
    case ENOENT:
      causa = gravando ? "a pasta " + pasta + " não existe" : "o arquivo não existe";
      fazer = gravando ? "Escolha uma pasta que exista." : "Verifique o nome e a pasta do arquivo.";
      break;
    case ENOTDIR:
      causa = "uma parte do caminho " + pasta + " não é uma pasta";
      fazer = "Verifique o caminho, ou escolha outra pasta.";
      break;
    case EISDIR:
      causa = "há uma pasta com esse nome";
      fazer = "Escolha outro nome, ou mova essa pasta para outro lugar.";
      break;
    case EROFS:
      causa = "o disco é somente de leitura";
      fazer = "Escolha uma pasta num disco gravável.";
      break;
    case ENOSPC:
    case EDQUOT:
      causa = "não há espaço livre no disco";
      fazer = "Libere espaço no disco e tente de novo.";
      break;
    case EFBIG:
      causa = "o arquivo passa do tamanho que o disco ou a conta aceita";
      fazer = "Escolha uma pasta em outro disco, ou um período menor.";
      break;
    case ENAMETOOLONG:
      causa = "o nome é longo demais";
      fazer = "Escolha um nome ou uma pasta de nome mais curto.";
      break;
    case EMFILE:
    case ENFILE:
      causa = "há arquivos abertos demais";
      fazer = "Feche outros programas e tente de novo.";
      break;
    case EBUSY:
    case ETXTBSY:
      causa = "o arquivo está em uso por outro programa";
      fazer = "Feche o programa que o usa e tente de novo.";
      break;
    case EIO:
      causa = "o disco falhou";
      fazer = "Verifique o disco e tente de novo.";
      break;
    default:
      causa = "o sistema recusou a operação";
      fazer = "Verifique a pasta " + pasta + " e o disco, e tente de novo.";
  }
  return "Não foi possível " + acao + " \"" + caminho.string() + "\": " + causa + " (erro do sistema " +
         SystemErrorName(err) + "). " + fazer;
}

namespace {

[[noreturn]] void FalharArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                                bool gravando = true) {
  throw Exception(MensagemErroArquivo(acao, caminho, err, gravando));
}

// Writes all the bytes; the errno of the failure otherwise.
int EscreverTudo(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) return EIO;
    else if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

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
  errno = 0;
  if (!TryReadFileBytes(path, out)) FalharArquivo("ler o arquivo", path, errno ? errno : EIO, false);
  return out;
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
    if (fd_ < 0) FalharArquivo("criar o arquivo", target_, errno);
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

void AtomicFile::SetPermissions(std::filesystem::perms mode) {
  CheckOpen();
  if (::fchmod(fd_, static_cast<mode_t>(mode & std::filesystem::perms::mask)) != 0) Fail("gravar o arquivo", errno);
}

void AtomicFile::Fail(const char* what, int err) {
  Abandon();
  FalharArquivo(what, target_, err);
}

void AtomicFile::CheckOpen() const {
  if (fd_ < 0)
    throw Exception("O arquivo \"" + target_.string() + "\" já foi fechado: nada mais pode ser gravado nele.");
}

void AtomicFile::Write(std::string_view bytes) {
  CheckOpen();
  if (const int err = EscreverTudo(fd_, bytes)) Fail("gravar o arquivo", err);
}

void AtomicFile::Commit() {
  CheckOpen();
  if (::fsync(fd_) != 0) Fail("gravar o arquivo", errno);
  // The new file takes the target's name while its lock is held: a writer of the
  // same target starting meanwhile would take a temporary file whose lock is free
  // for the leftover of a writer that died, and remove it.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("substituir o arquivo", errno);
  // Its bytes are on the disk already: closing it now can lose nothing.
  ::close(fd_);
  fd_ = -1;
  SyncFolder();
}

// The new name is an entry of the folder: until the folder reaches the disk too, a
// power cut can bring back the old file, or no file, whatever was synced before.
// File systems that keep no such entries to sync answer EINVAL, and have nothing
// to lose.
void AtomicFile::SyncFolder() {
  static constexpr const char* kGravarPasta = "gravar no disco a pasta do arquivo";
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) FalharArquivo(kGravarPasta, target_, errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL)
    FalharArquivo(kGravarPasta, target_, err);
}

void WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
  AtomicFile file(path, mode);
  file.Write(bytes);
  file.Commit();
}

std::string SanitizeFileNamePart(std::string_view part) { return SomenteLetrasNumeros(part); }

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace base
