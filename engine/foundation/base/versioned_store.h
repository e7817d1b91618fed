// What a transaction manager needs of the object store whose edits it
// records: the store keeps every change as a value of an object version, and
// the manager moves the version that reads select (undo, redo), throws away
// the versions of undone edits when a new edit is recorded (or sets them
// aside until the edit is known to stand), and keeps the store's
// unsaved-changes flag. The object store implements it; the manager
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
  // What a new edit whose outcome is not known yet needs, so that a refused
  // edit costs no redo steps. The first keeps what was written for versions
  // at or above the given one out of every version's reach, so that the
  // new edit can write under those versions; at most one such set stands
  // aside at a time. The second gives the new edit up: what it wrote for
  // those versions goes, and what was set aside is back where it was. The
  // third makes the new edit stand: what was set aside goes.
  virtual void SetAsideVersionsFrom(std::uint64_t version) = 0;
  virtual void RestoreVersionsSetAside() = 0;
  virtual void DiscardVersionsSetAside() = 0;
  virtual void SetModified(bool modified) = 0;
  // How many writes of its objects the store has taken since it opened.
  // Edits that make no record (comments) write into the store all the same:
  // the manager tells them by this count moving between its own steps.
  virtual std::uint64_t WriteCount() const = 0;
};

}  // namespace morvane::pdf::transactions
