// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// The JSON mapping of every cloud model, as answers of the cloud service reach it:
// the first byte picks the model, the rest is the JSON. The answer's parse gives the
// value the library's own parse gives (a name that comes again in an object keeps its
// first place and takes its last value), or refuses what that parse takes and it does
// not (a NUL byte, nesting past kMaxJsonDepth). Any JSON fills the model or raises a
// clear error, and a model always writes JSON text.
#include <algorithm>
#include <iterator>
#include <memory>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Fabrica fabrica = kModelos[in.Pick(std::size(kModelos))];
  const std::string_view texto = in.Rest();
  const TJsonValue json = ParseJson(texto);
  const TJsonValue biblioteca = TJsonValue::parse(texto, nullptr, false);
  if (json.is_discarded()) {
    FUZZ_CHECK(biblioteca.is_discarded() || texto.find('\0') != std::string_view::npos ||
               Profundidade(biblioteca) > kMaxJsonDepth);
    return 0;
  }
  FUZZ_CHECK(!biblioteca.is_discarded() && json == biblioteca && json.dump() == biblioteca.dump());
  FUZZ_CHECK(Profundidade(json) <= kMaxJsonDepth);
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
