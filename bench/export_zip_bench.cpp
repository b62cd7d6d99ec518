// Exporting 10,000 notes of the demo database into the download zip, against reading
// the same XML alone and against deflating the same bytes with bare single-thread
// zlib: how the export compares with the work it cannot avoid. The same export runs
// again through unixODBC with the SQLite ODBC driver, the path a shop's SQL Server
// takes, on the same file: once with text read as SQLite keeps it (UTF-8), once read
// as SQL Server's always comes, UTF-16 turned into UTF-8 (the driver converts each
// cell to UTF-16 first, which SQL Server's does not need to). The last lines give
// the ratios of the run (of the medians, with --benchmark_repetitions), in real time
// and in CPU time of every thread, the peak resident memory of one export, direct and
// through ODBC, and the memory of a 50,000-note export, direct and through ODBC: its
// peak, and what the process keeps after it as it is (no trimming of the heap by the
// benchmark), resident and in use by the allocator, with the service and the note
// list it keeps still alive:
//   export/deflate R  export/(read+deflate) Q  peak MB over the resident before M, through odbc N
//   CPU: export/deflate C
//   two cores (the process held to two processors, as a till): export/deflate T  CPU: export/deflate D
//   odbc/direct CPU O  odbc utf-16/direct CPU W  odbc utf-16/utf-8 CPU U
//   the driver's reading (CPU of reading through ODBC over reading direct): share of the
//     odbc export S, of the utf-16 one V; the export through ODBC without it over direct X, utf-16 Y
//   50000 notes direct: peak MB over the resident before P (B bytes per note); kept after
//     the run: resident K MB (L bytes per note), allocator in use A MB (E bytes per note); CPU s S
//   50000 notes odbc: the same
#include <benchmark/benchmark.h>
#include <malloc.h>
#ifdef NFCE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(nome) (void)(nome)
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <sched.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/components.h"
#include "app/core/settings.h"
#include "app/dao/daos.h"
#include "app/demo/demo_database.h"
#include "app/services/download_xml.h"
#include "bench/coletor.h"
#include "support/pasta_temporaria.h"
#include "app/db/sqlite_odbc.h"

namespace {

constexpr int kNotas = 10000;
// A busy shop's fortnight: what the kept note list costs is read at this size.
constexpr int kNotasMemoria = 50000;

struct Banco {
  // First, so it goes last: the data layer lets go of its files before they go.
  nfce_teste::PastaTemporaria temporaria;
  std::filesystem::path pasta = temporaria.Caminho();
  std::shared_ptr<app::IOstrelComponents> hub;
  std::shared_ptr<app::IOstrelDAOFactory> dao;
  // The same file through unixODBC and the SQLite ODBC driver, text read as UTF-8,
  // and read as UTF-16 as from SQL Server.
  std::shared_ptr<app::IOstrelComponents> hub_odbc, hub_odbc16;
  std::shared_ptr<app::IOstrelDAOFactory> dao_odbc, dao_odbc16;
  std::string empresa;
  base::TDateTime inicio = 0, fim = 0;
  std::size_t bytes = 0;  // of the XML the export puts into the zip

