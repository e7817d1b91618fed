// The calling thread's transient heap, where font programs put what they
// hand out (glyph names, encodings, charstrings, outline points). Font work
// runs only inside an mvk::transient_heap_scope; asking outside one is a
// caller's error.
#pragma once

#include <stdexcept>

#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::fonts {

inline mvk::transient_heap& CurrentThreadHeap() {
  mvk::transient_heap* heap = mvk::thread_transient_heap();
  if (!heap) throw std::logic_error("font work outside a transient heap scope");
  return *heap;
}

}  // namespace morvane::fonts
