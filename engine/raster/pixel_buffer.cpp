/*
 * Turns a plane's layout into a byte size and a set of signed steps, then takes the memory. Row
 * size comes first because the plane distance and the total are built from it. All size checks
 * come before the allocation, so a refused layout throws with no buffer taken.
 */
#include "engine/raster/pixel_buffer.h"

#include <cstring>
#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"

namespace morvane::imaging_model {

std::uint64_t align_row_bytes(std::uint64_t n) {
  if (n > UINT64_MAX - 3) throw std::out_of_range("");
  // Adding 3 and clearing the two low bits takes 5 to 8, while 8 stays 8 and 0 stays 0.
  return (n + 3) & ~std::uint64_t{3};
}

PixelBuffer::PixelBuffer(MorvaneContext& context, mvk::transient_heap& heap,
                         const mvk::int_rectangle& bounds, const PlaneLayout& layout,
                         bool zeroFill)
    : buffer_(&heap), bounds_(bounds) {
  const std::int64_t columns = layout.constantX ? 1 : std::int64_t{bounds.x1} - bounds.x0;
  const std::int64_t rows = layout.constantY ? 1 : std::int64_t{bounds.y1} - bounds.y0;
  if (columns < 0 || rows < 0) throw std::invalid_argument("");
  const std::uint64_t channels = layout.singleChannel ? 1 : layout.pixelChannels;
  // The first channel must lie inside the pixel, or the offsets below would
  // address outside the buffer.
  if (!layout.singleChannel && layout.firstChannel >= channels) throw std::invalid_argument("");
  // A planar row holds one sample per column, an interleaved row all channels: 5 columns of 3
  // channels take 15 bytes, padded to 16, against 8 per planar row.
  const std::uint64_t rowBytes = align_row_bytes(mvk::checked_size_multiply(
      static_cast<std::uint64_t>(columns), layout.planar ? 1 : channels));
  std::uint64_t size = mvk::checked_size_multiply(rowBytes, static_cast<std::uint64_t>(rows));
  if (layout.planar) size = mvk::checked_size_multiply(size, channels);
  // Descriptor steps are signed, so larger totals are refused before the casts and products below.
  if (size > static_cast<std::uint64_t>(INT64_MAX)) mvk::throw_overflow_error();

  descriptor_.channelCount = static_cast<std::int64_t>(layout.channelCount);
  descriptor_.yStep = layout.constantY ? 0 : static_cast<std::int64_t>(rowBytes);
  if (layout.singleChannel)
    descriptor_.channelStep = 0;
  else
    descriptor_.channelStep =
        layout.planar ? static_cast<std::int64_t>(rowBytes) * rows : std::int64_t{1};
  // The first channel's sample: that many channel steps in (for a planar
  // buffer, whole planes).
  descriptor_.firstOffset = static_cast<std::int64_t>(layout.firstChannel) * descriptor_.channelStep;
  // Reversed channels start at the mirrored position and walk back: with 4 interleaved channels
  // and firstChannel 1, the offset is 4 - 1 - 1 = 2 and the step -1. The sign flips last because
  // the offset needs the positive step.
  if (layout.reversed) {
    descriptor_.firstOffset = (static_cast<std::int64_t>(channels) - 1 -
                               static_cast<std::int64_t>(layout.firstChannel)) *
                              descriptor_.channelStep;
    descriptor_.channelStep = -descriptor_.channelStep;
  }
  descriptor_.xStep =
      layout.constantX ? 0 : (layout.planar ? 1 : static_cast<std::int64_t>(channels));
  descriptor_.packed = 1;

  buffer_.ensure_size(size);
  if (zeroFill && size != 0) std::memset(buffer_.data(), 0, size);
}

}  // namespace morvane::imaging_model
