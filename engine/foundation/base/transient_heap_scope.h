// The per-thread transient heap and the scope that installs it. Engine work
// allocates its short-lived data from the calling thread's heap: the context
// lock opens a scope for every piece of engine work, and rendering layers
// open their own. The first scope on a thread creates the heap and destroys
// it when it ends; nested scopes place a mark and release it.
#pragma once

#include <optional>

#include "engine/foundation/base/transient_heap.h"

namespace mvk {

// Block size and large threshold of a thread's heap.
inline constexpr std::size_t kThreadHeapBlockSize = 16384;
inline constexpr std::size_t kThreadHeapLargeThreshold = 4096;

// The calling thread's transient heap, or null when no scope installed one.
transient_heap* thread_transient_heap();

class transient_heap_scope {
 public:
  transient_heap_scope();
  ~transient_heap_scope();
  transient_heap_scope(const transient_heap_scope&) = delete;
  transient_heap_scope& operator=(const transient_heap_scope&) = delete;

  transient_heap& heap() const { return *heap_; }
  // True for the scope that created the thread's heap.
  bool owns_heap() const { return !mark_.has_value(); }

 private:
  transient_heap* heap_;
  std::optional<transient_heap::mark> mark_;
};

}  // namespace mvk
