#pragma once
// Every cloud data model describes its JSON members once, in declared order, through
// Map(); the same description serves writing and reading (see json_mapping.h).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/object_list.h"
#include "cloud/models/types.h"

class TVelmoraModelo;

// A list of models as the mapper sees it, whatever the element class.
class IVelmoraModeloList {
 public:
  virtual ~IVelmoraModeloList() = default;
  virtual int Count() const = 0;
  virtual TVelmoraModelo& Item(int index) = 0;
  virtual TVelmoraModelo& Append() = 0;
  virtual void Clear() = 0;
  // The size of one element of the list's class, as held on its own.
  virtual std::size_t ElementSize() const = 0;
};

class TVelmoraJsonMapper {
 public:
  virtual ~TVelmoraJsonMapper() = default;
  // True when a model is being filled from JSON, false when it is being written. A
  // computed member is visited only when writing; one that only feeds a setter, only
  // when reading.
  virtual bool Reading() const = 0;
  // trim: the property's setter stores the value without outer blanks.
  virtual void Text(std::string_view name, std::string& value, bool trim = false) = 0;
  virtual void Integer(std::string_view name, int& value) = 0;
  virtual void Float(std::string_view name, double& value) = 0;
  virtual void Money(std::string_view name, base::Currency& value) = 0;
  virtual void Boolean(std::string_view name, bool& value) = 0;
  virtual void DateTime(std::string_view name, base::TDateTime& value) = 0;
  virtual void Object(std::string_view name, TVelmoraModelo& value) = 0;
  virtual void TextArray(std::string_view name, std::vector<std::string>& value) = 0;

  template <typename E>
  void Enum(std::string_view name, E& value) {
    int ordinal = static_cast<int>(value);
    EnumOrdinal(name, ordinal, TEnumInfo<E>::Names());
    value = static_cast<E>(ordinal);
  }

  template <typename T>
  void List(std::string_view name, base::OwningList<T>& list) {
    Adapter<T> adapter(list);
    ModelList(name, adapter);
  }

 protected:
  virtual void EnumOrdinal(std::string_view name, int& ordinal, const std::vector<std::string>& names) = 0;
  virtual void ModelList(std::string_view name, IVelmoraModeloList& list) = 0;

 private:
  template <typename T>
  class Adapter final : public IVelmoraModeloList {
   public:
    explicit Adapter(base::OwningList<T>& list) : list_(list) {}
    int Count() const override { return list_.Count(); }
    TVelmoraModelo& Item(int index) override { return *list_.Items(index); }
    TVelmoraModelo& Append() override { return *list_.New(); }
    void Clear() override { list_.Clear(); }
    std::size_t ElementSize() const override { return sizeof(T); }

   private:
    base::OwningList<T>& list_;
  };
};

class TVelmoraModelo {
 public:
  virtual ~TVelmoraModelo() = default;
  // Visits the JSON members: a subclass's own members first, then the inherited ones.
  virtual void Map(TVelmoraJsonMapper& m) = 0;
};
