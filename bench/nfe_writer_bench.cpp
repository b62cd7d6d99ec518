// Reading an NF-e into the model and writing it back, against a bare libxml2 parse and
// serialisation of the same text in the same run; beside them the write alone and the
// bare serialisation of the tree the writer built. The notes are those of the reader
// benchmark: a 10-item NFC-e and a 990-item NF-e.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/amostras.h"
#include "bench/trabalhos.h"
#include "nfe/xml/xml_parse.h"

namespace {

using bench_nfe::Ler;
using bench_nfe::Serializar;

void LerEscrever(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    std::string saida = bench_nfe::LerEscrever(xml);
    benchmark::DoNotOptimize(saida.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// The write alone, from a model read once (writing it again changes nothing in it).
void Escrever(benchmark::State& state, const std::string& xml) {
  TNFe nfe;
  Ler(xml, nfe);
  for (auto _ : state) {
    std::string saida = bench_nfe::Escrever(nfe);
    benchmark::DoNotOptimize(saida.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void ParseSerializa(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    std::string saida = bench_nfe::ParseSerializaTexto(xml);
    benchmark::DoNotOptimize(saida.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// libxml2 serialising the tree the writer built.
void SerializaArvore(benchmark::State& state, const std::string& xml) {
  TNFe nfe;
  Ler(xml, nfe);
  TNFeXmlWriter w(&nfe);
  w.GerarXml();
  for (auto _ : state) {
    std::string saida = Serializar(w.Document().XmlDocInternal());
    benchmark::DoNotOptimize(saida.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

void BM_NFCe10_LerEscrever(benchmark::State& s) { LerEscrever(s, bench_nfe::NFCe10()); }
void BM_NFCe10_Escrever(benchmark::State& s) { Escrever(s, bench_nfe::NFCe10()); }
void BM_NFCe10_SerializaArvore(benchmark::State& s) { SerializaArvore(s, bench_nfe::NFCe10()); }
void BM_NFCe10_LibXml2(benchmark::State& s) { ParseSerializa(s, bench_nfe::NFCe10()); }
void BM_NFe990_LerEscrever(benchmark::State& s) { LerEscrever(s, bench_nfe::NFe990()); }
void BM_NFe990_Escrever(benchmark::State& s) { Escrever(s, bench_nfe::NFe990()); }
void BM_NFe990_SerializaArvore(benchmark::State& s) { SerializaArvore(s, bench_nfe::NFe990()); }
void BM_NFe990_LibXml2(benchmark::State& s) { ParseSerializa(s, bench_nfe::NFe990()); }

BENCHMARK(BM_NFCe10_LerEscrever)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFCe10_Escrever)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFCe10_SerializaArvore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFCe10_LibXml2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFe990_LerEscrever)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFe990_Escrever)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFe990_SerializaArvore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFe990_LibXml2)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nfe_xml::EnsureLibXml();
  bench_nfe::Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  benchmark::Shutdown();
  auto tempo = [&](const std::string& nome) { return relator.Tempo(nome); };
  auto razao = [&](const char* nome, const std::string& p, const char* unidade) {
    const double ida_volta = tempo(p + "_LerEscrever"), escrita = tempo(p + "_Escrever"),
                 arvore = tempo(p + "_SerializaArvore"), base = tempo(p + "_LibXml2");
    if (ida_volta < 0 || escrita < 0 || arvore < 0 || base <= 0) return;
    std::printf(
        "%s: read+write / libxml2 parse+serialise = %.3f (%.3f vs %.3f %s); write alone = %.3f %s; bare serialise "
        "of the written tree = %.3f %s\n",
        nome, ida_volta / base, ida_volta, base, unidade, escrita, unidade, arvore, unidade);
  };
  razao("NFC-e, 10 items", "BM_NFCe10", "us");
  razao("NF-e, 990 items", "BM_NFe990", "ms");
  return 0;
}
