#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/db/database.h"
#include "app/db/backends.h"
#include "app/db/pasta_de_dados.h"
#include "base/format.h"
#include "base/pastas.h"
#include "base/peer_wait.h"
#include "base/text.h"

namespace db {
namespace {

bool IsPlainAscii(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '/' || c == '\\' || c == ':' || c == '@' || c == ',';
}

// Letters outside ASCII are plain too: they cannot end an attribute, and a path or
// password with "ç" must reach drivers that take no braces as typed.
bool IsPlainValue(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) { return IsPlainAscii(c) || static_cast<unsigned char>(c) >= 0x80; });
}

// Braces are the one quoting ODBC has; drivers such as the SQLite one do not
// understand them, so plain values, which cannot carry an attribute, stay bare.
std::string OdbcValue(std::string_view v, bool always_quote) {
  // The connection string goes to the driver as C text: a NUL would cut off the
  // attributes after it.
  if (v.find('\0') != std::string_view::npos) throw EDatabaseError("Invalid character in a connection parameter");
  if (!always_quote && IsPlainValue(v)) return std::string(v);
  std::string quoted = "{";
  quoted += base::ReplaceAll(v, "}", "}}");
  quoted += '}';
  return quoted;
}

// The database file as SQLite's driver is to open it. The driver takes a value up to
// the next ";" as it stands, braces and all, and one the driver manager hands it after
// a conversion (a driver named by its registered name) comes in the locale's 8-bit
// set: any path but a plain ASCII one goes as the URI of the file, which the driver
// has SQLite open, with every other byte written "%XX", so nothing in it ends the
// attribute, is converted on the way, or reads as the URI's query.
std::string SqliteOdbcDatabase(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) throw EDatabaseError("Invalid character in a connection parameter");
  // A plain "file:" would itself be taken for a URI.
  if (std::all_of(path.begin(), path.end(), IsPlainAscii) && !path.starts_with("file:")) return std::string(path);
  // "file:" then "//" opens the authority: an absolute path goes after an empty one.
  std::string uri = path.starts_with('/') ? "file://" : "file:";
  for (const char c : path) {
    const bool literal = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-' || c == '/';
    if (literal) {
      uri += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    uri += '%';
    uri += kHex[byte >> 4];
    uri += kHex[byte & 0xF];
  }
  return uri;
}

}  // namespace

bool IsSqliteOdbcDriver(std::string_view driver) { return base::ContainsText(driver, "sqlite"); }

namespace {

// FreeTDS registered by name, or its library (libtdsodbc.so).
bool IsFreeTdsDriver(std::string_view driver) { return base::ContainsText(driver, "tds"); }

}  // namespace

std::string OdbcConnectionString(const ConnectionParams& params) {
  std::string out = "Driver=" + OdbcValue(params.driver, true) + ";";
  const std::pair<const char*, const std::string*> attributes[] = {
      {"Server", &params.server}, {"Database", &params.database}, {"UID", &params.user}, {"PWD", &params.password}};
  const bool sqlite = IsSqliteOdbcDriver(params.driver);
  for (const auto& [key, value] : attributes)
    if (!value->empty())
      out += std::string(key) + "=" +
             (sqlite && value == &params.database ? SqliteOdbcDatabase(*value) : OdbcValue(*value, false)) + ";";
  // FreeTDS is held to the TDS version SQL Server speaks (7.4; an older server says
  // its own at the login, and FreeTDS follows it): left to try every version, it
  // falls back to Sybase's after a login that got no answer, and its attempt then
  // outlives every time-out it was given. What FreeTDS sends on the connection itself
  // (the start and the end of a transaction) has no statement to carry a time-out: it
  // takes the one its connection string gives, and drops the link as soon as it runs
  // out.
  if (IsFreeTdsDriver(params.driver))
    out += "TDS_Version=7.4;Timeout=" + std::to_string(WholeSeconds(params.query_timeout)) + ";";
  // SQLite's driver reads a statement's whole result into memory before it hands
  // over the first row unless it is told to step through the rows as they are asked
  // for (its StepAPI option). It still reads whole the result of a statement with
  // parameters, whatever its options: that much is the driver's.
  if (sqlite) out += "Timeout=" + std::to_string(params.lock_timeout.count()) + ";StepAPI=1;";
  return out;
}

