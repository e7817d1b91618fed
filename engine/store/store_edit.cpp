// The store's side of editing: new numbered and free-standing objects, the
// pins that keep objects holding in-memory objects loaded, and forgetting
// (or setting aside, until the new edit stands) what undone edits wrote
// when a new edit takes their versions.
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <vector>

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
  DiscardVersions(version, std::numeric_limits<std::uint64_t>::max());
}

void Store::SetAsideVersionsFrom(std::uint64_t version) {
  if (set_aside_from_) throw std::logic_error("versions already set aside");
  if (version >= kSetAsideBase) throw std::invalid_argument("version past the set-aside range");
  RenumberVersions(version, kSetAsideBase + version);
  set_aside_from_ = version;
}

void Store::RestoreVersionsSetAside() {
  if (!set_aside_from_) return;
  const std::uint64_t version = *set_aside_from_;
  DiscardVersions(version, kSetAsideBase);
  RenumberVersions(kSetAsideBase + version, version);
  set_aside_from_.reset();
}

void Store::DiscardVersionsSetAside() {
  if (!set_aside_from_) return;
  DiscardVersions(kSetAsideBase, std::numeric_limits<std::uint64_t>::max());
  set_aside_from_.reset();
}

void Store::DiscardVersions(std::uint64_t first, std::uint64_t last) {
  // The records hold their objects while their nodes are pruned.
  const std::vector<ChangeLog::Change> changes = change_log_.Discard(first, last);
  for (const ChangeLog::Change& change : changes) {
    ObjectImpl* node = change.node;
    if (ObjectList* list = node->list()) list->DropElementListsFrom(first);
    node->DropVersions(first, last);
    // Stream data and identity records are kept beside the value nodes, in
    // the containers the values still held name.
    node->ForEachValue([&](const ObjectValue* value) {
      if (value->IsContainer()) value->container->DropVersions(first, last);
    });
  }
}

void Store::RenumberVersions(std::uint64_t from, std::uint64_t to) {
  const std::vector<ChangeLog::Change> changes = change_log_.Renumber(from, to);
  // A node logged in several versions moves once.
  std::unordered_set<ObjectImpl*> nodes;
  std::unordered_set<ContainerImpl*> containers;
  for (const ChangeLog::Change& change : changes) {
    ObjectImpl* node = change.node;
    if (!nodes.insert(node).second) continue;
    // Element lists are built again on demand, under whichever version.
    if (ObjectList* list = node->list()) list->DropElementListsFrom(std::min(from, to));
    node->RenumberVersions(from, to);
    node->ForEachValue([&](const ObjectValue* value) {
      if (value->IsContainer() && containers.insert(value->container).second)
        value->container->RenumberVersions(from, to);
    });
  }
}

}  // namespace morvane::pdf::store
