// libFuzzer harness over the tessellator's strokes: the input becomes a
// path, a matrix, item flags, a vertex kind and a stroke style, handed to
// Tessellator::tessellate as the GPU back end would. Any input must end in
// triangles whose vertices are finite and whose indices name vertices that
// exist (three to a triangle), or in std::bad_alloc (the work budget) with
// the attempt's output rewound; never in a crash, a hang or a float-to-int
// overflow.
//
// Layout: a flags byte (bit 0 thin stroke, bit 1 thin-line attributes,
// bit 2 edge antialiasing, bit 3 axis-aligned, bit 4 adjust, bits 5-6 the
// width's form: 0 as read, 1 zero, 2 huge, 3 NaN), six doubles of matrix,
// the width, a cap and a join (32-bit, so 256 and unknown codes occur), a
// miter limit, a phase (1e30 when its byte says so), a dash count byte
// (at most 12) and the dashes, each a selector byte (0 as read, 1 zero,
// 2 negative, 3 1e-9) and a double; then path records of an op byte
// (0 moveto, 1 lineto, 2 curveto, 3 closepath) and two doubles. Op 0xFF is
// a generator: an amplitude, a step and a 16-bit count (at most 1,000) of
// zigzag segments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/fuzz_path_test_support.h"
#include "engine/tessellator/stroke_style.h"
#include "engine/tessellator/tessellator.h"
#include "tests/support/fuzz_input_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folivo::testing::FuzzInputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  double m[6];
  for (double& v : m) v = in.Double();
  double width = in.Double();
  switch ((flags >> 5) & 3) {
    case 1: width = 0; break;
    case 2: width = 1e300; break;
    case 3: width = std::numeric_limits<double>::quiet_NaN(); break;
    default: break;
  }
  const auto cap = static_cast<std::int32_t>(in.U32() % 300);
  const auto join = static_cast<std::int32_t>(in.U32() % 4);
  const double miterLimit = in.Double();
  const std::uint8_t phaseForm = in.Byte();
  const double phase = phaseForm & 1 ? 1e30 : in.Double();
  std::vector<double> dashes(in.Byte() % 13);
  for (double& d : dashes) {
    const std::uint8_t form = in.Byte();
    const double v = in.Double();
    d = form % 4 == 1 ? 0 : form % 4 == 2 ? -std::fabs(v) - 1 : form % 4 == 3 ? 1e-9 : v;
  }

  std::vector<BTESS::sPoint> points;
  std::vector<std::uint32_t> ops;
  BTESS::fuzz_support::readFuzzPath(in, points, ops, 4000, 1000);
  if (points.empty()) return 0;

  BTESS::StrokeStyleHandle style;
  BTESS::makeStrokeStyle(style, dashes.size(), dashes.empty() ? nullptr : dashes.data(), cap, cap,
                         join, (flags >> 4) & 1, width, phase, miterLimit, 0.75);
  std::uint32_t itemFlags = 0;
  if (flags & 1) itemFlags |= BTESS::kItemThinStroke;
  if (flags & 2) itemFlags |= BTESS::kItemThinLineAttributes;
  if (flags & 4) itemFlags |= BTESS::kItemEdgeAntialiasing;
  if (flags & 8) itemFlags |= BTESS::kItemAxisAligned;
  const std::int32_t kind = (flags & 2)   ? BTESS::kThinLineVertices
                            : (flags & 4) ? BTESS::kAntialiasedVertices
                                          : BTESS::kPlainVertices;

  static Tessellator context;
  BTESS::CaptureStore store;
  BTESS::sTessRequest request;
  BTESS::initTessRequest(request, nullptr, 0, BTESS::kGPUOptions,
                         BTESS::kModeGPU | BTESS::kModeExactGeometry, kind, itemFlags);
  GPUQueueTessellateItem item;
  item.matrix = BTESS::makeTypedMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
  item.flags = itemFlags;
  item.style = style.get();
  context.attachSink(&store);
  try {
    context.tessellate(request, item, ops.size(), points.data(), ops.data(), style.get());
  } catch (const std::bad_alloc&) {
    // The work budget: nothing of the attempt may remain.
    if (!store.vertices.empty() || !store.indices.empty()) std::abort();
  }
  if (store.indices.size() % 3 != 0) std::abort();
  for (const auto& v : store.vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) std::abort();
  for (std::uint64_t i : store.indices)
    if (i >= store.vertices.size()) std::abort();
  // The caller's dashes are never written.
  for (std::size_t i = 0; i < dashes.size(); ++i)
    if (!(style->dashes[i] == dashes[i] || (std::isnan(style->dashes[i]) && std::isnan(dashes[i]))))
      std::abort();
  context.finish();
  return 0;
}
