// Behaviour of the MD-e clients beyond the request shapes: one-shot filters, the
// integration queue, saved files, conferences and the dataset forms.
#include <filesystem>

#include "base/files.h"
#include "cloud/clients/mde.h"
#include "cloud/support/cloud_fixture.h"
#include "support/pasta_temporaria.h"

namespace {

// Both paths carry the company id emp-1, so the fake only answers them while the client's company
// is emp-1.
constexpr const char* kNota = "/mde/v1/empresa/emp-1/notaEletronica";
constexpr const char* kHistorico = "/mde/v1/empresa/emp-1/historicoDistribuicao";

using MDeTest = CloudTest;

// Page, limit and status set before a call are dropped after it. The first call sends an empty
// query and the getters read back 1 and 100. The call that throws for the empty company id leaves
// no filters behind either, since the next call again sends no query.
TEST_F(MDeTest, HistoryFiltersAreResetAfterEachCallEvenWhenTheCompanyIsMissing) {
  fake.On("GET", kHistorico, {200, "[]"});
  auto& historico = client.MDe().HistoricoConsulta();
  historico.Page(3).Limit(10).Status(0).HistoricoDistribuicao();
  EXPECT_EQ(fake.ResourceRequests().back().query, "");  // page and limit travel nowhere
  EXPECT_EQ(historico.Page(), 1);
  EXPECT_EQ(historico.Limit(), 100);

  // An empty company id makes the history call throw base::Exception.
  client.IdEmpresa("");
  EXPECT_THROW(historico.Status(7).Valor("K1").AddTipo(TDFTipoConsultaDistribuicao::tcdChaveEletronica)
                   .HistoricoDistribuicao(),
               base::Exception);
  client.IdEmpresa("emp-1");
  historico.HistoricoDistribuicao();
  EXPECT_EQ(fake.ResourceRequests().back().query, "");
}

// The answer row has five keys but the packet has six columns. Column 4 is typed Integer, so
// status 138 is read as an int, and the text 2024-01-05T10:00:00 becomes the double that
// base::EncodeDateTime gives.
TEST_F(MDeTest, HistoryPacketHasAnIntegerStatusColumn) {
  fake.On("GET", kHistorico,
          {200, R"([{"id":"H1","tipo":"tcdChaveEletronica","data":"2024-01-05T10:00:00","status":138,"motivo":"ok"}])"});
  const auto packet = client.MDe().HistoricoConsulta().HistoricoDistribuicaoOle();
  ASSERT_EQ(packet.Fields().size(), 6u);
  EXPECT_EQ(packet.Fields()[4].Type, TVelmoraFieldType::Integer);
  ASSERT_EQ(packet.Rows().size(), 1u);
  const auto& row = packet.Rows()[0];
  EXPECT_EQ(std::get<std::string>(row[0]), "H1");
  EXPECT_EQ(std::get<std::string>(row[1]), "tcdChaveEletronica");
  EXPECT_EQ(std::get<double>(row[2]), base::EncodeDateTime(2024, 1, 5, 10, 0, 0));
  EXPECT_EQ(std::get<int>(row[4]), 138);
}

// Filters hold for a single List call. The first request carries them and the next goes out bare.
// smCiencia added twice shows up once in manifestoTipo. A call that fails with 500 clears its
// filter as well, since the fourth query is empty.
TEST_F(MDeTest, ReceivedNoteFiltersApplyToOneListAndNotesAreNFe) {
  fake.On("GET", kNota, {200, R"([{"chaveEletronica":"K1","modelo":"meNFCe"}])"});
  auto& notas = client.MDe().NotaEletronica();
  const auto lista = notas.NomeEmitente("Loja").Integrado(true).AddSituacaoManifesto(TDFSituacaoManifesto::smCiencia)
                         .AddSituacaoManifesto(TDFSituacaoManifesto::smCiencia).List();
  // List reports meNFe even though the service sent meNFCe.
  EXPECT_EQ(lista[0]->modelo, TDFModeloEmissao::meNFe);
  notas.List();
  fake.On("GET", kNota, {500, "{}"});
  // dataConferenciaInicio is written as 2024-01-01 in the query of this failing request.
  EXPECT_THROW(notas.DataConferenciaInicio(base::EncodeDate(2024, 1, 1)).List(), EGBRestException);
  fake.On("GET", kNota, {200, "[]"});
  notas.List();
  const auto requests = fake.ResourceRequests();
  // Four requests are logged: two lists, the failed one, and the one after it.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].query, "nomeEmitente=Loja&integrado=true&manifestoTipo=smCiencia");
  EXPECT_EQ(requests[1].query, "");
  EXPECT_EQ(requests[2].query, "dataConferenciaInicio=2024-01-01");
  EXPECT_EQ(requests[3].query, "");

  // One note asked for keeps the model the service sent.
  fake.On("GET", std::string(kNota) + "/K1", {200, R"({"modelo":"meNFCe"})"});
  EXPECT_EQ(notas.Consultar("K1")->modelo, TDFModeloEmissao::meNFCe);
}

// Integrar with no queued keys sends nothing. Once K1 is queued, the PATCH fails, but its body
// still carried K1 with integrado false. The later Integrar sends nothing again, so the queue was
// emptied despite the exception.
TEST_F(MDeTest, IntegrationQueueIsEmptiedAlsoWhenSendingFails) {
  auto& notas = client.MDe().NotaEletronica();
  notas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());
  fake.On("PATCH", std::string(kNota) + "/integrado", {500, "{}"});
  EXPECT_THROW(notas.AddChaveEletronica("K1").Integrar(false), EGBRestException);
  EXPECT_EQ(fake.ResourceRequests().back().body, R"({"integrado":false,"chavesEletronicas":["K1"]})");
  // Clears the log so the check below sees only what the last Integrar sends.
  fake.ClearRequests();
  notas.Integrar(true);
  EXPECT_TRUE(fake.Requests().empty());
}

