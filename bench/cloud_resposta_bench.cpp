// The answers the cloud client gets, genuine ones beside the worst ones under its caps,
// each through the client as a task meets it (from the tests' fake cloud service,
// gzip-compressed, the compressed size in gzip_kib), with the answer's size as decoded
// (corpo_mib), the members or elements it holds (membros), whether it was refused
// (recusada) and the most the heap held beyond what it held before the answer was
// asked for (pico_mib). Genuine:
//   produtos      Brasil().Item().Listar() of 50,000 products,
//   notas_mde     MDe().NotaEletronica().List() of 300 supplier notes of 30 items,
//   vendas        Brasil().Conta().List() of 3,000 sales of 5 items,
//   regras        Brasil().RegraFiscal().Listar() of its page of 1,000 rules of 10 products,
//   paf_nfce      PAF().NFCeEmitidaJ1().Listar() of 10,000 NFC-e,
//   nota_990      one note of the 990 items an NF-e may hold, each with its fiscal rule,
//                 five of its products and two attachments, read whole,
//   notas_990     MDe().NotaEletronica().List() of ten such notes,
//   vendas_do_mes Brasil().Conta().List() over 31 days of a busy shop's 62,000 sales of
//                 5 items, refused at the 256 MiB list cap saying how many days to ask
//                 for at a time (dias), then asked for in periods of that many days, the
//                 refusals they met (recusas_seguintes); vendas_do_mes_primeiros_cheios
//                 the same whose first seven days are five times as busy as the
//                 others, sent newest first.
// The worst:
//   nota/N        one note object of N members (220,000 and 1,000,000),
//   nota_no_teto  one note object of as many members as fit under the 64 MiB cap,
//   itens_no_teto one note whose items are objects of 1,024 members, up to that cap,
//   colchetes     one note whose member "a" is [0] repeated up to that cap,
//   um_nome       one note whose one name "a" comes again up to that cap,
//   texto_no_teto one note whose one string fills that cap (read), and the same in
//                 Windows-1252 whose every byte is two in UTF-8 (texto_1252),
//   hostil/...    the program's own note list, NFCe().NotaFiscal().List(), of 320 MB of
//                 notes that each count under the bound of one element, read until the
//                 256 MiB list cap refuses it: notes of 210 items of 1,024 members no
//                 model reads (membros), of one name the note reads 1,024 times
//                 (nome_repetido), of items of 1,024 members "a":0 (membros_curtos), of
//                 1 MiB strings of escapes "\n" (escapes) or "\u00e9" (escapes_u), of
//                 accents in UTF-8 (acentos), of bytes of Windows-1252 so declared
//                 (texto_1252) or not (bytes_1252), of 1 MiB of blanks (brancos), of a
//                 number of 1 MiB of digits (numero), of arrays nested 90 deep
//                 (aninhados),
//   erro_no_teto  an error answer of as many members as its 256 KiB bound holds, whose
//                 message is read,
//   erro_longo/N  a 400 that names N fields (4,000: 308 KiB; 190,000: 15 MiB, under the
//                 16 MiB an error body is read for its message), its message last.
// Beside them, the parse alone of an object of N members by this program (parse/N) and
// by the JSON library's own parse (biblioteca/N), which finds each name by walking
// the members before it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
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
#include "cloud/clients/brasil.h"
#include "cloud/clients/brasil_conta.h"
#include "cloud/clients/mde.h"
#include "cloud/clients/paf.h"
#include "cloud/support/fake_cloud.h"
#include "cloud/support/respostas_grandes.h"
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
  std::size_t Responder(const std::string& rota, int status, const std::string& corpo,
                        const std::string& content_type = "application/json") {
    fake::CannedResponse resposta{status, corpo, content_type};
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

// Reads the answer set in `nuvem` once per iteration with `ler`, which gives how many
// models it read: whether a bound refused it, and the most the heap held.
void Medir(benchmark::State& state, const std::function<std::size_t()>& ler, std::size_t esperados = 0) {
  bool recusada = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    try {
      const std::size_t lidos = ler();
      if (esperados != 0 && lidos != esperados) state.SkipWithError("a resposta não foi lida inteira");
    } catch (const EVelmoraRespostaInvalida&) {
      recusada = true;
    } catch (const EGBRestRespostaGrande&) {
      recusada = true;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
    pico = std::max(pico, medida.Mib());
  }
  state.counters["recusada"] = recusada;
  state.counters["pico_mib"] = pico;
}

// A note whose members are `membros` besides its own, read through the client, or
// refused by a bound of an answer.
void LerNota(benchmark::State& state, const std::string& corpo, std::uint64_t membros,
             const std::string& content_type = "application/json") {
  Nuvem nuvem;
  const std::size_t gzip = nuvem.Responder(kRotaNota, 200, corpo, content_type);
  Medir(state, [&] {
    const auto nota = nuvem.cliente.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
    if (nota->chaveEletronica != "K1") throw std::runtime_error("a nota não foi lida");
    return std::size_t{1};
  });
  Relatar(state, corpo.size(), membros, gzip);
}

// A genuine list of `quantos` elements read through the client by `ler`.
void LerLista(benchmark::State& state, const std::string& rota, const std::string& elemento, int quantos,
              const std::function<std::size_t(TVelmoraClient&)>& ler, std::uint64_t membros_cada) {
  Nuvem nuvem;
  const std::string lista = respostas::Lista(elemento, quantos);
  const std::size_t gzip = nuvem.Responder(rota, 200, lista);
  Medir(state, [&] { return ler(nuvem.cliente); }, static_cast<std::size_t>(quantos));
  Relatar(state, lista.size(), membros_cada * static_cast<std::uint64_t>(quantos), gzip);
}

// The members of a model's JSON, at any depth.
std::uint64_t ContarMembros(const TJsonValue& valor) {
  std::uint64_t membros = valor.is_object() ? valor.size() : 0;
  if (valor.is_structured()) {
    for (const auto& item : valor) membros += ContarMembros(item);
  }
  return membros;
}
std::uint64_t MembrosDe(const std::string& elemento) { return ContarMembros(base::ParseJson(elemento)); }

void BM_Produtos(benchmark::State& state) {
  const auto produto = respostas::Produto();
  LerLista(state, "/velmora_brasil/v1/empresa/emp-1/item", produto, 50000,
           [](auto& c) { return static_cast<std::size_t>(c.Brasil().Item().Listar().Count()); }, MembrosDe(produto));
}
BENCHMARK(BM_Produtos)->Name("produtos/50000")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotasMDe(benchmark::State& state) {
  const auto nota = respostas::NotaDeFornecedor(30);
  LerLista(state, "/mde/v1/empresa/emp-1/notaEletronica", nota, 300,
           [](auto& c) { return static_cast<std::size_t>(c.MDe().NotaEletronica().List().Count()); },
           MembrosDe(nota));
}
BENCHMARK(BM_NotasMDe)->Name("notas_mde/300x30")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Vendas(benchmark::State& state) {
  const auto venda = respostas::Venda(5);
  const base::TDateTime dia = base::EncodeDate(2024, 3, 7);
  LerLista(state, "/velmora_brasil/v1/empresa/emp-1/conta", venda, 3000,
           [dia](auto& c) { return static_cast<std::size_t>(c.Brasil().Conta().List(dia, dia).Count()); },
           MembrosDe(venda));
}
BENCHMARK(BM_Vendas)->Name("vendas/3000x5")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Regras(benchmark::State& state) {
  const auto regra = respostas::Regra(10);
  LerLista(state, "/velmora_brasil/v1/empresa/emp-1/regraFiscal", regra, 1000,
           [](auto& c) { return static_cast<std::size_t>(c.Brasil().RegraFiscal().Listar().Count()); },
           MembrosDe(regra));
}
BENCHMARK(BM_Regras)->Name("regras/1000x10")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PafNFCe(benchmark::State& state) {
  const auto j1 = respostas::NFCeEmitida();
  LerLista(state, "/paf/v1/empresa/emp-1/nfceEmitidaJ1", j1, 10000,
           [](auto& c) { return static_cast<std::size_t>(c.PAF().NFCeEmitidaJ1().Listar().Count()); },
           MembrosDe(j1));
}
BENCHMARK(BM_PafNFCe)->Name("paf_nfce/10000")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Nota990(benchmark::State& state) {
  const std::string nota = respostas::NotaGrandeJson("K1");
  LerNota(state, nota, MembrosDe(nota));
}
BENCHMARK(BM_Nota990)->Name("nota_990")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Notas990(benchmark::State& state) {
  const std::string nota = respostas::NotaGrandeJson("@");
  LerLista(state, "/mde/v1/empresa/emp-1/notaEletronica", nota, 10,
           [](auto& c) { return static_cast<std::size_t>(c.MDe().NotaEletronica().List().Count()); }, MembrosDe(nota));
}
BENCHMARK(BM_Notas990)->Name("notas_990/10")->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A note whose one string fills the cap, in UTF-8 or in Windows-1252 whose every byte
// is two in UTF-8.
void BM_TextoNoTeto(benchmark::State& state) {
  const std::string cabeca = R"({"chaveEletronica":"K1","erro":")";
  const bool cp1252 = state.range(0) != 0;
  LerNota(state, cabeca + std::string(kMaxResponseBytes - cabeca.size() - 2, cp1252 ? '\xE9' : 'x') + "\"}", 2,
          cp1252 ? "application/json; charset=windows-1252" : "application/json");
}
BENCHMARK(BM_TextoNoTeto)->Name("texto_no_teto")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextoNoTeto)->Name("texto_1252")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A note list of `elemento` repeated up to kTextoHostil bytes of text, read through the
// client as the program reads its own note list, until the list cap refuses it.
constexpr std::size_t kTextoHostil = 320u << 20;

