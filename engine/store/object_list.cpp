#include "engine/store/object_list.h"

#include <algorithm>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/change_log.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

// Node chunks start small: most containers hold a handful of elements.
constexpr std::size_t kFirstNodeChunk = 4;
constexpr std::size_t kMaxNodeChunk = 256;

}  // namespace

ObjectList::ObjectList(mvk::transient_heap& arena, IndirectObject* owner)
    : arena_(arena),
      nodes_(TransientAllocator{&arena}, kFirstNodeChunk, kMaxNodeChunk),
      owner_(owner) {}

// A list read from the file is listed once it is complete (the parser asks
// for its elements then): growing an element list value by value would cost
// an allocation at every doubling of every container.
bool ObjectList::AppendsUnlisted() const {
  return element_lists_.empty() && order_.empty() && owner_ && owner_->loading();
}

std::uint64_t ObjectList::CurrentVersion() const { return owner_ ? owner_->CurrentVersion() : 0; }

ObjectList::ElementList* ObjectList::FindElementList(std::uint64_t version) {
  for (auto& [v, list] : element_lists_)
    if (v == version) return &list;
  return nullptr;
}

ObjectList::ElementList ObjectList::BuildElementsForVersion(std::uint64_t version) const {
  return BuildElements(version, ElementAllocator<ObjectImpl*>());
}

ObjectList::ElementList ObjectList::BuildElements(std::uint64_t version,
                                                  ElementAllocator<ObjectImpl*> storage) const {
  ElementList elements(storage);
  elements.reserve(nodes_.size());
  if (AppendsUnlisted()) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) elements.push_back(&*it);
    return elements;
  }
  if (!order_.empty()) {
    for (ObjectImpl* node : order_)
      if (node->IsVisibleInVersion(version)) elements.push_back(node);
    return elements;
  }
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (it->IsVisibleInVersion(version)) elements.push_back(&*it);
  }
  return elements;
}

ObjectList::ElementList& ObjectList::GetOrBuildElementList(std::uint64_t version) {
  if (ElementList* found = FindElementList(version)) return *found;
  // The list a loading object's parse asks for goes in its arena.
  ElementList built = BuildElements(
      version, ElementAllocator<ObjectImpl*>(AppendsUnlisted() ? &arena_ : nullptr));
  auto position = std::find_if(element_lists_.begin(), element_lists_.end(),
                               [version](const auto& entry) { return entry.first > version; });
  return element_lists_.emplace(position, version, std::move(built))->second;
}

const ObjectList::ElementList& ObjectList::GetElements() {
  return GetOrBuildElementList(CurrentVersion());
}

bool ObjectList::IsSingleVersion() {
  if (!single_version_) return false;
  // The one cached list must be the current version's: an append extends
  // only that list, and a list read under another version would go stale.
  if (element_lists_.empty() ||
      (element_lists_.size() == 1 && element_lists_.front().first == CurrentVersion()))
    return true;
  single_version_ = false;
  return false;
}

void ObjectList::DropElementListsFrom(std::uint64_t version) {
  auto first = std::find_if(element_lists_.begin(), element_lists_.end(),
                            [version](const auto& entry) { return entry.first >= version; });
  element_lists_.erase(first, element_lists_.end());
}

ObjectImpl* ObjectList::AppendValue(const ObjectValue* value) {
  if (AppendsUnlisted()) {
    // No element list to extend or drop: the node's value goes under
    // version 0, unlogged, as every value of an object being loaded.
    ObjectImpl& node = nodes_.Push(this);
    node.InstallLoaded(value);
    return &node;
  }
  const std::uint64_t version = CurrentVersion();
  // In single-version mode the current element list is taken before the
  // node exists, so that a list built now does not already hold it.
  ElementList* elements = IsSingleVersion() ? &GetOrBuildElementList(version) : nullptr;
  ObjectImpl& node = nodes_.Push(this);
  if (!order_.empty()) order_.push_back(&node);
  node.InstallValue(value);
  if (elements) {
    // Looked up again: installing a value may change the cached lists.
    if (ElementList* current = FindElementList(version)) current->push_back(&node);
  } else {
    // From the version the value went under: 0 for objects that are not
    // versioned and for in-memory objects.
    DropElementListsFrom(std::min(version, node.FirstVersion()));
  }
  return &node;
}

ObjectImpl* ObjectList::AppendNull() {
  return AppendValue(ObjectValue::New(arena_, ObjectKind::kNull));
}

