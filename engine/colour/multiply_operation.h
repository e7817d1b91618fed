// The Multiply painter: the product of two paints, pixel by pixel, where
// one scales the other: a constant alpha times a soft mask, a shading times
// the coverage of its outline, an uncoloured pattern's coverage times its
// colour. The first source drives the runs and is the factor; the second is
// what is scaled:
//   shape  = D(shape_1 · shape_2)
//   alpha  = D(D(shape_1 · alpha_1) · alpha_2)
//   colour = D(D(shape_1 · alpha_1) · colour_2)
// with D the rounded division by 255 (255 × v gives v, 0 × v gives 0).
// The alpha and colour planes are scaled by the first source's whole
// opacity, shape times alpha: a coverage painter has no alpha (it reads
// 255), so it scales everything by its coverage, and a constant-alpha
// painter (full shape, alpha a) scales the alpha and the premultiplied
// colour by a, which a factor read from the shape plane alone would drop.
//
// Runs where the first source is full (shape and alpha the constant-one
// plane, or absent) are the second source's own, unwritten; runs where its
// shape is the constant-zero plane present that plane everywhere, without
// asking the second source.
#pragma once

#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

struct MultiplyOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, ProductOf(a.shape.Get(i), b.shape.Get(i))); });
    ForEachChannel(d.alpha, [&](auto i) {
      d.alpha.Set(i, ProductOf(ProductOf(a.shape.Get(i), a.alpha.Get(i)), b.alpha.Get(i)));
    });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, ProductOf(ProductOf(a.shape.Get(i), a.alpha.Get(i)), b.colour.Get(i)));
    });
  }
};

// The product of first and second, made on heap, writing into the
// destination walkers (a scratch row, MakeScratchRaster); its bounds are
// the intersection of theirs. With a GPU destination it is only a node in a
// tree of painters (no producers, so it must not be asked for runs); the
// rectangle and the option word are not used. Its instances: 1 a one-byte
// coverage times one constant byte into a one-byte shape row, 2 a constant
// alpha times one-byte mask values and 3 mask values times a constant
// alpha into a one-byte alpha row, 4 a one-byte coverage times standard
// pixels and 5 times a constant colour into standard pixels, 6 two one-byte
// coverages into a one-byte shape row (clips intersected); anything else
// takes the generic instance.
OperationRasterPainter* MakeMultiplyOperationRasterPainter(mvk::transient_heap& heap,
                                                          MorvaneContext& context,
                                                          gpu::gpuCompositor* gpu,
                                                          const mvk::int_rectangle& rect,
                                                          std::uint32_t option,
                                                          const WalkerTriple& destination,
                                                          RasterPainter& first,
                                                          RasterPainter& second);

}  // namespace morvane::imaging_model
