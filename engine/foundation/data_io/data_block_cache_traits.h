// How the caching data stores plug into the engine's cache: blocks keyed by
// the offset where they start. Every entry is charged a flat 32 bytes, the
// figure the purge weighs them by, whatever the block's length.
#pragma once

#include <cstdint>

#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/data_io/data_block.h"

namespace mvk::data_store_detail {

struct data_block_cache_traits {
  using key_type = std::uint64_t;
  using value_type = data_block;
  static std::uint64_t size_of(const data_block&) { return 32; }
};

using data_block_cache = cache_detail::cache_map<data_block_cache_traits>;

// A view of block (which starts at start) from offset on; empty when offset
// lies at or past its end.
inline data_block block_from(const data_block& block, std::uint64_t start, std::uint64_t offset) {
  const std::uint64_t skip = offset - start;
  if (skip >= block.length) return {};
  return {block.data + skip, block.length - skip, block.owner};
}

}  // namespace mvk::data_store_detail
