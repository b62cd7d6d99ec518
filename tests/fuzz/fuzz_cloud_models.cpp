// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// The JSON mapping of every cloud model, as answers of the cloud service reach it:
// the first byte picks the model, the rest is the JSON. The answer's parse gives the value the library's own parse gives (a name
// that comes again in an object keeps its first place and takes its last value), or
// refuses what that parse takes and it does not (a NUL byte, nesting past
// kMaxJsonDepth); text that is not JSON it refuses at the byte that parse stops at.
// Under bounds of members and memory it gives the same value, or refuses it only for
// an object past the bound of members or a count past the bound of memory, and never
// counts less than what it was asked to count for each element of an array (by the
// model's own map of what its lists make, or one cost for all) and for each string's
// copies. Any JSON fills the model or raises a clear error, and a model always writes
// JSON text. Read as an error body, in two pieces cut where the model's byte says, by
// itself and as the transport reads an error's body within its bound, JSON text gives
// the members "message" and "messageInfo" that its parse holds (those not null), and
// is read to its object's end and no further; the transport keeps its head as it came.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>

#include "base/json.h"
#include "cloud/models/json_mapping.h"
#include "cloud/rest.h"
#include "cloud_models.inc"  // every model class, made by the build
#include "fuzz.h"
#include "tests/base/parada_json.h"

