#include "app/db/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/components.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "app/db/backends.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/peer_wait.h"
#include "base/pastas.h"
#include "db_fixture.h"
#include "support/comandos_da_mensagem.h"
#include "support/diario_quente.h"
#include "support/montagem.h"
#include "support/espera_fifo.h"
#include "support/outra_conta.h"

namespace {

using base::EncodeDateTime;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ToPositional, NamedParametersBecomeMarksOutsideQuotesAndComments) {
  struct Case {
    std::string sql, expected;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"where id = :id", "where id = ?", {"id"}},
      {"values (:idEmpresa, :chave, :idEmpresa)", "values (?, ?, ?)", {"idEmpresa", "chave", "idEmpresa"}},
      {"and Xml like '%<nfeProc%' and x = :x", "and Xml like '%<nfeProc%' and x = ?", {"x"}},
      {"select '12:30', 'it''s :not' from t where a=:a1", "select '12:30', 'it''s :not' from t where a=?", {"a1"}},
      {"select [a:b], \"c:d\" from t", "select [a:b], \"c:d\" from t", {}},
      {"select x::int -- :no\n, :yes /* :no */", "select x::int -- :no\n, ? /* :no */", {"yes"}},
      {"select :1, : x", "select :1, : x", {}},
  };
  for (const auto& c : cases) {
    const auto result = db::ToPositional(c.sql);
    EXPECT_EQ(c.expected, result.sql) << c.sql;
    EXPECT_EQ(c.names, result.names) << c.sql;
  }
}

TEST(OdbcConnectionString, ValuesCannotAddAttributes) {
  db::ConnectionParams p;
  p.driver = "ODBC Driver 18 for SQL Server";
  p.server = "srv\\SQLEXPRESS";
  p.database = "VELMORA_VORNE";
  p.user = "sa";
  p.password = "x;Database=master;Encrypt=no";
  EXPECT_EQ(
      "Driver={ODBC Driver 18 for SQL Server};Server=srv\\SQLEXPRESS;Database=VELMORA_VORNE;UID=sa;"
      "PWD={x;Database=master;Encrypt=no};",
      db::OdbcConnectionString(p));
  p.password = "a}b{c";
  p.server = "host name";
  EXPECT_EQ("Driver={ODBC Driver 18 for SQL Server};Server={host name};Database=VELMORA_VORNE;UID=sa;PWD={a}}b{c};",
            db::OdbcConnectionString(p));
  // The text ends at a NUL: the attributes after it would be lost.
  p.server = std::string("srv\0x", 5);
  EXPECT_THROW(db::OdbcConnectionString(p), db::EDatabaseError);
}

TEST(SqlDateTime, TextFormsReadBack) {
  const auto dt = EncodeDateTime(2024, 3, 7, 23, 59, 59, 999);
  EXPECT_EQ("2024-03-07 23:59:59.999", db::DateTimeToSqlText(dt));
  struct Case {
    std::string text;
    base::TDateTime expected;
  };
  const Case good[] = {
      {"2024-03-07 23:59:59.999", dt},
      {"2024-03-07T23:59:59.9991234", dt},
      {"2024-03-07", EncodeDateTime(2024, 3, 7, 0, 0, 0)},
      {"2024-03-07 08:05", EncodeDateTime(2024, 3, 7, 8, 5, 0)},
  };
  for (const auto& c : good) {
    base::TDateTime out = 0;
    ASSERT_TRUE(db::TryParseSqlDateTime(c.text, out)) << c.text;
    EXPECT_NEAR(c.expected, out, 1e-9) << c.text;
  }
  for (const char* bad : {"2024-13-01", "07/03/2024", "2024-03-07 25:00", "2024-03-07 10:00:00.", "x"}) {
    base::TDateTime out = 0;
    EXPECT_FALSE(db::TryParseSqlDateTime(bad, out)) << bad;
  }
}

TEST(ResultSet, ReadingTextAsNumberOrDateThatIsNotOneRaises) {
  db::ResultSet rs({"a"}, {{db::Value::Str("abc")}});
  EXPECT_THROW(rs.FieldByName("a").AsInteger(), base::EConvertError);
  EXPECT_THROW(rs.FieldByName("a").AsFloat(), base::EConvertError);
  EXPECT_THROW(rs.FieldByName("a").AsDateTime(), base::EConvertError);
  EXPECT_THROW(rs.FieldByName("b"), db::EDatabaseError);
}

TEST(SqlDialect, FragmentsThatDiffer) {
  const auto& ms = db::SqlServerDialect();
  const auto& lite = db::SqliteDialect();
  EXPECT_EQ("top 1 ", ms.Top(1));
  EXPECT_EQ("", ms.Limit(1));
  EXPECT_EQ("", lite.Top(1));
  EXPECT_EQ("limit 1", lite.Limit(1));
  EXPECT_EQ("[ERP_DB].dbo.SaleCustody", ms.QualifiedTable("ERP_DB", "SaleCustody"));
  EXPECT_EQ("[ERP_DB].SaleCustody", lite.QualifiedTable("ERP_DB", "SaleCustody"));
  const std::vector<std::string> merge = {
      "MERGE INTO nfce_notaeletronica_content WITH (HOLDLOCK) AS target",
      "USING (SELECT :idEmpresa AS idEmpresa, :chaveEletronica AS chaveEletronica) AS source",
      "ON target.idEmpresa = source.idEmpresa AND target.chaveEletronica = source.chaveEletronica",
      "WHEN MATCHED THEN UPDATE SET xmlContent64 = :xmlContent64",
      "WHEN NOT MATCHED THEN INSERT (idEmpresa, chaveEletronica, xmlContent64)",
      "  VALUES (:idEmpresa, :chaveEletronica, :xmlContent64);",
  };
  EXPECT_EQ(merge,
            ms.Upsert("nfce_notaeletronica_content", {{"idEmpresa", true}, "chaveEletronica"}, {"xmlContent64"}));
  // Two sessions that both find the key absent would both insert it: the range read
  // stays locked until the insert.
  EXPECT_EQ("nfce_notaeletronica with (updlock, holdlock)", ms.HeldRange("nfce_notaeletronica"));
  EXPECT_EQ("nfce_notaeletronica", lite.HeldRange("nfce_notaeletronica"));
  // SQL Server compares uniqueidentifier and datetime values itself: its statements
  // keep their plain conditions.
  EXPECT_EQ("idEmpresa = :idEmpresa", ms.SameId("idEmpresa", ":idEmpresa"));
  EXPECT_EQ("dataEmissao", ms.DateTimeKey("dataEmissao"));
}

// ---- The same tests on both backends ----

// How the tests reach the database: directly, or through the SQLite ODBC driver with
// text read as the database keeps it (UTF-8) or as SQL Server's always comes (UTF-16).
enum class Via { SQLite, ODBC, OdbcUtf16 };

db::ConnectionParams ParamsVia(Via via, const std::filesystem::path& file) {
  db::ConnectionParams params = dbtest::ParamsFor(via == Via::SQLite ? db::Backend::SQLite : db::Backend::ODBC, file);
  params.utf16_text = via == Via::OdbcUtf16;
  return params;
}

class Database : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    conn_ = db::CreateConnection(ParamsVia(GetParam(), dir_.path() / "test.db"));
    if (GetParam() == Via::SQLite) conn_->Connect();  // creates the file
    Exec("create table nota (id integer primary key, texto varchar(4000), numero int, valor double precision,"
         " data datetime, nada varchar(10))");
  }
  void Exec(const std::string& sql) { db::Query(conn_).SQL(sql).ExecSQL(); }
  db::Query Q() { return db::Query(conn_); }

  dbtest::TempDir dir_;
  std::shared_ptr<db::Connection> conn_;
};

TEST_P(Database, TypedParametersRoundTrip) {
  const std::string long_text(10000, 'x');
  struct Row {
    std::string text;
    std::int32_t number;
    double value;
    base::TDateTime date;
  };
  const Row rows[] = {
      {"Configurações ação € 😀", std::numeric_limits<std::int32_t>::max(), 1234.5678,
       EncodeDateTime(2024, 3, 7, 23, 59, 59, 999)},
      {"", std::numeric_limits<std::int32_t>::min(), -0.01, EncodeDateTime(1999, 12, 31, 0, 0, 0)},
      {long_text, 0, 1e15, EncodeDateTime(2030, 1, 1, 12, 30, 15, 1)},
  };
  int id = 0;
  for (const auto& r : rows) {
    auto q = Q();
    q.SQL("insert into nota (id, texto, numero, valor, data)")
        .SQL("values (:id, :texto, :numero, :valor, :data)")
        .ParamAsInteger("id", ++id)
        .ParamAsString("texto", r.text)
        .ParamAsInteger("numero", r.number)
        .ParamAsFloat("valor", r.value)
        .ParamAsDateTime("data", r.date);
    EXPECT_EQ(1, q.ExecSQL());
  }
  id = 0;
  for (const auto& r : rows) {
    auto rs = Q().SQL("select texto, numero, valor, data from nota where id = :id").ParamAsInteger("id", ++id).Open();
    ASSERT_EQ(1u, rs->RecordCount());
    EXPECT_EQ(r.text, rs->FieldByName("texto").AsString());
    EXPECT_EQ(r.number, rs->FieldByName("numero").AsInteger());
    EXPECT_DOUBLE_EQ(r.value, rs->FieldByName("valor").AsFloat());
    EXPECT_NEAR(r.date, rs->FieldByName("data").AsDateTime(), 0.5 / 86400000.0);
  }
}

