// An axis-aligned rectangle in double precision, {x, y, width, height}: the
// shape of page boxes, bounding boxes and every rectangle the engine reads
// from a PDF array. Empty when its width or height is not above 0.
#pragma once

namespace morvane {

struct Rectangle {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const Rectangle&) const = default;
};

}  // namespace morvane
