// uft::Dict: the runtime's map from value to value (struct type "Dict").
// Keys compare by their word, so keys are small integers or atoms, never
// plain strings that merely hold equal text.
//
// Up to 20 entries the pairs sit in one array sorted by key and searched by
// bisection (capacities 1, 2, 4, 8, 16 for a dictionary made for one); the
// insert that would need more room turns the dictionary into an
// open-addressing hash table of at least 16 slots (a power of two), probed
// with an odd step. A hash table is rebuilt when an insert would fill more
// than three quarters of its slots counting removed ones (hash fill): to
// twice the size when at least a quarter of the slots are live, else to the
// same size. Like every struct, a dictionary several threads can reach is
// read-only; writers call makeUnique first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docapi/uft/value.h"

namespace uft {

struct DictEntry {
  Value key;
  Value value;
};

// The data of a "Dict" (32 bytes).
struct DictStruct {
  enum Mode { kLookUp = 0, kInsert = 1, kRemove = 2 };

  DictEntry* entries;
  std::size_t count;     // live pairs
  std::size_t capacity;  // pairs allocated
  // 0 while the pairs are a sorted array; in hash mode 1 + the slots ever
  // filled since the last rebuild.
  std::size_t hashFill;

  // kLookUp: the value stored under the key, or null. kInsert: the same,
  // inserting the key with a null value (for the caller to assign) when
  // absent. kRemove: removes the pair; null.
  Value* findSlot(const Value& key, Mode mode);
  // Room for n pairs: a sorted array while n <= 20 (and not forced), else a
  // hash table of max(n, 2 * count) slots raised to a power of two, at
  // least 16.
  void reserve(std::size_t n, bool force);
  // Releases every pair; the mode stays.
  void clear();
  // Iteration: start with 0; each call answers the next index and the pair
  // there, 0 at the end. Hash mode walks the slots in table order.
  std::size_t next(std::size_t index, const Value** key, Value** value) const;

  bool isHashed() const { return hashFill != 0; }

 private:
  Value* findInArray(const Value& key, Mode mode);
  Value* findInTable(const Value& key, Mode mode);
};
static_assert(sizeof(DictStruct) == 32);

class Dict : public Value {
 public:
  Dict() = default;
  // An empty dictionary (array mode) with room for max(n, 1) pairs.
  static Dict create(std::size_t n = 1);
  // The value itself when it is a "Dict", else null.
  static Dict fromValue(const Value& value);

  // The value under the key, or a shared null when absent (nothing is
  // inserted).
  const Value& get(const Value& key) const;
  void set(const Value& key, const Value& value);
  // Whether the key was present.
  bool remove(const Value& key);
  std::size_t count() const { return data().count; }

  DictStruct& data() const { return *static_cast<DictStruct*>(structData()); }
};

}  // namespace uft
