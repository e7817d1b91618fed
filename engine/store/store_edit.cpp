// The store's side of editing: new numbered and free-standing objects, the
// pins that keep objects holding in-memory objects loaded, and forgetting
// what undone edits wrote when a new edit takes their versions.
#include <limits>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

std::int32_t Store::NewObjectNumber() {
  for (;;) {
    if (highest_object_number_ == std::numeric_limits<std::int32_t>::max())
      mvk::throw_overflow_error();
    const std::int32_t number = ++highest_object_number_;
    if (!IsNumberInUse(number)) return number;
  }
}

bool Store::IsNumberInUse(std::int32_t number) {
  // The trailer's Size may understate the file: a number is new only when
  // neither the cache nor the file has an object under it.
  if (object_cache_.Find(number, false)) return true;
  try {
    return GetIndirectObject({number, 0}, false)->store() != nullptr;
  } catch (const mvk::corrupt_data&) {
    // A damaged object cannot be read anyway: the new one takes its place
    // (and a file damaged throughout cannot hold up the numbering).
    return false;
  }
}

ObjectReference Store::AddNewDictionaryObject() {
  mvk::check_stack_depth();
  const ObjectReference reference{NewObjectNumber(), 0};
  CreateIndirectObject(reference, ObjectKind::kDictionary);
  return reference;
}

std::int32_t Store::NewStreamObject() {
  mvk::check_stack_depth();
  const ObjectReference reference{NewObjectNumber(), 0};
  Object::FromIndirectObject(this, CreateIndirectObject(reference, ObjectKind::kDictionary))
      .AsDictionary()
      .SetStreamData(nullptr, 0);
  return reference.number;
}

Object Store::NewIndirectObject(const Object& value) {
  return ObjectCopier::CopyToFreeStanding(*this, value);
}

Dictionary Store::NewUncachedDictionary() {
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(this, {});
  object->set_outside_cache(true);
  object->top_level().AppendContainer(ContainerImpl::NewInMemory(object->arena(), object.get()),
                                      true);
  return Object::FromIndirectObject(this, object).AsDictionary();
}

void Store::Pin(const std::shared_ptr<IndirectObject>& object) {
  if (!object || object->outside_cache()) return;
  auto& [pinned, count] = pins_[object->number()];
  pinned = object;
  ++count;
}

void Store::ReleasePin(const IndirectObject& object) {
  if (object.outside_cache()) return;
  auto it = pins_.find(object.number());
  if (it == pins_.end()) return;
  if (--it->second.second == 0) pins_.erase(it);
}

std::size_t Store::PinCount(std::int32_t number) const {
  auto it = pins_.find(number);
  return it == pins_.end() ? 0 : it->second.second;
}

void Store::DiscardVersionsFrom(std::uint64_t version) {
  // The records hold their objects while their nodes are pruned.
  const std::vector<ChangeLog::Change> changes = change_log_.DiscardFrom(version);
  for (const ChangeLog::Change& change : changes) {
    ObjectImpl* node = change.node;
    if (ObjectList* list = node->list()) list->DropElementListsFrom(version);
    node->DropVersionsFrom(version);
    if (node->VersionCount() == 0) continue;
    const ObjectValue* oldest = node->FindVersionedValue(node->FirstVersion());
    // Stream data and identity records are kept beside the value nodes.
    if (oldest->IsContainer()) oldest->container->DropVersionsFrom(version);
  }
}

}  // namespace morvane::pdf::store
