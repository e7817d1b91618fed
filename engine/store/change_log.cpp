/*
 * Keeps two logs of edited nodes, one ordered by version and one keyed by owning object, each
 * paired with an index that finds a single record. A record enters the owner log through
 * RecordUncached and moves to the version log through Promote, or enters the version log directly
 * through Record. A log and its index change together under one mutex, and an owner's flag is set
 * while the owner log has records of it. The owner log holds plain pointers, so ForgetOwner has to
 * run before such an object is destroyed.
 */
#include "engine/store/change_log.h"

#include <iterator>
#include <limits>
#include <utility>

#include "engine/store/indirect_object.h"

namespace morvane::pdf::store {

ChangeLog::~ChangeLog() {
  for (auto& [owner, change] : by_owner_) owner->set_has_owner_log_records(false);
}

// Like the two helpers after it, this expects the caller to hold mutex_, which is not recursive.
// The caller also makes sure that the key is not indexed yet, as a second emplace would leave the
// new record out of the index.
void ChangeLog::EmplaceByVersion(std::uint64_t version, ObjectImpl* node,
                                 std::shared_ptr<IndirectObject> owner) {
  // A multimap places an equal key after those already there.
  auto it = by_version_.emplace(version, std::make_pair(node, std::move(owner)));
  version_index_.emplace(KeyOf(version, node), it);
}

void ChangeLog::EraseByOwner(OwnerLog::iterator it) {
  owner_index_.erase(KeyOf(it->first, it->second.node, it->second.version));
  by_owner_.erase(it);
}

void ChangeLog::UpdateOwnerFlag(IndirectObject* owner) {
  if (by_owner_.find(owner) == by_owner_.end()) owner->set_has_owner_log_records(false);
}

void ChangeLog::Record(std::uint64_t version, ObjectImpl* node,
                       std::shared_ptr<IndirectObject> owner) {
  // Declared before the lock guard and so destroyed after it. Releasing the last reference under
  // the lock would run the object's destructor with mutex_ held, and a call from there back into
  // the log would deadlock.
  std::shared_ptr<IndirectObject> replaced;  // dropped after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = version_index_.find(KeyOf(version, node)); found != version_index_.end()) {
    // Only the owner is swapped, so the record keeps its original place among those of its
    // version.
    replaced = std::exchange(found->second->second.second, std::move(owner));
    return;
  }
  EmplaceByVersion(version, node, std::move(owner));
}

void ChangeLog::Remove(std::uint64_t version, ObjectImpl* node) {
  std::shared_ptr<IndirectObject> released;  // dropped after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = version_index_.find(KeyOf(version, node));
  if (found == version_index_.end()) return;
  released = std::move(found->second->second.second);
  by_version_.erase(found->second);
  version_index_.erase(found);
}

void ChangeLog::RecordUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  const OwnerKey key = KeyOf(owner, node, version);
  // A key already present means the flag was set when its record was made, so nothing is left to
  // do.
  if (owner_index_.count(key)) return;
  owner_index_.emplace(key, by_owner_.emplace(owner, UncachedChange{node, version}));
  owner->set_has_owner_log_records(true);
}

void ChangeLog::RemoveUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = owner_index_.find(KeyOf(owner, node, version)); found != owner_index_.end())
    EraseByOwner(found->second);
  UpdateOwnerFlag(owner);
}

void ChangeLog::Promote(const std::shared_ptr<IndirectObject>& owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_owner_.equal_range(owner.get());
  if (first == last) return;
  for (auto it = first; it != last;) {
    const UncachedChange change = it->second;
    // A node already logged for this version keeps its existing record. With owner records for
    // versions 3 and 5 and a version record for 5, only 3 is added, yet both owner records go.
    if (!version_index_.count(KeyOf(change.version, change.node)))
      EmplaceByVersion(change.version, change.node, owner);
    // Taken before the erase, which invalidates the erased iterator alone.
    auto next = std::next(it);
    EraseByOwner(it);
    it = next;
  }
  owner->set_has_owner_log_records(false);
}

