// The fill routes against outside oracles, skipped when these are absent:
// shapely's area of the fill rule's region (noded faces kept by their
// winding number) against the sum of the triangles' areas; on seeded random
// multi-contour paths, shapely's union of the triangles against the region
// (what they overlap, leave out and spill); and GLU's tessellator against
// the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/glu_oracle_test_support.h"
#include "engine/tessellator/route_cases_test_support.h"
#include "engine/tessellator/seidel_route.h"

namespace BTESS {
namespace {

using route_cases::CasePath;

// The winding number of a shapely point in closed contours, for the
// scripts below.
const char* const kWindingScript = R"PY(
def winding(p, contours):
    w = 0
    for c in contours:
        for i in range(len(c)):
            (ax, ay), (bx, by) = c[i], c[(i + 1) % len(c)]
            if (ay <= p.y) != (by <= p.y):
                x = ax + (p.y - ay) * (bx - ax) / (by - ay)
                if x > p.x:
                    w += 1 if by > ay else -1
    return w
)PY";

// Runs a Python script (after kWindingScript) over a file written by write;
// answers the numbers it prints, or nothing when shapely or the script
// cannot be run.
template <class Write>
std::vector<double> runShapely(const std::string& script, Write&& write) {
  static const bool available =
      std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") == 0;
  if (!available) return {};
  const auto dir = std::filesystem::temp_directory_path();
  const std::string base =
      (dir / ("folivo-fill-oracle-" + std::to_string(::getpid()))).string();
  {
    std::ofstream out(base + ".txt");
    out.precision(17);
    write(out);
  }
  {
    std::ofstream out(base + ".py");
    out << kWindingScript << script;
  }
  const std::string command = "/usr/bin/python3 " + base + ".py " + base + ".txt > " + base + ".out";
  std::vector<double> values;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(base + ".out");
    for (double v; in >> v;) values.push_back(v);
  }
  std::filesystem::remove(base + ".txt");
  std::filesystem::remove(base + ".py");
  std::filesystem::remove(base + ".out");
  return values;
}

// The areas of the regions by shapely (one run for all), or nothing when
// shapely cannot be run.
std::vector<double> shapelyAreas(const std::vector<coverage::Region>& regions) {
  const std::string script = R"PY(
import sys
from shapely.geometry import LineString, Polygon, Point
from shapely.ops import unary_union, polygonize
blocks = []
for line in open(sys.argv[1]).read().split("\n"):
    if line.startswith("region "):
        blocks.append((line.split()[1], []))
        continue
    v = [float(t) for t in line.split()]
    pts = list(zip(v[0::2], v[1::2]))
    if len(pts) >= 2:
        blocks[-1][1].append(pts)
for rule, contours in blocks:
    rings = [LineString(c + [c[0]]) for c in contours]
    area = 0.0
    for face in polygonize(unary_union(rings)):
        w = winding(face.representative_point(), contours)
        if (w % 2 != 0) if rule == "evenodd" else (w != 0):
            area += face.area
    print(repr(area))
)PY";
  return runShapely(script, [&](std::ostream& out) {
    for (const coverage::Region& region : regions) {
      out << "region " << (region.evenOdd ? "evenodd" : "nonzero") << "\n";
      for (const auto& c : region.contours) {
        for (const sPoint& p : c) out << p.x << " " << p.y << " ";
        out << "\n";
      }
    }
  });
}

double perimeter(const coverage::Region& region) {
  double sum = 0;
  for (const auto& c : region.contours)
    for (std::size_t i = 0; i < c.size(); ++i) {
      const sPoint& a = c[i];
      const sPoint& b = c[(i + 1) % c.size()];
      sum += std::hypot(b.x - a.x, b.y - a.y);
    }
  return sum;
}

