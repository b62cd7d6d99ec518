// Behaviour of the NFC-e and master-data clients beyond the request shapes.
#include <filesystem>

#include "base/base64.h"
#include "base/files.h"
#include "cloud/clients/brasil.h"
#include "cloud/clients/nfce.h"
#include "cloud/support/cloud_fixture.h"
#include "support/pasta_temporaria.h"

namespace {

// The list path; the query tests add a key to it for a single note.
constexpr const char* kNota = "/nfce/v1/empresa/emp-1/nfce";

using NFCeTest = CloudTest;

// A situation this build does not know must not pass for one it does: it reads as
// the model's default (for tipoOperacao that is toSaida, not the first value) and
// each unknown identifier is logged once for the operation that met it.
TEST_F(NFCeTest, UnknownIdentifiersReadAsTheDefaultAndAreLoggedOncePerOperation) {
  // K1 and K2 share the unknown situation "snNova", K1 also has an unknown operation type, and K4
  // gives its situation as a number.
  fake.On("GET", kNota, {200, R"([{"chaveEletronica":"K1","situacao":"snNova","tipoOperacao":"toTransferencia"},
                                  {"chaveEletronica":"K2","situacao":"snNova"},
                                  {"chaveEletronica":"K3","situacao":"snAutorizada","modelo":"meNFCe"},
                                  {"chaveEletronica":"K4","situacao":7}])"});
  // Only two lines, though "snNova" occurs twice: each identifier is logged once per operation.
  const std::vector<std::string> expected = {
      R"(Identificador desconhecido "toTransferencia" no membro "tipoOperacao" da resposta; lido como "toSaida".)",
      R"(Identificador desconhecido "snNova" no membro "situacao" da resposta; lido como "snEmAberto".)",
  };
  // Run twice, so the same lines must come back in the second operation too: the once rule does
  // not carry over between operations.
  for (int operation = 0; operation < 2; ++operation) {
    // Cleared each time, so only this operation's lines are counted.
    response_log.clear();
    const auto notas = client.NFCe().NotaFiscal().List();
    ASSERT_EQ(notas.Count(), 4);
    EXPECT_EQ(notas.Items(0)->situacao, TDFSituacaoNota::snEmAberto);
    EXPECT_EQ(notas.Items(0)->tipoOperacao, TDFTipoOperacao::toSaida);
    EXPECT_EQ(notas.Items(2)->situacao, TDFSituacaoNota::snAutorizada);
    EXPECT_EQ(notas.Items(3)->situacao, TDFSituacaoNota::snDenegada);  // an ordinal is read as such
    std::vector<std::string> unknown;
    for (const auto& line : response_log) {
      // Other lines are logged too; only the identifier lines are kept.
      if (line.rfind("Identificador", 0) == 0) unknown.push_back(line);
    }
    EXPECT_EQ(unknown, expected);
  }

  // The nested devolucao has its own unknown identifier, which reads as its own default.
  fake.On("GET", kNota + std::string("/K9"), {200, R"({"situacao":"snNova","devolucao":{"situacao":"sdOutra"}})"});
  response_log.clear();
  EXPECT_EQ(client.NFCe().NotaFiscal().ConsultarChaveNFCe("K9")->situacao, TDFSituacaoNota::snEmAberto);
  // Three lines: one that is not about identifiers, then the situation, then the nested one.
  ASSERT_EQ(response_log.size(), 3u);
  EXPECT_EQ(response_log[1], expected[1]);
  EXPECT_EQ(response_log[2],
            R"(Identificador desconhecido "sdOutra" no membro "situacao" da resposta; lido como "sdSemDevolucao".)");
}

// Dates are sent as dates only, even when a time is set. The id's spaces are percent-encoded, not
// trimmed. A situation added twice is sent once, and the list is joined by an encoded comma.
TEST_F(NFCeTest, ListFiltersApplyToTheNextListOnly) {
  fake.On("GET", kNota, {200, "[]"});
  auto& notas = client.NFCe().NotaFiscal();
  notas.DataEmissaoInicio(base::EncodeDate(2024, 1, 1))
      .DataEmissaoFim(base::EncodeDateTime(2024, 1, 31, 23, 59, 59))
      .DataCancelamentoInicio(base::EncodeDate(2024, 2, 1))
      .DataCancelamentoFim(base::EncodeDate(2024, 2, 2))
      .Id(" 64a1 ")
      .Integrado(false)
      .AddSituacao(TDFSituacaoNota::snAutorizada)
      .AddSituacao(TDFSituacaoNota::snAutorizada)
      .AddSituacao(TDFSituacaoNota::snCancelada)
      .List();
  // The second list carries no filters: the first one used them up.
  notas.List();
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query,
            "dataEmissaoInicio=2024-01-01&dataEmissaoFim=2024-01-31&dataCancelamentoInicio=2024-02-01&"
            "dataCancelamentoFim=2024-02-02&_id=%2064a1%20&integrado=false&situacao=snAutorizada%2CsnCancelada");
  EXPECT_EQ(requests[1].query, "");
}

