// libFuzzer harness over the path code of the rasteriser and tessellator:
// the input becomes a matrix, path ops and points and an optional stroke
// style, given to buildTessPath, the rectangle test and computeStrokeBounds,
// and the 4x and 16x scan converters pulled over a 64x64 clip. Any input
// must end in some coverage, never in a read out of bounds, a float-to-int
// conversion of NaN or infinity, or a hang.
//
// Layout: a flags byte (bit 0 even-odd, bit 1 a stroke style follows), six
// doubles of matrix, then the stroke style (width, start cap byte, join
// byte, miter limit, dash count byte, dashes, phase) when flagged, then
// records of an op byte and two doubles. Op 0xFF is a generator: its two
// doubles are the amplitude (at most 4) and a step, and a 32-bit count (at
// most 100,000) follows; it appends that many line segments zigzagging
// through the clip.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/tessellator/tess_path.h"
#include "tests/support/fuzz_input_reader.h"

namespace {

template <int F>
void PullAll(morvane::imaging_model::SuperSamplingBezierRasterPainter<F>& painter) {
  for (int y = 0; y < 64; ++y) {
    painter.SetYImpl(y);
    for (int x = 0; x < 64;) x = painter.SetXImpl(x, 64);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  using namespace morvane::imaging_model;
  folivo::testing::FuzzInputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  Matrix m;
  m.a = in.Double(), m.b = in.Double(), m.c = in.Double(), m.d = in.Double();
  m.e = in.Double(), m.f = in.Double();

  BTESS::StrokeStyleHandle style;
  if (flags & 2) {
    const double width = in.Double();
    const std::int32_t cap = in.Byte() % 4, join = in.Byte() % 4;
    const double miterLimit = in.Double();
    std::vector<double> dashes(in.Byte() % 16);
    for (double& d : dashes) d = in.Double();
    const double phase = in.Double();
    BTESS::makeStrokeStyle(style, dashes.size(), dashes.data(), cap, cap, join, 1, width, phase,
                           miterLimit, 0.75);
  }

  std::vector<BTESS::sPoint> points;
  std::vector<std::uint32_t> ops;
  std::vector<PathPoint> pathPoints;
  auto add = [&](std::uint32_t op, double x, double y) {
    points.push_back({x, y});
    ops.push_back(op);
    pathPoints.push_back({x, y, static_cast<std::int32_t>(op)});
  };
  while (in.Has(1)) {
    const std::uint8_t op = in.Byte();
    const double x = in.Double(), y = in.Double();
    if (op == 0xFF) {
      // Within 4 pixels of the middle row: every segment crossing every
      // row would only measure the fuzzer's own slowness.
      const std::uint32_t count = in.U32() % 100001;
      const double amplitude = std::fmod(x, 4.0);
      add(BTESS::kMoveTo, 0, 32);
      for (std::uint32_t i = 0; i < count; ++i)
        add(BTESS::kLineTo, i * y, 32 + ((i & 1) ? amplitude : -amplitude));
    } else {
      add(op & 0x83, x, y);  // mostly 0 to 3, sometimes an unknown code
    }
  }

  BTESS::TessPathHandle path;
  BTESS::StrokeStyleHandle pathStyle;
  if (style)
    BTESS::makeStrokeStyle(pathStyle, style->dashCount, style->dashes, style->startCap,
                           style->endCap, style->join, 1, style->width, style->dashPhase,
                           style->miterLimit, 0.75);
  BTESS::buildTessPath(path, ops.size(), points.data(), ops.data(), flags & 1, &pathStyle, 0);
  path->isAxisAlignedRect();
  if (style) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    BTESS::computeStrokeBounds(*style, ops.data(), points.data(), ops.size(), x0, y0, x1, y1);
  }

  mvk::transient_heap heap(16384, 4096);
  TransientPathStack stack(TransientAllocator{&heap});
  for (const PathPoint& p : pathPoints) stack.Push(p);
  const PaintArea area{{0, 0, 64, 64}, 0, 64};
  MorvaneContext& context = GetMorvaneContext();
  PullAll(*heap.create<FillPathPainter>(context, heap, nullptr, area, stack.begin(), stack.end(),
                                        m, nullptr, flags & 1));
  // Glyph outlines are short: the 16x painter gets the paths a glyph could
  // have (its rows are four times as many).
  if (pathPoints.size() <= 10000)
    PullAll(*heap.create<GlyphPathPainter>(context, heap, nullptr, area, stack.begin(),
                                           stack.end(), m, nullptr, flags & 1, (flags & 4) != 0));
  return 0;
}
