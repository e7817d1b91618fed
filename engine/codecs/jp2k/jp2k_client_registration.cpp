#include "engine/codecs/jp2k/jp2k_client_registration.h"

#include <cstdint>
#include <cstring>

#include "engine/codecs/jp2k/jp2k_memory.h"
#include "engine/foundation/base/shared_leakproof_heap.h"
#include "engine/foundation/base/wrap_global.h"

namespace mvk::jp2k {
namespace {

// A handle is a 16-byte tracked block: its first byte the library's mark,
// its second word the address of the data block.
struct handle_block {
  unsigned char mark;
  void* data;
};
static_assert(sizeof(handle_block) <= 16);

void* alloc_handle(std::size_t size) {
  auto* handle = static_cast<handle_block*>(leakproof_malloc(16));
  if (!handle) return nullptr;
  handle->mark = 0;
  handle->data = leakproof_malloc(size);
  if (!handle->data) {
    leakproof_free(handle);
    return nullptr;
  }
  return handle;
}

void* lock_handle(void* handle) { return static_cast<handle_block*>(handle)->data; }

void unlock_handle(void*) {}

void free_handle(void* handle) {
  leakproof_free(static_cast<handle_block*>(handle)->data);
  leakproof_free(handle);
}

void* alloc_block(std::size_t size) { return leakproof_malloc(size); }

void free_block(void* block) { leakproof_free(block); }

void copy(void* destination, const void* source, std::uint32_t length) {
  std::memmove(destination, source, length);
}

void fill(void* destination, int value, std::uint32_t length) {
  std::memset(destination, value, length);
}

// Registers the table for its lifetime: created with the engine's other
// process-wide objects, forgotten again at teardown.
class jp2k_register_client_object {
 public:
  jp2k_register_client_object() {
    static constexpr JP2KClientCallbacks table = {
        alloc_handle, lock_handle, unlock_handle, free_handle, alloc_block, free_block, copy, fill};
    JP2KSetClientCallbacks(&table);
  }
  ~jp2k_register_client_object() { JP2KClearClientCallbacks(); }
  jp2k_register_client_object(const jp2k_register_client_object&) = delete;
  jp2k_register_client_object& operator=(const jp2k_register_client_object&) = delete;
};

MVK_REGISTER_GLOBAL(jp2k_register_client_object);

}  // namespace

void ensure_client_registered() { wrap_global<jp2k_register_client_object>::get(); }

}  // namespace mvk::jp2k
