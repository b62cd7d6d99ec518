// The one rule of whose note a document is, which the contingency, both imports, the
// export and nfe_xml verify follow: every form a demo database stores (its own cases
// are tested beside it, in the NF-e layer's tests).
#include "nfe/proc/nota_do_documento.h"

#include <gtest/gtest.h>

#include "app/core/components.h"
#include "app/dao/daos.h"
#include "app/demo/demo_database.h"
#include "base/datetime.h"
#include "tests/app/db/db_fixture.h"

namespace {

using pcnProcNFe::NotaDoDocumento;

// Every XML a demo database stores is the note of its row, in the form the export
// reads (the bytes as stored, or as declared) and in the form the tasks read: the
// notes signed as issued, those wrapped with their protocol, and those an older
// emitter stored in Windows-1252.
TEST(NotaDoDocumento, EveryNoteTheDemoStoresIsItsRowsNote) {
  dbtest::TempDir dir;
  app::demo::DemoOptions options;
  options.notas_por_empresa = 120;
  options.hoje = base::EncodeDate(2024, 3, 20);
  app::demo::GerarBancoDemo(dir.path() / "nfce_demo.db", dir.path() / "erp.db", options);
  auto hub = app::TOstrelComponents::New();
  hub->Connection(app::TOstrelComponentsConnection::New(dbtest::ParamsFor(db::Backend::SQLite, dir.path() / "nfce_demo.db")));
  auto dao = app::NewOstrelDAOFactory(hub);
  int lidas = 0, com_protocolo = 0;
  const auto empresas = dao->Empresa()->Listar();
  for (const auto& empresa : *empresas) {
    auto notas = dao->IdEmpresa(empresa->Id).NotaEletronica();
    const auto periodo = notas->ListarPorPeriodo(base::EncodeDate(2024, 1, 1), base::EncodeDate(2024, 3, 20));
    for (const auto& nota : *periodo) {
      const auto guardada = notas->XmlStreamPorChave(nota->ChaveEletronica);
      if (!guardada) continue;
      SCOPED_TRACE(nota->ChaveEletronica);
      for (const std::string& xml : {*guardada, notas->XmlPorChave(nota->ChaveEletronica)}) {
        const pcnProcNFe::TNotaDoDocumento lida = NotaDoDocumento(xml);
        EXPECT_TRUE(lida.DaNota(nota->ChaveEletronica, nota->ChaveContingencia)) << lida.Descricao();
      }
      ++lidas;
      if (guardada->find("<protNFe") != std::string::npos) ++com_protocolo;
    }
  }
  EXPECT_GT(lidas, 150);
  EXPECT_GT(com_protocolo, 100);
  EXPECT_LT(com_protocolo, lidas);
}

}  // namespace
