#pragma once
// What the NF-e benchmarks share. The two notes they work on: a 10-item NFC-e and a 990-item NF-e, both
// grown from the repository's samples by repeating (and renumbering) their items.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"

namespace bench_nfe {

inline const std::filesystem::path kAmostras = std::filesystem::path(NFCE_SOURCE_DIR) / "tests/data/samples";

// The sample with its det elements repeated (and renumbered) up to `itens` items.
inline std::string ComItens(const std::string& nome, int itens) {
  const std::string xml = base::ReadFileBytes(kAmostras / nome);
  const std::size_t inicio = xml.find("<det ");
  const std::size_t fim = xml.rfind("</det>") + 6;
  if (inicio == std::string::npos || fim < inicio) throw std::runtime_error("sample without det: " + nome);
  // The items one after another, each one a det element.
  std::vector<std::string> dets;
  for (std::size_t p = inicio; p < fim;) {
    const std::size_t q = xml.find("</det>", p) + 6;
    dets.push_back(xml.substr(p, q - p));
    p = xml.find("<det ", q);
    if (p == std::string::npos || p > fim) break;
  }
  std::string corpo;
  for (int i = 0; i < itens; ++i) {
    std::string det = dets[static_cast<std::size_t>(i) % dets.size()];
    const std::size_t a = det.find("nItem=\"") + 7;
    det.replace(a, det.find('"', a) - a, std::to_string(i + 1));
    corpo += det;
  }
  return xml.substr(0, inicio) + corpo + xml.substr(fim);
}

inline const std::string& NFCe10() {
  static const std::string xml = ComItens("nfce_com_qrcode.xml", 10);
  return xml;
}

inline const std::string& NFe990() {
  static const std::string xml = ComItens("35180834128745000152550010000476861118934859-nfe.xml", 990);
  return xml;
}

// Keeps the CPU time per iteration of every run, for the ratios printed at the end;
// with --benchmark_repetitions a run's median stands for it.
class Relator : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations <= 0) continue;
      // A coefficient of variation is a fraction, not a time.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_unit == benchmark::kPercentage)
        cvs[r.run_name.str()] = r.cpu_accumulated_time;
      else
        tempos[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The coefficient of variation of the benchmark's CPU time over its repetitions
  // (0.05 for 5%); -1 when it was not repeated.
  double Cv(const std::string& nome) const {
    const auto it = cvs.find(nome);
    return it == cvs.end() ? -1 : it->second;
  }
  // The median of the benchmark when it was repeated, else its one run; -1 if absent.
  double Tempo(const std::string& nome) const {
    auto it = tempos.find(nome + "_median");
    if (it == tempos.end()) it = tempos.find(nome);
    return it == tempos.end() ? -1 : it->second;
  }
  std::map<std::string, double> tempos;
  std::map<std::string, double> cvs;
};

}  // namespace bench_nfe
