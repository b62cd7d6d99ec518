// The ERP comparison (the ERP import's Comparar) over a demo ERP database of at
// least 100,000 sales on SQLite: the sales of the company and period that the local
// database lacks. Before the runs it prints the query plan SQLite chose for the
// comparison's statement, caught as the data layer ran it, and fails when a table
// of it is read without an index or the local notes are not found by key. The same
// comparison runs again through unixODBC with the SQLite ODBC driver, the path a
// shop's SQL Server takes, on the same files; the last line is the ratio of the two
// runs' CPU (of the medians, with --benchmark_repetitions):
//   odbc/direct CPU R
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/components.h"
#include "app/core/settings.h"
#include "app/dao/daos.h"
#include "app/demo/demo_database.h"
#include "app/services/importar_notas_erp.h"
#include "base/datetime.h"
#include "bench/coletor.h"
#include "support/pasta_temporaria.h"
#include "app/db/sqlite_odbc.h"

namespace {

constexpr int kVendas = 100000;

// The statements run on every SQLite connection of the process, with their
// parameters in place, while the capture is on.
std::vector<std::string>& Capturadas() {
  static std::vector<std::string> sql;
  return sql;
}
bool g_capturando = false;

int Rastrear(unsigned tipo, void*, void* p, void*) {
  if (tipo != SQLITE_TRACE_STMT || !g_capturando) return 0;
  if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p))) {
    Capturadas().emplace_back(sql);
    sqlite3_free(sql);
  }
  return 0;
}

int InstalarRastro(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, Rastrear, nullptr);
  return SQLITE_OK;
}

struct Banco {
  // First, so it goes last: the data layer lets go of its files before they go.
  nfce_teste::PastaTemporaria temporaria{"nfce_bench_erp_import"};
  std::filesystem::path pasta = temporaria.Caminho();
  std::shared_ptr<app::IOstrelComponents> hub;
  std::shared_ptr<app::IOstrelDAOFactory> dao;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> servico;
  // The same service on the same files through unixODBC and the SQLite ODBC driver.
  std::shared_ptr<app::IOstrelComponents> hub_odbc;
  std::shared_ptr<app::IOstrelDAOFactory> dao_odbc;
  std::shared_ptr<app::IOstrelServiceImportarNotasERP> servico_odbc;
  app::demo::DemoSummary resumo;
  int faltantes = 0;

  Banco() {
    app::TOstrelResources::SetAppPath(pasta);
    app::TOstrelResources::FreeInstance();
    std::ofstream(pasta / app::kSettingsFileName) << R"({"DatabaseDriver":"sqlite:nfce_demo.db"})";

    // Only the homologation sales reach the ERP: the company gets as many notes as
    // it takes to give at least kVendas of them.
    app::demo::DemoOptions options;
    options.empresas = 1;
    options.hoje = base::EncodeDate(2024, 3, 31);
    options.notas_por_empresa = kVendas * 5 / 4;
    // The comparison reads keys only; signing its hundred thousand notes would only
    // lengthen the set-up.
    options.assinar = false;
    for (;;) {
      resumo = app::demo::GerarBancoDemo(pasta / "nfce_demo.db",
                                         pasta / (std::string(app::demo::kBancoErp) + ".db"), options);
      if (resumo.vendas_erp >= kVendas) break;
      options.notas_por_empresa += (kVendas - resumo.vendas_erp) * 11 / 10 + 1;
    }

    sqlite3_auto_extension(reinterpret_cast<void (*)()>(InstalarRastro));
    hub = app::TOstrelComponents::New();
    dao = app::NewOstrelDAOFactory(hub);
    servico = Servico(hub, dao, options.hoje);
    hub_odbc = app::TOstrelComponents::New();
    hub_odbc->Connection(app::TOstrelComponentsConnection::New(
        dbtest::OdbcSqliteParams((pasta / "nfce_demo.db").string())));
    dao_odbc = app::NewOstrelDAOFactory(hub_odbc);
    servico_odbc = Servico(hub_odbc, dao_odbc, options.hoje);

    g_capturando = true;
    faltantes = servico->Comparar();
    g_capturando = false;
    MostrarPlano();
  }

