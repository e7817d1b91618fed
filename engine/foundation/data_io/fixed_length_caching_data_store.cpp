#include "engine/foundation/data_io/fixed_length_caching_data_store.h"

#include <stdexcept>

namespace mvk {

fixed_length_caching_data_store::fixed_length_caching_data_store(const std::uint64_t& length,
                                                                 std::uint64_t block_size)
    : data_store(length),
      block_size_(block_size),
      // The map's create function holds a plain pointer to this store: the
      // store empties the map before it goes, and nothing builds after that.
      cache_(data_store_detail::data_block_cache::create(
          [this](const std::uint64_t& start) { return create_block(start); })) {
  if (block_size_ == 0) throw std::invalid_argument("block size 0");
}

fixed_length_caching_data_store::~fixed_length_caching_data_store() { cache_->clear(); }

data_block fixed_length_caching_data_store::get_block(const std::uint64_t& offset) {
  if (offset >= length()) return {};
  const std::uint64_t start = offset - offset % block_size_;
  auto entry = cache_->get_entry(start, true);
  return data_store_detail::block_from(entry->value(), start, offset);
}

}  // namespace mvk
