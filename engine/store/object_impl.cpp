/*
 * Stores and looks up the versioned values of one node. A write enters through InstallValue or one
 * of the setters and ends in Install, which settles the version, drops element lists that may have
 * gone stale, replaces an entry of the same version and keeps the change log in step. The first
 * entry lives in the node itself and a second one moves both into a map. From then on the cached
 * pointer only mirrors the map, so code that changes the map's entries must call RefreshCache
 * afterwards.
 */
#include "engine/store/object_impl.h"

#include <vector>

#include "engine/store/change_log.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/object_list.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

IndirectObject* ObjectImpl::owner() const { return list_ ? list_->owner() : nullptr; }

std::uint64_t ObjectImpl::CurrentVersion() const { return list_ ? list_->CurrentVersion() : 0; }

const ObjectValue* ObjectImpl::FindVersionedValue(std::uint64_t version) const {
  if (!map_) {
    if (cached_ && cached_version_ <= version) return cached_;
    return NullVersioner::Value();
  }
  // With entries at 3 and 7, version 5 finds 7 here and steps back to 3; version 2 finds the first
  // entry, so nothing precedes it.
  auto it = map_->upper_bound(version);
  if (it == map_->begin()) return NullVersioner::Value();
  return std::prev(it)->second;
}

bool ObjectImpl::IsVisibleInVersion(std::uint64_t version) const {
  if (!list_) return true;  // the shared null node
  // The deleted marker is told by its address, so a null appended as an ordinary value, which has
  // its own record, stays visible.
  if (!map_) return cached_ && cached_version_ <= version && cached_ != NullVersioner::Value();
  auto it = map_->upper_bound(version);
  if (it == map_->begin()) return false;
  return std::prev(it)->second != NullVersioner::Value();
}

std::size_t ObjectImpl::VersionCount() const {
  if (map_) return map_->size();
  return cached_ ? 1 : 0;
}

std::uint64_t ObjectImpl::FirstVersion() const {
  if (map_) return map_->empty() ? 0 : map_->begin()->first;
  return cached_version_;
}

void ObjectImpl::DropVersions(std::uint64_t first, std::uint64_t last) {
  if (map_) {
    // The range is half open: with entries at 2, 5 and 9, dropping from 5 to 9 removes only 5.
    map_->erase(map_->lower_bound(first), map_->lower_bound(last));
    RefreshCache();
  } else if (cached_ && cached_version_ >= first && cached_version_ < last) {
    cached_ = nullptr;
  }
}

void ObjectImpl::RenumberVersions(std::uint64_t from, std::uint64_t to) {
  if (!map_) {
    if (cached_ && cached_version_ >= from) cached_version_ = cached_version_ - from + to;
    return;
  }
  // Every moved entry leaves before any comes back: a new version may be
  // another entry's old one.
  std::vector<VersionMap::node_type> moved;
  // The iterator steps on before its entry is extracted, since extraction invalidates iterators to
  // that entry as map positions.
  for (auto it = map_->lower_bound(from); it != map_->end();) moved.push_back(map_->extract(it++));
  for (VersionMap::node_type& node : moved) {
    // Renumbering from 10 to 7 turns 12 into 9. Subtracting first cannot wrap, as every moved key
    // is at least from.
    node.key() = node.key() - from + to;
    map_->insert(std::move(node));
  }
  RefreshCache();
}

bool ObjectImpl::HasEntry(std::uint64_t version) const {
  if (map_) return map_->count(version) != 0;
  return cached_ && cached_version_ == version;
}

void ObjectImpl::Erase(std::uint64_t version) {
  if (map_) {
    map_->erase(version);
    RefreshCache();
  } else if (cached_ && cached_version_ == version) {
    cached_ = nullptr;
  }
}

void ObjectImpl::Insert(std::uint64_t version, const ObjectValue* value) {
  // Also reached after Erase has emptied a node without a map, so rewriting a value within one
  // version never makes a map.
  if (!map_ && !cached_) {
    cached_ = value;
    cached_version_ = version;
    return;
  }
  if (!map_) {
    mvk::transient_heap& arena = list_->arena();
    map_ = arena.create<VersionMap>(VersionMap::allocator_type(&arena));
    map_->emplace(cached_version_, cached_);
  }
  (*map_)[version] = value;
  RefreshCache();
}

void ObjectImpl::RefreshCache() {
  if (map_->size() == 1) {
    cached_ = map_->begin()->second;
    cached_version_ = map_->begin()->first;
  } else {
    // GetCurrentValue trusts a cached value of version 0 without looking at the current version,
    // so leaving the pointer set beside a second entry would hide later edits.
    cached_ = nullptr;
  }
}

void ObjectImpl::SetValue(std::uint64_t version,
                          const std::shared_ptr<IndirectObject>& cached_owner,
                          const ObjectValue* value) {
  Install(version, value, cached_owner.get(), &cached_owner);
}

void ObjectImpl::SetValueUncached(std::uint64_t version, IndirectObject* owner,
                                  const ObjectValue* value) {
  Install(version, value, owner, nullptr);
}

void ObjectImpl::InstallValue(const ObjectValue* value) {
  IndirectObject* object = owner();
  const std::uint64_t version = CurrentVersion();
  if (object && object->store() && !object->loading() && !object->outside_cache()) {
    // The cache may not hold the object; the write then falls through to the uncached route, which
    // also serves lists without an owner.
    if (std::shared_ptr<IndirectObject> cached = object->store()->GetCachedIndirectObject(object)) {
      SetValue(version, cached, value);
      return;
    }
  }
  SetValueUncached(version, object, value);
}

void ObjectImpl::Install(std::uint64_t version, const ObjectValue* value, IndirectObject* owner,
                         const std::shared_ptr<IndirectObject>* cached_owner) {
  // An in-memory object's slot keeps no history.
  if (cached_ && cached_->kind == ObjectKind::kInMemoryObject) {
    map_ = nullptr;
    cached_ = value;
    cached_version_ = 0;
    return;
  }
  const bool outside = owner && owner->outside_cache();
  const bool loading = !cached_owner && owner && owner->loading();
  // An entry under version 0 is found from every version, so these values do not depend on undo or
  // redo.
  if (outside || loading || value->kind == ObjectKind::kInMemoryObject) version = 0;
  ChangeLog* log = nullptr;
  if (owner && owner->store() && !outside && !loading && !owner->no_log() &&
      value->kind != ObjectKind::kInMemoryObject) {
    log = &owner->store()->GetChangeLog();
  }

  // Cached lists from this version on were built from the node's old visibility. A single-version
  // list is left alone because AppendValue extends it in place.
  if (list_ && !list_->IsSingleVersion()) list_->DropElementListsFrom(version);
  if (HasEntry(version)) {
    // A second write in the same version takes out the earlier log record first, through the same
    // log it is recorded in below, so the node is not logged twice for that version.
    if (log) {
      if (cached_owner)
        log->Remove(version, this);
      else
        log->RemoveUncached(owner, this, version);
    }
    Erase(version);
  }
  Insert(version, value);
  if (log) {
    if (cached_owner)
      log->Record(version, this, *cached_owner);
    else
      log->RecordUncached(owner, this, version);
  }
}

IdentityRecord ObjectImpl::CurrentVersionSlot(const ContainerImpl& payload) {
  IndirectObject* owner = payload.owner();
  return payload.IdentityForVersion(owner ? owner->CurrentVersion() : 0);
}

}  // namespace morvane::pdf::store