  // `notas` notes in the period; with `com_xml`, every one of them with its stored
  // XML, else as the demo leaves them (a few without). Unsigned notes where only
  // their count matters: signing tens of thousands would only lengthen the set-up.
  explicit Banco(const char* nome, int notas = kNotas, bool com_xml = true) : temporaria(nome) {
    // The program's folder with its settings file, so every log line of the export
    // reaches the daily log file as in the shop.
    app::TOstrelResources::SetAppPath(pasta);
    app::TOstrelResources::FreeInstance();
    std::ofstream(pasta / app::kSettingsFileName) << "{}";
    inicio = base::EncodeDate(2024, 1, 1);
    fim = base::EncodeDate(2024, 3, 31);
    // Some notes of the demo have no stored XML (lost, or invalidated numbers) and a
    // few are ERP-only, so the company gets more notes than it must export; the
    // surplus is then dropped, leaving exactly `notas`.
    int geradas = notas;
    std::vector<std::string> chaves;
    for (;;) {
      Gerar(geradas, com_xml);
      chaves.clear();
      const auto lista = Notas();
      for (const auto& n : *lista)
        if (!com_xml || dao->NotaEletronica()->XmlStreamPorChave(n->ChaveEletronica))
          chaves.push_back(n->ChaveEletronica);
      if (static_cast<int>(chaves.size()) >= notas) break;
      geradas += (notas - static_cast<int>(chaves.size())) * 11 / 10 + 1;
    }
    auto conexao = hub->Connection()->Connection();
    for (std::size_t i = static_cast<std::size_t>(notas); i < chaves.size(); ++i)
      conexao->Execute({"delete from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(chaves[i])}});
    const std::size_t dados = com_xml ? Xmls().size() : static_cast<std::size_t>(Notas()->Count());
    if (dados != static_cast<std::size_t>(notas))
      throw std::runtime_error("the demo did not give " + std::to_string(notas) + " notes");
    db::ConnectionParams odbc = dbtest::OdbcSqliteParams((pasta / "nfce_demo.db").string());
    Conectar(hub_odbc, dao_odbc, odbc);
    odbc.utf16_text = true;
    Conectar(hub_odbc16, dao_odbc16, odbc);
    // Connected now: the driver's loading is no part of the first export measured.
    hub_odbc->Connection()->Connection();
    hub_odbc16->Connection()->Connection();
  }
  // A fresh demo database with one company of `quantas` notes, reached through the hub.
  void Gerar(int quantas, bool assinar) {
    dao.reset();
    hub.reset();
    app::demo::DemoOptions options;
    options.notas_por_empresa = quantas;
    options.empresas = 1;
    options.hoje = base::EncodeDate(2024, 3, 31);
    options.assinar = assinar;
    const auto local = pasta / "nfce_demo.db";
    app::demo::GerarBancoDemo(local, pasta / "TORVALHONET.db", options);

    db::ConnectionParams params;
    params.backend = db::Backend::SQLite;
    params.file = local.string();
    Conectar(hub, dao, params);
    empresa = dao->Empresa()->Listar()->Items(0)->Id;
  }
  static void Conectar(std::shared_ptr<app::IOstrelComponents>& h, std::shared_ptr<app::IOstrelDAOFactory>& d,
                       const db::ConnectionParams& params) {
    h = app::TOstrelComponents::New();
    h->Connection(app::TOstrelComponentsConnection::New(params));
    d = app::NewOstrelDAOFactory(h);
  }
  std::unique_ptr<app::TOstrelListaNotas> Notas() {
    return dao->IdEmpresa(empresa).NotaEletronica()->ListarPorPeriodo(inicio, fim);
  }
  // The bytes the export puts into the zip, note by note; kept only while a
  // benchmark needs them, so the export's memory is measured without them.
  std::vector<std::string> Xmls() {
    std::vector<std::string> xmls;
    bytes = 0;
    const auto notas = Notas();
    for (const auto& n : *notas)
      if (auto xml = dao->NotaEletronica()->XmlStreamPorChave(n->ChaveEletronica)) {
        bytes += xml->size();
        xmls.push_back(std::move(*xml));
      }
    return xmls;
  }
  enum class Via { Direta, Odbc, OdbcUtf16 };
  std::shared_ptr<app::IOstrelServiceDownloadXml> Servico(Via via = Via::Direta) {
    auto servico = app::NewOstrelServiceDownloadXml();
    switch (via) {
      case Via::Direta: servico->Components(hub).DAO(dao); break;
      case Via::Odbc: servico->Components(hub_odbc).DAO(dao_odbc); break;
      case Via::OdbcUtf16: servico->Components(hub_odbc16).DAO(dao_odbc16); break;
    }
    servico->IdEmpresa(empresa).DataInicio(inicio).DataFim(fim);
    servico->FileName((pasta / "export.zip").string());
    return servico;
  }
};

Banco& Dados() {
  static Banco banco("nfce_bench_export_zip");
  return banco;
}

void BM_ExportarZip(benchmark::State& state) {
  Banco& b = Dados();
  auto servico = b.Servico();
  for (auto _ : state) servico->Executar();
  state.counters["notas"] = kNotas;
  state.counters["zip_bytes"] = static_cast<double>(std::filesystem::file_size(b.pasta / "export.zip"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
// Its CPU column counts every thread of the process: the deflate workers' work is
// the export's as much as the caller's.
BENCHMARK(BM_ExportarZip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2);

// The same export through unixODBC and the SQLite ODBC driver: every cell crosses the
// driver manager and the driver. Text comes in the form the database keeps it, UTF-8
// here; from a shop's SQL Server it comes as UTF-16 and is turned into UTF-8, the
// work the _utf16 run adds (with the SQLite driver's own conversion to UTF-16).
void BM_ExportarZipOdbc(benchmark::State& state, Banco::Via via) {
  Banco& b = Dados();
  auto servico = b.Servico(via);
  for (auto _ : state) servico->Executar();
  state.counters["notas"] = kNotas;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK_CAPTURE(BM_ExportarZipOdbc, utf8, Banco::Via::Odbc)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_ExportarZipOdbc, utf16, Banco::Via::OdbcUtf16)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);

// Reading and decoding the stored XML alone, as the export does before zipping: the
// period's notes, then their XML in one statement.
std::size_t LerXml(Banco& b, Banco::Via via = Banco::Via::Direta) {
  const auto& fabrica = via == Banco::Via::Direta ? b.dao : via == Banco::Via::Odbc ? b.dao_odbc : b.dao_odbc16;
  auto dao = fabrica->IdEmpresa(b.empresa).NotaEletronica();
  auto notas = dao->ListarPorPeriodo(b.inicio, b.fim);
  std::size_t total = 0;
  dao->XmlsPorPeriodo(b.inicio, b.fim, [&](const std::string&, std::optional<std::string> xml) {
    if (xml) total += xml->size();
  });
  return total;
}

void BM_LerXml(benchmark::State& state) {
  Banco& b = Dados();
  for (auto _ : state) benchmark::DoNotOptimize(LerXml(b));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_LerXml)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same read through unixODBC and the SQLite ODBC driver, in CPU of every thread:
// what the driver adds to the export is what it adds here, the read being all the
// export asks of it.
void BM_LerXmlVia(benchmark::State& state, Banco::Via via) {
  Banco& b = Dados();
  for (auto _ : state) benchmark::DoNotOptimize(LerXml(b, via));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK_CAPTURE(BM_LerXmlVia, direto, Banco::Via::Direta)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_LerXmlVia, odbc, Banco::Via::Odbc)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_LerXmlVia, odbc_utf16, Banco::Via::OdbcUtf16)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);

// The raw deflate stream a zip entry holds, one XML at a time on one thread, at
// zlib's default level; the bytes of all the streams.
std::size_t Deflate(const std::vector<std::string>& xmls) {
  std::vector<unsigned char> out;
  std::size_t total = 0;
  for (const auto& xml : xmls) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&z, xml.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    z.avail_in = static_cast<uInt>(xml.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    total += z.total_out;
    deflateEnd(&z);
  }
  return total;
}

void BM_DeflateZlib(benchmark::State& state) {
  Banco& b = Dados();
  const std::vector<std::string> xmls = b.Xmls();
  std::size_t total = 0;
  for (auto _ : state) {
    total = Deflate(xmls);
    benchmark::DoNotOptimize(total);
  }
  state.counters["notas"] = static_cast<double>(xmls.size());
  state.counters["deflate_bytes"] = static_cast<double>(total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_DeflateZlib)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The calling thread, and every thread it starts, held to the first two processors
// the process may use while it lives: a till of two cores. The export sizes its
// workers from that, as it would on the till.
class DoisNucleos {
 public:
  DoisNucleos() {
    FPreso = sched_getaffinity(0, sizeof FAntes, &FAntes) == 0;
    if (!FPreso) return;
    cpu_set_t dois;
    CPU_ZERO(&dois);
    int postos = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && postos < 2; ++cpu)
      if (CPU_ISSET(cpu, &FAntes)) {
        CPU_SET(cpu, &dois);
        ++postos;
      }
    FPreso = sched_setaffinity(0, sizeof dois, &dois) == 0;
  }
  ~DoisNucleos() {
    if (FPreso) sched_setaffinity(0, sizeof FAntes, &FAntes);
  }
  DoisNucleos(const DoisNucleos&) = delete;
  DoisNucleos& operator=(const DoisNucleos&) = delete;

 private:
  cpu_set_t FAntes;
  bool FPreso = false;
};

void BM_ExportarZipDoisNucleos(benchmark::State& state) {
  Banco& b = Dados();
  auto servico = b.Servico();
  const DoisNucleos dois;
  for (auto _ : state) servico->Executar();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_ExportarZipDoisNucleos)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);

void BM_DeflateZlibDoisNucleos(benchmark::State& state) {
  Banco& b = Dados();
  const std::vector<std::string> xmls = b.Xmls();
  const DoisNucleos dois;
  for (auto _ : state) benchmark::DoNotOptimize(Deflate(xmls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.bytes));
}
BENCHMARK(BM_DeflateZlibDoisNucleos)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2);

// A value of /proc/self/status in MB ("VmRSS", "VmHWM"); negative when unknown.
double StatusMB(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind(campo + ":", 0) == 0) return std::stod(linha.substr(campo.size() + 1)) / 1024.0;
  return -1;
}