void LerListaHostil(benchmark::State& state, const std::string& elemento, std::uint64_t membros_cada,
                    const std::string& content_type = "application/json") {
  std::size_t corpo = 0, gzip = 0;
  std::uint64_t membros = 0;
  Nuvem nuvem;
  {
    std::string lista;
    lista.reserve(kTextoHostil + elemento.size() + 2);
    lista += "[";
    for (std::size_t n = 0; lista.size() + elemento.size() + 2 <= kTextoHostil; ++n) {
      (lista += n ? "," : "") += elemento;
      membros += membros_cada;
    }
    lista += "]";
    corpo = lista.size();
    gzip = nuvem.Responder(kRotaLista, 200, lista, content_type);
  }
  Medir(state, [&]() -> std::size_t {
    try {
      nuvem.cliente.NFCe().NotaFiscal().List();
    } catch (const EVelmoraRespostaInvalida& e) {
      throw std::runtime_error(e.what());  // refused before the cap: not the case measured
    }
    throw std::runtime_error("a lista não foi recusada");
  });
  if (!state.counters["recusada"]) state.SkipWithError("a lista não foi recusada pelo teto");
  Relatar(state, corpo, membros, gzip);
}

// A note of `cabeca`, then `peca` repeated to about `bytes`, then `fim`.
std::string NotaCom(const std::string& cabeca, const std::string& peca, std::size_t bytes, const std::string& fim) {
  std::string nota = cabeca;
  while (nota.size() + peca.size() + fim.size() <= bytes) nota += peca;
  return nota + fim;
}

