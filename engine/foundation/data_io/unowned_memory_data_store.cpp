/*
 * Describes the caller's bytes as one block at construction, with a new owner object that is not
 * given the memory, and answers requests out of that block.
 */
#include "engine/foundation/data_io/unowned_memory_data_store.h"

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/memory_block.h"

namespace mvk {

unowned_memory_data_store::unowned_memory_data_store(const void* data, std::uint64_t length)
    : data_store(length),
      block_{static_cast<const std::uint8_t*>(data), length,
             make_engine_shared<data_block_owner>()} {}

data_block unowned_memory_data_store::get_block(const std::uint64_t& offset) {
  return memory_block_from(block_, offset);
}

}  // namespace mvk