// Cell after cell of one statement, in both columns of a row: texts far longer than
// a first read takes, growing and shrinking again, accented letters and characters
// outside the basic plane wherever a read of the cell may be cut, empty and NULL
// cells between long ones. Each reads back whole and as itself, nothing of a longer
// cell before it left over.
TEST_P(Database, LongTextsReadBackWholeCellAfterCell) {
  const auto rodeado = [](std::size_t antes, const std::string& meio, std::size_t total) {
    std::string texto(antes, 'a');
    texto += meio;
    while (texto.size() < total) texto += "bcdefghij";
    return texto;
  };
  std::vector<std::pair<std::string, std::optional<std::string>>> linhas;
  // Characters cut at the first piece's edges (around 4,095 and 8,191 UTF-16 units).
  for (const std::size_t antes : {4093u, 4094u, 4095u, 4096u, 8190u, 8191u})
    for (const char* meio : {"ç", "€", "😀", "😀😀ção"})
      linhas.push_back({rodeado(antes, meio, 9000), std::string(meio)});
  linhas.push_back({std::string(300000, 'X'), std::string(200000, 'y')});
  linhas.push_back({"curto", std::nullopt});
  linhas.push_back({"", std::string(100000, 'z') + "ã"});
  linhas.push_back({rodeado(70000, "Configurações 😀", 120000), ""});
  linhas.push_back({"fim", "€"});

  int id = 0;
  for (const auto& [texto, nada] : linhas) {
    auto q = Q();
    q.SQL("insert into nota (id, texto, nada) values (:id, :texto, :nada)")
        .ParamAsInteger("id", ++id)
        .ParamAsString("texto", texto)
        .ParamAsString("nada", nada.value_or(""));
    q.ExecSQL();
    if (!nada) Q().SQL("update nota set nada = null where id = :id").ParamAsInteger("id", id).ExecSQL();
  }
  std::size_t linha = 0;
  Q().SQL("select texto, nada from nota order by id").ForEachRow([&](db::ResultSet& rs) {
    ASSERT_LT(linha, linhas.size());
    const auto& [texto, nada] = linhas[linha];
    EXPECT_EQ(rs.FieldByName("texto").AsText(), texto) << "row " << linha;
    EXPECT_EQ(rs.FieldByName("nada").IsNull(), !nada) << "row " << linha;
    EXPECT_EQ(rs.FieldByName("nada").AsText(), nada.value_or("")) << "row " << linha;
    ++linha;
  });
  EXPECT_EQ(linha, linhas.size());
}

// Rows reach the caller as the database reads them: reading a result of many long
// cells holds about one row at a time, never the whole result. (What SQLite holds
// is counted by SQLite itself, for this process's connections and for the ODBC
// driver's, which runs on the same library. The statement has no parameters: the
// result of one with parameters the SQLite ODBC driver reads whole, whatever it is
// told.)
TEST_P(Database, ALongResultIsNotHeldWholeWhileItsRowsAreRead) {
  constexpr int kLinhas = 200;
  const std::string texto(100000, 'x');
  {
    db::Transaction transacao(*conn_);
    for (int id = 1; id <= kLinhas; ++id)
      Q().SQL("insert into nota (id, texto) values (:id, :texto)")
          .ParamAsInteger("id", id)
          .ParamAsString("texto", texto)
          .ExecSQL();
    transacao.Commit();
  }
  const sqlite3_int64 antes = sqlite3_memory_used();
  sqlite3_memory_highwater(1);
  int linhas = 0;
  std::size_t lidos = 0;
  Q().SQL("select id, texto from nota order by id").ForEachRow([&](db::ResultSet& rs) {
    lidos += rs.FieldByName("texto").AsText().size();
    ++linhas;
  });
  const sqlite3_int64 pico = sqlite3_memory_highwater(0) - antes;
  EXPECT_EQ(linhas, kLinhas);
  EXPECT_EQ(lidos, kLinhas * texto.size());
  // 20 MB read; a quarter of it leaves room for SQLite's page cache.
  EXPECT_LT(pico, static_cast<sqlite3_int64>(lidos / 4)) << "bytes held beyond the start: " << pico;
}

// The time the caller spends on a row is its own: the window is told of no wait on
// the database then (the row may take it to SEFAZ, or into a zip file).
TEST_P(Database, ARowsCallerIsNotToldAsWaitingOnTheDatabase) {
  Exec("insert into nota (id) values (1)");
  Exec("insert into nota (id) values (2)");
  int linhas = 0;
  Q().SQL("select id from nota order by id").ForEachRow([&](db::ResultSet&) {
    ++linhas;
    EXPECT_FALSE(base::CurrentPeerWait()) << "row " << linhas;
  });
  EXPECT_EQ(linhas, 2);
  EXPECT_FALSE(base::CurrentPeerWait());
}

TEST_P(Database, NullReadsAsZeroValuesAndColumnsMatchWithoutCase) {
  Exec("insert into nota (id) values (1)");
  auto rs = Q().SQL("select Texto, NUMERO, valor, data, nada from nota").Open();
  ASSERT_FALSE(rs->IsEmpty());
  for (const char* name : {"texto", "numero", "VALOR", "Data", "nada"}) {
    const auto f = rs->FieldByName(name);
    EXPECT_TRUE(f.IsNull()) << name;
    EXPECT_EQ("", f.AsString()) << name;
    EXPECT_EQ("", f.AsText()) << name;
    EXPECT_EQ(0, f.AsInteger()) << name;
    EXPECT_EQ(0.0, f.AsFloat()) << name;
    EXPECT_EQ(0.0, f.AsDateTime()) << name;
  }
  EXPECT_TRUE(rs->HasField("NaDa"));
  EXPECT_FALSE(rs->HasField("uf"));
}

TEST_P(Database, RowsAreWalkedInOrderAndAnEmptyResultReadsZeroValues) {
  for (int i = 3; i >= 1; --i) Q().SQL("insert into nota (id, numero) values (:i, :i)").ParamAsInteger("I", i).ExecSQL();
  auto rs = Q().SQL("select numero from nota order by numero").Open();
  std::vector<int> seen;
  for (rs->First(); !rs->Eof(); rs->Next()) seen.push_back(rs->FieldByName("numero").AsInteger());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), seen);

  auto empty = Q().SQL("select numero, texto from nota where id = :id").ParamAsInteger("id", 99).Open();
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(0, empty->FieldByName("numero").AsInteger());
  EXPECT_EQ("", empty->FieldByName("texto").AsString());
}

// Rows come one at a time, in order, each as a result set of its own; a reader that
// stops by an exception leaves the statement ready to run again from its first row.
TEST_P(Database, EachRowIsHandedOverAsItIsReadAndAStoppedReadLeavesNothingBehind) {
  for (int i = 1; i <= 5; ++i)
    Q().SQL("insert into nota (id, numero, texto) values (:i, :i, :t)")
        .ParamAsInteger("i", i)
        .ParamAsString("t", std::string(static_cast<std::size_t>(i), 'x'))
        .ExecSQL();
  const auto read = [&](int stop_at) {
    std::vector<std::string> seen;
    Q().SQL("select numero, texto from nota where id >= :id order by numero").ParamAsInteger("id", 2).ForEachRow(
        [&](db::ResultSet& row) {
          EXPECT_EQ(1u, row.RecordCount());
          // The text as the row holds it, and a number is not one.
          EXPECT_EQ(row.FieldByName("texto").AsString(), row.FieldByName("texto").AsText());
          EXPECT_THROW(row.FieldByName("numero").AsText(), db::EDatabaseError);
          seen.push_back(std::to_string(row.FieldByName("NUMERO").AsInteger()) + row.FieldByName("texto").AsString());
          if (static_cast<int>(seen.size()) == stop_at) throw std::runtime_error("stop");
        });
    return seen;
  };
  EXPECT_THROW(read(2), std::runtime_error);
  EXPECT_EQ((std::vector<std::string>{"2xx", "3xxx", "4xxxx", "5xxxxx"}), read(0));
  int none = 0;
  Q().SQL("select numero from nota where id > :id").ParamAsInteger("id", 9).ForEachRow([&](db::ResultSet&) { ++none; });
  EXPECT_EQ(0, none);
  EXPECT_EQ(5, Q().SQL("select count(*) as n from nota").Open()->FieldByName("n").AsInteger());
}

