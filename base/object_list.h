#pragma once
// Owning list with the rules of the document model's collections: New/Add append
// a fresh item, Items raises for an index outside 0 .. Count - 1, replacing an item
// frees the old one, Clear frees everything, Assign deep-copies item by item.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"

namespace base {

template <typename T>
class OwningList {
 public:
  OwningList() = default;
  OwningList(const OwningList&) = delete;
  OwningList& operator=(const OwningList&) = delete;
  OwningList(OwningList&&) noexcept = default;
  OwningList& operator=(OwningList&&) noexcept = default;
  virtual ~OwningList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }

  T* New() {
    items_.push_back(std::make_unique<T>());
    return items_.back().get();
  }
  T* Add() { return New(); }

  // Takes ownership of an item made elsewhere.
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }

  T* Insert(int index, std::unique_ptr<T> item) {
    if (index < 0 || index > Count()) ThrowIndex(index);
    auto it = items_.insert(items_.begin() + index, std::move(item));
    return it->get();
  }

  T* Items(int index) const {
    Check(index);
    return items_[static_cast<std::size_t>(index)].get();
  }
  T* operator[](int index) const { return Items(index); }

  // Replaces the item at index; the item it held is freed.
  void SetItems(int index, std::unique_ptr<T> item) {
    Check(index);
    items_[static_cast<std::size_t>(index)] = std::move(item);
  }

  // Hands the item over to the caller and removes it from the list.
  std::unique_ptr<T> Extract(int index) {
    Check(index);
    auto item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }

  void Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
  }

  void Clear() { items_.clear(); }

  // Clears the list and appends one new item per source item, copied with the
  // item's own Assign.
  void Assign(const OwningList& source) {
    if (&source == this) return;
    Clear();
    for (const auto& item : source.items_) New()->Assign(*item);
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) ThrowIndex(index);
  }
  [[noreturn]] static void ThrowIndex(int index) {
    throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(index));
  }

  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace base
