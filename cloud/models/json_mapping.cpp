/*
 * Implements the two-way JSON mapping of the models. A model's Map calls one typed method per
 * member; Writer answers by building a JSON object, and Reader answers by filling the model from
 * one. Reading notes enumeration identifiers it does not know into the collector that an Escopo
 * has made current on the thread. TVelmoraDescritor walks a freshly made model as a reader would,
 * recording which members fill nested models or lists. TVelmoraMapaCustos answers cost queries
 * from that record.
 */
#include "cloud/models/json_mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>

#include "base/exceptions.h"
#include "base/text.h"

namespace {

// Null while no Escopo is alive on this thread; unknown identifiers then go unnoted.
thread_local TVelmoraIdentificadoresDesconhecidos* g_desconhecidos = nullptr;

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const { return base::CompareText(a, b) < 0; }
};

}  // namespace

TJsonValue JsonFloat(double value) {
  // Whole values below 2^53 in magnitude, where every integer is exact, go out as a 64-bit
  // integer, so 10.0 becomes 10.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    return static_cast<std::int64_t>(value);
  }
  if (!std::isfinite(value)) return 0;
  // Any other value passes through text with 15 significant digits, so 0.1+0.2 is written as 0.3.
  return base::StrToFloat(FloatToStr(value));  // never strtod: a Qt program runs in the user's locale
}

namespace {

class Writer final : public TVelmoraJsonMapper {
 public:
  TJsonValue result = TJsonValue::object();

  bool Reading() const override { return false; }
  void Text(std::string_view name, std::string& value, bool) override { Put(name, value); }
  void Integer(std::string_view name, int& value) override { Put(name, value); }
  void Float(std::string_view name, double& value) override { Put(name, JsonFloat(value)); }
  void Money(std::string_view name, base::Currency& value) override {
    // A whole amount goes out as an integer, e.g. 12.00 as 12. Any other amount goes out as the
    // number read back from its text, e.g. 12.5.
    if (value.Raw() % base::Currency::kScale == 0) {
      Put(name, value.Raw() / base::Currency::kScale);
    } else {
      Put(name, base::StrToFloat(value.ToString()));
    }
  }
  void Boolean(std::string_view name, bool& value) override { Put(name, value); }
  void DateTime(std::string_view name, base::TDateTime& value) override { Put(name, DateTimeToJsonText(value)); }
  // Each nested model is written by its own Writer, so duplicate names are checked within a single
  // object only.
  void Object(std::string_view name, TVelmoraModelo& value) override { Put(name, ModelToJson(value)); }
  void TextArray(std::string_view name, std::vector<std::string>& value) override {
    TJsonValue array = TJsonValue::array();
    for (const auto& v : value) array.push_back(v);
    Put(name, std::move(array));
  }

 protected:
  void EnumOrdinal(std::string_view name, int& ordinal, const std::vector<std::string>& names) override {
    const auto i = static_cast<std::size_t>(ordinal);
    // An ordinal outside the name table is written as an empty string.
    Put(name, i < names.size() ? names[i] : std::string());
  }
  void ModelList(std::string_view name, IVelmoraModeloList& list) override {
    TJsonValue array = TJsonValue::array();
    for (int i = 0; i < list.Count(); ++i) array.push_back(ModelToJson(list.Item(i)));
    Put(name, std::move(array));
  }

 private:
  // An inherited member of a name already written is skipped.
  void Put(std::string_view name, TJsonValue value) {
    // insert fails for a name already present, so the first value mapped under a name wins.
    if (!written_.insert(std::string(name)).second) return;
    result[std::string(name)] = std::move(value);
  }
  std::set<std::string, CaseInsensitiveLess> written_;
};

// Strings come through as they are, and a {"$oid": text} object gives its inner text. Anything
// else gives its JSON text, so 5 reads as "5" and true as "true".
std::string ValueAsText(const TJsonValue& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_object() && v.contains("$oid") && v["$oid"].is_string()) return v["$oid"].get<std::string>();
  return v.dump();
}

// The largest magnitude a currency holds: 2^63 ten-thousandths.
constexpr double kMaxCurrency = 922337203685477.5808;

class Reader final : public TVelmoraJsonMapper {
 public:
  explicit Reader(const TJsonValue& source) : source_(source) {}

  bool Reading() const override { return true; }

