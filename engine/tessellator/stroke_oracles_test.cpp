// The outline strokers against shapely's buffer of the flattened centre
// line (resolution 64), skipped when python3-shapely is absent: the
// outline's non-zero region and the buffer may differ by at most the
// stroke tolerance times the buffer's perimeter. The areas are measured
// exactly along many scanlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/tessellator/stroke_outline_test_support.h"

namespace BTESS {
namespace {

using outline_test::StrokeSpec;
using outline_test::TestPath;

// Arm length, as a fraction of the radius, of a cubic that stands in for a quarter circle: 4/3 *
// (sqrt(2) - 1).
constexpr double kCircleK = 0.5522847498307936;

// closed must agree with the path's own ops: the script sees only this flag, and buffers a polygon
// or an open line by it.
struct OracleCase {
  std::string name;
  TestPath path;
  bool closed;
  double width;
  std::int32_t cap, join;
};

// rings holds outer boundaries and holes alike, with no mark to tell them apart, so they have to
// be filled by the even-odd rule. perimeter is the length of all of them together.
struct Buffer {
  std::vector<coverage::Contour> rings;
  double perimeter = 0;
};

// shapely's buffers of the cases' centre lines, or nothing when shapely
// cannot be run.
std::vector<Buffer> shapelyBuffers(const std::vector<OracleCase>& cases) {
  static const bool available =
      std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") == 0;
  if (!available) return {};
  const auto dir = std::filesystem::temp_directory_path();
  const std::string base = (dir / ("folivo-stroke-oracle-" + std::to_string(::getpid()))).string();
  {
    // The block closes the stream, which flushes the file before the script opens it.
    std::ofstream out(base + ".txt");
    // 17 significant digits bring a double back unchanged.
    out.precision(17);
    for (const OracleCase& c : cases) {
      // shapely: caps 1 round, 2 flat, 3 square; joins 1 round, 2 mitre, 3 bevel.
      const int cap = c.cap == kRoundCap ? 1 : c.cap == kButtCap ? 2 : 3;
      const int join = c.join == kRoundJoin ? 1 : c.join == kMiterJoin ? 2 : 3;
      // A buffer takes the distance from the centre line, which is half the width: 20 is written
      // as 10.
      out << "case " << c.width / 2 << " " << cap << " " << join << " " << (c.closed ? 1 : 0)
          << "\n";
      const auto centre = outline_test::flatten(c.path, 0.01);
      // Only the first subpath is sent, so a case must consist of a single one; at() throws on a
      // path with none.
      for (const sPoint& p : centre.at(0)) out << p.x << " " << p.y << " ";
      out << "\n";
    }
  }
  // Each case is two lines, a header and the coordinates; the final newline leaves one empty
  // string after the split, hence len(lines) - 1. The reply is a buffer line with the perimeter,
  // then one line for each ring. The mitre limit is fixed at 10, StrokeSpec's default, so a case
  // with another limit would need it in the header.
  const std::string script = R"PY(
import sys
from shapely.geometry import LineString, Polygon
lines = open(sys.argv[1]).read().split("\n")
out = []
for i in range(0, len(lines) - 1, 2):
    _, hw, cap, join, closed = lines[i].split()
    v = [float(t) for t in lines[i + 1].split()]
    pts = list(zip(v[0::2], v[1::2]))
    opts = dict(resolution=64, cap_style=int(cap), join_style=int(join), mitre_limit=10.0)
    if closed == "1":
        # A ring's own buffer leaves a hole where the width passes the
        # ring's radius: the polygon grown less the polygon shrunk has none.
        if pts[0] == pts[-1]:
            pts = pts[:-1]
        area = Polygon(pts)
        b = area.buffer(float(hw), **opts).difference(area.buffer(-float(hw), **opts))
    else:
        b = LineString(pts).buffer(float(hw), **opts)
    polys = [b] if b.geom_type == "Polygon" else list(b.geoms)
    out.append("buffer %r" % b.length)
    for p in polys:
        for ring in [p.exterior] + list(p.interiors):
            out.append(" ".join("%r %r" % xy for xy in ring.coords))
print("\n".join(out))
)PY";
  {
    std::ofstream out(base + ".py");
    out << script;
  }
  const std::string command = "/usr/bin/python3 " + base + ".py " + base + ".txt > " + base + ".out";
  const int status = std::system(command.c_str());
  std::vector<Buffer> buffers;
  if (status == 0) {
    std::ifstream in(base + ".out");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      if (line.rfind("buffer ", 0) == 0) {
        std::string word;
        s >> word;
        s >> buffers.emplace_back().perimeter;
        continue;
      }
      coverage::Contour ring;
      // Extraction fails at the end of the line, which ends the ring. shapely repeats the first
      // point at the end of a ring; that extra edge has no height and yields no crossing later.
      for (double x, y; s >> x >> y;) ring.push_back({x, y});
      if (!buffers.empty()) buffers.back().rings.push_back(ring);
    }
  }
  std::filesystem::remove(base + ".txt");
  std::filesystem::remove(base + ".py");
  std::filesystem::remove(base + ".out");
  return buffers;
}

