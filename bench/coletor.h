#pragma once
// What the benchmarks that print ratios at the end share: a console reporter that
// keeps the real and CPU time of every run, and of the medians Google Benchmark adds
// with --benchmark_repetitions, so a ratio is taken between medians and one run the
// machine slowed down does not decide it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class Coletor : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      std::string nome = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) nome += "_" + run.aggregate_name;
      FTempos[nome] = run.GetAdjustedRealTime();
      FCpu[nome] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the benchmark (its function name) when it was repeated, else its
  // (last) run; 0 when it did not run.
  double Tempo(const std::string& nome) const { return Valor(FTempos, nome); }
  double Cpu(const std::string& nome) const { return Valor(FCpu, nome); }

 private:
  static double Valor(const std::map<std::string, double>& tabela, const std::string& nome) {
    auto it = tabela.find(nome + "_median");
    if (it == tabela.end()) it = tabela.find(nome);
    return it == tabela.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> FTempos, FCpu;
};

// a / b with two decimals, "n/a" when either is missing.
inline std::string Razao(double a, double b) {
  if (a <= 0 || b <= 0) return "n/a";
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f", a / b);
  return texto;
}

}  // namespace bench
