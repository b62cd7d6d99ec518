#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string_view>

#include "app/db/backends.h"
#include "app/db/pasta_de_dados.h"
#include "base/files.h"
#include "base/pastas.h"

namespace db {
namespace {

// The files SQLite makes beside a database, by the suffix of their names, and what
// each is to the user.
struct AoLado {
  const char* sufixo;
  const char* o_que;
};
constexpr AoLado kAoLado[] = {
    {"-journal", "do diário das alterações"},
    {"-wal", "do registro de gravações (WAL)"},
    {"-shm", "da memória compartilhada do registro de gravações (WAL)"},
};

// The name SQLite gives the super-journal of a transaction over several databases:
// the main database's, then "-mj" and nine hexadecimal digits, the third from last
// a 9 ("-mj%06X9%02X").
bool SufixoDeSuperDiario(std::string_view resto) {
  if (resto.size() != 12 || !resto.starts_with("-mj") || resto[9] != '9') return false;
  return std::all_of(resto.begin() + 3, resto.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The databases this process opened through the guard (the main ones and those a
// statement attached), by the full name SQLite keeps for them. SQLite opens, writes
// and removes nothing but them, the names it makes after them, and, in their
// folders, the super-journals of a write to several databases and those databases'
// journals, which it reads to tell whether such a write is to be undone: a
// super-journal is named after the write's main database, which may be one this
// process has not opened yet (the ERP's, when its own tool wrote both). A name read
// from a file (the super-journal a journal's trailer names, the journals a
// super-journal lists) that is none of these is no file of a database's, whoever
// wrote it there.
std::mutex g_bancos_mutex;
std::set<std::string, std::less<>> g_bancos;

void LembrarBanco(const char* nome) {
  const std::lock_guard<std::mutex> trava(g_bancos_mutex);
  g_bancos.emplace(nome);
}

bool BancoAberto(std::string_view nome) {
  const std::lock_guard<std::mutex> trava(g_bancos_mutex);
  return g_bancos.find(nome) != g_bancos.end();
}

std::string_view PastaDoNome(std::string_view nome) {
  const std::size_t barra = nome.rfind('/');
  return barra == std::string_view::npos ? "." : barra == 0 ? "/" : nome.substr(0, barra);
}

// Whether the folder, written as SQLite writes it (no "//", no "..", no link left),
// holds a database the process opened.
bool PastaDeBanco(std::string_view pasta) {
  const std::lock_guard<std::mutex> trava(g_bancos_mutex);
  return std::any_of(g_bancos.begin(), g_bancos.end(),
                     [pasta](const std::string& banco) { return PastaDoNome(banco) == pasta; });
}

// What a name is to the databases the process opened: one of them, a file SQLite
// makes beside one of them, or, in the folder of one of them, a super-journal or
// another database's journal.
enum class NomeDoBanco { Nenhum, Banco, AoLado, Diario, SuperDiario };

NomeDoBanco ClassificarNome(std::string_view nome) {
  if (BancoAberto(nome)) return NomeDoBanco::Banco;
  for (const AoLado& lado : kAoLado) {
    const std::string_view sufixo(lado.sufixo);
    if (nome.ends_with(sufixo) && BancoAberto(nome.substr(0, nome.size() - sufixo.size()))) return NomeDoBanco::AoLado;
  }
  const std::size_t barra = nome.rfind('/');
  if (barra == std::string_view::npos) return NomeDoBanco::Nenhum;
  const std::string_view ultimo = nome.substr(barra + 1);
  const bool super = ultimo.size() > 12 && SufixoDeSuperDiario(ultimo.substr(ultimo.size() - 12));
  const bool diario = ultimo.size() > 8 && ultimo.ends_with("-journal");
  if (!(super || diario) || !PastaDeBanco(PastaDoNome(nome))) return NomeDoBanco::Nenhum;
  return super ? NomeDoBanco::SuperDiario : NomeDoBanco::Diario;
}

// Whether the other names of the regular file `st`, found at `nome`, put no one at
// risk: every account that may make a name in its folder (root; the folder's owner,
// but for this account itself; its group when the group writes there; everyone
// when everyone does) could already write the file. Whoever put it there gains
// nothing from this account's writes to it then. A hard-link backup of the data folder
// (cp -al, a snapshot tool) leaves the database, its journal and the ERP's database
// so: the shop's group writes them and the folder. A hard link to a file those
// accounts could not write (another account's, root's) is not.
bool OutrosNomesInofensivos(const std::string& nome, const struct stat& st) {
  struct stat pasta {};
  if (::stat(std::string(PastaDoNome(nome)).c_str(), &pasta) != 0) return false;
  if (st.st_mode & S_IWOTH) return true;
  if (pasta.st_mode & S_IWOTH) return false;
  if ((pasta.st_mode & S_IWGRP) && !(st.st_gid == pasta.st_gid && (st.st_mode & S_IWGRP))) return false;
  const uid_t dono = pasta.st_uid;
  if (dono == 0 || dono == ::geteuid()) return true;
  if (dono == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  return (st.st_mode & S_IWGRP) && base::NaPartilha(dono, st) == true;
}

// What SQLite is not to use as its database or as a file beside it: anything but a
// regular file (a FIFO holds an open or a read for good, a link leads the reads and
// writes elsewhere), or a file that has other names too where they put someone at
// risk: another account's file linked there, which this account would write.
bool Recusado(const std::string& nome, const struct stat& st) {
  return !S_ISREG(st.st_mode) || (st.st_nlink > 1 && !OutrosNomesInofensivos(nome, st));
}

std::string Descrito(const std::string& nome, const struct stat& st) {
  const std::string tipo =
      S_ISREG(st.st_mode) ? std::string("um arquivo com outros nomes (links físicos)") : base::TipoDoArquivo(st.st_mode);
  return base::CaminhoNoShell(nome) + " é " + tipo + " (" + base::DonoEDireitos(st) + ")";
}

// A name as SQLite names its files: its folder without links, then the name.
std::string NomeCompleto(const std::string& nome) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path caminho = fs::absolute(nome, ec);
  if (ec) return nome;
  const fs::path pasta = fs::weakly_canonical(caminho.parent_path(), ec);
  return ec ? caminho.string() : (pasta / caminho.filename()).string();
}

// Why the guard refused what it refused.
enum class Motivo {
  Arquivo,             // what stands at `nome`, as `st` describes it
  SuperDiarioForjado,  // the journal `nome` (`st`) names as its super-journal `super`, which is none
  NomeLido,            // `nome`, read from a journal or a super-journal, is no file of the databases'
};
// What the guard last refused on this thread, as it found it on what it opened: by
// the time the failure is told, something else may stand at the name. It goes at the
// next open that passes, so a refusal SQLite got over is not told for a later failure.
struct Recusa {
  std::string nome;  // as NomeCompleto gives it; as read, when read from a file
  struct stat st {};
  Motivo motivo = Motivo::Arquivo;
  std::string super;
};
thread_local std::optional<Recusa> g_recusa;

// The database and the files beside it, opened by SQLite (its own, and its ODBC
// driver's, the same library) through the system calls of its Unix VFS, which are
// these. Every open of them cannot wait (O_NONBLOCK: a FIFO opens at once, as does a
// file another account holds a lease on), follows no link, and is refused, on what it
// opened, when Recusado says so: whatever was swapped in before, the descriptor is
// what SQLite gets. A file is removed only when it is one of a database's own names,
// or the temporary file the same thread has just made.
using AbrirDoSistema = int (*)(const char*, int, int);
using MudarDonoDoSistema = int (*)(int, uid_t, gid_t);
using MudarDireitosDoSistema = int (*)(int, mode_t);
using ApagarDoSistema = int (*)(const char*);
AbrirDoSistema g_abrir = nullptr;
MudarDonoDoSistema g_mudar_dono = nullptr;
MudarDireitosDoSistema g_mudar_direitos = nullptr;
ApagarDoSistema g_apagar = nullptr;

// While SQLite opens one of its files through the VFS (the database, a journal, a
// WAL, a temporary file) on this thread; the WAL's shared memory it opens elsewhere,
// by a name ending in "-shm". Its other opens (a folder to sync it, /dev/urandom,
// /dev/null) are neither.
thread_local int g_abrindo_arquivo_do_banco = 0;
// The file the last open on this thread made, and its name: the one SQLite, run as
// root, may give to the database's owner, or set the rights of, and remove (a
// temporary file goes as soon as it is open); another one stays as it was.
thread_local std::optional<std::pair<dev_t, ino_t>> g_feito;
thread_local std::string g_nome_do_feito;

bool DoBanco(const char* nome) {
  const std::string_view n(nome);
  return (g_abrindo_arquivo_do_banco > 0 && n != "/dev/null") || n.ends_with("-shm");
}

int AbrirSemEsperar(const char* nome, int flags, int modo) {
  g_feito.reset();
  g_nome_do_feito.clear();
  const bool do_banco = DoBanco(nome);
  const int sempre = O_NONBLOCK | (do_banco ? O_NOFOLLOW : 0);
  int fd = -1;
  bool fez = false;
  if (do_banco && (flags & O_CREAT) && !(flags & O_EXCL)) {
    // Made here, or opened as it is: told apart, so only what was made here is given.
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
      fd = g_abrir(nome, flags | O_EXCL | sempre, modo);
      if (fd >= 0) {
        fez = true;
        break;
      }
      if (errno != EEXIST) break;
      fd = g_abrir(nome, (flags & ~O_CREAT) | sempre, modo);
      if (fd >= 0 || errno != ENOENT) break;
    }
  } else {
    fd = g_abrir(nome, flags | sempre, modo);
    fez = fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL);
  }
  // A refusal is told to SQLite as a folder at the name: SQLite then tries no other
  // way to open it (for reading only, by the name again, which may by then hold
  // another thing) and fails the open.
  struct stat st {};
  if (fd < 0) {
    const int erro = errno;
    const bool link = erro == ELOOP && do_banco && ::lstat(nome, &st) == 0 && S_ISLNK(st.st_mode);
    if (link) g_recusa = Recusa{NomeCompleto(nome), st, Motivo::Arquivo, {}};
    errno = link ? EISDIR : erro;
    return -1;
  }
  const bool visto = ::fstat(fd, &st) == 0;
  if (!visto || (do_banco ? Recusado(nome, st) : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    if (visto) g_recusa = Recusa{NomeCompleto(nome), st, Motivo::Arquivo, {}};
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fez) {
    g_feito = std::make_pair(st.st_dev, st.st_ino);
    g_nome_do_feito = nome;
  }
  if (do_banco) g_recusa.reset();
  return fd;
}

bool FeitoAgora(int fd) {
  struct stat st {};
  return g_feito && ::fstat(fd, &st) == 0 && st.st_dev == g_feito->first && st.st_ino == g_feito->second;
}

int MudarDonoDoFeito(int fd, uid_t dono, gid_t grupo) { return FeitoAgora(fd) ? g_mudar_dono(fd, dono, grupo) : 0; }

int MudarDireitosDoSeu(int fd, mode_t modo) {
  struct stat st {};
  if (FeitoAgora(fd) || (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())) return g_mudar_direitos(fd, modo);
  return 0;
}

// A journal or a WAL whose name goes may have other names too (a copy of the data
// folder made with hard links is the same file under a second name): emptied first,
// it is, under every name left, no journal and no WAL at all, so SQLite, opening the
// database through another of those names, rolls no stale page into the file they
// share. The WAL's shared memory is rebuilt from the WAL, and other connections may
// have it mapped: it is removed as it is. So is a file whose other names are not the
// shop's to write (Recusado), which is not this account's to empty.
void EsvaziarOutrosNomes(const char* nome) {
  if (std::string_view(nome).ends_with("-shm")) return;
  const int fd = g_abrir(nome, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1 && !Recusado(nome, st) &&
      ::ftruncate(fd, 0) == 0)
    ::fsync(fd);
  ::close(fd);
}

// SQLite removes a journal, a WAL and its shared memory, a super-journal, and a
// temporary file it has just made; nothing else is removed, whatever name reaches it,
// and SQLite is told so (its delete fails) rather than that it was done.
int ApagarSoDoBanco(const char* nome) {
  if (!g_nome_do_feito.empty() && g_nome_do_feito == nome) return g_apagar(nome);
  const NomeDoBanco nomeado = ClassificarNome(nome);
  if (nomeado != NomeDoBanco::AoLado && nomeado != NomeDoBanco::SuperDiario) {
    g_recusa = Recusa{nome, {}, Motivo::NomeLido, {}};
    errno = EPERM;
    return -1;
  }
  EsvaziarOutrosNomes(nome);
  return g_apagar(nome);
}

// The default VFS, which the guard hands every call on to.
sqlite3_vfs* g_vfs_do_sistema = nullptr;
sqlite3_vfs g_vfs_guardado;

// The super-journal a hot journal names in its trailer, read as SQLite reads it when
// it rolls the journal back: the name, its length and the sum of its bytes, then the
// journal's magic number, at the journal's end. Nothing when the journal is not hot
// (its first byte zero) or names none.
std::optional<std::string> SuperDiarioDoDiario(sqlite3_file* arquivo) {
  static constexpr unsigned char kMagico[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  const sqlite3_io_methods& io = *arquivo->pMethods;
  sqlite3_int64 tamanho = 0;
  unsigned char primeiro = 0, fim[16] = {};
  if (io.xFileSize(arquivo, &tamanho) != SQLITE_OK || tamanho < 16 || io.xRead(arquivo, &primeiro, 1, 0) != SQLITE_OK ||
      primeiro == 0 || io.xRead(arquivo, fim, 16, tamanho - 16) != SQLITE_OK ||
      std::memcmp(fim + 8, kMagico, 8) != 0)
    return std::nullopt;
  const auto inteiro = [&fim](int de) {
    return (std::uint32_t{fim[de]} << 24) | (std::uint32_t{fim[de + 1]} << 16) | (std::uint32_t{fim[de + 2]} << 8) |
           std::uint32_t{fim[de + 3]};
  };
  const std::uint32_t tamanho_do_nome = inteiro(0);
  std::uint32_t soma = inteiro(4);
  if (tamanho_do_nome == 0 || tamanho_do_nome > tamanho - 16 ||
      tamanho_do_nome > static_cast<std::uint32_t>(g_vfs_do_sistema->mxPathname))
    return std::nullopt;
  std::string nome(tamanho_do_nome, '\0');
  if (io.xRead(arquivo, nome.data(), static_cast<int>(tamanho_do_nome), tamanho - 16 - tamanho_do_nome) != SQLITE_OK)
    return std::nullopt;
  for (const char c : nome) soma -= static_cast<std::uint32_t>(static_cast<signed char>(c));
  if (soma != 0) return std::nullopt;
  nome.resize(std::strlen(nome.c_str()));
  if (nome.empty()) return std::nullopt;
  return nome;
}

int AbrirGuardado(sqlite3_vfs*, const char* nome, sqlite3_file* arquivo, int flags, int* saida) {
  // A database's journal and WAL are opened only under the names SQLite makes after
  // it. A super-journal, and the journals it lists (which SQLite opens as one too, to
  // read whether they still name it), only under a super-journal's name or a
  // journal's, in a database's folder: never a WAL, its shared memory or a database.
  if (nome && (flags & (SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL))) {
    const NomeDoBanco nomeado = ClassificarNome(nome);
    const bool aceito = (flags & SQLITE_OPEN_SUPER_JOURNAL)
                            ? nomeado == NomeDoBanco::SuperDiario || nomeado == NomeDoBanco::Diario ||
                                  (nomeado == NomeDoBanco::AoLado && std::string_view(nome).ends_with("-journal"))
                            : nomeado == NomeDoBanco::AoLado;
    if (!aceito) {
      g_recusa = Recusa{nome, {}, Motivo::NomeLido, {}};
      arquivo->pMethods = nullptr;
      return SQLITE_CANTOPEN;
    }
  }
  ++g_abrindo_arquivo_do_banco;
  const int rc = g_vfs_do_sistema->xOpen(g_vfs_do_sistema, nome, arquivo, flags, saida);
  --g_abrindo_arquivo_do_banco;
  if (rc != SQLITE_OK || !nome) return rc;
  if (flags & SQLITE_OPEN_MAIN_DB) LembrarBanco(nome);
  // A hot journal is rolled back only when the super-journal it names, if any, is
  // one: SQLite would take whatever file it names for one, read it, and remove it.
  if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
    const std::optional<std::string> super = SuperDiarioDoDiario(arquivo);
    if (super && ClassificarNome(*super) != NomeDoBanco::SuperDiario) {
      struct stat st {};
      ::lstat(nome, &st);
      g_recusa = Recusa{NomeCompleto(nome), st, Motivo::SuperDiarioForjado, *super};
      arquivo->pMethods->xClose(arquivo);
      arquivo->pMethods = nullptr;
      return SQLITE_CANTOPEN;
    }
  }
  return rc;
}

// What SQLite asks of a file it names: the truth. A super-journal or a journal in a
// database's folder is there when anything stands at its name, without following a
// link (an empty file, as SQLite takes it, is not): what SQLite may not open there (a
// link, a folder, a FIFO) is then refused at its open, never taken as gone, as SQLite
// takes the super-journal of a write already committed and so keeps a journal from
// being rolled back. A name read from a file that is no file of the databases' is
// refused, neither said to be there nor gone.
int ExisteGuardado(sqlite3_vfs*, const char* nome, int flags, int* saida) {
  if (flags == SQLITE_ACCESS_EXISTS && nome) {
    switch (ClassificarNome(nome)) {
      case NomeDoBanco::Banco:
      case NomeDoBanco::AoLado:
        break;
      case NomeDoBanco::Diario:
      case NomeDoBanco::SuperDiario: {
        struct stat st {};
        if (::lstat(nome, &st) != 0) {
          *saida = 0;
          return errno == ENOENT || errno == ENOTDIR ? SQLITE_OK : SQLITE_IOERR_ACCESS;
        }
        *saida = !S_ISREG(st.st_mode) || st.st_size > 0;
        return SQLITE_OK;
      }
      case NomeDoBanco::Nenhum:
        g_recusa = Recusa{nome, {}, Motivo::NomeLido, {}};
        *saida = 0;
        return SQLITE_CANTOPEN;
    }
  }
  return g_vfs_do_sistema->xAccess(g_vfs_do_sistema, nome, flags, saida);
}

// The full name SQLite keeps for a database it opens: the folders on its way resolved
// as the system's VFS resolves them, the last name kept as given. SQLite then opens
// that very name, which the guard opens without following a link, never the file a
// link there pointed at while the name was being resolved.
int NomeSemSeguirOUltimo(sqlite3_vfs*, const char* nome, int tamanho, char* saida) {
  const std::string_view n(nome);
  const std::size_t barra = n.rfind('/');
  const std::string_view ultimo = barra == std::string_view::npos ? n : n.substr(barra + 1);
  if (ultimo.empty() || ultimo == "." || ultimo == "..")
    return g_vfs_do_sistema->xFullPathname(g_vfs_do_sistema, nome, tamanho, saida);
  const std::string pasta = barra == std::string_view::npos ? "." : barra == 0 ? "/" : std::string(n.substr(0, barra));
  const int rc = g_vfs_do_sistema->xFullPathname(g_vfs_do_sistema, pasta.c_str(), tamanho, saida);
  if (rc != SQLITE_OK && rc != SQLITE_OK_SYMLINK) return rc;
  std::size_t usado = std::strlen(saida);
  const bool barra_final = usado > 0 && saida[usado - 1] == '/';
  if (usado + (barra_final ? 0 : 1) + ultimo.size() + 1 > static_cast<std::size_t>(tamanho)) return SQLITE_CANTOPEN;
  if (!barra_final) saida[usado++] = '/';
  std::memcpy(saida + usado, ultimo.data(), ultimo.size());
  saida[usado + ultimo.size()] = '\0';
  return rc;
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(ConnectionParams params) : FParams(std::move(params)) {}
  ~SqliteConnection() override { Disconnect(); }

  Backend GetBackend() const override { return Backend::SQLite; }
  // A database file that another one replaced after it was opened (a restore renames a
  // copy over it) is not the database any more: what would be written to it is lost
  // with it, and SQLite refuses every write there. Outside a transaction the next
  // operation connects again, to the file at the name; inside one, the transaction's
  // statements keep to the file it began on, and its first write is refused.
  bool Connected() override { return FDb != nullptr && (InTransaction() || !Substituido()); }
  const Dialect& GetDialect() const override { return SqliteDialect(); }

  void Disconnect() override {
    for (auto& cached : FCache) sqlite3_finalize(cached.second);
    FCache.clear();
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
  }

 protected:
  const ConnectionParams& Params() const override { return FParams; }
  void DoConnect() override {
    Disconnect();
    if (auto recusa = RecusaDoSqlite(FParams.file)) throw EDatabaseError(*recusa, kSqlStateConnectFailed);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (FParams.create_if_missing) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(FParams.file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      if ((rc & 0xFF) == SQLITE_CANTOPEN) {
        const std::optional<std::string> recusa = RecusaDoSqlite(FParams.file, true);
        throw EDatabaseError(recusa ? *recusa : SqliteOpenFailureMessage(FParams, message), kSqlStateConnectFailed);
      }
      throw EDatabaseError(ConnectFailureMessage(FParams, message), kSqlStateConnectFailed);
    }
    // A statement that meets another connection's lock waits for it, up to the bound.
    sqlite3_busy_timeout(db, static_cast<int>(std::min<std::int64_t>(FParams.lock_timeout.count(), INT32_MAX)));
    FDb = db;
  }

  void DoStartTransaction() override { Run({"begin immediate", {}}, nullptr); }
  void DoCommit() override { Run({"commit", {}}, nullptr); }
  void DoRollback() override {
    if (FDb && !sqlite3_get_autocommit(FDb)) Run({"rollback", {}}, nullptr);
  }

  [[noreturn]] void Fail() const {
    const int code = sqlite3_errcode(FDb) & 0xFF;
    if (code == SQLITE_BUSY) throw BusyError(FParams, sqlite3_errmsg(FDb));
    if (sqlite3_extended_errcode(FDb) == SQLITE_READONLY_DBMOVED || (code == SQLITE_READONLY && Substituido()))
      throw DatabaseReplacedError(FParams, sqlite3_errmsg(FDb));
    if (code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN)
      throw SqliteWriteRefusedError(FParams, sqlite3_errmsg(FDb));
    if (const auto storage = SqliteStorageFailure(code)) throw StorageError(FParams, *storage, sqlite3_errmsg(FDb));
    throw EDatabaseError(sqlite3_errmsg(FDb));
  }

  void Bind(sqlite3_stmt* stmt, int index, const Value& v) const {
    int rc = SQLITE_OK;
    switch (v.kind) {
      case Value::Kind::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
      case Value::Kind::Integer:
        rc = sqlite3_bind_int64(stmt, index, v.integer);
        break;
      case Value::Kind::Float:
        rc = sqlite3_bind_double(stmt, index, v.number);
        break;
      case Value::Kind::DateTime: {
        const std::string text = DateTimeToSqlText(v.number);
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
      }
      case Value::Kind::Text:
        rc = sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
      case Value::Kind::Blob:
        rc = sqlite3_bind_blob(stmt, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) Fail();
  }

  static Value Cell(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
      case SQLITE_INTEGER:
        return Value::Int(sqlite3_column_int64(stmt, col));
      case SQLITE_FLOAT:
        return Value::Real(sqlite3_column_double(stmt, col));
      case SQLITE_NULL:
        return Value{};
      case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        Value v{Value::Kind::Blob, 0, 0, std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))};
        return v;
      }
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return Value::Str(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))));
      }
    }
  }

  // Runs every statement of the text in turn, taking the parameters in order; the
  // rows of each statement that returns columns go to `rows`. A text of one
  // statement is prepared once and kept, since the same statements come again and
  // again (one per note of an export).
  std::int64_t Run(const Statement& statement, RowSink* rows) override {
    std::size_t next_param = 0;
    std::int64_t changes = -1;
    if (sqlite3_stmt* kept = Take(statement.sql)) {
      const Prepared prepared(kept, [this, &statement](sqlite3_stmt* stmt) { Keep(statement.sql, stmt); });
      Step(kept, statement, next_param, changes, rows);
      return changes;
    }
    const char* tail = statement.sql.c_str();
    bool first = true;
    while (tail && *tail) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v2(FDb, tail, -1, &raw, &tail) != SQLITE_OK) Fail();
      if (!raw) break;  // only blanks or comments were left
      const bool whole = first && OnlyBlanks(tail);
      first = false;
      const Prepared prepared(raw, [this, &statement, whole](sqlite3_stmt* stmt) {
        if (whole)
          Keep(statement.sql, stmt);
        else
          sqlite3_finalize(stmt);
      });
      Step(raw, statement, next_param, changes, rows);
    }
    return changes;
  }

 private:
  // Hands a statement back when its run ends, also by a failure.
  class Prepared {
   public:
    Prepared(sqlite3_stmt* stmt, std::function<void(sqlite3_stmt*)> release)
        : FStmt(stmt), FRelease(std::move(release)) {}
    ~Prepared() { FRelease(FStmt); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

   private:
    sqlite3_stmt* FStmt;
    std::function<void(sqlite3_stmt*)> FRelease;
  };

  static bool OnlyBlanks(const char* text) {
    for (; *text; ++text)
      if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';') return false;
    return true;
  }

  void Step(sqlite3_stmt* raw, const Statement& statement, std::size_t& next_param, std::int64_t& changes,
            RowSink* rows) {
    const int count = sqlite3_bind_parameter_count(raw);
    for (int i = 1; i <= count; ++i) {
      if (next_param >= statement.params.size()) throw EDatabaseError("Statement has more parameters than values");
      Bind(raw, i, statement.params[next_param++]);
    }
    const int columns = sqlite3_column_count(raw);
    if (columns == 0 || !rows) {
      int rc;
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) Fail();
      if (columns == 0) changes = sqlite3_changes64(FDb);
      return;
    }
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(raw, c));
    rows->Columns(std::move(names));
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(Cell(raw, c));
      rows->Row(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail();
  }

  // The kept statement of the text, taken out of the cache; null when there is none.
  sqlite3_stmt* Take(const std::string& sql) {
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
      if (it->first == sql) {
        sqlite3_stmt* stmt = it->second;
        FCache.erase(it);
        return stmt;
      }
    return nullptr;
  }

  // Puts a statement back, reset, as the most recent; the oldest goes when the cache is full.
  void Keep(const std::string& sql, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    FCache.emplace_front(sql, stmt);
    if (FCache.size() > kCacheSize) {
      sqlite3_finalize(FCache.back().second);
      FCache.pop_back();
    }
  }

  // Whether the file at the database's name is no longer the one open: replaced, or
  // removed.
  bool Substituido() const {
    int movido = 0;
    return FDb && sqlite3_file_control(FDb, "main", SQLITE_FCNTL_HAS_MOVED, &movido) == SQLITE_OK && movido != 0;
  }

  static constexpr std::size_t kCacheSize = 32;
  std::list<std::pair<std::string, sqlite3_stmt*>> FCache;
  ConnectionParams FParams;
  sqlite3* FDb = nullptr;
};

}  // namespace

