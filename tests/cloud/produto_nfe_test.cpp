// Behaviour of the product facade, the report clients and the NF-e clients beyond
// the request shapes: dispatch by key model, queues, one-shot filters, merged lists.
#include "cloud/clients/nfe.h"
#include "cloud/clients/produto.h"
#include "cloud/clients/report.h"
#include "cloud/support/cloud_fixture.h"

namespace {

const std::string kChave55 = "35240112345678000190" "55" "0010000000011000000010";
const std::string kChave65a = "35240112345678000190" "65" "0010000000011000000010";
const std::string kChave65b = "35240112345678000190" "65" "0010000000021000000020";
constexpr const char* kNFe = "/nfe/v1/empresa/emp-1/nfe";
constexpr const char* kNFCe = "/nfce/v1/empresa/emp-1/nfce";

using ProdutoTest = CloudTest;

TEST_F(ProdutoTest, KeyOfAnotherModelFailsBeforeAnyRequest) {
  const std::string chave59 = "35240112345678000190" "59" "0010000000011000000010";
  const std::string message = "Modelo 59 inválido extraído da chave " + chave59 + ".";
  auto& notas = client.Produto().NotaFiscal();
  const std::vector<std::function<void()>> calls = {
      [&] { notas.ConsultarChave(chave59); },
      [&] { notas.Cancelar(chave59, "x"); },
      [&] { notas.Danfe(chave59); },
      [&] { notas.XmlDestinatario(chave59); },
      [&] { notas.AddChaveEletronica(chave59); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // A key too short to hold a model names what it held.
  EXPECT_THROW(notas.ConsultarChave("123"), base::Exception);
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ProdutoTest, IntegrarSendsOneRequestPerModelAndEmptiesBothQueues) {
  fake.On("POST", std::string(kNFe) + "/integracao", {204, ""});
  fake.On("POST", std::string(kNFCe) + "/integracao", {204, ""});
  auto& notas = client.Produto().NotaFiscal();
  notas.AddChaveEletronica(kChave55).AddChaveEletronica(kChave65a).AddChaveEletronica(kChave65b)
      .AddChaveEletronica(kChave65a).Integrar();
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, std::string(kNFe) + "/integracao");
  EXPECT_EQ(requests[0].query, "integrado=true");
  EXPECT_EQ(requests[0].body, "[\"" + kChave55 + "\"]");
  EXPECT_EQ(requests[1].path, std::string(kNFCe) + "/integracao");
  EXPECT_EQ(requests[1].body, "[\"" + kChave65a + "\",\"" + kChave65b + "\"]");

  fake.ClearRequests();
  notas.Integrar();
  EXPECT_TRUE(fake.Requests().empty());

  // A failed NF-e integration stops there and still empties both queues.
  fake.On("POST", std::string(kNFe) + "/integracao", {500, R"({"message":"fora do ar"})"});
  notas.AddChaveEletronica(kChave55).AddChaveEletronica(kChave65a);
  EXPECT_THROW(notas.Integrar(), EGBRestException);
  EXPECT_EQ(fake.ResourceRequests().size(), 1u);
  fake.ClearRequests();
  notas.Integrar();
  client.NFe().NotaFiscal().Integrar(true);
  client.NFCe().NotaFiscal().Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ProdutoTest, ListFiltersApplyToOneListReturnsFilterIncluded) {
  fake.On("GET", kNFe, {200, "[]"});
  auto& notas = client.Produto().NotaFiscal();
  notas.Devolucao(true).DataEmissaoInicio(base::EncodeDate(2024, 1, 1)).List(false);
  notas.List(false);
  // Also when the list fails.
  fake.On("GET", kNFe, {500, "{}"});
  EXPECT_THROW(notas.Devolucao(false).Integrado(true).List(false), EGBRestException);
  fake.On("GET", kNFe, {200, "[]"});
  notas.List(false);
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].query, "dataEmissaoInicio=2024-01-01&devolucao=true");
  EXPECT_EQ(requests[1].query, "");
  EXPECT_EQ(requests[2].query, "integrado=true&devolucao=false");
  EXPECT_EQ(requests[3].query, "");
}

