// Signing an NFC-e of 10 items and an NF-e of 990 items (the notes the NF-e benchmarks
// share, grown from the repository's samples) through the front and the libxml2 signer, beside the bare
// work any enveloped signature needs: libxml2 parse, inclusive C14N 1.0 of infNFe,
// SHA-1 of it, C14N of SignedInfo and one RSA-2048 signature. At the end the ratio of
// signer to bare work is printed for each document: of the fastest runs, and with
// --benchmark_repetitions also of the medians, beside the spread of the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/amostras.h"
#include "bench/trabalhos_assinatura.h"

namespace {

using namespace bench_assinatura;

struct Dados {
  Chaves chaves;
  std::map<std::string, std::string> documentos;
  Dados() {
    documentos["NFCe10"] = SemAssinatura(bench_nfe::NFCe10());
    documentos["NFe990"] = SemAssinatura(bench_nfe::NFe990());
  }
};

Dados& Amostras() {
  static Dados dados;
  return dados;
}

void BM_TrabalhoNu(benchmark::State& state, const std::string& documento) {
  Dados& d = Amostras();
  const std::string& xml = d.documentos.at(documento);
  for (auto _ : state) benchmark::DoNotOptimize(TrabalhoNu(xml, d.chaves.chave));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_Assinador(benchmark::State& state, const std::string& documento) {
  Dados& d = Amostras();
  const std::string& xml = d.documentos.at(documento);
  TDFeSSL ssl;
  PrepararAssinador(ssl, d.chaves);
  for (auto _ : state) benchmark::DoNotOptimize(Assinar(ssl, xml));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// With repetitions, the fastest one is the cost with the least interference from the
// rest of the machine.
double Minimo(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK_CAPTURE(BM_TrabalhoNu, NFCe10, std::string("NFCe10"))
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Minimo);
BENCHMARK_CAPTURE(BM_Assinador, NFCe10, std::string("NFCe10"))
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Minimo);
BENCHMARK_CAPTURE(BM_TrabalhoNu, NFe990, std::string("NFe990"))
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Minimo);
BENCHMARK_CAPTURE(BM_Assinador, NFe990, std::string("NFe990"))
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Minimo);

// The ratio of signer to bare work for each note, from the fastest repetition (the
// figure least disturbed by the rest of a shared machine); and the ratio of the
// medians, only beside the spread of the runs it comes from (their coefficient of
// variation, as Google Benchmark's cv line gives it): on a loaded machine the
// medians of two benchmarks can stand far apart from their work.
void ImprimirRazoes(const bench_nfe::Relator& relator) {
  auto minimo = [&](const std::string& nome) {
    const auto it = relator.tempos.find(nome + "_min");
    return it != relator.tempos.end() ? it->second : relator.Tempo(nome);
  };
  for (const char* documento : {"NFCe10", "NFe990"}) {
    const std::string nu = std::string("BM_TrabalhoNu/") + documento;
    const std::string assinador = std::string("BM_Assinador/") + documento;
    if (minimo(nu) <= 0 || minimo(assinador) <= 0) continue;
    std::printf("%s: assinador / trabalho nu = %.3f (CPU, fastest runs)", documento, minimo(assinador) / minimo(nu));
    const double cv_assinador = relator.Cv(assinador), cv_nu = relator.Cv(nu);
    if (cv_assinador >= 0 && cv_nu >= 0)
      std::printf("; %.3f (CPU, medians; spread of the runs, cv: assinador %.0f%%, trabalho nu %.0f%%)",
                  relator.Tempo(assinador) / relator.Tempo(nu), 100 * cv_assinador, 100 * cv_nu);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_nfe::Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  ImprimirRazoes(relator);
  benchmark::Shutdown();
  return 0;
}