namespace {

std::string DatabaseAndServer(const ConnectionParams& params);

}  // namespace

EDatabaseError LinkLostError(const ConnectionParams& params, bool task_held, const std::string& detail) {
  const char* const texto =
      task_held ? "A conexão com o banco de dados %s caiu durante a tarefa, e com ela a trava que impede outro caixa "
                  "de fazer a mesma tarefa ao mesmo tempo. A tarefa foi encerrada sem gravar mais nada. Verifique o "
                  "servidor e a rede e execute a tarefa de novo.%s"
                : "A conexão com o banco de dados %s caiu durante a operação, antes da resposta do servidor (o "
                  "servidor encerrou a conexão, ou a rede até ele foi interrompida). Verifique o servidor e a rede e "
                  "tente de novo.%s";
  return EDatabaseError(
      base::Format(texto, {DatabaseAndServer(params), detail.empty() ? std::string() : " (" + detail + ")"}),
      kSqlStateLinkFailure);
}

std::chrono::milliseconds CancelGrace(std::chrono::milliseconds bound) {
  return std::clamp<std::chrono::milliseconds>(bound / 20, std::chrono::seconds(1), std::chrono::seconds(15));
}

base::PeerWaitBound Connection::StatementWait() const {
  const ConnectionParams& params = Params();
  // SQLite's waits are on other programs' locks: a statement that works is not bound.
  if (params.backend == Backend::SQLite || IsSqliteOdbcDriver(params.driver)) return {.busy = params.lock_timeout};
  // A server silent for the bound is asked to cancel the statement; one that does not
  // answer that either within the grace is let go of.
  return {.silence = params.query_timeout + CancelGrace(params.query_timeout)};
}

const std::string& Connection::PeerName() {
  if (FPeerName.empty()) FPeerName = "o banco de dados " + DatabaseAndServer(Params());
  return FPeerName;
}

void Connection::Connect() {
  // A new session would not own what the lost one held: the task goes no further.
  if (FSessionHolds > 0) throw LinkLostError(Params(), true, {});
  const bool transaction_lost = FInTransaction;
  FInTransaction = false;
  {
    const base::PeerWait wait(PeerName(), {.whole = ConnectBound(Params())});
    DoConnect();
  }
  for (const auto& [name, file] : FAttached) Execute({"attach database ? as [" + name + "]", {Value::Str(file)}});
  // The transaction died with the link: what it wrote is gone.
  if (transaction_lost)
    throw EDatabaseError(base::Format("A conexão com o banco de dados %s caiu no meio de uma gravação, e o que ela "
                                      "gravou foi desfeito pelo banco. Verifique o servidor e a rede e repita a "
                                      "operação.",
                                      {DatabaseAndServer(Params())}),
                         kSqlStateLinkFailure);
}

std::unique_ptr<ResultSet> Connection::Open(const Statement& statement) {
  // The rows of the last result with columns, all of them.
  class Collect final : public RowSink {
   public:
    void Columns(std::vector<std::string> names) override {
      FColumns = std::move(names);
      FRows.clear();
    }
    void Row(std::vector<Value> values) override { FRows.push_back(std::move(values)); }
    std::vector<std::string> FColumns;
    std::vector<std::vector<Value>> FRows;
  } collect;
  RunGuard();
  {
    const base::PeerWait wait(PeerName(), StatementWait());
    Run(statement, &collect);
  }
  return std::make_unique<ResultSet>(std::move(collect.FColumns), std::move(collect.FRows));
}

