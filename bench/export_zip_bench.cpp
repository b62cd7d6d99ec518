// Exporting 10,000 notes of the demo database into the download zip, against reading
// the same XML alone and against deflating the same bytes with bare single-thread
// zlib: how the export compares with the work it cannot avoid. The last lines give
// the ratios of the run (of the medians, with --benchmark_repetitions), in real time
// and in CPU time of every thread, and the export's peak resident memory:
//   export/deflate R  export/(read+deflate) Q  peak MB M
//   CPU: export/deflate C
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
#include "bench/pasta_temporaria.h"

namespace {

constexpr int kNotas = 10000;

struct Banco {
  // First, so it goes last: the data layer lets go of its files before they go.
  bench::PastaTemporaria temporaria{"nfce_bench_export_zip"};
  std::filesystem::path pasta = temporaria.Caminho();
  std::shared_ptr<app::IOstrelComponents> hub;
  std::shared_ptr<app::IOstrelDAOFactory> dao;
  std::string empresa;
  base::TDateTime inicio = 0, fim = 0;
  std::size_t bytes = 0;  // of the XML the export puts into the zip

  Banco() {
    // The program's folder with its settings file, so every log line of the export
    // reaches the daily log file as in the shop.
    app::TOstrelResources::SetAppPath(pasta);
    app::TOstrelResources::FreeInstance();
    std::ofstream(pasta / app::kSettingsFileName) << "{}";
    inicio = base::EncodeDate(2024, 1, 1);
    fim = base::EncodeDate(2024, 3, 31);
    // Some notes of the demo have no stored XML (lost, or invalidated numbers) and a
    // few are ERP-only, so the company gets more notes than it must export; the
    // surplus with XML is then dropped, leaving exactly kNotas in the zip.
    int geradas = kNotas;
    std::vector<std::string> chaves;
    for (;;) {
      Gerar(geradas);
      chaves.clear();
      const auto notas = Notas();
      for (const auto& n : *notas)
        if (dao->NotaEletronica()->XmlStreamPorChave(n->ChaveEletronica)) chaves.push_back(n->ChaveEletronica);
      if (static_cast<int>(chaves.size()) >= kNotas) break;
      geradas += (kNotas - static_cast<int>(chaves.size())) * 11 / 10 + 1;
    }
    auto conexao = hub->Connection()->Connection();
    for (std::size_t i = kNotas; i < chaves.size(); ++i)
      conexao->Execute({"delete from nfce_notaeletronica where ChaveEletronica = ?", {db::Value::Str(chaves[i])}});
    if (Xmls().size() != static_cast<std::size_t>(kNotas))
      throw std::runtime_error("the demo did not give 10,000 notes");
  }
  // A fresh demo database with one company of `quantas` notes, reached through the hub.
  void Gerar(int quantas) {
    dao.reset();
    hub.reset();
    app::demo::DemoOptions options;
    options.notas_por_empresa = quantas;
    options.empresas = 1;
    options.hoje = base::EncodeDate(2024, 3, 31);
    const auto local = pasta / "nfce_demo.db";
    app::demo::GerarBancoDemo(local, pasta / "TORVALHONET.db", options);

    hub = app::TOstrelComponents::New();
    db::ConnectionParams params;
    params.backend = db::Backend::SQLite;
    params.file = local.string();
    hub->Connection(app::TOstrelComponentsConnection::New(params));
    dao = app::NewOstrelDAOFactory(hub);
    empresa = dao->Empresa()->Listar()->Items(0)->Id;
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
  std::shared_ptr<app::IOstrelServiceDownloadXml> Servico() {
    auto servico = app::NewOstrelServiceDownloadXml();
    servico->Components(hub).DAO(dao).IdEmpresa(empresa).DataInicio(inicio).DataFim(fim);
    servico->FileName((pasta / "export.zip").string());
    return servico;
  }
};

Banco& Dados() {
  static Banco banco;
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

// Reading and decoding the stored XML alone, as the export does before zipping: the
// period's notes, then their XML in one statement.
std::size_t LerXml(Banco& b) {
  auto dao = b.dao->IdEmpresa(b.empresa).NotaEletronica();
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

// A value of /proc/self/status in MB ("VmRSS", "VmHWM"); negative when unknown.
double StatusMB(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind(campo + ":", 0) == 0) return std::stod(linha.substr(campo.size() + 1)) / 1024.0;
  return -1;
}

struct Memoria {
  double antes = -1, pico = -1;
  double cpu = 0;  // seconds of every thread of the process during the export
};

double CpuSegundos() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
         static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

// The resident memory before one export and its peak during it: the peak is reset
// to the current resident set first, after the heap's free pages went back.
Memoria MedirExportacao(Banco& b) {
  auto servico = b.Servico();
  malloc_trim(0);
  Memoria m;
  m.antes = StatusMB("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";
  const double cpu = CpuSegundos();
  servico->Executar();
  m.cpu = CpuSegundos() - cpu;
  m.pico = StatusMB("VmHWM");
  return m;
}

// Keeps the real and CPU time of every run, and of the medians Google Benchmark
// adds with --benchmark_repetitions, while the console shows them: with repetitions
// the ratios are taken between medians, so that one run the machine slowed down does
// not decide them.
class Coletor : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      std::string nome = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) nome += "_" + run.aggregate_name;
      tempos[nome] = run.GetAdjustedRealTime();
      cpu[nome] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> tempos, cpu;
};

std::string Razao(double a, double b) {
  if (a <= 0 || b <= 0) return "n/a";
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f", a / b);
  return texto;
}

// One export, one read and one bare deflate, each between callgrind markers, after
// one export outside the count: run as
//   valgrind --tool=callgrind --instr-atstart=no bench_export_zip --instrucoes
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
  medir("LerXml", [&] { benchmark::DoNotOptimize(LerXml(b)); });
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
  Banco& b = Dados();
  const Memoria memoria = MedirExportacao(b);

  Coletor coletor;
  benchmark::RunSpecifiedBenchmarks(&coletor);
  benchmark::Shutdown();

  // The median of the benchmark when it was repeated, else its (last) run.
  const auto valor = [](const std::map<std::string, double>& tabela, const std::string& nome) {
    auto it = tabela.find(nome + "_median");
    if (it == tabela.end()) it = tabela.find(nome);
    return it == tabela.end() ? 0.0 : it->second;
  };
  const auto tempo = [&](const char* nome) { return valor(coletor.tempos, nome); };
  const double exportar = tempo("BM_ExportarZip"), ler = tempo("BM_LerXml"), deflate = tempo("BM_DeflateZlib");
  std::printf("notes %d  XML MB %.1f  resident before export MB %.1f  CPU s of one export %.2f\n", kNotas,
              static_cast<double>(b.bytes) / (1024.0 * 1024.0), memoria.antes, memoria.cpu);
  std::printf("export/deflate %s  export/(read+deflate) %s  peak MB %.1f\n", Razao(exportar, deflate).c_str(),
              Razao(exportar, ler + deflate).c_str(), memoria.pico);
  std::printf("CPU: export/deflate %s\n",
              Razao(valor(coletor.cpu, "BM_ExportarZip"), valor(coletor.cpu, "BM_DeflateZlib")).c_str());
  return 0;
}
