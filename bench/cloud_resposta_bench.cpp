// The worst answers the cloud client may get under its caps, each through the client
// as a task meets it (from the tests' fake cloud service, gzip-compressed, the
// compressed size in gzip_kib), with the answer's size as decoded (corpo_mib), the
// members it holds (membros; an answer refused by a bound is not read to its end),
// whether it was refused (recusada) and the most the heap held beyond what it held
// before the answer was asked for (pico_mib):
//   nota/N        one note object of N members (220,000 and 1,000,000),
//   nota_no_teto  one note object of as many members as fit under the 64 MiB cap,
//   itens_no_teto one note whose items are objects of 1,024 members, up to that cap,
//   colchetes     one note whose member "a" is [0] repeated up to that cap,
//   um_nome       one note whose one name "a" comes again up to that cap,
//   lista_no_teto a list of 130 notes of 210 such items, each note counting just under
//                 the bound of one element, until the 256 MiB list cap refuses it,
//   erro_no_teto  an error answer of as many members as its 256 KiB bound holds.
// Beside them, the parse alone of an object of N members by this program (parse/N) and
// by the JSON library's own parse (biblioteca/N), which finds each name by walking
// the members before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "bench/pico_do_heap.h"
#include "cloud/client.h"
#include "cloud/client_auth.h"
#include "cloud/clients/nfce.h"
#include "cloud/json_array_reader.h"
#include "cloud/models/json_mapping.h"
#include "cloud/models/nota_eletronica.h"
#include "cloud/rest.h"
#include "cloud/support/fake_cloud.h"
#include "support/compactacao.h"

namespace {

constexpr const char* kRotaNota = "/nfce/v1/empresa/emp-1/nfce/K1";
constexpr const char* kRotaLista = "/nfce/v1/empresa/emp-1/nfce";

// Members "m0":0, "m1":1 ... from `primeiro`, while the text stays under `teto` bytes or
// until `quantos` were written. How many were.
std::uint64_t Membros(std::string& texto, std::uint64_t quantos, std::uint64_t teto = UINT64_MAX,
                      std::uint64_t primeiro = 0) {
  std::uint64_t m = primeiro;
  for (; m < primeiro + quantos; ++m) {
    const std::string numero = std::to_string(m);
    const std::string membro = ",\"m" + numero + "\":" + numero;
    if (texto.size() + membro.size() + 64 > teto) break;
    texto += membro;
  }
  return m - primeiro;
}

// An object of as many members as an object of a list may have, "m":0, "m1":1 ...
std::string ObjetoNoLimite() {
  std::string objeto = R"({"m":0)";
  Membros(objeto, kMaxMembrosObjeto - 1, UINT64_MAX, 1);
  return objeto + "}";
}

class Nuvem {
 public:
  Nuvem() {
    TVelmoraClientAuth::ClearTokenCache();
    cliente.BaseUrl(fake.BaseUrl()).AuthUrl(fake.BaseUrl()).IdEmpresa("emp-1");
    cliente.GetToken();  // once, here: the runs are of the answer alone
  }
  // Sets the answer, sent gzip-compressed; the compressed size.
  std::size_t Responder(const std::string& rota, int status, const std::string& corpo) {
    fake::CannedResponse resposta{status, corpo};
    resposta.chunked = true;
    resposta.encoding = fake::Encoding::kGzip;
    fake.On("GET", rota, std::move(resposta));
    return testcompacta::Gzip(corpo).size();
  }
  fake::FakeCloud fake;
  TVelmoraClient cliente;
};

void Relatar(benchmark::State& state, std::size_t corpo, std::uint64_t membros, std::size_t gzip) {
  state.counters["corpo_mib"] = static_cast<double>(corpo) / (1 << 20);
  state.counters["gzip_kib"] = static_cast<double>(gzip) / 1024;
  state.counters["membros"] = static_cast<double>(membros);
}

// A note whose members are `membros` besides its own, read through the client, or
// refused by a bound of an answer.
void LerNota(benchmark::State& state, const std::string& corpo, std::uint64_t membros) {
  Nuvem nuvem;
  const std::size_t gzip = nuvem.Responder(kRotaNota, 200, corpo);
  bool recusada = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    try {
      const auto nota = nuvem.cliente.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      if (nota->chaveEletronica != "K1") state.SkipWithError("a nota não foi lida");
      benchmark::DoNotOptimize(nota);
    } catch (const EVelmoraRespostaInvalida&) {
      recusada = true;
    }
    pico = std::max(pico, medida.Mib());
  }
  Relatar(state, corpo.size(), membros, gzip);
  state.counters["recusada"] = recusada;
  state.counters["pico_mib"] = pico;
}

