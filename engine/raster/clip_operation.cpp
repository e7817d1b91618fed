#include "engine/raster/clip_operation.h"

namespace morvane::imaging_model {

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

template <class Coverage, class Result>
using Row = Instance<StandardXWalker, Coverage, StandardSourceXWalker, Result>;

PixelProducer* MakeClipTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      ClipOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker, GenericXWalker>,
      Row<MaskXWalker, ConstantColour>, Row<ConstantCoverage, ConstantColour>,
      Row<MaskXWalker, OpaqueRGB>, Row<MaskXWalker, OpaquePlanarColour>,
      Row<MaskXWalker, StandardSourceXWalker>>(cluster, sources);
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
