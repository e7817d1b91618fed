// Object: the five-word handle through which every engine layer reads the
// store: {node, the shared owner (control block and indirect object), the
// store, the engine context}. The first four words are ObjectImplPtr, copied
// and assigned as a unit. A handle keeps the whole indirect object that
// holds its value alive; values are read in the store's current version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_impl.h"
#include "engine/store/object_reference.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::store {

class Array;
class Dictionary;
class IndirectObject;
class Store;

class ObjectImplPtr {
 public:
  ObjectImplPtr() = default;
  ObjectImplPtr(ObjectImpl* node, std::shared_ptr<IndirectObject> owner, Store* store)
      : node_(node), owner_(std::move(owner)), store_(store) {}

  // The value of an indirect object (its last top-level node); the shared
  // null node with the given store for an empty pointer.
  static ObjectImplPtr FromIndirectObject(Store* store,
                                          const std::shared_ptr<IndirectObject>& object);
  // Another node of the handle's indirect object.
  static ObjectImplPtr FromSiblingNode(const ObjectImplPtr& handle, ObjectImpl* node);
  // The same, but a node whose current value is a reference gives the
  // resolved object instead.
  static ObjectImplPtr FromNodeResolved(const ObjectImplPtr& handle, ObjectImpl* node);
  // The shared null node, with only the store word set.
  static ObjectImplPtr Null(Store* store);

  ObjectImpl* node() const { return node_; }
  const std::shared_ptr<IndirectObject>& owner() const { return owner_; }
  IndirectObject* indirect_object() const { return owner_.get(); }
  Store* store() const { return store_; }

 protected:
  ObjectImpl* node_ = nullptr;
  std::shared_ptr<IndirectObject> owner_;
  Store* store_ = nullptr;
};

class Object : public ObjectImplPtr {
 public:
  // An invalid handle (no node).
  Object();
  Object(const ObjectImplPtr& words, MorvaneContext* context)
      : ObjectImplPtr(words), context_(context) {}
  // Takes the four words; the context word stays.
  Object& operator=(const ObjectImplPtr& words) {
    ObjectImplPtr::operator=(words);
    return *this;
  }

  static Object FromIndirectObject(Store* store, const std::shared_ptr<IndirectObject>& object);
  // A container element: the element's node with the container's owner
  // words; with resolve set, a reference element gives the referenced
  // object's value.
  static Object FromElement(const ObjectImplPtr& owner_words, ObjectImpl* node, bool resolve,
                            MorvaneContext* context);

  MorvaneContext* context() const { return context_; }

  bool IsValid() const { return node_ != nullptr; }
  // The node's value in the store's current version (the null record for an
  // invalid handle).
  const ObjectValue& GetValue() const;
  ObjectKind GetKind() const { return GetValue().kind; }
  bool IsNull() const { return GetKind() == ObjectKind::kNull; }

  // Each throws mvk::corrupt_data for another kind.
  bool AsBool() const;
  ObjectReference GetReference() const;
  std::int32_t GetInteger() const { return GetValue().GetInteger(); }
  std::int64_t GetInteger64() const { return GetValue().GetInteger64(); }
  double GetNumber() const { return GetValue().GetNumber(); }
  // The bytes of a name or a string.
  std::string_view GetBytes() const;

  // Kind-testing conversions: a copy of the handle, which must hold the kind.
  Dictionary AsDictionary() const;
  Array AsArray() const;
  Object AsName() const;
  Object AsString() const;

  // Whether the handle's value is the value of its indirect object itself,
  // not an element inside it; AsIndirect is a copy of a handle that must be
  // one (mvk::corrupt_data otherwise).
  bool IsIndirect() const;
  Object AsIndirect() const;

  // Marks the handle's indirect object modified: the store's modified flag,
  // the object's state, and its logged changes kept from now on. Nothing
  // for free-standing objects.
  void MarkModified() const;

  // In-place edits of the handle's value. Each installs a new value record
  // for the current version (under version 0 in objects that are not
  // versioned), keeping those of earlier versions, and marks the handle's
  // indirect object. The value must be of a kind the edit accepts, else
  // mvk::corrupt_data and nothing changes; so is a handle without a value
  // of its own (the shared null node).
  void ReplaceInteger(std::int32_t value) const;    // an integer
  void ReplaceInteger64(std::int64_t value) const;  // an integer of either width
  void ReplaceReal(double value) const;             // a real, or an integer
  void ReplaceBoolean(bool value) const;            // a boolean
  void ReplaceName(std::string_view name) const;    // a name
  // A string, which keeps its written form (hexadecimal or literal). Null
  // bytes with a non-zero length are mvk::corrupt_data.
  void ReplaceString(const void* bytes, std::size_t length) const;
  // Any kind: the value becomes the reference.
  void ReplaceWithReference(ObjectReference reference) const;
  // What the edits rest on: any kind becomes the record, which must live in
  // Arena().
  void InstallValue(const ObjectValue* record) const;
  // The arena of the indirect object that holds the handle's value.
  mvk::transient_heap& Arena() const;

 private:
  MorvaneContext* context_;
};

// {object number, generation} of the indirect object that holds a handle's
// value; empty when the handle has no owner.
std::optional<ObjectReference> GetObjectReference(const ObjectImplPtr& handle);

// Orders two containers by their identity records of the current version
// (position key, then tag): parsed containers in the order they stand in
// the file. The form-field manager orders fields by it.
bool IdentityLess(const Object& a, const Object& b);

}  // namespace morvane::pdf::store
