// How the store plugs its cross-reference data into the engine's one cache
// template: sections by offset (owned by the store), subsection descriptors
// and chunks of 128 decoded entries by the offset of their first entry
// (owned by each section read from the file). Loaded objects have their
// cache of their own (object_cache.h). Memory pressure may purge any entry
// nobody holds; the next look-up reads it again from the file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/store/xref_entry.h"

namespace morvane::pdf::store {

class XRefSection;

// Every cache entry is charged one machine word besides its value.
inline constexpr std::uint64_t kCacheEntryWord = sizeof(void*);

struct xref_cache_traits {
  using key_type = std::uint64_t;
  using value_type = mvk::engine_unique_ptr<XRefSection>;
  // A word plus the section's own reckoning (its object, its trailer or
  // stream object, and any data it keeps).
  static std::uint64_t size_of(const value_type& section);
};

// Where a subsection's entries start and how many there are.
struct XRefSubsectionDescriptor {
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
};

struct xref_subsection_cache_traits {
  using key_type = std::uint64_t;
  using value_type = XRefSubsectionDescriptor;
  static std::uint64_t size_of(const value_type&) { return 3 * kCacheEntryWord; }
};

// Up to 128 consecutive entries of one subsection, decoded.
struct XRefChunk {
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::vector<XRefEntry, mvk::allocator<XRefEntry>> entries;
};

struct xref_chunk_cache_traits {
  using key_type = std::uint64_t;
  using value_type = XRefChunk;
  static std::uint64_t size_of(const value_type& chunk) { return 16 * chunk.entries.size() + 32; }
};

using XRefCache = mvk::cache_detail::cache_map<xref_cache_traits>;
using XRefSubsectionCache = mvk::cache_detail::cache_map<xref_subsection_cache_traits>;
using XRefChunkCache = mvk::cache_detail::cache_map<xref_chunk_cache_traits>;

}  // namespace morvane::pdf::store
