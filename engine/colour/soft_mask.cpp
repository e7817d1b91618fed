/*
 * Builds a soft mask's single-channel pixel buffer inside a heap that the mask itself owns.
 */
#include "engine/colour/soft_mask.h"

namespace morvane::pdf::render {

namespace {

imaging_model::PlaneLayout SoftMaskLayout() {
  imaging_model::PlaneLayout layout;
  layout.channelCount = static_cast<std::uint64_t>(-1);
  layout.pixelChannels = 1;
  layout.singleChannel = 1;
  return layout;
}

}  // namespace

// heap_ is declared before buffer_, so it already exists when the buffer is created from it.
SoftMask::SoftMask(MorvaneContext& context, const mvk::int_rectangle& area)
    : context_(&context),
      heap_(4096, 256),
      buffer_(heap_.create<imaging_model::PixelBuffer>(context, heap_, area, SoftMaskLayout(),
                                                       false)) {}

}  // namespace morvane::pdf::render
