// The union painter of a text clip: when a text object adds its glyphs to
// the clip (text render modes 4 to 7), the coverage of each glyph run (the
// first input) is united with the clip mask gathered so far (the second):
// every output plane is U(second's same plane, first's shape), with
// U(a, b) = 255 − D((255 − a)(255 − b)). Runs where the first input has no
// coverage are the second input's own, unwritten; runs of full coverage
// present the constant-one plane in every plane. One-byte masks take a fast
// loop.
#pragma once

#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

struct UnionOperation {
  template <class D, class First, class Second>
  static void Pixel(D& d, const First& first, const Second& second) {
    ForEachChannel(d.shape, [&](auto i) {
      d.shape.Set(i, UnionOf(second.shape.Get(i), first.shape.Get(i)));
    });
    ForEachChannel(d.alpha, [&](auto i) {
      d.alpha.Set(i, UnionOf(second.alpha.Get(i), first.shape.Get(i)));
    });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, UnionOf(second.colour.Get(i), first.shape.Get(i)));
    });
  }
};

// The union of the new glyph run's coverage (first) with the mask so far
// (second), made on heap, writing into the destination walkers (a scratch
// row over the clip rectangle). Its bounds are the union of the inputs'
// (an empty one ignored); its flags are 0. With a GPU destination it is only
// a node in a tree of painters: no producers and no walker triples, so it
// must not be asked for runs. The rectangle is not used.
OperationRasterPainter* MakeUnionOperationRasterPainter(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       gpu::gpuCompositor* gpu,
                                                       const mvk::int_rectangle& rect,
                                                       const WalkerTriple& destination,
                                                       RasterPainter& first,
                                                       RasterPainter& second);

}  // namespace morvane::imaging_model
