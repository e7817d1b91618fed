#include "engine/raster/clip_operation.h"

namespace morvane::imaging_model {

void ClipOperation::Run(
    std::int32_t n, const BoundStandard& d, const MaskXWalker& a, const BoundStandardSource& b,
    const GraphicXWalker<OneXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>& c) {
  // The colour's bytes in pixel order, alpha 255; each pixel starts three
  // bytes before its alpha. b (255 - m) + c m never passes 65025, so the
  // sums fit 16 bits and the compiler widens the loop.
  const std::uint8_t colour[4] = {c.colour.p[-2], c.colour.p[-1], c.colour.p[0], 255};
  std::uint8_t* out = d.alpha.p - 3;
  const std::uint8_t* mask = a.shape.p;
  const auto run = [&](const std::uint8_t* backdrop) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint16_t m = mask[i];
      for (int k = 0; k < 4; ++k) {
        const std::uint16_t t =
            static_cast<std::uint16_t>(backdrop[4 * i + k] * (255 - m) + colour[k] * m + 128);
        out[4 * i + k] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
      }
    }
  };
  // In place (the group's own pixels) the loop reads and writes through one
  // pointer, so that the compiler need not fear the two overlapping.
  const std::uint8_t* backdrop = b.alpha.p - 3;
  if (backdrop == out) {
    run(out);
  } else {
    run(backdrop);
  }
}

namespace {

using ConstantCoverage = GraphicXWalker<SpecializedRasterXWalker<0, 0, 1, 0>,
                                        IgnoredRasterXWalker, IgnoredRasterXWalker>;
using ConstantColour =
    GraphicXWalker<OneXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>;
// Red, green, blue bytes, three a pixel. Its alpha must read 255 for the
// loop to compute what the generic one does, so it is tested too.
using OpaqueRGB =
    GraphicXWalker<IgnoredRasterXWalker, OneXWalker, SpecializedRasterXWalker<0, 1, 3, 3>>;
using OpaquePlanarColour = GraphicXWalker<OneXWalker, OneXWalker, PlanarRasterXWalker<3, 1>>;

// A clip's own coverage, clipped again: one alpha byte a pixel, a result
// that is opaque where the element covers it.
using AlphaRow = UnifiedGraphicXWalker<0, 0, 0, 0, 0, 1, 0, 0, 0, 1>;
using AlphaValues =
    GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 1>, IgnoredRasterXWalker>;
using OpaqueResult = GraphicXWalker<IgnoredRasterXWalker, OneXWalker, IgnoredRasterXWalker>;

template <class Coverage, class Result>
using Row = Instance<StandardXWalker, Coverage, StandardSourceXWalker, Result>;

PixelProducer* MakeClipTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      ClipOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker, GenericXWalker>,
      Row<MaskXWalker, ConstantColour>, Row<ConstantCoverage, ConstantColour>,
      Row<MaskXWalker, OpaqueRGB>, Row<MaskXWalker, OpaquePlanarColour>,
      Row<MaskXWalker, StandardSourceXWalker>,
      Instance<ShapedStandardXWalker, MaskXWalker, ShapedStandardSourceXWalker,
               ShapedStandardSourceXWalker>,
      Instance<AlphaRow, MaskXWalker, AlphaValues, OpaqueResult>>(cluster, sources);
}

// Coverage that is constant 0 or 255 passes the backdrop or the result
// through.
PixelProducer* MakeClipProducer(OperationRasterPainter& painter, const WalkerTriple& a) {
  if (a.shape && a.shape->IsConstantZero()) return painter.PassThrough(painter.source(1));
  if (!a.shape || a.shape->IsConstantOne()) return painter.PassThrough(painter.source(2));
  return painter.StandardProducer(a);
}

}  // namespace

OperationRasterPainter* MakeClipOperationRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context,
                                                      const PaintArea&,
                                                      const WalkerTriple& destination,
                                                      RasterPainter& coverage,
                                                      RasterPainter& backdrop,
                                                      RasterPainter& result) {
  return heap.create<OperationRasterPainter>(
      context, heap, destination,
      std::initializer_list<RasterPainter*>{&coverage, &backdrop, &result},
      OperationProducers{&MakeClipTerminal, &MakeClipProducer});
}

}  // namespace morvane::imaging_model
