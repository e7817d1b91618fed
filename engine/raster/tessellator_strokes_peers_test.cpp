// The tessellator's outline strokers against the rasteriser's CPU stroker:
// both outlines of the same stroke (same width: a non-uniform matrix keeps
// the CPU stroker from narrowing it), filled with the non-zero rule and
// sampled on a grid of whole units, may differ only within one unit of the
// CPU outline's boundary (a sample whose 3 × 3 neighbourhood, one unit
// apart, is all inside or all outside must agree). Every cap and join,
// miter limits 1 to 25, and dash patterns with phases, odd counts, zero
// lengths, all-zero and negative entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/raster/stroke_test_support.h"
#include "engine/tessellator/stroke_outline_test_support.h"

namespace morvane::imaging_model::stroker {
namespace {

using BTESS::outline_test::TestPath;
using test_support::StrokeOutline;

struct PeerShape {
  const char* name;
  TestPath path;
};

std::vector<PeerShape> peerShapes() {
  std::vector<PeerShape> shapes;
  shapes.push_back({"zigzag", TestPath().move(10, 10).line(70, 20).line(25, 50).line(95, 80).line(90, 15)});
  shapes.push_back(
      {"closed", TestPath().move(10, 10).line(90, 10).line(90, 70).line(50, 30).line(10, 70).close()});
  shapes.push_back({"curve", TestPath().move(10, 50).curve(40, -10, 60, 110, 95, 50).line(95, 90)});
  return shapes;
}

std::vector<PathPoint> toPathPoints(const TestPath& p) {
  std::vector<PathPoint> out;
  for (std::uint64_t i = 0; i < p.size(); ++i)
    out.push_back({p.points[i].x, p.points[i].y, static_cast<std::int32_t>(p.ops[i])});
  return out;
}

TestPath fromPathPoints(const std::vector<PathPoint>& points) {
  TestPath p;
  for (const PathPoint& q : points) p.add(q.x, q.y, static_cast<std::uint32_t>(q.kind));
  return p;
}

struct PeerCase {
  double width;
  std::int32_t cap, join;
  double miterLimit;
  std::vector<double> dashes;
  double phase;
};

// Samples that disagree away from the CPU outline's boundary.
int disagreements(const TestPath& cpu, const TestPath& gpu, std::string& first) {
  const auto a = BTESS::outline_test::flatten(cpu, 0.01);
  const auto b = BTESS::outline_test::flatten(gpu, 0.01);
  const double step = 1.0;
  const int n = static_cast<int>(130 / step);
  std::vector<char> inA(static_cast<std::size_t>(n * n)), inB(inA.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = -15 + i * step, y = -15 + j * step;
      inA[static_cast<std::size_t>(j * n + i)] = BTESS::outline_test::winding(a, x, y) != 0;
      inB[static_cast<std::size_t>(j * n + i)] = BTESS::outline_test::winding(b, x, y) != 0;
    }
  int bad = 0;
  for (int j = 1; j < n - 1; ++j)
    for (int i = 1; i < n - 1; ++i) {
      const std::size_t k = static_cast<std::size_t>(j * n + i);
      if (inA[k] == inB[k]) continue;
      bool mixed = false;
      for (int dj = -1; dj <= 1 && !mixed; ++dj)
        for (int di = -1; di <= 1 && !mixed; ++di)
          mixed = inA[static_cast<std::size_t>((j + dj) * n + i + di)] != inA[k];
      if (!mixed && bad++ == 0) first = std::to_string(-15 + i * step) + "," + std::to_string(-15 + j * step);
    }
  return bad;
}

TEST(TessellatorStrokesPeers, OutlinesAgreeWithTheCpuStrokerWithinOnePixel) {
  std::vector<PeerCase> cases;
  for (std::int32_t cap : {kButtCap, kRoundCap, kProjectingSquareCap})
    for (std::int32_t join : {kMiterJoin, kRoundJoin, kBevelJoin})
      cases.push_back({6, cap, join, 10, {}, 0});
  for (double limit : {1.0, 1.5, 4.0, 10.0, 25.0}) cases.push_back({6, kButtCap, kMiterJoin, limit, {}, 0});
  for (double phase : {0.0, 1.0, 4.5}) cases.push_back({3, kButtCap, kMiterJoin, 10, {3, 2}, phase});
  cases.push_back({3, kButtCap, kBevelJoin, 10, {3}, 0});
  cases.push_back({3, kRoundCap, kRoundJoin, 10, {0, 4}, 0});
  cases.push_back({3, kButtCap, kMiterJoin, 10, {0, 0}, 0});
  cases.push_back({3, kButtCap, kMiterJoin, 10, {3, -1}, 0});
  for (const PeerShape& shape : peerShapes()) {
    for (const PeerCase& c : cases) {
      const LineStyle style =
          test_support::Style(c.width, c.cap, c.join, c.dashes, c.phase, c.miterLimit);
      const TestPath cpu = fromPathPoints(StrokeOutline(toPathPoints(shape.path), style).points);
      BTESS::outline_test::StrokeSpec spec;
      spec.width = c.width;
      spec.cap = c.cap;
      spec.join = c.join;
      spec.miterLimit = c.miterLimit;
      spec.dashes = c.dashes;
      spec.phase = c.phase;
      spec.matrix = BTESS::makeTypedMatrix(1, 0, 0, 2, 0, 0);  // the CPU side's matrix
      const TestPath gpu = BTESS::outline_test::strokeOutline(shape.path, spec);
      std::string first;
      EXPECT_EQ(disagreements(cpu, gpu, first), 0)
          << shape.name << " cap " << c.cap << " join " << c.join << " limit " << c.miterLimit
          << " dashes " << c.dashes.size() << " phase " << c.phase << " first at " << first;
    }
  }
}

}  // namespace
}  // namespace morvane::imaging_model::stroker
