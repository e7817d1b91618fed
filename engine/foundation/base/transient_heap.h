// The transient heap: the mark-and-release arena of short-lived engine data
// (parser scratch, painters, display-list building) and of every value of an
// indirect object. Allocation bumps a pointer inside large blocks taken from
// the engine heap; a mark records the heap's state and releasing it frees
// everything allocated since, after running the destructors registered for
// objects that need one. Nothing is ever freed piece by piece.
//
// A heap is used by one thread unless it is marked shared; then allocation
// and destructor registration are serialised by its mutex. Marks, releases
// and reset are for the heap's owner only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace mvk {

class transient_heap {
 public:
  using destroy_function = void (*)(void* object, std::size_t count);

  // One entry of the clean-up list. Its storage is the caller's, normally
  // taken from the same heap.
  struct destructor_record {
    destructor_record* next;
    void* object;
    std::size_t count;
    destroy_function destroy;
  };

  class mark;

  // block_size is rounded up to a multiple of 8; requests of large_threshold
  // bytes and more (at least 8, at most the largest block) get an
  // engine-heap allocation of their own. With max_block_size above block_size
  // each new block is as large as all before it, up to that size: a heap that
  // stays small holds one small block, and one that grows takes few blocks.
  transient_heap(std::size_t block_size, std::size_t large_threshold,
                 std::size_t max_block_size = 0);
  ~transient_heap();
  transient_heap(const transient_heap&) = delete;
  transient_heap& operator=(const transient_heap&) = delete;

  // size bytes at the alignment (a power of two). Throws std::bad_alloc when
  // the engine heap refuses a block; what was allocated before stays valid.
  void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    // Inline, the common case: an unshared heap with room in its block.
    if (size < large_threshold_ && alignment - 1 < 4096 && (alignment & (alignment - 1)) == 0 &&
        current_ != blocks_.end() && !is_shared()) {
      unsigned char* start = current_->data + used_;
      const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(start)) & (alignment - 1);
      const std::size_t room = current_->capacity - used_;
      if (room >= pad && room - pad >= size) {
        used_ += pad + size;
        return start + pad;
      }
    }
    return allocate_slow(size, alignment);
  }
  // n bytes at alignment 1.
  void* allocate_bytes(std::uint64_t n);
  // count objects of type T, uninitialised; the size is overflow-checked.
  template <class T>
  T* allocate_array(std::uint64_t count);

  // Links the record at the head of the clean-up list: destroy(object,
  // count) runs when a mark taken before this call is released, or at reset.
  void register_destructor(destructor_record* record, void* object, std::size_t count,
                           destroy_function destroy);
  // Registers the destructors of count objects of type T at object; they run
  // last element first. The record is taken from this heap.
  template <class T>
  void register_destructor(T* object, std::size_t count = 1);

  // Builds a T in the heap and registers its destructor. When the
  // constructor throws, an unshared heap takes back the space of the record
  // and the object if nothing else was allocated in between.
  template <class T, class... Args>
  T* create(Args&&... args);

  // Runs every registered destructor and frees all blocks and large
  // allocations; the heap is then as new.
  void reset();

  // Capacities of the blocks plus the requested sizes of large allocations.
  std::uint64_t bytes_held() const;

  std::size_t block_size() const { return block_size_; }
  std::size_t large_threshold() const { return large_threshold_; }
  std::size_t block_count() const { return blocks_.count; }
  std::size_t large_count() const { return large_.count; }

  // A shared heap takes its mutex around allocation and registration.
  void set_shared(bool shared) { shared_.store(shared ? 1 : 0); }
  bool is_shared() const { return shared_.load() != 0; }

  // The allocation itself, without the mutex.
  void* allocate_unlocked(std::size_t size, std::size_t alignment);

 private:
  // Header of a block or a large allocation, 32 bytes before its data.
  struct chunk {
    chunk* next;
    chunk* previous;
    std::size_t capacity;  // for a large allocation: the requested size
    unsigned char* data;
  };
  static_assert(sizeof(chunk) == 32);

  // A circular doubly linked list whose sentinel is the list itself.
  struct chunk_list {
    chunk sentinel;
    std::size_t count = 0;
    chunk_list();
    chunk_list(const chunk_list&) = delete;
    chunk* end() { return &sentinel; }
    const chunk* end() const { return &sentinel; }
    bool empty() const { return sentinel.next == &sentinel; }
    void push_back(chunk* c);
    void unlink(chunk* c);
  };

  void* allocate_slow(std::size_t size, std::size_t alignment);
  // The size of the next block: the block size, doubled for each block made
  // since the heap was last empty, up to the largest block.
  std::size_t next_block_size() const;
  void ensure_current_block();
  chunk* new_block(std::size_t capacity);
  void free_chunk(chunk_list& list, chunk* c);
  void free_blocks_after(chunk* c);
  void run_destructors_until(destructor_record* stop);
  void* try_place(std::size_t n, std::size_t alignment);

  std::mutex mutex_;
  std::atomic<std::int32_t> shared_{0};
  std::size_t block_size_;
  std::size_t max_block_size_;
  std::size_t large_threshold_;
  chunk_list blocks_;
  chunk_list large_;
  chunk* current_;
  std::size_t used_ = 0;
  destructor_record* cleanup_ = nullptr;
};

