// The host's array classes (MObjectArray, MPlugArray, MCallbackIdArray, ...) share one shape:
// length, indexing, append, remove, clear.
#pragma once

#include <utility>
#include <vector>

namespace kinolyt::maya {

template <class T>
class ObjectArray {
 public:
  ObjectArray() = default;
  ObjectArray(unsigned int count, const T& initial) : items_(count, initial) {}

  unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
  // Indexing does not check bounds, unlike remove, which returns false and changes nothing for an
  // index at or past length.
  T& operator[](unsigned int i) { return items_[i]; }
  const T& operator[](unsigned int i) const { return items_[i]; }
  void append(const T& item) { items_.push_back(item); }
  bool remove(unsigned int index) {
    if (index >= items_.size()) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  // Growing appends default-constructed items; shrinking drops items from the end.
  void setLength(unsigned int length) { items_.resize(length); }
  void clear() { items_.clear(); }

  // Direct access to the underlying vector for code that needs the standard container interface.
  std::vector<T>& items() { return items_; }
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
};

}  // namespace kinolyt::maya
