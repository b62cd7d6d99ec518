#pragma once
// The base of every data-access object: one query object on the program's
// connection, created on first use and kept, and the mapping of result sets into
// records and owning lists of records.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/components.h"
#include "app/db/database.h"
#include "base/object_list.h"

namespace app {

template <typename T>
class TOstrelDAOBase {
 public:
  using Lista = base::OwningList<T>;

  explicit TOstrelDAOBase(std::shared_ptr<IOstrelComponents> components) : FComponents(std::move(components)) {}

  virtual ~TOstrelDAOBase() = default;

 protected:
  // One record from the current row; the base maps nothing.
  virtual std::unique_ptr<T> DataSetToObject(db::ResultSet&) { return nullptr; }

  // Every row from the first on. The list is a local value, so a failing mapping
  // frees what was already read.
  virtual std::unique_ptr<Lista> DataSetToList(db::ResultSet& rows) {
    auto list = std::make_unique<Lista>();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (auto item = DataSetToObject(rows)) list->Add(std::move(item));
    }
    return list;
  }

  db::Query& Query() {
    if (!FQuery) FQuery = FComponents->Connection()->Query();
    return *FQuery;
  }

  // "<id column> = <id parameter>" as the database compares ids (braces and case
  // aside), in the form its indexes are built on.
  std::string MesmoId(std::string_view coluna, std::string_view parametro) {
    return Query().GetDialect().SameId(coluna, parametro);
  }
  // A date-time column or parameter in the form the database compares moments in.
  std::string Momento(std::string_view expressao) { return Query().GetDialect().DateTimeKey(expressao); }

  // Runs the statement on the query; nothing when it gives no row.
  std::unique_ptr<T> AbrirObjeto() {
    auto rows = Query().Open();
    if (rows->IsEmpty()) return nullptr;
    rows->First();
    return DataSetToObject(*rows);
  }

  std::unique_ptr<Lista> AbrirLista() {
    auto rows = Query().Open();
    return DataSetToList(*rows);
  }

  std::shared_ptr<IOstrelComponents> FComponents;

 private:
  std::shared_ptr<db::Query> FQuery;
};

// A data-access object whose statements are limited to one company: the one given
// last (the factory gives it at every hand-out). `Interface` is the object's
// interface, whose IdEmpresa hands the object back.
template <typename T, typename Interface>
class TOstrelDAOBaseEmpresa : public TOstrelDAOBase<T>, public Interface {
 public:
  explicit TOstrelDAOBaseEmpresa(std::shared_ptr<IOstrelComponents> components)
      : TOstrelDAOBase<T>(std::move(components)) {}

  Interface& IdEmpresa(const std::string& value) override {
    FIdEmpresa = value;
    return *this;
  }

 protected:
  std::string FIdEmpresa;
};

}  // namespace app
