// ObjectList: the elements of a container, or the top-level values of an
// indirect object. Nodes are kept in insertion order in a chunked stack in
// the owner's arena (they never move: handles point at them); which of them
// are elements in a version is an element list, built on demand for that
// version and cached under it. While a list is only ever used under one
// version, appends extend that version's element list directly.
//
// Elements are in node order until something is inserted before an
// element: from then on the list keeps the order of its nodes apart from
// the node stack. An insertion only places the new node between two others,
// so one order serves every version, each seeing its own nodes in it; nodes
// never change their values to make room, so handles to elements and the
// change logs' records stay with the values they were made for.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/stack.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_impl.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::store {

class ByteStringData;
class ContainerImpl;
class IndirectObject;

// Storage of element lists: the engine heap, or the arena of an object
// being loaded. The list a parse builds once a container is complete lives
// with the container's nodes and goes with them: one allocation less a
// container. A copy, and a list made in any other way, is on the heap; an
// append to a list in the arena grows it there, geometrically, so that an
// arena holds at most about twice such a list.
template <class T>
class ElementAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  ElementAllocator() noexcept = default;
  explicit ElementAllocator(mvk::transient_heap* arena) noexcept : arena_(arena) {}
  template <class U>
  ElementAllocator(const ElementAllocator<U>& other) noexcept : arena_(other.arena()) {}

  T* allocate(std::size_t n) {
    return arena_ ? arena_->allocate_array<T>(n) : mvk::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_) mvk::allocator<T>().deallocate(p, n);
  }
  ElementAllocator select_on_container_copy_construction() const { return ElementAllocator(); }

  mvk::transient_heap* arena() const { return arena_; }
  template <class U>
  bool operator==(const ElementAllocator<U>& other) const noexcept {
    return arena_ == other.arena();
  }

 private:
  mvk::transient_heap* arena_ = nullptr;
};

class ObjectList {
 public:
  using ElementList = std::vector<ObjectImpl*, ElementAllocator<ObjectImpl*>>;

  // owner may be null for a scratch operand list; its versions are then 0.
  ObjectList(mvk::transient_heap& arena, IndirectObject* owner);
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  mvk::transient_heap& arena() const { return arena_; }
  IndirectObject* owner() const { return owner_; }
  std::uint64_t CurrentVersion() const;

  // The element list of the current version. Valid until the list changes.
  const ElementList& GetElements();
  ElementList BuildElementsForVersion(std::uint64_t version) const;

  // True while the list has only been used under the current version; once
  // it is used under a second version it stays multi-version for good.
  bool IsSingleVersion();
  // Drops the cached element lists of this version and above.
  void DropElementListsFrom(std::uint64_t version);

  // Each appends one node whose value is visible from the current version.
  ObjectImpl* AppendNull();
  ObjectImpl* AppendBoolean(bool value);
  ObjectImpl* AppendInteger(std::int32_t value);
  ObjectImpl* AppendReal(double value);
  ObjectImpl* AppendInteger64(std::int64_t value);
  // A name (kind 4) when is_name, else a string (kind 5).
  ObjectImpl* AppendByteString(ByteStringData* data, bool is_name);
  // A dictionary (kind 7) when is_dictionary, else an array (kind 6).
  ObjectImpl* AppendContainer(ContainerImpl* payload, bool is_dictionary);
  ObjectImpl* AppendReference(ObjectReference reference);
  ObjectImpl* AppendInMemoryObject(std::shared_ptr<IndirectObject> object);
  // Appends a node holding an already built record.
  ObjectImpl* AppendValue(const ObjectValue* value);

  // Each inserts one node before element index of the current element list
  // (appends when index is the element count), visible from the current
  // version; an index past the count is mvk::corrupt_data.
  ObjectImpl* InsertBefore(std::size_t index, const ObjectValue* value);
  ObjectImpl* InsertIntegerBefore(std::size_t index, std::int32_t value);
  ObjectImpl* InsertReferenceBefore(std::size_t index, ObjectReference reference);
  // A dictionary when is_dictionary, else an array.
  ObjectImpl* InsertContainerBefore(std::size_t index, ContainerImpl* payload, bool is_dictionary);

  // Removes elements [index, index + count) of the current element list from
  // the current version on; earlier versions keep them. A range past the
  // end is mvk::corrupt_data and removes nothing.
  void Remove(std::size_t index, std::size_t count);

  // The number of elements of the current version.
  std::size_t GetElementCount();
  // The last element of the current element list, or null.
  ObjectImpl* GetLast();
  // The last node ever appended and not popped (an indirect object's value).
  ObjectImpl* LastNode();
  std::size_t NodeCount() const { return nodes_.size(); }

  // Removes the last element, which must be an integer (kind 2; anything
  // else, or an empty list, is mvk::corrupt_data), and answers its value:
  // the parsers' operand use of a list.
  std::int32_t PopInteger();
  // Removes the last element, an integer of either width, as a file offset:
  // a negative value is std::overflow_error, another kind mvk::corrupt_data.
  std::int64_t PopFileOffset();

 private:
  // True while an object being loaded appends to a list that no element
  // list was built for yet: its elements are then its nodes.
  bool AppendsUnlisted() const;
  ElementList* FindElementList(std::uint64_t version);
  ElementList BuildElements(std::uint64_t version, ElementAllocator<ObjectImpl*> storage) const;
  ElementList& GetOrBuildElementList(std::uint64_t version);
  void PopLastElement(ObjectImpl* node);

  mvk::transient_heap& arena_;
  Stack<ObjectImpl, TransientAllocator> nodes_;
  // Element lists by version, in ascending order of version; the first held
  // in place, as most lists only ever have one.
  boost::container::small_vector<std::pair<std::uint64_t, ElementList>, 1,
                                 mvk::allocator<std::pair<std::uint64_t, ElementList>>>
      element_lists_;
  bool single_version_ = true;
  IndirectObject* owner_;
  // Every node in element order, once an insertion has made it differ from
  // the node stack's order; empty until then.
  std::vector<ObjectImpl*, mvk::allocator<ObjectImpl*>> order_;
};

}  // namespace morvane::pdf::store
