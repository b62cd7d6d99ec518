// The database file replaced under a till that keeps its connection open: a restore
// renames a copy over the database's name (a backup brought back, the advice to put a
// copy there followed). The till's contingency run records what SEFAZ authorised in
// the file that stands at the name, whenever the file was replaced (before the run,
// or between a note's send and its record), and sends nothing it cannot record there;
// a note sent whose record the restore took away is recorded by the next run, with its
// authorised XML, whether the note was stored signed or unsigned, and is not sent
// again. Embedded and through SQLite's ODBC driver alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/services/emissor/emissor_dude.h"
#include "app/services/transmitir_contingencia.h"
#include "tests/app/db/sqlite_odbc.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;
using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::HasSubstr;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);
constexpr int kNotas = 3;

enum class Caminho { Embutido, Odbc };
enum class Guardada { Assinada, SemAssinatura };

class BancoSubstituido : public Tarefas, public ::testing::WithParamInterface<std::tuple<Caminho, Guardada>> {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    hub_->Log()->OnLog([this](const std::string& linha) {
      log_.push_back(linha);
      if (ao_registrar_) ao_registrar_(linha);
    });
    if (std::get<0>(GetParam()) == Caminho::Odbc)
      hub_->Connection(app::TOstrelComponentsConnection::New(dbtest::OdbcSqliteParams(Banco().string())));
    servico_ = app::NewOstrelServiceTransmitirContingencia();
    servico_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresaBanco).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
    for (int i = 1; i <= kNotas; ++i) {
      InserirNota({.numero = i});
      GuardarXml(Chave(i), std::get<1>(GetParam()) == Guardada::Assinada ? NFCeAssinada(i) : NFCeSemAssinatura(i));
    }
  }

  fs::path Banco() const { return dir_.path() / "local.db"; }
  // A copy of the database as it stands now, beside it: a backup.
  fs::path Copiar(const std::string& nome) const {
    const fs::path copia = dir_.path() / nome;
    fs::copy_file(Banco(), copia, fs::copy_options::overwrite_existing);
    return copia;
  }
  // The copy renamed over the database's name, as a restore does, every connection
  // left open.
  void Restaurar(const fs::path& copia) const { fs::rename(copia, Banco()); }

  // What the file at the database's name holds, read by a connection of its own.
  std::string Situacao(int i) const {
    auto banco = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Banco()));
    banco->Connect();
    auto linhas = banco->Open({"select Situacao from nfce_notaeletronica where ChaveEletronica = ?",
                               {db::Value::Str(Chave(i))}});
    linhas->First();
    return linhas->IsEmpty() ? "" : linhas->FieldByName("Situacao").AsString();
  }
  std::string XmlNoArquivo(int i) const {
    auto hub = app::TOstrelComponents::New();
    hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(db::Backend::SQLite, Banco())));
    return app::NewOstrelDAOFactory(hub)->IdEmpresa(kIdEmpresa).NotaEletronica()->XmlPorChave(Chave(i));
  }

  // The NFe of each note sent to SEFAZ, by key, as it went.
  std::map<std::string, std::string> Enviadas() const {
    std::map<std::string, std::string> enviadas;
    for (const auto& pedido : sefaz_->Pedidos(Servico::Autorizacao)) {
      const std::string& envelope = pedido.envelope;
      const std::size_t inicio = envelope.find("<NFe");
      const std::size_t fim = envelope.find("</NFe>");
      if (inicio == std::string::npos || fim == std::string::npos) continue;
      enviadas[pedido.chave] = envelope.substr(inicio, fim + 6 - inicio);
    }
    return enviadas;
  }

  std::string Executar() {
    try {
      servico_->Executar();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  // Every note SEFAZ was sent is recorded, in the file at the database's name, as
  // authorised, with the nfeProc of the very NFe that went: nothing sent that is not
  // recorded.
  void ConferirGravadas(const std::map<std::string, std::string>& enviadas) {
    for (int i = 1; i <= kNotas; ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      const auto enviada = enviadas.find(Chave(i));
      ASSERT_NE(enviada, enviadas.end()) << Log();
      EXPECT_EQ(Situacao(i), "AUTORIZADA") << Log();
      const std::string guardado = XmlNoArquivo(i);
      EXPECT_TRUE(app::ProtocoloAutorizado(guardado)) << Log();
      EXPECT_THAT(guardado, HasSubstr(enviada->second));
      EXPECT_THAT(guardado, HasSubstr("<digVal>" + app::DigestValueNFe(enviada->second) + "</digVal>"));
    }
  }

  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> servico_;
  std::function<void(const std::string&)> ao_registrar_;
};

// The restore comes between the click that loads the notes and the confirmation that
// runs them: the run works on the file that stands at the name.
TEST_P(BancoSubstituido, BeforeTheRunTheRunRecordsInTheFileNowThere) {
  ASSERT_EQ(servico_->CarregarPendentes(), kNotas) << Log();
  Restaurar(Copiar("copia.db"));

  EXPECT_EQ(Executar(), "") << Log();
  EXPECT_EQ(log_.back(), "Processamento concluído.");
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), static_cast<std::size_t>(kNotas));
  ConferirGravadas(Enviadas());
}