ObjectImpl* ObjectList::AppendBoolean(bool value) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kBoolean);
  record->boolean = value ? 1 : 0;
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendInteger(std::int32_t value) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kInteger);
  record->integer = value;
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendReal(double value) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kReal);
  record->real = value;
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendInteger64(std::int64_t value) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kInteger64);
  record->integer64 = NewInteger64Cell(arena_, value);
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendByteString(ByteStringData* data, bool is_name) {
  ObjectValue* record = ObjectValue::New(arena_, is_name ? ObjectKind::kName : ObjectKind::kString);
  record->bytes = data;
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendContainer(ContainerImpl* payload, bool is_dictionary) {
  ObjectValue* record =
      ObjectValue::New(arena_, is_dictionary ? ObjectKind::kDictionary : ObjectKind::kArray);
  record->container = payload;
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendReference(ObjectReference reference) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kReference);
  record->reference = NewReferenceCell(arena_, reference);
  return AppendValue(record);
}

ObjectImpl* ObjectList::AppendInMemoryObject(std::shared_ptr<IndirectObject> object) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kInMemoryObject);
  record->object = NewInMemoryObjectCell(arena_, std::move(object));
  return AppendValue(record);
}

ObjectImpl* ObjectList::InsertBefore(std::size_t index, const ObjectValue* value) {
  const ElementList& elements = GetElements();
  if (index > elements.size()) throw mvk::corrupt_data();
  if (index == elements.size()) return AppendValue(value);
  ObjectImpl* successor = elements[index];
  if (order_.empty()) {
    order_.reserve(nodes_.size() + 1);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) order_.push_back(&*it);
  }
  ObjectImpl& node = nodes_.Push(this);
  order_.insert(std::find(order_.begin(), order_.end(), successor), &node);
  node.InstallValue(value);
  // Rare enough to rebuild every cached list rather than find those that
  // miss the node.
  DropElementListsFrom(0);
  return &node;
}

ObjectImpl* ObjectList::InsertIntegerBefore(std::size_t index, std::int32_t value) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kInteger);
  record->integer = value;
  return InsertBefore(index, record);
}

ObjectImpl* ObjectList::InsertReferenceBefore(std::size_t index, ObjectReference reference) {
  ObjectValue* record = ObjectValue::New(arena_, ObjectKind::kReference);
  record->reference = NewReferenceCell(arena_, reference);
  return InsertBefore(index, record);
}

ObjectImpl* ObjectList::InsertContainerBefore(std::size_t index, ContainerImpl* payload,
                                              bool is_dictionary) {
  ObjectValue* record =
      ObjectValue::New(arena_, is_dictionary ? ObjectKind::kDictionary : ObjectKind::kArray);
  record->container = payload;
  return InsertBefore(index, record);
}

void ObjectList::Remove(std::size_t index, std::size_t count) {
  const ElementList& elements = GetElements();
  if (index > elements.size() || count > elements.size() - index) throw mvk::corrupt_data();
  // Taken first: each removal may drop the list being read.
  ElementList removed(elements.begin() + static_cast<std::ptrdiff_t>(index),
                      elements.begin() + static_cast<std::ptrdiff_t>(index + count));
  for (ObjectImpl* node : removed) node->InstallValue(NullVersioner::Value());
  DropElementListsFrom(0);
}

std::size_t ObjectList::GetElementCount() {
  // Every node of a list being loaded is an element in every version.
  if (AppendsUnlisted()) return nodes_.size();
  return GetElements().size();
}

ObjectImpl* ObjectList::GetLast() {
  if (AppendsUnlisted()) return nodes_.empty() ? nullptr : &nodes_.Top();
  const ElementList& elements = GetElements();
  return elements.empty() ? nullptr : elements.back();
}

ObjectImpl* ObjectList::LastNode() { return nodes_.empty() ? nullptr : &nodes_.Top(); }

void ObjectList::PopLastElement(ObjectImpl* node) {
  // The node was appended by the same parse: it is the last node and the
  // last element of every element list that holds it.
  if (&nodes_.Top() != node) throw mvk::corrupt_data();
  for (auto& [version, elements] : element_lists_)
    if (!elements.empty() && elements.back() == node) elements.pop_back();
  if (!order_.empty()) order_.erase(std::find(order_.begin(), order_.end(), node));
  if (owner_ && owner_->store() && !owner_->loading())
    owner_->store()->GetChangeLog().Forget(owner_, node, node->FirstVersion());
  nodes_.Pop();
}

std::int32_t ObjectList::PopInteger() {
  if (AppendsUnlisted()) {
    // No element list holds the node, and nothing logged it.
    const std::int32_t value = nodes_.Top().GetCurrentValue()->GetInteger();
    nodes_.Pop();
    return value;
  }
  ObjectImpl* node = GetLast();
  if (!node) throw mvk::corrupt_data();
  const std::int32_t value = node->GetCurrentValue()->GetInteger();
  PopLastElement(node);
  return value;
}

std::int64_t ObjectList::PopFileOffset() {
  ObjectImpl* node = GetLast();
  if (!node) throw mvk::corrupt_data();
  const std::int64_t value = node->GetCurrentValue()->GetInteger64();
  if (value < 0) mvk::throw_overflow_error();
  PopLastElement(node);
  return value;
}

}  // namespace morvane::pdf::store
