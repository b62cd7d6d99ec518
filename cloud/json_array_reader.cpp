#include "cloud/json_array_reader.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte outside strings that tells nothing of where the element stands: a blank, or one
// of a number or of true, false and null (anything else that is no JSON is refused by
// the element's parse as it would be byte by byte).
bool Bare(char c) {
  return Blank(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-';
}

// The room an element's buffer keeps for the next one; a larger one is given back.
constexpr std::size_t kRoomKept = 64u << 10;

// The bytes from `from` of plain string text (no quote, backslash or byte outside
// ASCII), eight at a time where it runs on.
std::size_t PlainRun(std::string_view piece, std::size_t from) {
  constexpr std::uint64_t kUns = 0x0101010101010101ull, kAltos = 0x8080808080808080ull;
  const auto tem = [](std::uint64_t palavra, char c) {
    const std::uint64_t x = palavra ^ (kUns * static_cast<unsigned char>(c));
    return ((x - kUns) & ~x & kAltos) != 0;
  };
  std::size_t end = from;
  for (std::uint64_t palavra; piece.size() - end >= 8; end += 8) {
    std::memcpy(&palavra, piece.data() + end, 8);
    if ((palavra & kAltos) != 0 || tem(palavra, '"') || tem(palavra, '\\')) break;
  }
  while (end < piece.size()) {
    const auto c = static_cast<unsigned char>(piece[end]);
    if (c >= 0x80 || c == '"' || c == '\\') break;
    ++end;
  }
  return end - from;
}

}  // namespace

TJsonArrayReader::TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item, std::uint64_t limite,
                                   const TVelmoraMapaCustos* custos, std::uint64_t adiante)
    : on_item_(on_item), limite_(limite), adiante_(std::max(limite, adiante)), custos_(custos) {
  if (custos_) {
    item_place_ = custos_->Elemento(custos_->Raiz());
    item_cost_ = custos_->CustoElemento(custos_->Raiz());
  }
}

void TJsonArrayReader::Begin(const TGBResponse& head) {
  cp1252_ = CorpoEmWindows1252(head.ContentType);  // a charset it cannot read fails now
}

bool TJsonArrayReader::Write(std::string_view piece) {
  bytes_ += piece.size();
  std::string joined;  // with the bytes the last piece ended in
  if (!carry_.empty()) {
    joined = std::move(carry_) + std::string(piece);
    carry_.clear();
    piece = joined;
  }
  for (std::size_t i = 0; i < piece.size();) {
    // Most of a list is runs of bytes that change nothing of where the reader stands:
    // the text of strings, numbers, blanks. Such a run is taken at once; every other
    // character, one by one.
    if (const std::size_t run = Run(piece, i); run > 0) {
      i += run;
      if (element_.size() + element_count_ > kMaxElementoLista) RefuseElement();
    } else if (static_cast<unsigned char>(piece[i]) < 0x80 || state_ != State::kInArray) {
      ++memoria_;
      Take(piece[i++]);
    } else {
      // A character of more than one byte, or a byte read as Windows-1252 (as
      // JsonBodyText decodes the answer), held in UTF-8; counted as held.
      std::size_t bons = 0;
      const std::size_t sequence = cp1252_ ? 0 : base::Utf8SequenceLength(piece, i, &bons);
      if (sequence == 0 && !cp1252_ && i + bons >= piece.size()) {
        carry_ = piece.substr(i);  // cut by the piece's end: the next may make it whole
        return true;
      }
      const std::string_view utf8 =
          sequence > 0 ? piece.substr(i, sequence) : base::Cp1252ByteToUtf8(static_cast<unsigned char>(piece[i]));
      i += std::max<std::size_t>(sequence, 1);
      memoria_ += utf8.size();
      TakeCharacter(utf8);
    }
    // Not a model more: a piece of small objects counts megabytes; and not the parse
    // of an element that would take the list past it.
    if (limite_ != 0) {
      const std::uint64_t em_curso = EmCurso();
      maior_em_curso_ = std::max(maior_em_curso_, em_curso);
      if (memoria_ + em_curso > limite_) {
        if (!excedido_) {
          excedido_ = true;
          if (ao_exceder_) ao_exceder_();
        }
        if (memoria_ + em_curso > adiante_) return false;
      }
    }
  }
  return true;
}