void BM_HostilMembros(benchmark::State& state) {
  // Notes of 210 items of 1,024 members that no model reads: each note, 2.3 MB of text.
  std::string nota = R"({"chaveEletronica":"K1","itens":[)";
  const std::string item = ObjetoNoLimite();
  for (std::uint64_t i = 0; i < 210; ++i) nota += (i ? "," : "") + item;
  LerListaHostil(state, nota + "]}", 210 * kMaxMembrosObjeto);
}
BENCHMARK(BM_HostilMembros)->Name("hostil/membros")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilNomeRepetido(benchmark::State& state) {
  // Notes of one name the note reads, 1,024 times.
  std::string nota = R"({"serie":"1")";
  for (std::uint64_t m = 1; m < kMaxMembrosObjeto; ++m) nota += R"(,"serie":"1")";
  LerListaHostil(state, nota + "}", kMaxMembrosObjeto);
}
BENCHMARK(BM_HostilNomeRepetido)->Name("hostil/nome_repetido")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilTexto(benchmark::State& state, const std::string& peca, const std::string& content_type) {
  LerListaHostil(state, NotaCom(R"({"chaveEletronica":"K1","erro":")", peca, 1u << 20, "\"}"), 2, content_type);
}
BENCHMARK_CAPTURE(BM_HostilTexto, escapes, "\\n", "application/json")
    ->Name("hostil/escapes")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HostilTexto, unicode, "\\u00e9", "application/json")
    ->Name("hostil/escapes_u")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HostilTexto, acentos, "\xC3\xA9", "application/json")
    ->Name("hostil/acentos")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HostilTexto, cp1252, "\xE9", "application/json; charset=windows-1252")
    ->Name("hostil/texto_1252")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HostilTexto, bytes_1252, "\xE9", "application/json")
    ->Name("hostil/bytes_1252")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilBrancos(benchmark::State& state) {
  LerListaHostil(state, NotaCom(R"({"chaveEletronica":"K1")", " ", 1u << 20, "}"), 1);
}
BENCHMARK(BM_HostilBrancos)->Name("hostil/brancos")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilNumero(benchmark::State& state) {
  LerListaHostil(state, NotaCom(R"({"chaveEletronica":"K1","valorTotal":0.)", "1", 1u << 20, "}"), 2);
}
BENCHMARK(BM_HostilNumero)->Name("hostil/numero")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilAninhados(benchmark::State& state) {
  std::string fundo = "0";
  for (int d = 0; d < 90; ++d) fundo = "[" + fundo + "]";
  LerListaHostil(state, NotaCom(R"({"chaveEletronica":"K1","x":[0)", "," + fundo, 16u << 10, "]}"), 2);
}
BENCHMARK(BM_HostilAninhados)->Name("hostil/aninhados")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostilMembrosCurtos(benchmark::State& state) {
  // One object of members no model reads, "a":0 ... within the members of one object,
  // in each of a note's items.
  std::string item = "{";
  for (std::uint64_t m = 0; m < kMaxMembrosObjeto; ++m) item += (m ? "," : "") + std::string(R"("a":0)");
  item += "}";
  std::string nota = R"({"chaveEletronica":"K1","itens":[)";
  for (int i = 0; i < 100; ++i) nota += (i ? "," : "") + item;
  LerListaHostil(state, nota + "]}", 100 * kMaxMembrosObjeto);
}
BENCHMARK(BM_HostilMembrosCurtos)->Name("hostil/membros_curtos")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An error answer of `status` whose body is `corpo`, asked for once per iteration:
// whether the service's message, `mensagem`, was read, and the most the heap held.
void LerErro(benchmark::State& state, int status, const std::string& corpo, const std::string& mensagem,
             std::uint64_t membros) {
  Nuvem nuvem;
  const std::size_t gzip = nuvem.Responder(kRotaNota, status, corpo);
  bool lida = false;
  double pico = 0;
  for (auto _ : state) {
    const Pico medida;
    try {
      nuvem.cliente.NFCe().NotaFiscal().ConsultarChaveNFCe("K1");
      state.SkipWithError("sem erro");
    } catch (const EGBRestException& e) {
      lida = e.Message() == mensagem;
    }
    pico = std::max(pico, medida.Mib());
  }
  Relatar(state, corpo.size(), membros, gzip);
  state.counters["mensagem_lida"] = lida;
  state.counters["pico_mib"] = pico;
}

