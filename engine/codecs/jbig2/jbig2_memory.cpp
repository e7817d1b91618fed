#include "engine/codecs/jbig2/jbig2_memory.h"

#include "engine/foundation/base/engine_heap.h"

namespace jbig2 {

void* Allocate(std::size_t size) noexcept { return mvk::try_allocate(size); }

void Deallocate(void* block) noexcept { mvk::deallocate(block); }

}  // namespace jbig2
