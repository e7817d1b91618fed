// Array: a handle whose value is known to be an array, with indexed getters
// (an index at or past the element count is mvk::corrupt_data), iteration in
// element order, and the readers of rectangles and matrices written as
// arrays of numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"

namespace morvane::pdf::store {

class Dictionary;

class Array : public Object {
 public:
  class iterator;

  // An invalid handle.
  Array() = default;

  // The element count in the current version.
  std::size_t size() const;

  // Element i, reference resolved; an in-memory object gives its value.
  Object Get(std::size_t index) const;
  // Element i as stored.
  Object GetUnresolved(std::size_t index) const;
  std::int32_t GetInteger(std::size_t index) const;
  // An integer or a real.
  double GetNumber(std::size_t index) const;
  Object GetName(std::size_t index) const;
  Object GetString(std::size_t index) const;
  Dictionary GetDictionary(std::size_t index) const;
  Array GetArray(std::size_t index) const;

  // Iterators see the element list of the version current when they were
  // made; a change of the array in that version invalidates them.
  iterator begin() const;
  iterator end() const;
  iterator cbegin() const;
  iterator cend() const;

 private:
  friend class Object;
  explicit Array(const Object& handle) : Object(handle) {}
  const ObjectList::ElementList& Elements() const;
  ObjectImpl* ElementNode(std::size_t index) const;
};

class Array::iterator {
 public:
  iterator() = default;
  iterator(Array owner, const ObjectList::ElementList* elements, std::size_t index)
      : owner_(std::move(owner)), elements_(elements), index_(index) {}

  // The element, reference resolved.
  Object operator*() const;
  Object GetUnresolved() const;
  iterator& operator++() {
    ++index_;
    return *this;
  }
  iterator operator+(std::size_t n) const { return iterator(owner_, elements_, index_ + n); }
  bool operator==(const iterator& other) const {
    return elements_ == other.elements_ && index_ == other.index_;
  }

 private:
  Array owner_;
  const ObjectList::ElementList* elements_ = nullptr;
  std::size_t index_ = 0;
};

inline Array::iterator Array::cbegin() const { return begin(); }
inline Array::iterator Array::cend() const { return end(); }

// {min x, min y, |x1 - x0|, |y1 - y0|} from the first four numbers; fewer
// than four elements, or one that is not an integer or real, is
// mvk::corrupt_data. Later elements are ignored.
Rectangle RectangleFromArray(const Array& array);
// [a b c d e f] from the first six numbers; fewer is mvk::corrupt_data.
Matrix MatrixFromArray(const Array& array);

}  // namespace morvane::pdf::store
