/*
 * Grows the point array and keeps the bounding box. Append asks Grow for room only when count
 * reaches capacity, and Grow changes the list only after the reallocation succeeds, so a refused
 * size leaves the points usable.
 */
#include "pods/image-cleaning/point_list.h"

#include <algorithm>

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace point_list_detail {

// Beyond this the list cannot grow by another 100 points.
constexpr std::uint32_t kMaxCapacity = 4294967195u;

// capacity is 64-bit so that a doubled count can't wrap before it is tested.
bool Grow(PointList& list, std::uint64_t capacity) {
  if (capacity > kMaxCapacity || capacity * sizeof(ListPoint) > SIZE_MAX) return false;
  void* grown = MemRealloc(list.points, static_cast<std::size_t>(capacity * sizeof(ListPoint)));
  if (grown == nullptr) return false;
  list.points = static_cast<ListPoint*>(grown);
  list.capacity = static_cast<std::uint32_t>(capacity);
  return true;
}

}  // namespace point_list_detail

std::int32_t PointList::Init(std::uint32_t initial_capacity) {
  Free();
  if (initial_capacity == 0) return kStatusOk;
  return point_list_detail::Grow(*this, initial_capacity) ? kStatusOk : kStatusNoMemory;
}

std::int32_t PointList::Append(std::uint32_t row, std::uint32_t column, bool update_box) {
  if (count == capacity) {
    using point_list_detail::Grow;
    if (capacity > point_list_detail::kMaxCapacity) return kStatusNoMemory;
    const std::uint64_t doubled = capacity == 0 ? 100 : 2 * std::uint64_t{capacity};
    // At capacity 3,000,000,000 doubling exceeds kMaxCapacity, so 3,000,000,100 is tried instead.
    if (!Grow(*this, doubled) && !Grow(*this, std::uint64_t{capacity} + 100))
      return kStatusNoMemory;
  }
  points[count++] = ListPoint{row, column};
  if (update_box) {
    const auto r = static_cast<std::int32_t>(row);
    const auto c = static_cast<std::int32_t>(column);
    // Only the first point sets the box. If it was appended without update_box, later points
    // extend the zeros left by Reset or Clear.
    if (count == 1) {
      minRow = maxRow = r;
      minColumn = maxColumn = c;
    } else {
      minRow = std::min(minRow, r);
      maxRow = std::max(maxRow, r);
      minColumn = std::min(minColumn, c);
      maxColumn = std::max(maxColumn, c);
    }
  }
  return kStatusOk;
}

void PointList::Reset() { *this = PointList(); }

void PointList::Free() {
  // Must precede Reset, which forgets the pointer without freeing it.
  MemFree(points);
  Reset();
}

}  // namespace Brightwash