void Connection::ForEachRow(const Statement& statement, const std::function<void(ResultSet& row)>& each) {
  class Each final : public RowSink {
   public:
    Each(const std::function<void(ResultSet&)>& each, base::PeerWait& wait) : FEach(each), FWait(wait) {}
    void Columns(std::vector<std::string> names) override { FRow = ResultSet(std::move(names), {}); }
    void Row(std::vector<Value> values) override {
      FRow.HoldOnly(std::move(values));
      // The time the caller takes over a row is its own, not a wait on the server.
      FWait.Suspend();
      FEach(FRow);
      FWait.Resume();
    }

   private:
    const std::function<void(ResultSet&)>& FEach;
    base::PeerWait& FWait;
    ResultSet FRow{{}, {}};
  };
  RunGuard();
  base::PeerWait wait(PeerName(), StatementWait());
  Each sink(each, wait);
  Run(statement, &sink);
}

std::int64_t Connection::Execute(const Statement& statement) {
  RunGuard();
  const base::PeerWait wait(PeerName(), StatementWait());
  return Run(statement, nullptr);
}

void Connection::AttachDatabase(const std::string& name, const std::string& file) {
  if (GetDialect().IsSqlServer()) throw EDatabaseError("Attaching a database file needs an SQLite database");
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  // The name is placed into the statement as text.
  if (!valid)
    throw EDatabaseError("Invalid database name: " + name);
  if (!Connected()) Connect();
  Execute({"attach database ? as [" + name + "]", {Value::Str(file)}});
  FAttached.emplace_back(name, file);
}

void Connection::StartTransaction() {
  if (FInTransaction) throw EDatabaseError("A transaction is already open on this connection");
  if (!Connected()) Connect();
  RunGuard();
  const base::PeerWait wait(PeerName(), TransactionWait());
  DoStartTransaction();
  FInTransaction = true;
}

void Connection::Commit() {
  if (!FInTransaction) throw EDatabaseError("No transaction is open on this connection");
  FInTransaction = false;
  const base::PeerWait wait(PeerName(), TransactionWait());
  try {
    RunGuard();
    DoCommit();
  } catch (...) {
    // A commit refused, or that failed (a busy or full database) and may leave the
    // transaction open: it is dropped, so the connection is not left inside it.
    try {
      DoRollback();
    } catch (...) {
    }
    throw;
  }
}

void Connection::Rollback() {
  if (!FInTransaction) return;
  FInTransaction = false;
  const base::PeerWait wait(PeerName(), TransactionWait());
  DoRollback();
}

Transaction::~Transaction() {
  if (FDone) return;
  try {
    FConnection.Rollback();
  } catch (...) {
    // The link is gone, and with it the transaction: nothing of it was kept.
  }
}

void Transaction::Commit() {
  FDone = true;
  FConnection.Commit();
}

bool IsStorageRefusal(const EDatabaseError& error) {
  const std::string& state = error.SqlState();
  return state == kSqlStateDatabaseFull || state == kSqlStateStorageFailure || state == kSqlStateReadOnly;
}

bool IsUnavailable(const EDatabaseError& error) {
  const std::string& state = error.SqlState();
  return state == kSqlStateTimeout || state == "HYT01" || state.rfind("08", 0) == 0 ||
         state == kSqlStateLoginRefused || state == "IM002" || state == "IM003" || IsStorageRefusal(error);
}

const char* const kConexaoRefeitaNaProximaOperacao = " A conexão foi encerrada e será refeita na próxima operação.";

std::string ConnectFailureMessage(const ConnectionParams& params, const std::string& message) {
  if (params.backend == Backend::SQLite)
    return base::Format("Não foi possível abrir o banco de dados \"%s\": %s", {params.file, message});
  if (IsSqliteOdbcDriver(params.driver))
    return base::Format("Não foi possível abrir o banco de dados %s: %s", {DatabaseAndServer(params), message});
  return base::Format("Não foi possível conectar ao banco de dados \"%s\" no servidor \"%s\": %s",
                      {params.database, params.server, message});
}

