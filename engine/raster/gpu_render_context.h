// The GPU render context a GPU surface lends to a paint: its frame buffer,
// the queue painters composite into, and the few drawing calls a paint
// makes itself (the top transparency group, a texture blit for the CPU
// fallback). There is no GPU back end yet; this is the interface it
// implements, and tests drive the paint's GPU branches through fakes. Any
// operation may throw GLES2UnimplementedException, which has the part being
// drawn painted on the CPU instead.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/transparency_group.h"

namespace gpu {

// A texture of the context.
class gpuTexture {
 public:
  virtual ~gpuTexture() = default;
};

class gpuRenderContext {
 public:
  virtual ~gpuRenderContext() = default;
  // The size of the output frame buffer's texture, in pixels.
  virtual void GetOutputSize(std::int32_t& width, std::int32_t& height) = 0;
  // Drawing is limited to the device rectangle.
  virtual void SetActiveRegion(const mvk::int_rectangle& region) = 0;
  // The page's top group over the area, composited into the frame buffer.
  virtual morvane::imaging_model::TransparencyGroup* MakeTopGroup(
      mvk::transient_heap& heap, morvane::MorvaneContext& context,
      const morvane::imaging_model::PaintArea& area, morvane::color::ColorSpaceRef space,
      morvane::imaging_model::TransparencyBackdrop& backdrop) = 0;
  // Composites the queued drawing into the frame buffer (the page content's
  // or the overlay's) and flushes it.
  virtual void CompositeQueue(bool pageContent) = 0;
  // A texture over BGRA pixels, nearest filtering, clamped to its edges.
  virtual gpuTexture* MakeBGRATexture(std::int32_t width, std::int32_t height,
                                      const std::uint8_t* pixels, std::size_t stride) = 0;
  // Draws the texture into the frame buffer over the rectangle.
  virtual void BlitBackdrop(gpuTexture& texture, const mvk::int_rectangle& where,
                            bool nightMode) = 0;
  virtual bool NightMode() = 0;
  // Sets the frame buffer's alpha to one (only the alpha channel written).
  virtual void ClearAlphaToOne() = 0;
};

}  // namespace gpu