TEST_P(Database, PeriodBoundsIncludeTheWholeLastDay) {
  const base::TDateTime times[] = {EncodeDateTime(2024, 3, 6, 23, 59, 59, 999), EncodeDateTime(2024, 3, 7, 0, 0, 0),
                                   EncodeDateTime(2024, 3, 7, 23, 59, 59), EncodeDateTime(2024, 3, 8, 0, 0, 0)};
  int id = 0;
  for (auto t : times)
    Q().SQL("insert into nota (id, data) values (:id, :data)").ParamAsInteger("id", ++id).ParamAsDateTime("data", t).ExecSQL();
  auto rs = Q().SQL("select id from nota where data >= :dataInicio and data <= :dataFim order by id")
                .ParamAsDateTime("dataInicio", EncodeDateTime(2024, 3, 7, 0, 0, 0))
                .ParamAsDateTime("dataFim", base::EndOfTheDay(EncodeDateTime(2024, 3, 7, 0, 0, 0)))
                .Open();
  ASSERT_EQ(2u, rs->RecordCount());
  EXPECT_EQ(2, rs->FieldByName("id").AsInteger());
}

TEST_P(Database, AFailedStatementLeavesNothingForTheNextOne) {
  auto q = Q();
  q.SQL("select * from nota where id = :id and texto = :texto").ParamAsInteger("id", 1);
  try {
    q.Open();
    FAIL() << "a parameter without value must fail";
  } catch (const db::EDatabaseError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("texto"));
  }
  EXPECT_EQ("", q.Text());
  q.SQL("select * from no_such_table");
  EXPECT_THROW(q.Open(), db::EDatabaseError);
  EXPECT_EQ("", q.Text());
  q.SQL("select count(*) as Qtde from nota");
  EXPECT_EQ(0, q.Open()->FieldByName("qtde").AsInteger());
}

TEST_P(Database, ExecuteReportsChangedRowsAndLiteralsKeepTheirColons) {
  Exec("insert into nota (id, texto) values (1, 'a'), (2, 'b')");
  EXPECT_EQ(2, Q().SQL("update nota set texto = '10:30 :x' where id > :id").ParamAsInteger("id", 0).ExecSQL());
  EXPECT_EQ(0, Q().SQL("update nota set texto = 'z' where id = :id").ParamAsInteger("id", 9).ExecSQL());
  EXPECT_EQ("10:30 :x", Q().SQL("select texto from nota where id = 2").Open()->FieldByName("texto").AsString());
}

TEST_P(Database, ALostConnectionIsOpenedAgainByTheNextStatement) {
  auto q = Q();
  q.SQL("insert into nota (id) values (1)").ExecSQL();
  conn_->Disconnect();
  EXPECT_FALSE(conn_->Connected());
  EXPECT_EQ(1, q.SQL("select count(*) as n from nota").Open()->FieldByName("n").AsInteger());
  EXPECT_TRUE(conn_->Connected());
}

TEST_P(Database, ATransactionKeepsItsStatementsTogether) {
  const auto contar = [&] { return Q().SQL("select count(*) as n from nota").Open()->FieldByName("n").AsInteger(); };
  {
    db::Transaction t(*conn_);
    Exec("insert into nota (id) values (1)");
    Exec("insert into nota (id) values (2)");
    t.Commit();
  }
  EXPECT_EQ(2, contar());
  // Left without a commit, as an exception between the statements leaves it.
  try {
    db::Transaction t(*conn_);
    Exec("insert into nota (id) values (3)");
    Exec("insert into nota (id) values (1)");  // a duplicate key
    t.Commit();
    ADD_FAILURE();
  } catch (const db::EDatabaseError&) {
  }
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(2, contar());
  // Back in autocommit: a lone statement is kept.
  Exec("insert into nota (id) values (4)");
  conn_->Disconnect();
  EXPECT_EQ(3, contar());
  // One at a time.
  db::Transaction t(*conn_);
  EXPECT_THROW(conn_->StartTransaction(), db::EDatabaseError);
}

TEST_P(Database, ALinkLostInsideATransactionIsNotTakenForACommit) {
  db::Transaction t(*conn_);
  Exec("insert into nota (id) values (1)");
  conn_->Disconnect();
  try {
    Exec("insert into nota (id) values (2)");
    ADD_FAILURE() << "the transaction's changes are gone";
  } catch (const db::EDatabaseError& e) {
    // Told in the user's words, as a link that broke.
    EXPECT_EQ(0u, std::string(e.what()).find("A conexão com o banco de dados \"")) << e.what();
    EXPECT_TRUE(db::IsUnavailable(e)) << e.SqlState();
  }
  EXPECT_FALSE(conn_->InTransaction());
  EXPECT_EQ(0, Q().SQL("select count(*) as n from nota").Open()->FieldByName("n").AsInteger());
}

// A statement that meets a lock another session holds (another till's transaction)
// waits for it up to its bound, then ends with a message that the database is busy;
// once the other session lets go, the same statement goes through.
TEST_P(Database, AStatementWaitingOnAnotherSessionsLockEndsAsBusy) {
  const auto file = dir_.path() / "test.db";
  auto outra = db::CreateConnection(ParamsVia(GetParam(), file));
  auto segura = std::make_unique<db::Transaction>(*outra);
  db::Query(outra).SQL("insert into nota (id) values (1)").ExecSQL();

  db::ConnectionParams params = ParamsVia(GetParam(), file);
  params.lock_timeout = std::chrono::seconds(1);
  auto caixa = db::CreateConnection(params);
  try {
    db::Query(caixa).SQL("insert into nota (id) values (2)").ExecSQL();
    ADD_FAILURE() << "the other session holds the database";
  } catch (const db::EDatabaseError& e) {
    const std::string message = e.what();
    EXPECT_EQ(0u, message.find("O banco de dados \"" + file.string() +
                               "\" está ocupado: outra sessão (outro caixa ou programa) segura há mais de 1 segundo o "
                               "que esta operação precisa. Tente novamente em alguns instantes. ("))
        << message;
    EXPECT_EQ(db::kSqlStateTimeout, e.SqlState());
  }
  segura->Commit();
  segura.reset();
  db::Query(caixa).SQL("insert into nota (id) values (2)").ExecSQL();
  EXPECT_EQ(2, Q().SQL("select count(*) as n from nota").Open()->FieldByName("n").AsInteger());
}

// A database that cannot take a write or be read (no room left, a damaged file, a
// file that is no database) is told in the user's words, naming the file and what to
// do, with SQLite's own words after them; and it is the database's failure, not the
// statement's, so a task over many notes ends at it.
TEST_P(Database, AFullOrDamagedDatabaseIsToldInPortugueseAsTheDatabasesFailure) {
  const auto file = dir_.path() / "test.db";
  const std::string banco = "\"" + file.string() + "\"";
  // A record that takes several pages.
  const std::string longo = "insert into nota (texto) values (hex(randomblob(20000)))";
  const auto sobrescrever = [&](std::streamoff onde, const std::string& bytes) {
    conn_->Disconnect();
    std::fstream arquivo(file, std::ios::in | std::ios::out | std::ios::binary);
    arquivo.seekp(onde);
    arquivo.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  struct Caso {
    const char* o_que;
    std::function<void()> preparar;
    std::string inicio;
    const char* palavras;  // SQLite's, which its ODBC driver frames
    const char* estado;
  };
  const Caso casos[] = {
      // The connection's own size limit, held at what the file holds now: a full disk
      // without one.
      {"full", [&] { Q().SQL("pragma max_page_count = 1").Open(); },
       "O banco de dados " + banco +
           " está cheio: não há mais espaço para gravar nele (o disco onde ele fica está cheio, ou o banco chegou ao "
           "tamanho máximo). Libere espaço nesse disco e tente de novo.",
       "database or disk is full", db::kSqlStateDatabaseFull},
      // The table's first page overwritten.
      {"damaged",
       [&] {
         for (int i = 0; i < 4; ++i) Exec(longo);
         const auto pagina = Q().SQL("pragma page_size").Open()->FieldByName("page_size").AsInteger();
         sobrescrever(pagina, std::string(static_cast<std::size_t>(pagina), '\xFF'));
       },
       "O banco de dados " + banco +
           " está danificado: parte do arquivo não pode ser lida. Não grave mais nada nele: restaure uma cópia de "
           "segurança feita pelo sqlite3 (.backup) ou com o programa fechado em todas as contas (uma cópia da pasta "
           "feita com links físicos, cp -al, é este mesmo arquivo, danificado também), ou peça ao suporte que "
           "recupere o arquivo.",
       "database disk image is malformed", db::kSqlStateStorageFailure},
      {"no database",
       [&] { sobrescrever(0, std::string(8192, 'x')); },
       "O arquivo " + banco +
           " não é um banco de dados SQLite, ou está danificado. Verifique se as configurações apontam o arquivo do "
           "banco, ou restaure uma cópia de segurança feita pelo sqlite3 (.backup) ou com o programa fechado em todas "
           "as contas (uma cópia da pasta feita com links físicos, cp -al, é este mesmo arquivo).",
       "file is not a database", db::kSqlStateStorageFailure},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.o_que);
    conn_->Disconnect();
    std::filesystem::remove(file);
    SetUp();
    caso.preparar();
    try {
      Exec(longo);
      Q().SQL("select count(*) as n from nota").Open();
      ADD_FAILURE() << "the database cannot take the record";
    } catch (const db::EDatabaseError& e) {
      // The driver's words, as it gives them.
      EXPECT_THAT(e.what(), StartsWith(caso.inicio + " ("));
      EXPECT_THAT(e.what(), HasSubstr(caso.palavras));
      EXPECT_THAT(e.what(), EndsWith(")"));
      EXPECT_EQ(caso.estado, e.SqlState());
      EXPECT_TRUE(db::IsUnavailable(e));
    }
  }
}

