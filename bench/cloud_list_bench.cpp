// The cloud import's read of a period's notes (the NFC-e list of 31 days that the
// import asks the cloud service for, keys gathered as the import gathers them) with
// 62,000 notes of about 1.1 KB each as the service writes them (every member, empty
// ones included), sent in chunks and gzip-compressed, as the service sends it, by the
// tests' fake cloud service. Beside the time, each run reports the peak of the
// process's resident memory above what it held before the run (peak_mib), the
// answer's size as decoded (corpo_mib) and the notes read. "inteira" reads the same
// text held whole, parsed into one JSON value and then mapped, as lists were read
// before, for comparison (no HTTP there). "recusada" reads lists made to be refused,
// whose elements each count just under the bound of one element, until the list cap
// (256 MiB) refuses them: its peak_mib is what such a list holds before it is refused.
// Every run, of either side, is made in a process of its own: see EmProcessoNovo.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "base/datetime.h"
#include "base/text.h"
#include "cloud/client.h"
#include "cloud/json_array_reader.h"
#include "cloud/client_auth.h"
#include "cloud/clients/nfce.h"
#include "cloud/models/json_mapping.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/support/fake_cloud.h"

namespace {

constexpr int kNotas = 62000;
constexpr int kDias = 31;

// A note as the service sends it: every member written, a realistic sale filled in.
std::string Nota(int i) {
  TVelmoraModeloNotaEletronica nota;
  const int dia = i * kDias / kNotas;
  nota.RP = std::to_string(100000 + i);
  nota.numeroNota = 1000 + i;
  nota.serie = "1";
  nota.idConta = 500000 + i;
  nota._id = "65f1c2a9e4b0" + std::to_string(10000000 + i);
  nota.dataEmissao = base::EncodeDateTime(2024, 1, 1 + dia, 8 + i % 12, i % 60, i % 60);
  nota.dataEmissaoSefaz = nota.dataEmissao;
  nota.valorTotal = base::Currency::Parse(std::to_string(10 + i % 500) + ".90");
  nota.nomeEmitente = "MERCADO VELMORA LTDA";
  nota.numeroDocumentoEmitente = "12345678000190";
  nota.inscricaoEstadualEmitente = "110042490114";
  nota.situacao = TDFSituacaoNota::snAutorizada;
  nota.protocolo = "1352400" + std::to_string(10000000 + i);
  std::string numero = std::to_string(1000 + i);
  numero.insert(0, 9 - numero.size(), '0');
  nota.chaveEletronica = "352401123456780001906500100" + numero + "1" + numero.substr(1);
  nota.status = 100;
  nota.modelo = TDFModeloEmissao::meNFCe;
  nota.integrado = true;
  return JsonText(ModelToJson(nota));
}

std::string Lista() {
  std::string lista = "[";
  for (int i = 0; i < kNotas; ++i) lista += (i ? "," : "") + Nota(i);
  return lista + "]";
}

// A field of /proc/self/status in KiB.
long StatusKiB(const char* campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (base::StartsText(campo, linha)) return std::stol(linha.substr(std::string(campo).size()));
  }
  throw std::runtime_error(std::string("sem ") + campo + " em /proc/self/status");
}

// Sets the peak back to the resident size now; what a run reaches above it is its own.
long ZerarPico() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKiB("VmRSS:");
}

void Relatar(benchmark::State& state, long pico_kib, std::size_t corpo, int notas) {
  state.counters["peak_mib"] = static_cast<double>(pico_kib) / 1024.0;
  state.counters["corpo_mib"] = static_cast<double>(corpo) / (1 << 20);
  state.counters["notas"] = notas;
}

// What one run measured.
struct Medida {
  double segundos = 0;
  long pico_kib = 0;
  int notas = -1;  // -1: the run failed
};

// Runs the work in a child process, so that every run of either side, in any order,
// starts from the same heap: the allocator keeps what a run freed, and a peak taken
// after one would not count what the next reused (the list held whole showed 526 MB
// in its first repetition and 95 MB after, so the medians compared nothing). The
// parent itself never runs the work, so every child starts from the parent's heap.
template <typename Trabalho>
Medida EmProcessoNovo(Trabalho trabalho) {
  int canal[2];
  if (pipe(canal) != 0) throw std::runtime_error("pipe");
  const pid_t filho = fork();
  if (filho < 0) throw std::runtime_error("fork");
  if (filho == 0) {
    close(canal[0]);
    Medida medida;
    try {
      const long antes = ZerarPico();
      const auto inicio = std::chrono::steady_clock::now();
      const int notas = trabalho();
      medida.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      medida.pico_kib = StatusKiB("VmHWM:") - antes;
      medida.notas = notas;
    } catch (...) {
    }
    const bool escrita = write(canal[1], &medida, sizeof medida) == static_cast<ssize_t>(sizeof medida);
    _exit(escrita ? 0 : 1);  // no exit handlers: they belong to the parent
  }
  close(canal[1]);
  Medida medida;
  const bool lida = read(canal[0], &medida, sizeof medida) == static_cast<ssize_t>(sizeof medida);
  close(canal[0]);
  int estado = 0;
  waitpid(filho, &estado, 0);
  if (!lida || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) medida.notas = -1;
  return medida;
}

