// mvk::pdf::page_geometry: the visible box and quarter-turn rotation of one
// page, as the page geometry map keeps them.
#pragma once

#include <cstdint>

#include "engine/foundation/base/rectangle.h"

namespace mvk::pdf {

struct page_geometry {
  morvane::Rectangle box;
  // Quarter turns, 0 to 3.
  std::int32_t rotation = 0;

  bool operator==(const page_geometry&) const = default;
};

}  // namespace mvk::pdf
