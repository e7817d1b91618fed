#include "engine/store/change_log.h"

#include "engine/store/indirect_object.h"

namespace morvane::pdf::store {

ChangeLog::~ChangeLog() {
  for (auto& [owner, change] : by_owner_) owner->set_has_owner_log_records(false);
}

void ChangeLog::Record(std::uint64_t version, ObjectImpl* node,
                       std::shared_ptr<IndirectObject> owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_version_.equal_range(version);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == node) {
      it->second.second = std::move(owner);
      return;
    }
  }
  by_version_.emplace(version, std::make_pair(node, std::move(owner)));
}

void ChangeLog::Remove(std::uint64_t version, ObjectImpl* node) {
  std::shared_ptr<IndirectObject> released;  // dropped after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_version_.equal_range(version);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == node) {
      released = std::move(it->second.second);
      by_version_.erase(it);
      return;
    }
  }
}

void ChangeLog::RecordUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_owner_.equal_range(owner);
  for (auto it = first; it != last; ++it)
    if (it->second.node == node && it->second.version == version) return;
  by_owner_.emplace(owner, UncachedChange{node, version});
  owner->set_has_owner_log_records(true);
}

void ChangeLog::RemoveUncached(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_owner_.equal_range(owner);
  for (auto it = first; it != last; ++it) {
    if (it->second.node == node && it->second.version == version) {
      by_owner_.erase(it);
      break;
    }
  }
  if (by_owner_.count(owner) == 0) owner->set_has_owner_log_records(false);
}

void ChangeLog::Promote(const std::shared_ptr<IndirectObject>& owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_owner_.equal_range(owner.get());
  if (first == last) return;
  for (auto it = first; it != last; ++it) {
    const UncachedChange& change = it->second;
    bool present = false;
    auto [vf, vl] = by_version_.equal_range(change.version);
    for (auto v = vf; v != vl; ++v) present |= v->second.first == change.node;
    if (!present) by_version_.emplace(change.version, std::make_pair(change.node, owner));
  }
  by_owner_.erase(first, last);
  owner->set_has_owner_log_records(false);
}

void ChangeLog::Forget(IndirectObject* owner, ObjectImpl* node, std::uint64_t version) {
  std::shared_ptr<IndirectObject> released;  // dropped after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto [first, last] = by_version_.equal_range(version);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == node) {
      released = std::move(it->second.second);
      by_version_.erase(it);
      break;
    }
  }
  if (!owner->has_owner_log_records()) return;
  auto [ofirst, olast] = by_owner_.equal_range(owner);
  for (auto it = ofirst; it != olast;) it = it->second.node == node ? by_owner_.erase(it) : ++it;
  if (by_owner_.count(owner) == 0) owner->set_has_owner_log_records(false);
}

void ChangeLog::ForgetOwner(IndirectObject* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  by_owner_.erase(owner);
  owner->set_has_owner_log_records(false);
}

std::vector<ChangeLog::Change> ChangeLog::DiscardFrom(std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> discarded;
  for (auto it = by_version_.lower_bound(version); it != by_version_.end();) {
    discarded.push_back({it->first, it->second.first, std::move(it->second.second)});
    it = by_version_.erase(it);
  }
  for (auto it = by_owner_.begin(); it != by_owner_.end();) {
    if (it->second.version < version) {
      ++it;
      continue;
    }
    discarded.push_back({it->second.version, it->second.node, nullptr});
    IndirectObject* owner = it->first;
    it = by_owner_.erase(it);
    if (by_owner_.count(owner) == 0) owner->set_has_owner_log_records(false);
  }
  return discarded;
}

std::vector<ChangeLog::Change> ChangeLog::Changes() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Change> changes;
  for (const auto& [version, entry] : by_version_)
    changes.push_back({version, entry.first, entry.second});
  return changes;
}

std::size_t ChangeLog::UncachedCount(IndirectObject* owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_owner_.count(owner);
}

}  // namespace morvane::pdf::store
