// The small painters a paint is assembled from when nothing varies across
// it: full coverage, nothing at all, a constant alpha, a constant colour,
// and the alpha of a soft mask. All of them are fast pixel-buffer painters
// (shape, opacity and colour walkers over existing planes), so a constant
// costs one byte or one pixel of storage whatever the size of the area:
// the walkers repeat it instead of a buffer being filled.
//
// Colour bytes are kept in the compositor's reversed channel order (a
// three-component colour is stored B, G, R, X), so a constant colour meets
// the same fast loops as the device pixels it is composited with; channel i
// of the colour walker is still component i.
//
// Everything is made on the given transient heap and dies with its mark.
// The rectangle is the device area the painter serves; the painters answer
// any pixel.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/plane.h"

namespace morvane::pdf::render {

using imaging_model::FastPixelBufferRasterPainter;

// Shape and opacity the constant-one plane, no colour: full coverage. The
// default shape of every composite.
FastPixelBufferRasterPainter* MakeOpaqueRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context,
                                                      const mvk::int_rectangle& rect);

// Shape, opacity and colour the constant-zero plane: the paint marks
// nothing.
FastPixelBufferRasterPainter* MakeClearRasterPainter(mvk::transient_heap& heap,
                                                     MorvaneContext& context,
                                                     const mvk::int_rectangle& rect);

// The opacity floor(alpha × 255), alpha clamped to [0, 1] first (NaN counts
// as 0): the opaque painter for 255, else full shape and that one byte as
// opacity, no colour.
FastPixelBufferRasterPainter* MakeConstantAlphaRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const mvk::int_rectangle& rect,
                                                             double alpha);

// Full shape and opacity and one colour everywhere, given as the bytes
// [first, last), one per component, already quantised. Three components
// take a four-byte pixel, any other count that many bytes. No bytes: the
// opaque painter (a group without colour channels needs none).
FastPixelBufferRasterPainter* MakeConstantColorRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const mvk::int_rectangle& rect,
                                                             const std::uint8_t* first,
                                                             const std::uint8_t* last);

// The constant-colour painter of the device components [first, last), each
// quantised to floor(v × 255) after clamping to [0, 1].
FastPixelBufferRasterPainter* MakeSolidColorRasterPainter(mvk::transient_heap& heap,
                                                          MorvaneContext& context,
                                                          const mvk::int_rectangle& rect,
                                                          const double* first,
                                                          const double* last);

// The alpha painter of a soft mask whose values are the plane maskValues
// (one byte a pixel): opacity the mask values, shape full, or the mask
// values too when alpha is shape. A GPU destination is refused with
// gpu::GLES2UnimplementedException ("MakeRasterPainter - Soft Mask"), which
// has the page drawn on the CPU. The view must outlive the painter.
FastPixelBufferRasterPainter* MakeRasterPainter(mvk::transient_heap& heap, MorvaneContext& context,
                                                const imaging_model::PlaneView& maskValues,
                                                const mvk::int_rectangle& rect, bool alphaIsShape,
                                                gpu::gpuCompositor* gpu);

}  // namespace morvane::pdf::render