void BM_Nota(benchmark::State& state) {
  std::string corpo = R"({"chaveEletronica":"K1","situacao":"snAutorizada")";
  const std::uint64_t membros = Membros(corpo, static_cast<std::uint64_t>(state.range(0)));
  LerNota(state, corpo + "}", membros);
}
BENCHMARK(BM_Nota)->Name("nota")->Arg(220000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotaNoTeto(benchmark::State& state) {
  std::string corpo = R"({"chaveEletronica":"K1","situacao":"snAutorizada")";
  const std::uint64_t membros = Membros(corpo, UINT64_MAX, kMaxResponseBytes);
  LerNota(state, corpo + "}", membros);
}
BENCHMARK(BM_NotaNoTeto)->Name("nota_no_teto")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItensNoTeto(benchmark::State& state) {
  std::string corpo = R"({"chaveEletronica":"K1","situacao":"snAutorizada","itens":[)";
  const std::string item = ObjetoNoLimite();
  std::uint64_t membros = 0;
  for (std::uint64_t i = 0; corpo.size() + item.size() + 16 <= kMaxResponseBytes; ++i) {
    corpo += (i ? "," : "") + item;
    membros += kMaxMembrosObjeto;
  }
  LerNota(state, corpo + "]}", membros);
}
BENCHMARK(BM_ItensNoTeto)->Name("itens_no_teto")->Unit(benchmark::kMillisecond)->UseRealTime();

// `peca` between commas as many times as fit between `inicio` and `fim` under the cap.
std::string AteOTeto(const std::string& inicio, const std::string& peca, const std::string& fim,
                     std::uint64_t& vezes) {
  vezes = (kMaxResponseBytes - inicio.size() - fim.size()) / (peca.size() + 1);
  std::string texto;
  texto.reserve(kMaxResponseBytes);
  texto += inicio;
  for (std::uint64_t i = 0; i < vezes; ++i) (texto += i ? "," : "") += peca;
  return texto + fim;
}

void BM_Colchetes(benchmark::State& state) {
  std::uint64_t vezes = 0;
  const std::string corpo = AteOTeto(R"({"chaveEletronica":"K1","a":[)", "[0]", "]}", vezes);
  LerNota(state, corpo, 1);
}
BENCHMARK(BM_Colchetes)->Name("colchetes")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UmNome(benchmark::State& state) {
  std::uint64_t vezes = 0;
  const std::string corpo = AteOTeto("{", R"("a":0)", R"(,"chaveEletronica":"K1"})", vezes);
  LerNota(state, corpo, vezes + 1);
}
BENCHMARK(BM_UmNome)->Name("um_nome")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListaNoTeto(benchmark::State& state) {
  // 130 notes of 210 items of 1,024 members: each note, 1.9 MB of text, counts just
  // under the bound of one element, and the list passes its cap at the 17th.
  std::string nota = R"({"chaveEletronica":"K1","itens":[)";
  const std::string item = ObjetoNoLimite();
  for (std::uint64_t i = 0; i < 210; ++i) nota += (i ? "," : "") + item;
  nota += "]}";
  std::size_t corpo = 0, gzip = 0;
  std::uint64_t membros = 0;
  Nuvem nuvem;
  {
    std::string lista = "[";
    for (int n = 0; n < 130; ++n) {
      lista += (n ? "," : "") + nota;
      membros += 210 * kMaxMembrosObjeto;
    }
    lista += "]";
    corpo = lista.size();
    gzip = nuvem.Responder(kRotaLista, 200, lista);
  }
  for (auto _ : state) {
    try {
      nuvem.cliente.NFCe().NotaFiscal().List();
      state.SkipWithError("a lista não foi recusada");
    } catch (const EGBRestRespostaGrande&) {
      // refused by the list cap, as it must be
    } catch (const EVelmoraRespostaInvalida& e) {
      state.SkipWithError(e.what());  // refused before the cap: not the case measured
    }
  }
  Relatar(state, corpo, membros, gzip);
}
BENCHMARK(BM_ListaNoTeto)->Name("lista_no_teto")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ErroNoTeto(benchmark::State& state) {
  std::string corpo = R"({"status":500)";
  const std::uint64_t membros = Membros(corpo, UINT64_MAX, kMaxErrorBodyBytes - 64);
  corpo += R"(,"message":"Falha interna"})";
  Nuvem nuvem;
  const std::size_t gzip = nuvem.Responder(kRotaNota, 500, corpo);
  bool recusada = false;
  for (auto _ : state) {
    try {
      nuvem.cliente.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      state.SkipWithError("sem erro");
    } catch (const EGBRestException& e) {
      // Past the bound of members an error body is no JSON: the status tells it.
      recusada = e.JSON() == nullptr;
    }
  }
  Relatar(state, corpo.size(), membros, gzip);
  state.counters["recusada"] = recusada;
}
BENCHMARK(BM_ErroNoTeto)->Name("erro_no_teto")->Unit(benchmark::kMillisecond)->UseRealTime();

std::string Objeto(std::uint64_t membros) {
  std::string objeto = R"({"m":0)";
  Membros(objeto, membros - 1, UINT64_MAX, 1);
  return objeto + "}";
}

void BM_Parse(benchmark::State& state) {
  const std::string texto = Objeto(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(base::ParseJson(texto));
  state.counters["membros"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Parse)->Name("parse")->Arg(20000)->Arg(40000)->Arg(220000)->Unit(benchmark::kMillisecond);

void BM_Biblioteca(benchmark::State& state) {
  const std::string texto = Objeto(static_cast<std::uint64_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TJsonValue::parse(texto, nullptr, false));
  state.counters["membros"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Biblioteca)->Name("biblioteca")->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
