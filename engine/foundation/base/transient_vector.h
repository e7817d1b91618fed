// Growable arrays and byte buffers whose storage comes from a transient
// heap. Growing leaves the old storage to the heap (it goes with the heap's
// mark), so nothing is ever freed piece by piece; the rasteriser keeps its
// lists of painters and walkers and its scratch rows in these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "engine/foundation/base/transient_heap.h"

namespace mvk {

// A vector of trivially copyable elements. A full vector grows to its size
// plus 11 elements, as the rasteriser's lists always have.
template <class T>
class transient_vector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kGrowth = 11;

  explicit transient_vector(transient_heap* heap) : heap_(heap) {}

  // Room for n elements, moving them when the storage is smaller.
  void reserve(std::size_t n) {
    if (n <= capacity()) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::length_error("");
    T* storage = heap_->allocate_array<T>(n);
    if (size() != 0) std::memcpy(storage, begin_, size() * sizeof(T));
    end_ = storage + size();
    begin_ = storage;
    capacity_end_ = storage + n;
  }
  void push_back(const T& value) {
    if (end_ == capacity_end_) reserve(size() + kGrowth);
    *end_++ = value;
  }
  void pop_back() { --end_; }
  void clear() { end_ = begin_; }

  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
  std::size_t capacity() const { return static_cast<std::size_t>(capacity_end_ - begin_); }
  bool empty() const { return begin_ == end_; }
  T* begin() const { return begin_; }
  T* end() const { return end_; }
  T& operator[](std::size_t i) const { return begin_[i]; }
  transient_heap* heap() const { return heap_; }

 private:
  transient_heap* heap_;
  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacity_end_ = nullptr;
};

// A byte buffer that is only ever replaced, never grown in place.
class transient_buffer {
 public:
  explicit transient_buffer(transient_heap* heap) : heap_(heap) {}

  // When the buffer holds fewer than n bytes, a new block of n bytes
  // (alignment 8) replaces it; contents are not kept.
  void ensure_size(std::uint64_t n) {
    if (n <= size_) return;
    if (n > SIZE_MAX) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(heap_->allocate(static_cast<std::size_t>(n), 8));
    size_ = n;
  }

  std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }
  transient_heap* heap() const { return heap_; }

 private:
  transient_heap* heap_;
  std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace mvk
