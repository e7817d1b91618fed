/*
 * Makes handles and reads or marks the values behind them. A handle pairs a node with the shared
 * owner that keeps the node's object alive; where there is no object or value node, the factories
 * fall back to the null node, which carries a store but no owner. The kind-checked accessors go
 * through GetValue and throw before reading a member that belongs to another kind. MarkModified
 * works on the owner, so a change to a nested element marks the whole indirect object.
 */
#include "engine/store/object.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

ObjectImplPtr ObjectImplPtr::FromIndirectObject(Store* store,
                                                const std::shared_ptr<IndirectObject>& object) {
  if (!object) return Null(store);
  ObjectImpl* node = object->GetValueNode();
  if (!node) return Null(store);
  return ObjectImplPtr(node, object, store);
}

ObjectImplPtr ObjectImplPtr::FromSiblingNode(const ObjectImplPtr& handle, ObjectImpl* node) {
  // The owner is dropped for the null node: kept, it would let MarkModified on an absent element
  // mark the container's object and GetObjectReference report the container's number.
  if (node == NullVersioner::Node()) return Null(handle.store_);
  return ObjectImplPtr(node, handle.owner_, handle.store_);
}

ObjectImplPtr ObjectImplPtr::FromNodeResolved(const ObjectImplPtr& handle, ObjectImpl* node) {
  const ObjectValue* value = node->GetCurrentValue();
  // A resolved reference takes its handle from the store, not from the container: for an element
  // 12 0 R the owner becomes that of object 12.
  if (value->kind == ObjectKind::kReference) {
    if (!handle.store_) return Null(nullptr);
    return handle.store_->ResolveReference(*value->reference);
  }
  return FromSiblingNode(handle, node);
}

ObjectImplPtr ObjectImplPtr::Null(Store* store) {
  return ObjectImplPtr(NullVersioner::Node(), nullptr, store);
}

Object::Object() : context_(&GetMorvaneContext()) {}

Object Object::FromIndirectObject(Store* store, const std::shared_ptr<IndirectObject>& object) {
  return Object(ObjectImplPtr::FromIndirectObject(store, object), &GetMorvaneContext());
}

Object Object::FromElement(const ObjectImplPtr& owner_words, ObjectImpl* node, bool resolve,
                           MorvaneContext* context) {
  if (resolve) return Object(ObjectImplPtr::FromNodeResolved(owner_words, node), context);
  return Object(ObjectImplPtr::FromSiblingNode(owner_words, node), context);
}

const ObjectValue& Object::GetValue() const {
  // A handle without a node reads as null, so GetKind and the conversions need no check of their
  // own.
  if (!node_) return *NullVersioner::Value();
  return *node_->GetCurrentValue();
}

bool Object::AsBool() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kBoolean) throw mvk::corrupt_data();
  return value.boolean != 0;
}

ObjectReference Object::GetReference() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kReference) throw mvk::corrupt_data();
  return *value.reference;
}

std::string_view Object::GetBytes() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kName && value.kind != ObjectKind::kString)
    throw mvk::corrupt_data();
  return value.bytes->view();
}

Dictionary Object::AsDictionary() const {
  if (GetKind() != ObjectKind::kDictionary) throw mvk::corrupt_data();
  return Dictionary(*this);
}

Array Object::AsArray() const {
  if (GetKind() != ObjectKind::kArray) throw mvk::corrupt_data();
  return Array(*this);
}

Object Object::AsName() const {
  if (GetKind() != ObjectKind::kName) throw mvk::corrupt_data();
  return *this;
}

Object Object::AsString() const {
  if (GetKind() != ObjectKind::kString) throw mvk::corrupt_data();
  return *this;
}

bool Object::IsIndirect() const {
  IndirectObject* object = indirect_object();
  // Elements share their container's owner, so the node decides: if object 5 is a dictionary
  // holding the integer 1, the dictionary's handle passes and the integer's fails.
  return object && node_ && node_ == object->GetValueNode();
}

Object Object::AsIndirect() const {
  if (!IsIndirect()) throw mvk::corrupt_data();
  return *this;
}

void Object::MarkModified() const {
  IndirectObject* object = indirect_object();
  if (!object || object->outside_cache() || !object->store()) return;
  Store* store = object->store();
  store->NoteWrite();
  // Only an object still as read changes state; one already in another state keeps it, while the
  // store's flag and the change log are updated on every call.
  if (object->state() == IndirectObject::kAsRead) object->set_state(IndirectObject::kModified);
  store->GetChangeLog().Promote(owner_);
}

std::optional<ObjectReference> GetObjectReference(const ObjectImplPtr& handle) {
  if (!handle.indirect_object()) return std::nullopt;
  return handle.indirect_object()->reference();
}

bool IdentityLess(const Object& a, const Object& b) {
  const ObjectValue& first = a.GetValue();
  const ObjectValue& second = b.GetValue();
  if (!first.IsContainer() || !second.IsContainer()) throw mvk::corrupt_data();
  const IdentityRecord x = ObjectImpl::CurrentVersionSlot(*first.container);
  const IdentityRecord y = ObjectImpl::CurrentVersionSlot(*second.container);
  // Positions 900 and 1200 order by position whatever their tags; at the same position, tags 3 and
  // 7 decide. Equal records give false both ways, as a strict ordering needs.
  if (x.position != y.position) return x.position < y.position;
  return x.tag < y.tag;
}

}  // namespace morvane::pdf::store
