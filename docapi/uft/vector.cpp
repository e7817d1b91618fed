/*
 * Keeps a vector's items in a raw array apart from its struct block, and supplies the descriptor
 * functions that destroy, copy and print it. Slots below the count hold live values and slots past
 * it are raw memory, so new items are constructed in place and existing ones move as plain words.
 * Growth goes through reserve and moveItems, which replace the array but leave the VectorData
 * where it is. Vectors and sets share all of this and differ only in their descriptor.
 */
#include "docapi/uft/vector.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

// The memory comes back unconstructed. A byte size too large for size_t ends in std::bad_alloc,
// not in a short array.
Value* allocateItems(std::size_t capacity) {
  return static_cast<Value*>(
      Runtime::current().allocateRaw(detail::arraySize(capacity, sizeof(Value))));
}

void freeItems(VectorData& vector) {
  // The runtime is told the size as well, so capacity must still be the one the array was
  // allocated with. Items are null in zeroed data whose copy never got its array.
  if (vector.items) Runtime::current().freeRaw(vector.capacity * sizeof(Value), vector.items);
  vector.items = nullptr;
}

// Moves the items to a new array of the capacity; words move without
// recounting.
void moveItems(VectorData& vector, std::size_t capacity) {
  // Allocated before anything is touched: if this throws, the vector keeps its old array.
  Value* items = allocateItems(capacity);
  if (vector.count) std::memcpy(static_cast<void*>(items), vector.items, vector.count * sizeof(Value));
  freeItems(vector);
  vector.items = items;
  vector.capacity = capacity;
}

void destroyVector(const StructDescriptor&, void* data) {
  auto& vector = *static_cast<VectorData*>(data);
  for (std::size_t i = 0; i < vector.count; ++i) vector.items[i].release();
  freeItems(vector);
}

void copyVector(const StructDescriptor&, void* destination, const void* source) {
  const auto& from = *static_cast<const VectorData*>(source);
  auto& to = *static_cast<VectorData*>(destination);
  // Spare room is not copied: 3 items in a capacity of 10 give a clone of capacity 3. An empty
  // vector still gets one slot.
  const std::size_t capacity = std::max<std::size_t>(from.count, 1);
  to.items = allocateItems(capacity);
  to.capacity = capacity;
  for (std::size_t i = 0; i < from.count; ++i) new (&to.items[i]) Value(from.items[i]);
  // Set last, so destroy never walks slots that have not been constructed.
  to.count = from.count;
}

String vectorToString(const StructDescriptor&, const void* data) {
  const auto& vector = *static_cast<const VectorData*>(data);
  StringBuffer text(64);
  text.append('[');
  for (std::size_t i = 0; i < vector.count; ++i) {
    if (i) text.append(',');
    // Nested vectors recurse through their own descriptor, giving forms such as [1,null,[a]];
    // strings appear without quotes.
    text.append(vector.items[i].toString());
  }
  text.append(']');
  return text.toString();
}

Vector createWith(const StructDescriptor& descriptor, std::size_t count, std::size_t capacity) {
  // Room for the count wins over a smaller request: count 3 with capacity 1 allocates 3 slots.
  capacity = std::max<std::size_t>({capacity, count, 1});
  Value* items = allocateItems(capacity);
  Vector vector;
  VectorData* data;
  try {
    data = static_cast<VectorData*>(vector.newStruct(descriptor));
  } catch (...) {
    // No vector owns the array yet, so it has to be freed by hand here.
    Runtime::current().freeRaw(capacity * sizeof(Value), items);
    throw;
  }
  for (std::size_t i = 0; i < count; ++i) new (&items[i]) Value();
  *data = VectorData{items, count, capacity};
  return vector;
}

}  // namespace

const StructDescriptor types::kVector = {sizeof(VectorData), "Vector", destroyVector, copyVector,
                                         vectorToString,     nullptr,  nullptr,       nullptr,
                                         nullptr};