// A database that refuses every write for what is beside its file (the disk it is on
// mounted read-only, no inode left there for the journal SQLite makes at each write)
// or for the connection (one that may only read) is told in the user's words, naming
// the file and what to do, with SQLite's own words after them; and it is the
// database's failure, which ends a task over many notes.
TEST_P(Database, ADatabaseThatRefusesEveryWriteIsToldWhyAsTheDatabasesFailure) {
  Exec("insert into nota (texto) values ('a')");
  conn_->Disconnect();
  struct Caso {
    const char* o_que;
    const char* pasta;  // where the database is seen
    const char* opcoes;   // of the tmpfs there; null: the test's folder read-only
    std::string causa;
  };
  const Caso casos[] = {
      {"a read-only disk", "leitura", nullptr,
       "o disco onde ele fica está montado somente para leitura. Peça a quem administra o computador que monte esse "
       "disco com permissão de escrita, ou mova o banco para um disco gravável, e tente de novo."},
      {"no inode for the journal", "cheio", "size=8m,nr_inodes=16",
       "o disco onde ele fica não tem mais entradas livres para arquivos (inodes), e o banco cria um arquivo ao lado "
       "dele (o diário das alterações) a cada gravação. Apague arquivos desnecessários desse disco e tente de novo."},
      {"a connection that may only read", "", nullptr,
       "ele só pôde ser aberto para leitura, ou o arquivo que ele cria ao lado dele a cada gravação (o diário das "
       "alterações) não pôde ser criado. Verifique as permissões do arquivo e da pasta dele e o disco onde ficam, e "
       "tente de novo."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.o_que);
    std::unique_ptr<nfce_teste::Montagem> montagem;
    auto arquivo = dir_.path() / "test.db";
    if (*caso.pasta != '\0') {
      montagem = caso.opcoes ? nfce_teste::Montagem::Tmpfs(dir_.path() / caso.pasta, caso.opcoes)
                             : nfce_teste::Montagem::SomenteLeitura(dir_.path(), dir_.path() / caso.pasta);
      if (!montagem) GTEST_SKIP() << nfce_teste::Montagem::PorQueNao();
      if (caso.opcoes) {
        std::filesystem::copy_file(arquivo, montagem->Ponto() / "test.db");
        nfce_teste::EsgotarInodes(montagem->Ponto());
      }
      arquivo = montagem->Ponto() / "test.db";
    }
    auto conexao = db::CreateConnection(ParamsVia(GetParam(), arquivo));
    conexao->Connect();
    if (*caso.pasta == '\0') db::Query(conexao).SQL("pragma query_only = 1").ExecSQL();
    try {
      db::Query(conexao).SQL("insert into nota (texto) values ('b')").ExecSQL();
      ADD_FAILURE() << "the database took the write";
    } catch (const db::EDatabaseError& e) {
      EXPECT_THAT(e.what(), StartsWith("Não foi possível gravar no banco de dados \"" + arquivo.string() + "\": " +
                                       caso.causa + " ("));
      EXPECT_THAT(e.what(), EndsWith(")"));
      EXPECT_TRUE(db::IsUnavailable(e));
    }
  }
}

TEST_P(Database, DialectFragmentsRunOnTheDatabase) {
  conn_->Connect();
  const auto& dialect = conn_->GetDialect();
  EXPECT_EQ("SQLite", dialect.Name());
  Exec("create table content (idEmpresa varchar(40), chave varchar(44), xml text, primary key (idEmpresa, chave))");
  for (const char* xml : {"<a/>", "<b/>"}) {
    db::Query q(conn_);
    for (const auto& line : dialect.Upsert("content", {"idEmpresa", "chave"}, {"xml"})) q.SQL(line);
    q.ParamAsString("idEmpresa", "e1").ParamAsString("chave", "k1").ParamAsString("xml", xml).ExecSQL();
  }
  auto rs = Q().SQL("select xml from content").Open();
  ASSERT_EQ(1u, rs->RecordCount());
  EXPECT_EQ("<b/>", rs->FieldByName("xml").AsString());

  // A second database file reached by name, also after a reconnect.
  {
    auto other = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "erp.db"));
    other->Connect();
    db::Query(other).SQL("create table SaleCustody (SefazKey varchar(44), NumberNote int)").ExecSQL();
    db::Query(other).SQL("insert into SaleCustody values ('K', 1), ('K', 2)").ExecSQL();
  }
  conn_->AttachDatabase("ERP_DB", (dir_.path() / "erp.db").string());
  conn_->Disconnect();
  auto top = Q().SQL("select " + dialect.Top(1) + "NumberNote from " + dialect.QualifiedTable("ERP_DB", "SaleCustody"))
                 .SQL("order by NumberNote desc")
                 .SQL(dialect.Limit(1))
                 .Open();
  ASSERT_EQ(1u, top->RecordCount());
  EXPECT_EQ(2, top->FieldByName("NumberNote").AsInteger());
  EXPECT_THROW(conn_->AttachDatabase("x];drop", "f"), db::EDatabaseError);
}

INSTANTIATE_TEST_SUITE_P(Backends, Database, ::testing::Values(Via::SQLite, Via::ODBC, Via::OdbcUtf16),
                         [](const ::testing::TestParamInfo<Via>& info) {
                           return std::string(info.param == Via::SQLite ? "SQLite"
                                              : info.param == Via::ODBC ? "ODBC"
                                                                        : "OdbcUtf16");
                         });

TEST(DatabaseConnect, FailuresCarryTheDatabaseMessage) {
  dbtest::TempDir dir;
  db::ConnectionParams lite;
  lite.backend = db::Backend::SQLite;
  lite.file = (dir.path() / "missing.db").string();
  try {
    db::CreateConnection(lite)->Connect();
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("missing.db"));
  }
  EXPECT_FALSE(std::filesystem::exists(lite.file));

  db::ConnectionParams odbc;
  odbc.driver = (dir.path() / "libnosuchdriver.so").string();
  try {
    db::CreateConnection(odbc)->Connect();
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("Cannot load vendor library"));
  }
}

