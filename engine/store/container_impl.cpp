/*
 * Implements the payload of arrays and dictionaries: element access, key look-up, and the identity
 * records and stream data that vary by version. Both versioned lists are kept in ascending order
 * without duplicate versions, which lets a reader stop at the first entry above its version. The
 * setters insert in place to keep that order, and dropping or renumbering versions relies on it.
 * Key look-up walks the element list as alternating keys and values.
 */
#include "engine/store/container_impl.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

ContainerImpl* ContainerImpl::NewInHeap(mvk::transient_heap& arena, IndirectObject* owner,
                                        IdentityRecord identity) {
  return arena.create<ContainerImpl>(arena, owner, identity);
}

// Without an owner or a store there is no serial to draw, so such containers share the identity
// {0, -1}.
ContainerImpl* ContainerImpl::NewInMemory(mvk::transient_heap& arena, IndirectObject* owner) {
  Store* store = owner ? owner->store() : nullptr;
  const std::int64_t serial = store ? store->NextSerial() : 0;
  return NewInHeap(arena, owner, {static_cast<std::uint64_t>(serial), -1});
}

ContainerImpl::ContainerImpl(mvk::transient_heap& arena, IndirectObject* owner,
                             IdentityRecord identity)
    : owner_(owner), elements_(arena, owner), first_identity_(0, identity) {}

// With records for versions 0, 3 and 7, version 5 gets the record of 3. A version below the first
// record still gets the first one, so there is always an answer.
IdentityRecord ContainerImpl::IdentityForVersion(std::uint64_t version) const {
  IdentityRecord result = first_identity_.second;
  for (const auto& [v, record] : later_identities_) {
    if (v > version) break;
    result = record;
  }
  return result;
}

void ContainerImpl::SetIdentity(std::uint64_t version, IdentityRecord identity) {
  if (version == first_identity_.first) {
    first_identity_.second = identity;
    return;
  }
  if (version < first_identity_.first) {
    // The old first record is lower than every later one, so putting it at the front keeps the
    // list ascending.
    later_identities_.insert(later_identities_.begin(), first_identity_);
    first_identity_ = {version, identity};
    return;
  }
  auto it = std::find_if(later_identities_.begin(), later_identities_.end(),
                         [version](const auto& entry) { return entry.first >= version; });
  if (it != later_identities_.end() && it->first == version)
    it->second = identity;
  else
    later_identities_.insert(it, {version, identity});
}

void ContainerImpl::SetReplacedData(std::uint64_t version, mvk::unowned_memory_data_store* data) {
  // Finds the first entry not below the version: either the one to overwrite or the place to
  // insert before. The end of the list serves as that place when all entries are older.
  auto it = std::find_if(replacements_.begin(), replacements_.end(),
                         [version](const auto& entry) { return entry.first >= version; });
  if (it != replacements_.end() && it->first == version)
    it->second = data;
  else
    replacements_.insert(it, {version, data});
}

bool ContainerImpl::HasReplacedData() const {
  const std::uint64_t current = owner_ ? owner_->CurrentVersion() : 0;
  // The oldest replacement is at the front, so if that one is too new, they all are.
  return !replacements_.empty() && replacements_.front().first <= current;
}

mvk::unowned_memory_data_store* ContainerImpl::FindReplacedData() const {
  const std::uint64_t current = owner_ ? owner_->CurrentVersion() : 0;
  mvk::unowned_memory_data_store* found = nullptr;
  for (const auto& [version, data] : replacements_) {
    if (version > current) break;
    found = data;
  }
  return found;
}