// Exact fills of a case through the Seidel route (when it takes the case)
// and the shapes route.
std::vector<std::pair<std::string, CaptureStore>> exactFills(const CasePath& path, bool evenOdd) {
  std::vector<std::pair<std::string, CaptureStore>> out;
  sTessRequest request;
  initTessRequest(request, nullptr, evenOdd ? 1 : 0, kGPUOptions, kModeGPU | kModeExactGeometry,
                  kPlainVertices, 0);
  {
    Tessellator t;
    CaptureStore store;
    t.attachSink(&store);
    if (t.seidel().fill(kIdentityMatrix, path.ops.size(), path.points.data(), path.ops.data(),
                        request))
      out.push_back({"seidel", store});
    t.finish();
  }
  Tessellator t;
  CaptureStore store;
  t.attachSink(&store);
  t.fillByShapes(kIdentityMatrix, path.ops.size(), path.points.data(), path.ops.data(), request);
  t.finish();
  out.push_back({"shapes", store});
  return out;
}

TEST(FillOracles, TriangleAreasMatchShapely) {
  const auto cases = route_cases::allCases();
  std::vector<coverage::Region> regions;
  for (const CasePath& path : cases)
    for (bool evenOdd : {false, true})
      regions.push_back(route_cases::regionOf(path, kIdentityMatrix, evenOdd));
  const std::vector<double> areas = shapelyAreas(regions);
  if (areas.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  ASSERT_EQ(areas.size(), regions.size());
  std::size_t k = 0;
  for (const CasePath& path : cases) {
    for (bool evenOdd : {false, true}) {
      const coverage::Region& region = regions[k];
      const double expected = areas[k++];
      const double tolerance = perimeter(region) / 16;
      for (const auto& [route, store] : exactFills(path, evenOdd)) {
        SCOPED_TRACE(path.name + " " + route + (evenOdd ? " even-odd" : " non-zero"));
        const coverage::Mesh mesh = meshOf(store, 0);
        // No overlap: the areas add up to the region's.
        EXPECT_NEAR(coverage::plainTriangleArea(mesh), expected, tolerance);
        const auto report = coverage::checkCoverage(mesh, region, true);
        EXPECT_TRUE(report.ok()) << report.text();
      }
    }
  }
}

TEST(FillOracles, RandomMultiContourFillsCoverTheRegionOnce) {
  // Paths of two self-intersecting contours of 5 and 6 points, each from
  // its own seed: half with points anywhere, half on a coarse grid (shared
  // vertices, edges through vertices, collinear and coincident edges).
  constexpr int kCases = 1000;
  struct Case {
    CasePath path;
    bool evenOdd;
    coverage::Mesh mesh;
  };
  std::vector<Case> cases;
  for (int i = 0; i < kCases; ++i) {
    const bool coarse = i % 2 == 1;
    std::mt19937 random(static_cast<std::uint32_t>(i / 2));
    std::uniform_real_distribution<double> uniform(0, 100);
    CasePath path;
    path.name = "seed " + std::to_string(i / 2) + (coarse ? " on the grid" : "");
    for (int n : {5, 6}) {
      coverage::Contour contour;
      for (int k = 0; k < n; ++k) {
        const double x = uniform(random), y = uniform(random);
        contour.push_back(coarse ? sPoint{std::floor(x / 10) * 10, std::floor(y / 10) * 10}
                                 : sPoint{x, y});
      }
      route_cases::addContour(path, contour);
    }
    for (bool evenOdd : {false, true}) {
      const auto fills = exactFills(path, evenOdd);
      cases.push_back({path, evenOdd, meshOf(fills.back().second, 0)});
    }
  }
  // Per case: the region's area, the union of the triangles' area, the
  // area they cover outside the region, the area of the region they leave
  // out, the sum of their areas.
  const std::string script = R"PY(
import sys
from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union, polygonize
lines = open(sys.argv[1]).read().split("\n")
i = 0
while i < len(lines) and lines[i]:
    rule, ncontours = lines[i].split()
    i += 1
    contours = []
    for _ in range(int(ncontours)):
        v = [float(t) for t in lines[i].split()]
        contours.append(list(zip(v[0::2], v[1::2])))
        i += 1
    v = [float(t) for t in lines[i].split()]
    i += 1
    tris = [Polygon([(v[k], v[k + 1]), (v[k + 2], v[k + 3]), (v[k + 4], v[k + 5])])
            for k in range(0, len(v), 6)]
    tris = [t for t in tris if t.area > 0]
    faces = []
    for face in polygonize(unary_union([LineString(c + [c[0]]) for c in contours])):
        w = winding(face.representative_point(), contours)
        if (w % 2 != 0) if rule == "evenodd" else (w != 0):
            faces.append(face)
    region = unary_union(faces)
    covered = unary_union(tris)
    print(repr(region.area), repr(covered.area), repr(covered.difference(region).area),
          repr(region.difference(covered).area), repr(sum(t.area for t in tris)))
)PY";
  const std::vector<double> values = runShapely(script, [&](std::ostream& out) {
    for (const Case& c : cases) {
      const coverage::Region region = route_cases::regionOf(c.path, kIdentityMatrix, c.evenOdd);
      out << (c.evenOdd ? "evenodd " : "nonzero ") << region.contours.size() << "\n";
      for (const auto& contour : region.contours) {
        for (const sPoint& p : contour) out << p.x << " " << p.y << " ";
        out << "\n";
      }
      for (std::uint64_t i : c.mesh.indices)
        out << c.mesh.vertices[i].x << " " << c.mesh.vertices[i].y << " ";
      out << "\n";
    }
  });
  if (values.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  ASSERT_EQ(values.size(), 5 * cases.size());
  int failures = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const double* v = &values[5 * k];
    const double region = v[0], covered = v[1], spilled = v[2], missed = v[3], sum = v[4];
    // The route snaps points to a 1/32 grid: what that moves along the
    // outline, and nothing covered twice but by rounding.
    const double outline =
        perimeter(route_cases::regionOf(cases[k].path, kIdentityMatrix, cases[k].evenOdd));
    const bool ok = spilled <= outline / 16 && missed <= outline / 16 && sum - covered <= outline / 64;
    if (!ok && ++failures <= 5) {
      std::ostringstream path;
      path.precision(17);
      for (std::size_t i = 0; i < cases[k].path.points.size(); ++i)
        path << cases[k].path.ops[i] << ":" << cases[k].path.points[i].x << ","
             << cases[k].path.points[i].y << " ";
      ADD_FAILURE() << cases[k].path.name << (cases[k].evenOdd ? " even-odd" : " non-zero")
                    << ": region " << region << ", union " << covered << ", spilled "
                    << spilled << ", missed " << missed << ", triangles " << sum << "\n"
                    << path.str();
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(FillOracles, SamplesAgreeWithGlu) {
#ifndef FOLIVO_HAVE_GLU
  GTEST_SKIP() << "GLU is not installed";
#else
  for (const CasePath& path : route_cases::allCases()) {
    for (bool evenOdd : {false, true}) {
      const coverage::Region region = route_cases::regionOf(path, kIdentityMatrix, evenOdd);
      glu_oracle::GluRun glu;
      ASSERT_TRUE(glu_oracle::tessellate(region, glu)) << path.name;
      // GLU covers the region as the evaluator reads it...
      const auto gluReport = coverage::checkCoverage(glu.mesh, region, true);
      EXPECT_TRUE(gluReport.ok()) << path.name << " glu: " << gluReport.text();
      // ...and so does each route, sample for sample away from the edges.
      for (const auto& [route, store] : exactFills(path, evenOdd)) {
        SCOPED_TRACE(path.name + " " + route + (evenOdd ? " even-odd" : " non-zero"));
        const auto report = coverage::checkCoverage(meshOf(store, 0), region, true);
        EXPECT_TRUE(report.ok()) << report.text();
      }
    }
  }
#endif
}

}  // namespace
}  // namespace BTESS