  void Text(std::string_view name, std::string& value, bool trim) override {
    // A missing or null member leaves value as it was.
    if (const auto* v = Find(name)) value = trim ? base::Trim(ValueAsText(*v)) : ValueAsText(*v);
  }
  void Integer(std::string_view name, int& value) override {
    const auto* v = Find(name);
    if (!v) return;
    if (v->is_number()) {
      const double d = v->get<double>();
      // Fractions truncate toward zero, so 3.9 gives 3 and -3.9 gives -3. NaN, infinity and values
      // outside int's range give 0. Text that is not an integer also gives 0.
      value = (std::isfinite(d) && std::fabs(d) < 2147483648.0) ? static_cast<int>(d) : 0;
    } else {
      value = base::StrToIntDef(ValueAsText(*v), 0);
    }
  }
  void Float(std::string_view name, double& value) override {
    // Numbers are taken directly, and anything else goes through base::StrToFloat. A failure
    // raises through Guard, with the member's name.
    if (const auto* v = Find(name)) Guard(name, [&] { value = v->is_number() ? v->get<double>() : base::StrToFloat(ValueAsText(*v)); });
  }
  void Money(std::string_view name, base::Currency& value) override {
    if (const auto* v = Find(name)) {
      Guard(name, [&] {
        // Only a JSON float goes through a double. An integer or a string is parsed from its text,
        // so 12 reaches Currency::Parse as the text "12".
        if (v->is_number_float()) {
          const double d = v->get<double>();
          // Past the currency's range the double has no exact decimal text to read,
          // and would come out as 0; it fails here as an out-of-range integer does.
          if (!std::isfinite(d) || std::fabs(d) >= kMaxCurrency) {
            throw base::EConvertError("'" + v->dump() + "' is not a valid floating point value");
          }
          value = base::Currency::FromDouble(d);
        } else {
          value = base::Currency::Parse(ValueAsText(*v));
        }
      });
    }
  }
  void Boolean(std::string_view name, bool& value) override {
    // A non-boolean counts as true only if it is the text "true" as base::SameText matches it. So
    // 1 reads as "1" and gives false.
    if (const auto* v = Find(name)) value = v->is_boolean() ? v->get<bool>() : base::SameText(ValueAsText(*v), "true");
  }
  void DateTime(std::string_view name, base::TDateTime& value) override {
    const auto* v = Find(name);
    if (!v) return;
    // A date wrapped as {"$date": ...} is unwrapped first. A non-string gives 0, as does text that
    // JsonTextToDateTime does not accept.
    if (v->is_object() && v->contains("$date")) v = &(*v)["$date"];
    value = v->is_string() ? JsonTextToDateTime(v->get<std::string>()) : 0;
  }
  void Object(std::string_view name, TVelmoraModelo& value) override {
    // JsonToObject ignores a value that is not an object, leaving the nested model as it was.
    if (const auto* v = Find(name)) JsonToObject(*v, value);
  }
  void TextArray(std::string_view name, std::vector<std::string>& value) override {
    const auto* v = Find(name);
    if (!v || !v->is_array()) return;
    value.clear();
    for (const auto& item : *v) value.push_back(ValueAsText(item));
  }

 protected:
  void EnumOrdinal(std::string_view name, int& ordinal, const std::vector<std::string>& names) override {
    const auto* v = Find(name);
    if (!v) return;
    // An identifier this build does not know leaves the value as it was, and is noted.
    if (v->is_number_integer()) {
      const auto i = v->get<std::int64_t>();
      // A number counts only as an ordinal within range; an out-of-range number falls through and
      // is noted.
      if (i >= 0 && static_cast<std::size_t>(i) < names.size()) {
        ordinal = static_cast<int>(i);
        return;
      }
    } else {
      const std::string text = ValueAsText(*v);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
          ordinal = static_cast<int>(i);
          return;
        }
      }
    }
    if (g_desconhecidos) {
      const auto i = static_cast<std::size_t>(ordinal);
      // The note names the identifier of the current ordinal as what the member was read as, or ""
      // if that ordinal has no name.
      g_desconhecidos->Anotar(name, ValueAsText(*v), i < names.size() ? names[i] : std::string());
    }
  }
  void ModelList(std::string_view name, IVelmoraModeloList& list) override {
    const auto* v = Find(name);
    if (!v || !v->is_array()) return;
    // The array replaces the list. An element that is not an object still appends a model, which
    // stays at its defaults.
    list.Clear();
    for (const auto& item : *v) JsonToObject(item, list.Append());
  }

 private:
  const TJsonValue* Find(std::string_view name) const {
    const auto it = source_.find(std::string(name));
    if (it == source_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  template <typename F>
  static void Guard(std::string_view name, F&& read) {
    try {
      read();
    } catch (const std::exception& e) {
      throw base::Exception("Error on read property " + std::string(name) + " from json: " + e.what());
    }
  }
  const TJsonValue& source_;
};

// Empty means "", numeric zero, [] or {}; false and null are kept.
bool IsEmptyMember(const TJsonValue& v) {
  if (v.is_string()) return v.get_ref<const std::string&>().empty();
  if (v.is_number()) return v.get<double>() == 0;
  if (v.is_array() || v.is_object()) return v.empty();
  return false;
}

}  // namespace

