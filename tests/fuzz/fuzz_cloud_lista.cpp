// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// A note list answer as the cloud client reads it while it arrives: the first byte
// picks the declared charset, the second where the body is cut into two pieces, the
// third the limit of what the list may count (0: none). The reader takes a whole
// array, and only that, with as many elements as the same text parsed whole; it counts
// the text's bytes and a model for each object that is an element of an array, and
// refuses a list, or one of its elements, only past its limit.
#include <algorithm>
#include <functional>
#include <iterator>

#include "cloud/json_array_reader.h"
#include "fuzz.h"

namespace {

// The objects of the value that are elements of an array, at any depth.
std::uint64_t ObjetosEmArrays(const TJsonValue& value) {
  std::uint64_t objetos = 0;
  for (const auto& item : value) {
    if (value.is_array() && item.is_object()) ++objetos;
    if (item.is_structured()) objetos += ObjetosEmArrays(item);
  }
  return objetos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kTipos[] = {"application/json", "application/json; charset=utf-8",
                                       "application/json; charset=iso-8859-1", "application/json; charset=cp1252"};
  fuzz::Input in(data, size);
  TGBResponse head;
  head.StatusCode = 200;
  head.ContentType = kTipos[in.Pick(std::size(kTipos))];
  const std::size_t corte = in.Byte();
  const std::uint64_t limite = std::uint64_t{in.Byte()} * 256;
  const std::string_view corpo = in.Rest();
  std::size_t lidos = 0;
  const std::function<void(const TJsonValue&)> on_item = [&](const TJsonValue&) { ++lidos; };
  TJsonArrayReader reader(on_item, limite);
  reader.Begin(head);
  const std::size_t meio = std::min(corte, corpo.size());
  bool recusada = false, item_grande = false;
  try {
    recusada = !reader.Write(corpo.substr(0, meio)) || !reader.Write(corpo.substr(meio));
  } catch (const EVelmoraRespostaInvalida&) {
    item_grande = true;
  }
  const TJsonValue inteiro = ParseJson(JsonBodyText(corpo, head.ContentType));
  // (An element may nest as deep as the whole text may, so the array around it can be
  // one level too deep for the whole text's parse.)
  if (!inteiro.is_array()) {
    FUZZ_CHECK(!reader.Complete() || inteiro.is_discarded());
    return 0;
  }
  const std::uint64_t memoria = corpo.size() + kMemoriaObjetoLista * ObjetosEmArrays(inteiro);
  if (item_grande) {
    FUZZ_CHECK(memoria > kMaxElementoLista);
  } else if (recusada) {
    FUZZ_CHECK(limite != 0 && memoria > limite);
  } else {
    FUZZ_CHECK(reader.Complete());
    FUZZ_CHECK(inteiro.size() == lidos);
    FUZZ_CHECK(reader.Memoria() == memoria);
    FUZZ_CHECK(limite == 0 || memoria <= limite);
  }
  return 0;
}
