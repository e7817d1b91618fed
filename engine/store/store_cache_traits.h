// How the store plugs its cross-reference data into the engine's one cache
// template: sections by offset (owned by the store), subsection descriptors
// and chunks of 128 decoded entries by the offset of their first entry
// (owned by each section read from the file), and object streams decoded
// once for all the objects they hold, by the offset of the stream object.
// Loaded objects have their cache of their own (object_cache.h). Memory
// pressure may purge any entry nobody holds; the next look-up reads it again
// from the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/data_store.h"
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

// An object stream's decoded data and the pairs of its header, so that
// loading each of its objects does not decode it again. data is null when
// the decoded data are too large to hold: loads then read through the
// stream itself.
struct ObjectStreamContents {
  struct Pair {
    std::int32_t number;
    std::int32_t offset;  // relative to First
    std::uint64_t end;    // the position after the pair in the data
  };
  std::shared_ptr<mvk::data_store> data;
  std::uint64_t length = 0;
  // The stream's First; empty when it has no usable one.
  std::optional<std::int32_t> first;
  // The pairs read before the first malformed one (or all N), by number.
  std::vector<Pair, mvk::allocator<Pair>> pairs;
  // Set when a malformed pair ended the header early.
  bool header_damaged = false;

  // Where the value of the object starts in data: empty when the header
  // does not name it; mvk::corrupt_data when a damaged header may have lost
  // its pair, or when the pair places it outside the data after the pair.
  std::optional<std::uint64_t> Find(std::int32_t number) const;
};

struct object_stream_cache_traits {
  using key_type = std::uint64_t;
  using value_type = ObjectStreamContents;
  static std::uint64_t size_of(const value_type& contents) {
    return contents.length + sizeof(ObjectStreamContents::Pair) * contents.pairs.size() +
           4 * kCacheEntryWord;
  }
};

using XRefCache = mvk::cache_detail::cache_map<xref_cache_traits>;
using XRefSubsectionCache = mvk::cache_detail::cache_map<xref_subsection_cache_traits>;
using XRefChunkCache = mvk::cache_detail::cache_map<xref_chunk_cache_traits>;

}  // namespace morvane::pdf::store
