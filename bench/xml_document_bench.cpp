// The XML document layer against a bare libxml2 parse of the same text, on a 10-item
// NFC-e and a 990-item NF-e (both grown from the test samples by repeating their
// items): a parse alone (Carga / BareParse), and a parse followed by a walk that reads
// every element's name, every attribute and the text of every leaf (Camada / Bare).
// The ratios of each pair are printed at the end.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/amostras.h"
#include "nfe/xml/xml_document.h"
#include "nfe/xml/xml_parse.h"

namespace {

using bench_nfe::NFCe10;
using bench_nfe::NFe990;

std::size_t Percorrer(TDUDeXmlNode* node) {
  std::size_t n = node->LocalName().size();
  for (TDUDeXmlAttribute* a : node->Attributes()) n += a->Content().size();
  bool folha = true;
  for (TDUDeXmlNode* c : node->Childrens()) {
    if (c->NodeType() == ntElement) {
      folha = false;
      n += Percorrer(c);
    }
  }
  if (folha) n += node->Content().size();
  return n;
}

std::size_t PercorrerBare(xmlNodePtr node) {
  std::size_t n = xmlStrlen(node->name);
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    n += static_cast<std::size_t>(xmlStrlen(v));
    xmlFree(v);
  }
  bool folha = true;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      folha = false;
      n += PercorrerBare(c);
    }
  }
  if (folha) {
    xmlChar* v = xmlNodeGetContent(node);
    n += static_cast<std::size_t>(xmlStrlen(v));
    xmlFree(v);
  }
  return n;
}

// The document layer: a parse, and the walk when asked.
void Camada(benchmark::State& state, const std::string& xml, bool percorrer) {
  for (auto _ : state) {
    TDUDeXmlDocument doc;
    doc.LoadFromXml(xml);
    benchmark::DoNotOptimize(percorrer ? Percorrer(doc.Root()) : 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// libxml2 alone, with the options the layer parses with.
void Bare(benchmark::State& state, const std::string& xml, bool percorrer) {
  nfe_xml::EnsureLibXml();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(percorrer ? PercorrerBare(xmlDocGetRootElement(doc)) : 0);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// Keeps the best time per iteration of each benchmark (over --benchmark_repetitions)
// beside the usual console output: on a shared machine the best run is the one
// least disturbed.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> tempos;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred) continue;
      const std::string nome = r.run_name.function_name;
      const auto it = tempos.find(nome);
      const double t = r.GetAdjustedRealTime();
      if (it == tempos.end() || t < it->second) tempos[nome] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // BM_<case>_Carga / _BareParse: parse alone; BM_<case>_Camada / _Bare: parse and walk.
  for (const bool percorrer : {false, true}) {
    for (const auto& [caso, texto] : {std::pair{"NFCe10", &NFCe10()}, std::pair{"NFe990", &NFe990()}}) {
      const std::string nome = std::string("BM_") + caso;
      const auto unidade = texto->size() > 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
      benchmark::RegisterBenchmark((nome + (percorrer ? "_Camada" : "_Carga")).c_str(),
                                   [texto, percorrer](benchmark::State& s) { Camada(s, *texto, percorrer); })
          ->Unit(unidade);
      benchmark::RegisterBenchmark((nome + (percorrer ? "_Bare" : "_BareParse")).c_str(),
                                   [texto, percorrer](benchmark::State& s) { Bare(s, *texto, percorrer); })
          ->Unit(unidade);
    }
  }
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* camada;
    const char* bare;
    const char* texto;
  } pares[] = {{"_Carga", "_BareParse", "parse"}, {"_Camada", "_Bare", "parse and walk"}};
  for (const char* caso : {"NFCe10", "NFe990"}) {
    for (const auto& par : pares) {
      const auto camada = reporter.tempos.find(std::string("BM_") + caso + par.camada);
      const auto bare = reporter.tempos.find(std::string("BM_") + caso + par.bare);
      if (camada == reporter.tempos.end() || bare == reporter.tempos.end() || bare->second <= 0) continue;
      std::printf("%s, %s: document layer / bare libxml2 = %.2f\n", caso, par.texto, camada->second / bare->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