void ChangeLog::Forget(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::shared_ptr<IndirectObject> released;  // dropped after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = version_index_.find(KeyOf(version, node)); found != version_index_.end()) {
    released = std::move(found->second->second.second);
    by_version_.erase(found->second);
    version_index_.erase(found);
  }
  // The flag spares objects without owner records the second search.
  if (!owner->has_owner_log_records()) return;
  // Every version of the node: the index holds them side by side.
  const auto first = owner_index_.lower_bound(KeyOf(owner, node, 0));
  const auto last = owner_index_.upper_bound(KeyOf(owner, node, std::numeric_limits<std::uint64_t>::max()));
  for (auto it = first; it != last;) {
    // The log record goes first, because the index entry erased next holds the only iterator to
    // it.
    by_owner_.erase(it->second);
    it = owner_index_.erase(it);
  }
  UpdateOwnerFlag(owner);
}

void ChangeLog::ForgetOwner(IndirectObject* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_owner_.equal_range(owner);
  for (auto it = first; it != last;) {
    auto next = std::next(it);
    EraseByOwner(it);
    it = next;
  }
  owner->set_has_owner_log_records(false);
}

// The range is half-open: with records of versions 4 to 7, Discard(5, 7) takes 5 and 6. The answer
// lists the version log's records in ascending order, then those of the owner log.
std::vector<ChangeLog::Change> ChangeLog::Discard(std::uint64_t first, std::uint64_t last) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> discarded;
  for (auto it = by_version_.lower_bound(first); it != by_version_.end() && it->first < last;) {
    version_index_.erase(KeyOf(it->first, it->second.first));
    discarded.push_back({it->first, it->second.first, std::move(it->second.second)});
    it = by_version_.erase(it);
  }
  // This log is ordered by owner, not by version, so it has to be scanned in full.
  for (auto it = by_owner_.begin(); it != by_owner_.end();) {
    if (it->second.version < first || it->second.version >= last) {
      ++it;
      continue;
    }
    discarded.push_back({it->second.version, it->second.node, nullptr});
    IndirectObject* owner = it->first;
    auto next = std::next(it);
    EraseByOwner(it);
    it = next;
    UpdateOwnerFlag(owner);
  }
  return discarded;
}

std::vector<ChangeLog::Change> ChangeLog::Renumber(std::uint64_t from, std::uint64_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> moved;
  // Taken out first, then put back in the same order: a multimap places an
  // equal key after those already there.
  for (auto it = by_version_.lower_bound(from); it != by_version_.end();) {
    version_index_.erase(KeyOf(it->first, it->second.first));
    moved.push_back({it->first, it->second.first, std::move(it->second.second)});
    it = by_version_.erase(it);
  }
  // The owner is copied, not moved, because the answer must carry it too. At this point moved
  // holds version-log records only; those of the owner log are appended below.
  for (const Change& change : moved) EmplaceByVersion(change.version - from + to, change.node, change.owner);
  std::vector<OwnerLog::iterator> renumbered;
  for (auto it = by_owner_.begin(); it != by_owner_.end(); ++it) {
    if (it->second.version < from) continue;
    moved.push_back({it->second.version, it->second.node, nullptr});
    owner_index_.erase(KeyOf(it->first, it->second.node, it->second.version));
    renumbered.push_back(it);
  }
  // Indexed again only once every old key is gone: a new key may be
  // another record's old one.
  for (OwnerLog::iterator it : renumbered) {
    it->second.version = it->second.version - from + to;
    owner_index_.emplace(KeyOf(it->first, it->second.node, it->second.version), it);
  }
  return moved;
}

// The copies share ownership, so the listed objects stay alive after the lock is released,
// whatever happens to the log.
std::vector<ChangeLog::Change> ChangeLog::Changes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> changes;
  changes.reserve(by_version_.size());
  for (const auto& [version, entry] : by_version_)
    changes.push_back({version, entry.first, entry.second});
  return changes;
}

std::size_t ChangeLog::UncachedCount(IndirectObject* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_owner_.count(owner);
}

}  // namespace morvane::pdf::store
