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

  // The setters, at index i of an array of n elements: i > n is
  // mvk::corrupt_data; i = n appends; i < n inserts before element i when
  // insert is set, else edits element i (references resolved, an in-memory
  // object reached through) by the kind rules of the dictionary setters.
  // Each writes for the current version and marks the object it changed.
  void SetInteger(std::size_t index, std::int32_t value, bool insert) const;
  // A null name is mvk::corrupt_data before anything happens.
  void SetName(std::size_t index, const char* name, bool insert) const;
  // Null bytes with a non-zero length are mvk::corrupt_data.
  void SetString(std::size_t index, const void* bytes, std::size_t length, bool insert) const;
  // Appends or edits: there is no insert form.
  void SetReal(std::size_t index, double value) const;
  // An edit takes the element as stored, of any kind.
  void SetReference(std::size_t index, ObjectReference reference, bool insert) const;
  // A new empty array (dictionary) before element i, at the end when i = n.
  Array InsertNewArray(std::size_t index) const;
  Dictionary InsertNewDictionary(std::size_t index) const;
  // Removes element i (i < n, else mvk::corrupt_data) from the current
  // version on. An in-memory object removed gives up the store's pin on
  // this array's object.
  void Remove(std::size_t index) const;

  // Iterators see the element list of the version current when they were
  // made; a change of the array in that version invalidates them.
  iterator begin() const;
  iterator end() const;
  iterator cbegin() const;
  iterator cend() const;

 private:
  friend class Dictionary;
  friend class Object;
  explicit Array(const Object& handle) : Object(handle) {}
  const ObjectList::ElementList& Elements() const;
  ObjectImpl* ElementNode(std::size_t index) const;
  ObjectList& List() const;
  // Whether a setter at index adds an element (else it edits one); an index
  // past the end is mvk::corrupt_data.
  bool Adds(std::size_t index, bool insert) const;
  // Inserts the record before element index (appends at the end) and
  // answers its handle, marking the array's object.
  Object Add(std::size_t index, const ObjectValue* record) const;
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
