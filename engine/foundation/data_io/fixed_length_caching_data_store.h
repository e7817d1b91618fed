// A data store of known length, cut into blocks of one fixed size that are
// produced on demand and kept in the engine's cache, so readers can seek
// back and forth without producing a block twice while memory allows. A
// block handed out stays valid after its cache entry is purged: its owner
// keeps the bytes. The file store (file_data_store.h) builds on it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/data_io/data_block_cache_traits.h"
#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class fixed_length_caching_data_store : public data_store {
 public:
  ~fixed_length_caching_data_store() override;

  data_block get_block(const std::uint64_t& offset) override;

  std::uint64_t block_size() const { return block_size_; }

 protected:
  // block_size is at least 1.
  fixed_length_caching_data_store(const std::uint64_t& length, std::uint64_t block_size);

  // The block that begins at start, a multiple of the block size below the
  // length. Runs outside the cache's lock; two threads may make the same
  // block at once, and the first one cached is kept.
  virtual data_block create_block(const std::uint64_t& start) = 0;

 private:
  std::uint64_t block_size_;
  std::shared_ptr<data_store_detail::data_block_cache> cache_;
};

}  // namespace mvk
