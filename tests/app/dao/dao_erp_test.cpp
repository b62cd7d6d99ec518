/*
 * Tests the ERP DAO against a second SQLite file, ERP_1.db, kept beside the local database. Venda
 * writes sales rows into its SaleCustody table, and InserirNota from the fixture writes local
 * notes. The tests then check which sales the DAO reports as missing or pending, which dates fall
 * in the period, which XML it returns, and how it checks the database name. The DAO is chosen by
 * name through Banco before each listing or lookup.
 */
#include <gtest/gtest.h>

#include "tests/app/dao/dao_fixture.h"

namespace daotest {
namespace {

using app::TNFCeAmbiente;

// Keys: state 35, yymm 2403, CNPJ, model, series, number, emission form, code, digit.
std::string Chave(const std::string& cnpj, const std::string& modelo, int numero) {
  std::string n = std::to_string(numero);
  // The parts are 6 + 14 (CNPJ) + 2 + 3 + 9 + 1 + 8 + 1 = 44 characters for a 14-digit CNPJ.
  // Numero 7 becomes "000000007", so keys differ only by model, CNPJ and number.
  return "352403" + cnpj + modelo + "001" + std::string(9 - n.size(), '0') + n + "1" + "12345678" + "0";
}

// Adds the ERP file to the fixture's temp folder, under the name that the tests pass to Banco.
class DaoErp : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    // The ERP side is always SQLite, whatever the parameter; only the hub's connection to the
    // local file follows it.
    erp_ = db::CreateConnection(dbtest::ParamsFor(db::Backend::SQLite, dir_.path() / "ERP_1.db"));
    erp_->Connect();
    app::CreateErpSchema(*erp_);
  }
  void Venda(const std::string& chave, int numero, base::TDateTime data, double valor, int cancelada,
             const std::string& xml = "") {
    // Each sale has series 1, protocol 'P' and Unused 0; only key, number, date, value, cancel
    // flag and XML vary.
    erp_->Execute({"insert into SaleCustody (SefazKey, SerieNote, NumberNote, IssuanceDate, ValueNote, SefazProtocol,"
                   " Canceled, Unused, Xml) values (?, 1, ?, ?, ?, 'P', ?, 0, ?)",
                   {db::Value::Str(chave), db::Value::Int(numero), db::Value::Date(data), db::Value::Real(valor),
                    db::Value::Int(cancelada), db::Value::Str(xml)}});
  }
  // The tests rely on a name given to Banco through one returned DAO being seen by the next one
  // Dao() returns.
  std::shared_ptr<app::IOstrelDAOERP> Dao() { return factory_->IdEmpresa(kEmpresaA).ERP(); }
  std::shared_ptr<db::Connection> erp_;
};

// Each bad name is tried on both operations, and each must throw its own message. Blank or
// whitespace-only names count as not given. Names with '-', ']', ';', '/' or '.' are echoed back
// as invalid.
TEST_P(DaoErp, DatabaseNameIsCheckedBeforeAnyStatement) {
  struct Case {
    const char* nome;
    const char* mensagem;
  } cases[] = {
      {"", "Banco do ERP não informado."},
      {" \t ", "Banco do ERP não informado."},
      {"ERP-1", "Nome de banco inválido: ERP-1"},
      {"ERP];drop table x;--", "Nome de banco inválido: ERP];drop table x;--"},
      {"../ERP_1", "Nome de banco inválido: ../ERP_1"},
  };
  for (const auto& c : cases) {
    Dao()->Banco(c.nome);
    for (int op = 0; op < 2; ++op) {
      try {
        if (op == 0)
          Dao()->ListarFaltantes(app::TNFCeAmbiente::taProducao, "11222333000181", 0, 1);
        else
          Dao()->XmlPorChave("K");
        // Reached only if the operation did not throw.
        ADD_FAILURE() << c.nome;
      } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), c.mensagem);
      }
    }
  }
  // Nothing was left on the shared query: the next statement runs clean.
  EXPECT_EQ(factory_->NotaEletronica()->XmlPorChave("K"), "");
}

// The ERP file must already exist: opening a missing name throws and must not create the file on
// disk.
TEST_P(DaoErp, AMissingDatabaseFileIsReportedAndNotCreated) {
  Dao()->Banco("NAO_EXISTE");
  EXPECT_THROW(Dao()->XmlPorChave("K"), base::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "NAO_EXISTE.db"));
}

