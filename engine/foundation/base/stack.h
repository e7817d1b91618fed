// morvane::Stack: the engine's chunked stack. Elements live in chunks linked
// both ways, so they never move once pushed (callers keep pointers to them)
// and growth never copies. The store keeps the nodes of every container in
// one; parsers, the repair scan and the content layer keep records in them.
// Chunks come from an allocator policy: the engine heap, or a transient heap
// that frees nothing until it is released.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane {

// Chunks from the engine heap, returned when the stack goes.
struct HeapAllocator {
  void* Allocate(std::size_t size, std::size_t alignment) { return mvk::allocate(size, alignment); }
  void Deallocate(void* p) { mvk::deallocate(p); }
};

// Chunks from a transient heap; they go when the heap is released.
struct TransientAllocator {
  mvk::transient_heap* heap;
  void* Allocate(std::size_t size, std::size_t alignment) {
    return heap->allocate(size, alignment);
  }
  void Deallocate(void*) {}
};

template <class T, class Allocator>
class Stack;

namespace stack_detail {

template <class T>
struct Chunk {
  Chunk* previous;
  Chunk* next;
  std::size_t capacity;
  std::size_t count;
  T* elements() { return reinterpret_cast<T*>(this + 1); }
};

}  // namespace stack_detail

// A position in a stack: {chunk, element}. Advancing crosses chunks in
// either direction; the past-the-end position is the last chunk's end.
template <class T>
class const_StackIterator {
 public:
  using Chunk = stack_detail::Chunk<T>;

  const_StackIterator() = default;
  const_StackIterator(Chunk* chunk, std::size_t element) : chunk_(chunk), element_(element) {}

  T& operator*() const { return chunk_->elements()[element_]; }
  T* operator->() const { return &chunk_->elements()[element_]; }

  const_StackIterator& operator++() {
    if (++element_ == chunk_->count && HasNext()) {
      chunk_ = chunk_->next;
      element_ = 0;
    }
    return *this;
  }
  const_StackIterator& operator+=(std::ptrdiff_t n) {
    while (n > 0) {
      const std::size_t left = chunk_->count - element_;
      if (static_cast<std::size_t>(n) < left || !HasNext()) {
        element_ += n;
        return *this;
      }
      n -= left;
      chunk_ = chunk_->next;
      element_ = 0;
    }
    while (n < 0) {
      if (static_cast<std::size_t>(-n) <= element_) {
        element_ -= -n;
        return *this;
      }
      n += element_ + 1;
      chunk_ = chunk_->previous;
      element_ = chunk_->count - 1;
    }
    return *this;
  }
  const_StackIterator operator+(std::ptrdiff_t n) const {
    const_StackIterator copy = *this;
    copy += n;
    return copy;
  }
  bool operator==(const const_StackIterator& other) const {
    return chunk_ == other.chunk_ && element_ == other.element_;
  }

 private:
  // A spare chunk left after the top by a pop holds nothing.
  bool HasNext() const { return chunk_->next && chunk_->next->count > 0; }

  Chunk* chunk_ = nullptr;
  std::size_t element_ = 0;
};

// Chunk capacities start at first_chunk and double up to max_chunk.
template <class T, class Allocator>
class Stack {
 public:
  using Chunk = stack_detail::Chunk<T>;
  using iterator = const_StackIterator<T>;

  explicit Stack(Allocator allocator = Allocator(), std::size_t first_chunk = 32,
                 std::size_t max_chunk = 64)
      : allocator_(allocator), first_chunk_(first_chunk), max_chunk_(max_chunk) {}
  ~Stack() { Clear(); }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Chunks allocated so far, the spare left by a pop included.
  std::size_t chunk_count() const {
    std::size_t n = 0;
    for (const Chunk* c = first_; c; c = c->next) ++n;
    return n;
  }

  // Constructs a new element on top and answers it; it never moves.
  template <class... Args>
  T& Push(Args&&... args) {
    if (!top_ || top_->count == top_->capacity) AddChunk();
    T* slot = top_->elements() + top_->count;
    new (slot) T(std::forward<Args>(args)...);
    ++top_->count;
    ++size_;
    return *slot;
  }

  T& Top() {
    if (size_ == 0) throw mvk::corrupt_data();
    return top_->elements()[top_->count - 1];
  }

  void Pop() {
    if (size_ == 0) throw mvk::corrupt_data();
    top_->elements()[--top_->count].~T();
    --size_;
    // An emptied chunk stays as the spare for the next push.
    if (top_->count == 0 && top_->previous) top_ = top_->previous;
  }

  // Element i from the bottom; mvk::corrupt_data at or past the top.
  T& operator[](std::size_t i) {
    if (i >= size_) throw mvk::corrupt_data();
    for (Chunk* c = first_; c; c = c->next) {
      if (i < c->count) return c->elements()[i];
      i -= c->count;
    }
    throw mvk::corrupt_data();
  }

  iterator begin() const { return first_ && first_->count ? iterator(first_, 0) : end(); }
  iterator end() const { return top_ ? iterator(top_, top_->count) : iterator(); }

  void Clear() {
    Chunk* c = first_;
    while (c) {
      Chunk* next = c->next;
      if constexpr (!std::is_trivially_destructible_v<T>) {
        for (std::size_t i = c->count; i > 0; --i) c->elements()[i - 1].~T();
      }
      allocator_.Deallocate(c);
      c = next;
    }
    first_ = top_ = nullptr;
    size_ = 0;
  }

 private:
  void AddChunk() {
    if (top_ && top_->next) {  // the spare left by a pop
      top_ = top_->next;
      return;
    }
    const std::size_t capacity =
        top_ ? std::min(max_chunk_, top_->capacity * 2) : std::max<std::size_t>(first_chunk_, 1);
    static_assert(alignof(T) <= alignof(std::max_align_t));
    const std::size_t bytes = sizeof(Chunk) + mvk::checked_array_size(capacity, sizeof(T));
    auto* chunk =
        static_cast<Chunk*>(allocator_.Allocate(bytes, std::max(alignof(Chunk), alignof(T))));
    chunk->previous = top_;
    chunk->next = nullptr;
    chunk->capacity = capacity;
    chunk->count = 0;
    if (top_)
      top_->next = chunk;
    else
      first_ = chunk;
    top_ = chunk;
  }

  Allocator allocator_;
  std::size_t first_chunk_;
  std::size_t max_chunk_;
  Chunk* first_ = nullptr;
  Chunk* top_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace morvane
