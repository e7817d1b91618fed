// What the tile managers draw onto: the view's drawing target for one pass,
// tiles and filled rectangles placed in destination pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "docapi/nq/geometry.h"
#include "viewer/core/kn_surface.h"

namespace folivo {

class KNCanvas {
 public:
  virtual ~KNCanvas() = default;
  virtual void beginDraw() {}
  virtual void endDraw() {}
  // The tile's source rectangle (relative to the tile) at the destination.
  virtual void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                        const nq::IntegralRect& destination) = 0;
  // colour is 0xRRGGBB.
  virtual void fillRect(const nq::IntegralRect& rect, std::int32_t colour) = 0;
};

}  // namespace folivo
