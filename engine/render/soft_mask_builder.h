// Soft masks: an ExtGState's SMask drawn into mask values when the gs
// runs, and the alpha painter that applies them to every later paint.
//
// The mask's group G is drawn by a render consumer of its own over the
// device rectangle of the group current at the gs, in the coordinate system
// of that moment: into the mask values directly (Alpha), or over an opaque
// backdrop of colour BC whose gray becomes the mask values (Luminosity).
// TR then maps every value. A soft mask whose group sets that same soft
// mask again, directly or through forms, is skipped there; every soft mask
// being drawn counts as one level of content nesting.
#pragma once

#include <optional>

#include "engine/colour/soft_mask.h"
#include "engine/raster/transparency_group.h"
#include "engine/store/object.h"

namespace gpu {
class gpuRenderContext;
}

namespace morvane::imaging_model {

// A backdrop of one colour, fully opaque everywhere: what a luminosity
// group is drawn over.
class ConstantOpaqueBackdrop final : public TransparencyBackdrop {
 public:
  // values: the colour's components in the space, in [0, 1]; more than
  // the space has are mvk::corrupt_data.
  ConstantOpaqueBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                         color::ColorSpaceRef space, const double* values, std::uint64_t count);

  RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                     bool initial) override;
  RasterPainter* MakeContentPainter(const PaintArea& area, const color::ColorSpace& space) override;

 private:
  std::uint8_t* bytes_;
  std::uint64_t count_;
};

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

class RenderConsumer;

// The soft mask an SMask value selects while the consumer plays: a
// dictionary gives a new mask, the name None none; nothing (std::nullopt)
// when that mask is being drawn already further up, whose gs is then
// skipped. Another name, a missing G, a luminosity group without a colour
// space, a short BC, a TR name other than Identity: mvk::corrupt_data; an S
// other than Alpha and Luminosity: mvk::unimplemented.
std::optional<SoftMaskRef> MakeSoftMaskFromExtGState(RenderConsumer& consumer,
                                                     const store::Object& smask);

// The alpha painter of a paint under a soft mask: the constant alpha times
// the mask values (the mask's values as shape too when alpha is shape).
// A GPU context is refused with gpu::GLES2UnimplementedException.
imaging_model::RasterPainter* MakeSoftMaskAlphaPainter(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       const SoftMask& mask,
                                                       const mvk::int_rectangle& area,
                                                       bool alpha_is_shape,
                                                       gpu::gpuRenderContext* gpu,
                                                       imaging_model::RasterPainter& alpha);

}  // namespace morvane::pdf::render