// The filters are cleared even when the list throws, so a 500 does not leave them for the next
// call.
TEST_F(NFCeTest, ListFiltersAreClearedAlsoWhenTheListFails) {
  fake.On("GET", kNota, {500, R"({"message":"falhou"})"});
  auto& notas = client.NFCe().NotaFiscal();
  EXPECT_THROW(notas.DataEmissaoInicio(base::EncodeDate(2024, 1, 1)).Integrado(true).List(), EGBRestException);
  fake.On("GET", kNota, {200, "[]"});
  notas.List();
  EXPECT_EQ(fake.ResourceRequests().back().query, "");
}

// Every listed note is marked meNFCe, both K1, which says meNFe, and K2, which has no model.
TEST_F(NFCeTest, ListedNotesAreMarkedAsNFCe) {
  fake.On("GET", kNota, {200, R"([{"chaveEletronica":"K1","situacao":"snAutorizada","valorTotal":12.5,
      "dataEmissao":"2024-01-05T10:20:30.000Z","modelo":"meNFe","status":100},{"chaveEletronica":"K2"}])"});
  const auto notas = client.NFCe().NotaFiscal().List();
  ASSERT_EQ(notas.Count(), 2);
  EXPECT_EQ(notas[0]->situacao, TDFSituacaoNota::snAutorizada);
  EXPECT_EQ(notas[0]->valorTotal, base::Currency::Parse("12.5"));
  EXPECT_EQ(notas[0]->dataEmissao, base::EncodeDateTime(2024, 1, 5, 10, 20, 30));
  EXPECT_EQ(notas[0]->status, 100);
  for (const auto* nota : {notas[0], notas[1]}) EXPECT_EQ(nota->modelo, TDFModeloEmissao::meNFCe);
}

// With no keys, Integrar sends nothing. After a failure the keys are emptied, so a retry sends
// nothing either.
TEST_F(NFCeTest, IntegrarSendsNothingWithoutKeysAndEmptiesItsKeysAlsoOnFailure) {
  auto& notas = client.NFCe().NotaFiscal();
  notas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());

  fake.On("POST", std::string(kNota) + "/integracao", {500, "{}"});
  EXPECT_THROW(notas.AddChaveEletronica("K1").Integrar(true), EGBRestException);
  // Cleared, so only the retried call's requests are counted.
  fake.ClearRequests();
  notas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());
}

// The accented letters and the euro sign are only base64-encoded, never re-encoded, so the decoded
// body equals the input byte for byte.
TEST_F(NFCeTest, ImportedXmlArrivesByteForByte) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc><xNome>CONFECÇÕES AÇAÍ \xe2\x82\xac</xNome></nfeProc>";
  fake.On("POST", std::string(kNota) + "/importacao", {201, R"({"chaveEletronica":"K1","situacao":"snAutorizada"})"});
  const auto nota = client.NFCe().NotaFiscal().Importar("77", "K1", xml);
  EXPECT_EQ(nota->modelo, TDFModeloEmissao::meNFCe);
  const auto body = TJsonValue::parse(OnlyRequest().body);
  EXPECT_EQ(base::DecodeBase64(body["xmlAutorizado"].get<std::string>()), xml);
}

