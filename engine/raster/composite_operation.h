// The Normal composite: source over backdrop on premultiplied samples. Its
// shape and alpha are the unions of the backdrop's and the source's; its
// colour is the source's plus the backdrop's attenuated by the source's
// alpha (not its shape):
//   f = 255 − D((255 − f_b)(255 − f_a))
//   α = 255 − D((255 − α_b)(255 − α_a))
//   c = D(255 · c_b + (255 − α_b) · c_a)
// with D the rounded division by 255. A run whose source alpha is the
// constant-zero plane is the backdrop's own, unchanged and uncomputed.
#pragma once

#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

// Opaque colour in three planes, one byte a pixel: what the filtering
// image sampler hands over.
using OpaquePlanarSource =
    GraphicXWalker<IgnoredRasterXWalker, OneXWalker, PlanarRasterXWalker<3, 1>>;
// Opaque colour in the standard pixel, its alpha byte not read.
using OpaqueStandardSource =
    GraphicXWalker<IgnoredRasterXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 4>>;

struct CompositeOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, UnionOf(a.shape.Get(i), b.shape.Get(i))); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, UnionOf(a.alpha.Get(i), b.alpha.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, DivideBy255(255u * b.colour.Get(i) +
                                  (255u - b.alpha.Get(i)) * a.colour.Get(i)));
    });
  }
  // Opaque planar colour over standard pixels: alpha 255 and the source's
  // colour, which is what Pixel computes there (D(255 c) = c).
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                  const OpaquePlanarSource& b);
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                  const OpaqueStandardSource& b);
  // Standard pixels over standard pixels, a pixel as one word: a
  // transparent source pixel (all four bytes zero) leaves the backdrop's,
  // an opaque one (alpha 255) is the result, both exactly as Pixel
  // computes them; the others take Pixel's formulas.
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                  const BoundStandardSource& b);
};

// The composite of source over backdrop, made on heap, writing into the
// destination walkers (a scratch row's, MakeScratchRaster). Its producers
// choose, for each pair of triples: the backdrop's own triple where the
// source alpha is constant zero, else instance 1 (standard pixels over
// standard pixels), 2 (source: alpha at byte 0, colour at bytes 1 to 3), 3
// (source: opaque colour in the standard pixel), 4 (source: opaque colour in
// three planes of a byte a pixel) into a standard destination, else the
// generic instance.
OperationRasterPainter* MakeCompositeOperationRasterPainter(mvk::transient_heap& heap,
                                                           MorvaneContext& context,
                                                           const PaintArea& area,
                                                           const WalkerTriple& destination,
                                                           RasterPainter& backdrop,
                                                           RasterPainter& source);

}  // namespace morvane::imaging_model