// The bytes the allocator hands out now, in MB: in use in every arena and in
// blocks of their own.
double EmUsoMB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Memoria {
  double antes = -1, pico = -1;
  // After the run, with the service (and its note list) kept: resident, and in use
  // by the allocator, each over its value before the run.
  double residente_depois = -1, em_uso_depois = -1;
  double cpu = 0;  // seconds of every thread of the process during the export
};

double CpuSegundos() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
         static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

// The resident memory before one export, its peak during it and what stays after it
// while the service is kept, as the window keeps it. Before the run the heap's free
// pages left by setting up the database go back, so the export cannot hide its peak
// in them; after the run nothing is trimmed: the figures are what the process keeps.
Memoria MedirExportacao(Banco& b, Banco::Via via) {
  auto servico = b.Servico(via);
  malloc_trim(0);
  Memoria m;
  m.antes = StatusMB("VmRSS");
  const double em_uso = EmUsoMB();
  std::ofstream("/proc/self/clear_refs") << "5";
  const double cpu = CpuSegundos();
  servico->Executar();
  m.cpu = CpuSegundos() - cpu;
  m.pico = StatusMB("VmHWM") - m.antes;
  m.residente_depois = StatusMB("VmRSS") - m.antes;
  m.em_uso_depois = EmUsoMB() - em_uso;
  return m;
}

