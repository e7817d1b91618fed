// The Bezier fill route: offers a path (already in device space) to the
// edge-antialiased engines as a path source and takes their vertices,
// triangles and outline polygon into the tessellation context. Triangles
// and quadrilaterals get the small-polygon fan; everything else goes to
// the shapes engine. When that engine fails, its output is rewound and the
// path is filled through the Seidel and shapes routes instead, every vertex
// with the interior pair (0, -20000), so a fill is never dropped. The
// engine's output is held back until the path is done: where the outline's
// loops allow, its fringe then goes across the edge (half in, half out, as
// the CPU's coverage falls), the curves flattened for it when the engine
// drew curve pieces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/seidel.h"
#include "engine/tessellator/tessellator.h"

template <class Context, class Engine>
class CBezierTessellator;

struct StraddlingFringe;

template <>
class CBezierTessellator<Tessellator, Seidel> final : public BTESS::CubicSource,
                                                     public BTESS::TriangleSink {
 public:
  using Vertex = BTESS::sTriangleVertex_T<double, 2ul>;

  CBezierTessellator(Tessellator& context, Seidel& engine);

  void run(const BTESS::sTypedMatrix& first, const BTESS::sTypedMatrix& second,
           std::uint64_t count, const BTESS::sPoint* points, const std::uint32_t* ops,
           const BTESS::sTessRequest& request);

  // Path source.
  bool play(BTESS::ICubicSink_T<double>& sink) override;
  std::uint64_t size() override { return count_; }
  // Vertex and polygon sink.
  std::uint64_t vertex(const Vertex& v) override;
  bool triangle(const Vertex& a, const Vertex& b, const Vertex& c) override;
  bool polygonPoint(double x, double y) override;
  bool polygonPoint2(double x, double y) override { return polygonPoint(x, y); }

 private:
  BTESS::sPoint mapped(std::uint64_t i) const;
  bool trySmallPolygon();
  // The plain routes, on the device points, with the interior pair.
  void fillPlain();
  // Hands the held-back output to the context, its fringe moved across
  // the edge when asked and possible.
  void flushBuffered(bool straddle);
  // The core of the moved loops and the fringe around it; false, with
  // nothing added, when the loops cannot be triangulated.
  bool fillStraddling(const StraddlingFringe& fringe);
  // The fringe across the edge for the path with its curves flattened,
  // when the engine's output held curve pieces: true when that was drawn,
  // else nothing is added.
  bool straddleFlattened();
  void dropBuffered() {
    buffering_ = false;
    buffered_.clear();
    bufferedTriangles_.clear();
  }

  Seidel& engine_;
  Tessellator& context_;
  const BTESS::sTessRequest* request_ = nullptr;
  std::uint64_t polygonCount_ = 0;
  BTESS::sTypedMatrix matrix_;
  const std::uint32_t* ops_ = nullptr;
  std::uint64_t count_ = 0;
  const BTESS::sPoint* points_ = nullptr;
  bool transformNeeded_ = false;
  bool buffering_ = false;
  bool retrying_ = false;
  std::vector<Vertex> buffered_;
  std::vector<std::array<std::uint64_t, 3>> bufferedTriangles_;
};
