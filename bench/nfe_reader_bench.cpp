// Reading an NF-e into the document model, against a bare libxml2 parse and
// serialisation of the same text in the same run: how much the document layer and
// the model add on top of libxml2 itself. Two shapes: a 10-item NFC-e and a 990-item
// NF-e, both grown from the repository's samples by repeating their items.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/amostras.h"
#include "bench/trabalhos.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/xml_parse.h"

namespace {

using bench_nfe::NFCe10;
using bench_nfe::NFe990;

void LerModelo(benchmark::State& state, const std::string& xml, int itens) {
  for (auto _ : state) {
    TNFe nfe;
    bench_nfe::Ler(xml, nfe);
    if (nfe.Det.Count() != itens) state.SkipWithError("wrong item count");
    benchmark::DoNotOptimize(nfe.Total.ICMSTot.vNF);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// libxml2 alone: the same safe parse the document layer makes, then the text back.
void ParseSerializa(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) benchmark::DoNotOptimize(bench_nfe::ParseSerializa(xml));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// The document layer alone: the parse the reader starts with.
void Camada(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    TDUDeXmlDocument doc;
    doc.LoadFromXml(xml);
    benchmark::DoNotOptimize(doc.Root());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_NFCe10_Modelo(benchmark::State& s) { LerModelo(s, NFCe10(), 10); }
void BM_NFCe10_Camada(benchmark::State& s) { Camada(s, NFCe10()); }
void BM_NFCe10_LibXml2(benchmark::State& s) { ParseSerializa(s, NFCe10()); }
void BM_NFe990_Modelo(benchmark::State& s) { LerModelo(s, NFe990(), 990); }
void BM_NFe990_Camada(benchmark::State& s) { Camada(s, NFe990()); }
void BM_NFe990_LibXml2(benchmark::State& s) { ParseSerializa(s, NFe990()); }

BENCHMARK(BM_NFCe10_Modelo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFCe10_Camada)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFCe10_LibXml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFe990_Modelo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFe990_Camada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFe990_LibXml2)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nfe_xml::EnsureLibXml();
  bench_nfe::Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  benchmark::Shutdown();
  // With --benchmark_repetitions the medians are compared.
  auto tempo = [&](const std::string& nome) {
    const auto mediana = relator.tempos.find(nome + "_median");
    return mediana != relator.tempos.end() ? mediana : relator.tempos.find(nome);
  };
  auto razao = [&](const char* nome, const std::string& prefixo, const char* unidade) {
    const auto modelo = tempo(prefixo + "_Modelo");
    const auto camada = tempo(prefixo + "_Camada");
    const auto base = tempo(prefixo + "_LibXml2");
    if (modelo == relator.tempos.end() || camada == relator.tempos.end() || base == relator.tempos.end() ||
        base->second <= 0)
      return;
    std::printf("%s: model read / libxml2 parse+serialise = %.3f (%.3f vs %.3f %s); document layer load alone = %.3f\n",
                nome, modelo->second / base->second, modelo->second, base->second, unidade,
                camada->second / base->second);
  };
  razao("NFC-e, 10 items", "BM_NFCe10", "us");
  razao("NF-e, 990 items", "BM_NFe990", "ms");
  return 0;
}
