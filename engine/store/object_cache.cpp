/*
 * Wraps the shared cache template for indirect objects. Look-ups and insertions end in Share,
 * which turns a map entry into a pointer to the object, so a caller's pointer holds the entry too.
 * On a miss GetOrBuild runs the builder, times it and offers the result to the map.
 */
#include "engine/store/object_cache.h"

#include <chrono>

#include "engine/store/indirect_object.h"
#include "engine/store/security/decrypter.h"

namespace morvane::pdf::store {

std::uint64_t store_cache_traits::size_of(const value_type& object) {
  if (!object) return sizeof(void*);
  std::uint64_t size = sizeof(void*) + sizeof(IndirectObject);
  if (object->decrypter()) size += object->decrypter()->MemorySize();
  return size;
}

ObjectCache::ObjectCache() : map_(Map::create()) {}

ObjectCache::~ObjectCache() { map_->clear(); }

std::shared_ptr<IndirectObject> ObjectCache::Share(const Map::entry_ref& entry) {
  if (!entry) return nullptr;
  // The aliasing constructor points at the object but counts references on the entry; a plain copy
  // of the stored pointer would leave the entry looking unused.
  return std::shared_ptr<IndirectObject>(entry, entry->value().get());
}

std::shared_ptr<IndirectObject> ObjectCache::Find(std::int32_t number, bool touch) {
  return Share(map_->find(number, touch));
}

std::shared_ptr<IndirectObject> ObjectCache::GetOrBuild(std::int32_t number, bool touch,
                                                        const Builder& build) {
  if (Map::entry_ref hit = map_->find(number, touch)) return Share(hit);
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<IndirectObject> object = build();
  const auto ticks = (std::chrono::steady_clock::now() - start).count();
  if (!object || !object->store()) return object;  // the null object of an absent number
  // If another thread inserted this number during the build, the caller gets that thread's object
  // and the one built here is dropped.
  return Share(map_->insert(number, std::move(object),
                            static_cast<std::uint64_t>(ticks > 0 ? ticks : 0), touch));
}

std::shared_ptr<IndirectObject> ObjectCache::Insert(std::int32_t number,
                                                    std::shared_ptr<IndirectObject> object) {
  return Share(map_->insert(number, std::move(object), 0, true));
}

bool ObjectCache::TryEvict(std::int32_t number) { return map_->try_evict_key(number); }

std::size_t ObjectCache::DropIf(const std::function<bool(const IndirectObject&)>& drop) {
  return map_->erase_if([&](const std::int32_t&, const std::shared_ptr<IndirectObject>& object) {
    return object && drop(*object);
  });
}

std::size_t ObjectCache::size() { return map_->size(); }

std::uint64_t ObjectCache::AccessStamp(std::int32_t number) {
  // Looked up without touching, since a touch would renew the very stamp being read.
  Map::entry_ref entry = map_->find(number, false);
  return entry ? entry->access_stamp.load() : 0;
}

}  // namespace morvane::pdf::store