namespace {

// Both lists are in ascending order of version.
template <class List>
void EraseVersionEntries(List& list, std::uint64_t first, std::uint64_t last) {
  // Erases a half-open range: from versions 2, 4, 5 and 7, the bounds 4 and 7 remove 4 and 5. If
  // nothing falls inside, both iterators meet and nothing is erased.
  const auto from = std::find_if(list.begin(), list.end(), [first](const auto& entry) { return entry.first >= first; });
  const auto to = std::find_if(from, list.end(), [last](const auto& entry) { return entry.first >= last; });
  list.erase(from, to);
}

// With from 8 and to 5, versions 8 and 9 become 5 and 6. No entry may lie at or above to and below
// from, or the list could lose its order or gain a duplicate.
template <class List>
void RenumberVersionEntries(List& list, std::uint64_t from, std::uint64_t to) {
  // Moved by one amount, the entries keep their order.
  for (auto& entry : list)
    if (entry.first >= from) entry.first = entry.first - from + to;
}

}  // namespace

// first_identity_ is left alone, so IdentityForVersion still has a record to fall back on.
void ContainerImpl::DropVersions(std::uint64_t first, std::uint64_t last) {
  EraseVersionEntries(replacements_, first, last);
  // A stale identity would let caches answer with what they built from
  // the data of an abandoned version.
  EraseVersionEntries(later_identities_, first, last);
}

void ContainerImpl::RenumberVersions(std::uint64_t from, std::uint64_t to) {
  RenumberVersionEntries(replacements_, from, to);
  RenumberVersionEntries(later_identities_, from, to);
}

ObjectImpl* ContainerImpl::GetElementNode(std::size_t index) {
  const ObjectList::ElementList& elements = elements_.GetElements();
  if (index >= elements.size()) throw mvk::corrupt_data();
  return elements[index];
}

namespace {

bool KeyEquals(const ByteStringData& name, std::string_view key) {
  return name.length == key.size() &&
         (key.empty() || std::memcmp(name.bytes(), key.data(), key.size()) == 0);
}

// Faults are noticed only as far as the walk gets. In a list of A, 1, B, looking up A answers 1, B
// throws because its value is missing, and C throws at the end because the count is odd. Keys are
// read as they stand, so a reference in key position is a fault too.
template <class Match>
ObjectImpl* FindValueNodeMatching(const ObjectValue& value, Match match) {
  if (value.kind != ObjectKind::kDictionary) throw mvk::corrupt_data();
  const ObjectList::ElementList& elements = value.container->elements().GetElements();
  const std::size_t count = elements.size();
  for (std::size_t i = 0; i < count; i += 2) {
    const ObjectValue* key = elements[i]->GetCurrentValue();
    if (key->kind != ObjectKind::kName) throw mvk::corrupt_data();
    if (match(*key->bytes)) {
      if (i + 1 == count) throw mvk::corrupt_data();  // a key without a value
      return elements[i + 1];
    }
  }
  // The walk ended at a value position when the count is odd.
  if (count % 2 != 0) throw mvk::corrupt_data();
  // An absent key gives a node too, so callers can read the result without a null check.
  return NullVersioner::Node();
}

}  // namespace

ObjectImpl* ContainerImpl::FindValueNode(const ObjectValue& value, std::string_view key) {
  return FindValueNodeMatching(value,
                               [key](const ByteStringData& name) { return KeyEquals(name, key); });
}

ObjectImpl* ContainerImpl::FindValueNode(const ObjectValue& value, std::string_view key,
                                         std::string_view other_key) {
  // Neither key has priority: the one that comes first in the dictionary wins.
  return FindValueNodeMatching(value, [key, other_key](const ByteStringData& name) {
    return KeyEquals(name, key) || KeyEquals(name, other_key);
  });
}

std::shared_ptr<IndirectObject> ContainerImpl::FindSideObject(const ContainerImpl& payload,
                                                              std::string_view key) {
  // The map's transparent comparison takes the string_view directly, without building a string for
  // the search.
  auto it = payload.side_objects_.find(key);
  return it == payload.side_objects_.end() ? nullptr : it->second;
}

// The key is copied into the map, so the caller's bytes need not outlive the call. Attaching to
// the same key again replaces the earlier object.
void ContainerImpl::AttachSideObject(std::string_view key, std::shared_ptr<IndirectObject> object) {
  side_objects_.insert_or_assign(EngineString(key), std::move(object));
}

}  // namespace morvane::pdf::store
