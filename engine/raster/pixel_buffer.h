// PixelBuffer: one plane with a buffer of its own in a transient heap (the
// scan converter's coverage row, masks, line buffers). Row sizes are
// rounded up to a multiple of 4 and every size product is overflow-checked.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/plane.h"

namespace morvane::imaging_model {

// n rounded up to a multiple of 4; std::out_of_range when n + 3 overflows.
std::uint64_t align_row_bytes(std::uint64_t n);

// How a PixelBuffer lays out its plane.
struct PlaneLayout {
  std::uint64_t firstChannel = 0;
  std::uint64_t channelCount = 0;  // the descriptor's channel count
  std::uint64_t pixelChannels = 1; // samples per pixel of an interleaved buffer
  std::uint8_t reversed = 0;
  std::uint8_t planar = 0;
  std::uint8_t constantX = 0;
  std::uint8_t constantY = 0;
  std::uint8_t singleChannel = 0;
};

class PixelBuffer {
 public:
  // A buffer over the bounds (one column or row when constant along that
  // direction). std::invalid_argument, before anything is allocated, for a
  // negative width or height; the buffer is zeroed on request.
  PixelBuffer(MorvaneContext& context, mvk::transient_heap& heap,
              const mvk::int_rectangle& bounds, const PlaneLayout& layout, bool zeroFill);
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  std::uint8_t* data() const { return buffer_.data(); }
  std::uint64_t size() const { return buffer_.size(); }
  const PlaneDescriptor& descriptor() const { return descriptor_; }
  const mvk::int_rectangle& bounds() const { return bounds_; }
  PlaneView view() const { return {&bounds_, &descriptor_, buffer_.data(), 0}; }

 private:
  mvk::transient_buffer buffer_;
  PlaneDescriptor descriptor_;
  mvk::int_rectangle bounds_;
};

}  // namespace morvane::imaging_model
