/*
 * Reads numbers out of a tagged value, and makes values and their separate cells in an arena. The
 * readers test the kind before they touch the payload, and a mismatch is mvk::corrupt_data.
 */
#include "engine/store/object_value.h"

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::store {

std::int32_t ObjectValue::GetInteger() const {
  if (kind != ObjectKind::kInteger) throw mvk::corrupt_data();
  return integer;
}

std::int64_t ObjectValue::GetInteger64() const {
  if (kind == ObjectKind::kInteger) return integer;
  if (kind == ObjectKind::kInteger64) return *integer64;
  throw mvk::corrupt_data();
}

// An Int64 is refused rather than rounded; a 32-bit integer always converts to a double exactly.
double ObjectValue::GetNumber() const {
  if (kind == ObjectKind::kInteger) return integer;
  if (kind == ObjectKind::kReal) return real;
  throw mvk::corrupt_data();
}

// Sets the kind alone: the caller must fill in the matching payload before a reader uses the
// value.
ObjectValue* ObjectValue::New(mvk::transient_heap& arena, ObjectKind kind) {
  auto* value = new (arena.allocate(sizeof(ObjectValue), alignof(ObjectValue))) ObjectValue;
  value->kind = kind;
  return value;
}

std::int64_t* NewInteger64Cell(mvk::transient_heap& arena, std::int64_t value) {
  return new (arena.allocate(sizeof(std::int64_t), alignof(std::int64_t))) std::int64_t(value);
}

ObjectReference* NewReferenceCell(mvk::transient_heap& arena, ObjectReference reference) {
  return new (arena.allocate(sizeof(ObjectReference), alignof(ObjectReference)))
      ObjectReference(reference);
}

// A shared_ptr has a destructor to run, unlike the integer and reference cells, so it is made
// through the arena's create, not by placement new.
std::shared_ptr<IndirectObject>* NewInMemoryObjectCell(mvk::transient_heap& arena,
                                                       std::shared_ptr<IndirectObject> object) {
  return arena.create<std::shared_ptr<IndirectObject>>(std::move(object));
}

}  // namespace morvane::pdf::store