// Records the heap's state; its destructor frees everything allocated on the
// heap since, running the destructors registered since (newest first).
// Marks nest and are released in reverse order of creation.
class transient_heap::mark {
 public:
  explicit mark(transient_heap& heap);
  ~mark();
  mark(const mark&) = delete;
  mark& operator=(const mark&) = delete;

  transient_heap& heap() const { return heap_; }

 private:
  transient_heap& heap_;
  destructor_record* cleanup_;
  chunk* block_;
  std::size_t used_;
  chunk* last_large_;
};

template <class T>
T* transient_heap::allocate_array(std::uint64_t count) {
  if (count > ~std::uint64_t{0} / sizeof(T)) throw std::bad_alloc();
  return static_cast<T*>(allocate(static_cast<std::size_t>(count * sizeof(T)), alignof(T)));
}

template <class T>
void transient_heap::register_destructor(T* object, std::size_t count) {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    auto* record = static_cast<destructor_record*>(
        allocate(sizeof(destructor_record), alignof(destructor_record)));
    register_destructor(record, object, count, [](void* p, std::size_t n) {
      T* objects = static_cast<T*>(p);
      while (n > 0) objects[--n].~T();
    });
  }
}

template <class T, class... Args>
T* transient_heap::create(Args&&... args) {
  if constexpr (std::is_trivially_destructible_v<T>) {
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  } else {
    // Space given back when the constructor throws; only an unshared heap
    // can tell that nothing else was allocated in between.
    const bool shared = is_shared();
    chunk* const block_before = shared ? nullptr : current_;
    const std::size_t used_before = shared ? 0 : used_;
    auto* record = static_cast<destructor_record*>(
        allocate(sizeof(destructor_record), alignof(destructor_record)));
    void* place = allocate(sizeof(T), alignof(T));
    chunk* const block_after = shared ? nullptr : current_;
    const std::size_t used_after = shared ? 0 : used_;
    T* object;
    try {
      object = new (place) T(std::forward<Args>(args)...);
    } catch (...) {
      if (!shared && current_ == block_after && used_ == used_after) {
        if (block_before == blocks_.end()) {
          used_ = 0;  // the heap had no block: the new one stays, empty
        } else {
          current_ = block_before;
          used_ = used_before;
        }
      }
      throw;
    }
    register_destructor(record, object, 1, [](void* p, std::size_t) { static_cast<T*>(p)->~T(); });
    return object;
  }
}

// Standard allocator over a transient heap, for containers whose nodes live
// as long as the heap: deallocation gives nothing back.
template <class T>
class transient_heap_allocator {
 public:
  using value_type = T;
  explicit transient_heap_allocator(transient_heap* heap) noexcept : heap_(heap) {}
  template <class U>
  transient_heap_allocator(const transient_heap_allocator<U>& other) noexcept
      : heap_(other.heap()) {}

  T* allocate(std::size_t n) { return heap_->allocate_array<T>(n); }
  void deallocate(T*, std::size_t) noexcept {}

  transient_heap* heap() const { return heap_; }
  template <class U>
  bool operator==(const transient_heap_allocator<U>& other) const noexcept {
    return heap_ == other.heap();
  }

 private:
  transient_heap* heap_;
};

}  // namespace mvk