// Saves the collector in force so the destructor can restore it. This lets scopes nest on one
// thread, provided they end in reverse order.
TVelmoraIdentificadoresDesconhecidos::Escopo::Escopo(TVelmoraIdentificadoresDesconhecidos& coletor)
    : anterior_(g_desconhecidos) {
  g_desconhecidos = &coletor;
}

TVelmoraIdentificadoresDesconhecidos::Escopo::~Escopo() { g_desconhecidos = anterior_; }

void TVelmoraIdentificadoresDesconhecidos::Anotar(std::string_view membro, const std::string& identificador,
                                                  const std::string& lido) {
  // The key joins member and identifier with a newline, which tells the pairs apart; a pair
  // already seen adds no line.
  if (!vistos_.insert(std::string(membro) + '\n' + identificador).second) return;
  novos_.push_back("Identificador desconhecido \"" + identificador + "\" no membro \"" + std::string(membro) +
                   "\" da resposta; lido como \"" + lido + "\".");
}

std::vector<std::string> TVelmoraIdentificadoresDesconhecidos::Novos() {
  std::vector<std::string> out;
  // Swapping empties novos_ but keeps vistos_, so a pair already reported is not reported again
  // until Limpar.
  out.swap(novos_);
  return out;
}

void TVelmoraIdentificadoresDesconhecidos::Limpar() {
  vistos_.clear();
  novos_.clear();
}

TJsonValue ModelToJson(const TVelmoraModelo& model) {
  Writer writer;
  // Map() serves reading too, hence not const; the writer changes nothing.
  const_cast<TVelmoraModelo&>(model).Map(writer);
  return std::move(writer.result);
}

// Members are cleaned before they are judged, so an object whose members are all empty becomes {}
// and its parent then drops it. Arrays keep every element, so [0, ""] stays as it is.
void RemoveEmptyValues(TJsonValue& value) {
  if (value.is_array()) {
    for (auto& item : value) RemoveEmptyValues(item);
    return;
  }
  if (!value.is_object()) return;
  TJsonValue kept = TJsonValue::object();
  for (auto& [key, member] : value.items()) {
    RemoveEmptyValues(member);
    if (!IsEmptyMember(member)) kept[key] = std::move(member);
  }
  value = std::move(kept);
}

std::string JsonText(const TJsonValue& value, bool ascii_only, int indent) {
  return value.dump(indent, ' ', ascii_only, TJsonValue::error_handler_t::replace);
}

// Walks a model made for the purpose as reading would fill it, noting the members that
// fill a nested model or a list of models.
class TVelmoraDescritor final : public TVelmoraJsonMapper {
 public:
  TVelmoraDescritor(TVelmoraEsquema& esquema, int profundidade) : esquema_(esquema), profundidade_(profundidade) {}

