// The knockout composite: in a knockout group each element is composited
// over the group's initial backdrop (B) rather than over what earlier
// elements left (A), and inside the element's shape that result (C)
// replaces A. C's shape, not its alpha, says how much of A survives:
//   f = 255 − D((255 − f_C)(255 − f_A))
//   α = min(255, D(255 · α_C + (255 − f_C) · α_A))
//   c = clamp(D(255 · c_C + (255 − f_C) · (c_A − c_B)))   (signed; D floors)
// Where f_C = 255 the result is C; where f_C = 0 the colour is
// c_C + c_A − c_B, which is c_A wherever the element left B as it was. The
// alpha saturates, so a sum past 255 never wraps to a transparent hole.
// Into a shaped destination (the standard pixel and a shape byte) with
// shaped content and element, instance 1 takes an initial backdrop of
// standard pixels and 2 a shaped one; 3 and 4 the same with an element of
// opaque colour constant along the row; anything else the generic instance.
#pragma once

#include <algorithm>

#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

struct KOCompositeOperation {
  // D of a signed value, shifts arithmetic (negative values round down),
  // clamped to a byte.
  static std::uint32_t SignedDivideBy255(std::int32_t t) {
    std::int32_t u = t + 128;
    u += u >> 8;
    return static_cast<std::uint32_t>(std::clamp(u >> 8, 0, 255));
  }

  template <class D, class A, class B, class C>
  static void Pixel(D& d, const A& a, const B& b, const C& c) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, UnionOf(a.shape.Get(i), c.shape.Get(i))); });
    ForEachChannel(d.alpha, [&](auto i) {
      const std::uint32_t t = 255u * c.alpha.Get(i) + (255u - c.shape.Get(i)) * a.alpha.Get(i);
      d.alpha.Set(i, std::min<std::uint32_t>(DivideBy255(t), 255));
    });
    ForEachChannel(d.colour, [&](auto i) {
      const std::int32_t t = 255 * c.colour.Get(i) + (255 - c.shape.Get(i)) *
                                                         (a.colour.Get(i) - b.colour.Get(i));
      d.colour.Set(i, SignedDivideBy255(t));
    });
  }
};

// The knockout composite of the element over the initial backdrop
// (composited) into the group content so far (content), made on heap,
// writing into the destination walkers (a scratch row's).
OperationRasterPainter* MakeKOCompositeOperationRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const PaintArea& area,
                                                             const WalkerTriple& destination,
                                                             RasterPainter& content,
                                                             RasterPainter& initialBackdrop,
                                                             RasterPainter& composited);

}  // namespace morvane::imaging_model
