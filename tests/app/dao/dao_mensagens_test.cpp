/*
 * Runs the message DAOs against both the SQLite and ODBC backends. The dead-message DAO removes
 * and lists rows per company, from a local or a cloud table. The cloud queue DAO writes one row
 * per integration action. The factory hands out shared DAO instances that it rebinds to the
 * company set last. Each test seeds rows with raw SQL from DaoTest and checks both the DAO's
 * answers and the tables themselves, so a DAO that reads back its own writes but stores different
 * rows still fails.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "base/system.h"

#include "tests/app/dao/dao_fixture.h"

namespace daotest {
namespace {

using app::TOstrelTipoMensagem;

// Fixture for the dead-message DAO. Its helpers seed rows directly, so the DAO under test only
// reads and deletes.
class DaoMensagemMorta : public DaoTest {
 protected:
  // Inserts one raw row into the named table without going through the DAO, so the company id can
  // be stored in either its bare or its braced form.
  void Morta(const char* tabela, const std::string& empresa, const std::string& mensagem) {
    Exec(std::string("insert into ") + tabela + " (IdEmpresa, Mensagem) values (?, ?)",
         {db::Value::Str(empresa), db::Value::Str(mensagem)});
  }
  // Builds the smallest body removal matches on: Json("K1") yields
  // {"_id":"{X}","chaveEletronica":"K1","chaveContingencia":""}. The keys are joined in unescaped,
  // so callers pass plain text only.
  static std::string Json(const std::string& chave, const std::string& contingencia = "") {
    return R"({"_id":"{X}","chaveEletronica":")" + chave + R"(","chaveContingencia":")" + contingencia + R"("})";
  }
  // Gets company A's DAO and picks its table. The tests show tmLocal reads nfce_mensagem_morta and
  // tmCloud reads nfce_mensagemcloud_morta.
  std::shared_ptr<app::IOstrelDAOMensagemMorta> Dao(TOstrelTipoMensagem tipo = TOstrelTipoMensagem::tmLocal) {
    auto dao = factory_->IdEmpresa(kEmpresaA).MensagemMorta();
    dao->Tipo(tipo);
    return dao;
  }
};

// Seeds four company A rows in the local table (two under each id form), one company B row and one
// cloud row. The K10 row checks that key matching is exact and not by prefix.
TEST_P(DaoMensagemMorta, RemovesByAccessOrContingencyKeyInsideTheCompanyOnly) {
  Morta("nfce_mensagem_morta", kEmpresaABraces, Json("K1"));
  Morta("nfce_mensagem_morta", kEmpresaA, Json("K1"));
  Morta("nfce_mensagem_morta", kEmpresaABraces, Json("OUTRA", "C2"));
  Morta("nfce_mensagem_morta", kEmpresaB, Json("K1", "C2"));
  Morta("nfce_mensagem_morta", kEmpresaABraces, Json("K10"));  // a longer key that starts alike
  Morta("nfce_mensagemcloud_morta", kEmpresaA, Json("K1"));

  // The cases share one set of rows, so each left_in_a counts what earlier cases already removed:
  // 4, then 4, then 2 once both K1 rows go, then 1 once the OUTRA/C2 row goes. The K10 row stays
  // to the end.
  struct Case {
    const char *chave, *contingencia;
    bool removed;
    int left_in_a;
  } cases[] = {
      {"K9", "", false, 4},   // nothing of the note: nothing deleted
      {"C2", "", false, 4},   // the contingency key is not matched as an access key
      {"K1", "", true, 2},    // both rows of company A, whatever the id's form
      {"K9", "C2", true, 1},  // by contingency key alone
  };
  for (const auto& c : cases) {
    // A fresh DAO is fetched on each call. Remover reports whether any row was deleted.
    EXPECT_EQ(Dao()->Remover(c.chave, c.contingencia), c.removed) << c.chave << "/" << c.contingencia;
    EXPECT_EQ(Dao()->Quantidade(), c.left_in_a) << c.chave << "/" << c.contingencia;
  }
  // Company B's row carries both K1 and C2 yet survives every case, so removal is limited to the
  // DAO's company.
  EXPECT_EQ(Count("select count(*) as n from nfce_mensagem_morta where IdEmpresa = ?", {db::Value::Str(kEmpresaB)}), 1);
  // The cloud K1 row is untouched because every removal above ran on the local table.
  EXPECT_EQ(Dao(TOstrelTipoMensagem::tmCloud)->Quantidade(), 1);
}

// Of nine seeded rows, only the well-formed objects with a non-empty chaveEletronica in company
// A's cloud table are listed: K1, K2 and K3, in insertion order.
TEST_P(DaoMensagemMorta, ListsReadableMessagesAndSkipsMalformedRows) {
  // A complete message. TAPRODUCAO maps to production, and the escaped path text reads back as
  // C:\a/b.xml.
  Morta("nfce_mensagemcloud_morta", kEmpresaA,
        R"({"_id":"{X}","ambiente":"TAPRODUCAO","idEmpresa":"emp","RP":"12","numeroNota":1234,"serie":"1",)"
        R"("dataEmissao":"2024-03-07T14:05:09","valorTotal":25.9,"formaEmissao":"feNormal","situacao":"snAutorizada",)"
        R"("chaveEletronica":"K1","status":100,"protocolo":"P","chaveContingencia":"C","pathXml":"C:\\a\/b.xml",)"
        R"("pathXmlEnvio":"e","pathXmlContingencia":"c","integrado":false})");
  // Fields of the wrong type. Text numbers parse only with a full stop, a non-numeric status
  // becomes 0, a bare date reads as midnight, and here PRODUCAO falls back to homologation.
  Morta("nfce_mensagemcloud_morta", kEmpresaA,
        R"({"chaveEletronica":"K2","numeroNota":"12,5","valorTotal":"10.25","status":"x","dataEmissao":"2024-03-08",)"
        R"("ambiente":"PRODUCAO"})");
  // An unreadable date still lists the note, with DataEmissao 0, as the third item shows.
  Morta("nfce_mensagemcloud_morta", kEmpresaA, R"({"chaveEletronica":"K3","dataEmissao":"ontem"})");
  // This row and the next three are skipped: not JSON, an empty key, no key, and an array instead
  // of an object.
  Morta("nfce_mensagemcloud_morta", kEmpresaA, "isto não é JSON");
  Morta("nfce_mensagemcloud_morta", kEmpresaA, R"({"chaveEletronica":""})");
  Morta("nfce_mensagemcloud_morta", kEmpresaA, R"({"RP":"sem chave"})");
  Morta("nfce_mensagemcloud_morta", kEmpresaA, R"(["chaveEletronica","K4"])");
  // Company B's cloud row and company A's local row are left out by company and by table.
  Morta("nfce_mensagemcloud_morta", kEmpresaB, R"({"chaveEletronica":"K5"})");
  Morta("nfce_mensagem_morta", kEmpresaA, R"({"chaveEletronica":"K6"})");

  auto lista = Dao(TOstrelTipoMensagem::tmCloud)->Listar();
  ASSERT_EQ(lista->Count(), 3);
  const auto& n1 = *lista->Items(0);
  EXPECT_EQ(n1.ChaveEletronica, "K1");
  EXPECT_EQ(n1.Ambiente, app::TNFCeAmbiente::taProducao);
  EXPECT_EQ(n1.IdEmpresa, "emp");
  EXPECT_EQ(n1.NumeroRP, "12");
  EXPECT_DOUBLE_EQ(n1.NumeroNota, 1234);
  EXPECT_DOUBLE_EQ(n1.ValorTotal, 25.9);
  EXPECT_EQ(base::FormatDateTime("yyyy-mm-dd hh:nn:ss", n1.DataEmissao), "2024-03-07 14:05:09");
  EXPECT_EQ(n1.Status, 100);
  EXPECT_EQ(n1.FormaEmissao, "feNormal");
  EXPECT_EQ(n1.Situacao, app::TNFCeSituacaoNotaEletronica::snEmAberto);  // never read
  EXPECT_EQ(n1.PathXml, "C:\\a/b.xml");
  EXPECT_EQ(n1.PathXmlEnvio, "e");
  EXPECT_EQ(n1.PathXmlContingencia, "c");
  EXPECT_EQ(n1.ChaveContingencia, "C");
  EXPECT_EQ(n1.Protocolo, "P");

  const auto& n2 = *lista->Items(1);
  EXPECT_DOUBLE_EQ(n2.NumeroNota, 0);  // "12,5" is not a number with a full stop
  EXPECT_DOUBLE_EQ(n2.ValorTotal, 10.25);
  EXPECT_EQ(n2.Status, 0);
  EXPECT_EQ(n2.DataEmissao, base::EncodeDate(2024, 3, 8));
  EXPECT_EQ(n2.Ambiente, app::TNFCeAmbiente::taHomologacao);
  EXPECT_EQ(lista->Items(2)->DataEmissao, 0);
}

// Fixture for the cloud queue DAO, with nothing beyond DaoTest.
class DaoMensagemCloud : public DaoTest {};

// Two integrations of the same note and one numbering update must give three queue rows, all
// stamped by the fixed clock and all with distinct ids.
TEST_P(DaoMensagemCloud, QueuesRowsWithTheirMessages) {
  // The fixed clock lets Data and the message's data field be compared exactly. The shared_ptr
  // takes ownership of the raw pointer.
  base::FakeClock* relogio = new base::FakeClock(base::EncodeDateTime(2024, 3, 7, 14, 5, 9));
  base::ScopedClock scoped{std::shared_ptr<const base::Clock>(relogio)};
  auto dao = factory_->IdEmpresa(kEmpresaA).MensagemCloud();
  app::TOstrelModeloNotaEletronica nota;
  nota.ChaveEletronica = "K1";
  nota.IdEmpresa = kEmpresaA;
  // The same note is queued twice on purpose: the queue does not merge repeats, so both rows
  // appear below.
  dao->IntegrarNotaEletronica(nota);
  dao->IntegrarNotaEletronica(nota);
  dao->AtualizarNumeracao(app::TNFCeAmbiente::taProducao, "2", 57, "C:\\inut.xml");

  // Ordered by rowid so the rows come back in the order the calls above queued them.
  auto rows = Select("select Id, IdEmpresa, Action, Data, DataProximaExecucao, NumeroTentativas, Mensagem"
                     " from nfce_mensagemcloud order by rowid");
  // Gathers each row's Id and, where present, its message's _id. The numbering message has no _id,
  // so five distinct values means three row ids plus two message ids, with none reused.
  std::vector<std::string> ids;
  const char* acoes[] = {"AC_INTEGRAR_NOTA_ELETRONICA", "AC_INTEGRAR_NOTA_ELETRONICA", "AC_ATUALIZAR_NUMERACAO"};
  for (const char* acao : acoes) {
    ASSERT_FALSE(rows->Eof());
    EXPECT_EQ(rows->FieldByName("Action").AsString(), acao);
    EXPECT_EQ(rows->FieldByName("IdEmpresa").AsString(), kEmpresaA);
    EXPECT_EQ(rows->FieldByName("NumeroTentativas").AsInteger(), 0);
    EXPECT_EQ(base::FormatDateTime("yyyy-mm-dd hh:nn:ss", rows->FieldByName("Data").AsDateTime()),
              "2024-03-07 14:05:09");
    // The next run must be at least about three seconds after Data. 2.999/86400 is 2.999 seconds
    // in TDateTime's units of days, leaving slack for rounding.
    EXPECT_GE(rows->FieldByName("DataProximaExecucao").AsDateTime() - rows->FieldByName("Data").AsDateTime(),
              2.999 / 86400);
    const auto json = nlohmann::json::parse(rows->FieldByName("Mensagem").AsString());
    ids.push_back(rows->FieldByName("Id").AsString());
    if (json.contains("_id")) ids.push_back(json["_id"]);
    rows->Next();
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 5u);
  // The numbering message is compared as exact text, so key order, the empty RP and the
  // snsInutilizado situation are all part of what is checked.
  auto ultima = Select("select Mensagem from nfce_mensagemcloud where Action = 'AC_ATUALIZAR_NUMERACAO'");
  EXPECT_EQ(ultima->FieldByName("Mensagem").AsString(),
            R"({"idEmpresa":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","ambiente":"taProducao","numeroNota":57,)"
            R"("serie":"2","RP":"","data":"2024-03-07T14:05:09","situacao":"snsInutilizado","pathXml":"C:\\inut.xml"})");
}

// Fixture for the DAO factory, with nothing beyond DaoTest.
class DaoFactory : public DaoTest {};

// Each company has one note on the day listed below. The second request must return the same
// instance, now bound to company B, so the earlier pointer also sees B's note.
TEST_P(DaoFactory, KeepsOneDaoOfEachKindAndHandsItOutForTheLatestCompany) {
  InserirNota({.empresa = kEmpresaA, .numero = 1});
  InserirNota({.empresa = kEmpresaB, .numero = 2});
  auto primeira = factory_->IdEmpresa(kEmpresaA).NotaEletronica();
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  EXPECT_EQ(primeira->ListarPorPeriodo(dia, dia)->Items(0)->NumeroNota, 1);
  auto segunda = factory_->IdEmpresa(kEmpresaB).NotaEletronica();
  EXPECT_EQ(primeira, segunda);
  EXPECT_EQ(primeira->ListarPorPeriodo(dia, dia)->Items(0)->NumeroNota, 2);

  // Other state stays between hand-outs; the company follows the factory.
  factory_->MensagemMorta()->Tipo(TOstrelTipoMensagem::tmCloud);
  // The cloud Tipo set on the shared instance persists into the next hand-out, which reads the
  // cloud table where B now has one row.
  Exec("insert into nfce_mensagemcloud_morta (IdEmpresa, Mensagem) values (?, '{}')", {db::Value::Str(kEmpresaB)});
  EXPECT_EQ(factory_->MensagemMorta()->Quantidade(), 1);
  // Rebinding the same instance to company A gives 0 and still reads the cloud table.
  EXPECT_EQ(factory_->IdEmpresa(kEmpresaA).MensagemMorta()->Quantidade(), 0);
  // Each remaining kind is likewise one instance per factory.
  EXPECT_EQ(factory_->Empresa(), factory_->Empresa());
  EXPECT_EQ(factory_->ERP(), factory_->ERP());
  EXPECT_EQ(factory_->MensagemCloud(), factory_->MensagemCloud());
  EXPECT_EQ(factory_->NotaEletronicaContent(), factory_->NotaEletronicaContent());
  EXPECT_EQ(factory_->SerieNumeracaoStatus(), factory_->SerieNumeracaoStatus());
}

// Each suite runs once per backend, and its tests are named by dbtest::BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, DaoMensagemMorta, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, DaoMensagemCloud, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, DaoFactory, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace daotest
