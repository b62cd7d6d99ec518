// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// A note list answer as the cloud client reads it while it arrives: the first byte
// picks the declared charset, the second where the body is cut into two pieces. The
// reader takes a whole array, and only that, with as many elements as the same text
// parsed whole.
#include <algorithm>
#include <functional>
#include <iterator>

#include "cloud/json_array_reader.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kTipos[] = {"application/json", "application/json; charset=utf-8",
                                       "application/json; charset=iso-8859-1", "application/json; charset=cp1252"};
  fuzz::Input in(data, size);
  TGBResponse head;
  head.StatusCode = 200;
  head.ContentType = kTipos[in.Pick(std::size(kTipos))];
  const std::size_t corte = in.Byte();
  const std::string_view corpo = in.Rest();
  std::size_t lidos = 0;
  const std::function<void(const TJsonValue&)> on_item = [&](const TJsonValue&) { ++lidos; };
  TJsonArrayReader reader(on_item);
  reader.Begin(head);
  const std::size_t meio = std::min(corte, corpo.size());
  reader.Write(corpo.substr(0, meio));
  reader.Write(corpo.substr(meio));
  const TJsonValue inteiro = ParseJson(JsonBodyText(corpo, head.ContentType));
  // (An element may nest as deep as the whole text may, so the array around it can be
  // one level too deep for the whole text's parse.)
  if (inteiro.is_array()) FUZZ_CHECK(reader.Complete());
  if (reader.Complete() && !inteiro.is_discarded()) FUZZ_CHECK(inteiro.is_array() && inteiro.size() == lidos);
  return 0;
}