// Types are told apart by descriptor address, so fromValue turns a set away although its layout is
// the same.
const StructDescriptor types::kSet = {sizeof(VectorData), "Set",   destroyVector, copyVector,
                                      vectorToString,     nullptr, nullptr,       nullptr,
                                      nullptr};

Vector Vector::create(std::size_t count, std::size_t capacity) {
  return createWith(types::kVector, count, capacity);
}

Vector Vector::createSet(std::size_t count, std::size_t capacity) {
  return createWith(types::kSet, count, capacity);
}

bool Vector::fromValue(const Value& value, Vector& out) {
  if (!value.isStruct(types::kVector)) return false;
  static_cast<Value&>(out) = value;
  return true;
}

void Vector::reserve(std::size_t capacity) {
  VectorData& vector = data();
  if (capacity == vector.capacity) return;
  // This can shrink too: with 5 items in a capacity of 10, asking for 2 leaves 5.
  moveItems(vector, std::max(capacity, vector.count));
}

void Vector::append(const Value& value) {
  VectorData& vector = data();
  // Retained first: the value may be one of the items.
  Value item = value;
  // A capacity of 4 grows to 10. The added 2 lets even a capacity of 0 grow. The vector reference
  // stays valid, as only the items array is replaced.
  if (vector.count == vector.capacity)
    reserve(detail::allocationSize(detail::arraySize(vector.capacity, 2), 2));
  // Constructed, not assigned: assignment would first try to release whatever bits the raw slot
  // holds.
  new (&vector.items[vector.count]) Value(std::move(item));
  ++vector.count;
}

void Vector::appendAll(const Vector& other) {
  // A copy of the other's items' words holder: other may be this vector.
  const Vector source = other;
  VectorData& vector = data();
  const std::size_t n = source.data().count;
  if (vector.capacity < vector.count + n)
    reserve(detail::allocationSize(n, detail::arraySize(vector.capacity, 2)));
  // The items pointer is read afresh on each pass, so appending a vector to itself works after its
  // array has moved. With 3 items and capacity 4, the array grows to 3 + 8 = 11 and items 0 to 2
  // are copied to 3 to 5.
  for (std::size_t i = 0; i < n; ++i) new (&vector.items[vector.count + i]) Value(source.data().items[i]);
  vector.count += n;
}

void Vector::insert(std::size_t index, const Value& value) {
  VectorData& vector = data();
  assert(index <= vector.count);
  Value item = value;
  if (vector.count == vector.capacity)
    reserve(detail::allocationSize(detail::arraySize(vector.capacity, 2), 2));
  std::memmove(static_cast<void*>(vector.items + index + 1), vector.items + index,
               (vector.count - index) * sizeof(Value));
  // After the shift this slot still has the bits of the item now at index + 1. Constructing over
  // them drops no count, which is right because that item was only moved.
  new (&vector.items[index]) Value(std::move(item));
  ++vector.count;
}

void Vector::remove(std::size_t index) {
  VectorData& vector = data();
  assert(index < vector.count);
  // Held until the method returns, so the item is released only after the gap is closed and the
  // count lowered. Removing index 1 of 3 shifts one word; the stale copy in the last slot lies
  // past the count and is never released.
  Value gone = std::move(vector.items[index]);
  std::memmove(static_cast<void*>(vector.items + index), vector.items + index + 1,
               (vector.count - index - 1) * sizeof(Value));
  --vector.count;
}

void Vector::resize(std::size_t n) {
  VectorData& vector = data();
  if (n < vector.count) {
    // Released from the end; the count drops first so a release that
    // reaches this vector again sees a consistent one.
    while (vector.count > n) {
      Value gone = std::move(vector.items[vector.count - 1]);
      --vector.count;
    }
    return;
  }
  // From capacity 4, a resize to 6 reserves 8 and a resize to 20 reserves exactly 20.
  if (n > vector.capacity) reserve(std::max(detail::arraySize(vector.capacity, 2), n));
  for (std::size_t i = vector.count; i < n; ++i) new (&vector.items[i]) Value();
  vector.count = n;
}

}  // namespace uft