TEST_P(DaoErp, ListsEachMissingKeyOnceWithItsGroupedValues) {
  const std::string cnpj = "11222333000181";
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  const std::string k1 = Chave(cnpj, "65", 1), k2 = Chave(cnpj, "65", 2), k3 = Chave(cnpj, "65", 3);
  Venda(k2, 2, dia + 0.5, 10, 0);
  // k2's two rows merge into one entry: date min(0.5, 0.25) = 0.25, value max(10, 12.5) = 12.5,
  // cancelled because one row is.
  Venda(k2, 2, dia + 0.25, 12.5, 1);  // sent twice: earliest date, largest value
  Venda(k1, 1, dia + base::EncodeTime(23, 59, 59), 5, 0);
  Venda(k3, 3, dia, 7, 0);                                 // the local database has it
  Venda(Chave(cnpj, "55", 4), 4, dia, 1, 0);               // an NF-e, not an NFC-e
  Venda(Chave("99888777000166", "65", 5), 5, dia, 1, 0);   // another CNPJ
  Venda(Chave(cnpj, "65", 6), 6, dia + 1, 1, 0);           // after the period
  InserirNota({.numero = 3, .chave = k3});
  InserirNota({.empresa = kEmpresaB, .numero = 1, .chave = k1});  // another company's note does not count

  // The name is trimmed before use. Banco returns the DAO, so the listing can be chained.
  auto faltantes = Dao()->Banco("  ERP_1 ").ListarFaltantes(app::TNFCeAmbiente::taProducao, cnpj, dia, dia);
  // Only k1 and k2 remain: k3 exists locally, and the other rows fail on model, CNPJ or date. k1
  // comes before k2.
  ASSERT_EQ(faltantes->Count(), 2);
  const auto& a = *faltantes->Items(0);
  EXPECT_EQ(a.ChaveEletronica, k1);
  EXPECT_EQ(a.IdEmpresa, kEmpresaA);
  const auto& b = *faltantes->Items(1);
  EXPECT_EQ(b.ChaveEletronica, k2);
  EXPECT_EQ(b.Serie, "1");
  EXPECT_DOUBLE_EQ(b.NumeroNota, 2);
  EXPECT_DOUBLE_EQ(b.ValorTotal, 12.5);
  // 12.5 and dia + 0.25 both come from the second k2 row, showing the merge picks per column, not
  // a whole row.
  EXPECT_DOUBLE_EQ(b.DataEmissao, dia + 0.25);
  EXPECT_EQ(b.Protocolo, "P");
  EXPECT_TRUE(b.Cancelada);
  EXPECT_FALSE(b.Inutilizada);
  EXPECT_EQ(b.Situacao, app::TNFCeSituacaoNotaEletronica::snEmAberto);

  // In homologation the local production note does not hide the sale.
  EXPECT_EQ(Dao()->ListarFaltantes(app::TNFCeAmbiente::taHomologacao, cnpj, dia, dia)->Count(), 3);
}