TEST_F(ProdutoTest, ReceiptFailureKeepsItsKindUnderItsOwnMessage) {
  fake.On("GET", std::string(kNFCe) + "/" + kChave65a, {404, R"({"message":"Nota não encontrada"})"});
  try {
    client.Produto().Impressora().ImprimirCupom(kChave65a);
    FAIL() << "no exception";
  } catch (const EGBRestException& e) {
    EXPECT_EQ(e.StatusCode(), 404);
    EXPECT_EQ(std::string(e.what()), "Erro ao buscar cupom da nota " + kChave65a + ": Nota não encontrada.");
  }
  // A service out of reach stays a failure of the link, which a caller ends its run on.
  client.BaseUrl("http://127.0.0.1:1/");
  try {
    client.Produto().Impressora().ImprimirCupom(kChave65a);
    FAIL() << "no exception";
  } catch (const EGBRestExceptionComunicacao& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao buscar cupom da nota " + kChave65a + ": Falha na comunicação com ", 0),
              0u)
        << e.what();
  }
  auto& impressora = client.Produto().Impressora();
  EXPECT_EQ(impressora.Modelo(), TDFModeloImpressora::miBematech);
  EXPECT_EQ(impressora.Porta(), "USB");
  EXPECT_TRUE(impressora.CortaPapel());
}

TEST_F(ProdutoTest, ReportSettingsLastOneReportAlsoWhenItFails) {
  fake.On("POST", "/velmora_report/v1/nfce", {500, "{}"});
  auto& report = client.Report().NFCe();
  EXPECT_THROW(report.PathXml("a.xml").PathReport("a.pdf").Cancelado(true).GerarReportNFCe(), EGBRestException);
  fake.On("POST", "/velmora_report/v1/nfce", {204, ""});
  report.GerarReportNFCe();
  const auto requests = fake.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"pathXml":"a.xml","pathReport":"a.pdf","cancelado":true})");
  EXPECT_EQ(requests[1].body, R"({"pathXml":"","pathReport":"","cancelado":false})");
  // The report's own content type replaces the layer's: one header, not two.
  EXPECT_EQ(requests[1].headers.count("Content-Type"), 1u);
}

using NFeTest = CloudTest;

TEST_F(NFeTest, MergedListGivesTheNFCeNotesFirstAndEachHalfItsFilters) {
  fake.On("GET", kNFCe, {200, R"([{"chaveEletronica":"C1","modelo":"meNFe"},{"chaveEletronica":"C2"}])"});
  fake.On("GET", kNFe, {200, R"([{"chaveEletronica":"E1","modelo":"meNFCe"}])"});
  client.AmbienteNFCe(TDFAmbiente::taProducao);
  const auto notas = client.NFe()
                         .NotaFiscal()
                         .Id("x")
                         .Integrado(true)
                         .Devolucao(true)
                         .AddSituacao(TDFSituacaoNota::snAutorizada)
                         .AddSituacao(TDFSituacaoNota::snAutorizada)
                         .AddSituacao(TDFSituacaoNota::snCancelada)
                         .List(true);
  ASSERT_EQ(notas.Count(), 3);
  EXPECT_EQ(notas[0]->chaveEletronica, "C1");
  EXPECT_EQ(notas[1]->chaveEletronica, "C2");
  EXPECT_EQ(notas[2]->chaveEletronica, "E1");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(notas[i]->modelo, TDFModeloEmissao::meNFCe);
  EXPECT_EQ(notas[2]->modelo, TDFModeloEmissao::meNFe);
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, kNFCe);
  EXPECT_EQ(requests[0].Header("ambiente"), "taProducao");
  EXPECT_EQ(requests[0].query, "_id=x&integrado=true&situacao=snAutorizada%2CsnCancelada");
  EXPECT_EQ(requests[1].path, kNFe);
  EXPECT_EQ(requests[1].Header("ambiente"), "taHomologacao");
  EXPECT_EQ(requests[1].query, "_id=x&integrado=true&devolucao=true&situacao=snAutorizada%2CsnCancelada");
}

