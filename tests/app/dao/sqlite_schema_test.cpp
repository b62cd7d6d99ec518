/*
 * Checks the local schema on each backend the suite is instantiated with: the same id written with
 * or without braces and in any case is one key, a note's key is unique per company and
 * environment, the conditions built by the dialect are answered through the named indexes, and the
 * ERP table takes a sale. Each test starts from a fresh file in a temporary folder, connected and
 * with the schema created twice. Id conditions and date bounds come from the connection's dialect,
 * so each test checks the SQL that dialect actually emits.
 */
#include "app/dao/sqlite_schema.h"

#include <gtest/gtest.h>

#include "tests/app/db/db_fixture.h"

namespace app {
namespace {

// Parameterised by backend, so every test below runs once through each backend the suite lists at
// its end.
class SqliteSchema : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    connection_ = db::CreateConnection(dbtest::ParamsFor(GetParam(), dir_.path() / "local.db"));
    connection_->Connect();
    CreateLocalSchema(*connection_);
    CreateLocalSchema(*connection_);  // a second run leaves the tables alone
  }
  // Binds `id` as the only parameter, so `sql` must hold exactly one mark and name its count
  // column `n`; only the first row is read.
  int Count(const std::string& sql, const std::string& id) {
    auto rows = connection_->Open({sql, {db::Value::Str(id)}});
    rows->First();
    return rows->FieldByName("n").AsInteger();
  }
  dbtest::TempDir dir_;
  std::shared_ptr<db::Connection> connection_;
};

TEST_P(SqliteSchema, IdsCompareWithoutBracesAndCase) {
  connection_->Execute({"insert into velmora_empresa (id, nome) values (?, 'A')",
                        {db::Value::Str("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}")}});
  const std::string sql =
      "select count(*) as n from velmora_empresa where " + connection_->GetDialect().SameId("id", "?");
  // The row was stored as upper case with braces; this lower-case form without braces still
  // matches, and the next case mixes both.
  EXPECT_EQ(Count(sql, "3f2504e0-4f89-11d3-9a0c-0305e82c3301"), 1);
  EXPECT_EQ(Count(sql, "{3f2504e0-4F89-11d3-9a0c-0305e82c3301}"), 1);
  // Differs only in the last digit, so no row matches.
  EXPECT_EQ(Count(sql, "3f2504e0-4f89-11d3-9a0c-0305e82c3302"), 0);
  // The same id in another form is the same key.
  EXPECT_THROW(connection_->Execute({"insert into velmora_empresa (id, nome) values (?, 'B')",
                                     {db::Value::Str("3f2504e0-4f89-11d3-9a0c-0305e82c3301")}}),
               db::EDatabaseError);
}

// A company has one note of a key in an environment, whatever form its id was
// written in.
TEST_P(SqliteSchema, ANoteKeyIsUniqueInItsCompanyAndEnvironment) {
  // Every row uses the key 'K1', so only the company and the environment decide whether an insert
  // collides; it returns the changed row count.
  const auto inserir = [&](const std::string& id, const std::string& empresa, const std::string& ambiente) {
    return connection_->Execute({"insert into nfce_notaeletronica (Id, IdEmpresa, Ambiente, ChaveEletronica)"
                                 " values (?, ?, ?, 'K1')",
                                 {db::Value::Str(id), db::Value::Str(empresa), db::Value::Str(ambiente)}});
  };
  EXPECT_EQ(inserir("1", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "PRODUCAO"), 1);
  // The same company as row 1, written in lower case without braces, in the same environment: a
  // duplicate.
  EXPECT_THROW(inserir("2", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "PRODUCAO"), db::EDatabaseError);
  // The same company in the other environment is allowed.
  EXPECT_EQ(inserir("3", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "HOMOLOGACAO"), 1);
  EXPECT_EQ(inserir("4", "9b7c6a1e-2d4f-4e8a-b1c3-5d6e7f809a1b", "PRODUCAO"), 1);
}

// The conditions the statements write through the dialect are the expressions the
// indexes are built on, so a company's period, its messages or an ERP period are
// found through an index, not by reading the whole table.
TEST_P(SqliteSchema, IdAndDateConditionsUseTheIndexes) {
  CreateErpSchema(*connection_);
  const auto& d = connection_->GetDialect();
  const struct {
    std::string where, index;
  } cases[] = {
      {"nfce_notaeletronica where " + d.SameId("IdEmpresa", "?") + " and " + d.DateTimeKey("dataEmissao") +
           " >= " + d.DateTimeKey("?") + " and " + d.DateTimeKey("dataEmissao") + " <= " + d.DateTimeKey("?"),
       "ix_notaeletronica_periodo"},
      {"velmora_empresa where " + d.SameId("id", "?"), "ux_empresa_id"},
      {"nfce_notaeletronica_content where " + d.SameId("idEmpresa", "?") + " and chaveEletronica = ?",
       "ux_notaeletronica_content"},
      {"nfce_mensagemcloud_morta where " + d.SameId("IdEmpresa", "?"), "ix_mensagemcloud_morta_empresa"},
      {"SaleCustody where " + d.DateTimeKey("IssuanceDate") + " >= " + d.DateTimeKey("?") + " and " +
           d.DateTimeKey("IssuanceDate") + " <= " + d.DateTimeKey("?"),
       "ix_salecustody_date"},
      // The ERP comparison's question for each sale.
      {"nfce_notaeletronica where chaveEletronica = ? and " + d.SameId("IdEmpresa", "?") + " and ambiente = ?",
       "ux_notaeletronica_chave_empresa"},
  };
  for (const auto& c : cases) {
    const std::string sql = "explain query plan select * from " + c.where;
    std::vector<db::Value> params;
    // Every mark, including those the dialect's fragments add, gets the same date text; the test
    // reads only the plan, not any rows.
    for (char ch : sql)
      if (ch == '?') params.push_back(db::Value::Str("2024-03-07"));
    auto plan = connection_->Open({sql, params});
    std::string details;
    for (plan->First(); !plan->Eof(); plan->Next()) details += plan->FieldByName("detail").AsString() + "; ";
    // Passes if any plan row's detail names the index; a failure prints the condition and the
    // whole plan.
    EXPECT_NE(details.find(c.index), std::string::npos) << c.where << "\n" << details;
  }
}

TEST_P(SqliteSchema, ErpTableIsCreated) {
  CreateErpSchema(*connection_);
  // One changed row shows the table exists with these three columns.
  EXPECT_EQ(connection_->Execute({"insert into SaleCustody (SefazKey, Canceled, Unused) values ('k', 0, 1)", {}}), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteSchema, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace app
