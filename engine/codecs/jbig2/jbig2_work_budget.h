// JBIG2WorkBudget: how much pixel work one page decode may do. A few hundred
// bytes of hostile data can declare millions of text instances, halftone
// cells or symbols whose decoding costs time out of all proportion to the
// page; every bitmap the decoders create and every symbol or pattern they
// place is charged here, and a decode that overspends fails instead of
// hanging. The allowance is generous for real pages: sixteen times the
// page's own pixels, where real pages spend a few.
#pragma once

#include <cstdint>

namespace jbig2 {

class JBIG2WorkBudget {
 public:
  // Allowance for a page of the given pixel count.
  static std::uint64_t AllowanceForPage(std::uint64_t page_pixels) {
    return kPerPagePixel * page_pixels + kBase;
  }

  explicit JBIG2WorkBudget(std::uint64_t allowance) : remaining_(allowance) {}

  // False once the allowance is spent.
  bool charge(std::uint64_t units) {
    if (units > remaining_) {
      remaining_ = 0;
      return false;
    }
    remaining_ -= units;
    return true;
  }
  bool charge_area(std::int64_t width, std::int64_t height) {
    return charge(static_cast<std::uint64_t>(width > 0 ? width : 0) *
                      static_cast<std::uint64_t>(height > 0 ? height : 0) +
                  1);
  }

 private:
  static constexpr std::uint64_t kPerPagePixel = 16;
  static constexpr std::uint64_t kBase = std::uint64_t{1} << 22;
  std::uint64_t remaining_;
};

}  // namespace jbig2