TEST_F(NFeTest, FiltersHandedToTheNFCeClientEndWithAnyList) {
  fake.On("GET", kNFCe, {200, "[]"});
  fake.On("GET", kNFe, {200, "[]"});
  auto& notas = client.NFe().NotaFiscal();
  notas.DataEmissaoInicio(base::EncodeDate(2024, 1, 1)).Integrado(false).List(false);
  notas.List(true);
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, "dataEmissaoInicio=2024-01-01&integrado=false");
  EXPECT_EQ(requests[1].path, kNFCe);
  EXPECT_EQ(requests[1].query, "");
  EXPECT_EQ(requests[2].query, "");
}

TEST_F(NFeTest, FailedNFCeHalfSendsNoNFeRequestAndClearsTheFilters) {
  fake.On("GET", kNFCe, {500, R"({"message":"falhou"})"});
  fake.On("GET", kNFe, {200, "[]"});
  auto& notas = client.NFe().NotaFiscal();
  EXPECT_THROW(notas.Id("x").Devolucao(true).List(true), EGBRestException);
  ASSERT_EQ(fake.ResourceRequests().size(), 1u);
  notas.List(false);
  EXPECT_EQ(fake.ResourceRequests().back().query, "");
}

TEST_F(NFeTest, CorrectionLetterWithoutAnAnswerBodyStillNamesItsKey) {
  fake.On("POST", std::string(kNFe) + "/K1/cce", {204, ""});
  const auto cce = client.NFe().NotaFiscal().EnviarCCe("K1", "x");
  EXPECT_EQ(cce->chaveEletronica, "K1");
  EXPECT_EQ(cce->sequencial, 0);
}

// The service took the letter: an answer with nothing in it must not read as a
// failure, or the letter would be sent again as a second event.
TEST_F(NFeTest, CorrectionLetterAcceptedWithAnEmptyOrNullBodyIsReturned) {
  for (const char* body : {"", " ", "null"}) {
    SCOPED_TRACE(std::string("body [") + body + "]");
    fake.On("POST", std::string(kNFe) + "/K1/cce", {200, body});
    const auto cce = client.NFe().NotaFiscal().EnviarCCe("K1", "x");
    EXPECT_EQ(cce->chaveEletronica, "K1");
    EXPECT_EQ(cce->protocolo, "");
  }
  fake.On("POST", std::string(kNFe) + "/K1/cce", {200, "<html>login</html>", "text/html"});
  EXPECT_THROW(client.NFe().NotaFiscal().EnviarCCe("K1", "x"), EVelmoraRespostaInvalida);
}

TEST_F(NFeTest, AccountIsLeftAsItIsAfterTheNFeIsIssued) {
  fake.On("POST", "/nfe/v1/empresa/emp-1/conta", {200, R"({"numeroNota":5,"chaveEletronica":"K5"})"});
  TVelmoraModeloConta conta;
  EXPECT_EQ(client.NFe().Conta().Enviar(conta, false)->chaveEletronica, "K5");
  EXPECT_EQ(conta.contaNFe.numeroEletronico, "");
}

TEST_F(NFeTest, DataPacketHasTheNoteLayout) {
  fake.On("GET", kNFe, {200, R"([{"RP":"7","integrado":true}])"});
  const auto packet = client.NFe().NotaFiscal().ListOle();
  ASSERT_EQ(packet.Fields().size(), 16u);
  ASSERT_EQ(packet.Rows().size(), 1u);
  EXPECT_EQ(std::get<std::string>(packet.Rows()[0][packet.FieldIndex("RP")]), "7");
  EXPECT_TRUE(std::get<bool>(packet.Rows()[0][packet.FieldIndex("integrado")]));
}

}  // namespace
