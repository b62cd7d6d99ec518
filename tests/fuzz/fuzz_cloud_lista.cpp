// fuzz-seeds: tests/fuzz/seeds/cloud_models/*
// fuzz-dict: json.dict
// A note list answer as the cloud client reads it while it arrives: the first byte
// picks the declared charset, whether the reader knows what the notes' lists make and
// whether it reads on past its limit (to four times it, as a period's list is), the
// second where the body is cut into two pieces, the third the limit of what the list
// may count (0: none). Past its limit, it is told so once, and reads on the same way. The reader takes a whole array, and only that, with as many
// elements as the same text parsed whole; it counts the text's bytes as decoded and,
// for each element of an array at any depth, whatever it holds, the model it makes
// where it stands in a list of the notes' map (the notes, their items, the items'
// attachments ...) and kMemoriaObjetoLista elsewhere, and, with the map, each member no
// model reads, as a walk of the whole text counts them; and it refuses a list (with
// what parsing its largest element takes beside it), one of its elements (its members
// counted too) or an object of too many members only past its limit.
#include <algorithm>
#include <functional>
#include <iterator>

#include "cloud/json_array_reader.h"
#include "cloud/models/nota_eletronica.h"
#include "fuzz.h"

namespace {

struct Contagem {
  std::uint64_t elementos = 0;  // of arrays, at any depth
  std::uint64_t membros = 0;    // of objects, at any depth
  std::uint64_t membros_de_um = 0;  // of the object that has the most
  std::uint64_t textos = 0;  // strings, names of members included
};

// What the list's elements cost as the reader counts them, walking the whole text with
// the library's own parse (a name that comes again counted each time, as the text holds
// it): where the map places them, each element of a list of models what its model
// takes, every other element kMemoriaObjetoLista, and each member that the map says no
// model reads (in an object where none is read, a name its model does not read, or
// one past as many as its model reads) kMemoriaMembroLista; the map is followed no
// deeper into an element than the element's parse goes.
class Custos : public nlohmann::json_sax<TJsonValue> {
 public:
  explicit Custos(const TVelmoraMapaCustos* mapa) : mapa_(mapa) {}
  std::uint64_t total = 0;

