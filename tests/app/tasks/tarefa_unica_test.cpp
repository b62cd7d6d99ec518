// One task at a time: while a task runs, in this program or in another one on the
// same database (another till), every entry of every task service, each set up to
// do real work, is refused with its message before it reads, writes or asks
// anything; a task whose program died holds nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/services/tarefa.h"
#include "tests/app/services/entradas_tarefas.h"
#include "tests/app/tasks/outro_processo.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using fakesefaz::Servico;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

// The refusal of a task while another program of root's, `pid`, holds the database's
// lock: naming that process and how to end it.
std::string EmOutroPrograma(pid_t pid) {
  const std::string processo = std::to_string(pid);
  return std::string(app::kMensagemTarefaEmOutroPrograma) + " A trava está com o processo " + processo +
         " (test_app_tasks) da conta root. Se é o programa fazendo uma tarefa, aguarde o fim dela; se não é, ou se "
         "ela não termina, encerre-o: como root, rode este comando:\nkill " + processo + "\n";
}

class TarefaUnica : public Tarefas {
 protected:
  void SetUp() override {
    Tarefas::SetUp();
    // Work for each task: two pending notes, an authorised one of the period, a free
    // range, an ERP sale the local database lacks.
    for (const int numero : {1, 5}) {
      InserirNota({.numero = numero});
      GuardarXml(Chave(numero), NFCeAssinada(numero));
    }
    InserirNota({.numero = 2, .chave_contingencia = Chave(102), .situacao = "AUTORIZADA"});
    InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(2));
    auto erp = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "TORVALHONET.db"));
    erp->Connect();
    app::CreateErpSchema(*erp);
    erp->Execute({"insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, Xml)"
                  " values (?, 1, 3, ?, 96.22, ?)",
                  {db::Value::Str(Chave(3, 1)), db::Value::Date(kDia + 0.5), db::Value::Str(ProcNFe(NFCe(3, 1)))}});
    nuvem_.On("POST", RotaImportacao(), {200, R"({"situacao":"snAutorizada","protocolo":"129240000000001"})"});

    contingencia_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .DataInicio(kDia).DataFim(kDia);
    zelt_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
    inutilizar_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .Serie("1").NumeroInicial(50).NumeroFinal(51).Ano(2024).Justificativa("Numeracao pulada por falha no PDV")
        .EnviarParaZelt(true);
    dfe_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao);
    importar_erp_->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
        .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia).EnviarParaZelt(true);
  }

  // Every entry of every task is refused with the message, and nothing is read,
  // written or asked.
  void TodasRecusadas(const std::string& mensagem) {
    const auto estado = [&] {
      return Count("select (select count(*) from nfce_notaeletronica where Situacao = 'CONTINGENCIA') * 1000 +"
                   " (select count(*) from nfce_notaeletronica) * 100 + (select count(*) from nfce_mensagemcloud) * 10"
                   " + (select count(*) from nfce_mensagemcloud_morta) as n");
    };
    const int antes = estado();
    const std::size_t pedidos = sefaz_->Pedidos().size(), requisicoes = nuvem_.Requests().size();
    log_.clear();
    for (const auto& [nome, entrada] :
         tarefas_teste::EntradasDasTarefas(*contingencia_, *zelt_, *inutilizar_, *dfe_, *importar_erp_)) {
      SCOPED_TRACE(nome);
      std::string recusa;
      try {
        entrada();
      } catch (const std::exception& e) {
        recusa = e.what();
      }
      EXPECT_EQ(recusa, mensagem);
    }
    EXPECT_THAT(log_, IsEmpty());
    EXPECT_EQ(sefaz_->Pedidos().size(), pedidos);
    EXPECT_EQ(nuvem_.Requests().size(), requisicoes);
    EXPECT_EQ(estado(), antes);
  }

  const std::shared_ptr<app::IOstrelServiceTransmitirContingencia> contingencia_ =
      app::NewOstrelServiceTransmitirContingencia();
  const std::shared_ptr<app::IOstrelServiceImportarNotasZelt> zelt_ = app::NewOstrelServiceImportarNotasZelt();
  const std::shared_ptr<app::IOstrelServiceInutilizarNumeracao> inutilizar_ =
      app::NewOstrelServiceInutilizarNumeracao();
  const std::shared_ptr<app::IOstrelServiceConsultaDistribuicaoDFe> dfe_ =
      app::NewOstrelServiceConsultaDistribuicaoDFe();
  const std::shared_ptr<app::IOstrelServiceImportarNotasERP> importar_erp_ = app::NewOstrelServiceImportarNotasERP();
};

