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
#include "app/services/tarefa.h"
#include "app/services/transmitir_contingencia.h"
#include "app/db/database_lock.h"
#include "base/pastas.h"
#include "tests/app/db/sqlite_odbc.h"
#include "tests/app/tasks/outro_processo.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

namespace fs = std::filesystem;
using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::HasSubstr;
using ::testing::Not;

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

// The database in a data folder of its own (`dados/`), as a shop lays it out, with
// kNotas notes pending: the folder a restore replaces whole, and the journal mode it
// is kept in. A backup of the folder (`copia/`) is taken before the run.
enum class Diario { Rollback, Wal };

class NaPastaDeDados : public Tarefas {
 protected:
  void Preparar(Caminho caminho, Diario diario) {
    hub_->Log()->OnLog([this](const std::string& linha) {
      log_.push_back(linha);
      if (ao_registrar_) ao_registrar_(linha);
    });
    caminho_ = caminho;
    fs::create_directory(Dados());
    fs::copy_file(dir_.path() / "local.db", Banco());
    direct_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Banco()));
    direct_->Connect();
    if (diario == Diario::Wal) direct_->Execute({"pragma journal_mode = wal", {}});
    hub_->Connection(app::TOstrelComponentsConnection::New(Params()));
    dao_ = app::NewOstrelDAOFactory(hub_);
    for (int i = 1; i <= kNotas; ++i) {
      InserirNota({.numero = i});
      GuardarXml(Chave(i), NFCeAssinada(i));
    }
    // The backup holds every row: nothing of them is left in the WAL alone.
    direct_->Execute({"pragma wal_checkpoint(truncate)", {}});
    fs::create_directory(dir_.path() / "copia");
    fs::copy_file(Banco(), dir_.path() / "copia" / "local.db");
    // Only the runs keep the database open: what another connection kept of its WAL
    // would not follow the file a restore moves.
    direct_->Disconnect();
    hub_->Connection()->Connection()->Disconnect();
  }

  fs::path Dados() const { return dir_.path() / "dados"; }
  fs::path Banco() const { return Dados() / "local.db"; }
  db::ConnectionParams Params() const {
    return caminho_ == Caminho::Odbc ? dbtest::OdbcSqliteParams(Banco().string())
                                     : dbtest::ParamsFor(db::Backend::SQLite, Banco());
  }

  // The contingency run of another start of the program on the data folder's database.
  TarefaEmProcesso Contingencia() const {
    const db::ConnectionParams params = Params();
    return [params](std::shared_ptr<app::IOstrelComponents> hub, std::shared_ptr<app::IOstrelDAOFactory>) {
      hub->Connection(app::TOstrelComponentsConnection::New(params));
      app::NewOstrelServiceTransmitirContingencia()->Components(hub).DAO(app::NewOstrelDAOFactory(hub))
          .IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao).DataInicio(kDia).DataFim(kDia).Executar();
    };
  }
  std::shared_ptr<app::IOstrelServiceTransmitirContingencia> ContingenciaAqui() const {
    auto servico = app::NewOstrelServiceTransmitirContingencia();
    servico->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
    return servico;
  }

  // What the file at the database's name holds now, read by a connection of its own.
  std::unique_ptr<db::ResultSet> NoBanco(const std::string& sql, std::vector<db::Value> params = {}) const {
    auto banco = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Banco()));
    banco->Connect();
    auto linhas = banco->Open({sql, std::move(params)});
    linhas->First();
    return linhas;
  }
  std::string Situacao(int i) const {
    auto linhas = NoBanco("select Situacao from nfce_notaeletronica where ChaveEletronica = ?",
                          {db::Value::Str(Chave(i))});
    return linhas->IsEmpty() ? "" : linhas->FieldByName("Situacao").AsString();
  }
  std::size_t Envios(int i) const {
    std::size_t envios = 0;
    for (const auto& pedido : sefaz_->Pedidos(Servico::Autorizacao)) envios += pedido.chave == Chave(i);
    return envios;
  }
  // Every note went to SEFAZ once and is recorded authorised at the database's name.
  void CadaNotaEnviadaUmaVezERegistrada() const {
    for (int i = 1; i <= kNotas; ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_EQ(Envios(i), 1u) << Logs();
      EXPECT_EQ(Situacao(i), "AUTORIZADA") << Logs();
    }
    EXPECT_THAT(Logs(), Not(HasSubstr("Duplicidade")));
  }

  Caminho caminho_ = Caminho::Embutido;
  // Sees every line the run in this process logs, as it logs it.
  std::function<void(const std::string&)> ao_registrar_;
};

// How root puts another data folder at its name: a copy of the backup in place of the
// folder moved away (mv dados dados-velho && cp -a copia dados), or a new folder that
// takes the very database files (the connection open on them sees no file replaced).
enum class Restauro { CopiaDaPasta, MesmosArquivosEmOutraPasta };

