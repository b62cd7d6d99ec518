// A task that reaches its SQLite database through SQLite's ODBC driver meets another
// till's write as the embedded backend meets it: it waits for it, up to the lock
// bound it was given, and goes on once the other is done; past the bound the run ends
// before anything is sent, saying that the database, named by its file (the driver's
// server setting names nothing that is there), is busy. The wait is seen as it
// happens (SQLite sleeping between its tries, through the file layer the connection
// was opened with), never timed: the bound is the test's input.
#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/services/transmitir_contingencia.h"
#include "tests/app/db/sqlite_odbc.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

// While it lives, the connections opened by default (the driver's among them) sleep
// between their tries on a busy database through a file layer that counts each sleep:
// the layer every SQLite connection of the process opens by default, with its sleep
// told to the test.
class SonoContado {
 public:
  SonoContado() {
    anterior_ = sqlite3_vfs_find(nullptr);
    camada_ = *anterior_;
    camada_.zName = "sono-contado";
    camada_.pNext = nullptr;
    camada_.xSleep = &SonoContado::Dormir;
    ativo_ = this;
    sqlite3_vfs_register(&camada_, 1);
  }
  ~SonoContado() {
    sqlite3_vfs_register(anterior_, 1);
    sqlite3_vfs_unregister(&camada_);
    ativo_ = nullptr;
  }
  SonoContado(const SonoContado&) = delete;
  SonoContado& operator=(const SonoContado&) = delete;

  // Waits until a connection slept, or `feito` holds (told by Avisar).
  bool AguardarSono(const std::function<bool()>& feito) {
    std::unique_lock<std::mutex> trava(mutex_);
    mudou_.wait(trava, [&] { return sonos_ > 0 || feito(); });
    return sonos_ > 0;
  }
  void Avisar() {
    std::lock_guard<std::mutex> trava(mutex_);
    mudou_.notify_all();
  }
  int Sonos() {
    std::lock_guard<std::mutex> trava(mutex_);
    return sonos_;
  }

 private:
  static int Dormir(sqlite3_vfs*, int microssegundos) {
    SonoContado* ativo = ativo_;
    {
      std::lock_guard<std::mutex> trava(ativo->mutex_);
      ++ativo->sonos_;
      ativo->mudou_.notify_all();
    }
    return ativo->anterior_->xSleep(ativo->anterior_, microssegundos);
  }

  static inline SonoContado* ativo_ = nullptr;
  sqlite3_vfs* anterior_ = nullptr;
  sqlite3_vfs camada_{};
  std::mutex mutex_;
  std::condition_variable mudou_;
  int sonos_ = 0;
};

class EsperaOdbc : public Tarefas {
 protected:
  // The program's connection through the driver, waiting `espera` on another's lock,
  // its sleeps counted; one pending note.
  void Preparar(std::chrono::milliseconds espera) {
    sono_.emplace();
    db::ConnectionParams parametros = dbtest::OdbcSqliteParams((dir_.path() / "local.db").string());
    parametros.lock_timeout = espera;
    hub_->Connection(app::TOstrelComponentsConnection::New(parametros));
    servico_ = app::NewOstrelServiceTransmitirContingencia();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
    InserirNota({.numero = 1});
    GuardarXml(Chave(1), NFCeAssinada(1));
  }
  // Every connection through the counting layer is closed before the layer goes.
  void TearDown() override {
    servico_.reset();
    dao_.reset();
    hub_.reset();
    sono_.reset();
    Tarefas::TearDown();
  }
  // Another till's connection, holding the database's write lock.
  std::shared_ptr<db::Connection> OutroCaixaGravando() {
    auto outro = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "local.db"));
    outro->Connect();
    outro->Execute({"begin immediate", {}});
    return outro;
  }
  std::string Situacao() {
    return Select("select Situacao from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(Chave(1))})
        ->FieldByName("Situacao")
        .AsString();
  }

  std::optional<SonoContado> sono_;
  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> servico_;
};

// The other till's write ends while the task waits on it: the task goes on, and the
// note is sent and recorded.
TEST_F(EsperaOdbc, ATaskMeetingAnothersWriteWaitsForIt) {
  Preparar(db::kLockTimeout);
  SonoContado& sono = *sono_;
  const auto outro = OutroCaixaGravando();
  ASSERT_EQ(servico_->CarregarPendentes(), 1) << Log();

  std::atomic<bool> terminou{false};
  std::string erro;
  std::thread tarefa([&] {
    try {
      servico_->Executar();
    } catch (const std::exception& e) {
      erro = e.what();
    }
    terminou = true;
    sono.Avisar();
  });
  const bool esperou = sono.AguardarSono([&] { return terminou.load(); });
  outro->Execute({"rollback", {}});
  tarefa.join();

  EXPECT_TRUE(esperou) << "refused at once: " << erro;
  EXPECT_EQ(erro, "") << Log();
  EXPECT_EQ(Situacao(), "AUTORIZADA") << Log();
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), 1u);
}

// The other till holds its write past the bound: the run waited, then ends at its
// first note before SEFAZ is asked anything, naming the database's file and the bound.
TEST_F(EsperaOdbc, PastTheBoundTheRunEndsNamingTheFile) {
  Preparar(std::chrono::milliseconds(200));
  SonoContado& sono = *sono_;
  const auto outro = OutroCaixaGravando();
  ASSERT_EQ(servico_->CarregarPendentes(), 1) << Log();

  std::string erro;
  try {
    servico_->Executar();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  outro->Execute({"rollback", {}});

  EXPECT_GT(sono.Sonos(), 0);
  EXPECT_THAT(erro, StartsWith("Tarefa interrompida na nota 1: O banco de dados \"" +
                               (dir_.path() / "local.db").string() +
                               "\" está ocupado: outra sessão (outro caixa ou programa) segura há mais de 1 segundo o "
                               "que esta operação precisa. Tente novamente em alguns instantes."))
      << Log();
  EXPECT_THAT(erro, Not(HasSubstr("servidor")));
  EXPECT_EQ(Situacao(), "CONTINGENCIA");
  EXPECT_TRUE(sefaz_->Pedidos().empty());
}

}  // namespace
}  // namespace tarefas
