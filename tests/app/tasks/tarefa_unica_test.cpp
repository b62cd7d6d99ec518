// One task at a time: while a task runs, every entry of every task service, each
// set up to do real work, is refused with its message before it reads, writes or
// asks anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/services/tarefa.h"
#include "tests/app/services/entradas_tarefas.h"
#include "tests/app/tasks/tarefas_fixture.h"

namespace tarefas {
namespace {

using app::TNFCeAmbiente;
using ::testing::IsEmpty;

const base::TDateTime kDia = base::EncodeDate(2024, 3, 7);

class TarefaUnica : public Tarefas {};

TEST_F(TarefaUnica, EveryEntryIsRefusedWhileAnotherTaskRuns) {
  // Work for each of them: a pending note, an authorised one of the period, a free
  // range, an ERP sale the local database lacks.
  InserirNota({.numero = 1});
  GuardarXml(Chave(1), NFCeAssinada(1));
  InserirNota({.numero = 2, .chave_contingencia = Chave(102), .situacao = "AUTORIZADA"});
  InserirMensagemMorta("nfce_mensagemcloud_morta", Chave(2));
  auto erp = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "TORVALHONET.db"));
  erp->Connect();
  app::CreateErpSchema(*erp);
  erp->Execute({"insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, Xml)"
                " values (?, 1, 3, ?, 96.22, ?)",
                {db::Value::Str(Chave(3, 1)), db::Value::Date(kDia + 0.5), db::Value::Str(ProcNFe(NFCe(3, 1)))}});

  const auto contingencia = app::NewOstrelServiceTransmitirContingencia();
  contingencia->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
      .DataInicio(kDia).DataFim(kDia);
  const auto zelt = app::NewOstrelServiceImportarNotasZelt();
  zelt->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).DataInicio(kDia).DataFim(kDia);
  const auto inutilizar = app::NewOstrelServiceInutilizarNumeracao();
  inutilizar->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao).Serie("1")
      .NumeroInicial(50).NumeroFinal(51).Ano(2024).Justificativa("Numeracao pulada por falha no PDV")
      .EnviarParaZelt(true);
  const auto dfe = app::NewOstrelServiceConsultaDistribuicaoDFe();
  dfe->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao);
  const auto importar_erp = app::NewOstrelServiceImportarNotasERP();
  importar_erp->Components(hub_).DAO(dao_).IdEmpresa(kIdEmpresa).Ambiente(TNFCeAmbiente::taHomologacao)
      .BancoERP("TORVALHONET").DataInicio(kDia).DataFim(kDia).EnviarParaZelt(true);

  const auto entradas =
      tarefas_teste::EntradasDasTarefas(*contingencia, *zelt, *inutilizar, *dfe, *importar_erp);
  const auto estado = [&] {
    return Count("select (select count(*) from nfce_notaeletronica where Situacao = 'CONTINGENCIA') * 1000 +"
                 " (select count(*) from nfce_notaeletronica) * 100 + (select count(*) from nfce_mensagemcloud) * 10"
                 " + (select count(*) from nfce_mensagemcloud_morta) as n");
  };
  const int antes = estado();
  app::TTarefaEmExecucao outra;
  for (const auto& [nome, entrada] : entradas) {
    SCOPED_TRACE(nome);
    std::string recusa;
    try {
      entrada();
    } catch (const std::exception& e) {
      recusa = e.what();
    }
    EXPECT_EQ(recusa, app::kMensagemTarefaEmExecucao);
  }
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_THAT(sefaz_->Pedidos(), IsEmpty());
  EXPECT_THAT(nuvem_.Requests(), IsEmpty());
  EXPECT_EQ(estado(), antes);
}

}  // namespace
}  // namespace tarefas