// The notes waiting for their cloud send are the ones this program imported, not
// yet integrated: the emitter's own rows, integrated or not, are never among them.
TEST_P(DaoErp, ListsOnlyTheImportedNotesNotYetIntegrated) {
  const std::string cnpj = "11222333000181";
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  // Each key marks one case: imported and pending, imported then integrated, emitted by the
  // program, and imported in homologation.
  const std::string importada = Chave(cnpj, "65", 1), integrada = Chave(cnpj, "65", 2),
                    emitida = Chave(cnpj, "65", 3), outro_ambiente = Chave(cnpj, "65", 4);
  for (int n = 1; n <= 4; ++n) Venda(Chave(cnpj, "65", n), n, dia, 1, 0);
  const auto inserir = [&](const std::string& chave, TNFCeAmbiente ambiente) {
    app::TOstrelModeloNotaEletronica nota;
    nota.IdEmpresa = kEmpresaA;
    nota.Ambiente = ambiente;
    nota.ChaveEletronica = chave;
    ASSERT_TRUE(factory_->NotaEletronica()->Inserir(nota));
  };
  inserir(importada, TNFCeAmbiente::taProducao);
  inserir(integrada, TNFCeAmbiente::taProducao);
  EXPECT_TRUE(factory_->IdEmpresa(kEmpresaA).NotaEletronica()->MarcarIntegrada(TNFCeAmbiente::taProducao, integrada));
  // A note the database does not hold in that environment changes no row.
  EXPECT_FALSE(factory_->NotaEletronica()->MarcarIntegrada(TNFCeAmbiente::taHomologacao, integrada));
  // Written directly by the fixture rather than through Inserir; it stays excluded even with
  // Integrado 0.
  InserirNota({.numero = 3, .situacao = "CANCELADA", .chave = emitida});  // not integrated either
  inserir(outro_ambiente, TNFCeAmbiente::taHomologacao);

  // Of the four keys, integrada is excluded by the mark, emitida by being the program's own, and
  // outro_ambiente by environment. That leaves importada.
  auto pendentes = Dao()->Banco("ERP_1").ListarImportadasSemIntegracao(TNFCeAmbiente::taProducao, cnpj, dia, dia);
  ASSERT_EQ(pendentes->Count(), 1);
  EXPECT_EQ(pendentes->Items(0)->ChaveEletronica, importada);
  EXPECT_DOUBLE_EQ(pendentes->Items(0)->NumeroNota, 1);
  // In homologation only outro_ambiente remains.
  EXPECT_EQ(Dao()->ListarImportadasSemIntegracao(TNFCeAmbiente::taHomologacao, cnpj, dia, dia)->Count(), 1);
}

TEST_P(DaoErp, PeriodFindsSalesWhoseDatesTheErpWroteInOtherTextForms) {
  const std::string cnpj = "11222333000181";
  const struct {
    const char* data;
    bool no_periodo;
  } cases[] = {
      {"2024-03-07", true},
      {"2024-03-07T18:30:00", true},
      {"2024-03-07 23:59:59", true},
      {"2024-03-06T23:59:59", false},
      {"2024-03-08", false},
  };
  std::size_t esperadas = 0;
  int numero = 0;
  // Row numbers 1 to 5 follow the cases, so three of them (numbers 1 to 3) fall on 2024-03-07.
  for (const auto& c : cases) {
    ++numero;
    Venda(Chave(cnpj, "65", numero), numero, 0, 1, 0);
    // Replaces the typed date with text, as the ERP may write it, bypassing Value::Date.
    erp_->Execute({"update SaleCustody set IssuanceDate = ? where NumberNote = ?",
                   {db::Value::Str(c.data), db::Value::Int(numero)}});
    if (c.no_periodo) ++esperadas;
  }
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  auto faltantes = Dao()->Banco("ERP_1").ListarFaltantes(app::TNFCeAmbiente::taProducao, cnpj, dia, dia);
  EXPECT_EQ(static_cast<std::size_t>(faltantes->Count()), esperadas);
}

TEST_P(DaoErp, XmlIsTheLatestProcessedOne) {
  // All four rows share key K; only numbers 2 and 3 hold a processed nfeProc document.
  Venda("K", 1, 0, 1, 0, "<NFe>sem protocolo</NFe>");
  Venda("K", 2, 0, 1, 0, "<nfeProc>dois</nfeProc>");
  Venda("K", 3, 0, 1, 0, "<nfeProc>três</nfeProc>");
  Venda("K", 4, 0, 1, 0, "<NFe>mais nova, sem protocolo</NFe>");
  Dao()->Banco("ERP_1");
  // Row 3 wins over row 2. Row 4 is newer but has no nfeProc, so it is passed over.
  EXPECT_EQ(Dao()->XmlPorChave("K"), "<nfeProc>três</nfeProc>");
  EXPECT_EQ(Dao()->XmlPorChave("OUTRA"), "");
  // One the ERP kept in Latin-1 under its declaration comes as UTF-8 under UTF-8's.
  Venda("L1", 1, 0, 1, 0, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><nfeProc>A\xC7\xC3O</nfeProc>");
  // The Latin-1 bytes come back as UTF-8, and the declaration is rewritten to match.
  EXPECT_EQ(Dao()->XmlPorChave("L1"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>AÇÃO</nfeProc>");
}

// Each test runs once per backend, named by dbtest::BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, DaoErp, ::testing::Values(db::Backend::SQLite, db::Backend::ODBC),
                         dbtest::BackendName);

}  // namespace
}  // namespace daotest
