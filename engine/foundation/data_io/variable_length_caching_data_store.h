// A data store whose length is learnt only by reading and whose blocks have
// whatever sizes their source produces. Blocks are kept in the engine's
// cache under the offset where they start; a request is served by the cached
// block that covers it, or else by a block made on demand.
// data_store_from_data_block_stream.h builds on it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/foundation/data_io/data_block_cache_traits.h"
#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class variable_length_caching_data_store : public data_store {
 public:
  ~variable_length_caching_data_store() override;

  data_block get_block(const std::uint64_t& offset) override;

 protected:
  variable_length_caching_data_store();

  // The block that contains offset, with the offset where it starts; an
  // empty block when offset lies at or past the end of the data.
  virtual std::pair<std::uint64_t, data_block> create_block(const std::uint64_t& offset) = 0;

  // Caches a block met on the way to another, as the cheapest kind of entry
  // (cost 1, stamp 0): kept while memory allows, the first to go when not.
  void cache_passed_block(std::uint64_t start, const data_block& block);

 private:
  std::shared_ptr<data_store_detail::data_block_cache> cache_;
};

}  // namespace mvk