// PDF writes the answer bytes to the given file. The opener callback runs only when the third
// argument is true, and it receives that same path.
TEST_F(MDeTest, SavedPdfIsOpenedOnlyWhenTheCallerAsks) {
  const nfce_teste::PastaTemporaria pasta{"mde"};
  const auto file = pasta.Caminho() / "nota.pdf";
  fake.On("GET", std::string(kNota) + "/K1", {200, "%PDF-1.4", "application/pdf"});
  std::vector<std::filesystem::path> opened;
  auto& notas = client.MDe().NotaEletronica().Opener([&](const std::filesystem::path& p) { opened.push_back(p); });
  notas.PDF("K1", file, false);
  EXPECT_EQ(base::ReadFileBytes(file), "%PDF-1.4");
  EXPECT_TRUE(opened.empty());
  notas.PDF("K1", file, true);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], file);
  std::filesystem::remove(file);

  // A file that cannot be written fails before anything is opened.
  EXPECT_THROW(notas.PDF("K1", file.parent_path() / "sem-pasta" / "x" / "a.pdf", true), base::Exception);
  EXPECT_EQ(opened.size(), 1u);
}

// XmlDestinatario returns the text without the CR/LF pair, so "<nfe>\r\nÇ</nfe>" becomes
// "<nfe>Ç</nfe>". The saved file keeps the bytes as sent.
TEST_F(MDeTest, SavedXmlIsGivenAsText) {
  const nfce_teste::PastaTemporaria pasta{"mde"};
  const auto file = pasta.Caminho() / "nota.xml";
  fake.On("GET", std::string(kNota) + "/K1", {200, "<nfe>\r\nÇ</nfe>", "application/xml"});
  EXPECT_EQ(client.MDe().NotaEletronica().XmlDestinatario("K1", file), "<nfe>Ç</nfe>");
  EXPECT_EQ(base::ReadFileBytes(file), "<nfe>\r\nÇ</nfe>");
}

// For an electronic note, each item goes out with its counted quantity, unit and validity. Item 1
// gives 10 and 2025-01-01, and item 2 gives 20 and 2025-02-01. For a fiscal note, the remark comes
// from the second argument and an item with only numeroItem is sent without conference fields.
// Both bodies open with conferido false and status scEmAberto, which the test never sets.
TEST_F(MDeTest, ConferenceFromANoteCarriesEveryCountedItem) {
  fake.On("POST", std::string(kNota) + "/K1/conferencia", {204, ""});
  TVelmoraModeloNotaEletronica nota;
  nota.chaveEletronica = "K1";
  nota.conferencia.observacao = "ok";
  for (int i = 1; i <= 2; ++i) {
    auto* item = nota.itens.New();
    item->numeroItem = i;
    item->conferencia.quantidadeConferida = base::Currency::FromInt(i * 10);
    item->conferencia.unidadeConferida = "CX";
    item->conferencia.dataValidade = base::EncodeDate(2025, i, 1);
  }
  client.MDe().NotaEletronica().Conferencia(nota);
  TVelmoraModeloNotaFiscal fiscal;
  fiscal.chaveEletronica = "K1";
  fiscal.itens.New()->numeroItem = 3;
  client.MDe().NotaEletronica().Conferencia(fiscal, "só um");
  const auto requests = fake.ResourceRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body,
            R"({"conferido":false,"chaveEletronica":"K1","observacao":"ok","status":"scEmAberto","itens":[)"
            R"({"conferido":false,"numeroItem":1,"quantidadeConferida":10,"unidadeConferida":"CX","dataValidade":"2025-01-01"},)"
            R"({"conferido":false,"numeroItem":2,"quantidadeConferida":20,"unidadeConferida":"CX","dataValidade":"2025-02-01"}]})");
  EXPECT_EQ(requests[1].body,
            R"({"conferido":false,"chaveEletronica":"K1","observacao":"s\u00f3 um","status":"scEmAberto",)"
            R"("itens":[{"conferido":false,"numeroItem":3}]})");
}

