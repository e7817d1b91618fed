// The sliding-histogram median shared by the library's median filters.
//
// Window of size w for output pixel (r, c), h = w / 2: rows r0 = max(0,
// r − h) to min(H − 1, r0 + w − 1), columns likewise; near the top and left
// edges the window is shifted inside the image (still w wide), near the
// bottom and right edges it is cut. The median is the value at position
// n / 2 of the window's n values sorted ascending. A row's first window is
// built column by column (each column top to bottom); after output column
// c, when c ≥ h, column c − h leaves and column c − h + w enters (when it
// exists). The median is found by walking 16 coarse bins, then the 16 fine
// bins of the coarse bin that holds it: O(w) work a pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Brightwash {

class MedianHistogram {
 public:
  void Reset() {
    std::memset(fine_, 0, sizeof fine_);
    std::memset(coarse_, 0, sizeof coarse_);
    count_ = 0;
  }
  // True when the value was absent before.
  bool Add(std::uint8_t v) {
    ++coarse_[v >> 4];
    ++count_;
    return fine_[v]++ == 0;
  }
  void Remove(std::uint8_t v) {
    --fine_[v];
    --coarse_[v >> 4];
    --count_;
  }
  // The value at position count / 2 in ascending order (count > 0).
  std::uint8_t Median() const {
    std::uint32_t target = count_ / 2;
    int bin = 0;
    while (coarse_[bin] <= target) target -= coarse_[bin++];
    int v = bin << 4;
    while (fine_[v] <= target) target -= fine_[v++];
    return static_cast<std::uint8_t>(v);
  }

 private:
  std::uint32_t fine_[256];
  std::uint32_t coarse_[16];
  std::uint32_t count_ = 0;
};

// First and last row (or column) of the window of size w around position
// p in an extent of n (w ≤ n).
inline void MedianWindowSpan(std::uint32_t p, std::uint32_t w, std::uint32_t n,
                             std::uint32_t* first, std::uint32_t* last) {
  const std::uint32_t h = w / 2;
  *first = p > h ? p - h : 0;
  *last = std::min<std::uint32_t>(n - 1, *first + w - 1);
}

// Runs the sliding window over rows [first_row, end_row) of a width ×
// height image. For each output row: reset(); then add(row, column) for the
// pixels entering the window, remove(row, column) for those leaving, and
// emit(row, column) for each output pixel in column order.
template <class Reset, class Add, class Remove, class Emit>
void SlideMedianWindow(std::uint32_t width, std::uint32_t height, std::uint32_t w,
                       std::uint32_t first_row, std::uint32_t end_row, Reset reset, Add add,
                       Remove remove, Emit emit) {
  const std::uint32_t h = w / 2;
  for (std::uint32_t r = first_row; r < end_row; ++r) {
    std::uint32_t r0, r1;
    MedianWindowSpan(r, w, height, &r0, &r1);
    reset();
    const std::uint32_t first_columns = std::min(width, w);
    for (std::uint32_t c = 0; c < first_columns; ++c)
      for (std::uint32_t row = r0; row <= r1; ++row) add(row, c);
    for (std::uint32_t c = 0; c < width; ++c) {
      emit(r, c);
      if (c >= h) {
        for (std::uint32_t row = r0; row <= r1; ++row) remove(row, c - h);
        const std::uint64_t entering = std::uint64_t{c} - h + w;
        if (entering < width)
          for (std::uint32_t row = r0; row <= r1; ++row)
            add(row, static_cast<std::uint32_t>(entering));
      }
    }
  }
}

}  // namespace Brightwash
