// Test support only: the peers (pdftotext -bbox, mutool's stext) give
// positions on a page as it is shown, from its top left corner; the
// corpus oracles map them to default user space by the crop box and the
// page's quarter turns (/Rotate 90 is 1).
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/rectangle.h"

namespace empdf::testing {

inline morvane::Point ShownToUser(const morvane::Rectangle& crop, std::int32_t turn, double x,
                                  double y) {
  const double w = crop.width, h = crop.height;
  switch (turn) {
    case 1: return {crop.x + y, crop.y + x};
    case 2: return {crop.x + w - x, crop.y + y};
    case 3: return {crop.x + w - y, crop.y + h - x};
    default: return {crop.x + x, crop.y + h - y};
  }
}

}  // namespace empdf::testing