// The restore comes while a note is on its way to SEFAZ (a copy taken then, with the
// note still pending in it): its authorisation is recorded in the file now there, and
// so are the notes after it.
TEST_P(BancoSubstituido, BetweenANotesSendAndItsRecordTheRecordGoesToTheFileNowThere) {
  ASSERT_EQ(servico_->CarregarPendentes(), kNotas) << Log();
  bool restaurado = false;
  ao_registrar_ = [&](const std::string& linha) {
    if (restaurado || linha != "  Transmitindo o XML de contingência...") return;
    restaurado = true;
    Restaurar(Copiar("copia.db"));
  };

  EXPECT_EQ(Executar(), "") << Log();
  ao_registrar_ = nullptr;
  EXPECT_TRUE(restaurado);
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), static_cast<std::size_t>(kNotas));
  ConferirGravadas(Enviadas());
}

// A backup taken before the run is restored after it: the notes went to SEFAZ and
// were authorised, and the file at the name no longer says so. The same till's next
// run finds them pending, learns from SEFAZ's consultation that they are authorised,
// and records them with the nfeProc of the NFe that went, sending nothing again: a
// note stored unsigned, which the first run signed before it went, as well.
TEST_P(BancoSubstituido, AfterTheRunTheNextRunRecordsWhatWasSent) {
  const fs::path antes = Copiar("antes.db");
  ASSERT_EQ(servico_->CarregarPendentes(), kNotas) << Log();
  ASSERT_EQ(Executar(), "") << Log();
  const std::map<std::string, std::string> enviadas = Enviadas();
  ASSERT_EQ(enviadas.size(), static_cast<std::size_t>(kNotas)) << Log();
  Restaurar(antes);
  for (int i = 1; i <= kNotas; ++i) ASSERT_EQ(Situacao(i), "CONTINGENCIA");

  log_.clear();
  ASSERT_EQ(servico_->CarregarPendentes(), kNotas) << Log();
  EXPECT_EQ(Executar(), "") << Log();
  EXPECT_EQ(log_.back(), "Processamento concluído.");
  EXPECT_FALSE(RegistrouParte("Erro ao processar")) << Log();
  // Nothing went twice.
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), static_cast<std::size_t>(kNotas));
  ConferirGravadas(enviadas);
}

std::string NomeBancoSubstituido(const ::testing::TestParamInfo<std::tuple<Caminho, Guardada>>& info) {
  return std::string(std::get<0>(info.param) == Caminho::Odbc ? "Odbc" : "Embutido") +
         (std::get<1>(info.param) == Guardada::Assinada ? "_Assinada" : "_SemAssinatura");
}

INSTANTIATE_TEST_SUITE_P(Notas, BancoSubstituido,
                         ::testing::Combine(::testing::Values(Caminho::Embutido, Caminho::Odbc),
                                            ::testing::Values(Guardada::Assinada, Guardada::SemAssinatura)),
                         NomeBancoSubstituido);

}  // namespace
}  // namespace tarefas
