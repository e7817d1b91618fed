// SoftMask: what an ExtGState's soft mask leaves in the graphics state once
// its group has been drawn: one mask value a pixel over the device
// rectangle of the group that was current when the gs ran. The renderer
// builds it (its content is drawn there); the soft-mask painter here in the
// colour layer reads it for every later paint. It is shared by every copy
// of the state and never written once built; its storage is its own, so it
// outlives the transient-heap mark of the operation that built it.
#pragma once

#include <memory>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/pixel_buffer.h"

namespace morvane::pdf::render {

class SoftMask {
 public:
  // A mask over the area, its values not cleared. std::invalid_argument
  // for a negative width or height; std::out_of_range when a row's size
  // overflows.
  SoftMask(MorvaneContext& context, const mvk::int_rectangle& area);
  SoftMask(const SoftMask&) = delete;
  SoftMask& operator=(const SoftMask&) = delete;

  MorvaneContext& context() const { return *context_; }
  const mvk::int_rectangle& area() const { return buffer_->bounds(); }
  // One 8-bit value a pixel (a single-channel plane), rows rounded up to a
  // multiple of 4 bytes.
  imaging_model::PixelBuffer& buffer() const { return *buffer_; }
  std::uint8_t* Row(std::int32_t y) const {
    return buffer_->data() + static_cast<std::int64_t>(y - area().y0) * buffer_->descriptor().yStep;
  }

 private:
  MorvaneContext* context_;
  mvk::transient_heap heap_;
  imaging_model::PixelBuffer* buffer_;
};

using SoftMaskRef = std::shared_ptr<const SoftMask>;

}  // namespace morvane::pdf::render
