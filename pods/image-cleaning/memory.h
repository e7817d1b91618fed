// The image-cleaning library's memory functions. Every pixel buffer of the
// library comes from MemAlloc and goes back through MemFree; they are thin
// wrappers of malloc, realloc and free, because buffers handed across the
// library's boundary are freed by the receiver with MemFree or plain free.
//
// Sizes are bounded: no bitmap holds more pixels than the pixel limit, so a
// hostile width and height give a refusal (status 1), never an undersized
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Brightwash {

// size bytes (contents undefined), or null. A size of 0 gets 1 byte, so a
// valid buffer is never null.
void* MemAlloc(std::size_t size);
// Grows or shrinks a MemAlloc buffer; null on failure (the old one stays).
void* MemRealloc(void* p, std::size_t size);
void MemFree(void* p);

// The most pixels a bitmap may have (width × height); 2^28 unless set.
std::uint64_t GetPixelLimit();
void SetPixelLimit(std::uint64_t pixels);

// Bytes of a bitmap of width × height pixels at bytes_per_pixel, or of
// height rows of row_bytes: false when the pixel count is above the limit or
// the bytes do not fit 32 bits.
bool BitmapBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel,
                 std::uint32_t* bytes);
bool RowsBytes(std::uint32_t width, std::uint32_t height, std::uint32_t row_bytes,
               std::uint32_t* bytes);

// A scratch array of n elements from MemAlloc, freed when it goes out of
// scope; empty (null) when memory or the size failed.
template <class T>
class ScratchArray {
 public:
  explicit ScratchArray(std::uint64_t n) {
    if (n <= SIZE_MAX / sizeof(T))
      data_ = static_cast<T*>(MemAlloc(static_cast<std::size_t>(n * sizeof(T))));
  }
  ~ScratchArray() { MemFree(data_); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
};

namespace testing {
// From now on, the k-th call of MemAlloc or MemRealloc (1 = the next one)
// fails, and so does every later one while fail_after_too is set. 0 stops
// failing. Calls are counted across all threads.
void FailAllocationAt(std::uint64_t k, bool fail_after_too = false);
// Calls of MemAlloc and MemRealloc since the last FailAllocationAt.
std::uint64_t AllocationCalls();
}  // namespace testing

}  // namespace Brightwash