namespace {

// What keeps this account out of the file or folder `onde` at `caminho` (its owner,
// group and rights) and what to have done about it: `o_que` is what it may not do
// there, `direito` the right SQLite needs there, `bits` that right as the group's
// bits. One outside the shop's group (`loja`), which this account is in, is given to
// that group: no account is asked to join another group (root's, another account's own).
std::string ContaBarrada(const std::string& onde, const std::string& caminho, const struct stat& st,
                         const std::string& o_que, const std::string& direito, mode_t bits, gid_t loja) {
  const uid_t eu = ::geteuid();
  const std::string grupo = base::NomeDoGrupo(st.st_gid);
  std::string texto = onde + " (dono " + base::NomeDaConta(st.st_uid) + ", grupo " + grupo + ", permissões " +
                      base::TextoDireitos(st.st_mode) + ") não deixa esta conta (" + base::NomeDaConta(eu) + ") " +
                      o_que + ". ";
  if (st.st_uid != eu && !base::ContaNoGrupo(st.st_gid) && st.st_gid != loja && base::ContaNoGrupo(loja)) {
    std::vector<std::string> comandos = {"chgrp " + GrupoNoShell(loja) + " " + CaminhoNoShell(caminho)};
    if ((st.st_mode & bits) != bits)
      comandos.push_back(std::string("chmod g+") + ((bits & 040) ? "r" : "") + ((bits & 020) ? "w" : "") +
                         ((bits & 010) ? "x" : "") + " " + CaminhoNoShell(caminho));
    return texto + "Não é do grupo " + base::NomeDoGrupo(loja) + ", o das contas que usam o programa: como root, " +
           RodeOsComandos(comandos) + "e tente de novo.";
  }
  if (st.st_uid != eu && !base::ContaNoGrupo(st.st_gid)) {
    texto += "Esta conta não pertence ao grupo " + grupo + ": peça a quem administra o computador que a inclua nesse "
             "grupo";
    // The group itself may lack the right.
    return texto + ((st.st_mode & bits) == bits ? "." : " e dê a ele " + direito + ".");
  }
  return texto + "Peça a quem administra o computador que dê " +
         (st.st_uid == eu ? std::string("a esta conta") : "ao grupo " + grupo) + " " + direito + ".";
}

}  // namespace

std::string SqliteOpenFailureMessage(const ConnectionParams& params, const std::string& message) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path arquivo = fs::absolute(ArquivoSqlite(params), ec);
  if (ec) return ConnectFailureMessage(params, message);
  const auto falha = [&](const std::string& motivo) {
    return ConnectFailureMessage(params, motivo + " (" + message + ")");
  };
  const Loja loja = DefinirLoja(params);
  // A folder on the way this account may not enter: the first one, from the root.
  fs::path pasta;
  for (const auto& parte : arquivo.parent_path()) {
    pasta /= parte;
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0) {
      if (errno == ENOENT)
        return falha("a pasta " + CaminhoNoShell(pasta.string()) +
                     " não existe. Verifique o caminho do banco de dados nas configurações.");
      break;
    }
    // Only the program folder's owner writes in it: the others are let in, no more.
    const bool do_programa = !loja.pasta.empty() && fs::weakly_canonical(pasta, ec) == loja.pasta;
    if (S_ISDIR(st.st_mode) && ::faccessat(AT_FDCWD, pasta.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return falha(ContaBarrada("a pasta " + CaminhoNoShell(pasta.string()), pasta.string(), st, "entrar nela",
                                do_programa ? "permissão de entrar na pasta" : "permissão de entrar na pasta e de gravar nela",
                                do_programa ? 0010 : 0030, loja.conhecida ? loja.grupo : static_cast<gid_t>(-1)));
  }
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0 && errno == ENOENT)
    return falha("o arquivo não existe. Verifique o caminho do banco de dados nas configurações.");
  if (::faccessat(AT_FDCWD, arquivo.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES) {
    const std::string barrada = "o arquivo (" + base::DonoEDireitos(st) + ") não deixa esta conta (" +
                                base::NomeDaConta(::geteuid()) + ") lê-lo. ";
    if (const std::string mover = ComoMoverParaPastaDeDados(params); !mover.empty()) return falha(barrada + mover);
    // A file outside the shop's group is given to it, never the account to that group
    // (root's, or another account's own).
    if (const auto fora = ConferirBancoDaLoja(loja, st))
      return falha(barrada + "Ele " + fora->motivo + ". " + ComoDarALoja(*fora) + "e tente de novo.");
    return falha(ContaBarrada("o arquivo", arquivo.string(), st, "lê-lo", "permissão de leitura e de escrita no arquivo",
                              0060, loja.conhecida ? loja.grupo : static_cast<gid_t>(-1)));
  }
  return ConnectFailureMessage(params, message);
}