  static std::shared_ptr<app::IOstrelServiceImportarNotasERP> Servico(std::shared_ptr<app::IOstrelComponents> h,
                                                                      std::shared_ptr<app::IOstrelDAOFactory> d,
                                                                      base::TDateTime hoje) {
    auto s = app::NewOstrelServiceImportarNotasERP();
    s->Components(h).DAO(d).IdEmpresa(d->Empresa()->Listar()->Items(0)->Id);
    s->Ambiente(app::TNFCeAmbiente::taHomologacao).BancoERP(app::demo::kBancoErp);
    // The whole of the demo's two months.
    s->DataInicio(base::IncMonth(hoje, -3)).DataFim(hoje);
    return s;
  }

  // The plan of the comparison's statement, on a connection of its own with the
  // ERP database attached as the data layer attaches it.
  void MostrarPlano() {
    std::string comparacao;
    for (const auto& sql : Capturadas())
      if (sql.find("SaleCustody") != std::string::npos && sql.find("not exists") != std::string::npos) comparacao = sql;
    if (comparacao.empty()) throw std::runtime_error("the comparison's statement was not seen");
    sqlite3* db = nullptr;
    sqlite3_open_v2((pasta / "nfce_demo.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::string anexar = "attach database '" + (pasta / (std::string(app::demo::kBancoErp) + ".db")).string() +
                               "' as [" + app::demo::kBancoErp + "]";
    sqlite3_exec(db, anexar.c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* plano = nullptr;
    if (sqlite3_prepare_v2(db, ("explain query plan " + comparacao).c_str(), -1, &plano, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    std::printf("%d vendas no ERP, %d faltando na base local; plano da comparação:\n", resumo.vendas_erp, faltantes);
    // Every table through an index, and the local notes by key: an index on the
    // company alone would walk all its notes for every sale.
    bool sem_indice = false, nota_por_chave = false;
    while (sqlite3_step(plano) == SQLITE_ROW) {
      const std::string passo = reinterpret_cast<const char*>(sqlite3_column_text(plano, 3));
      std::printf("  %s\n", passo.c_str());
      const bool tabela = passo.rfind("SCAN ", 0) == 0 || passo.rfind("SEARCH ", 0) == 0;
      if (tabela && passo.find("INDEX") == std::string::npos) sem_indice = true;
      if (passo.rfind("SEARCH n ", 0) == 0 && passo.find("ChaveEletronica=?") != std::string::npos)
        nota_por_chave = true;
    }
    sqlite3_finalize(plano);
    sqlite3_close(db);
    std::fflush(stdout);
    if (sem_indice || !nota_por_chave) throw std::runtime_error("the comparison's plan does not use its indexes");
  }

  ~Banco() {
    servico_odbc.reset();
    dao_odbc.reset();
    hub_odbc.reset();
    servico.reset();
    dao.reset();
    hub.reset();
  }
};

Banco& Dados() {
  static Banco banco;
  return banco;
}

void BM_CompararERP(benchmark::State& state) {
  Banco& b = Dados();
  int faltantes = 0;
  for (auto _ : state) faltantes = b.servico->Comparar();
  state.counters["vendas"] = b.resumo.vendas_erp;
  state.counters["faltantes"] = faltantes;
}
BENCHMARK(BM_CompararERP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_CompararERPOdbc(benchmark::State& state) {
  Banco& b = Dados();
  int faltantes = 0;
  for (auto _ : state) faltantes = b.servico_odbc->Comparar();
  if (faltantes != b.faltantes) state.SkipWithError("the comparison through ODBC found other notes");
  state.counters["vendas"] = b.resumo.vendas_erp;
  state.counters["faltantes"] = faltantes;
}
BENCHMARK(BM_CompararERPOdbc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Dados();
  bench::Coletor coletor;
  benchmark::RunSpecifiedBenchmarks(&coletor);
  benchmark::Shutdown();
  std::printf("odbc/direct CPU %s\n",
              bench::Razao(coletor.Cpu("BM_CompararERPOdbc"), coletor.Cpu("BM_CompararERP")).c_str());
  return 0;
}
