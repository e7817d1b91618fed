// The store's cache of loaded indirect objects, by object number: an
// instance of the engine's one cache template, so that loaded objects are
// purged with every other engine cache when memory runs short and loaded
// again on their next use. Builds run outside the map's lock, so several
// threads may load objects (even the same one) at once; the first insertion
// wins. An entry is purged only when nothing outside the cache holds it, so
// a handle keeps its object loaded.
//
// The null object of an absent number is not cached: creating that number
// later must find no object in the way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/base/cache_map.h"

namespace morvane::pdf::store {

class IndirectObject;

struct store_cache_traits {
  using key_type = std::int32_t;
  using value_type = std::shared_ptr<IndirectObject>;
  // One word and the object's fixed record, with its decrypter's keys; the
  // arena that holds the object's values is not charged.
  static std::uint64_t size_of(const value_type& object);
};

class ObjectCache {
 public:
  using Builder = std::function<std::shared_ptr<IndirectObject>()>;

  ObjectCache();
  // Empties the map: entries still held elsewhere live on outside it.
  ~ObjectCache();
  ObjectCache(const ObjectCache&) = delete;
  ObjectCache& operator=(const ObjectCache&) = delete;

  // The cached object, or empty. A touching look-up renews the entry's
  // access stamp.
  std::shared_ptr<IndirectObject> Find(std::int32_t number, bool touch);
  // The cached object, built on a miss (a build that throws leaves nothing
  // cached); the load time is the entry's cost.
  std::shared_ptr<IndirectObject> GetOrBuild(std::int32_t number, bool touch, const Builder& build);
  // Caches an object under its number unless one is there already, and
  // answers what the cache then holds.
  std::shared_ptr<IndirectObject> Insert(std::int32_t number,
                                         std::shared_ptr<IndirectObject> object);

  // Takes the entry out as a purge would, when nothing outside the cache
  // holds it; answers whether it did.
  bool TryEvict(std::int32_t number);
  // Takes out of the map every object for which drop(object) is true (run
  // under the map lock: it must not allocate); holders keep theirs.
  std::size_t DropIf(const std::function<bool(const IndirectObject&)>& drop);

  std::size_t size();
  std::uint64_t AccessStamp(std::int32_t number);

 private:
  using Map = mvk::cache_detail::cache_map<store_cache_traits>;

  // Shares the entry's ownership, so that an object in use is never purged.
  static std::shared_ptr<IndirectObject> Share(const Map::entry_ref& entry);

  std::shared_ptr<Map> map_;
};

}  // namespace morvane::pdf::store