// Unlike List, this keeps meNFe as sent. Passing false sends no ignoraConta header.
TEST_F(NFCeTest, ResolverContingenciaKeepsTheModelTheServiceSent) {
  fake.On("POST", std::string(kNota) + "/K1/contingencia", {200, R"({"modelo":"meNFe"})"});
  EXPECT_EQ(client.NFCe().NotaFiscal().ResolverContingencia("K1", false)->modelo, TDFModeloEmissao::meNFe);
  EXPECT_FALSE(OnlyRequest().HasHeader("ignoraConta"));
}

// Sixteen fixed fields. RP is cut to its size of 10, so "12345678901" becomes "1234567890", and
// the 2,100-character error is cut to 2,000.
TEST_F(NFCeTest, ListOleGivesTheFixedLayoutWithOneRowPerNote) {
  const std::string long_error(2100, 'e');
  fake.On("GET", kNota, {200, R"([{"RP":"12345678901","numeroNota":15,"valorTotal":9.99,"integrado":true,"erro":")" +
                                  long_error + R"("}])"});
  const auto packet = client.NFCe().NotaFiscal().ListOle();
  ASSERT_EQ(packet.Fields().size(), 16u);
  EXPECT_EQ(packet.Fields()[0].Name, "RP");
  EXPECT_EQ(packet.Fields()[0].Size, 10);
  EXPECT_EQ(packet.Fields()[15].Name, "integrado");
  EXPECT_EQ(packet.Fields()[15].Type, TVelmoraFieldType::Boolean);
  ASSERT_EQ(packet.Rows().size(), 1u);
  const auto& row = packet.Rows()[0];
  EXPECT_EQ(std::get<std::string>(row[0]), "1234567890");
  EXPECT_EQ(std::get<double>(row[1]), 15);
  EXPECT_EQ(std::get<base::Currency>(row[4]), base::Currency::Parse("9.99"));
  // Looked up by name, since erro's position is not fixed by the test.
  EXPECT_EQ(std::get<std::string>(row[packet.FieldIndex("erro")]).size(), 2000u);
  EXPECT_TRUE(std::get<bool>(row[15]));
}

// The issued note's fields go into contaNFCe: numeroNota 321 becomes rpVelmora "321", and
// chaveEletronica becomes numeroEletronico.
TEST_F(NFCeTest, SentAccountTakesTheIssuedNoteState) {
  fake.On("POST", "/nfce/v1/empresa/emp-1/conta",
          {200, R"({"numeroNota":321,"dataEmissao":"2024-02-03T04:05:06","protocolo":"P9","serie":"2",
                   "chaveEletronica":"K9","situacao":"snAutorizada"})"});
  TVelmoraModeloConta conta;
  const auto nota = client.NFCe().Conta().Enviar(conta, true);
  EXPECT_EQ(conta.contaNFCe.rpVelmora, "321");
  EXPECT_EQ(conta.contaNFCe.dataAutorizacao, base::EncodeDateTime(2024, 2, 3, 4, 5, 6));
  EXPECT_EQ(conta.contaNFCe.protocolo, "P9");
  EXPECT_EQ(conta.contaNFCe.serie, "2");
  EXPECT_EQ(conta.contaNFCe.numeroEletronico, "K9");
  EXPECT_EQ(conta.contaNFCe.situacao, TDFSituacaoNota::snAutorizada);
}

