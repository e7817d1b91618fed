// A data store over memory the caller owns; the memory must outlive the store
// and every block it hands out. One block, length known.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class unowned_memory_data_store : public data_store {
 public:
  unowned_memory_data_store(const void* data, std::uint64_t length);

  // The bytes from min(offset, length) on.
  data_block get_block(const std::uint64_t& offset) override;

 private:
  data_block block_;
};

}  // namespace mvk