void RestaurarPasta(const fs::path& dados, const fs::path& copia, Restauro restauro) {
  const fs::path velha = dados.parent_path() / "dados-velho";
  if (restauro == Restauro::CopiaDaPasta) {
    fs::rename(dados, velha);
    fs::copy(copia, dados, fs::copy_options::recursive);
    return;
  }
  const fs::path nova = dados.parent_path() / "dados-novo";
  fs::create_directory(nova);
  for (const auto& arquivo : fs::directory_iterator(dados)) fs::rename(arquivo.path(), nova / arquivo.path().filename());
  fs::rename(dados, velha);
  fs::rename(nova, dados);
}

std::string NomeRestauro(Restauro restauro) {
  return restauro == Restauro::CopiaDaPasta ? "CopiaDaPasta" : "MesmosArquivos";
}
std::string NomeDiario(Diario diario) { return diario == Diario::Wal ? "Wal" : "Rollback"; }

// A till's run has sent a note when root restores the data folder, and a second till
// starts its run on the folder now there, which gets that folder's lock: the first run
// goes no further, saying so, and the second sends each note the first did not, each
// note going to SEFAZ once.
class DoisCaixas : public NaPastaDeDados, public ::testing::WithParamInterface<std::tuple<Diario, Restauro>> {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    Preparar(Caminho::Embutido, std::get<0>(GetParam()));
  }
};

TEST_P(DoisCaixas, TheRunWhoseFolderWasReplacedEndsAndNoNoteGoesTwice) {
  TarefaRetida primeiro(Contingencia(), "  SEFAZ: retorno 100");
  ASSERT_TRUE(primeiro.Retida()) << Logs();
  RestaurarPasta(Dados(), dir_.path() / "copia", std::get<1>(GetParam()));
  // The second till finds the first note authorised, records it, and is held as it
  // sends the second.
  TarefaRetida segundo(Contingencia(), "  Transmitindo o XML de contingência...");
  ASSERT_TRUE(segundo.Retida()) << Logs();

  EXPECT_EQ(primeiro.Soltar(), Fim::Falhou) << Logs();
  EXPECT_EQ(segundo.Soltar(), Fim::Concluiu) << Logs();
  CadaNotaEnviadaUmaVezERegistrada();
  EXPECT_THAT(Logs(), HasSubstr("Tarefa interrompida na nota 1: A pasta da base de dados " +
                                base::CaminhoNoShell(fs::canonical(Dados()).string()) +
                                " foi substituída por outra durante a tarefa (uma cópia restaurada no lugar dela, por "
                                "exemplo), e outro programa ligado a esta base de dados já faz uma tarefa na pasta que "
                                "está agora nesse lugar."));
}

INSTANTIATE_TEST_SUITE_P(Restauros, DoisCaixas,
                         ::testing::Combine(::testing::Values(Diario::Rollback, Diario::Wal),
                                            ::testing::Values(Restauro::CopiaDaPasta,
                                                              Restauro::MesmosArquivosEmOutraPasta)),
                         [](const ::testing::TestParamInfo<std::tuple<Diario, Restauro>>& info) {
                           return NomeDiario(std::get<0>(info.param)) + "_" + NomeRestauro(std::get<1>(info.param));
                         });

// Root restores the data folder while the till's run sends its first note, and no
// other run has started: the run takes the lock of the folder now there before its
// next statement, so a second till that starts then is kept out, and the run records
// every note in the database now at the name.
class PastaRestaurada : public NaPastaDeDados,
                        public ::testing::WithParamInterface<std::tuple<Caminho, Diario, Restauro>> {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    Preparar(std::get<0>(GetParam()), std::get<1>(GetParam()));
  }
};

TEST_P(PastaRestaurada, TheRunTakesTheLockOfTheFolderNowThereAndGoesOn) {
  const auto tentar = [&] {
    auto conexao = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, Banco()));
    return db::DatabaseLock::TryAcquire(conexao, "velmora_nfce_tarefa") ? "travada" : "ocupada";
  };
  bool restaurada = false;
  std::string segundo_caixa;
  ao_registrar_ = [&](const std::string& linha) {
    if (!restaurada && linha.starts_with("  SEFAZ: retorno 100")) {
      restaurada = true;
      RestaurarPasta(Dados(), dir_.path() / "copia", std::get<2>(GetParam()));
    } else if (restaurada && linha.starts_with("Nota 2 (")) {
      segundo_caixa = tentar();
    }
  };
  auto servico = ContingenciaAqui();
  EXPECT_NO_THROW(servico->Executar()) << Log();
  ao_registrar_ = nullptr;
  EXPECT_TRUE(restaurada);
  EXPECT_EQ(segundo_caixa, "ocupada");
  EXPECT_EQ(log_.back(), "Processamento concluído.");
  CadaNotaEnviadaUmaVezERegistrada();
  // Once the run ended, the folder is free.
  EXPECT_EQ(tentar(), "travada");
}