// SQLite's "unable to open database file" at the start, for an account that the file,
// or a folder on its way, keeps out, or for a file that is not there: told with what
// keeps the account out (its owner, group and rights) and what to have done, SQLite's
// words after it.
TEST(DatabaseConnect, AFileThatKeepsTheAccountOutIsToldWithItsOwnerGroupAndRights) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "another account needs root";
  const gid_t kLoja = nfce_teste::ContasDaLoja().grupo;
  const nfce_teste::Conta kDaLoja = nfce_teste::ContasDaLoja().caixa, kFora{kDaLoja.uid, kDaLoja.gid};
  const std::string conta = base::NomeDaConta(kDaLoja.uid), loja = base::NomeDoGrupo(kLoja);
  dbtest::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto pasta = dir.path() / "loja";
  const auto banco = pasta / "local.db";
  std::filesystem::create_directory(pasta);
  db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco))->Connect();
  ASSERT_EQ(::chown(pasta.c_str(), 0, kLoja), 0);
  ASSERT_EQ(::chown(banco.c_str(), 0, kLoja), 0);
  struct Caso {
    const char* o_que;
    nfce_teste::Conta conta;
    mode_t pasta, banco;
    std::string motivo;
  };
  const std::string arquivo_fechado = "o arquivo (dono root, grupo " + loja + ", permissões ";
  const Caso casos[] = {
      {"an account outside the file's group", kFora, 0775, 0660,
       arquivo_fechado + "0660) não deixa esta conta (" + conta + ") lê-lo. Esta conta não pertence ao grupo " + loja +
           ": peça a quem administra o computador que a inclua nesse grupo."},
      {"a group the file keeps out", kDaLoja, 0775, 0600,
       arquivo_fechado + "0600) não deixa esta conta (" + conta +
           ") lê-lo. Peça a quem administra o computador que dê ao grupo " + loja +
           " permissão de leitura e de escrita no arquivo."},
      {"a folder on the way", kFora, 0700, 0660,
       "a pasta \"" + pasta.string() + "\" (dono root, grupo " + loja + ", permissões 0700) não deixa esta conta (" +
           conta + ") entrar nela. Esta conta não pertence ao grupo " + loja +
           ": peça a quem administra o computador que a inclua nesse grupo e dê a ele permissão de entrar na pasta e "
           "de gravar nela."},
      {"no file", kDaLoja, 0775, 0, "o arquivo não existe. Verifique o caminho do banco de dados nas configurações."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.o_que);
    std::filesystem::permissions(pasta, std::filesystem::perms(caso.pasta));
    const auto alvo = caso.banco == 0 ? pasta / "outro.db" : banco;
    if (caso.banco != 0) std::filesystem::permissions(banco, std::filesystem::perms(caso.banco));
    db::ConnectionParams params;
    params.backend = db::Backend::SQLite;
    params.file = alvo.string();
    const std::string visto = nfce_teste::ComoOutraConta(caso.conta, [&]() -> std::string {
      try {
        db::CreateConnection(params)->Connect();
        return "abriu";
      } catch (const db::EDatabaseError& e) {
        return e.what();
      }
    });
    EXPECT_EQ("Não foi possível abrir o banco de dados \"" + alvo.string() + "\": " + caso.motivo +
                  " (unable to open database file)",
              visto);
  }

  // At the start, the window's first use of the database: the error box says the same.
  std::filesystem::permissions(pasta, std::filesystem::perms(0775));
  std::filesystem::permissions(banco, std::filesystem::perms(0660));
  std::ofstream(dir.path() / app::kSettingsFileName) << R"({"DatabaseDriver": "sqlite:loja/local.db"})";
  std::filesystem::permissions(dir.path() / app::kSettingsFileName, std::filesystem::perms(0644));
  const std::string caixa = nfce_teste::ComoOutraConta(kFora, [&] {
    app::TOstrelResources::FreeInstance();
    app::TOstrelResources::SetAppPath(dir.path());
    std::string caixas;
    app::OstrelRun(
        [] {
          app::TOstrelComponents::New()->Connection()->Query()->SQL("select id from velmora_empresa").Open();
          return 0;
        },
        [&](const std::string& mensagem) { caixas += mensagem; });
    return caixas;
  });
  EXPECT_EQ("Não foi possível abrir o banco de dados \"" + banco.string() + "\": " + casos[0].motivo +
                " (unable to open database file)",
            caixa);
}

}  // namespace

// The connection string reaches the driver as wide characters: a database path and
// a password outside ASCII arrive as typed, and the data written through the driver
// is what the database file holds.
TEST(DatabaseConnect, NonAsciiConnectionValuesReachTheDriverIntact) {
  dbtest::TempDir dir;
  const auto folder = dir.path() / "Padaria_São_João";
  std::filesystem::create_directories(folder);
  const auto file = folder / "notas_açúcar.db";
  db::ConnectionParams odbc = dbtest::ParamsFor(db::Backend::ODBC, file);
  odbc.password = "senha€ç";
  auto conn = db::CreateConnection(odbc);
  conn->Connect();
  db::Query(conn).SQL("create table t (texto text)").ExecSQL();
  db::Query(conn).SQL("insert into t values (:texto)").ParamAsString("texto", "Pão de açúcar €").ExecSQL();
  // Statement text passes through the driver manager's conversion too.
  db::Query(conn).SQL("insert into t values ('Conceição')").ExecSQL();
  auto back = db::Query(conn).SQL("select texto as \"Situação\" from t order by rowid").Open();
  EXPECT_EQ("Pão de açúcar €", back->FieldByName("Situação").AsString());
  conn->Disconnect();

  // The driver opened the file of that very name, not one of a mangled name, and
  // holds the text as UTF-8.
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), {}));
  auto direct = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, file));
  direct->Connect();
  auto rows = direct->Open({"select texto from t order by rowid", {}});
  rows->First();
  EXPECT_EQ("Pão de açúcar €", rows->FieldByName("texto").AsString());
  rows->Next();
  EXPECT_EQ("Conceição", rows->FieldByName("texto").AsString());
}