std::int64_t WholeSeconds(std::chrono::milliseconds bound) {
  return std::max<std::int64_t>(1, (bound.count() + 999) / 1000);
}

namespace {

std::string Seconds(std::chrono::milliseconds bound) {
  const auto seconds = WholeSeconds(bound);
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

// The database as the user names it: its file, or its name and the server's.
// A failure told in our words (`texto`, where %s names the database), with the
// database's own after them in parentheses when it had any.
EDatabaseError Contada(const ConnectionParams& params, const char* texto, const std::string& detail,
                       const char* estado) {
  return EDatabaseError(base::Format(texto, {DatabaseAndServer(params)}) + (detail.empty() ? "" : " (" + detail + ")"),
                        estado);
}

std::string DatabaseAndServer(const ConnectionParams& params) {
  if (params.backend == Backend::SQLite) return base::Format("\"%s\"", {params.file});
  // SQLite's driver opens a file: the server named in the settings is none.
  if (IsSqliteOdbcDriver(params.driver))
    return base::Format("\"%s\"", {ArquivoSqlite(params).empty() ? params.database : ArquivoSqlite(params)});
  if (params.server.empty()) return base::Format("\"%s\"", {params.database});
  return base::Format("\"%s\" no servidor \"%s\"", {params.database, params.server});
}

}  // namespace

std::chrono::milliseconds ConnectBound(const ConnectionParams& params) {
  if (params.backend == Backend::ODBC && IsSqliteOdbcDriver(params.driver))
    return params.connect_timeout + params.lock_timeout;
  return params.connect_timeout;
}

EDatabaseError ConnectTimeoutError(const ConnectionParams& params) {
  return EDatabaseError(
      ConnectFailureMessage(params, "o servidor não respondeu em " + Seconds(params.connect_timeout) +
                                        " (fora do ar, inalcançável pela rede ou sem atender ao login)."),
      kSqlStateTimeout);
}

EDatabaseError ServerNotReachedError(const ConnectionParams& params, const std::string& detail,
                                     const std::string& state) {
  return EDatabaseError(
      ConnectFailureMessage(params, "nenhum SQL Server atendeu nesse endereço (servidor desligado, serviço do SQL "
                                    "Server parado, nome ou porta do servidor errados, ou a rede impede a conexão). "
                                    "Verifique se o SQL Server está no ar e aceita conexões pela rede (TCP/IP), se o "
                                    "nome do servidor e a porta nas configurações estão certos, e a rede desta máquina "
                                    "até ele. (" +
                                        detail + ")"),
      state);
}

EDatabaseError SessionSetUpTimeoutError(const ConnectionParams& params, std::chrono::milliseconds waited) {
  return EDatabaseError(
      ConnectFailureMessage(params, "o servidor aceitou o login, mas não respondeu à preparação da sessão em " +
                                        Seconds(waited) +
                                        " (servidor sobrecarregado ou travado, ou conexão de rede interrompida logo "
                                        "após o login)."),
      kSqlStateTimeout);
}

namespace {
// What tells a busy database's message from the other waits that reached their bound.
constexpr const char* kOcupado = " está ocupado: outra sessão (outro caixa ou programa) segura há mais de ";
}  // namespace

EDatabaseError BusyError(const ConnectionParams& params, const std::string& message) {
  return EDatabaseError(base::Format("O banco de dados %s%s%s o que esta operação precisa. Tente novamente em alguns "
                                     "instantes. (%s)",
                                     {DatabaseAndServer(params), kOcupado, Seconds(params.lock_timeout), message}),
                        kSqlStateTimeout);
}

bool IsBusy(const EDatabaseError& error) {
  return error.SqlState() == kSqlStateTimeout && base::ContainsText(error.what(), kOcupado);
}

EDatabaseError StatementTimeoutError(const ConnectionParams& params, bool task_held,
                                     std::chrono::milliseconds silence) {
  // Under a task's lock the link is not made again while the task lives: the task
  // ends, and the lock, the server's for the lost session, goes with it.
  const char* const next = task_held ? " A conexão foi encerrada, e com ela a trava que impede outro caixa de fazer a "
                                       "mesma tarefa ao mesmo tempo: a tarefa termina aqui, sem gravar mais nada, e a "
                                       "próxima tarefa conecta de novo."
                                     : kConexaoRefeitaNaProximaOperacao;
  return EDatabaseError(
      base::Format("O banco de dados %s parou de responder: nenhuma resposta em %s (servidor travado ou conexão de "
                   "rede interrompida).%s",
                   {DatabaseAndServer(params), Seconds(silence), next}),
      kSqlStateTimeout);
}

EDatabaseError StatementCancelledError(const ConnectionParams& params) {
  return EDatabaseError(
      base::Format("O banco de dados %s não concluiu a operação em %s, e ela foi cancelada ao fim desse prazo (o "
                   "servidor continua respondendo e a conexão foi mantida). Verifique se o servidor está "
                   "sobrecarregado e tente de novo.",
                   {DatabaseAndServer(params), Seconds(params.query_timeout)}),
      kSqlStateTimeout);
}

std::optional<Storage> SqliteStorageFailure(int code) {
  switch (code & 0xFF) {
    case 13:  // SQLITE_FULL
      return Storage::Full;
    case 10:  // SQLITE_IOERR
      return Storage::DiskError;
    case 11:  // SQLITE_CORRUPT
      return Storage::Damaged;
    case 26:  // SQLITE_NOTADB
      return Storage::NotADatabase;
    default:
      return std::nullopt;
  }
}

std::optional<Storage> SqlServerStorageFailure(long error) {
  switch (error) {
    case 1101:  // no new page: the filegroup's disk is full
    case 1105:  // no space for an object: its filegroup is full
    case 9002:  // the transaction log is full
      return Storage::Full;
    case 823:  // the operating system's error on a read or a write
      return Storage::DiskError;
    case 605:  // a page that belongs to another object
    case 824:  // a page that fails its checksum or is torn
      return Storage::Damaged;
    case 3906:  // the database is read-only
      return Storage::ReadOnly;
    case 229:  // the user has no right to the statement on an object
    case 230:  // nor on a column
      return Storage::Denied;
    default:
      return std::nullopt;
  }
}

EDatabaseError StorageError(const ConnectionParams& params, Storage kind, const std::string& detail) {
  const bool file = params.backend == Backend::SQLite || IsSqliteOdbcDriver(params.driver);
  const char* texto = "";
  switch (kind) {
    case Storage::Full:
      texto = file ? "O banco de dados %s está cheio: não há mais espaço para gravar nele (o disco onde ele fica está "
                     "cheio, ou o banco chegou ao tamanho máximo). Libere espaço nesse disco e tente de novo."
                   : "O banco de dados %s está cheio: o servidor não tem mais espaço para gravar nele (no arquivo de "
                     "dados ou no de log do banco). Peça a quem administra o SQL Server que libere espaço ou aumente "
                     "esses arquivos, e tente de novo.";
      break;
    case Storage::DiskError:
      texto = file ? "Não foi possível ler ou gravar o banco de dados %s: o disco onde ele fica informou um erro. "
                     "Verifique o disco (e a rede, se o arquivo estiver em outro computador) e tente de novo."
                   : "Não foi possível ler ou gravar o banco de dados %s: o disco do servidor informou um erro. Peça "
                     "a quem administra o SQL Server que verifique o disco e o banco (DBCC CHECKDB) antes de gravar "
                     "mais nele.";
      break;
    case Storage::Damaged:
      texto = file ? "O banco de dados %s está danificado: parte do arquivo não pode ser lida. Não grave mais nada "
                     "nele: restaure uma cópia de segurança feita pelo sqlite3 (.backup) ou com o programa fechado em "
                     "todas as contas (uma cópia da pasta feita com links físicos, cp -al, é este mesmo arquivo, "
                     "danificado também), ou peça ao suporte que recupere o arquivo."
                   : "O banco de dados %s está danificado: o servidor encontrou nele páginas que não consegue ler. "
                     "Peça a quem administra o SQL Server que verifique o banco (DBCC CHECKDB) e, se preciso, o "
                     "restaure de uma cópia de segurança.";
      break;
    case Storage::NotADatabase:
      texto = "O arquivo %s não é um banco de dados SQLite, ou está danificado. Verifique se as configurações "
              "apontam o arquivo do banco, ou restaure uma cópia de segurança feita pelo sqlite3 (.backup) ou com o "
              "programa fechado em todas as contas (uma cópia da pasta feita com links físicos, cp -al, é este mesmo "
              "arquivo).";
      break;
    case Storage::ReadOnly:
      texto = file ? "Não foi possível gravar no banco de dados %s: o disco onde ele fica está montado somente para "
                     "leitura. Peça a quem administra o computador que monte esse disco com permissão de escrita, ou "
                     "mova o banco para um disco gravável, e tente de novo."
                   : "Não foi possível gravar no banco de dados %s: o banco está somente para leitura no servidor. "
                     "Peça a quem administra o SQL Server que o torne gravável (READ_WRITE) e tente de novo.";
      break;
    case Storage::Denied:
      texto = "O usuário do banco de dados %s não tem permissão para esta operação numa tabela do programa. Peça a "
              "quem administra o SQL Server que dê a esse usuário permissão de leitura e de escrita nas tabelas do "
              "banco (os papéis db_datareader e db_datawriter) e tente de novo.";
      break;
  }
  const char* const estado = kind == Storage::Full                                       ? kSqlStateDatabaseFull
                             : kind == Storage::ReadOnly || kind == Storage::Denied ? kSqlStateReadOnly
                                                                                         : kSqlStateStorageFailure;
  return Contada(params, texto, detail, estado);
}

EDatabaseError DatabaseReplacedError(const ConnectionParams& params, const std::string& detail) {
  return Contada(params,
                 "Não foi possível gravar no banco de dados %s: o arquivo que o programa tinha aberto foi substituído "
                 "por outro com o mesmo nome (uma cópia restaurada, por exemplo) ou apagado, e o que fosse gravado nele "
                 "se perderia com ele. Nada foi gravado. A próxima operação abre o arquivo que está agora nesse lugar: "
                 "execute a tarefa de novo.",
                 detail, kSqlStateLinkFailure);
}

EDatabaseError ReadOnlyError(const ConnectionParams& params) {
  // Write rights on the program's folder would let other accounts replace the program.
  if (const std::string mover = ComoMoverParaPastaDeDados(params); !mover.empty())
    return EDatabaseError(base::Format("Não foi possível gravar no banco de dados %s: a conta de usuário que executa "
                                       "o programa só pode lê-lo. %s",
                                       {DatabaseAndServer(params), mover}),
                          kSqlStateReadOnly);
  return EDatabaseError(
      base::Format("Não foi possível gravar no banco de dados %s: a conta de usuário que executa o programa só "
                   "pode lê-lo. Dê a essa conta permissão de escrita no arquivo e na pasta dele (onde o banco grava "
                   "o diário das alterações).",
                   {DatabaseAndServer(params)}),
      kSqlStateReadOnly);
}

namespace {

// Whether the disk `disco` describes has no block left that this account may write:
// root may still write the blocks kept for it.
bool SemEspaco(const struct statvfs& disco) { return (::geteuid() == 0 ? disco.f_bfree : disco.f_bavail) == 0; }

// What keeps the SQLite database `arquivo` from taking a write, as this side sees it:
// the disk it is on mounted read-only (or the file itself, mounted on its own), this
// account kept out of writing the file or its folder (where the journal is made at
// every write), no block or no inode free on that disk for the journal. Nothing when
// none of these holds.
std::optional<EDatabaseError> SqliteWriteBarrier(const ConnectionParams& params, const std::string& arquivo,
                                                 const std::string& detail) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path caminho = fs::absolute(arquivo, ec);
  if (ec || arquivo.empty()) return std::nullopt;
  const fs::path pasta = caminho.parent_path();
  struct statvfs disco {};
  const bool visto = ::statvfs(pasta.c_str(), &disco) == 0;
  struct statvfs do_arquivo {};
  const bool arquivo_visto = ::statvfs(caminho.c_str(), &do_arquivo) == 0;
  if ((visto && (disco.f_flag & ST_RDONLY) != 0) || (arquivo_visto && (do_arquivo.f_flag & ST_RDONLY) != 0))
    return StorageError(params, Storage::ReadOnly, detail);
  int recusa = 0;
  const auto barrada = [&recusa](const fs::path& alvo, int modo) {
    if (::faccessat(AT_FDCWD, alvo.c_str(), modo, AT_EACCESS) == 0) return false;
    recusa = errno;
    return recusa == EACCES || recusa == EROFS;
  };
  if (barrada(caminho, W_OK) || barrada(pasta, W_OK | X_OK))
    return recusa == EROFS ? StorageError(params, Storage::ReadOnly, detail) : ReadOnlyError(params);
  if ((visto && SemEspaco(disco)) || (arquivo_visto && SemEspaco(do_arquivo)))
    return StorageError(params, Storage::Full, detail);
  // A file system that counts no inodes (f_files 0) makes them as it needs them.
  if (visto && disco.f_files != 0 && disco.f_favail == 0)
    return Contada(params,
                   "Não foi possível gravar no banco de dados %s: o disco onde ele fica não tem mais entradas livres "
                   "para arquivos (inodes), e o banco cria um arquivo ao lado dele (o diário das alterações) a cada "
                   "gravação. Apague arquivos desnecessários desse disco e tente de novo.",
                   detail, kSqlStateDatabaseFull);
  return std::nullopt;
}

}  // namespace

