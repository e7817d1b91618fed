// The dictionary setters of the write API. A key is looked up once,
// references resolved: a value that is not null is edited in place (in the
// referenced object when the key holds a reference); a key whose value is
// null gets the new value in place of its null, or goes in at the end with
// it. Stream data set here are held in memory per version.
#include <cstring>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

ObjectValue* NewContainerRecord(const Object& owner_handle, bool is_dictionary) {
  mvk::transient_heap& arena = owner_handle.Arena();
  ObjectValue* record =
      ObjectValue::New(arena, is_dictionary ? ObjectKind::kDictionary : ObjectKind::kArray);
  record->container = ContainerImpl::NewInMemory(arena, owner_handle.indirect_object());
  return record;
}

}  // namespace

Object Dictionary::PlaceValue(std::string_view key, const ObjectValue* record) const {
  ObjectImpl* entry = ContainerImpl::FindValueNode(GetValue(), key);
  if (entry == NullVersioner::Node()) {
    ObjectList& elements = payload().elements();
    elements.AppendByteString(ByteStringData::Copy(elements.arena(), key), true);
    entry = elements.AppendValue(record);
  } else {
    // An explicit null, or a reference to nothing: look-up finds the first
    // entry, so a second one appended after it would never be read.
    entry->InstallValue(record);
  }
  return Object(ObjectImplPtr::FromSiblingNode(*this, entry), context());
}

void Dictionary::SetInteger64(std::string_view key, std::int64_t value) const {
  Object current = Get(key);
  if (!current.IsNull()) {
    current.ReplaceInteger64(value);
    return;
  }
  mvk::transient_heap& arena = Arena();
  ObjectValue* record = ObjectValue::New(arena, ObjectKind::kInteger64);
  record->integer64 = NewInteger64Cell(arena, value);
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::SetReal(std::string_view key, double value) const {
  Object current = Get(key);
  if (!current.IsNull()) {
    current.ReplaceReal(value);
    return;
  }
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReal);
  record->real = value;
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::SetBoolean(std::string_view key, bool value) const {
  Object current = Get(key);
  if (!current.IsNull()) {
    current.ReplaceBoolean(value);
    return;
  }
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kBoolean);
  record->boolean = value ? 1 : 0;
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::SetName(std::string_view key, const char* name) const {
  if (!name) throw mvk::corrupt_data();
  Object current = Get(key);
  if (!current.IsNull()) {
    current.ReplaceName(name);
    return;
  }
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kName);
  record->bytes = ByteStringData::Copy(Arena(), name);
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::SetString(std::string_view key, const void* bytes, std::size_t length) const {
  if (!bytes && length != 0) throw mvk::corrupt_data();
  Object current = Get(key);
  if (!current.IsNull()) {
    current.ReplaceString(bytes, length);
    return;
  }
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kString);
  record->bytes = ByteStringData::Copy(
      Arena(), std::string_view(static_cast<const char*>(bytes), bytes ? length : 0));
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::SetReference(std::string_view key, ObjectReference reference) const {
  Object current = GetUnresolved(key);
  if (current.node() != NullVersioner::Node()) {
    current.ReplaceWithReference(reference);  // the entry is this dictionary's own
    return;
  }
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReference);
  record->reference = NewReferenceCell(Arena(), reference);
  PlaceValue(key, record);
  MarkModified();
}

void Dictionary::Remove(std::string_view key) const {
  ObjectList& list = payload().elements();
  const ObjectList::ElementList& elements = list.GetElements();
  const std::size_t count = elements.size();
  // The walk of key look-up, with the same faults.
  for (std::size_t i = 0; i < count; i += 2) {
    const ObjectValue* name = elements[i]->GetCurrentValue();
    if (name->kind != ObjectKind::kName) throw mvk::corrupt_data();
    if (name->bytes->view() != key) continue;
    if (i + 1 == count) throw mvk::corrupt_data();
    list.Remove(i, 2);
    MarkModified();
    return;
  }
  if (count % 2 != 0) throw mvk::corrupt_data();
  MarkModified();
}

Dictionary Dictionary::GetOrCreateDictionary(std::string_view key) const {
  Object current = Get(key);
  Dictionary result = current.IsNull()
                          ? Dictionary(PlaceValue(key, NewContainerRecord(*this, true)))
                          : current.AsDictionary();
  MarkModified();
  return result;
}

Array Dictionary::GetOrCreateArray(std::string_view key) const {
  Object current = Get(key);
  Array result = current.IsNull() ? Array(PlaceValue(key, NewContainerRecord(*this, false)))
                                  : current.AsArray();
  MarkModified();
  return result;
}

void Dictionary::SetStreamData(const void* bytes, std::size_t length) const {
  if (!bytes && length != 0) throw mvk::corrupt_data();
  const auto byte_count = static_cast<std::int32_t>(mvk::checked_size_to_int(length));
  ContainerImpl& container = payload();
  IndirectObject* object = indirect_object();
  Store* store = object->store();
  // Objects that are not versioned keep everything under version 0.
  const std::uint64_t version = object->outside_cache() ? 0 : object->CurrentVersion();

  // Everything that can fail to allocate comes before the first change.
  mvk::transient_heap& arena = Arena();
  auto* copy = static_cast<std::uint8_t*>(arena.allocate_bytes(length == 0 ? 1 : length));
  if (length != 0) std::memcpy(copy, bytes, length);
  auto* data = arena.create<mvk::unowned_memory_data_store>(copy, length);

  const std::int64_t serial = store ? store->NextSerial() : 0;
  container.SetIdentity(version, {static_cast<std::uint64_t>(serial), -1});
  container.SetReplacedData(version, data);

  // Length counts the new bytes, directly: an indirect Length would change
  // the object it names, which may be shared.
  if (GetUnresolved("Length").GetKind() != ObjectKind::kInteger) Remove("Length");
  SetInteger("Length", byte_count);
  MarkModified();
  // The data go around the value nodes, so their change is logged here.
  if (store && !object->outside_cache() && !object->no_log())
    store->GetChangeLog().Record(version, node_, owner_);
}

}  // namespace morvane::pdf::store