// A shop's folder may be named with whatever its disk holds: through SQLite's ODBC
// driver, named by its library or by its registered name, the database the settings
// name in it ("DatabaseAlias": "dados/nfce.db") opens as it does embedded, the very
// file, and nothing is made anywhere else.
TEST(DatabaseConnect, AFolderNamedWithAnyCharacterOpensThroughTheOdbcDriverAsEmbedded) {
  const std::string nomes[] = {"Loja Centro", "Loja \"Centro\"", "Loja 'Centro'", "Loja(Centro)", "Loja{Centro}",
                               "Loja}Centro{", "Loja;Centro", "Lojaçã", "Loja%20Centro", "Loja?mode=ro#1",
                               "Loja=Centro;Database=x", "file:Loja"};
  for (const std::string driver : {dbtest::kSqliteOdbcDriver, "SQLite3"})
    for (const std::string& nome : nomes) {
      SCOPED_TRACE(driver + ", " + nome);
      dbtest::TempDir dir;
      const auto pasta = dir.path() / nome;
      std::filesystem::create_directories(pasta / "dados");
      const auto banco = pasta / "dados" / "nfce.db";
      {
        auto embutido = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
        embutido->Connect();
        embutido->Execute({"create table t (texto text)", {}});
        embutido->Execute({"insert into t values ('embutido')", {}});
      }
      auto odbc = db::CreateConnection(app::BancoDasConfiguracoes(pasta, driver, "dados/nfce.db"));
      try {
        odbc->Connect();
      } catch (const db::EDatabaseError& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
      db::Query(odbc).SQL("insert into t values (:texto)").ParamAsString("texto", "odbc " + nome).ExecSQL();
      auto lido = odbc->Open({"select (select file from pragma_database_list where name = 'main') as arquivo, "
                              "(select count(*) from t) as linhas",
                              {}});
      lido->First();
      EXPECT_EQ(lido->FieldByName("arquivo").AsString(), banco.string());
      EXPECT_EQ(lido->FieldByName("linhas").AsInteger(), 2);
      odbc->Disconnect();
      auto embutido = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
      embutido->Connect();
      auto linhas = embutido->Open({"select texto from t order by rowid", {}});
      ASSERT_EQ(linhas->RecordCount(), 2u);
      linhas->Next();
      EXPECT_EQ(linhas->FieldByName("texto").AsString(), "odbc " + nome);
      std::vector<std::string> feitos;
      for (const auto& entrada : std::filesystem::recursive_directory_iterator(dir.path()))
        feitos.push_back(std::filesystem::relative(entrada.path(), dir.path()).string());
      std::sort(feitos.begin(), feitos.end());
      EXPECT_EQ(feitos, (std::vector<std::string>{nome, nome + "/dados", nome + "/dados/nfce.db"}));
    }
}

namespace {

// What another account of the group may leave at the database's name, or at the names
// of the files SQLite makes beside it (its journal, its WAL, the WAL's shared memory)
// in a folder the group writes in: a FIFO is never opened (it would hold the connect,
// or a later task's statement, for good) and a link never followed (it would lead the
// reads and writes to another file). The connect, and a statement on a connection
// made before the thing was put there, end at once with a message naming it, its
// owner and rights; through SQLite and through SQLite's ODBC driver alike.
TEST(DatabaseConnect, AFifoOrALinkAtTheDatabasesNamesIsRefusedNeitherWaitedOnNorFollowed) {
  dbtest::TempDir dir;
  const auto segredo = dir.path() / "segredo.db";
  std::ofstream(segredo) << "segredo";
  enum class Quando { AoConectar, DepoisDeConectar };
  int n = 0;
  for (const db::Backend backend : {db::Backend::SQLite, db::Backend::ODBC})
    for (const std::string sufixo : {"", "-journal", "-wal", "-shm"})
      for (const bool fifo : {true, false})
        for (const Quando quando : {Quando::AoConectar, Quando::DepoisDeConectar}) {
          // An open connection keeps its database file; the WAL's shared memory is
          // made only beside a WAL.
          if (quando == Quando::DepoisDeConectar && (sufixo.empty() || sufixo == "-shm")) continue;
          SCOPED_TRACE(std::string(backend == db::Backend::SQLite ? "SQLite " : "ODBC ") + sufixo +
                       (fifo ? " FIFO" : " link") + (quando == Quando::AoConectar ? " at the connect" : " later"));
          const auto pasta = dir.path() / ("caso" + std::to_string(++n));
          std::filesystem::create_directory(pasta);
          const auto banco = pasta / "local.db";
          {
            auto criar = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
            criar->Connect();
            criar->Execute({"create table t (x integer)", {}});
            criar->Execute({"insert into t values (1)", {}});
          }
          auto conn = db::CreateConnection(dbtest::ParamsFor(backend, banco));
          if (quando == Quando::DepoisDeConectar) {
            conn->Connect();
            auto linhas = conn->Open({"select count(*) as n from t", {}});
            linhas->First();
            ASSERT_EQ(linhas->FieldByName("n").AsInteger(), 1);
          }
          const std::filesystem::path nome = banco.string() + sufixo;
          std::filesystem::remove(nome);
          if (fifo)
            ASSERT_EQ(::mkfifo(nome.c_str(), 0660), 0);
          else
            std::filesystem::create_symlink(segredo, nome);
          std::string mensagem = "nada recusado";
          EXPECT_FALSE(nfce_teste::EsperouPeloFifo(nome, [&] {
            try {
              if (!conn->Connected()) conn->Connect();
              conn->Execute({"insert into t values (2)", {}});
            } catch (const db::EDatabaseError& e) {
              mensagem = e.what();
            }
          }));
          EXPECT_THAT(mensagem, HasSubstr("\"" + nome.string() + "\" é " +
                                          (fifo ? "um FIFO (pipe com nome)" : "um link simbólico") +
                                          " (dono root, grupo root, permissões "));
          conn.reset();
          EXPECT_EQ(base::ReadFileBytes(segredo), "segredo");
          EXPECT_FALSE(std::filesystem::exists(segredo.string() + "-journal"));
          // What stood there is left as it was.
          EXPECT_EQ(std::filesystem::symlink_status(nome).type(),
                    fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        }
}

// A link put at the database's name after the connection looked at it, as SQLite
// comes to open the file: SQLite (the library of the embedded backend and of the ODBC
// driver) opens that very name and refuses the link there, never the file it leads
// to, and the refusal is told naming the link; a link among the folders on the way is
// followed as ever.
TEST(DatabaseConnect, SqliteOpensTheDatabasesOwnNameNeverTheFileALinkThereLeadsTo) {
  namespace fs = std::filesystem;
  dbtest::TempDir dir;
  const auto pasta = dir.path() / "pasta";
  fs::create_directory(pasta);
  {
    auto criar = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, pasta / "local.db"));
    criar->Connect();
    criar->Execute({"create table t (x integer)", {}});
  }
  fs::create_directory_symlink(pasta, dir.path() / "atalho");
  fs::create_symlink(pasta / "local.db", pasta / "outro.db");
  db::GuardarArquivosDoSqlite();
  const struct {
    fs::path nome;
    int esperado;
  } casos[] = {{dir.path() / "atalho" / "local.db", SQLITE_OK}, {pasta / "outro.db", SQLITE_CANTOPEN}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sqlite3* banco = nullptr;
    int rc = sqlite3_open_v2(caso.nome.c_str(), &banco, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(banco, "insert into t values (1)", nullptr, nullptr, nullptr);
    EXPECT_EQ(rc & 0xFF, caso.esperado);
    sqlite3_close_v2(banco);
    if (caso.esperado != SQLITE_OK) {
      EXPECT_THAT(db::RecusaDoSqlite(caso.nome.string(), true).value_or(""),
                  HasSubstr("\"" + caso.nome.string() + "\" é um link simbólico"));
    }
  }
}

// A till user, owner of the copy of the database it put in the data folder, links at
// the database's name, or at a name of a file SQLite makes beside it, the owner's day
// log, which the group read and wrote then; the owner has since kept its writing to
// itself. Root's and the owner's runs, directly and through SQLite's ODBC driver,
// refuse that file of several names, which the accounts that put names in the data
// folder could not write, at the connect, or at the statement when it came after the
// connect (a database whose journal is its WAL opens the WAL and its shared memory
// then), naming it, its owner and rights: the log is neither written nor given to the
// till user, and keeps both its names.
TEST(DatabaseConnect, AFileWithOtherNamesAtTheDatabasesNamesIsRefusedAndNobodysFileChangesHands) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  namespace fs = std::filesystem;
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  const nfce_teste::Conta kRoot{0, 0};
  dbtest::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const auto dados = dir.path() / "dados", logs = dir.path() / "Log";
  const auto log = logs / "2024-03-07.txt";
  const std::string linhas = "08:00:00  linha do dono\r\n";
  for (const auto& [pasta, modo] : {std::pair{dados, 02770}, std::pair{logs, 03770}}) {
    fs::create_directory(pasta);
    ASSERT_EQ(::chown(pasta.c_str(), loja.dono.uid, loja.grupo), 0);
    fs::permissions(pasta, fs::perms(modo));
  }
  std::ofstream(log) << linhas;
  ASSERT_EQ(::chown(log.c_str(), loja.dono.uid, loja.grupo), 0);
  fs::permissions(log, fs::perms(0660));
  // The database as the till user copied it in, its journal beside it or in its WAL.
  for (const bool wal : {false, true}) {
    auto criar = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir.path() / (wal ? "wal.db" : "local.db")));
    criar->Connect();
    if (wal) criar->Execute({"pragma journal_mode = wal", {}});
    criar->Execute({"create table t (x integer)", {}});
    criar->Execute({"insert into t values (1)", {}});
  }
  enum class Quando { AoConectar, DepoisDeConectar };
  const struct {
    const char* sufixo;
    bool wal;
    Quando quando;
  } casos[] = {
      {"", false, Quando::AoConectar},         {"-journal", false, Quando::AoConectar},
      {"-journal", false, Quando::DepoisDeConectar}, {"-wal", false, Quando::AoConectar},
      {"-wal", true, Quando::DepoisDeConectar},     {"-shm", false, Quando::AoConectar},
      {"-shm", true, Quando::DepoisDeConectar},
  };
  const auto banco = dados / "local.db";
  for (const auto& caso : casos)
    for (const db::Backend backend : {db::Backend::SQLite, db::Backend::ODBC})
      for (const nfce_teste::Conta& conta : {kRoot, loja.dono}) {
        // SQLite's ODBC driver reads the database at its connect: the WAL and its
        // shared memory are open by then, and no name is opened again.
        if (backend == db::Backend::ODBC && caso.wal) continue;
        SCOPED_TRACE(std::string(caso.sufixo) + (caso.wal ? " (WAL)" : "") +
                     (backend == db::Backend::SQLite ? " SQLite" : " ODBC") +
                     (caso.quando == Quando::AoConectar ? " at the connect" : " later") + " as " +
                     base::NomeDaConta(conta.uid));
        for (const auto& entrada : fs::directory_iterator(dados)) fs::remove(entrada.path());
        fs::copy_file(dir.path() / (caso.wal ? "wal.db" : "local.db"), banco);
        ASSERT_EQ(::chown(banco.c_str(), loja.caixa.uid, loja.grupo), 0);
        fs::permissions(banco, fs::perms(0660));
        const fs::path nome = banco.string() + caso.sufixo, ligacao = dados / "ligacao";
        fs::permissions(log, fs::perms(0660));
        ASSERT_EQ(nfce_teste::ComoOutraConta(loja.caixa,
                                             [&] { return ::link(log.c_str(), ligacao.c_str()) == 0 ? "" : "sem link"; }),
                  "");
        fs::permissions(log, fs::perms(0640));
        std::string mensagem = "nada recusado";
        {
          const auto na_conta = conta.uid == 0 ? nullptr : std::make_unique<nfce_teste::NestaConta>(conta);
          auto conn = db::CreateConnection(dbtest::ParamsFor(backend, banco));
          try {
            if (caso.quando == Quando::DepoisDeConectar) conn->Connect();
            fs::rename(ligacao, nome);
            if (!conn->Connected()) conn->Connect();
            conn->Execute({"insert into t values (2)", {}});
          } catch (const db::EDatabaseError& e) {
            mensagem = e.what();
          }
        }
        EXPECT_THAT(mensagem, HasSubstr("\"" + nome.string() + "\" é um arquivo com outros nomes (links físicos) (dono " +
                                        base::NomeDaConta(loja.dono.uid) + ", grupo " +
                                        base::NomeDoGrupo(loja.grupo) + ", permissões 0640)"));
        struct stat st {};
        ASSERT_EQ(::stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, loja.dono.uid);
        EXPECT_EQ(st.st_gid, loja.grupo);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(base::ReadFileBytes(log), linhas);
      }
}

