#pragma once
// The wire rules of the cloud models: member names as declared, enumerations by
// identifier, dates as "yyyy-mm-ddThh:nn:ss" / "yyyy-mm-dd" / "Thh:nn:ss" ("" for
// none), numbers with at most 15 significant digits and never locale-dependent.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// What a model class builds of the JSON it reads, member by member: the members that
// fill a nested model, and those that fill a list of models, with what each model of
// such a list takes (its object, the heap's block around it and its place in the list).
// Members of other kinds build no model of their own.
class TVelmoraEsquema {
 public:
  // Where a value stands, as base::MapaCustos tells places: read into a model of this
  // class, or into a list of them.
  struct Lugar {
    const TVelmoraEsquema* esquema;
    bool lista;
  };
  struct Membro {
    const TVelmoraEsquema* esquema;
    bool lista;
  };

  TVelmoraEsquema(const TVelmoraEsquema&) = delete;
  TVelmoraEsquema& operator=(const TVelmoraEsquema&) = delete;

  // Of the model's class, made once per class.
  template <typename T>
  static const TVelmoraEsquema& De() {
    static const std::unique_ptr<const TVelmoraEsquema> esquema = Descrever(std::make_unique<T>(), sizeof(T));
    return *esquema;
  }

  // What one model of the class takes, made as an element of a list.
  std::uint64_t Custo() const { return custo_; }
  // The member of that name that reading a model of the class reads, with what it
  // fills (a nested model or a list of them; none, esquema null, for a value of its
  // own); null for a name it does not read.
  const Membro* Achar(std::string_view nome) const;
  // How many names it reads.
  std::uint64_t Nomes() const { return membros_.size(); }
  const Lugar& ComoModelo() const { return como_modelo_; }
  const Lugar& ComoLista() const { return como_lista_; }

 private:
  friend class TVelmoraDescritor;
  explicit TVelmoraEsquema(std::uint64_t custo) : custo_(custo) {}
  // The description of the class of `modelo`, a model made for it, whose size is
  // `tamanho`.
  static std::unique_ptr<const TVelmoraEsquema> Descrever(std::unique_ptr<TVelmoraModelo> modelo, std::size_t tamanho);

  std::uint64_t custo_;
  std::vector<std::pair<std::string, Membro>> membros_;  // every member read, sorted by name
  std::vector<std::unique_ptr<const TVelmoraEsquema>> filhos_;
  Lugar como_modelo_{this, false}, como_lista_{this, true};
};

// The costs of an answer's value as its models will take them (base::MapaCustos): each
// element of an array that a list member reads makes a model of the list's class, and
// costs what that model takes; each element of any other array, `custo_outros`, since
// what reads it is not known here.
class TVelmoraMapaCustos final : public base::MapaCustos {
 public:
  // lista: the value is a list of models of the class, else one model of it.
  TVelmoraMapaCustos(const TVelmoraEsquema& esquema, bool lista, std::uint64_t custo_outros)
      : raiz_(lista ? &esquema.ComoLista() : &esquema.ComoModelo()), custo_outros_(custo_outros) {}

  Lugar Raiz() const override { return raiz_; }
  Lugar Membro(Lugar objeto, std::string_view nome) const override;
  Lugar Elemento(Lugar array) const override;
  std::uint64_t CustoElemento(Lugar array) const override;

  // The same, and, in `lido`, whether the member is read into a model (of an object
  // where a value is read as text or a date, its "$oid" or "$date"): every other member
  // is parsed and dropped, and every member of an object where no model reads one
  // (null: a place the map knows nothing of).
  Lugar Membro(Lugar objeto, std::string_view nome, bool& lido) const;
  // The most members of an object that stands at `objeto` that are read: past them a
  // name came again.
  std::uint64_t MembrosLidos(Lugar objeto) const;

 private:
  const TVelmoraEsquema::Lugar* raiz_;
  std::uint64_t custo_outros_;
};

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
