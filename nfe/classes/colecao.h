#pragma once
// The two building blocks that give the document model value semantics: every group
// is a plain struct whose sub-groups are members (so the compiler's copy is a deep
// copy that cannot forget a field), and every list owns its items and copies them
// item by item. A copied document therefore shares nothing with its source.
#include <memory>
#include <utility>

#include "base/object_list.h"

namespace nfe_classes {

// Gives a group the model's Assign(Source): a deep copy of every field, sub-group
// and list, which for these value types is the copy assignment itself.
template <class T>
struct Copiavel {
  void Assign(const T& source) {
    if (&source != static_cast<const T*>(this)) static_cast<T&>(*this) = source;
  }
};

// An owning list of one item class: New and Add append a fresh item, Items raises
// for an index outside 0 .. Count - 1, replacing an item frees the old one, Clear
// frees every item, and copying (or Assign) clears the list and appends a copy of
// each source item. Items stay where they are while the list grows, so a pointer
// that New returned remains valid until the item is removed.
template <class T>
class Colecao : public base::OwningList<T> {
 public:
  Colecao() = default;
  Colecao(const Colecao& source) : base::OwningList<T>() { CopiarItens(source); }
  Colecao(Colecao&&) noexcept = default;
  Colecao& operator=(const Colecao& source) {
    if (&source != this) {
      this->Clear();
      CopiarItens(source);
    }
    return *this;
  }
  Colecao& operator=(Colecao&&) noexcept = default;

  void Assign(const Colecao& source) { *this = source; }

  // The item at index (Items raises outside the list).
  T& operator[](int index) const { return *this->Items(index); }
  using base::OwningList<T>::SetItems;
  // Replaces the item at index by a copy of the given one.
  void SetItems(int index, const T& item) { base::OwningList<T>::SetItems(index, std::make_unique<T>(item)); }

 private:
  void CopiarItens(const Colecao& source) {
    for (const auto& item : source) this->Add(std::make_unique<T>(*item));
  }
};

// A member whose copy goes through the type's own Assign, for the records of other
// layers (the protocol record) that choose what a copy takes.
template <class T>
class CopiadoPorAssign : public T {
 public:
  CopiadoPorAssign() = default;
  CopiadoPorAssign(const CopiadoPorAssign& source) : T() { this->Assign(source); }
  CopiadoPorAssign& operator=(const CopiadoPorAssign& source) {
    this->Assign(source);
    return *this;
  }
};

}  // namespace nfe_classes
