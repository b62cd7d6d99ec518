// Behaviour of the EFD-Reinf clients beyond the request shapes: answers that hold
// nothing, ids taken from answers, one-shot filters and the entity data set.
#include "cloud/clients/reinf.h"
#include "cloud/support/cloud_fixture.h"

namespace {

constexpr const char* kReinf = "/reinf/v1/empresa/emp-1";

using ReinfTest = CloudTest;

TEST_F(ReinfTest, AnswersWithoutAModelGiveNullOrADefaultModelAsEachOperationSays) {
  fake.On("GET", std::string(kReinf) + "/lancamentoFederal/L1", {204, ""});
  fake.On("GET", std::string(kReinf) + "/entidadeLigada/1", {200, "null"});
  fake.On("GET", std::string(kReinf) + "/entidadeLigada", {204, ""});
  fake.On("GET", std::string(kReinf) + "/fechamentoR2000/ano/2024/mes/1", {200, "  "});
  auto& reinf = client.Reinf();
  const auto lancamento = reinf.LancamentoFederal().Buscar("L1");
  ASSERT_NE(lancamento, nullptr);
  EXPECT_EQ(lancamento->registro, TDFReinfRegistro::r4010);
  EXPECT_EQ(reinf.EntidadeLigada().Buscar("1"), nullptr);
  EXPECT_EQ(reinf.EntidadeLigada().Listar(), nullptr);
  EXPECT_NE(reinf.FechamentoReaberturaR2000().Consulta(2024, 1), nullptr);

  // A page that is no JSON, or JSON of the wrong kind, is no answer at all.
  fake.On("GET", std::string(kReinf) + "/entidadeLigada/1", {200, "<html>portal</html>", "text/html"});
  fake.On("GET", std::string(kReinf) + "/entidadeLigada", {200, R"({"nome":"x"})"});
  EXPECT_THROW(reinf.EntidadeLigada().Buscar("1"), EVelmoraRespostaInvalida);
  EXPECT_THROW(reinf.EntidadeLigada().Listar(), EVelmoraRespostaInvalida);
}

TEST_F(ReinfTest, SavedRecordsTakeTheIdOfTheAnswer) {
  const std::string path = std::string(kReinf) + "/informeRendimento";
  TVelmoraModeloReinfInformeRendimento informe;
  informe.id = "old";
  fake.On("POST", path, {204, ""});
  client.Reinf().InformeRendimento().Gravar(informe);
  EXPECT_EQ(informe.id, "old");
  fake.On("POST", path, {200, R"({"nome":"x"})"});
  client.Reinf().InformeRendimento().Gravar(informe);
  EXPECT_EQ(informe.id, "");
  fake.On("POST", path, {200, R"({"id":{"$oid":"abc"}})"});
  client.Reinf().InformeRendimento().Gravar(informe);
  EXPECT_EQ(informe.id, "abc");
}

TEST_F(ReinfTest, EntryFiltersApplyToOneListAlsoWhenItFails) {
  const std::string path = std::string(kReinf) + "/lancamentoPrevidenciario";
  auto& lancamentos = client.Reinf().LancamentoPrevidenciario();
  fake.On("GET", path, {500, "{}"});
  EXPECT_THROW(lancamentos.DataEmissaoInicio(base::EncodeDate(2024, 1, 1)).Listar(), EGBRestException);
  fake.On("GET", path, {200, "[]"});
  lancamentos.DataEmissaoFim(base::EncodeDate(2024, 1, 31)).Listar();
  lancamentos.Listar();
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, "dataEmissaoInicio=2024-01-01");
  EXPECT_EQ(requests[1].query, "dataEmissaoFim=2024-01-31");
  EXPECT_EQ(requests[2].query, "");
}

TEST_F(ReinfTest, EntityDataSetIsDefinedOnceAndGrowsWithEachList) {
  const std::string path = std::string(kReinf) + "/entidadeLigada";
  fake.On("GET", path, {204, ""});
  TVelmoraDataPacket data_set;
  client.Reinf().EntidadeLigada().Listar(data_set);
  ASSERT_EQ(data_set.Fields().size(), 5u);
  EXPECT_TRUE(data_set.Rows().empty());

  fake.On("GET", path, {200, R"([{"nome":"Fundo A","numeroDocumento":"1","situacao":"stTransmitido",)"
                             R"("validadeInicio":"2024-01-01"},{"nome":"Fundo B","situacao":"stExcluido"}])"});
  client.Reinf().EntidadeLigada().Listar(data_set);
  client.Reinf().EntidadeLigada().Listar(data_set);
  ASSERT_EQ(data_set.Fields().size(), 5u);
  ASSERT_EQ(data_set.Rows().size(), 4u);
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[0][0]), "Fundo A");
  EXPECT_EQ(std::get<double>(data_set.Rows()[0][2]), base::EncodeDate(2024, 1, 1));
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[0][4]), "TRANSMITIDO");
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[3][4]), "EXCLUIDO");

  // A failed list leaves the data set as it was.
  fake.On("GET", path, {500, "{}"});
  EXPECT_THROW(client.Reinf().EntidadeLigada().Listar(data_set), EGBRestException);
  EXPECT_EQ(data_set.Rows().size(), 4u);
}

TEST_F(ReinfTest, MonthListCoversTheWholeCalendarMonth) {
  const std::string path = std::string(kReinf) + "/transmissao";
  fake.On("GET", path, {200, "[]"});
  const struct {
    int ano, mes;
    const char* query;
  } cases[] = {
      {2023, 2, "dataInicio=2023-02-01&dataFim=2023-02-28"},
      {2024, 2, "dataInicio=2024-02-01&dataFim=2024-02-29"},
      {2024, 4, "dataInicio=2024-04-01&dataFim=2024-04-30"},
      {2024, 12, "dataInicio=2024-12-01&dataFim=2024-12-31"},
  };
  for (const auto& c : cases) {
    client.Reinf().Transmissao().Listar(c.ano, c.mes);
    EXPECT_EQ(fake.ResourceRequests().back().query, c.query);
  }
}

}  // namespace
