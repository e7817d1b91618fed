/*
 * Keeps one heap pointer per thread; a scope's constructor chooses by that pointer between placing
 * a mark and building a heap, and its destructor reads the choice back from mark_.
 */
#include "engine/foundation/base/transient_heap_scope.h"

#include <boost/thread/tss.hpp>

#include "engine/foundation/base/engine_heap.h"

namespace mvk {

namespace {

void destroy_thread_heap(transient_heap* heap) {
  heap->~transient_heap();
  // The heap was built by placement new in this memory, so its destructor has to run before the
  // memory goes back.
  mvk::deallocate(heap);
}

// At thread exit a heap still installed is destroyed with the thread.
boost::thread_specific_ptr<transient_heap>& thread_heap() {
  static boost::thread_specific_ptr<transient_heap> pointer(&destroy_thread_heap);
  return pointer;
}

}  // namespace

transient_heap* thread_transient_heap() { return thread_heap().get(); }

transient_heap_scope::transient_heap_scope() {
  heap_ = thread_heap().get();
  if (heap_) {
    mark_.emplace(*heap_);
    return;
  }
  void* memory = mvk::allocate(sizeof(transient_heap), alignof(transient_heap));
  heap_ = new (memory) transient_heap(kThreadHeapBlockSize, kThreadHeapLargeThreshold);
  thread_heap().reset(heap_);
}

transient_heap_scope::~transient_heap_scope() {
  if (mark_) {
    mark_.reset();
    return;
  }
  // release() empties the slot without calling the cleanup function, so the heap is destroyed
  // once, by the next line.
  thread_heap().release();
  destroy_thread_heap(heap_);
}

}  // namespace mvk
