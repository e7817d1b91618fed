// uft::Vector: the runtime's growable array of values (struct type
// "Vector"; "Set" shares its layout and operations). Shared by count like
// every struct: a vector that several threads can reach is read-only, and a
// writer calls makeUnique first.
//
// Growth: append and insert grow a full vector to 2 * capacity + 2 (so a
// vector made for 1 grows to 4, 10, 22, ...); appendAll to other count + 2 *
// capacity; resize to max(2 * capacity, n).
#pragma once

#include <cassert>
#include <cstddef>

#include "docapi/uft/value.h"

namespace uft {

// The data of a "Vector" (24 bytes). Items [0, count) each hold a count.
struct VectorData {
  Value* items;
  std::size_t count;
  std::size_t capacity;
};
static_assert(sizeof(VectorData) == 24);

class Vector : public Value {
 public:
  Vector() = default;
  // count nulls, with room for max(capacity, 1) items.
  static Vector create(std::size_t count = 0, std::size_t capacity = 1);
  // The same as a "Set".
  static Vector createSet(std::size_t count = 0, std::size_t capacity = 1);
  // Stores the value in out when it is a "Vector"; otherwise leaves out as
  // it was. Answers whether it stored.
  static bool fromValue(const Value& value, Vector& out);

  std::size_t length() const { return data().count; }
  std::size_t capacity() const { return data().capacity; }
  // The index must be below the length.
  Value& operator[](std::size_t index) const {
    assert(index < data().count);
    return data().items[index];
  }

  void append(const Value& value);
  void appendAll(const Vector& other);
  // index in [0, length].
  void insert(std::size_t index, const Value& value);
  // index in [0, length).
  void remove(std::size_t index);
  // Shorter: releases the items past n. Longer: fills with null.
  void resize(std::size_t n);
  // Moves the items to an array of exactly that capacity (not below the
  // length).
  void reserve(std::size_t capacity);

  VectorData& data() const { return *static_cast<VectorData*>(structData()); }
};

}  // namespace uft
