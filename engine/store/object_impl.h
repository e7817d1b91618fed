// ObjectImpl: the node that holds one value of the store through its
// versions. Every edit installs a new value record for the version it is
// made in and keeps the older ones, so that undo and redo only move the
// store's current version. The value of a node in version v is the entry
// with the greatest version not above v; a node with a single entry (every
// value read from the file and never edited) answers from a cached pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::store {

class ContainerImpl;
class IndirectObject;
class ObjectList;
struct IdentityRecord;

class ObjectImpl {
 public:
  using VersionMap =
      std::map<std::uint64_t, const ObjectValue*, std::less<>,
               mvk::transient_heap_allocator<std::pair<const std::uint64_t, const ObjectValue*>>>;

  // list is the element list the node belongs to; null only for the shared
  // null node.
  explicit ObjectImpl(ObjectList* list) : list_(list) {}
  ObjectImpl(const ObjectImpl&) = delete;
  ObjectImpl& operator=(const ObjectImpl&) = delete;

  ObjectList* list() const { return list_; }
  // The indirect object whose arena holds the node; null for operand lists
  // and the shared null node.
  IndirectObject* owner() const;

  // The value in the owning store's current version; the null record
  // while that is below the node's first version (an object created by an
  // undone edit reads as null).
  const ObjectValue* GetCurrentValue() const {
    // Values read from the file, never edited: no version to look at.
    if (cached_ && cached_version_ == 0) return cached_;
    return FindVersionedValue(CurrentVersion());
  }
  // The value in version v; the null record when the node has no value at
  // or below v (the store only reads nodes visible in a version).
  const ObjectValue* FindVersionedValue(std::uint64_t version) const;
  // True for the shared null node; false when the node has no value at or
  // below v; else true unless its value in v is the deleted marker.
  bool IsVisibleInVersion(std::uint64_t version) const;

  // Installs a value for a version of an object held by the object cache,
  // logging it in the version-ordered change log.
  void SetValue(std::uint64_t version, const std::shared_ptr<IndirectObject>& cached_owner,
                const ObjectValue* value);
  // The same for an object the cache does not hold (owner-keyed log); values
  // stored while the owner is loading go under version 0 unlogged.
  void SetValueUncached(std::uint64_t version, IndirectObject* owner, const ObjectValue* value);
  // What every append and write does: installs the value for the current
  // version through whichever of the two applies.
  void InstallValue(const ObjectValue* value);
  // The one value of a fresh node of an object being loaded: what
  // InstallValue does then (version 0, nothing logged), without its checks.
  void InstallLoaded(const ObjectValue* value) {
    cached_ = value;
    cached_version_ = 0;
  }

  // Forgets the values of versions in [first, last) (the edits of undone
  // transactions, when a new one is recorded).
  void DropVersions(std::uint64_t first, std::uint64_t last);
  // Moves the value of every version v at or above from to version
  // v - from + to (see ChangeLog::Renumber).
  void RenumberVersions(std::uint64_t from, std::uint64_t to);
  // Calls f with every distinct value record the node holds.
  template <class F>
  void ForEachValue(F f) const {
    if (!map_) {
      if (cached_) f(cached_);
      return;
    }
    for (const auto& [version, value] : *map_) f(value);
  }

  std::size_t VersionCount() const;
  // The version of the single entry, or of the oldest one.
  std::uint64_t FirstVersion() const;

  // The identity record of a container payload in the current version: the
  // key under which caches remember what they built from it.
  static IdentityRecord CurrentVersionSlot(const ContainerImpl& payload);

 private:
  std::uint64_t CurrentVersion() const;
  void Install(std::uint64_t version, const ObjectValue* value, IndirectObject* owner,
               const std::shared_ptr<IndirectObject>* cached_owner);
  bool HasEntry(std::uint64_t version) const;
  void Erase(std::uint64_t version);
  void Insert(std::uint64_t version, const ObjectValue* value);
  void RefreshCache();

  ObjectList* list_;
  // The value while the node has exactly one entry.
  const ObjectValue* cached_ = nullptr;
  // While map_ is null the node has at most one entry: {cached_version_,
  // cached_}. The map is made on the second entry, in the owner's arena.
  std::uint64_t cached_version_ = 0;
  VersionMap* map_ = nullptr;
};

}  // namespace morvane::pdf::store