namespace {

using Fabrica = std::unique_ptr<TVelmoraModelo> (*)();

template <typename T>
std::unique_ptr<TVelmoraModelo> Modelo() {
  return std::make_unique<T>();
}

#define NFCE_FUZZ_FABRICA(T) Modelo<T>,
const Fabrica kModelos[] = {NFCE_FUZZ_CLOUD_MODELS(NFCE_FUZZ_FABRICA)};
#undef NFCE_FUZZ_FABRICA

using Esquema = const TVelmoraEsquema& (*)();
#define NFCE_FUZZ_ESQUEMA(T) TVelmoraEsquema::De<T>,
const Esquema kEsquemas[] = {NFCE_FUZZ_CLOUD_MODELS(NFCE_FUZZ_ESQUEMA)};
#undef NFCE_FUZZ_ESQUEMA

// How many arrays and objects nest, one inside the other, at the deepest.
int Profundidade(const TJsonValue& value) {
  if (!value.is_structured()) return 0;
  int mais_funda = 0;
  for (const auto& item : value) mais_funda = std::max(mais_funda, Profundidade(item));
  return 1 + mais_funda;
}

// What the value's arrays' elements cost at least, each where it stands in the map
// (a name that came again counted once, as the value keeps it), the bytes of its
// string values, and the members of its largest object, at any depth.
struct Contagem {
  std::uint64_t custo = 0, textos = 0, maior_objeto = 0;
};
void Contar(const TJsonValue& value, const base::MapaCustos* mapa, base::MapaCustos::Lugar lugar, std::uint64_t custo,
            Contagem& contagem) {
  if (value.is_string()) contagem.textos += value.get_ref<const std::string&>().size();
  if (!value.is_structured()) return;  // a scalar walks as itself
  if (value.is_array()) {
    const std::uint64_t cada = mapa && lugar ? mapa->CustoElemento(lugar) : custo;
    const auto onde = mapa && lugar ? mapa->Elemento(lugar) : nullptr;
    contagem.custo += cada * value.size();
    for (const auto& item : value) Contar(item, mapa, onde, custo, contagem);
    return;
  }
  contagem.maior_objeto = std::max<std::uint64_t>(contagem.maior_objeto, value.size());
  for (const auto& [nome, item] : value.items()) {
    Contar(item, mapa, mapa && lugar ? mapa->Membro(lugar, nome) : nullptr, custo, contagem);
  }
}

// Small bounds, which the fuzzer's texts reach: the value parsed under them is the
// one parsed without them, or refused for what passed them.
void ParseSobLimites(std::string_view texto, const TJsonValue& json, std::uint8_t modo,
                     const TVelmoraEsquema& esquema) {
  const TVelmoraMapaCustos mapa(esquema, (modo & 2) != 0, 32);
  const base::LimitesJson limites{.memoria = 24 * texto.size() + 256,
                                  .membros = 8,
                                  .custo_elemento = 32,
                                  .copias_texto = modo & 4 ? 1u : 0u,
                                  .custos = modo & 1 ? &mapa : nullptr};
  base::LeituraJson leitura;
  const TJsonValue limitado = base::ParseJson(texto, &leitura, limites);
  using Falha = base::LeituraJson::Falha;
  Contagem contagem;
  Contar(json, limites.custos, limites.custos ? mapa.Raiz() : nullptr, limites.custo_elemento, contagem);
  switch (leitura.falha) {
    case Falha::kNenhuma:
      FUZZ_CHECK(limitado == json && limitado.dump() == json.dump());
      FUZZ_CHECK(leitura.memoria <= limites.memoria &&
                 leitura.memoria >= contagem.custo + limites.copias_texto * contagem.textos);
      FUZZ_CHECK(contagem.maior_objeto <= limites.membros);
      break;
    case Falha::kMembros:
      FUZZ_CHECK(leitura.maior_objeto == limites.membros);
      break;
    case Falha::kMemoria:
      FUZZ_CHECK(leitura.memoria > limites.memoria);
      break;
    default:
      FUZZ_CHECK(false);
  }
}

// The service's message read from the text as from a long error body, in two pieces.
void MensagemDoErro(std::string_view texto, const TJsonValue& json, std::size_t corte) {
  TMensagemDoErro mensagem;
  corte = std::min(corte, texto.size());
  mensagem.Ler(texto.substr(0, corte), "application/json");
  mensagem.Ler(texto.substr(corte), "application/json");
  if (!json.is_object()) return;
  FUZZ_CHECK(!mensagem.Segue());
  TJsonValue esperados = TJsonValue::object();
  for (const char* nome : {"message", "messageInfo"}) {
    const auto it = json.find(nome);
    if (it != json.end() && !it->is_null()) esperados[nome] = *it;
  }
  FUZZ_CHECK(mensagem.Membros() == esperados);
  // The same as the transport reads it, from its first byte, with no time gone by.
  const TGBCorpoDeErro::Clock::time_point agora{};
  TGBCorpoDeErro corpo(std::chrono::milliseconds(kEsperaMensagemErroMs), agora, "application/json");
  corpo.Ler(agora, texto.substr(0, corte));
  corpo.Ler(agora, texto.substr(corte));
  FUZZ_CHECK(corpo.Membros() == esperados);
  FUZZ_CHECK(corpo.Total() == texto.size());
  FUZZ_CHECK(corpo.Guardado() == texto.substr(0, kMaxErrorBodyBytes));
  FUZZ_CHECK(!corpo.Esgotado(agora) && corpo.Esgotado(agora + std::chrono::milliseconds(kEsperaMensagemErroMs)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::size_t modelo_escolhido = in.Pick(std::size(kModelos));
  const Fabrica fabrica = kModelos[modelo_escolhido];
  const std::string_view texto = in.Rest();
  base::LeituraJson leitura;
  const TJsonValue json = base::ParseJson(texto, &leitura);
  const TJsonValue biblioteca = TJsonValue::parse(texto, nullptr, false);
  MensagemDoErro(texto, json, modelo_escolhido);
  if (json.is_discarded()) {
    FUZZ_CHECK(biblioteca.is_discarded() || texto.find('\0') != std::string_view::npos ||
               Profundidade(biblioteca) > base::kMaxJsonDepth);
    if (leitura.falha == base::LeituraJson::Falha::kTexto && texto.find('\0') == std::string_view::npos) {
      FUZZ_CHECK(leitura.byte == TParadaJson::De(texto));
    }
    return 0;
  }
  // One cost for every element; the model's map, the value one model or a list of them,
  // with or without its strings' copies.
  for (const std::uint8_t modo : {0, 1, 1 | 2, 1 | 4, 1 | 2 | 4}) {
    ParseSobLimites(texto, json, modo, kEsquemas[modelo_escolhido]());
  }
  FUZZ_CHECK(!biblioteca.is_discarded() && json == biblioteca && json.dump() == biblioteca.dump());
  FUZZ_CHECK(Profundidade(json) <= base::kMaxJsonDepth);
  std::unique_ptr<TVelmoraModelo> modelo = fabrica();
  fuzz::Quietly([&] { JsonToObject(json, *modelo); });
  TJsonValue escrito = ModelToJson(*modelo);
  (void)JsonText(escrito, true);
  RemoveEmptyValues(escrito);
  (void)JsonText(escrito, false, 2);
  // What a model wrote, a model of its kind reads.
  std::unique_ptr<TVelmoraModelo> relido = fabrica();
  FUZZ_CHECK(fuzz::Quietly([&] { JsonToObject(ModelToJson(*modelo), *relido); }));
  return 0;
}