  bool null() override { return Valor(); }
  bool boolean(bool) override { return Valor(); }
  bool number_integer(number_integer_t) override { return Valor(); }
  bool number_unsigned(number_unsigned_t) override { return Valor(); }
  bool number_float(number_float_t, const string_t&) override { return Valor(); }
  bool string(string_t&) override { return Valor(); }
  bool binary(binary_t&) override { return Valor(); }
  bool start_object(std::size_t) override { return Abrir(false); }
  bool start_array(std::size_t) override { return Abrir(true); }
  bool key(string_t& nome) override {
    Aberto& objeto = abertos_.back();
    if (!mapa_ || !objeto.rastreado) {
      membro_ = nullptr;
      return true;
    }
    bool lido = false;
    membro_ = mapa_->Membro(objeto.lugar, nome, lido);
    if (!lido || ++objeto.lidos > mapa_->MembrosLidos(objeto.lugar)) total += kMemoriaMembroLista;
    return true;
  }
  bool end_object() override { return Fechar(); }
  bool end_array() override { return Fechar(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Aberto {
    bool array, rastreado;
    base::MapaCustos::Lugar lugar;
    std::uint64_t custo;  // of each element, of an array
    std::uint64_t lidos = 0;  // of an object, its members read so far
  };
  // A value begins: an element of an array costs what that array's elements cost.
  bool Valor() {
    if (!abertos_.empty() && abertos_.back().array) total += abertos_.back().custo;
    return true;
  }
  bool Abrir(bool array) {
    Valor();
    Aberto aberto{array, true, nullptr, kMemoriaObjetoLista};
    if (abertos_.empty()) {
      // The list itself: its elements are the notes.
      aberto.lugar = mapa_ ? mapa_->Raiz() : nullptr;
      if (mapa_) aberto.custo = mapa_->CustoElemento(aberto.lugar);
    } else {
      const Aberto& fora = abertos_.back();
      // How deep inside one of the list's elements it stands, the element itself 1.
      aberto.rastreado = abertos_.size() <= static_cast<std::size_t>(base::kMaxJsonDepth) && fora.rastreado;
      if (aberto.rastreado && mapa_) {
        aberto.lugar = !fora.array ? membro_ : fora.lugar ? mapa_->Elemento(fora.lugar) : nullptr;
        if (array && aberto.lugar) aberto.custo = mapa_->CustoElemento(aberto.lugar);
      }
    }
    abertos_.push_back(aberto);
    return true;
  }
  bool Fechar() {
    abertos_.pop_back();
    return true;
  }

  const TVelmoraMapaCustos* mapa_;
  std::vector<Aberto> abertos_;
  base::MapaCustos::Lugar membro_ = nullptr;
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
  return (2 + 2 + 4) * texto + 64 + 2 * base::kMaxJsonDepth * (sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t)) +
         kMemoriaValorArvore * (contagem.elementos + contagem.membros + contagem.textos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kTipos[] = {"application/json", "application/json; charset=utf-8",
                                       "application/json; charset=iso-8859-1", "application/json; charset=cp1252"};
  fuzz::Input in(data, size);
  TGBResponse head;
  head.StatusCode = 200;
  const std::uint8_t primeiro = in.Byte();
  head.ContentType = kTipos[primeiro % std::size(kTipos)];
  static const TVelmoraMapaCustos notas(TVelmoraEsquema::De<TVelmoraModeloNotaEletronica>(), true,
                                        kMemoriaObjetoLista);
  const TVelmoraMapaCustos* mapa = primeiro & 0x80 ? &notas : nullptr;
  const std::size_t corte = in.Byte();
  const std::uint64_t limite = std::uint64_t{in.Byte()} * 256;
  const std::uint64_t adiante = primeiro & 0x40 ? 4 * limite : 0;
  const std::string_view corpo = in.Rest();
  std::size_t lidos = 0, avisos = 0;
  const std::function<void(const TJsonValue&)> on_item = [&](const TJsonValue&) { ++lidos; };
  TJsonArrayReader reader(on_item, limite, mapa, adiante);
  reader.AoExceder([&] {
    FUZZ_CHECK(reader.Excedido());
    ++avisos;
  });
  reader.Begin(head);
  const std::size_t meio = std::min(corte, corpo.size());
  bool recusada = false, item_grande = false;
  try {
    recusada = !reader.Write(corpo.substr(0, meio)) || !reader.Write(corpo.substr(meio));
  } catch (const EVelmoraRespostaInvalida&) {
    item_grande = true;
  }
  FUZZ_CHECK(avisos == (reader.Excedido() ? 1u : 0u));
  FUZZ_CHECK(reader.Bytes() <= corpo.size());
  const TJsonValue inteiro = base::ParseJson(JsonBodyText(corpo, head.ContentType));
  // (An element may nest as deep as the whole text may, so the array around it can be
  // one level too deep for the whole text's parse.)
  if (!inteiro.is_array()) {
    FUZZ_CHECK(!reader.Complete() || inteiro.is_discarded());
    return 0;
  }
  const Contagem contagem = Contar(inteiro);
  const std::uint64_t texto = JsonBodyText(corpo, head.ContentType).size();
  Custos custos(mapa);
  FUZZ_CHECK(TJsonValue::sax_parse(JsonBodyText(corpo, head.ContentType), &custos));
  const std::uint64_t memoria = texto + custos.total;
  if (item_grande) {
    FUZZ_CHECK(memoria + kMemoriaMembroLista * contagem.membros > kMaxElementoLista ||
               contagem.membros_de_um > kMaxMembrosObjeto);
  } else if (recusada) {
    FUZZ_CHECK(reader.Excedido());
    FUZZ_CHECK(limite != 0 && memoria + MaiorEmCurso(contagem, texto) > std::max(limite, adiante));
  } else {
    FUZZ_CHECK(reader.Complete());
    FUZZ_CHECK(inteiro.size() == lidos);
    FUZZ_CHECK(reader.Memoria() == memoria);
    FUZZ_CHECK(reader.Bytes() == corpo.size());
    FUZZ_CHECK(limite == 0 || memoria <= std::max(limite, adiante));
    // Past its limit only when what it counts, with what an element takes, passed it.
    if (limite != 0 && !reader.Excedido()) FUZZ_CHECK(memoria <= limite);
    if (reader.Excedido()) FUZZ_CHECK(memoria + MaiorEmCurso(contagem, texto) > limite);
  }
  return 0;
}