  // Sorts the recorded members by name after mapping, which the binary search in Achar relies on.
  static void Descrever(TVelmoraEsquema& esquema, TVelmoraModelo& modelo, int profundidade) {
    TVelmoraDescritor descritor(esquema, profundidade);
    modelo.Map(descritor);
    std::sort(esquema.membros_.begin(), esquema.membros_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  bool Reading() const override { return true; }
  void Text(std::string_view name, std::string&, bool) override { Anotar(name, nullptr, false); }
  void Integer(std::string_view name, int&) override { Anotar(name, nullptr, false); }
  void Float(std::string_view name, double&) override { Anotar(name, nullptr, false); }
  void Money(std::string_view name, base::Currency&) override { Anotar(name, nullptr, false); }
  void Boolean(std::string_view name, bool&) override { Anotar(name, nullptr, false); }
  void DateTime(std::string_view name, base::TDateTime&) override { Anotar(name, nullptr, false); }
  void TextArray(std::string_view name, std::vector<std::string>&) override { Anotar(name, nullptr, false); }
  void Object(std::string_view name, TVelmoraModelo& value) override {
    // Past kMaxProfundidade levels, a nested model is recorded as a plain value, which stops a
    // class that contains itself from nesting forever.
    Anotar(name, profundidade_ < kMaxProfundidade ? Filho(0, value) : nullptr, false);
  }

 protected:
  void EnumOrdinal(std::string_view name, int&, const std::vector<std::string>&) override {
    Anotar(name, nullptr, false);
  }
  void ModelList(std::string_view name, IVelmoraModeloList& list) override {
    if (profundidade_ >= kMaxProfundidade) return Anotar(name, nullptr, false);
    // Appends one element to learn the element class's schema. Its cost is the element's size plus
    // kCustoNaLista, which is 32 bytes with 8-byte pointers. The list is then cleared back to
    // empty.
    const TVelmoraEsquema* filho = Filho(list.ElementSize() + kCustoNaLista, list.Append());
    list.Clear();
    Anotar(name, filho, true);
  }

 private:
  // No model nests nearly this deep; a class that held itself would nest for ever.
  static constexpr int kMaxProfundidade = 16;
  // Beside its object, a model of a list takes its block of the heap and its place in
  // the list, a pointer in a buffer that doubles.
  static constexpr std::uint64_t kCustoNaLista = 16 + 2 * sizeof(void*);

  const TVelmoraEsquema* Filho(std::uint64_t custo, TVelmoraModelo& modelo) {
    auto filho = std::unique_ptr<TVelmoraEsquema>(new TVelmoraEsquema(custo));
    Descrever(*filho, modelo, profundidade_ + 1);
    esquema_.filhos_.push_back(std::move(filho));
    return esquema_.filhos_.back().get();
  }
  void Anotar(std::string_view name, const TVelmoraEsquema* filho, bool lista) {
    for (const auto& [nome, membro] : esquema_.membros_) {
      if (nome == name) return;  // read twice: the first tells what it builds
    }
    esquema_.membros_.emplace_back(std::string(name), TVelmoraEsquema::Membro{filho, lista});
  }

  TVelmoraEsquema& esquema_;
  int profundidade_;
};

std::unique_ptr<const TVelmoraEsquema> TVelmoraEsquema::Descrever(std::unique_ptr<TVelmoraModelo> modelo,
                                                                   std::size_t tamanho) {
  // The root model is costed like a list element: its size plus the same heap and list overhead.
  auto esquema = std::unique_ptr<TVelmoraEsquema>(new TVelmoraEsquema(tamanho + 16 + 2 * sizeof(void*)));
  TVelmoraDescritor::Descrever(*esquema, *modelo, 0);
  return esquema;
}

const TVelmoraEsquema::Membro* TVelmoraEsquema::Achar(std::string_view nome) const {
  const auto it = std::lower_bound(membros_.begin(), membros_.end(), nome,
                                   [](const auto& membro, std::string_view n) { return membro.first < n; });
  return it != membros_.end() && it->first == nome ? &it->second : nullptr;
}

namespace {

// The place of a member read as a value of its own (text, a number, a date, a list of
// texts): no model is made there.
const TVelmoraEsquema::Lugar kValor{nullptr, false};

}  // namespace

base::MapaCustos::Lugar TVelmoraMapaCustos::Membro(Lugar objeto, std::string_view nome) const {
  bool lido = false;
  return Membro(objeto, nome, lido);
}

base::MapaCustos::Lugar TVelmoraMapaCustos::Membro(Lugar objeto, std::string_view nome, bool& lido) const {
  const auto* lugar = static_cast<const TVelmoraEsquema::Lugar*>(objeto);
  lido = false;
  // An object where a list was read builds nothing, nor one where a value was.
  if (!lugar || lugar->lista) return nullptr;
  if (!lugar->esquema) {
    // Where a value is read, only "$oid" or "$date" counts as read, since ValueAsText and
    // Reader::DateTime unwrap them.
    lido = nome == "$oid" || nome == "$date";
    return nullptr;
  }
  const auto* membro = lugar->esquema->Achar(nome);
  lido = membro != nullptr;
  if (!membro) return nullptr;
  if (!membro->esquema) return &kValor;
  return membro->lista ? &membro->esquema->ComoLista() : &membro->esquema->ComoModelo();
}

base::MapaCustos::Lugar TVelmoraMapaCustos::Elemento(Lugar array) const {
  const auto* lugar = static_cast<const TVelmoraEsquema::Lugar*>(array);
  // Only a list place has elements that build models; any other array yields null.
  return lugar->lista ? &lugar->esquema->ComoModelo() : nullptr;
}

std::uint64_t TVelmoraMapaCustos::CustoElemento(Lugar array) const {
  const auto* lugar = static_cast<const TVelmoraEsquema::Lugar*>(array);
  // A list costs its class's per-element Custo; any other array costs the custo_outros given at
  // construction.
  return lugar->lista ? lugar->esquema->Custo() : custo_outros_;
}

std::uint64_t TVelmoraMapaCustos::MembrosLidos(Lugar objeto) const {
  const auto* lugar = static_cast<const TVelmoraEsquema::Lugar*>(objeto);
  if (!lugar || lugar->lista) return 0;
  // A model place reads as many names as its schema holds, and a value place reads one ("$oid" or
  // "$date"). A list place or null reads none.
  return lugar->esquema ? lugar->esquema->Nomes() : 1;
}

void JsonToObject(const TJsonValue& value, TVelmoraModelo& model) {
  // A non-object value, null included, leaves the model untouched.
  if (!value.is_object()) return;
  Reader reader(value);
  model.Map(reader);
}

std::string FloatToStr(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[64];
  // Scientific form with 14 decimals gives 15 significant digits, e.g. 1234.5 becomes
  // 1.23450000000000e+03, whose trailing zeros are then dropped.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string sci(buf, res.ptr);  // d.dddddddddddddde[+-]xx
  const auto e = sci.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (sci[i] >= '0' && sci[i] <= '9') digits += sci[i];
  }
  const int exponent = std::atoi(sci.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + "E" + std::to_string(exponent);
  }
  // A negative exponent pads zeros after the point, so exponent -3 with digits 25 gives 0.0025.
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto int_len = static_cast<std::size_t>(exponent) + 1;
  // A whole value is padded with zeros, so digits 1 with exponent 2 give 100. Otherwise the point
  // goes after exponent+1 digits, so digits 12345 with exponent 3 give 1234.5.
  if (digits.size() <= int_len) return out + digits + std::string(int_len - digits.size(), '0');
  return out + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

std::string DateTimeToJsonText(base::TDateTime value) {
  if (value == 0) return "";
  // The whole part carries the date and the fraction carries the time. A fraction that formats as
  // 00:00:00 counts as no time, so a date plus a few milliseconds is written as the date alone.
  const bool has_date = std::trunc(value) != 0;
  const bool has_time = base::TimeOf(value) != 0 && base::FormatDateTime("hh:nn:ss", value) != "00:00:00";
  if (has_date && has_time) return base::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value);
  if (has_date) return base::FormatDateTime("yyyy-mm-dd", value);
  return base::FormatDateTime("\"T\"hh:nn:ss", value);
}

base::TDateTime JsonTextToDateTime(const std::string& text) {
  base::TDateTime out = 0;
  const auto n = text.size();
  // Accepts "Thh:nn:ss", a 10-character date with '-' or '/', or a date and time joined by 'T' or
  // a space. Only the first 19 characters of the last form are parsed, so fractional seconds and a
  // zone suffix are ignored.
  if (n == 9 && text[0] == 'T') {
    if (base::TryParseDateTime(text.substr(1), "hh:nn:ss", out)) return out;
  } else if (n == 10) {
    if (base::TryParseDateTime(text, "yyyy-mm-dd", out) || base::TryParseDateTime(text, "yyyy/mm/dd", out)) return out;
  } else if (n >= 19 && n <= 29 && (text[10] == 'T' || text[10] == ' ')) {
    base::TDateTime date = 0, time = 0;
    if (base::TryParseDateTime(text.substr(0, 10), "yyyy-mm-dd", date) &&
        base::TryParseDateTime(text.substr(11, 8), "hh:nn:ss", time)) {
      return date + time;
    }
  }
  return 0;
}