// ListOle yields 16 columns. The nested manifesto.tipo lands in the column situacaoManifesto,
// while situacao stays text and integrado stays a bool.
TEST_F(MDeTest, NotePacketCarriesSituationAndManifestationTexts) {
  fake.On("GET", kNota,
          {200, R"([{"RP":"1","nomeEmitente":"Fornecedor","situacao":"snCancelada","manifesto":{"tipo":"smConfirmacao"},"integrado":true}])"});
  const auto packet = client.MDe().NotaEletronica().ListOle();
  ASSERT_EQ(packet.Fields().size(), 16u);
  ASSERT_EQ(packet.Rows().size(), 1u);
  const auto& row = packet.Rows()[0];
  EXPECT_EQ(std::get<std::string>(row[packet.FieldIndex("nomeEmitente")]), "Fornecedor");
  EXPECT_EQ(std::get<std::string>(row[packet.FieldIndex("situacao")]), "snCancelada");
  EXPECT_EQ(std::get<std::string>(row[packet.FieldIndex("situacaoManifesto")]), "smConfirmacao");
  EXPECT_TRUE(std::get<bool>(row[packet.FieldIndex("integrado")]));
}

// Listar replaces the caller's data set: the column antigo and its row are gone, and ten columns
// starting with Id hold one row per process. Enum names become display texts, so ptEnvioEmail
// shows as Envio de Email and psConcluido as Concluído. P2 sends neither field and shows Download
// XML and Em Aberto.
TEST_F(MDeTest, ProcessListReplacesTheDataSetWithDisplayTexts) {
  fake.On("GET", "/mde/v1/empresa/emp-1/processo",
          {200, R"([{"id":"P1","tipo":"ptEnvioEmail","situacao":"psConcluido"},{"id":"P2"}])"});
  // Filled with an unrelated column and row so the test can see that Listar discards them.
  TVelmoraDataPacket data_set({{"antigo", TVelmoraFieldType::String, 5}});
  data_set.Append({std::string("x")});
  client.MDe().Processo().Listar(0, 0, data_set);
  ASSERT_EQ(data_set.Fields().size(), 10u);
  EXPECT_EQ(data_set.Fields()[0].Name, "Id");
  ASSERT_EQ(data_set.Rows().size(), 2u);
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[0][data_set.FieldIndex("Tipo")]), "Envio de Email");
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[0][data_set.FieldIndex("Situacao")]), "Concluído");
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[1][data_set.FieldIndex("Tipo")]), "Download XML");
  EXPECT_EQ(std::get<std::string>(data_set.Rows()[1][data_set.FieldIndex("Situacao")]), "Em Aberto");
}

// A 201 answer without an id leaves the attachment's _id as old.
TEST_F(MDeTest, AttachmentKeepsItsIdWhenTheAnswerGivesNone) {
  const std::string path = std::string(kNota) + "/K1/itemNotaFiscal/1/anexo";
  TVelmoraModeloAnexo anexo;
  anexo._id = "old";
  fake.On("POST", path, {201, R"({"descricao":"x"})"});
  client.MDe().NotaEletronicaAnexo().Inserir("K1", 1, anexo);
  EXPECT_EQ(anexo._id, "old");
  // A page that is no JSON is no answer at all.
  fake.On("POST", path, {200, "<html>portal</html>", "text/html"});
  EXPECT_THROW(client.MDe().NotaEletronicaAnexo().Inserir("K1", 1, anexo), EVelmoraRespostaInvalida);
}

}  // namespace