namespace {

// What a regular file at a database's name holds, by its first bytes.
enum class Conteudo { Banco, Diario, Wal, Outro, Ilegivel };

Conteudo ConteudoDe(const std::string& nome, const struct stat& visto) {
  const int fd = ::open(nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Conteudo::Ilegivel;
  struct stat st {};
  unsigned char inicio[16] = {};
  const bool mesmo = ::fstat(fd, &st) == 0 && st.st_dev == visto.st_dev && st.st_ino == visto.st_ino;
  const ssize_t lidos = mesmo ? ::pread(fd, inicio, sizeof inicio, 0) : -1;
  ::close(fd);
  if (lidos < 0) return Conteudo::Ilegivel;
  static constexpr unsigned char kBanco[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                               'o', 'r', 'm', 'a', 't', ' ', '3', 0};
  static constexpr unsigned char kDiario[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  if (lidos == 16 && std::memcmp(inicio, kBanco, 16) == 0) return Conteudo::Banco;
  if (lidos >= 8 && std::memcmp(inicio, kDiario, 8) == 0) return Conteudo::Diario;
  if (lidos >= 4 && inicio[0] == 0x37 && inicio[1] == 0x7f && inicio[2] == 0x06 && (inicio[3] & 0xfe) == 0x82)
    return Conteudo::Wal;
  return Conteudo::Outro;
}

// The refusal of `nome`, as `st` describes it, told for the database `banco`, with
// what to do. The advice never removes, moves or replaces what may hold the
// database's rows (the database, its journal, its WAL): what holds no data (a link, a
// FIFO) or is another file's other name (its data stays in the others) is removed;
// what holds the database's data keeps it, in a copy of one name put in its place
// while no program has it open.
std::string TextoDaRecusa(const std::string& banco, const std::string& nome, const struct stat& st) {
  const bool e_o_banco = NomeCompleto(nome) == NomeCompleto(banco);
  const AoLado* lado = nullptr;
  for (const AoLado& cada : kAoLado)
    if (!e_o_banco && nome.ends_with(cada.sufixo)) lado = &cada;
  const std::string onde = e_o_banco ? std::string("no nome do banco de dados")
                           : lado    ? std::string("no nome ") + lado->o_que + " que o banco cria ao lado dele"
                                     : std::string("num nome que o banco usa ao lado dele");
  const std::string citado = base::CaminhoNoShell(nome);
  const std::string inicio = "O programa não abre o banco de dados " + base::CaminhoNoShell(banco) + ": " +
                             Descrito(nome, st) + ", " +
                             onde + ", na pasta dele, onde outras contas podem pôr nomes. ";
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::string alvo = std::filesystem::read_symlink(nome, ec).string();
    const std::string leva = ec ? std::string() : " (para " + base::CaminhoNoShell(alvo) + ")";
    if (e_o_banco)
      return inicio + "O programa não segue esse link" + leva +
             ": ele faria o programa ler e gravar onde outra conta quisesse. Se o banco de dados é o arquivo a que o "
             "link leva, ponha o caminho desse arquivo nas configurações no lugar do link (só o dono da pasta do "
             "programa ou root trocam as configurações); senão, apague o link (o arquivo a que ele leva fica onde "
             "está) e ponha nesse lugar o banco de dados. Depois, tente de novo.";
    return inicio + "O programa não segue esse link" + leva +
           ": ele faria o programa ler e gravar onde outra conta quisesse. O link não guarda nada do banco: apague-o "
           "(o arquivo a que ele leva fica onde está), como root ou como uma conta que grava na pasta dele, com este "
           "comando:\nrm " + citado + "\ne tente de novo.";
  }
  if (S_ISDIR(st.st_mode))
    return inicio + "Uma pasta não é um arquivo que o banco possa usar. Mova essa pasta, com o que ela guarda, para "
                    "outro lugar" + std::string(e_o_banco ? " e ponha nesse lugar o banco de dados" : "") +
           "; depois, tente de novo.";
  if (!S_ISREG(st.st_mode))
    return inicio +
           "Abri-lo faria o programa esperar para sempre, ou ler e gravar o que não é um arquivo. Ele não guarda "
           "dados: apague-o, como root ou como uma conta que grava na pasta dele, com este comando:\nrm " + citado +
           "\n" + std::string(e_o_banco ? "ponha nesse lugar o banco de dados " : "") + "e tente de novo.";
  // A file of several names that the accounts that may put names in its folder could
  // not write themselves.
  const std::string perigo =
      "As contas que põem nomes na pasta dele não podem gravar esse arquivo, e gravá-lo por esse nome seria gravar "
      "para elas um arquivo que não é delas. ";
  const Conteudo conteudo = ConteudoDe(nome, st);
  const Conteudo esperado = e_o_banco                                        ? Conteudo::Banco
                            : lado && std::string_view(lado->sufixo) == "-journal" ? Conteudo::Diario
                            : lado && std::string_view(lado->sufixo) == "-wal"     ? Conteudo::Wal
                                                                                   : Conteudo::Outro;
  const bool memoria = lado && std::string_view(lado->sufixo) == "-shm";
  if (conteudo == Conteudo::Ilegivel)
    return inicio + perigo +
           "Esta conta não pode lê-lo para dizer o que ele guarda: peça a quem administra o computador que abra o "
           "programa como root, que diz o que fazer com ele sem perder nada.";
  if (memoria || conteudo != esperado) {
    const std::string o_que = memoria ? "Ele só guarda o que o banco refaz a partir do registro de gravações (WAL), "
                                        "e seus dados continuam nos outros nomes dele"
                                      : "Ele não guarda dados do banco, e seus dados continuam nos outros nomes dele";
    return inicio + perigo + o_que +
           ": com o programa fechado em todas as contas, apague esse nome, como root ou como uma conta que grava na "
           "pasta dele, com este comando:\nrm " + citado + "\ne tente de novo.";
  }
  const std::string copia = base::CaminhoNoShell(nome + ".copia");
  return inicio + perigo +
         "Ele guarda dados do banco, que não podem se perder: com o programa fechado em todas as contas, como root, " +
         RodeOsComandos({"cp -p " + citado + " " + copia, "mv " + copia + " " + citado},
                        ", que põem nesse lugar uma cópia dele de um nome só, com tudo o que ele guarda, o mesmo dono e "
                        "as mesmas permissões (os outros nomes ficam com o arquivo de antes)") +
         "e tente de novo.";
}

// A name SQLite read from a file beside the database that is no file of the
// databases', refused for `banco`. Nothing was rolled back or removed by it; the file
// that named it was not written by SQLite so, and no command here could tell a forged
// one from what undoes a write: what to do is a person's call.
std::string TextoDoNomeLido(const std::string& banco, const Recusa& recusa) {
  const std::string inicio = "O programa não abre o banco de dados " + base::CaminhoNoShell(banco) + ": ";
  const std::string fim =
      " O programa não desfez nem apagou nada por ele. Peça a quem administra o computador que examine os arquivos ao "
      "lado do banco antes de abrir o programa de novo, sem apagar nenhum deles: o diário pode guardar o que desfaz "
      "uma gravação que não terminou.";
  if (recusa.motivo == Motivo::SuperDiarioForjado)
    return inicio + "o diário das alterações " + base::CaminhoNoShell(recusa.nome) + " (" +
           base::DonoEDireitos(recusa.st) +
           "), de uma gravação que não terminou, diz que ela fazia parte de uma gravação em vários bancos registrada "
           "em " + base::CaminhoNoShell(recusa.super) +
           ", mas esse não é um nome que o SQLite dê a esse registro (o super-diário), na pasta de um dos bancos: o "
           "SQLite leria esse arquivo e o apagaria. Esse diário não foi escrito assim pelo SQLite." + fim;
  return inicio + "o SQLite leu, num diário ou num super-diário ao lado dele, o nome " +
         base::CaminhoNoShell(recusa.nome) +
         " como o de um arquivo do banco, mas esse não é o nome de um arquivo que o SQLite faça na pasta de um dos "
         "bancos: o programa não deixa o SQLite abri-lo nem apagá-lo." + fim;
}

}  // namespace

std::optional<std::string> RecusaDoSqlite(const std::string& banco, bool ao_falhar) {
  // Told with this failure or never.
  std::optional<Recusa> anotada;
  if (ao_falhar) anotada.swap(g_recusa);
  if (banco.empty()) return std::nullopt;
  struct stat st {};
  if (::lstat(banco.c_str(), &st) == 0 && Recusado(banco, st)) return TextoDaRecusa(banco, banco, st);
  for (const AoLado& lado : kAoLado) {
    const std::string nome = banco + lado.sufixo;
    if (::lstat(nome.c_str(), &st) == 0 && Recusado(nome, st)) return TextoDaRecusa(banco, nome, st);
  }
  if (!anotada) return std::nullopt;
  if (anotada->motivo != Motivo::Arquivo) return TextoDoNomeLido(banco, *anotada);
  return TextoDaRecusa(banco, anotada->nome, anotada->st);
}

std::optional<std::string> FaltaNaGuarda(const sqlite3_vfs& vfs) {
  std::string falta;
  if (vfs.iVersion < 3 || !vfs.xGetSystemCall || !vfs.xSetSystemCall)
    falta = "ela não deixa trocar as chamadas ao sistema com que abre e apaga arquivos";
  else
    for (const char* chamada : {"open", "fchown", "fchmod", "unlink"})
      if (!vfs.xGetSystemCall(const_cast<sqlite3_vfs*>(&vfs), chamada))
        falta += std::string(falta.empty() ? "ela não tem a chamada ao sistema \"" : ", nem \"") + chamada + "\"";
  if (falta.empty()) return std::nullopt;
  return "O programa não usa bancos de dados SQLite com a biblioteca do SQLite desta máquina (versão " +
         std::string(sqlite3_libversion()) + ", sistema de arquivos \"" + (vfs.zName ? vfs.zName : "") + "\"): " +
         falta +
         ". Sem isso, o programa não pode impedir que o SQLite espere para sempre num arquivo que outra conta pôs ao "
         "lado do banco, siga um link para outro lugar ou apague um arquivo que não é do banco. Instale a biblioteca "
         "do SQLite da distribuição (pacote libsqlite3-0) e abra o programa de novo.";
}

namespace {

// Why the guard could not be put in place; empty once it is.
std::string g_sem_guarda;

}  // namespace

void GuardarArquivosDoSqlite() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    if (sqlite3_initialize() != SQLITE_OK) {
      g_sem_guarda = "O programa não conseguiu iniciar a biblioteca do SQLite.";
      return;
    }
    g_vfs_do_sistema = sqlite3_vfs_find(nullptr);
    if (!g_vfs_do_sistema) {
      g_sem_guarda = "A biblioteca do SQLite desta máquina não tem um sistema de arquivos para abrir o banco.";
      return;
    }
    if (auto falta = FaltaNaGuarda(*g_vfs_do_sistema)) {
      g_sem_guarda = *falta;
      return;
    }
    sqlite3_vfs* unix = g_vfs_do_sistema;
    g_abrir = reinterpret_cast<AbrirDoSistema>(unix->xGetSystemCall(unix, "open"));
    g_mudar_dono = reinterpret_cast<MudarDonoDoSistema>(unix->xGetSystemCall(unix, "fchown"));
    g_mudar_direitos = reinterpret_cast<MudarDireitosDoSistema>(unix->xGetSystemCall(unix, "fchmod"));
    g_apagar = reinterpret_cast<ApagarDoSistema>(unix->xGetSystemCall(unix, "unlink"));
    unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(AbrirSemEsperar));
    unix->xSetSystemCall(unix, "fchown", reinterpret_cast<sqlite3_syscall_ptr>(MudarDonoDoFeito));
    unix->xSetSystemCall(unix, "fchmod", reinterpret_cast<sqlite3_syscall_ptr>(MudarDireitosDoSeu));
    unix->xSetSystemCall(unix, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(ApagarSoDoBanco));
    g_vfs_guardado = *g_vfs_do_sistema;
    g_vfs_guardado.pNext = nullptr;
    g_vfs_guardado.zName = "nfce-guardado";
    g_vfs_guardado.xOpen = AbrirGuardado;
    g_vfs_guardado.xAccess = ExisteGuardado;
    g_vfs_guardado.xFullPathname = NomeSemSeguirOUltimo;
    sqlite3_vfs_register(&g_vfs_guardado, 1);
  });
  if (!g_sem_guarda.empty()) throw EDatabaseError(g_sem_guarda, kSqlStateConnectFailed);
}

std::shared_ptr<Connection> CreateSqliteConnection(const ConnectionParams& params) {
  GuardarArquivosDoSqlite();
  return std::make_shared<SqliteConnection>(params);
}

}  // namespace db
