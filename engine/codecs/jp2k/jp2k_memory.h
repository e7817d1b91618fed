// The JPEG 2000 library owns no memory: every byte comes from the table of
// eight functions its client registers once per process. This file holds the
// registration and the library's memory functions over that table; every
// allocation failure becomes IJP2KException code 8. JP2KAllocator lets the
// library's containers draw from the same table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/codecs/jp2k/jp2k_exception.h"

struct JP2KBlockArena;

// The client's memory table, in slot order. A handle is client memory whose
// first byte belongs to the library (it marks handles it allocated).
struct JP2KClientCallbacks {
  void* (*allocHandle)(std::size_t size);
  void* (*lockHandle)(void* handle);
  void (*unlockHandle)(void* handle);
  void (*freeHandle)(void* handle);
  void* (*allocBlock)(std::size_t size);
  void (*freeBlock)(void* block);
  void (*copy)(void* destination, const void* source, std::uint32_t length);  // may overlap
  void (*fill)(void* destination, int value, std::uint32_t length);
};

// Registration. A table must be registered before any call that allocates.
int JP2KSetClientCallbacks(const JP2KClientCallbacks* table);
void JP2KClearClientCallbacks();
// The registered table (null when none), so that a client can free with it
// what the library handed out.
const JP2KClientCallbacks* JP2KGetClientCallbacks();

using JP2KHandle = void*;

// The largest single allocation: sizes are 32-bit signed inside the library.
inline constexpr std::int64_t kJP2KMaxAllocation = std::numeric_limits<std::int32_t>::max();

JP2KHandle JP2KAllocHandle(std::int64_t size);
void* JP2KLockHandle(JP2KHandle handle);
void JP2KUnlockHandle(JP2KHandle handle);
void JP2KFreeHandle(JP2KHandle handle);

void* JP2KMalloc(std::int64_t size);
// count × size, zero-filled; a total of 0 may give null without throwing.
void* JP2KCalloc(std::int64_t count, std::int64_t size);
void JP2KFree(void* block);
// A zeroed block of the new size holding the first min(old, new) bytes.
void* JP2KRealloc(void* block, std::int64_t oldSize, std::int64_t newSize);
void JP2KMemcpy(void* destination, const void* source, std::int64_t length);
void JP2KMemset(void* destination, int value, std::int64_t length);

// From the arena when one is given, else from the client's heap.
void* JP2KArenaOrHeapMalloc(std::int64_t size, JP2KBlockArena* arena);
void* JP2KArenaOrHeapCalloc(std::int64_t count, std::int64_t size, JP2KBlockArena* arena);
void JP2KArenaOrHeapFree(void* block, JP2KBlockArena* arena);

// Standard allocator over the client table; exhaustion throws code 8.
template <class T>
class JP2KAllocator {
 public:
  using value_type = T;
  JP2KAllocator() noexcept = default;
  template <class U>
  JP2KAllocator(const JP2KAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(kJP2KMaxAllocation) / sizeof(T)) JP2K_THROW(kJP2KOutOfMemory);
    return static_cast<T*>(JP2KMalloc(static_cast<std::int64_t>(n * sizeof(T))));
  }
  void deallocate(T* p, std::size_t) noexcept { JP2KFree(p); }
  template <class U>
  bool operator==(const JP2KAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using JP2KVector = std::vector<T, JP2KAllocator<T>>;

// A record of the library's own, built in client memory.
template <class T, class... Args>
T* JP2KNew(Args&&... args) {
  void* p = JP2KMalloc(sizeof(T));
  try {
    return new (p) T(std::forward<Args>(args)...);
  } catch (...) {
    JP2KFree(p);
    throw;
  }
}

template <class T>
void JP2KDelete(T* p) noexcept {
  if (!p) return;
  p->~T();
  JP2KFree(p);
}
