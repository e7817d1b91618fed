// Blenders: what carries a PDF blend mode into compositing. MakeBlender
// turns the graphics state's mode number into a blender (null for Normal
// and any number outside 1 to 15, which callers composite plainly). A
// transparency group asks the blender for a blend painter over its
// backdrop and the element, and composites that painter in place of the
// element; a GPU group asks it to stamp its number on the element instead.
//
// Blenders are stateless and live on the transient heap they were made on,
// as do their painters. The blending colour space decides the formulas: a
// space of colourants (CMYK and spaces over it) blends the complements.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/color_space.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

enum BlendMode : std::int32_t {
  kNormalBlend = 0,
  kMultiplyBlend = 1,
  kScreenBlend = 2,
  kOverlayBlend = 3,
  kDarkenBlend = 4,
  kLightenBlend = 5,
  kColorDodgeBlend = 6,
  kColorBurnBlend = 7,
  kHardLightBlend = 8,
  kSoftLightBlend = 9,
  kDifferenceBlend = 10,
  kExclusionBlend = 11,
  kHueBlend = 12,
  kSaturationBlend = 13,
  kColorBlend = 14,
  kLuminosityBlend = 15,
};

class Blender {
 public:
  virtual ~Blender() = default;
  // The mode's number into the element's attributes.
  virtual void SetGPUBlendMode(gpu::gpuElementAttributes& element) const = 0;
  // The blend painter on heap: the source's shape and alpha with its colour
  // blended against the backdrop in the blending space, written into the
  // destination walkers (a scratch row's, MakeScratchRaster). The area is
  // not used: the painter is unbounded. mvk::corrupt_data for a blending
  // space a non-separable mode cannot blend in (additive of 0 or 2
  // components, subtractive of fewer than 4).
  virtual RasterPainter* MakeBlendRasterPainter(mvk::transient_heap& heap, const PaintArea& area,
                                                const color::ColorSpace& space,
                                                const WalkerTriple& destination,
                                                RasterPainter& backdrop,
                                                RasterPainter& source) const = 0;
  // The mode's number, 1 to 15.
  virtual BlendMode mode() const = 0;
};

// The blender of the mode number on heap, or null for Normal and numbers
// outside 1 to 15.
Blender* MakeBlender(mvk::transient_heap& heap, std::int32_t mode);

Blender* MakeMultiplyBlender(mvk::transient_heap& heap);
Blender* MakeScreenBlender(mvk::transient_heap& heap);
Blender* MakeOverlayBlender(mvk::transient_heap& heap);
Blender* MakeDarkenBlender(mvk::transient_heap& heap);
Blender* MakeLightenBlender(mvk::transient_heap& heap);
Blender* MakeColorDodgeBlender(mvk::transient_heap& heap);
Blender* MakeColorBurnBlender(mvk::transient_heap& heap);
Blender* MakeHardLightBlender(mvk::transient_heap& heap);
Blender* MakeSoftLightBlender(mvk::transient_heap& heap);
Blender* MakeDifferenceBlender(mvk::transient_heap& heap);
Blender* MakeExclusionBlender(mvk::transient_heap& heap);
Blender* MakeHueBlender(mvk::transient_heap& heap);
Blender* MakeSaturationBlender(mvk::transient_heap& heap);
Blender* MakeColorBlender(mvk::transient_heap& heap);
Blender* MakeLuminosityBlender(mvk::transient_heap& heap);

}  // namespace morvane::imaging_model