TEST_F(TarefaUnica, EveryEntryIsRefusedWhileAnotherTaskRuns) {
  app::TTarefaEmExecucao outra(hub_);
  TodasRecusadas(app::kMensagemTarefaEmExecucao);
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_THAT(nuvem_.Requests(), IsEmpty());
}

// Two tills run a task on one database at once: the second is refused until the
// first ends, and each note is recorded and sent once.
TEST_F(TarefaUnica, AnotherProgramsTaskRefusesEveryEntryUntilItEnds) {
  const struct {
    const char* nome;
    const char* linha;  // where the other program is held, in the middle of its task
    TarefaEmProcesso tarefa;
  } casos[] = {
      {"ERP import", "  Integrando no ZELT...",
       [](auto hub, auto dao) {
         app::NewOstrelServiceImportarNotasERP()->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa)
             .Ambiente(TNFCeAmbiente::taHomologacao).BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia)
             .EnviarParaZelt(true).Importar();
       }},
      {"contingency", "  Transmitindo o XML de contingência...",
       [](auto hub, auto dao) {
         app::NewOstrelServiceTransmitirContingencia()->Components(hub).DAO(dao).IdEmpresa(kIdEmpresa)
             .Ambiente(TNFCeAmbiente::taHomologacao).DataInicio(kDia).DataFim(kDia).Executar();
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TarefaRetida outro_programa(caso.tarefa, caso.linha);
    ASSERT_TRUE(outro_programa.Retida()) << Logs();
    TodasRecusadas(EmOutroPrograma(outro_programa.Pid()));
    ASSERT_EQ(outro_programa.Soltar(), Fim::Concluiu) << Logs();
  }
  // This program's tasks run again, and find the work done.
  log_.clear();
  importar_erp_->Importar();
  contingencia_->Executar();
  EXPECT_TRUE(Registrou("Nada a importar.")) << Log();
  EXPECT_TRUE(Registrou("Nada a transmitir.")) << Log();

  EXPECT_EQ(Count("select count(*) as n from nfce_notaeletronica where ChaveEletronica = ?",
                  {db::Value::Str(Chave(3, 1))}),
            1);
  EXPECT_THAT(Importadas(), ElementsAre(Chave(3, 1)));
  EXPECT_EQ(sefaz_->Pedidos(Servico::Autorizacao).size(), 2u);
  for (const int numero : {1, 5}) EXPECT_EQ(Linha(Chave(numero))->FieldByName("Situacao").AsString(), "AUTORIZADA");
  EXPECT_THAT(Logs(), Not(HasSubstr("Nota não autorizada")));
}

// The program holding the database died (SIGKILL: nothing of it ran again): the
// lock went with it. On either backend, as seen from either.
TEST_F(TarefaUnica, AHolderThatDiedLeavesTheDatabaseFree) {
  const struct {
    db::Backend dono, outro;
  } casos[] = {{db::Backend::SQLite, db::Backend::ODBC}, {db::Backend::ODBC, db::Backend::SQLite}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.dono == db::Backend::SQLite ? "held through SQLite" : "held through ODBC");
    const auto arquivo = dir_.path() / "local.db";
    TarefaRetida dono(
        [&](auto hub, auto) {
          hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(caso.dono, arquivo)));
          app::TTarefaEmExecucao tarefa(hub);
          hub->Log()->Log("Tarefa em andamento.");
        },
        "Tarefa em andamento.");
    ASSERT_TRUE(dono.Retida()) << Logs();
    const auto hub = app::TOstrelComponents::New();
    hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(caso.outro, arquivo)));
    try {
      app::TTarefaEmExecucao tarefa(hub);
      ADD_FAILURE() << "taken while held";
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.what(), EmOutroPrograma(dono.Pid()));
    }
    ASSERT_EQ(dono.Matar(), Fim::Morreu);
    app::TTarefaEmExecucao tarefa(hub);
  }
}

}  // namespace
}  // namespace tarefas
