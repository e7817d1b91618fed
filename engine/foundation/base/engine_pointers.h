// Smart pointers whose objects live on the counted engine heap. An owned
// engine object (a stream, a filter) is destroyed through its virtual
// destructor and its memory handed back with mvk::deallocate; a shared engine
// object (a data store) keeps its control block and itself in one engine
// allocation.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/foundation/base/engine_heap.h"

namespace mvk {

struct engine_delete {
  template <class T>
  void operator()(T* p) const noexcept {
    if (!p) return;
    // The most-derived object may start elsewhere than p; the virtual
    // destructor runs first, then the block goes back by its own address.
    void* block = dynamic_cast_to_void(p);
    p->~T();
    mvk::deallocate(block);
  }

 private:
  template <class T>
  static void* dynamic_cast_to_void(T* p) noexcept {
    if constexpr (std::is_polymorphic_v<T>)
      return dynamic_cast<void*>(p);
    else
      return p;
  }
};

template <class T>
using engine_unique_ptr = std::unique_ptr<T, engine_delete>;

// Constructs a T on the engine heap; when the constructor throws the memory
// is given back and the exception passes.
template <class T, class... Args>
engine_unique_ptr<T> make_engine_unique(Args&&... args) {
  void* block = mvk::allocate(sizeof(T), alignof(T));
  try {
    return engine_unique_ptr<T>(new (block) T(std::forward<Args>(args)...));
  } catch (...) {
    mvk::deallocate(block);
    throw;
  }
}

// A shared T whose control block and object are one engine allocation.
template <class T, class... Args>
std::shared_ptr<T> make_engine_shared(Args&&... args) {
  return std::allocate_shared<T>(allocator<T>(), std::forward<Args>(args)...);
}

}  // namespace mvk
