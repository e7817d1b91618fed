// libFuzzer harness over stroking: the input becomes a path, a CTM and a
// line style (width, cap, join, miter limit, dash array and phase), stroked
// by MakeStrokePainter and pulled over a 64x64 clip. Any input must end in
// some coverage, never in a read out of bounds, a float-to-int conversion
// of NaN or infinity, or a hang (run-fuzzers.sh gives each input a time
// limit).
//
// Layout: six doubles of CTM, the width, a cap byte, a join byte, the miter
// limit, a dash count byte (at most 15), the dashes, the phase, then
// records of an op byte and two doubles. Op 0xFF is a generator: its two
// doubles are an amplitude (at most 4) and a step, and a 16-bit count (at
// most 20,000) follows; it appends that many line segments zigzagging
// along the clip's middle row, so long paths, many dashes and many joins
// are reached.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/stroke_painter.h"
#include "tests/support/fuzz_input_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  using namespace morvane::imaging_model;
  folivo::testing::FuzzInputReader in(data, size);
  Matrix m;
  m.a = in.Double(), m.b = in.Double(), m.c = in.Double(), m.d = in.Double();
  m.e = in.Double(), m.f = in.Double();
  stroker::LineStyle style;
  style.lineWidth = in.Double();
  style.lineCap = in.Byte() % 4;
  style.lineJoin = in.Byte() % 4;
  style.miterLimit = in.Double();
  style.dashes.resize(in.Byte() % 16);
  for (double& d : style.dashes) d = in.Double();
  style.dashPhase = in.Double();

  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  while (in.Has(1)) {
    const std::uint8_t op = in.Byte();
    const double x = in.Double(), y = in.Double();
    if (op == 0xFF) {
      // Within 4 pixels of the middle row and at most 20,000 segments:
      // every segment crossing every row would only measure the fuzzer's
      // own slowness.
      const std::uint32_t count = in.U16() % 20001;
      const double amplitude = std::fmod(x, 4.0);
      path.Push(PathPoint{0, 32, PathPoint::kMove});
      for (std::uint32_t i = 0; i < count; ++i)
        path.Push(PathPoint{i * y, 32 + ((i & 1) ? amplitude : -amplitude), PathPoint::kLine});
    } else {
      path.Push(PathPoint{x, y, static_cast<std::int32_t>(op & 0x83)});  // mostly 0 to 3
    }
  }

  const mvk::int_rectangle clip{0, 0, 64, 64};
  RasterPainter* painter =
      stroker::MakeStrokePainter(GetMorvaneContext(), heap, nullptr, {clip, 0, 64}, path.begin(),
                                 path.end(), style, m, nullptr);
  for (int y = 0; y < 64; ++y) {
    painter->SetYImpl(y);
    for (int x = 0; x < 64;) x = painter->SetXImpl(x, 64);
  }
  return 0;
}
