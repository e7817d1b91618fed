// The array setters of the write API: append at the end, insert before an
// element, or edit an element in place (in the referenced object when the
// element is a reference), each for the current version.
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

// The same kind check as Elements(), but the list comes back mutable, for insertions and removals.
ObjectList& Array::List() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kArray) throw mvk::corrupt_data();
  return value.container->elements();
}

// With three elements, index 3 adds whatever insert says, index 1 adds only with insert set, and
// index 4 throws. The setters ask before they build a record, so a bad index changes and marks
// nothing.
bool Array::Adds(std::size_t index, bool insert) const {
  const std::size_t count = size();
  if (index > count) throw mvk::corrupt_data();
  return index == count || insert;
}

Object Array::Add(std::size_t index, const ObjectValue* record) const {
  ObjectImpl* node = List().InsertBefore(index, record);
  // Marked after the insertion, so one that throws leaves the object unmarked.
  MarkModified();
  return Object(ObjectImplPtr::FromSiblingNode(*this, node), context());
}

void Array::SetInteger(std::size_t index, std::int32_t value, bool insert) const {
  // Get follows a reference: for an element 2 0 R the edit lands in object 2, and this array is
  // neither changed nor marked.
  if (!Adds(index, insert)) return Get(index).ReplaceInteger(value);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kInteger);
  record->integer = value;
  Add(index, record);
}

void Array::SetName(std::size_t index, const char* name, bool insert) const {
  if (!name) throw mvk::corrupt_data();
  if (!Adds(index, insert)) return Get(index).ReplaceName(name);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kName);
  record->bytes = ByteStringData::Copy(Arena(), name);
  Add(index, record);
}

void Array::SetString(std::size_t index, const void* bytes, std::size_t length, bool insert) const {
  // Null bytes with length 0 pass and give an empty string.
  if (!bytes && length != 0) throw mvk::corrupt_data();
  if (!Adds(index, insert)) return Get(index).ReplaceString(bytes, length);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kString);
  record->bytes = ByteStringData::Copy(
      Arena(), std::string_view(static_cast<const char*>(bytes), bytes ? length : 0));
  Add(index, record);
}

void Array::SetReal(std::size_t index, double value) const {
  // An integer element may become a real, so [1 2] can turn into [0.5 2]; a name there is refused.
  if (!Adds(index, false)) return Get(index).ReplaceReal(value);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReal);
  record->real = value;
  Add(index, record);
}

void Array::SetReference(std::size_t index, ObjectReference reference, bool insert) const {
  // GetUnresolved, not Get: the element itself must change, where Get would carry the edit into
  // the object it refers to.
  if (!Adds(index, insert)) return GetUnresolved(index).ReplaceWithReference(reference);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReference);
  record->reference = NewReferenceCell(Arena(), reference);
  Add(index, record);
}

Array Array::InsertNewArray(std::size_t index) const {
  // Called for its bounds check alone; with insert set the answer is true for every index it
  // accepts.
  Adds(index, true);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kArray);
  // The new container gets this array's indirect object, since it is nested in that object and has
  // no number of its own.
  record->container = ContainerImpl::NewInMemory(Arena(), indirect_object());
  return Array(Add(index, record));
}

Dictionary Array::InsertNewDictionary(std::size_t index) const {
  Adds(index, true);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kDictionary);
  record->container = ContainerImpl::NewInMemory(Arena(), indirect_object());
  return Dictionary(Add(index, record));
}

void Array::Remove(std::size_t index) const {
  // Read before the removal, because afterwards the index names the next element or none. It also
  // throws for an index at or past the end while the array is still untouched.
  const bool in_memory = GetUnresolved(index).GetKind() == ObjectKind::kInMemoryObject;
  List().Remove(index, 1);
  IndirectObject* object = indirect_object();
  if (in_memory && object->store()) object->store()->ReleasePin(*object);
  // Marked in every case: the file writer must write the shorter array.
  MarkModified();
}

}  // namespace morvane::pdf::store