// The XML comes from the printing path and is written as the body's bytes, "Ç" included.
TEST_F(NFCeTest, XmlDestinatarioSavesTheFile) {
  const nfce_teste::PastaTemporaria pasta{"dest"};
  const auto file = pasta.Caminho() / "dest.xml";
  fake.On("GET", "/nfce-impressao/v1/empresa/emp-1/nfce/K1", {200, "<nfeProc>Ç</nfeProc>", "application/xml"});
  client.NFCe().NotaFiscal().XmlDestinatario("K1", file);
  EXPECT_EQ(base::ReadFileBytes(file), "<nfeProc>Ç</nfeProc>");
}

// Only a 404 on the first path sends the same body to the second and logs one error. A 500 throws
// at once, after one request.
TEST_F(NFCeTest, SystemUserFallsBackToTheOtherPathOnlyAfter404) {
  const std::string first = "/velmora_brasil/v1/empresa/emp-1/usuarioSistema";
  const std::string second = "/dorvek/v1/empresa/emp-1/usuarioSistema";
  fake.On("POST", first, {404, R"({"message":"não há"})"});
  fake.On("POST", second, {200, "{}"});
  TVelmoraModeloUsuarioSistema usuario;
  usuario.email = "a@b";
  client.Brasil().UsuarioSistema().Gravar(usuario);
  auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, second);
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_EQ(error_log.size(), 1u);

  fake.ClearRequests();
  fake.On("POST", first, {500, "{}"});
  EXPECT_THROW(client.Brasil().UsuarioSistema().Gravar(usuario), EGBRestException);
  EXPECT_EQ(fake.ResourceRequests().size(), 1u);
}

// One check: its name for the trace, the call to make and the exact message expected.
struct CheckCase {
  std::string name;
  std::function<void(TVelmoraClient&)> call;
  std::string message;
};

// Own checks come first, before the company id is read and before anything is sent.
TEST_F(NFCeTest, MasterDataChecksRaiseTheirOwnMessages) {
  // Empty, so a check that read the company id first would fail with some other message.
  client.IdEmpresa("");
  TVelmoraModeloContaLogFiltro sem_data;
  // Each case fails one check: a blank NCM, an empty id, a missing filter, a filter with no start
  // date, or a certificate file that is not there.
  const std::vector<CheckCase> cases = {
      {"ncm", [](auto& c) { c.Brasil().RegraFiscal().Buscar("   ", "1", ""); }, "NCM vazio ou não informado."},
      {"id", [](auto& c) { c.Brasil().RegraFiscal().BuscarPorId(""); }, "O Id da regra deve ser informado."},
      {"filtro", [](auto& c) { c.Brasil().ContaLog().List(nullptr); }, "Filtro não informado."},
      {"data", [&](auto& c) { c.Brasil().ContaLog().List(&sem_data); }, "Informe a Data Encerramento Inicial."},
      {"certificado", [](auto& c) { c.Brasil().Empresa().EnviarCertificado("E9", "/nao/existe.pfx", "x"); },
       "Arquivo /nao/existe.pfx não encontrado."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(client);
      ADD_FAILURE() << "no exception";
    } catch (const base::Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // None of the checks sent anything.
  EXPECT_TRUE(fake.Requests().empty());
}

// The account-log packet has seven fields, and its error text is cut from 2,500 to 2,000
// characters.
TEST_F(NFCeTest, AccountLogPacketCutsTheErrorText) {
  fake.On("GET", "/velmora_brasil/v1/empresa/emp-1/contaLog",
          {200, R"([{"idContaLog":7,"_idConta":"C1","erro":")" + std::string(2500, 'x') + R"("}])"});
  TVelmoraModeloContaLogFiltro filtro;
  filtro.dataEncerramentoInicial = base::EncodeDate(2024, 1, 1);
  const auto packet = client.Brasil().ContaLog().ListOle(&filtro);
  ASSERT_EQ(packet.Fields().size(), 7u);
  ASSERT_EQ(packet.Rows().size(), 1u);
  EXPECT_EQ(std::get<double>(packet.Rows()[0][0]), 7);
  EXPECT_EQ(std::get<std::string>(packet.Rows()[0][6]).size(), 2000u);
}

}  // namespace
