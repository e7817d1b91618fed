// The store's cache of loaded indirect objects, by object number. Builds
// run outside the lock, so several threads may load objects (even the same
// one) at once; the first insertion wins. An entry is evicted only when
// nothing outside the cache holds it, so a handle keeps its object loaded.
//
// This is the store's private seam to the engine's generic cache: the
// store only uses the operations below.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::pdf::store {

class IndirectObject;

class ObjectCache {
 public:
  using Builder = std::function<std::shared_ptr<IndirectObject>()>;

  ObjectCache() = default;
  ObjectCache(const ObjectCache&) = delete;
  ObjectCache& operator=(const ObjectCache&) = delete;

  // The cached object, or empty. A touching look-up renews the entry's
  // access stamp.
  std::shared_ptr<IndirectObject> Find(std::int32_t number, bool touch);
  // The cached object, built on a miss (outside the lock; a build that
  // throws leaves nothing cached).
  std::shared_ptr<IndirectObject> GetOrBuild(std::int32_t number, bool touch, const Builder& build);
  // Caches an object under its number unless one is there already (or, with
  // replace, in its place) and answers what the cache then holds.
  std::shared_ptr<IndirectObject> Insert(std::int32_t number,
                                         std::shared_ptr<IndirectObject> object, bool replace);
  // Evicts the entry when nothing outside the cache holds it.
  bool TryEvict(std::int32_t number);

  std::size_t size();
  std::uint64_t AccessStamp(std::int32_t number);

 private:
  struct Entry {
    std::shared_ptr<IndirectObject> object;
    std::atomic<std::uint64_t> access_stamp{0};
    std::uint64_t cost = 0;  // steady-clock ticks the build took
  };

  static std::shared_ptr<IndirectObject> Share(const std::shared_ptr<Entry>& entry);

  std::mutex mutex_;
  std::map<std::int32_t, std::shared_ptr<Entry>> entries_;
};

}  // namespace morvane::pdf::store
