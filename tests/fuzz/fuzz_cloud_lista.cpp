// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// A note list answer as the cloud client reads it while it arrives: the first byte
// picks the declared charset, the second where the body is cut into two pieces, the
// third the limit of what the list may count (0: none). The reader takes a whole
// array, and only that, with as many elements as the same text parsed whole; it counts
// the text's bytes as decoded and a model for each element of an array at any depth,
// whatever it holds, and refuses a list (with what parsing its largest element takes
// beside it), one of its elements (its members counted too) or an object of too many
// members only past its limit.
#include <algorithm>
#include <functional>
#include <iterator>

#include "cloud/json_array_reader.h"
#include "fuzz.h"

namespace {

struct Contagem {
  std::uint64_t elementos = 0;  // of arrays, at any depth
  std::uint64_t membros = 0;    // of objects, at any depth
  std::uint64_t membros_de_um = 0;  // of the object that has the most
  std::uint64_t textos = 0;  // strings, names of members included
};

Contagem Contar(const TJsonValue& value) {
  Contagem contagem;
  if (value.is_array()) contagem.elementos += value.size();
  if (value.is_object()) contagem.membros += contagem.membros_de_um = contagem.textos = value.size();
  for (const auto& item : value) {
    if (item.is_string()) ++contagem.textos;
    if (!item.is_structured()) continue;
    const Contagem dentro = Contar(item);
    contagem.elementos += dentro.elementos;
    contagem.membros += dentro.membros;
    contagem.membros_de_um = std::max(contagem.membros_de_um, dentro.membros_de_um);
    contagem.textos += dentro.textos;
  }
  return contagem;
}

// The most that reading an element of the list may take beside what the list counts
// (TJsonArrayReader::EmCurso), whichever element: its text held in a buffer that
// doubles, its brackets, four times its longest string, and a value of the parsed tree
// for each of its values; here of the whole text, which holds every element.
std::uint64_t MaiorEmCurso(const Contagem& contagem, std::uint64_t texto) {
  return (2 + 2 + 4) * texto + 64 + 2 * base::kMaxJsonDepth * sizeof(std::uint32_t) +
         kMemoriaValorArvore * (contagem.elementos + contagem.membros + contagem.textos);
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
  const TJsonValue inteiro = base::ParseJson(JsonBodyText(corpo, head.ContentType));
  // (An element may nest as deep as the whole text may, so the array around it can be
  // one level too deep for the whole text's parse.)
  if (!inteiro.is_array()) {
    FUZZ_CHECK(!reader.Complete() || inteiro.is_discarded());
    return 0;
  }
  const Contagem contagem = Contar(inteiro);
  const std::uint64_t texto = JsonBodyText(corpo, head.ContentType).size();
  const std::uint64_t memoria = texto + kMemoriaObjetoLista * contagem.elementos;
  if (item_grande) {
    FUZZ_CHECK(memoria + kMemoriaMembroLista * contagem.membros > kMaxElementoLista ||
               contagem.membros_de_um > kMaxMembrosObjeto);
  } else if (recusada) {
    FUZZ_CHECK(limite != 0 && memoria + MaiorEmCurso(contagem, texto) > limite);
  } else {
    FUZZ_CHECK(reader.Complete());
    FUZZ_CHECK(inteiro.size() == lidos);
    FUZZ_CHECK(reader.Memoria() == memoria);
    FUZZ_CHECK(limite == 0 || memoria <= limite);
  }
  return 0;
}