std::size_t TJsonArrayReader::Run(std::string_view piece, std::size_t from) {
  if (state_ == State::kOther) {
    memoria_ += piece.size() - from;  // not read, but counted as it comes
    return piece.size() - from;
  }
  if (state_ != State::kInArray) return 0;
  std::size_t end = from;
  if (!in_string_) {
    // Where an element begins next (of the list, whose blanks are not held, or of an
    // array in one), only blanks may come at once.
    const bool so_brancos = element_.empty() || element_next_;
    while (end < piece.size() && (so_brancos ? Blank(piece[end]) : Bare(piece[end]))) ++end;
    if (!element_.empty()) element_.append(piece, from, end - from);
    memoria_ += end - from;
    return end - from;
  }
  if (escaped_ || piece[end] == '"') return 0;
  const std::uint64_t before = element_.size();
  std::size_t start = end;  // of the bytes not yet held, each as it stands
  while (end < piece.size()) {
    end += PlainRun(piece, end);
    if (end == piece.size()) break;
    const auto c = static_cast<unsigned char>(piece[end]);
    if (c == '\\') {
      // An escape whose next byte is here, and ASCII as every escape's is.
      if (end + 1 >= piece.size() || static_cast<unsigned char>(piece[end + 1]) >= 0x80) break;
      end += 2;
      continue;
    }
    if (c == '"') break;
    if (!cp1252_ && c >= 0xC2 && c <= 0xDF && end + 1 < piece.size() &&
        (static_cast<unsigned char>(piece[end + 1]) & 0xC0) == 0x80) {
      end += 2;  // a letter with an accent, most of what is not ASCII here
      continue;
    }
    std::size_t bons = 0;
    const std::size_t sequence = cp1252_ ? 0 : base::Utf8SequenceLength(piece, end, &bons);
    if (sequence > 0) {
      end += sequence;
      continue;
    }
    if (!cp1252_ && end + bons >= piece.size()) break;  // cut: see Write
    // Read as Windows-1252: this byte, and at once those after it read so too.
    element_.append(piece, start, end - start);
    start = end++;
    while (end < piece.size() && LidoComo1252(piece, end)) ++end;
    base::AppendCp1252AsUtf8(element_, piece.substr(start, end - start));
    start = end;
  }
  element_.append(piece, start, end - start);
  memoria_ += element_.size() - before;
  return end - from;
}

bool TJsonArrayReader::LidoComo1252(std::string_view piece, std::size_t i) const {
  const auto c = static_cast<unsigned char>(piece[i]);
  if (c < 0x80) return false;
  if (cp1252_ || c < 0xC2 || c > 0xF4) return true;  // no sequence begins with it
  // Broken at its second byte, the most common way, told without the whole check.
  if (i + 1 < piece.size() && (static_cast<unsigned char>(piece[i + 1]) & 0xC0) != 0x80) return true;
  std::size_t bons = 0;
  return base::Utf8SequenceLength(piece, i, &bons) == 0 && i + bons < piece.size();
}

std::uint64_t TJsonArrayReader::EmCurso() const {
  const std::uint64_t longest =
      std::max<std::uint64_t>(longest_string_, in_string_ ? element_.size() - string_start_ : 0);
  return element_.capacity() + open_.capacity() + open_members_.capacity() * sizeof(std::uint32_t) +
         open_places_.capacity() * sizeof(Aberto) + 4 * longest + tree_;
}

// The brackets, quotes, backslashes and commas gone by are ASCII, which no byte of a
// UTF-8 sequence or of Windows-1252 text can be mistaken for.
void TJsonArrayReader::Take(char c) {
  switch (state_) {
    case State::kStart:
      // Blanks and a UTF-8 byte order mark may come first.
      if (Blank(c) || c == '\xEF' || c == '\xBB' || c == '\xBF') return;
      state_ = c == '[' ? State::kInArray : State::kOther;
      return;
    case State::kDone:
      if (!Blank(c)) state_ = State::kOther;
      return;
    case State::kOther:
      return;
    case State::kInArray:
      break;
  }
  if (in_string_) {
    Hold(c);
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      in_string_ = false;
      longest_string_ = std::max<std::uint64_t>(longest_string_, element_.size() - string_start_);
    }
    return;
  }
  if (Blank(c)) {
    if (!element_.empty()) Hold(c);  // blanks between elements are not held
    return;
  }
  // A value that begins where an element of an array may: one of the list's own, or of
  // an array nested in it.
  if ((element_.empty() || element_next_) && c != ']' && c != ',') CountElement();
  element_next_ = false;
  if (c == '"') {
    in_string_ = true;
    tree_ += kMemoriaValorArvore;
    string_start_ = element_.size();
  } else if (c == '{' || c == '[') {
    Open(c);
    element_next_ = c == '[';
  } else if ((c == ']' || c == '}') && !open_.empty()) {
    if (open_members_.size() == open_.size()) open_members_.pop_back();
    if (open_places_.size() == open_.size()) open_places_.pop_back();
    open_.pop_back();
  } else if ((c == ']' || c == ',') && open_.empty()) {
    EndElement(c == ']');
    return;
  } else if (c == '}' && open_.empty()) {
    state_ = State::kOther;
    return;
  } else if (c == ',') {
    element_next_ = open_.back() == '[';
  } else if (c == ':') {
    NameRead();
    element_count_ += kMemoriaMembroLista;
    tree_ += kMemoriaValorArvore;
    if (!open_members_.empty() && open_members_.size() == open_.size() && ++open_members_.back() > kMaxMembrosObjeto) {
      throw EVelmoraRespostaInvalida("Resposta inválida do serviço: um objeto da lista tem mais de " +
                                     std::to_string(kMaxMembrosObjeto) + " membros, e a lista foi recusada.");
    }
  }
  Hold(c);
}

