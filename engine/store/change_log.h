// The change logs of a store: which value nodes were given values in which
// version. The transaction layer reads them to drop the values of versions
// it abandons; the file writer to find changed objects. Objects held by the
// object cache are logged by version, each record holding its object by
// shared reference (an edited object must never be purged); objects the
// cache does not hold are logged by owner until they are marked modified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace morvane::pdf::store {

class IndirectObject;
class ObjectImpl;

class ChangeLog {
 public:
  struct Change {
    std::uint64_t version;
    ObjectImpl* node;
    std::shared_ptr<IndirectObject> owner;
  };

  ChangeLog() = default;
  // Clears the owner-log flag of every object still logged by owner.
  ~ChangeLog();
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // One record per (version, node): a second one replaces the first.
  void Record(std::uint64_t version, ObjectImpl* node, std::shared_ptr<IndirectObject> owner);
  void Remove(std::uint64_t version, ObjectImpl* node);
  void RecordUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version);
  void RemoveUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version);

  // Moves the owner-keyed records of an object into the version-ordered
  // log, which from then on holds the object by this shared reference.
  void Promote(const std::shared_ptr<IndirectObject>& owner);
  // Drops the records of a node given a value in one version only (a node
  // popped by a parser).
  void Forget(IndirectObject* owner, ObjectImpl* node, std::uint64_t version);
  // Drops the owner-keyed records of an object that goes away.
  void ForgetOwner(IndirectObject* owner);

  // Removes the records of versions in [first, last) from both logs and
  // answers them; those of objects logged by owner come without a shared
  // owner. The answer keeps the logged objects alive meanwhile.
  std::vector<Change> Discard(std::uint64_t first, std::uint64_t last);
  // Gives every record of a version v at or above from the version
  // v - from + to, keeping their order, and answers them as they were. No
  // record may lie at or above to and below from.
  std::vector<Change> Renumber(std::uint64_t from, std::uint64_t to);

  // The version-ordered records, oldest version first.
  std::vector<Change> Changes();
  std::size_t UncachedCount(IndirectObject* owner);

 private:
  struct UncachedChange {
    ObjectImpl* node;
    std::uint64_t version;
  };
  using VersionLog = std::multimap<std::uint64_t, std::pair<ObjectImpl*, std::shared_ptr<IndirectObject>>>;
  using OwnerLog = std::multimap<IndirectObject*, UncachedChange>;
  // Keys of the indexes: addresses as integers, so that the order of
  // unrelated objects is defined.
  using VersionKey = std::pair<std::uint64_t, std::uintptr_t>;
  using OwnerKey = std::tuple<std::uintptr_t, std::uintptr_t, std::uint64_t>;
  static VersionKey KeyOf(std::uint64_t version, const ObjectImpl* node) {
    return {version, reinterpret_cast<std::uintptr_t>(node)};
  }
  static OwnerKey KeyOf(const IndirectObject* owner, const ObjectImpl* node, std::uint64_t version) {
    return {reinterpret_cast<std::uintptr_t>(owner), reinterpret_cast<std::uintptr_t>(node), version};
  }
  void EmplaceByVersion(std::uint64_t version, ObjectImpl* node, std::shared_ptr<IndirectObject> owner);
  void EraseByOwner(OwnerLog::iterator it);
  void UpdateOwnerFlag(IndirectObject* owner);

  std::mutex mutex_;
  // The logs keep the order records were made in (within a version too:
  // the writer reads them in that order); the indexes find a record of a
  // node at once, so that n edits of one version or one object cost
  // n log n, not n squared.
  VersionLog by_version_;
  std::map<VersionKey, VersionLog::iterator> version_index_;
  OwnerLog by_owner_;
  std::map<OwnerKey, OwnerLog::iterator> owner_index_;
};

}  // namespace morvane::pdf::store
