// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// The JSON mapping of every cloud model, as answers of the cloud service reach it:
// the first byte picks the model, the rest is the JSON. Any JSON fills the model or
// raises a clear error, and a model always writes JSON text.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Fabrica fabrica = kModelos[in.Pick(std::size(kModelos))];
  const TJsonValue json = TJsonValue::parse(in.Rest(), nullptr, false);
  if (json.is_discarded()) return 0;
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