// One export, one export through ODBC (text as UTF-8, then as UTF-16), one read direct
// and one through ODBC of each kind, and one bare deflate, each between callgrind
// markers, each after one outside the count: run as
//   valgrind --tool=callgrind --instr-atstart=no bench_export_zip --instrucoes
// (bench/instrucoes_export.sh runs it and gives the ratios)
// each dump's "totals:" line gives the instructions of that work, all threads
// included, a figure that stays the same whatever else the machine runs. (Its
// "summary:" line is not that figure: after a dump that followed other threads'
// work it can come out below zero, printed as a number near 2^64.)
void ContarInstrucoes(Banco& b) {
  const auto medir = [](const char* nome, const std::function<void()>& trabalho) {
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    trabalho();
    CALLGRIND_DUMP_STATS_AT(nome);
    CALLGRIND_STOP_INSTRUMENTATION;
  };
  auto servico = b.Servico();
  servico->Executar();
  medir("ExportarZip", [&] { servico->Executar(); });
  auto servico_odbc = b.Servico(Banco::Via::Odbc);
  servico_odbc->Executar();
  medir("ExportarZipOdbc", [&] { servico_odbc->Executar(); });
  auto servico_odbc16 = b.Servico(Banco::Via::OdbcUtf16);
  servico_odbc16->Executar();
  medir("ExportarZipOdbcUtf16", [&] { servico_odbc16->Executar(); });
  medir("LerXml", [&] { benchmark::DoNotOptimize(LerXml(b)); });
  LerXml(b, Banco::Via::Odbc);
  medir("LerXmlOdbc", [&] { benchmark::DoNotOptimize(LerXml(b, Banco::Via::Odbc)); });
  LerXml(b, Banco::Via::OdbcUtf16);
  medir("LerXmlOdbcUtf16", [&] { benchmark::DoNotOptimize(LerXml(b, Banco::Via::OdbcUtf16)); });
  const std::vector<std::string> xmls = b.Xmls();
  medir("DeflateZlib", [&] { benchmark::DoNotOptimize(Deflate(xmls)); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--instrucoes") {
    ContarInstrucoes(Dados());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Memoria grande_direta, grande_odbc;
  {
    Banco grande("nfce_bench_export_zip_50k", kNotasMemoria, false);
    grande_direta = MedirExportacao(grande, Banco::Via::Direta);
    grande_odbc = MedirExportacao(grande, Banco::Via::Odbc);
  }
  Banco& b = Dados();
  const Memoria memoria = MedirExportacao(b, Banco::Via::Direta);
  const Memoria memoria_odbc = MedirExportacao(b, Banco::Via::Odbc);

  bench::Coletor coletor;
  benchmark::RunSpecifiedBenchmarks(&coletor);
  benchmark::Shutdown();

  const double exportar = coletor.Tempo("BM_ExportarZip"), ler = coletor.Tempo("BM_LerXml"),
               deflate = coletor.Tempo("BM_DeflateZlib");
  std::printf("notes %d  XML MB %.1f  resident before export MB %.1f  CPU s of one export %.2f\n", kNotas,
              static_cast<double>(b.bytes) / (1024.0 * 1024.0), memoria.antes, memoria.cpu);
  std::printf("export/deflate %s  export/(read+deflate) %s  peak MB over the resident before %.1f, "
              "through odbc %.1f\n",
              bench::Razao(exportar, deflate).c_str(), bench::Razao(exportar, ler + deflate).c_str(), memoria.pico,
              memoria_odbc.pico);
  std::printf("CPU: export/deflate %s\n",
              bench::Razao(coletor.Cpu("BM_ExportarZip"), coletor.Cpu("BM_DeflateZlib")).c_str());
  const std::string dois = bench::Razao(coletor.Tempo("BM_ExportarZipDoisNucleos"),
                                        coletor.Tempo("BM_DeflateZlibDoisNucleos"));
  const std::string dois_cpu =
      bench::Razao(coletor.Cpu("BM_ExportarZipDoisNucleos"), coletor.Cpu("BM_DeflateZlibDoisNucleos"));
  std::printf("two cores (the process held to two processors, as a till): export/deflate %s  CPU: export/deflate %s\n",
              dois.c_str(), dois_cpu.c_str());
  const double direta = coletor.Cpu("BM_ExportarZip");
  const double odbc = coletor.Cpu("BM_ExportarZipOdbc/utf8"), odbc16 = coletor.Cpu("BM_ExportarZipOdbc/utf16");
  std::printf("odbc/direct CPU %s  odbc utf-16/direct CPU %s  odbc utf-16/utf-8 CPU %s\n",
              bench::Razao(odbc, direta).c_str(), bench::Razao(odbc16, direta).c_str(),
              bench::Razao(odbc16, odbc).c_str());
  // What the driver adds is what reading through it costs over reading direct; the
  // export through ODBC without it, over the direct export, is what is ours.
  const double ler_cpu = coletor.Cpu("BM_LerXmlVia/direto");
  const double driver = coletor.Cpu("BM_LerXmlVia/odbc") - ler_cpu;
  const double driver16 = coletor.Cpu("BM_LerXmlVia/odbc_utf16") - ler_cpu;
  std::printf("the driver's reading (CPU of reading through ODBC over reading direct): share of the odbc export %s, of "
              "the utf-16 one %s; the export through ODBC without it over direct %s, utf-16 %s (instructions: "
              "bench/instrucoes_export.sh)\n",
              bench::Razao(driver, odbc).c_str(), bench::Razao(driver16, odbc16).c_str(),
              bench::Razao(odbc - driver, direta).c_str(), bench::Razao(odbc16 - driver16, direta).c_str());
  const auto por_nota = [](double mb) { return mb * 1024.0 * 1024.0 / kNotasMemoria; };
  for (const auto& [nome, m] : {std::pair{"direct", grande_direta}, std::pair{"odbc", grande_odbc}})
    std::printf("%d notes %s: peak MB over the resident before %.1f (%.0f bytes per note); kept after the run: "
                "resident %.1f MB (%.0f bytes per note), allocator in use %.1f MB (%.0f bytes per note); CPU s %.2f\n",
                kNotasMemoria, nome, m.pico, por_nota(m.pico), m.residente_depois, por_nota(m.residente_depois),
                m.em_uso_depois, por_nota(m.em_uso_depois), m.cpu);
  return 0;
}
