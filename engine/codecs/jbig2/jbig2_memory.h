// Where the JBIG2 decoder's memory comes from. Every block, record and array of
// a decode is taken here, so that the engine's memory limits (and their purge
// of caches) govern a hostile file's appetite as they govern everything else.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace jbig2 {

// Null when memory is short or the request is beyond the engine's limits.
void* Allocate(std::size_t size) noexcept;
// Null is ignored.
void Deallocate(void* block) noexcept;

// Standard allocator over Allocate; throws std::bad_alloc, which the decode
// entry reports as memory exhausted.
template <class T>
class Allocator {
 public:
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = Allocate(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { Deallocate(p); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using Vector = std::vector<T, Allocator<T>>;

// Base of the decoder's heap records: `new` takes them from Allocate.
struct HeapObject {
  static void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  static void operator delete(void* p) noexcept { Deallocate(p); }
};

}  // namespace jbig2
