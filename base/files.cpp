#include "base/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ios>
#include <system_error>
#include <vector>

#include "base/exceptions.h"
#include "base/pastas.h"
#include "base/system.h"
#include "base/text.h"

namespace base {

std::string SystemErrorName(int error) {
  const char* nome = ::strerrorname_np(error);
  return nome ? nome : std::to_string(error);
}

namespace {

struct Explicacao {
  std::string causa, fazer;
};

// The advice to an account that may not run its command: root is asked to.
std::string PecaAoAdministrador(const std::string& o_que, const std::string& comando) {
  return "Peça a quem administra o computador que " + o_que + " (como root: " + comando + ")";
}

// A mount point in /proc/self/mountinfo writes a blank, a tab, a line break and a
// backslash as a backslash and three octal digits.
std::string SemEscapesDeMontagem(const std::string& campo) {
  std::string texto;
  for (std::size_t i = 0; i < campo.size(); ++i) {
    const auto octal = [&](std::size_t j) { return j < campo.size() && campo[j] >= '0' && campo[j] <= '7'; };
    if (campo[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      texto += static_cast<char>(((campo[i + 1] - '0') << 6) | ((campo[i + 2] - '0') << 3) | (campo[i + 3] - '0'));
      i += 3;
    } else {
      texto += campo[i];
    }
  }
  return texto;
}

// Why the system refused, and what the user can do, in the user's words; `pasta` is
// the folder as the text names it: quoted, or "do arquivo" when the path is unknown;
// `onde` the folder itself, when known.
Explicacao Explicar(int err, const std::string& pasta, bool gravando, const std::filesystem::path& onde = {}) {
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
      fazer = gravando ? "Escolha outro nome, ou mova essa pasta para outro lugar."
                       : "Mova essa pasta para outro lugar e tente de novo.";
      break;
    case EROFS: {
      // Where the program chose the folder, another cannot be chosen: the disk is to
      // take writes again.
      causa = "o disco é somente de leitura";
      const std::filesystem::path ponto = onde.empty() ? onde : PontoDeMontagem(onde);
      if (ponto.empty()) {
        fazer = "Peça a quem administra o computador que monte de novo com gravação o disco da pasta " + pasta + ".";
        break;
      }
      const std::string comando = "mount -o remount,rw " + CaminhoNoShell(ponto.string());
      fazer = ::geteuid() == 0 ? "Monte o disco de novo com gravação (" + comando +
                                     ") e tente de novo; se ele não voltar a aceitar gravação, verifique o disco."
                               : PecaAoAdministrador("o monte de novo com gravação", comando) +
                                     ", e que verifique o disco se ele não voltar a aceitar gravação.";
      break;
    }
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
  return {causa, fazer};
}

}  // namespace

namespace {

// Whether the folder is the program's: the same folder, or, where this account may not
// look at it (a folder on its way it may not enter), the same path.
bool PastaDoPrograma(const std::filesystem::path& pasta) {
  const std::filesystem::path programa = ExecutableDir();
  std::error_code ec;
  if (std::filesystem::equivalent(pasta, programa, ec)) return true;
  if (!ec) return false;
  const std::filesystem::path absoluta = std::filesystem::absolute(pasta, ec);
  return !ec && absoluta.lexically_normal() == programa.lexically_normal();
}

}  // namespace

namespace {

// The character that begins at s[i]: how many bytes it takes, and whether it is to be
// escaped: a control character, DEL, a byte that begins no UTF-8 sequence, or NEL,
// U+2028 and U+2029, which end a line to some readers.
struct Caractere {
  std::size_t tamanho;
  bool escapar;
};
Caractere Ler(std::string_view s, std::size_t i) {
  const auto byte = static_cast<unsigned char>(s[i]);
  if (byte < 0x20 || byte == 0x7f) return {1, true};
  if (byte < 0x80) return {1, false};
  const std::size_t n = Utf8SequenceLength(s, i);
  if (n == 0) return {1, true};
  const std::string_view c = s.substr(i, n);
  return {n, c == "\u0085" || c == "\u2028" || c == "\u2029"};
}

// Characters the shell takes as themselves wherever they stand in a word.
bool Simples(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string EntreAspasSimples(std::string_view texto) {
  std::string citado = "'";
  for (const char c : texto) citado += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  return citado + "'";
}

}  // namespace

std::string NomeNoShell(std::string_view nome, bool sempre_entre_aspas) {
  bool escapar = false;
  for (std::size_t i = 0; i < nome.size() && !escapar; i += Ler(nome, i).tamanho) escapar = Ler(nome, i).escapar;
  if (!escapar) {
    if (!sempre_entre_aspas && !nome.empty() && std::all_of(nome.begin(), nome.end(), Simples))
      return std::string(nome);
    if (nome.find_first_of("\"$`\\!") == std::string_view::npos) return "\"" + std::string(nome) + "\"";
    return EntreAspasSimples(nome);
  }
  // Runs of plain characters in single quotes, each run of escaped ones in $'...' beside
  // them: one word to the shell, on one line.
  std::string citado;
  for (std::size_t i = 0; i < nome.size();) {
    const bool escapados = Ler(nome, i).escapar;
    std::size_t fim = i;
    while (fim < nome.size() && Ler(nome, fim).escapar == escapados) fim += Ler(nome, fim).tamanho;
    if (!escapados) {
      citado += EntreAspasSimples(nome.substr(i, fim - i));
    } else {
      citado += "$'";
      for (std::size_t k = i; k < fim; ++k) {
        const auto byte = static_cast<unsigned char>(nome[k]);
        if (byte == '\n') {
          citado += "\\n";
        } else if (byte == '\t') {
          citado += "\\t";
        } else {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
          citado += octal;
        }
      }
      citado += "'";
    }
    i = fim;
  }
  return citado;
}

std::string CaminhoNoShell(const std::string& caminho) { return NomeNoShell(caminho, true); }

std::filesystem::path PontoDeMontagem(const std::filesystem::path& caminho) {
  // The nearest folder that is there, resolved as the system reaches it.
  std::error_code ec;
  std::filesystem::path existe = std::filesystem::absolute(caminho, ec);
  if (ec) return {};
  while (!std::filesystem::exists(existe, ec) && existe.has_relative_path()) existe = existe.parent_path();
  const std::filesystem::path real = std::filesystem::canonical(existe, ec);
  if (ec) return {};
  std::ifstream montagens("/proc/self/mountinfo");
  std::filesystem::path ponto;
  // The last mount at the deepest folder over it is the one the path reaches.
  for (std::string linha; std::getline(montagens, linha);) {
    const std::vector<std::string> campos = Split(linha, ' ');
    if (campos.size() < 5) continue;
    const std::filesystem::path montado = SemEscapesDeMontagem(campos[4]);
    const auto [fim, _] = std::mismatch(montado.begin(), montado.end(), real.begin(), real.end());
    if (fim != montado.end()) continue;
    if (std::distance(montado.begin(), montado.end()) >= std::distance(ponto.begin(), ponto.end())) ponto = montado;
  }
  return ponto;
}

char AtributoQueImpede(const std::filesystem::path& caminho) {
  // Only a file or a folder is opened to be asked: opening a device may do something.
  struct stat st {};
  if (::lstat(caminho.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return 0;
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  int atributos = 0;
  const bool lidos = ::ioctl(fd, FS_IOC_GETFLAGS, &atributos) == 0;
  ::close(fd);
  if (!lidos) return 0;
  if (atributos & FS_IMMUTABLE_FL) return 'i';
  if (atributos & FS_APPEND_FL) return 'a';
  return 0;
}

std::string MensagemErroArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                               bool gravando) {
  const std::filesystem::path onde = caminho.has_parent_path() ? caminho.parent_path() : std::filesystem::path(".");
  const std::string pasta = CaminhoNoShell(onde.string());
  if (gravando && (err == EPERM || err == EACCES)) {
    // An attribute the rights do not show, which holds for every account, root too:
    // the file's, or its folder's.
    for (const std::filesystem::path& alvo : {caminho, onde}) {
      const char atributo = AtributoQueImpede(alvo);
      if (!atributo) continue;
      struct stat st {};
      const bool e_a_pasta = ::lstat(alvo.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      const std::string a = e_a_pasta ? "a" : "o";
      const std::string comando = std::string("chattr -") + atributo + " " + CaminhoNoShell(alvo.string());
      const std::string qual = alvo == caminho ? (e_a_pasta ? "ela" : "ele")
                                               : a + (e_a_pasta ? " pasta " : " arquivo ") + CaminhoNoShell(alvo.string());
      return "Não foi possível " + acao + " " + CaminhoNoShell(caminho.string()) + ": " + qual + " está marcad" + a + " como " +
             (atributo == 'i' ? "imutável" : "somente para acréscimos") + " (atributo " + atributo +
             " do chattr), o que impede gravar nel" + (e_a_pasta ? "a" : "e") +
             " a qualquer conta, root também, quaisquer que sejam as permissões (erro do sistema " +
             SystemErrorName(err) + "). " +
             (::geteuid() == 0 ? "Tire o atributo (" + comando + ") e tente de novo."
                               : PecaAoAdministrador("tire esse atributo", comando) + ".");
    }
  }
  Explicacao e = Explicar(err, pasta, gravando, onde);
  // No other account is to be let write in the program's folder: the program refuses
  // to start from a folder others may write in.
  if (gravando && (err == EACCES || err == EPERM) && PastaDoPrograma(onde))
    e.fazer = "Escolha outra pasta: na pasta do programa " + pasta + " só o dono dela e root gravam.";
  return "Não foi possível " + acao + " " + CaminhoNoShell(caminho.string()) + ": " + e.causa + " (erro do sistema " +
         SystemErrorName(err) + "). " + e.fazer;
}

namespace {

[[noreturn]] void FalharArquivo(const std::string& acao, const std::filesystem::path& caminho, int err,
                                bool gravando = true) {
  throw EFalhaDeArquivo(MensagemErroArquivo(acao, caminho, err, gravando), err, gravando);
}

}  // namespace

int EscreverTudo(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) return EIO;
    else if (errno != EINTR) return errno;
  }
  return 0;
}

std::string TipoDoArquivo(mode_t mode) {
  if (S_ISDIR(mode)) return "uma pasta";
  if (S_ISREG(mode)) return "um arquivo comum";
  if (S_ISFIFO(mode)) return "um FIFO (pipe com nome)";
  if (S_ISSOCK(mode)) return "um socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "um dispositivo";
  if (S_ISLNK(mode)) return "um link simbólico";
  return "algo que não é um arquivo";
}

namespace {

// Whether `nome` names an entry of a folder itself, and no path through it.
bool NomeSimples(const std::string& nome) {
  return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

// The whole of what `fd` opened (and closes), as LerArquivoComum tells it.
ArquivoLido LerAberto(int fd, std::uintmax_t limite) {
  ArquivoLido lido;
  const auto falhar = [&lido](ArquivoLido::Falha falha, int erro) {
    lido.falha = falha;
    lido.erro = erro;
    lido.bytes.clear();
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    falhar(ArquivoLido::Falha::Ler, errno);
  } else if (!S_ISREG(st.st_mode)) {
    falhar(ArquivoLido::Falha::NaoEArquivoComum, 0);
    lido.tipo = st.st_mode;
  } else if (static_cast<std::uintmax_t>(st.st_size) > limite) {
    falhar(ArquivoLido::Falha::GrandeDemais, 0);
    lido.tamanho = static_cast<std::uintmax_t>(st.st_size);
  } else {
    lido.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char bloco[65536];
    for (;;) {
      const ssize_t n = ::read(fd, bloco, sizeof bloco);
      if (n > 0) {
        // A file that grows while it is read is held to the limit too.
        if (lido.bytes.size() + static_cast<std::size_t>(n) > limite) {
          lido.tamanho = lido.bytes.size() + static_cast<std::size_t>(n);
          falhar(ArquivoLido::Falha::GrandeDemais, 0);
          break;
        }
        lido.bytes.append(bloco, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        falhar(ArquivoLido::Falha::Ler, errno);
        break;
      }
    }
  }
  ::close(fd);
  return lido;
}

ArquivoLido NaoAbriu(int erro) {
  ArquivoLido lido;
  lido.falha = ArquivoLido::Falha::Abrir;
  lido.erro = erro;
  return lido;
}

}  // namespace

ArquivoLido LerArquivoComum(const std::filesystem::path& path, std::uintmax_t limite) {
  // Not blocking: a FIFO at the name would hold the open until a writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return NaoAbriu(errno);
  return LerAberto(fd, limite);
}

ArquivoLido LerArquivoComum(const Pasta& pasta, const std::string& nome, std::uintmax_t limite) {
  if (!NomeSimples(nome)) return NaoAbriu(EINVAL);
  const int fd = ::openat(pasta.Fd(), nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The name is the folder's own, so only a link there refuses O_NOFOLLOW.
    if (errno != ELOOP) return NaoAbriu(errno);
    ArquivoLido lido;
    lido.falha = ArquivoLido::Falha::NaoEArquivoComum;
    lido.tipo = S_IFLNK;
    return lido;
  }
  return LerAberto(fd, limite);
}

bool TryReadFileBytes(const std::filesystem::path& path, std::string& out) {
  ArquivoLido lido = LerArquivoComum(path);
  if (lido.falha != ArquivoLido::Falha::Nenhuma) return false;
  out = std::move(lido.bytes);
  return true;
}

void FalharLeitura(const ArquivoLido& lido, const std::filesystem::path& path) {
  switch (lido.falha) {
    case ArquivoLido::Falha::NaoEArquivoComum:
      if (S_ISDIR(lido.tipo)) FalharArquivo("ler o arquivo", path, EISDIR, false);
      throw Exception("Não foi possível ler o arquivo " + CaminhoNoShell(path.string()) + ": há " + TipoDoArquivo(lido.tipo) +
                      " com esse nome, não um arquivo comum. Mova-o para outro lugar e tente de novo.");
    case ArquivoLido::Falha::GrandeDemais:
      throw Exception("Não foi possível ler o arquivo " + CaminhoNoShell(path.string()) + ": ele tem " +
                      std::to_string(lido.tamanho) + " bytes, mais do que o programa lê num arquivo desses.");
    default:
      FalharArquivo("ler o arquivo", path, lido.erro ? lido.erro : EIO, false);
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  ArquivoLido lido = LerArquivoComum(path);
  if (lido.falha != ArquivoLido::Falha::Nenhuma) FalharLeitura(lido, path);
  return std::move(lido.bytes);
}

namespace {

// A temporary file is "." + the target's name + ".tmp" + its slot's two digits, or,
// when every slot is held, the 32 letters and digits of a new GUID.
constexpr std::string_view kTemporario = ".tmp";
constexpr std::size_t kSufixo = 32;
constexpr int kVagas = 16;

// What stands for the target's name in its temporary files: the name itself when
// they fit the folder's limit, else its start, cut between two characters, and a
// digest of the whole name, so that each target still has temporaries of its own.
std::string NomeNoTemporario(int dir, const std::string& nome) {
  long limite = ::fpathconf(dir, _PC_NAME_MAX);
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

std::string Vaga(int vaga) {
  char digitos[3];
  std::snprintf(digitos, sizeof digitos, "%02d", vaga);
  return digitos;
}

int CriarTemporario(int dir, const std::string& nome, std::filesystem::perms mode) {
  return ::openat(dir, nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode & std::filesystem::perms::mask));
}

// Whether the file open at `fd` is the one at `nome`, locked by this writer, and still
// has a name: a writer's own lock, which it holds as long as it lives.
bool Travado(int fd, int dir, const std::string& nome) {
  struct stat aberto {}, agora {};
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &aberto) == 0 && aberto.st_nlink > 0 &&
         ::fstatat(dir, nome.c_str(), &agora, AT_SYMLINK_NOFOLLOW) == 0 && agora.st_ino == aberto.st_ino &&
         agora.st_dev == aberto.st_dev;
}

// Removes the temporary file at `nome` when no writer holds it: the writer that made
// it died. One that cannot be opened, or is not a regular file, is not judged, and
// stays. The name is removed while its lock is held, so no other writer can have
// taken it meanwhile.
bool RemoverSobra(int dir, const std::string& nome) {
  const int fd = ::openat(dir, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool removida =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Travado(fd, dir, nome) && ::unlinkat(dir, nome.c_str(), 0) == 0;
  ::close(fd);
  return removida;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target, std::filesystem::perms mode)
    : target_(std::move(target)), name_(target_.filename().string()) {
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  if (!NomeSimples(name_)) FalharArquivo("criar o arquivo", target_, EISDIR);
  dir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_ < 0) FalharArquivo("criar o arquivo", target_, errno);
  OpenOrClose(mode);
}

AtomicFile::AtomicFile(const Pasta& pasta, std::string nome, std::filesystem::perms mode)
    : target_(pasta.Caminho() / nome), name_(std::move(nome)), only_regular_(true) {
  if (!NomeSimples(name_))
    throw Exception("Nome de arquivo inválido na pasta " + CaminhoNoShell(pasta.Caminho().string()) + ": " + CaminhoNoShell(name_) + ".");
  dir_ = ::fcntl(pasta.Fd(), F_DUPFD_CLOEXEC, 0);
  if (dir_ < 0) FalharArquivo("criar o arquivo", target_, errno);
  OpenOrClose(mode);
}

AtomicFile::~AtomicFile() {
  Abandon();
  if (dir_ >= 0) ::close(dir_);
}

// A constructor that raises runs no destructor: the folder is let go here.
void AtomicFile::OpenOrClose(std::filesystem::perms mode) {
  try {
    Open(mode);
  } catch (...) {
    ::close(dir_);
    dir_ = -1;
    throw;
  }
}

void AtomicFile::Open(std::filesystem::perms mode) {
  const std::string prefixo = "." + NomeNoTemporario(dir_, name_) + std::string(kTemporario);
  // The first slot no living writer holds, removing on the way what dead writers
  // left; then what they left in the slots after it.
  for (int vaga = 0; vaga < kVagas; ++vaga) {
    const std::string nome = prefixo + Vaga(vaga);
    if (fd_ >= 0) {
      RemoverSobra(dir_, nome);
      continue;
    }
    int fd = CriarTemporario(dir_, nome, mode);
    int err = fd < 0 ? errno : 0;
    if (err == EEXIST && RemoverSobra(dir_, nome)) {
      fd = CriarTemporario(dir_, nome, mode);
      err = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
      if (err != EEXIST) FalharArquivo("criar o arquivo", target_, err);
      continue;  // a living writer's
    }
    // Until it is locked, another writer may take the new file for a dead writer's
    // and remove it, and the name may then be a third writer's: only a file that is
    // still at its name once locked is this writer's.
    if (Take(fd, nome)) continue;
    ::close(fd);
  }
  if (fd_ >= 0) return;
  temporary_ = prefixo + SomenteLetrasNumeros(NewGuidText());
  fd_ = CriarTemporario(dir_, temporary_, mode);
  if (fd_ < 0) FalharArquivo("criar o arquivo", target_, errno);
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

bool AtomicFile::Take(int fd, const std::string& name) {
  if (!Travado(fd, dir_, name)) return false;
  fd_ = fd;
  temporary_ = name;
  return true;
}

void AtomicFile::Abandon() noexcept {
  if (fd_ < 0) return;
  // Removed while its lock is held: once it is free, the name may become another
  // writer's.
  ::unlinkat(dir_, temporary_.c_str(), 0);
  ::close(fd_);
  fd_ = -1;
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
    throw Exception("O arquivo " + CaminhoNoShell(target_.string()) + " já foi fechado: nada mais pode ser gravado nele.");
}

// A link at the name is left as it is rather than replaced: it is no file of the
// program's, and whoever planted it is to see the write refused.
void AtomicFile::CheckTarget() {
  if (!only_regular_) return;
  struct stat st {};
  if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    Fail("substituir o arquivo", errno);
  }
  if (S_ISREG(st.st_mode)) return;
  Abandon();
  if (S_ISLNK(st.st_mode))
    throw Exception("Não foi possível gravar o arquivo " + CaminhoNoShell(target_.string()) + ": há ali um link simbólico, e o programa não segue nem substitui links nas suas pastas. "
                    "Apague o link; o programa cria o arquivo de novo.");
  throw Exception("Não foi possível gravar o arquivo " + CaminhoNoShell(target_.string()) + ": há ali " +
                  TipoDoArquivo(st.st_mode) +
                  ", não um arquivo comum. Mova-o para outro lugar; o programa cria o arquivo de novo.");
}

void AtomicFile::Write(std::string_view bytes) {
  CheckOpen();
  if (const int err = EscreverTudo(fd_, bytes)) Fail("gravar o arquivo", err);
}

void AtomicFile::Commit() {
  CheckOpen();
  if (::fsync(fd_) != 0) Fail("gravar o arquivo", errno);
  CheckTarget();
  // The new file takes the target's name while its lock is held: a writer of the
  // same target starting meanwhile would take a temporary file whose lock is free
  // for the leftover of a writer that died, and remove it.
  if (::renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0) Fail("substituir o arquivo", errno);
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
  // The folder itself, as the writer opened it (its descriptor may reach it only
  // for names, which cannot be flushed).
  const int fd = ::openat(dir_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

namespace {

// A folder and its missing parents could not be created: the one that failed is the
// first missing one, and what stopped it is the folder above it (named as where to
// ask for rights), or a file that stands where a folder should.
std::string MensagemCriarPasta(const std::filesystem::path& pasta, int err) {
  std::error_code ec;
  std::filesystem::path existe = pasta;
  while (!existe.empty() && existe != existe.root_path() && !std::filesystem::exists(existe, ec))
    existe = existe.parent_path();
  if (existe.empty()) return MensagemErroArquivo("criar a pasta", pasta, err, true);
  if (!std::filesystem::is_directory(existe, ec))
    return "Não foi possível criar a pasta " + CaminhoNoShell(pasta.string()) + ": " + CaminhoNoShell(existe.string()) + " é um arquivo, não uma pasta (erro do sistema " + SystemErrorName(err) +
           "). Mova esse arquivo para outro lugar e tente de novo.";
  std::filesystem::path faltando = pasta;
  while (faltando.has_parent_path() && faltando.parent_path() != existe && faltando != faltando.parent_path())
    faltando = faltando.parent_path();
  return MensagemErroArquivo("criar a pasta", faltando, err, true);
}

// The errno a standard library failure carries, 0 when it carries none.
int ErroDoSistema(const std::error_code& code) {
  return code.category() == std::generic_category() || code.category() == std::system_category() ? code.value() : 0;
}

}  // namespace

std::string MensagemDaFalha(const std::exception& falha) {
  if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&falha)) {
    // Its text is "filesystem error: " and what was being done, then the system's
    // description of the error and the paths.
    std::string_view feito = fs->what();
    constexpr std::string_view kInicio = "filesystem error: ";
    if (feito.substr(0, kInicio.size()) == kInicio) feito.remove_prefix(kInicio.size());
    feito = feito.substr(0, feito.find(": "));
    const auto comeca = [&feito](std::string_view texto) { return feito.substr(0, texto.size()) == texto; };
    const std::filesystem::path& de = fs->path1();
    const int err = ErroDoSistema(fs->code()) ? ErroDoSistema(fs->code()) : EIO;
    if (comeca("cannot set permissions") && err == EPERM) {
      struct stat st {};
      const std::string conta = ::lstat(de.c_str(), &st) == 0 ? NomeDaConta(st.st_uid) : "?";
      return "Não foi possível mudar as permissões de " + CaminhoNoShell(de.string()) + ": pertence à conta " + conta +
             ", e só essa conta, ou o administrador, pode mudá-las (erro do sistema EPERM). Abra o programa com a "
             "conta " + conta + ", ou peça a quem administra o computador que acerte as permissões de " + CaminhoNoShell(de.string()) + ".";
    }
    if (comeca("cannot create director")) return MensagemCriarPasta(de, err);
    if (comeca("cannot set permissions")) return MensagemErroArquivo("mudar as permissões de", de, err, true);
    if (comeca("cannot remove")) return MensagemErroArquivo("remover", de, err, true);
    if (feito.find("cannot open directory") != std::string_view::npos)
      return MensagemErroArquivo("abrir a pasta", de, err, false);
    return MensagemErroArquivo("usar", de.empty() ? fs->path2() : de, err, false);
  }
  if (const auto* io = dynamic_cast<const std::ios_base::failure*>(&falha)) {
    // A stream knows no path.
    const int err = ErroDoSistema(io->code());
    if (!err)
      return "Não foi possível ler ou gravar um arquivo. Verifique os arquivos e as pastas do programa e o disco, e "
             "tente de novo.";
    const Explicacao e = Explicar(err, "do arquivo", false);
    return "Não foi possível ler ou gravar um arquivo: " + e.causa + " (erro do sistema " + SystemErrorName(err) +
           "). " + e.fazer;
  }
  return falha.what();
}

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace base
