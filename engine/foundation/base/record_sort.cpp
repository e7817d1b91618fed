#include "engine/foundation/base/record_sort.h"

#include <algorithm>
#include <cstring>

namespace mvk {
namespace {

// Exchanges two records through a small buffer, one chunk at a time, so that
// records of any size move whole.
void swap_records(unsigned char* a, unsigned char* b, std::size_t size) {
  unsigned char buffer[32];
  while (size > 0) {
    const std::size_t n = std::min(size, sizeof buffer);
    std::memcpy(buffer, a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, buffer, n);
    a += n;
    b += n;
    size -= n;
  }
}

}  // namespace

void quick_sort(void* base, std::size_t count, std::size_t element_size, void* context,
                record_compare_with_context compare) {
  if (count < 2 || element_size == 0) return;
  unsigned char* const first = static_cast<unsigned char*>(base);
  auto at = [&](std::size_t index) { return first + index * element_size; };

  // Indexes rather than pointers: no pointer ever steps before the array.
  std::size_t lo = 0;
  std::size_t hi = count - 1;
  while (lo < hi) {
    // The median of the first, middle and last records becomes the pivot
    // at the end: input that is already sorted (the common case for font
    // and CMap tables) would otherwise take quadratic time.
    if (hi - lo >= 2) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (compare(at(mid), at(lo), context) < 0) swap_records(at(mid), at(lo), element_size);
      if (compare(at(hi), at(lo), context) < 0) swap_records(at(hi), at(lo), element_size);
      if (compare(at(hi), at(mid), context) < 0) swap_records(at(hi), at(mid), element_size);
      swap_records(at(mid), at(hi), element_size);
    }
    // Partition around the last record. i stops at a record not below the
    // pivot (at the latest at the pivot itself), j at one not above it.
    const unsigned char* pivot = at(hi);
    std::size_t i = lo;
    std::size_t j = hi;
    for (;;) {
      while (i < hi && compare(at(i), pivot, context) < 0) ++i;
      while (j > lo && compare(at(j - 1), pivot, context) > 0) --j;
      // j - 1 is the candidate from the right; stop once the scans meet.
      if (j == 0 || i >= j - 1) break;
      swap_records(at(i), at(j - 1), element_size);
      ++i;
      --j;
    }
    if (i != hi) swap_records(at(i), at(hi), element_size);

    // Recurse into the smaller side and loop on the larger one.
    const std::size_t left_count = i - lo;
    const std::size_t right_count = hi - i;
    if (left_count < right_count) {
      if (left_count > 1) quick_sort(at(lo), left_count, element_size, context, compare);
      lo = i + 1;
    } else {
      if (right_count > 1) quick_sort(at(i + 1), right_count, element_size, context, compare);
      if (i == 0) break;
      hi = i - 1;
    }
  }
}

const void* binary_search(const void* key, const void* base, std::size_t count,
                          std::size_t element_size, record_compare compare) {
  const unsigned char* const first = static_cast<const unsigned char*>(base);
  std::size_t lo = 0;
  std::size_t hi = count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const unsigned char* element = first + mid * element_size;
    const int r = compare(key, element);
    if (r < 0) {
      hi = mid;
    } else if (r > 0) {
      lo = mid + 1;
    } else {
      return element;
    }
  }
  return nullptr;
}

}  // namespace mvk
