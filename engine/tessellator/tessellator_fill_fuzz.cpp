// libFuzzer harness over the fill routes of the tessellator: the input
// becomes a matrix, a path, a fill rule, a mode and a vertex kind, handed
// to the Seidel route, the shapes route and the Bezier route in turn. Any
// input must end in triangles whose vertices are finite and whose indices
// name vertices that exist (three to a triangle), or in an exception
// after which the route has rewound its output; never in a crash, a
// float-to-int overflow or a hang.
//
// Layout: a flags byte (bit 0 even-odd, bit 1 exact geometry, bits 2-3 the
// kind), six doubles of matrix, then records of an op byte (0 moveto,
// 1 lineto, 2 curveto, 3 closepath) and two doubles. Op 0xFF is a
// generator: its doubles are an amplitude and a step, and a 16-bit count
// (at most 10,000) follows; it appends that many segments zigzagging
// through the plane.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/fuzz_path_test_support.h"
#include "engine/tessellator/seidel_route.h"
#include "engine/tessellator/tessellator.h"
#include "tests/support/fuzz_input_reader.h"

namespace {

void checkOutput(const BTESS::CaptureStore& store, std::size_t vertexMark, std::size_t indexMark) {
  if ((store.indices.size() - indexMark) % 3 != 0) std::abort();
  for (std::size_t i = vertexMark; i < store.vertices.size(); ++i)
    if (!std::isfinite(store.vertices[i].x) || !std::isfinite(store.vertices[i].y)) std::abort();
  for (std::size_t i = indexMark; i < store.indices.size(); ++i)
    if (store.indices[i] >= store.vertices.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folivo::testing::FuzzInputReader in(data, size);
  const std::uint8_t flags = in.Byte();
  double m[6];
  for (double& v : m) v = in.Double();
  const BTESS::sTypedMatrix matrix = BTESS::makeTypedMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);

  std::vector<BTESS::sPoint> points;
  std::vector<std::uint32_t> ops;
  BTESS::fuzz_support::readFuzzPath(in, points, ops, 40000, 10000);
  if (points.empty()) return 0;

  static Tessellator context;
  BTESS::CaptureStore store;
  BTESS::sTessRequest request;
  const std::int32_t kind = (flags >> 2) & 3;
  BTESS::initTessRequest(request, nullptr, flags & 1, BTESS::kGPUOptions,
                         BTESS::kModeGPU | ((flags & 2) ? BTESS::kModeExactGeometry : 0u),
                         kind > 2 ? 0 : kind, 0);
  for (int route = 0; route < 3; ++route) {
    context.attachSink(&store);
    context.chooseLayout(request.kind);
    const std::size_t vertexMark = store.vertices.size(), indexMark = store.indices.size();
    const BTESS::sTessOutputMark mark = context.takeOutputMark();
    try {
      switch (route) {
        case 0:
          if (!context.seidel().fill(matrix, ops.size(), points.data(), ops.data(), request))
            context.restoreOutputMark(mark);
          break;
        case 1:
          context.fillByShapes(matrix, ops.size(), points.data(), ops.data(), request);
          break;
        default:
          context.fillBezier(matrix, BTESS::kIdentityMatrix, ops.size(), points.data(),
                             ops.data(), request);
          break;
      }
    } catch (const std::bad_alloc&) {
      // The work budget: nothing of the attempt may remain.
      if (store.vertices.size() != vertexMark || store.indices.size() != indexMark) std::abort();
    }
    checkOutput(store, vertexMark, indexMark);
    context.finish();
    store.vertices.clear();
    store.indices.clear();
  }
  return 0;
}
