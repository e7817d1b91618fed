/*
 * Builds two 256 × 256 byte tables, each on the first call of its function, and hands out pointers
 * that stay valid until the program ends. The local statics are initialised once even when several
 * threads call at the same time.
 */
#include "pods/image-cleaning/pipeline_tables.h"

#include <algorithm>
#include <vector>

namespace Brightwash {

const std::uint8_t* LutLnUBtoLdiff() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256);
    for (int l = 0; l < 256; ++l) {
      for (int ub = 0; ub < 256; ++ub) {
        int ldiff;
        if (ub == 0)
          ldiff = l == 0 ? 0 : 255 - l;
        else
          ldiff = std::min(255 - l, l * (255 - ub) / ub);
        // ldiff lies between 0 and 255 − l, so it fits a byte.
        t[ub + 256 * l] = static_cast<std::uint8_t>(ldiff);
      }
    }
    return t;
  }();
  return table.data();
}

const std::uint8_t* LutLdiffnCCtoDiffAdjusted() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256);
    for (int ldiff = 0; ldiff < 256; ++ldiff) {
      for (int cc = 0; cc < 256; ++cc) {
        const double weight = cc / 255.0;
        t[cc + 256 * ldiff] = static_cast<std::uint8_t>(ldiff * weight);
      }
    }
    return t;
  }();
  return table.data();
}

}  // namespace Brightwash
