// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// The JSON mapping of every cloud model, as answers of the cloud service reach it:
// the first byte picks the model, the rest is the JSON. The answer's parse gives the
// value the library's own parse gives (a name that comes again in an object keeps its
// first place and takes its last value), or refuses what that parse takes and it does
// not (a NUL byte, nesting past kMaxJsonDepth). Under bounds of members and memory it
// gives the same value, or refuses it only for an object past the bound of members or
// a count past the bound of memory, and never counts less than what it was asked to
// count for each element of an array. Any JSON fills the model or raises a clear
// error, and a model always writes JSON text.
#include <algorithm>
#include <iterator>
#include <memory>

#include "base/json.h"
#include "cloud/models/json_mapping.h"
#include "cloud_models.inc"  // every model class, made by the build
#include "fuzz.h"

namespace {

using Fabrica = std::unique_ptr<TVelmoraModelo> (*)();

template <typename T>
std::unique_ptr<TVelmoraModelo> Modelo() {
  return std::make_unique<T>();
}

#define NFCE_FUZZ_FABRICA(T) Modelo<T>,
const Fabrica kModelos[] = {NFCE_FUZZ_CLOUD_MODELS(NFCE_FUZZ_FABRICA)};
#undef NFCE_FUZZ_FABRICA

// How many arrays and objects nest, one inside the other, at the deepest.
int Profundidade(const TJsonValue& value) {
  if (!value.is_structured()) return 0;
  int mais_funda = 0;
  for (const auto& item : value) mais_funda = std::max(mais_funda, Profundidade(item));
  return 1 + mais_funda;
}

// The elements of its arrays and the members of its largest object, at any depth.
void Contar(const TJsonValue& value, std::uint64_t& elementos, std::uint64_t& maior_objeto) {
  if (!value.is_structured()) return;  // a scalar walks as itself
  if (value.is_array()) elementos += value.size();
  if (value.is_object()) maior_objeto = std::max<std::uint64_t>(maior_objeto, value.size());
  for (const auto& item : value) Contar(item, elementos, maior_objeto);
}

// Small bounds, which the fuzzer's texts reach: the value parsed under them is the
// one parsed without them, or refused for what passed them.
void ParseSobLimites(std::string_view texto, const TJsonValue& json) {
  const base::LimitesJson limites{.memoria = 24 * texto.size() + 256, .membros = 8, .custo_elemento = 32};
  base::LeituraJson leitura;
  const TJsonValue limitado = base::ParseJson(texto, &leitura, limites);
  using Falha = base::LeituraJson::Falha;
  std::uint64_t elementos = 0, maior_objeto = 0;
  Contar(json, elementos, maior_objeto);
  switch (leitura.falha) {
    case Falha::kNenhuma:
      FUZZ_CHECK(limitado == json && limitado.dump() == json.dump());
      FUZZ_CHECK(leitura.memoria <= limites.memoria && leitura.memoria >= elementos * limites.custo_elemento);
      FUZZ_CHECK(maior_objeto <= limites.membros);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Fabrica fabrica = kModelos[in.Pick(std::size(kModelos))];
  const std::string_view texto = in.Rest();
  const TJsonValue json = base::ParseJson(texto);
  const TJsonValue biblioteca = TJsonValue::parse(texto, nullptr, false);
  if (json.is_discarded()) {
    FUZZ_CHECK(biblioteca.is_discarded() || texto.find('\0') != std::string_view::npos ||
               Profundidade(biblioteca) > base::kMaxJsonDepth);
    return 0;
  }
  ParseSobLimites(texto, json);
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
