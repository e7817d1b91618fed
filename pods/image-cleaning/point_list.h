// PointList: a growable list of (row, column) pixels with their bounding
// box, as connected-component traces and hysteresis candidates collect
// them. Its array comes from the library allocator; the record itself is
// plain, so its owner calls Free.
#pragma once

#include <cstdint>

namespace Brightwash {

struct ListPoint {
  std::uint32_t row;
  std::uint32_t column;
};

struct PointList {
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  ListPoint* points = nullptr;  // owned, through MemAlloc
  std::int32_t minRow = 0;
  std::int32_t maxRow = 0;
  std::int32_t minColumn = 0;
  std::int32_t maxColumn = 0;

  // Allocates room for capacity points (the list must be empty); 1 when
  // memory fails.
  std::int32_t Init(std::uint32_t capacity);
  // Appends a point, growing when full (to 100 from nothing, else to twice
  // the capacity, else by 100); with update_box, extends the bounding box
  // (the first point sets it). 1 when the list cannot grow.
  std::int32_t Append(std::uint32_t row, std::uint32_t column, bool update_box);
  // Everything to zero, without freeing (the caller keeps or frees points).
  void Reset();
  // Empties the list, keeping its array.
  void Clear() {
    count = 0;
    minRow = maxRow = minColumn = maxColumn = 0;
  }
  // Releases the array; the list is empty afterwards.
  void Free();
};

// A PointList freed when it goes out of scope.
class ScopedPointList {
 public:
  ScopedPointList() = default;
  ~ScopedPointList() { list_.Free(); }
  ScopedPointList(const ScopedPointList&) = delete;
  ScopedPointList& operator=(const ScopedPointList&) = delete;
  PointList* operator->() { return &list_; }
  PointList& operator*() { return list_; }

 private:
  PointList list_;
};

}  // namespace Brightwash
