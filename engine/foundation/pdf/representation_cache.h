// DLRepresentationCache: the per-document cache of what is built once from
// one version of a PDF object and shared by every user of it (a page's
// display list). It is generic over the value it holds and the source it
// is built from; its owner gives it the build callable. Entries live in
// the engine's cache machinery (cache_map.h), so the memory pool purges
// them with every other cache, but never one a caller still holds.
//
// Key: the identity record of the source object in its current version
// {position key, tag}: an edit makes a new version, so a new key, and the
// old value stays until purged. A miss builds outside the map lock, timing
// the build as the entry's cost; when two threads build at once the first
// insertion wins and the other value is dropped.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_pointers.h"

namespace mvk::pdf::pdf_detail {

// A source object's identity in one version, as caches key it.
struct representation_key {
  std::uint64_t position = 0;
  std::int32_t tag = 0;

  // By the position as an unsigned number, then the tag as a signed one.
  friend bool operator<(const representation_key& a, const representation_key& b) {
    return a.position != b.position ? a.position < b.position : a.tag < b.tag;
  }
};

template <class Value>
struct representation_cache_traits {
  using key_type = representation_key;
  // The single owner of the value.
  using value_type = mvk::engine_unique_ptr<Value>;
  // The slot, and the value object while the entry holds one.
  static std::uint64_t size_of(const value_type& value) {
    return sizeof(value_type) + (value ? sizeof(Value) : 0);
  }
};

}  // namespace mvk::pdf::pdf_detail

namespace morvane::pdf::document {

template <class Value, class Source>
class DLRepresentationCache {
 public:
  using traits = mvk::pdf::pdf_detail::representation_cache_traits<Value>;
  using key_type = mvk::pdf::pdf_detail::representation_key;
  using build_function = std::function<mvk::engine_unique_ptr<Value>(const Source&)>;

  explicit DLRepresentationCache(build_function build) : build_(std::move(build)) {}
  DLRepresentationCache(const DLRepresentationCache&) = delete;
  DLRepresentationCache& operator=(const DLRepresentationCache&) = delete;

  // The value of the source in the version the key names: cached, or built
  // now. The pointer shares ownership with the entry, so the value cannot
  // be purged while it is held. Every look-up touches the entry. A failing
  // build caches nothing and propagates.
  std::shared_ptr<Value> GetRepresentation(const key_type& key, const Source& source) {
    auto entry = map_->find(key, true);
    if (!entry) {
      auto build = [&](const key_type&) { return build_(source); };
      auto [value, cost] =
          mvk::cache_detail::create_func_wrapper<traits, decltype(build)>(build)(key);
      Value* built = value.get();
      entry = map_->insert(key, std::move(value), cost, true);
      // A value that wants to know its entry (to add later work to its
      // cost) is told once, by the thread whose value won.
      if constexpr (requires(Value& v) {
                      v.set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base>());
                    }) {
        if (entry->value().get() == built) built->set_cache_entry(entry);
      }
    }
    Value* value = entry->value().get();
    return std::shared_ptr<Value>(std::move(entry), value);
  }

  // How many values the cache holds.
  std::size_t size() { return map_->size(); }

 private:
  build_function build_;
  mvk::cache_detail::cache_map_owner<traits> map_;
};

}  // namespace morvane::pdf::document