EDatabaseError SqliteWriteRefusedError(const ConnectionParams& params, const std::string& detail) {
  // SQLite refused to open what stands at the database's name or beside it.
  if (auto recusa = RecusaDoSqlite(ArquivoSqlite(params), true)) return EDatabaseError(*recusa, kSqlStateReadOnly);
  if (auto barreira = SqliteWriteBarrier(params, ArquivoSqlite(params), detail)) return std::move(*barreira);
  struct statvfs disco {};
  const std::string pasta = std::filesystem::path(ArquivoSqlite(params)).parent_path().string();
  if (::statvfs(pasta.empty() ? "." : pasta.c_str(), &disco) == 0 && disco.f_bavail == 0)
    return StorageError(params, Storage::Full, detail);
  return Contada(params,
                 "Não foi possível gravar no banco de dados %s: ele só pôde ser aberto para leitura, ou o arquivo que "
                 "ele cria ao lado dele a cada gravação (o diário das alterações) não pôde ser criado. Verifique as "
                 "permissões do arquivo e da pasta dele e o disco onde ficam, e tente de novo.",
                 detail, kSqlStateReadOnly);
}

void Connection::CheckWritable() {
  if (!Connected()) Connect();
  if (GetDialect().IsSqlServer()) {
    auto rows = Open({"select cast(databasepropertyex(db_name(), 'Updateability') as nvarchar(20)) as atualizacao", {}});
    rows->First();
    if (!rows->IsEmpty() && rows->FieldByName("atualizacao").AsString() == "READ_ONLY")
      throw StorageError(Params(), Storage::ReadOnly, {});
    return;
  }
  // What SQLite would meet at the first write, seen without one: a write would wait on
  // another session's lock first, and a task that is to wait on it does so at its
  // first note.
  auto rows = Open({"select file from pragma_database_list where name = 'main'", {}});
  rows->First();
  if (rows->IsEmpty()) return;
  if (auto barreira = SqliteWriteBarrier(Params(), rows->FieldByName("file").AsString(), {}))
    throw std::move(*barreira);
}

std::shared_ptr<Connection> CreateConnection(const ConnectionParams& params) {
  if (params.backend == Backend::SQLite) return CreateSqliteConnection(params);
  return CreateOdbcConnection(params);
}

}  // namespace db