INSTANTIATE_TEST_SUITE_P(
    Restauros, PastaRestaurada,
    ::testing::Combine(::testing::Values(Caminho::Embutido, Caminho::Odbc), ::testing::Values(Diario::Rollback, Diario::Wal),
                       ::testing::Values(Restauro::CopiaDaPasta, Restauro::MesmosArquivosEmOutraPasta)),
    [](const ::testing::TestParamInfo<std::tuple<Caminho, Diario, Restauro>>& info) {
      return std::string(std::get<0>(info.param) == Caminho::Odbc ? "Odbc" : "Embutido") + "_" +
             NomeDiario(std::get<1>(info.param)) + "_" + NomeRestauro(std::get<2>(info.param));
    });

// A copy of the database older than a note's row is restored while the note is on its
// way to SEFAZ: the authorisation changes no row, and the run says so, naming where the
// authorised XML is kept, instead of that the note was recorded; nothing is queued for
// a note the database does not hold. The other notes are recorded in the copy. Once
// the emitter has the note's row again, the next run records it from SEFAZ's
// consultation, sending nothing again.
class BancoAntigo : public NaPastaDeDados, public ::testing::WithParamInterface<std::tuple<Caminho, Diario>> {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    Preparar(std::get<0>(GetParam()), std::get<1>(GetParam()));
  }
};

TEST_P(BancoAntigo, AnAuthorisationThatChangedNoRowIsSaidSoAndTheNextRunRecordsIt) {
  // The backup as it was before the emitter wrote the first note's row.
  const fs::path antiga = dir_.path() / "antiga.db";
  fs::copy_file(dir_.path() / "copia" / "local.db", antiga);
  {
    auto copia = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, antiga));
    copia->Connect();
    copia->Execute({"delete from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(Chave(1))}});
    copia->Execute({"delete from nfce_notaeletronica_content where ChaveEletronica = ?", {db::Value::Str(Chave(1))}});
  }
  bool restaurada = false;
  ao_registrar_ = [&](const std::string& linha) {
    if (restaurada || linha != "  Transmitindo o XML de contingência...") return;
    restaurada = true;
    fs::rename(antiga, Banco());
  };
  auto servico = ContingenciaAqui();
  EXPECT_NO_THROW(servico->Executar()) << Log();
  ao_registrar_ = nullptr;
  ASSERT_TRUE(restaurada);
  const fs::path xml = PastaXml() / app::NomeArquivoNota("1", "20000001", 1, Chave(1));
  EXPECT_TRUE(RegistrouParte("  Erro ao processar a nota 1: A SEFAZ autorizou a nota 1 (chave " + Chave(1) +
                             ", protocolo ")) << Log();
  EXPECT_TRUE(RegistrouParte("), mas nenhuma linha da base local foi alterada: a base de dados não tem mais a linha da "
                             "nota de chave " + Chave(1) + " (uma cópia mais antiga do banco restaurada durante o "
                             "envio, por exemplo), e a nota não foi registrada como autorizada. O XML autorizado está "
                             "guardado em " + xml.string() + " e na base local.")) << Log();
  EXPECT_FALSE(RegistrouParte("Nota 1 atualizada como AUTORIZADA")) << Log();
  EXPECT_EQ(log_.back(), "Processamento concluído.");
  EXPECT_EQ(Situacao(1), "");
  EXPECT_EQ(Situacao(2), "AUTORIZADA");
  EXPECT_EQ(Situacao(3), "AUTORIZADA");
  EXPECT_TRUE(app::ProtocoloAutorizado(Conteudo(xml)));
  // Queued: the two notes the database holds.
  EXPECT_EQ(NoBanco("select count(*) as n from nfce_mensagemcloud")->FieldByName("n").AsInteger(), 2);

  // The emitter writes the note's row again, pending.
  direct_->Connect();
  InserirNota({.numero = 1});
  direct_->Disconnect();
  log_.clear();
  ASSERT_EQ(servico->CarregarPendentes(), 1) << Log();
  EXPECT_NO_THROW(servico->Executar()) << Log();
  const std::string protocolo =
      NoBanco("select Protocolo from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(Chave(1))})
          ->FieldByName("Protocolo")
          .AsString();
  EXPECT_TRUE(Registrou("  Nota 1 atualizada como AUTORIZADA. Chave " + Chave(1) + ", protocolo " + protocolo + "."))
      << Log();
  EXPECT_FALSE(RegistrouParte("Erro ao processar")) << Log();
  CadaNotaEnviadaUmaVezERegistrada();
}

INSTANTIATE_TEST_SUITE_P(Restauros, BancoAntigo,
                         ::testing::Combine(::testing::Values(Caminho::Embutido, Caminho::Odbc),
                                            ::testing::Values(Diario::Rollback, Diario::Wal)),
                         [](const ::testing::TestParamInfo<std::tuple<Caminho, Diario>>& info) {
                           return std::string(std::get<0>(info.param) == Caminho::Odbc ? "Odbc" : "Embutido") + "_" +
                                  NomeDiario(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tarefas
