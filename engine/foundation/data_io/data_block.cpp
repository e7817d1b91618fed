/*
 * Puts byte buffers on the engine heap and ties each to a shared owner, whose destructor frees the
 * memory once the last block referring to it is gone.
 */
#include "engine/foundation/data_io/data_block.h"

#include <cstring>
#include <new>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"

namespace mvk {

heap_data_block_owner::~heap_data_block_owner() { mvk::deallocate(data_); }

std::shared_ptr<heap_data_block_owner> make_heap_data_block(std::uint64_t size) {
  if (size > kMaxAllocation) throw std::bad_alloc();
  auto* bytes = static_cast<std::uint8_t*>(mvk::allocate(static_cast<std::size_t>(size), 8));
  try {
    return make_engine_shared<heap_data_block_owner>(bytes, static_cast<std::size_t>(size));
  } catch (...) {
    // No owner exists yet to free the bytes, so a failure to create one must release them here.
    mvk::deallocate(bytes);
    throw;
  }
}

data_block make_data_block_copy(const void* source, std::uint64_t length) {
  auto owner = make_heap_data_block(length);
  if (length != 0) std::memcpy(owner->data(), source, static_cast<std::size_t>(length));
  // Braced initialisers run left to right, so the pointer is read before owner is moved from.
  return {owner->data(), length, std::move(owner)};
}

}  // namespace mvk
