#include "engine/codecs/jbig2/jbig2_memory.h"

#include "engine/foundation/base/shared_leakproof_heap.h"

namespace jbig2 {

// The shared leak-proof heap: the engine heap's limits apply, and a block an
// error path might leave behind is reclaimed when the last stream adaptor
// goes away.
void* Allocate(std::size_t size) noexcept { return mvk::leakproof_malloc(size); }

void Deallocate(void* block) noexcept { mvk::leakproof_free(block); }

}  // namespace jbig2
