#pragma once
// The wire rules of the cloud models: member names as declared, enumerations by
// identifier, dates as "yyyy-mm-ddThh:nn:ss" / "yyyy-mm-dd" / "Thh:nn:ss" ("" for
// none), numbers with at most 15 significant digits and never locale-dependent.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/object_list.h"
#include "cloud/models/modelo.h"

using TJsonValue = base::Json;

// The enumeration identifiers that reading meets and does not know, noted by the
// collector in force on the reading thread (see Escopo). Such a member reads as the
// value the model held before, the default of a new model.
class TVelmoraIdentificadoresDesconhecidos {
 public:
  // Makes a collector the one in force on this thread while it lives.
  class Escopo {
   public:
    explicit Escopo(TVelmoraIdentificadoresDesconhecidos& coletor);
    ~Escopo();
    Escopo(const Escopo&) = delete;
    Escopo& operator=(const Escopo&) = delete;

   private:
    TVelmoraIdentificadoresDesconhecidos* anterior_;
  };

  // Noted once per member and identifier until Limpar.
  void Anotar(std::string_view membro, const std::string& identificador, const std::string& lido);
  // The notes made since the last call, in the order met, as log lines.
  std::vector<std::string> Novos();
  void Limpar();

 private:
  std::set<std::string> vistos_;
  std::vector<std::string> novos_;
};

// Every member, "" and 0 included.
TJsonValue ModelToJson(const TVelmoraModelo& model);
// Drops "" and 0 members, empty arrays and objects that end up empty, recursively;
// false and "0" stay.
void RemoveEmptyValues(TJsonValue& value);
// The JSON text with non-ASCII as UTF-8 (ascii_only false) or as \u escapes.
std::string JsonText(const TJsonValue& value, bool ascii_only = false, int indent = -1);
// Fills an existing model; a null value leaves it as it is. Raises base::Exception
// "Error on read property %s from json: %s" when a member cannot be read.
void JsonToObject(const TJsonValue& value, TVelmoraModelo& model);

template <typename T>
std::unique_ptr<T> JsonToModel(const TJsonValue& value) {
  auto model = std::make_unique<T>();
  JsonToObject(value, *model);
  return model;
}

template <typename T>
base::OwningList<T> JsonToList(const TJsonValue& value) {
  base::OwningList<T> list;
  if (value.is_array()) {
    for (const auto& item : value) JsonToObject(item, *list.New());
  }
  return list;
}

// A Double as a JSON number written the way the models write it: a whole value as an
// integer ("10", never "10.0"), any other in the general format below.
TJsonValue JsonFloat(double value);
// The general number text: 15 significant digits, exponent form below 0.00001 or from
// 1E15 on, '.' as separator.
std::string FloatToStr(double value);
// The JSON date forms above and their reading (0 for text it does not accept).
std::string DateTimeToJsonText(base::TDateTime value);
base::TDateTime JsonTextToDateTime(const std::string& text);