// Times each run as its child measured it, and reports the highest peak of the runs.
template <typename Trabalho>
void Medir(benchmark::State& state, std::size_t corpo, Trabalho trabalho) {
  long pico = 0;
  int notas = 0;
  for (auto _ : state) {
    const Medida medida = EmProcessoNovo(trabalho);
    if (medida.notas != kNotas) {
      state.SkipWithError("a lista não veio inteira");
      break;
    }
    state.SetIterationTime(medida.segundos);
    pico = std::max(pico, medida.pico_kib);
    notas = medida.notas;
  }
  Relatar(state, pico, corpo, notas);
}

void BM_ImportacaoLista31Dias(benchmark::State& state) {
  const std::string lista = Lista();
  fake::FakeCloud nuvem;
  fake::CannedResponse resposta{200, lista};
  resposta.chunked = true;
  resposta.encoding = fake::Encoding::kGzip;
  nuvem.On("GET", "/nfce/v1/empresa/emp-1/nfce", resposta);
  TVelmoraClientAuth::ClearTokenCache();
  TVelmoraClient cliente;
  cliente.BaseUrl(nuvem.BaseUrl()).AuthUrl(nuvem.BaseUrl()).IdEmpresa("emp-1");
  cliente.GetToken();  // once, here: every child starts logged in
  Medir(state, lista.size(), [&cliente] {
    std::set<std::string> na_nuvem;
    const auto lista_nuvem = cliente.NFCe()
                                 .NotaFiscal()
                                 .DataEmissaoInicio(base::EncodeDate(2024, 1, 1))
                                 .DataEmissaoFim(base::EncodeDate(2024, 1, 31))
                                 .List();
    for (const auto& nota : lista_nuvem) na_nuvem.insert(nota->chaveEletronica);
    benchmark::DoNotOptimize(na_nuvem);
    return lista_nuvem.Count();
  });
}
BENCHMARK(BM_ImportacaoLista31Dias)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_ListaInteiraNaMemoria(benchmark::State& state) {
  const std::string lista = Lista();
  Medir(state, lista.size(), [&lista] {
    const std::string corpo = lista;  // the body as the request layer held it
    const auto notas_lidas = JsonToList<TVelmoraModeloNotaEletronica>(base::ParseJson(corpo));
    return notas_lidas.Count();
  });
}
BENCHMARK(BM_ListaInteiraNaMemoria)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Elements each counting just under the bound of one element (kMaxElementoLista, its
// model and members counted), in the two shapes that cost the most beside what they
// count: one long text; the same in Windows-1252, every byte of which is three in UTF-8
// (each € of the answer).
enum class Forma { kTexto, kWindows1252 };

std::string ElementoGrande(Forma forma, int i) {
  const std::string inicio = R"({"chaveEletronica":"K)" + std::to_string(i) + R"(")";
  const std::uint64_t cabe = kMaxElementoLista - kMemoriaObjetoLista - 4096;
  switch (forma) {
    case Forma::kTexto:
      return inicio + R"(,"erro":")" + std::string(cabe - 3 * kMemoriaMembroLista, 'x') + "\"}";
    case Forma::kWindows1252:
      // Counted as the text the model will hold: three bytes each once in UTF-8.
      return inicio + R"(,"erro":")" + std::string((cabe - 3 * kMemoriaMembroLista) / 3, '\x80') + "\"}";
  }
  return {};
}

void BM_ListaRecusada(benchmark::State& state, Forma forma) {
  const bool windows1252 = forma == Forma::kWindows1252;
  std::string lista = "[";
  // Past the cap whether a byte of Windows-1252 counts one or three: the list must be
  // refused, never read whole.
  const int elementos = windows1252 ? 64 : 24;
  for (int i = 0; i < elementos; ++i) lista += (i ? "," : "") + ElementoGrande(forma, i);
  lista += "]";
  const std::size_t corpo = lista.size();
  fake::FakeCloud nuvem;
  fake::CannedResponse resposta{200, std::move(lista)};
  if (windows1252) resposta.content_type = "application/json; charset=windows-1252";
  resposta.chunked = true;
  resposta.encoding = fake::Encoding::kGzip;
  nuvem.On("GET", "/nfce/v1/empresa/emp-1/nfce", std::move(resposta));  // held compressed only
  TVelmoraClientAuth::ClearTokenCache();
  TVelmoraClient cliente;
  cliente.BaseUrl(nuvem.BaseUrl()).AuthUrl(nuvem.BaseUrl()).IdEmpresa("emp-1");
  cliente.GetToken();
  long pico = 0;
  for (auto _ : state) {
    const Medida medida = EmProcessoNovo([&cliente] {
      try {
        cliente.NFCe()
            .NotaFiscal()
            .DataEmissaoInicio(base::EncodeDate(2024, 1, 1))
            .DataEmissaoFim(base::EncodeDate(2024, 1, 31))
            .List();
      } catch (const EGBRestRespostaGrande&) {
        return 0;  // refused by the list cap, as it must be
      }
      return 1;
    });
    if (medida.notas != 0) {
      state.SkipWithError("a lista não foi recusada");
      break;
    }
    state.SetIterationTime(medida.segundos);
    pico = std::max(pico, medida.pico_kib);
  }
  state.counters["peak_mib"] = static_cast<double>(pico) / 1024.0;
  state.counters["corpo_mib"] = static_cast<double>(corpo) / (1 << 20);
}
BENCHMARK_CAPTURE(BM_ListaRecusada, texto, Forma::kTexto)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_ListaRecusada, windows1252, Forma::kWindows1252)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