// What each refusal of what stands at the database's names advises, run as root
// exactly as printed, lets the database open and keeps every row of it: a link or a
// FIFO at a name beside it, which hold nothing, is removed, and the file it led to
// stays; a journal of a write that died midway which has a second name (a backup's)
// and which the group cannot write is given a name of its own with all it holds, and
// the write is rolled back; a file of another account's linked at the journal's name,
// which holds nothing of the database, loses that name only and keeps its bytes.
TEST(DatabaseConnect, WhatARefusalAdvisesRunAsPrintedKeepsEveryRowAndLetsTheDatabaseOpen) {
  if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
  namespace fs = std::filesystem;
  const nfce_teste::Loja& loja = nfce_teste::ContasDaLoja();
  dbtest::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path dados = dir.path() / "dados", banco = dados / "local.db", fora = dir.path() / "fora";
  const fs::path modelo = dir.path() / "modelo.db";
  {
    auto criar = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, modelo));
    criar->Connect();
    criar->Execute({"create table t (x integer, y blob)", {}});
    criar->Execute({"with recursive n(i) as (select 1 union all select i + 1 from n where i < 500) "
                    "insert into t select i, randomblob(300) from n",
                    {}});
  }
  const std::string linhas = nfce_teste::ConteudoDoBanco(modelo);
  fs::create_directory(fora);
  const fs::path alheio = fora / "do-root";
  struct Caso {
    const char* nome;
    std::function<void()> por;  // what stands at a name beside the database, put there
    nfce_teste::Conta conta;     // whose run meets it
  };
  const Caso casos[] = {
      {"a link at the journal's name",
       [&] { fs::create_symlink(alheio, banco.string() + "-journal"); }, loja.dono},
      {"a FIFO at the WAL's name", [&] { ASSERT_EQ(::mkfifo((banco.string() + "-wal").c_str(), 0660), 0); },
       loja.dono},
      {"a journal the group cannot write, with a backup's name too",
       [&] {
         // In a process of its own, which dies with the write open.
         ASSERT_EQ(nfce_teste::ComoOutraConta({0, 0}, [&] {
                     return nfce_teste::EscreverSemTerminar(
                         banco, "delete from t; insert into t values (0, randomblob(400000));");
                   }),
                   "ok");
         ASSERT_TRUE(nfce_teste::DiarioQuente(banco.string() + "-journal"));
         ASSERT_EQ(::chown((banco.string() + "-journal").c_str(), 0, 0), 0);
         fs::permissions(banco.string() + "-journal", fs::perms(0600));
         fs::create_hard_link(banco.string() + "-journal", fora / "copia-do-diario");
       },
       {0, 0}},
      {"root's file linked at the journal's name",
       [&] { fs::create_hard_link(alheio, banco.string() + "-journal"); }, {0, 0}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove_all(dados);
    fs::create_directory(dados);
    ASSERT_EQ(::chown(dados.c_str(), loja.dono.uid, loja.grupo), 0);
    fs::permissions(dados, fs::perms(02770));
    fs::copy_file(modelo, banco);
    ASSERT_EQ(::chown(banco.c_str(), loja.dono.uid, loja.grupo), 0);
    fs::permissions(banco, fs::perms(0660));
    fs::remove_all(fora);
    fs::create_directory(fora);
    base::WriteFileAtomic(alheio, "do root", fs::perms(0600));
    caso.por();
    // This account's run is refused, saying what to do.
    const auto gravar = [&] {
      try {
        auto conn = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, banco));
        conn->Connect();
        conn->Execute({"insert into t values (1000, null)", {}});
        conn->Execute({"delete from t where x = 1000", {}});
        return std::string("gravou");
      } catch (const db::EDatabaseError& e) {
        return std::string(e.what());
      }
    };
    const std::string recusa =
        caso.conta.uid == 0 ? gravar() : nfce_teste::ComoOutraConta(caso.conta, gravar);
    ASSERT_THAT(recusa, HasSubstr("O programa não abre o banco de dados \"" + banco.string() + "\""));
    EXPECT_THAT(recusa, Not(HasSubstr("\nrm " + base::CaminhoNoShell(banco.string()) + "\n")));
    EXPECT_FALSE(nfce_teste::ComandosDaMensagem(recusa).empty()) << recusa;
    EXPECT_EQ(nfce_teste::RodarComandos(recusa), "") << recusa;
    // The run goes through, for the account and the others; every row as before.
    EXPECT_EQ(caso.conta.uid == 0 ? gravar() : nfce_teste::ComoOutraConta(caso.conta, gravar), "gravou") << recusa;
    EXPECT_EQ(nfce_teste::ComoOutraConta(loja.caixa, gravar), "gravou");
    EXPECT_EQ(nfce_teste::ConteudoDoBanco(banco), linhas);
    EXPECT_EQ(base::ReadFileBytes(alheio), "do root");
    struct stat st {};
    ASSERT_EQ(::stat(alheio.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
  }
}

// A SQLite library whose file system cannot take the guard (no system calls to replace,
// or not one it needs) is told as such, naming the library's version and what to do;
// the one this program runs with takes it.
TEST(DatabaseConnect, ALibraryThatCannotTakeTheGuardIsNamed) {
  db::GuardarArquivosDoSqlite();
  sqlite3_vfs* sistema = sqlite3_vfs_find("unix");
  ASSERT_NE(sistema, nullptr);
  EXPECT_EQ(db::FaltaNaGuarda(*sistema), std::nullopt);
  sqlite3_vfs sem_chamadas = *sistema;
  sem_chamadas.xSetSystemCall = nullptr;
  sqlite3_vfs antigo = *sistema;
  antigo.iVersion = 2;
  for (const sqlite3_vfs* vfs : {&sem_chamadas, &antigo})
    EXPECT_EQ(db::FaltaNaGuarda(*vfs).value_or(""),
              "O programa não usa bancos de dados SQLite com a biblioteca do SQLite desta máquina (versão " +
                  std::string(sqlite3_libversion()) +
                  ", sistema de arquivos \"unix\"): ela não deixa trocar as chamadas ao sistema com que abre e apaga "
                  "arquivos. Sem isso, o programa não pode impedir que o SQLite espere para sempre num arquivo que "
                  "outra conta pôs ao lado do banco, siga um link para outro lugar ou apague um arquivo que não é do "
                  "banco. Instale a biblioteca do SQLite da distribuição (pacote libsqlite3-0) e abra o programa de "
                  "novo.");
}

// ---- The guard, as SQLite meets it ----

namespace fs = std::filesystem;

