/*
 * Each test gets a fresh temp folder holding local.db, built through a direct SQLite connection.
 * The hub reaches the same file through the backend under test. SetUp must run before the helpers,
 * since they use direct_, and the factory is built on the hub.
 */
#pragma once
// A local database file with the program's schema, reached through the components
// hub on either backend, plus direct statements to arrange rows and read them back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "app/dao/sqlite_schema.h"
#include "tests/app/db/db_fixture.h"

namespace daotest {

// Company A has two spellings. Notes stored in the braced upper-case form still count as the bare
// lower-case company's in the ERP tests.
inline constexpr const char* kEmpresaA = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
inline constexpr const char* kEmpresaABraces = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
inline constexpr const char* kEmpresaB = "9b7c6a1e-2d4f-4e8a-b1c3-5d6e7f809a1b";

class DaoTest : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "local.db";
    // The direct connection is always SQLite, so arranged rows do not depend on the backend being
    // tested.
    direct_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, file_));
    direct_->Connect();
    app::CreateLocalSchema(*direct_);
    hub_ = app::TOstrelComponents::New();
    hub_->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(GetParam(), file_)));
    factory_ = app::NewOstrelDAOFactory(hub_);
  }

  std::int64_t Exec(const std::string& sql, std::vector<db::Value> params = {}) {
    return direct_->Execute({sql, std::move(params)});
  }
  std::unique_ptr<db::ResultSet> Select(const std::string& sql, std::vector<db::Value> params = {}) {
    auto rows = direct_->Open({sql, std::move(params)});
    rows->First();
    return rows;
  }
  // The query must name its count column n, since the value is read from that field of the first
  // row.
  int Count(const std::string& sql, std::vector<db::Value> params = {}) {
    return Select(sql, std::move(params))->FieldByName("n").AsInteger();
  }

  // The defaults describe one authorised production note of company A, numbered 1, on 2024-03-07
  // at 10:00.
  struct Nota {
    std::string empresa = kEmpresaABraces;
    int numero = 1;
    base::TDateTime data = base::EncodeDateTime(2024, 3, 7, 10, 0, 0);
    std::string situacao = "AUTORIZADA";
    std::string ambiente = "PRODUCAO";
    std::string forma = "NORMAL";
    std::string chave = "";
    std::string chave_contingencia = "";
    std::string serie = "1";
    std::string protocolo = "";
    std::string path_xml = "";
    double valor = 10;
  };
  // The key defaults to one made from the number.
  void InserirNota(const Nota& n) {
    // For example, numero 3 with no key gives "CHAVE3".
    const std::string chave = n.chave.empty() ? "CHAVE" + std::to_string(n.numero) : n.chave;
    // Id joins company, environment, series and number, e.g. "id-{3F25...}-PRODUCAO-1-1", so notes
    // differing in any of them get distinct ids. Status, Integrado, the send paths and the error
    // columns are fixed, and dataErro repeats the note's date.
    Exec("insert into nfce_notaeletronica (Id, IdEmpresa, Ambiente, RP, Serie, NumeroNota, dataEmissao, ValorTotal,"
         " FormaEmissao, Situacao, ChaveEletronica, ChaveContingencia, Status, Protocolo, PathXml, PathXmlEnvio,"
         " PathXmlContingencia, Integrado, erro, dataErro)"
         " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 'envio', 'cont', 0, 'falha', ?)",
         {db::Value::Str("id-" + n.empresa + "-" + n.ambiente + "-" + n.serie + "-" + std::to_string(n.numero)),
          db::Value::Str(n.empresa), db::Value::Str(n.ambiente), db::Value::Str("RP" + std::to_string(n.numero)),
          db::Value::Str(n.serie), db::Value::Int(n.numero), db::Value::Date(n.data), db::Value::Real(n.valor),
          db::Value::Str(n.forma), db::Value::Str(n.situacao), db::Value::Str(chave),
          db::Value::Str(n.chave_contingencia), db::Value::Str(n.protocolo), db::Value::Str(n.path_xml),
          db::Value::Date(n.data)});
  }

  // Owns the folder that holds local.db and any other files the tests add beside it.
  dbtest::TempDir dir_;
  std::filesystem::path file_;
  std::shared_ptr<db::Connection> direct_;
  std::shared_ptr<app::IOstrelComponents> hub_;
  std::shared_ptr<app::IOstrelDAOFactory> factory_;
};

}  // namespace daotest
