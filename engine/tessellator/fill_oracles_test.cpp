// The fill routes against outside oracles, skipped when these are absent:
// shapely's area of the fill rule's region (noded faces kept by their
// winding number) against the sum of the triangles' areas, and GLU's
// tessellator against the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The areas of the regions by shapely (one run for all), or nothing when
// shapely cannot be run.
std::vector<double> shapelyAreas(const std::vector<coverage::Region>& regions) {
  static const bool available =
      std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") == 0;
  if (!available) return {};
  const auto dir = std::filesystem::temp_directory_path();
  const std::string base = (dir / ("folivo-fill-oracle-" + std::to_string(::getpid()))).string();
  {
    std::ofstream out(base + ".txt");
    out.precision(17);
    for (const coverage::Region& region : regions) {
      out << "region " << (region.evenOdd ? "evenodd" : "nonzero") << "\n";
      for (const auto& c : region.contours) {
        for (const sPoint& p : c) out << p.x << " " << p.y << " ";
        out << "\n";
      }
    }
  }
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
for rule, contours in blocks:
    rings = [LineString(c + [c[0]]) for c in contours]
    area = 0.0
    for face in polygonize(unary_union(rings)):
        w = winding(face.representative_point(), contours)
        if (w % 2 != 0) if rule == "evenodd" else (w != 0):
            area += face.area
    print(repr(area))
)PY";
  {
    std::ofstream out(base + ".py");
    out << script;
  }
  const std::string command = "/usr/bin/python3 " + base + ".py " + base + ".txt > " + base + ".out";
  const int status = std::system(command.c_str());
  std::vector<double> areas;
  if (status == 0) {
    std::ifstream in(base + ".out");
    for (double a; in >> a;) areas.push_back(a);
  }
  std::filesystem::remove(base + ".txt");
  std::filesystem::remove(base + ".py");
  std::filesystem::remove(base + ".out");
  return areas;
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
