// A data store over its own copy of some bytes: one block, length known.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class owned_memory_data_store : public data_store {
 public:
  owned_memory_data_store(const void* data, std::uint64_t length);

  // The bytes from min(offset, length) on.
  data_block get_block(const std::uint64_t& offset) override;

 private:
  data_block block_;
  std::vector<std::uint8_t, allocator<std::uint8_t>> bytes_;
};

}  // namespace mvk
