// The rule of whose note a document is, which the export runs on every stored note of a
// period: on a normal note (a 10-item NFC-e and a 990-item NF-e), and on the shapes whose
// cost could grow faster than their text: one element of many attributes (refused past
// 256), many prefixes in scope that attributes use, and answer groups nested deep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/amostras.h"
#include "nfe/proc/nota_do_documento.h"

namespace {

const std::string kChave = "29181033657677000156650010001654399001654399";

std::string Nota(const std::string& miolo) {
  return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + kChave + "\" versao=\"4.00\"/>" +
         miolo + "</NFe>";
}

// One element of n attributes, all of other names (40,000 of them is some 390 KB).
std::string Atributos(int n) {
  std::string e = "<a";
  for (int i = 0; i < n; ++i) e += " a" + std::to_string(i) + "=\"1\"";
  return Nota(e + "/>");
}

// n elements, each inside the one before, each declaring a prefix of its own and
// with an attribute of the first one's: n prefixes in scope at the innermost.
std::string Prefixos(int n) {
  std::string texto;
  for (int i = 0; i < n; ++i) texto += "<a xmlns:p" + std::to_string(i) + "=\"urn:p\" p0:b=\"1\">";
  for (int i = 0; i < n; ++i) texto += "</a>";
  return Nota(texto);
}

// n protNFe, each inside the one before.
std::string Aninhados(int n) {
  std::string texto;
  for (int i = 0; i < n; ++i) texto += "<protNFe>";
  for (int i = 0; i < n; ++i) texto += "</protNFe>";
  return Nota(texto);
}

void Regra(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) benchmark::DoNotOptimize(pcnProcNFe::NotaDoDocumento(xml));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["bytes"] = static_cast<double>(xml.size());
}

void BM_NFCe10(benchmark::State& state) { Regra(state, bench_nfe::NFCe10()); }
void BM_NFe990(benchmark::State& state) { Regra(state, bench_nfe::NFe990()); }
void BM_Atributos(benchmark::State& state) { Regra(state, Atributos(static_cast<int>(state.range(0)))); }
void BM_Prefixos(benchmark::State& state) { Regra(state, Prefixos(static_cast<int>(state.range(0)))); }
void BM_Aninhados(benchmark::State& state) { Regra(state, Aninhados(static_cast<int>(state.range(0)))); }

BENCHMARK(BM_NFCe10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFe990)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Atributos)->Arg(8)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prefixos)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Aninhados)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