// The area of the symmetric difference of the outline's non-zero region
// and the buffer's even-odd region, along scanlines dy apart.
double symmetricDifference(const std::vector<coverage::Contour>& outline,
                           const std::vector<coverage::Contour>& buffer, double dy) {
  // With no points at all the bounds stay inverted, the scan never starts and the area is 0.
  double minY = 1e300, maxY = -1e300;
  for (const auto* set : {&outline, &buffer})
    for (const auto& c : *set)
      for (const sPoint& p : c) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
  struct Crossing {
    double x;
    int outlineDir;  // winding change of the outline
    int bufferFlip;  // parity change of the buffer
  };
  std::vector<Crossing> xs;
  double area = 0;
  // Each scanline runs through the middle of its strip and stands for dy of height: with dy =
  // 0.125 the first lies at minY + 0.0625.
  for (double y = minY + dy / 2; y < maxY; y += dy) {
    xs.clear();
    const auto collect = [&](const std::vector<coverage::Contour>& set, bool isOutline) {
      for (const auto& c : set)
        for (std::size_t i = 0; i < c.size(); ++i) {
          const sPoint& a = c[i];
          const sPoint& b = c[(i + 1) % c.size()];
          // The half-open test counts a vertex on the scanline once where the contour passes
          // through it, and skips level edges, which would divide by zero below.
          if ((a.y <= y) == (b.y <= y)) continue;
          const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
          xs.push_back({x, isOutline ? (b.y > a.y ? 1 : -1) : 0, isOutline ? 0 : 1});
        }
    };
    collect(outline, true);
    collect(buffer, false);
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int w = 0, parity = 0;
    // The state after crossing i holds up to crossing i + 1. With the outline over 0..10 and the
    // buffer over 1..10, only 0..1 lies in just one of them and adds 1 * dy. Crossings at equal x
    // may sort in either order, as the span between them has no width.
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      w += xs[i].outlineDir;
      parity ^= xs[i].bufferFlip;
      if ((w != 0) != (parity != 0)) area += (xs[i + 1].x - xs[i].x) * dy;
    }
  }
  return area;
}

std::vector<OracleCase> oracleCases() {
  struct Shape {
    const char* name;
    TestPath path;
    bool closed;
  };
  std::vector<Shape> shapes;
  shapes.push_back({"open polyline",
                    TestPath().move(0, 0).line(60, 10).line(20, 40).line(90, 70).line(85, 0),
                    false});
  shapes.push_back({"closed polyline",
                    TestPath().move(0, 0).line(80, 0).line(80, 60).line(40, 20).line(0, 60).close(),
                    true});
  {
    const double r = 40, cx = 50, cy = 50, k = kCircleK;
    TestPath c;
    c.move(cx + r, cy);
    c.curve(cx + r, cy + r * k, cx + r * k, cy + r, cx, cy + r);
    c.curve(cx - r * k, cy + r, cx - r, cy + r * k, cx - r, cy);
    c.curve(cx - r, cy - r * k, cx - r * k, cy - r, cx, cy - r);
    c.curve(cx + r * k, cy - r, cx + r, cy - r * k, cx + r, cy);
    c.close();
    shapes.push_back({"circle", c, true});
  }
  // Its curvature radius stays above 50 units: where a butt or square cap
  // meets a bend tighter than the half width, a buffer (a sweep of discs)
  // and a stroke (a sweep of normal segments) legitimately differ.
  shapes.push_back({"s-curve", TestPath().move(0, 0).curve(300, 0, -60, 240, 240, 240), false});
  const struct {
    std::int32_t cap, join;
  } styles[] = {{kButtCap, kRoundJoin},
                {kSquareCap, kBevelJoin},
                {kRoundCap, kRoundJoin},
                {kButtCap, kMiterJoin}};
  std::vector<OracleCase> cases;
  // Every shape runs at every width and style, 4 * 4 * 4 = 64 cases. Half of the largest width,
  // 50, exceeds the circle's radius of 40, so that ring has no hole left.
  for (const Shape& shape : shapes)
    for (double width : {2.0, 5.0, 20.0, 100.0})
      for (const auto& style : styles)
        cases.push_back({shape.name, shape.path, shape.closed, width, style.cap, style.join});
  return cases;
}

TEST(StrokeOracles, OutlinesAgreeWithShapelysBuffer) {
  const std::vector<OracleCase> cases = oracleCases();
  const std::vector<Buffer> buffers = shapelyBuffers(cases);
  if (buffers.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  // Cases and buffers are paired by index, so with differing counts unrelated shapes would be
  // compared.
  ASSERT_EQ(buffers.size(), cases.size());
  const double tolerance = 0.25;  // the stroke's, at the identity
  double worst = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OracleCase& c = cases[i];
    StrokeSpec s;
    s.width = c.width;
    s.cap = c.cap;
    s.join = c.join;
    // Flattening to 0.01 on both sides uses up little of the 0.25 tolerance.
    const auto outline = outline_test::flatten(outline_test::strokeOutline(c.path, s), 0.01);
    const double diff = symmetricDifference(outline, buffers[i].rings, 0.125);
    const double ratio = diff / buffers[i].perimeter;
    worst = std::max(worst, ratio);
    // A boundary that is off by the tolerance along its whole length differs by about this area: a
    // perimeter of 200 permits 50 square units.
    EXPECT_LT(diff, tolerance * buffers[i].perimeter)
        << c.name << " width " << c.width << " cap " << c.cap << " join " << c.join;
  }
  RecordProperty("worst_ratio", std::to_string(worst));
  std::printf("worst symmetric difference / perimeter: %.4f\n", worst);
}

}  // namespace
}  // namespace BTESS
