// CNodePool: a process-wide free list of fixed-size records (stroke styles,
// tessellator paths). Records are recycled, never returned to the system
// before the pool goes at exit. Storage grows by chunks of two records; push
// and pop take a small mutex, since painters release their handles on any
// engine thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>

namespace BTESS {

template <class T>
class CNodePool {
 public:
  CNodePool() = default;
  CNodePool(const CNodePool&) = delete;
  CNodePool& operator=(const CNodePool&) = delete;
  ~CNodePool() {
    while (chunks_) {
      Chunk* next = chunks_->next;
      delete[] chunks_->slots;
      delete chunks_;
      chunks_ = next;
    }
  }

  // A default-constructed record from the free list, growing the pool by a
  // chunk of two when it is empty.
  T* allocate() {
    Slot* slot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!free_) grow();
      slot = free_;
      free_ = slot->next;
    }
    try {
      return new (slot->storage) T();
    } catch (...) {
      push(slot);
      throw;
    }
  }

  // Destroys the record and puts it back on the free list; null is ignored.
  void release(T* record) {
    if (!record) return;
    record->~T();
    push(reinterpret_cast<Slot*>(record));
  }

  // Chunks taken from the system so far.
  std::size_t chunkCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (Chunk* c = chunks_; c; c = c->next) ++n;
    return n;
  }

 private:
  union Slot {
    Slot* next;  // while the record is free
    alignas(T) unsigned char storage[sizeof(T)];
  };
  struct Chunk {
    Chunk* next;
    Slot* slots;
  };

  void push(Slot* slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot->next = free_;
    free_ = slot;
  }

  // The chunk is linked only once both allocations succeeded. Its second
  // record becomes the head and links to the first.
  void grow() {
    Slot* slots = new Slot[2];
    Chunk* chunk;
    try {
      chunk = new Chunk{chunks_, slots};
    } catch (...) {
      delete[] slots;
      throw;
    }
    chunks_ = chunk;
    slots[0].next = nullptr;
    slots[1].next = &slots[0];
    free_ = &slots[1];
  }

  std::mutex mutex_;
  Slot* free_ = nullptr;
  Chunk* chunks_ = nullptr;
};

}  // namespace BTESS
