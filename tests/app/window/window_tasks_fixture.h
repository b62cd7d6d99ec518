#pragma once
// The main window in the task tests' world: a program folder whose settings name
// the fake SEFAZ (its services table and authority) and the fake cloud service, a
// local database with one company and its certificate file, and an empty ERP
// database beside it. The window's own controller, hub and services do the work;
// the test reads what they leave in the memos, the dialogs, the rows, the files and
// the requests the fakes received.
#include "app/dao/sqlite_schema.h"
#include "tests/app/tasks/tarefas_fixture.h"
#include "tests/app/window/window_fixture.h"

namespace windowtest {

class JanelaComFakes : public tarefas::Tarefas, protected ComJanela {
 protected:
  void SetUp() override {
    tarefas::Tarefas::SetUp();
    erp_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "TORVALHONET.db"));
    erp_->Connect();
    app::CreateErpSchema(*erp_);
  }
  void TearDown() override {
    janela_.reset();
    EXPECT_THAT(dialogos_->fora_da_janela, ::testing::IsEmpty());
    tarefas::Tarefas::TearDown();
  }

  // The window open with its one company chosen; the certificate is in place, so
  // choosing asks nothing.
  app::TOstrelViewMain& AbrirComEmpresa() {
    auto& janela = Abrir();
    EscolherEmpresa(0);
    EXPECT_TRUE(dialogos_->pedidos.empty());
    return janela;
  }

  std::shared_ptr<db::Connection> erp_;
};

}  // namespace windowtest
