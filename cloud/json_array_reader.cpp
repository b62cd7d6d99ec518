#include "cloud/json_array_reader.h"

#include <algorithm>

#include "base/text.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A byte of a string that is held as it comes: no quote, backslash or byte to decode.
bool Plain(char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) < 0x80; }

// The room an element's buffer keeps for the next one; a larger one is given back.
constexpr std::size_t kRoomKept = 64u << 10;

// The bytes of the UTF-8 sequence a byte begins (1 for ASCII), 0 when none does.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

TJsonArrayReader::TJsonArrayReader(const std::function<void(const TJsonValue&)>& on_item, std::uint64_t limite,
                                   const base::MapaCustos* custos)
    : on_item_(on_item), limite_(limite), custos_(custos) {
  if (custos_) {
    item_place_ = custos_->Elemento(custos_->Raiz());
    item_cost_ = custos_->CustoElemento(custos_->Raiz());
  }
}

void TJsonArrayReader::Begin(const TGBResponse& head) {
  cp1252_ = CorpoEmWindows1252(head.ContentType);  // a charset it cannot read fails now
}

bool TJsonArrayReader::Write(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size();) {
    if (in_string_ && !escaped_ && pending_.empty()) {
      // Most of a note is the plain text of its strings: a run of it is held at once.
      std::size_t end = i;
      while (end < piece.size() && Plain(piece[end])) ++end;
      if (end > i) {
        element_.append(piece, i, end - i);
        memoria_ += end - i;
        i = end;
        if (element_.size() + element_count_ > kMaxElementoLista) RefuseElement();
        if (limite_ != 0 && memoria_ + EmCurso() > limite_) return false;
        continue;
      }
    }
    ++memoria_;
    Take(piece[i++]);
    // Not a model more: a piece of small objects counts megabytes; and not the parse
    // of an element that would take the list past it.
    if (limite_ != 0 && memoria_ + EmCurso() > limite_) return false;
  }
  return true;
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
    if (Held()) Hold(c);  // blanks between elements are not held
    return;
  }
  // A value that begins where an element of an array may: one of the list's own, or of
  // an array nested in it.
  if ((!Held() || element_next_) && c != ']' && c != ',') CountElement();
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
  open_places_.push_back({place, element_cost});
}

void TJsonArrayReader::NameRead() {
  member_place_ = nullptr;
  if (!custos_ || open_places_.size() != open_.size() || open_.empty() || !open_places_.back().place) return;
  // The name is the last string held, quotes included; one with an escape is read as
  // the parse will read it.
  const std::string_view texto = std::string_view(element_).substr(string_start_);
  if (texto.size() < 2) return;
  if (texto.find('\\') == std::string_view::npos) {
    member_place_ = custos_->Membro(open_places_.back().place, texto.substr(1, texto.size() - 2));
    return;
  }
  const TJsonValue nome = base::ParseJson(texto);
  if (nome.is_string()) member_place_ = custos_->Membro(open_places_.back().place, nome.get_ref<const std::string&>());
}

void TJsonArrayReader::Hold(char c) {
  if (!cp1252_ && pending_.empty() && static_cast<unsigned char>(c) < 0x80) {
    element_ += c;
  } else if (cp1252_) {
    HoldCp1252(c);
  } else {
    HoldUtf8(c);
  }
  if (element_.size() + element_count_ > kMaxElementoLista) RefuseElement();
}

void TJsonArrayReader::RefuseElement() {
  throw EVelmoraRespostaInvalida("Resposta inválida do serviço: um item da lista passa de " +
                                 std::to_string(kMaxElementoLista >> 20) +
                                 " MiB, o limite de um item, e a lista foi recusada.");
}

void TJsonArrayReader::HoldCp1252(char c) {
  if (static_cast<unsigned char>(c) < 0x80) {
    element_ += c;
    return;
  }
  const std::string utf8 = base::Cp1252ToUtf8(std::string_view(&c, 1));
  element_ += utf8;
  memoria_ += utf8.size() - 1;  // the byte itself was counted as it came
}

void TJsonArrayReader::HoldUtf8(char c) {
  pending_ += c;
  while (!pending_.empty()) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(pending_[0]));
    bool broken = length == 0;
    for (std::size_t i = 1; i < pending_.size() && !broken; ++i) {
      broken = (static_cast<unsigned char>(pending_[i]) & 0xC0) != 0x80;
    }
    if (!broken && pending_.size() < length) return;  // the rest of it is still to come
    if (!broken && base::Utf8SequenceLength(pending_, 0) == length) {
      element_.append(pending_, 0, length);
      pending_.erase(0, length);
      continue;
    }
    // No sequence begins here: its first byte is read as Windows-1252, and the bytes
    // after it afresh.
    const char byte = pending_[0];
    pending_.erase(0, 1);
    HoldCp1252(byte);
  }
}

void TJsonArrayReader::EndElement(bool last) {
  const bool blank = pending_.empty() && std::all_of(element_.begin(), element_.end(), Blank);
  if (blank && !(last && items_ == 0)) {
    state_ = State::kOther;  // "[1,,2]", "[1,]" are no JSON
    return;
  }
  if (!blank) {
    // A sequence left open stands outside any string, where JSON has no such byte.
    const auto json = pending_.empty() ? base::ParseJson(element_) : TJsonValue(TJsonValue::value_t::discarded);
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
  if (last) state_ = State::kDone;
}
