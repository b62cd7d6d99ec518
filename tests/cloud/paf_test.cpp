// Behaviour of the PAF clients beyond the request shapes: the company id, the file
// period checks, the generation request, one-shot filters and the dataset forms.
#include "cloud/clients/paf.h"
#include "cloud/support/cloud_fixture.h"

namespace {

constexpr const char* kPAF = "/paf/v1/empresa/emp-1";

using PAFTest = CloudTest;

// Reads one typed cell by field name. A wrong type makes std::get throw std::bad_variant_access,
// and a row out of range makes at throw, so a wrong expectation fails the test instead of reading
// past the data.
template <typename T>
T Cell(const TVelmoraDataPacket& packet, std::size_t row, const std::string& field) {
  return std::get<T>(packet.Rows().at(row).at(static_cast<std::size_t>(packet.FieldIndex(field))));
}

TEST_F(PAFTest, OnlyTheDeveloperRecordNeedsNoCompanyId) {
  // With the company id cleared, only the developer record stays reachable, since its path has no
  // company part.
  client.IdEmpresa("");
  fake.On("GET", "/paf/v1/empresaDesenvolvedora", {200, R"({"cnpj":"1"})"});
  EXPECT_EQ(client.PAF().EmpresaDesenvolvedora().Buscar()->cnpj, "1");
  EXPECT_THROW(
      {
        try {
          // Empresa().Buscar must raise before any request is built. The inner catch checks the
          // message and rethrows so that EXPECT_THROW still sees the type.
          client.PAF().Empresa().Buscar();
        } catch (const base::Exception& e) {
          EXPECT_STREQ(e.what(), "Id Empresa não informado. Informe pelo método VelmoraClient.IdEmpresa");
          throw;
        }
      },
      base::Exception);
  // The one request counted is the developer lookup.
  EXPECT_EQ(fake.ResourceRequests().size(), 1u);
}

TEST_F(PAFTest, FilePeriodIsCheckedBeforeAnythingIsBuilt) {
  const auto d1 = base::EncodeDate(2024, 1, 1), d2 = base::EncodeDate(2024, 1, 2);
  // A zero date stands for one not given. The start is checked first, so with both missing the
  // start's message wins; an end before the start is refused too.
  const struct {
    base::TDateTime inicio, fim;
    const char* message;
  } cases[] = {
      {0, d2, "Informe a Data Início."},
      {d1, 0, "Informe a Data Fim."},
      {0, 0, "Informe a Data Início."},
      {d2, d1, "Data Fim deve ser maior que a Data Início."},
  };
  auto& arquivo = client.PAF().Arquivo();
  for (const auto& c : cases) {
    TVelmoraModeloPAFArquivo a;
    a.dataInicio = c.inicio;
    a.dataFim = c.fim;
    // Gerar and Download share the same checks, so each case runs both; reaching ADD_FAILURE means
    // a call did not raise.
    for (const auto& call : std::vector<std::function<void()>>{[&] { arquivo.Gerar(a, true); },
                                                                [&] { arquivo.Download(a); }}) {
      try {
        call();
        ADD_FAILURE() << c.message;
      } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(PAFTest, FailedGenerationRunsNoCallbackAndKeepsTheLastAnswer) {
  fake.On("GET", std::string(kPAF) + "/arquivo", {200, "[]"});
  // A successful Listar first leaves "[]" as the last answer, and the log is cleared so that only
  // the failing Gerar is observed.
  client.PAF().Arquivo().Listar();
  response_log.clear();
  fake.On("POST", std::string(kPAF) + "/arquivo", {500, R"({"message":"fila cheia"})"});
  TVelmoraModeloPAFArquivo a;
  a.dataInicio = a.dataFim = base::EncodeDate(2024, 1, 1);
  try {
    client.PAF().Arquivo().Gerar(a, true);
    FAIL() << "no exception";
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.StatusCode(), 500);
    EXPECT_EQ(std::string(e.what()).find("fila cheia"), std::string::npos);  // the layer's own text
  }
  // The failed generation logs neither a response nor an error, and it does not replace the last
  // answer.
  EXPECT_TRUE(response_log.empty());
  EXPECT_TRUE(error_log.empty());
  ASSERT_TRUE(client.PAF().Arquivo().Response().has_value());
  EXPECT_EQ(client.PAF().Arquivo().Response()->Content, "[]");
  // Passing true to Gerar sends reprocessar=true as a header.
  EXPECT_EQ(fake.ResourceRequests().back().Header("reprocessar"), "true");
}

TEST_F(PAFTest, FiltersApplyToTheNextListOrSearchOnly) {
  fake.On("GET", std::string(kPAF) + "/davD3", {500, "{}"});
  fake.On("GET", std::string(kPAF) + "/totalizacaoArquivoZ9", {200, "{}"});
  fake.On("GET", std::string(kPAF) + "/nfceEmitidaJ1", {200, "[]"});
  auto& paf = client.PAF();
  // The failing DAVD3 list still uses up its numeroDAV filter, so the next Listar sends an empty
  // query.
  EXPECT_THROW(paf.DAVD3().NumeroDAV("D1").Listar(), EGBRestException);
  fake.On("GET", std::string(kPAF) + "/davD3", {200, "[]"});
  paf.DAVD3().Listar();
  paf.TotalizacaoArquivoZ9().DataEmissaoInicio(base::EncodeDate(2024, 5, 1)).Buscar();
  paf.TotalizacaoArquivoZ9().Buscar();
  paf.NFCeEmitidaJ1().Serie("1").NumeroNota(7).Listar();
  paf.NFCeEmitidaJ1().Listar();
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].query, "numeroDAV=D1");
  EXPECT_EQ(requests[1].query, "");
  // Z9's Buscar always sends both dates, and one not set goes as 1899-12-30. So setting only the
  // start gives dataEmissaoFim=1899-12-30, and setting none gives that date twice.
  EXPECT_EQ(requests[2].query, "dataEmissaoInicio=2024-05-01&dataEmissaoFim=1899-12-30");
  EXPECT_EQ(requests[3].query, "dataEmissaoInicio=1899-12-30&dataEmissaoFim=1899-12-30");
  EXPECT_EQ(requests[4].query, "serie=1&numeroNota=7");
  EXPECT_EQ(requests[5].query, "");
}

TEST_F(PAFTest, DataSetFormsCarryTheDerivedColumns) {
  fake.On("GET", std::string(kPAF) + "/davD3",
          {200, R"([{"numeroDAV":"D1","valorUnitario":2.5,"indicadorCancelamento":true,"casasDecimaisQuantidade":3},)"
                R"({"numeroDAV":"D2"}])"});
  fake.On("GET", std::string(kPAF) + "/davD4", {200, R"([{"tipoAlteracao":"taAlteracao"},{"tipoAlteracao":"taExclusao"}])"});
  fake.On("GET", std::string(kPAF) + "/mercadoriaP2", {200, R"([{"iat":"iaTruncamento","ippt":"ipTerceiro"},{}])"});
  fake.On("GET", kPAF, {200, R"({"nome":"Loja Ltda","numDocumento":"12345678000190","inscricaoEstadual":" 111 "})"});
  auto& paf = client.PAF();

  // The list form has a fixed layout of 20 fields. The second record lacks indicadorCancelamento,
  // reads as false and so gets flag "N", while the first's true gives "S". Typed columns keep
  // their JSON types.
  const auto d3 = paf.DAVD3().ListarOle();
  ASSERT_EQ(d3.Fields().size(), 20u);
  ASSERT_EQ(d3.Rows().size(), 2u);
  EXPECT_EQ(Cell<std::string>(d3, 0, "flgIndicadorCancelamento"), "S");
  EXPECT_EQ(Cell<std::string>(d3, 1, "flgIndicadorCancelamento"), "N");
  EXPECT_TRUE(Cell<bool>(d3, 0, "indicadorCancelamento"));
  EXPECT_EQ(Cell<double>(d3, 0, "valorUnitario"), 2.5);
  EXPECT_EQ(Cell<int>(d3, 0, "casasDecimaisQuantidade"), 3);

  // The enum name becomes an upper-case word with a one-letter flag beside it: taAlteracao gives
  // ALTERACAO and A, taExclusao gives EXCLUSAO and E.
  const auto d4 = paf.DAVD4().ListarOle();
  ASSERT_EQ(d4.Fields().size(), 20u);
  EXPECT_EQ(Cell<std::string>(d4, 0, "tipoAlteracao"), "ALTERACAO");
  EXPECT_EQ(Cell<std::string>(d4, 0, "flgTipoAlteracao"), "A");
  EXPECT_EQ(Cell<std::string>(d4, 1, "tipoAlteracao"), "EXCLUSAO");
  EXPECT_EQ(Cell<std::string>(d4, 1, "flgTipoAlteracao"), "E");

  // An empty record takes the defaults ARREDONDAMENTO for iat and PROPRIA with P for ippt.
  const auto p2 = paf.MercadoriaP2().ListarOle();
  EXPECT_EQ(Cell<std::string>(p2, 0, "iat"), "TRUNCAMENTO");
  EXPECT_EQ(Cell<std::string>(p2, 0, "iatValue"), "T");
  EXPECT_EQ(Cell<std::string>(p2, 0, "ippt"), "TERCEIRO");
  EXPECT_EQ(Cell<std::string>(p2, 0, "ipptValue"), "T");
  EXPECT_EQ(Cell<std::string>(p2, 1, "iat"), "ARREDONDAMENTO");
  EXPECT_EQ(Cell<std::string>(p2, 1, "ippt"), "PROPRIA");
  EXPECT_EQ(Cell<std::string>(p2, 1, "ipptValue"), "P");

  // The company form renames numDocumento to cnpj, copies nome into razaoSocial as well, and trims
  // the blanks around inscricaoEstadual.
  const auto empresa = paf.Empresa().BuscarOle();
  ASSERT_EQ(empresa.Rows().size(), 1u);
  EXPECT_EQ(Cell<std::string>(empresa, 0, "cnpj"), "12345678000190");
  EXPECT_EQ(Cell<std::string>(empresa, 0, "razaoSocial"), "Loja Ltda");
  EXPECT_EQ(Cell<std::string>(empresa, 0, "nome"), "Loja Ltda");
  EXPECT_EQ(Cell<std::string>(empresa, 0, "inscricaoEstadual"), "111");
}

TEST_F(PAFTest, SearchFormHasOneRowAndListFormItsLayoutWithoutRows) {
  fake.On("GET", std::string(kPAF) + "/totalizacaoArquivoZ9", {204, ""});
  fake.On("GET", std::string(kPAF) + "/nfceContingenciaJ2", {200, "[]"});
  // A 204 with no body still yields the single search row, its counters at zero.
  const auto z9 = client.PAF().TotalizacaoArquivoZ9().BuscarOle();
  ASSERT_EQ(z9.Rows().size(), 1u);
  EXPECT_EQ(Cell<int>(z9, 0, "totalRegistrosZ4"), 0);
  // An empty list keeps its 16-field layout, typed fields included, such as the integer in the
  // third position, but has no rows.
  const auto j2 = client.PAF().NFCeContingenciaJ2().ListarOle();
  EXPECT_EQ(j2.Fields().size(), 16u);
  EXPECT_EQ(j2.Fields()[2].Type, TVelmoraFieldType::Integer);
  EXPECT_TRUE(j2.Rows().empty());
}

// A success with nothing in it (no body, blanks, JSON null) still gives the one row
// of the search forms, at the model's defaults; a page that is no JSON still raises.
TEST_F(PAFTest, SearchFormsGiveOneRowForAnAnswerWithNothingInIt) {
  const struct {
    const char* path;
    std::function<TVelmoraDataPacket(TVelmoraClientPAF&)> buscar;
  } forms[] = {
      {"/paf/v1/empresa/emp-1", [](TVelmoraClientPAF& p) { return p.Empresa().BuscarOle(); }},
      {"/paf/v1/empresaDesenvolvedora", [](TVelmoraClientPAF& p) { return p.EmpresaDesenvolvedora().BuscarOle(); }},
      {"/paf/v1/empresa/emp-1/totalizacaoArquivoZ9",
       [](TVelmoraClientPAF& p) { return p.TotalizacaoArquivoZ9().BuscarOle(); }},
  };
  for (const auto& form : forms) {
    for (const char* body : {"", "  \r\n", "null"}) {
      SCOPED_TRACE(std::string(form.path) + " answering [" + body + "]");
      // Each On call replaces the answer set for the path, so every body is tried as the only
      // answer.
      fake.On("GET", form.path, {200, body});
      const auto packet = form.buscar(client.PAF());
      ASSERT_EQ(packet.Rows().size(), 1u);
      // The first column of each search form is a string that stays empty at the model's defaults.
      EXPECT_EQ(std::get<std::string>(packet.Rows()[0][0]), "");
    }
    fake.On("GET", form.path, {200, "<html>login</html>", "text/html"});
    EXPECT_THROW(form.buscar(client.PAF()), EVelmoraRespostaInvalida);
  }
}

}  // namespace
