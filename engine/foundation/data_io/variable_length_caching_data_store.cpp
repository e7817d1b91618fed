/*
 * Looks up the nearest cached start at or before the offset, and on a miss has create_block make a
 * block, which is cached with its creation time as its cost.
 */
#include "engine/foundation/data_io/variable_length_caching_data_store.h"

#include <chrono>

namespace mvk {

variable_length_caching_data_store::variable_length_caching_data_store()
    : cache_(data_store_detail::data_block_cache::create()) {}

variable_length_caching_data_store::~variable_length_caching_data_store() { cache_->clear(); }

data_block variable_length_caching_data_store::get_block(const std::uint64_t& offset) {
  // A hit does not renew the entry's stamp.
  auto [cached_start, cached] = cache_->find_at_or_before(offset, false);
  // The nearest earlier block may end too soon: one at 100 with 50 bytes covers 149 but not 150.
  if (cached && offset - cached_start < cached->value().length)
    return data_store_detail::block_from(cached->value(), cached_start, offset);

  const auto begin = std::chrono::steady_clock::now();
  auto [start, block] = create_block(offset);
  const auto ticks = (std::chrono::steady_clock::now() - begin).count();
  // An empty block marks the end of the data and is not cached.
  if (block.empty()) return {};
  auto entry = cache_->insert(start, std::move(block), static_cast<std::uint64_t>(ticks), true);
  return data_store_detail::block_from(entry->value(), start, offset);
}

void variable_length_caching_data_store::cache_passed_block(std::uint64_t start,
                                                            const data_block& block) {
  cache_->insert(start, block, 1, false);
}

}  // namespace mvk
