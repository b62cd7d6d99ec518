#include "app/demo/demo_database.h"

#include <gtest/gtest.h>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "base/text.h"
#include "tests/app/db/db_fixture.h"

namespace {

TEST(DemoDatabase, GivesTheTasksSomethingToWorkOn) {
  dbtest::TempDir dir;
  app::demo::DemoOptions options;
  options.notas_por_empresa = 400;
  options.hoje = base::EncodeDate(2024, 3, 20);
  const auto local = dir.path() / "nfce_demo.db";
  const auto resumo = app::demo::GerarBancoDemo(local, dir.path() / "TORVALHONET.db", options);
  EXPECT_EQ(resumo.empresas, 2);
  EXPECT_GT(resumo.notas, 700);
  EXPECT_GT(resumo.conteudos, 600);
  EXPECT_GT(resumo.faltantes_locais, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nfce_demo.db.tmp"));

  auto hub = app::TOstrelComponents::New();
  hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(db::Backend::SQLite, local)));
  auto dao = app::NewOstrelDAOFactory(hub);
  auto empresas = dao->Empresa()->Listar();
  ASSERT_EQ(empresas->Count(), 2);
  const std::string id = empresas->Items(0)->Id;
  EXPECT_EQ(id, "3f2504e0-4f89-11d3-9a0c-0305e82c3301");

  // The window's default period: the previous month.
  auto notas = dao->IdEmpresa(id).NotaEletronica()->ListarPorPeriodo(base::EncodeDate(2024, 2, 1),
                                                                     base::EncodeDate(2024, 2, 29));
  ASSERT_GT(notas->Count(), 100);
  int com_xml = 0, autorizadas = 0;
  for (const auto& n : *notas) {
    if (n->Situacao == app::TNFCeSituacaoNotaEletronica::snAutorizada) ++autorizadas;
    const std::string xml = dao->NotaEletronica()->XmlPorChave(n->ChaveEletronica);
    if (xml.empty()) continue;
    ++com_xml;
    EXPECT_NE(xml.find("<xNome>Padaria São João Ltda</xNome>"), std::string::npos);
    EXPECT_NE(xml.find("Id=\"NFe" + n->ChaveEletronica + "\""), std::string::npos);
  }
  EXPECT_GT(autorizadas, notas->Count() / 2);
  EXPECT_LT(com_xml, notas->Count());  // a few notes lost their XML

  auto mortas = dao->MensagemMorta();
  EXPECT_GT(mortas->Tipo(app::TOstrelTipoMensagem::tmLocal).Quantidade(), 1);
  auto lidas = mortas->Listar();
  EXPECT_EQ(lidas->Count(), mortas->Quantidade() - 1);  // the corrupt row is skipped

  auto faltantes = dao->ERP()->Banco(app::demo::kBancoErp).ListarFaltantes(
      app::TNFCeAmbiente::taProducao, "11222333000181", base::EncodeDate(2024, 1, 1), base::EncodeDate(2024, 3, 20));
  EXPECT_GT(faltantes->Count(), 0);
  EXPECT_FALSE(dao->ERP()->XmlPorChave(faltantes->Items(0)->ChaveEletronica).empty());
}

}  // namespace
