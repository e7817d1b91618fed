// What a transaction manager needs of the object store whose edits it
// records: the store keeps every change as a value of an object version, and
// the manager moves the version that reads select (undo, redo), throws away
// the versions of undone edits when a new edit is recorded, and keeps the
// store's unsaved-changes flag. The object store implements it; the manager
// lives below the store and knows it only through this interface.
#pragma once

#include <cstdint>

namespace morvane::pdf::transactions {

class VersionedStore {
 public:
  virtual ~VersionedStore() = default;

  // The version every read of the store selects from now on.
  virtual void SetCurrentVersion(std::uint64_t version) = 0;
  // Forgets every value, element list and stream data written for a version
  // at or above the given one.
  virtual void DiscardVersionsFrom(std::uint64_t version) = 0;
  virtual void SetModified(bool modified) = 0;
};

}  // namespace morvane::pdf::transactions