// A data folder whose database the process opened through the guard, and a folder
// beside it the guard knows nothing of: names are written as SQLite writes them, the
// folders without links.
class GuardaDoSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    db::GuardarArquivosDoSqlite();
    vfs_ = sqlite3_vfs_find(nullptr);
    ASSERT_NE(vfs_, nullptr);
    raiz_ = fs::weakly_canonical(dir_.path());
    pasta_ = raiz_ / "dados";
    fora_ = raiz_ / "fora";
    fs::create_directory(pasta_);
    fs::create_directory(fora_);
    ASSERT_EQ(sqlite3_open_v2((pasta_ / "local.db").c_str(), &banco_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(banco_, "create table t (x); insert into t values (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  void TearDown() override { sqlite3_close_v2(banco_); }

  std::string Em(const fs::path& pasta, const std::string& nome) const { return (pasta / nome).string(); }
  static void Por(const std::string& nome, const std::string& bytes) { std::ofstream(nome, std::ios::binary) << bytes; }
  static void Tirar(const std::string& nome) {
    std::error_code ec;
    fs::remove_all(nome, ec);
  }

  dbtest::TempDir dir_;
  sqlite3_vfs* vfs_ = nullptr;
  sqlite3* banco_ = nullptr;
  fs::path raiz_, pasta_, fora_;
};

constexpr const char* kSuperDoErp = "TORVALHONET.db-mj0123459AB";

// What SQLite asks the guard of a name read from a journal's trailer or from a
// super-journal is answered truly when the name is a super-journal's or a journal's
// in a database's folder, whichever database it is named after (the ERP's, not
// opened yet, when its own tool wrote both): there when anything stands at it, even
// what its open refuses (a link, a folder), as SQLite would otherwise take the write
// for committed and drop its journal unplayed. Any other name is refused, neither said
// to be there nor gone.
TEST_F(GuardaDoSqlite, AnswersTheTruthAboutTheSuperJournalsAndJournalsOfADatabasesFolderAndRefusesOtherNames) {
  const std::string super = Em(pasta_, kSuperDoErp);
  struct Caso {
    const char* o_que;
    std::string nome;
    std::function<void(const std::string&)> por;
    int rc;
    int existe;
  };
  const auto arquivo = [](const std::string& nome) { Por(nome, "registro"); };
  const auto nada = [](const std::string&) {};
  const Caso casos[] = {
      {"the ERP's super-journal", super, arquivo, SQLITE_OK, 1},
      {"the ERP's super-journal, gone", super, nada, SQLITE_OK, 0},
      {"an empty super-journal, as SQLite takes it", super, [](const std::string& n) { Por(n, ""); }, SQLITE_OK, 0},
      {"a link at a super-journal's name", Em(pasta_, "outro.db-mjABCDEF9AB"),
       [this](const std::string& n) { fs::create_symlink(fora_ / "nada", n); }, SQLITE_OK, 1},
      {"a folder at a super-journal's name", Em(pasta_, "outro.db-mjABCDEF9AC"),
       [](const std::string& n) { fs::create_directory(n); }, SQLITE_OK, 1},
      {"the journal of a database not opened", Em(pasta_, "TORVALHONET.db-journal"), arquivo, SQLITE_OK, 1},
      {"a super-journal's name in another folder", Em(fora_, kSuperDoErp), arquivo, SQLITE_CANTOPEN, 0},
      {"a super-journal's name through \"..\"", pasta_.string() + "/../dados/" + kSuperDoErp,
       [&](const std::string&) { arquivo(super); }, SQLITE_CANTOPEN, 0},
      {"a super-journal's name through \"//\"", pasta_.string() + "//" + kSuperDoErp,
       [&](const std::string&) { arquivo(super); }, SQLITE_CANTOPEN, 0},
      {"a name SQLite never gives a super-journal", Em(pasta_, "TORVALHONET.db-mj012345AAB"), arquivo,
       SQLITE_CANTOPEN, 0},
      {"a file elsewhere", Em(fora_, "segredo"), arquivo, SQLITE_CANTOPEN, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.o_que);
    for (const std::string& nome : {caso.nome, super}) Tirar(nome);
    caso.por(caso.nome);
    int existe = -1;
    EXPECT_EQ(vfs_->xAccess(vfs_, caso.nome.c_str(), SQLITE_ACCESS_EXISTS, &existe), caso.rc);
    if (caso.rc == SQLITE_OK) {
      EXPECT_EQ(existe, caso.existe);
    }
    Tirar(caso.nome);
  }
}

// What SQLite opens as a super-journal is a super-journal or a journal it lists, in a
// database's folder: never a database's WAL, its shared memory or the database, nor a
// name elsewhere. A hot journal whose trailer names as its super-journal anything but
// a super-journal in a database's folder (its database's WAL, another database's
// journal, a file elsewhere) is not opened to be rolled back, and the refusal says
// what it named; one naming a super-journal is.
TEST_F(GuardaDoSqlite, OpensAsASuperJournalOnlyASuperJournalOrAJournalAndRollsBackNoJournalNamingAnythingElse) {
  ASSERT_EQ(sqlite3_exec(banco_, "pragma journal_mode = wal; insert into t values (2);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string super = Em(pasta_, kSuperDoErp), diario_erp = Em(pasta_, "TORVALHONET.db-journal");
  const std::string wal = Em(pasta_, "local.db-wal"), segredo = Em(fora_, "segredo");
  for (const std::string& nome : {super, diario_erp, segredo}) Por(nome, "registro");
  ASSERT_TRUE(fs::exists(wal));
  std::vector<char> memoria(static_cast<std::size_t>(vfs_->szOsFile));
  auto* arquivo = reinterpret_cast<sqlite3_file*>(memoria.data());
  const auto abrir = [&](const std::string& nome, int flags) {
    std::fill(memoria.begin(), memoria.end(), 0);
    int saida = 0;
    const int rc = vfs_->xOpen(vfs_, nome.c_str(), arquivo, flags, &saida);
    if (rc == SQLITE_OK) arquivo->pMethods->xClose(arquivo);
    return rc;
  };
  const struct {
    std::string nome;
    int rc;
  } como_super[] = {
      {super, SQLITE_OK},           {diario_erp, SQLITE_OK},           {wal, SQLITE_CANTOPEN},
      {wal.substr(0, wal.size() - 3) + "shm", SQLITE_CANTOPEN}, {Em(pasta_, "local.db"), SQLITE_CANTOPEN},
      {segredo, SQLITE_CANTOPEN},
  };
  for (const auto& caso : como_super) {
    SCOPED_TRACE("opened as a super-journal: " + caso.nome);
    EXPECT_EQ(abrir(caso.nome, SQLITE_OPEN_READONLY | SQLITE_OPEN_SUPER_JOURNAL), caso.rc);
  }
  const std::string diario = Em(pasta_, "local.db-journal");
  const struct {
    std::string nomeado;
    int rc;
  } nomeados[] = {{super, SQLITE_OK}, {wal, SQLITE_CANTOPEN}, {diario_erp, SQLITE_CANTOPEN}, {segredo, SQLITE_CANTOPEN}};
  for (const auto& caso : nomeados) {
    SCOPED_TRACE("a hot journal naming " + caso.nomeado);
    Por(diario, std::string(512, '\x01'));
    nfce_teste::NomearSuperDiario(diario, caso.nomeado);
    EXPECT_EQ(abrir(diario, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_JOURNAL), caso.rc);
    if (caso.rc != SQLITE_OK) {
      EXPECT_THAT(db::RecusaDoSqlite(Em(pasta_, "local.db"), true).value_or(""),
                  HasSubstr("diz que ela fazia parte de uma gravação em vários bancos registrada em \"" + caso.nomeado +
                            "\""));
    }
  }
  Tirar(diario);
}

// SQLite removes, through the guard, only a database's own files (its journal, its
// WAL) and the super-journals of its folder; another database's journal, the database
// and a file elsewhere stay, and SQLite is told its delete failed. A journal that has
// another name (a copy of the data folder made with hard links) is emptied before its
// name goes: the copy's name holds no journal to roll back into the file they share.
TEST_F(GuardaDoSqlite, RemovesOnlyTheDatabasesOwnFilesAndEmptiesOneWithOtherNamesFirst) {
  const std::string diario = Em(pasta_, "local.db-journal"), copia = Em(fora_, "local.db-journal");
  Por(diario, "diario");
  fs::create_hard_link(diario, copia);
  const struct {
    std::string nome;
    bool apagado;
  } casos[] = {
      {Em(fora_, "segredo"), false},
      {Em(pasta_, "TORVALHONET.db-journal"), false},
      {Em(pasta_, "local.db"), false},
      {Em(pasta_, kSuperDoErp), true},
      {diario, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (caso.nome != diario && caso.nome != Em(pasta_, "local.db")) Por(caso.nome, "registro");
    const std::string antes = base::ReadFileBytes(caso.nome);
    EXPECT_EQ(vfs_->xDelete(vfs_, caso.nome.c_str(), 0) == SQLITE_OK, caso.apagado);
    EXPECT_EQ(fs::exists(caso.nome), !caso.apagado);
    if (!caso.apagado) {
      EXPECT_EQ(base::ReadFileBytes(caso.nome), antes);
    }
  }
  ASSERT_TRUE(fs::exists(copia));
  EXPECT_EQ(fs::file_size(copia), 0u);
}

// A SQLite library whose file system cannot take the guard opens no database: a
// connect, directly and through SQLite's ODBC driver, ends saying why, and makes no
// file. Run in a new process of this test program, where that file system is SQLite's
// default before anything else of SQLite runs.
TEST(DatabaseConnect, ALibraryThatCannotTakeTheGuardOpensNoDatabase) {
  constexpr const char* kVariavel = "NFCE_TESTE_BANCO_SEM_GUARDA";
  if (const char* banco = std::getenv(kVariavel)) {
    static sqlite3_vfs sem_chamadas = *sqlite3_vfs_find(nullptr);
    sem_chamadas.zName = "sem-chamadas";
    sem_chamadas.pNext = nullptr;
    sem_chamadas.xSetSystemCall = nullptr;
    ASSERT_EQ(sqlite3_vfs_register(&sem_chamadas, 1), SQLITE_OK);
    for (const db::Backend backend : {db::Backend::SQLite, db::Backend::ODBC}) {
      try {
        db::CreateConnection(dbtest::ParamsFor(backend, banco))->Connect();
        ADD_FAILURE() << "connected";
      } catch (const db::EDatabaseError& e) {
        EXPECT_THAT(e.what(), StartsWith("O programa não usa bancos de dados SQLite com a biblioteca do SQLite desta "
                                         "máquina (versão " + std::string(sqlite3_libversion()) +
                                         ", sistema de arquivos \"sem-chamadas\")"));
      }
    }
    return;
  }
  dbtest::TempDir dir;
  const fs::path banco = dir.path() / "local.db";
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::setenv(kVariavel, banco.c_str(), 1);
    const int nada = ::open("/dev/null", O_WRONLY);
    ::dup2(nada, 1);
    ::execl("/proc/self/exe", "/proc/self/exe",
            "--gtest_filter=DatabaseConnect.ALibraryThatCannotTakeTheGuardOpensNoDatabase", nullptr);
    ::_exit(127);
  }
  int estado = -1;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  EXPECT_FALSE(fs::exists(banco));
}

}  // namespace