void TJsonArrayReader::CountElement() {
  // The list's own element, or one of the innermost array open in it.
  std::uint64_t cost = item_cost_;
  if (!open_.empty()) cost = open_places_.size() == open_.size() ? open_places_.back().element_cost : kMemoriaObjetoLista;
  element_count_ += cost;
  tree_ += kMemoriaValorArvore;
  memoria_ += cost;
}

void TJsonArrayReader::Open(char c) {
  open_ += c;
  if (open_.size() > static_cast<std::size_t>(base::kMaxJsonDepth)) return;
  open_members_.push_back(0);
  // Where it stands: a list's own element, an element of the array it is in, or the
  // value of the member whose name came last.
  base::MapaCustos::Lugar place = nullptr;
  if (custos_) {
    if (open_.size() == 1) {
      place = item_place_;
    } else if (open_.end()[-2] == '[') {
      place = open_places_.back().place ? custos_->Elemento(open_places_.back().place) : nullptr;
    } else {
      place = member_place_;
    }
  }
  std::uint64_t element_cost = kMemoriaObjetoLista;
  if (c == '[' && place) element_cost = custos_->CustoElemento(place);
  open_places_.push_back({place, element_cost, 0});
}

void TJsonArrayReader::NameRead() {
  member_place_ = nullptr;
  // Too deep for the parse, which refuses the element; or no map to tell what is read.
  if (!custos_ || open_.empty() || open_places_.size() != open_.size()) return;
  Aberto& objeto = open_places_.back();
  bool lido = false;
  if (objeto.place) {
    // The name is the last string held, quotes included; one with an escape is read as
    // the parse will read it.
    std::string_view nome = std::string_view(element_).substr(std::min(string_start_, element_.size()));
    std::string escapado;
    if (nome.size() >= 2 && nome.find('\\') == std::string_view::npos) {
      nome = nome.substr(1, nome.size() - 2);
    } else {
      const TJsonValue lido_como = base::ParseJson(nome);
      if (lido_como.is_string()) escapado = lido_como.get<std::string>();
      nome = escapado;
    }
    member_place_ = custos_->Membro(objeto.place, nome, lido);
    lido = lido && ++objeto.lidos <= custos_->MembrosLidos(objeto.place);
  }
  // A member no model reads is parsed and dropped all the same: what it takes while
  // parsed stays counted, so that a list of such members costs what its count says.
  if (!lido) memoria_ += kMemoriaMembroLista;
}

void TJsonArrayReader::TakeCharacter(std::string_view utf8) {
  if (in_string_) {
    escaped_ = false;
  } else {
    // Outside strings no JSON, but a value all the same where it begins.
    if (element_.empty() || element_next_) CountElement();
    element_next_ = false;
  }
  element_ += utf8;
  if (element_.size() + element_count_ > kMaxElementoLista) RefuseElement();
}

void TJsonArrayReader::Hold(char c) {
  element_ += c;
  if (element_.size() + element_count_ > kMaxElementoLista) RefuseElement();
}

void TJsonArrayReader::RefuseElement() {
  throw EVelmoraRespostaInvalida("Resposta inválida do serviço: um item da lista passa de " +
                                 std::to_string(kMaxElementoLista >> 20) +
                                 " MiB, o limite de um item, e a lista foi recusada.");
}

void TJsonArrayReader::EndElement(bool last) {
  const bool blank = std::all_of(element_.begin(), element_.end(), Blank);
  if (blank && !(last && items_ == 0)) {
    state_ = State::kOther;  // "[1,,2]", "[1,]" are no JSON
    return;
  }
  if (!blank) {
    const auto json = base::ParseJson(element_);
    if (json.is_discarded()) {
      state_ = State::kOther;
      return;
    }
    // The text is no longer needed while the models are filled.
    element_.clear();
    if (element_.capacity() > kRoomKept) std::string().swap(element_);
    on_item_(json);
    ++items_;
  }
  element_.clear();
  if (open_.capacity() > kRoomKept) std::string().swap(open_);
  open_members_.clear();
  open_places_.clear();
  member_place_ = nullptr;
  element_count_ = tree_ = longest_string_ = 0;
  string_start_ = 0;
  if (last) state_ = State::kDone;
}
