#include "app/dao/sqlite_schema.h"

#include <gtest/gtest.h>

#include "tests/app/db/db_fixture.h"

namespace app {
namespace {

class SqliteSchema : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    RegisterIdCollation();
    connection_ = db::CreateConnection(dbtest::ParamsFor(GetParam(), dir_.path() / "local.db"));
    connection_->Connect();
    CreateLocalSchema(*connection_);
    CreateLocalSchema(*connection_);  // a second run leaves the tables alone
  }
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
  const std::string sql = "select count(*) as n from velmora_empresa where id = ?";
  EXPECT_EQ(Count(sql, "3f2504e0-4f89-11d3-9a0c-0305e82c3301"), 1);
  EXPECT_EQ(Count(sql, "{3f2504e0-4F89-11d3-9a0c-0305e82c3301}"), 1);
  EXPECT_EQ(Count(sql, "3f2504e0-4f89-11d3-9a0c-0305e82c3302"), 0);
  // The same id in another form is the same key.
  EXPECT_THROW(connection_->Execute({"insert into velmora_empresa (id, nome) values (?, 'B')",
                                     {db::Value::Str("3f2504e0-4f89-11d3-9a0c-0305e82c3301")}}),
               db::EDatabaseError);
}

TEST_P(SqliteSchema, ErpTableIsCreated) {
  CreateErpSchema(*connection_);
  EXPECT_EQ(connection_->Execute({"insert into SaleCustody (SefazKey, Canceled, Unused) values ('k', 0, 1)", {}}), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteSchema, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace app