void BM_ErroNoTeto(benchmark::State& state) {
  std::string corpo = R"({"status":500)";
  const std::uint64_t membros = Membros(corpo, UINT64_MAX, kMaxErrorBodyBytes - 64);
  LerErro(state, 500, corpo + R"(,"message":"Falha interna"})", "Falha interna", membros);
}
BENCHMARK(BM_ErroNoTeto)->Name("erro_no_teto")->Unit(benchmark::kMillisecond)->UseRealTime();

// A 400 that names `campos` fields, each with what is wrong in it, its message last.
void BM_ErroLongo(benchmark::State& state) {
  const auto campos = static_cast<std::uint64_t>(state.range(0));
  std::string corpo = R"({"campos":[)";
  for (std::uint64_t c = 0; c < campos; ++c) {
    corpo += (c ? "," : "") + std::string(R"({"campo":"itens[)") + std::to_string(c) +
             R"(].codigoProduto","erro":"campo obrigatório não informado"})";
  }
  LerErro(state, 400, corpo + R"(],"message":"Nota já existe para a empresa"})", "Nota já existe para a empresa",
          2 * campos);
}
BENCHMARK(BM_ErroLongo)->Name("erro_longo")->Arg(4000)->Arg(190000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A month of a busy shop's sales, 62,000 of five items, asked for with
// Brasil().Conta().List() over the 31 days: refused at the list cap, saying how many
// days to ask for at a time (dias); then asked for in periods of that many days, as the
// refusal says, the refusals those meet (recusas_seguintes). `primeiros_cheios`: the
// first seven days hold five times as many sales as each of the others, and the
// service sends the month newest first; else every day alike, in order of emission.
void BM_VendasDoMes(benchmark::State& state, bool primeiros_cheios) {
  constexpr int kVendas = 62000;
  const std::string venda =
      [] {
        std::string v = respostas::Venda(5);
        const auto vazia = v.find(R"("dataEmissao":"")");
        return v.replace(vazia, 16, R"("dataEmissao":"%)");
      }();
  // The sales of each day, joined by commas.
  std::string do_dia[32];
  const int partes = primeiros_cheios ? 7 * 5 + 24 : 31;
  for (int dia = 1, feitas = 0; dia <= 31; ++dia) {
    char data[16];
    std::snprintf(data, sizeof data, "2024-03-%02d", dia);
    std::string esta = venda;
    esta.replace(esta.find('%'), 1, data + std::string("\""));
    const int ate = static_cast<int>(std::int64_t{kVendas} *
                                     (primeiros_cheios ? (dia <= 7 ? 5 * dia : 35 + dia - 7) : dia) / partes);
    for (; feitas < ate; ++feitas) (do_dia[dia] += do_dia[dia].empty() ? "" : ",") += esta;
  }
  // The list of the days from `de` to `ate`, as the service sends it.
  const auto lista_de = [&do_dia, primeiros_cheios](int de, int ate) {
    std::string lista = "[";
    for (int d = de; d <= ate; ++d) {
      const std::string& vendas = do_dia[primeiros_cheios ? ate + de - d : d];
      if (vendas.empty()) continue;
      (lista += lista.size() > 1 ? "," : "") += vendas;
    }
    return lista + "]";
  };
  const std::string rota = "/velmora_brasil/v1/empresa/emp-1/conta";
  const std::string lista = lista_de(1, 31);
  Nuvem nuvem;
  const std::size_t gzip = nuvem.Responder(rota, 200, lista);
  const base::TDateTime inicio = base::EncodeDate(2024, 3, 1), fim = base::EncodeDate(2024, 3, 31);
  int dias = 0;
  Medir(state, [&]() -> std::size_t {
    try {
      nuvem.cliente.Brasil().Conta().List(inicio, fim);
    } catch (const EGBRestRespostaGrande& e) {
      const auto ate = e.Message().find("períodos de até ");
      if (ate != std::string::npos) dias = std::stoi(e.Message().substr(ate + std::string("períodos de até ").size()));
      throw;
    }
    throw std::runtime_error("a lista não foi recusada");
  });
  Relatar(state, lista.size(), MembrosDe(respostas::Venda(5)) * kVendas, gzip);
  state.counters["dias"] = dias;
  if (dias == 0) return;
  // The month again, in the periods the refusal told.
  nuvem.fake.On("GET", rota, [&lista_de](const fake::RecordedRequest& pedido) {
    const auto dia = [&pedido](const char* parametro) {
      const auto em = pedido.query.find(std::string(parametro) + "=2024-03-");
      return em == std::string::npos ? 0 : std::stoi(pedido.query.substr(em + std::string(parametro).size() + 9, 2));
    };
    fake::CannedResponse resposta{200, lista_de(dia("dataEmissaoInicio"), dia("dataEmissaoFim"))};
    resposta.chunked = true;
    resposta.encoding = fake::Encoding::kIdentity;
    return resposta;
  });
  int recusas = 0;
  std::size_t lidas = 0;
  for (int de = 1; de <= 31; de += dias) {
    try {
      lidas += static_cast<std::size_t>(
          nuvem.cliente.Brasil().Conta().List(inicio + de - 1, std::min(fim, inicio + de + dias - 2)).Count());
    } catch (const EGBRestRespostaGrande&) {
      ++recusas;
    }
  }
  state.counters["recusas_seguintes"] = recusas;
  if (recusas == 0 && lidas != static_cast<std::size_t>(kVendas)) state.SkipWithError("o mês não foi lido inteiro");
}
BENCHMARK_CAPTURE(BM_VendasDoMes, uniforme, false)
    ->Name("vendas_do_mes/62000x5")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VendasDoMes, primeiros_cheios, true)
    ->Name("vendas_do_mes_primeiros_cheios/62000x5")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
