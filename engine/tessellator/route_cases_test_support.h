// The shapes the fill routes' tests run through every route that takes
// them, and the region each encloses as the routes consume it (cubics
// flattened at tolerance 1 after mapping to device space).
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/path_letters_test_support.h"
#include "engine/tessellator/typed_matrix.h"

namespace BTESS::route_cases {

// Builds test shapes as parallel lists of points and operators, and turns any of them into the
// flattened region it encloses under a transform. Polygons go through addContour, while circles
// and random paths append their own operators. Each entry in ops has one point at the same index,
// so a cubic takes three kCurveTo entries and a close carries a point too. regionOf walks both
// lists by that shared index. A contour must open with kMoveTo, because the other drawing
// operators extend the newest contour.
struct CasePath {
  std::string name;
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
};

// Appends to whatever p already holds, so repeated calls build several contours. The contour needs
// at least one point, since c[0] is read for the close. A square gives five entries: a move, three
// lines and a close that repeats the first corner.
inline void addContour(CasePath& p, const coverage::Contour& c) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    p.points.push_back(c[i]);
    p.ops.push_back(i == 0 ? kMoveTo : kLineTo);
  }
  p.points.push_back(c[0]);
  p.ops.push_back(kClosePath);
}

inline CasePath polygonCase(const std::string& name, std::vector<coverage::Contour> contours) {
  CasePath p{name, {}, {}};
  for (const auto& c : contours) addContour(p, c);
  return p;
}

inline coverage::Contour square(double x, double y, double side, bool ccw = true) {
  coverage::Contour c{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  // Reversal keeps the same four edges but flips the sign of the winding, which is what makes a
  // nested square a hole under the nonzero rule.
  if (!ccw) std::reverse(c.begin(), c.end());
  return c;
}

// A seeded random path of 1 to 3 closed contours of 3 to 8 points (on a
// coarse grid in even rounds, so edges coincide and cross at corners; with
// curves in every third round).
inline CasePath randomCase(std::mt19937& random, int round) {
  CasePath path{"random", {}, {}};
  const int contours = 1 + static_cast<int>(random() % 3);
  const bool coarse = round % 2 == 0;
  const auto coordinate = [&] {
    // Coarse values are the multiples of 10 from 0 to 80. Where two calls stand in braces they run
    // left to right, so x is drawn before y.
    return coarse ? static_cast<double>(random() % 9) * 10 : std::uniform_real_distribution<double>(0, 80)(random);
  };
  for (int c = 0; c < contours; ++c) {
    const int n = 3 + static_cast<int>(random() % 6);
    path.points.push_back({coordinate(), coordinate()});
    path.ops.push_back(kMoveTo);
    for (int i = 1; i < n; ++i) {
      // The second draw happens only in curve rounds, so swapping the two tests would shift the
      // random sequence of the other rounds. Rounds divisible by 6 combine curves with grid
      // points.
      if (round % 3 == 0 && random() % 2) {
        for (int k = 0; k < 3; ++k) path.points.push_back({coordinate(), coordinate()});
        path.ops.insert(path.ops.end(), {kCurveTo, kCurveTo, kCurveTo});
      } else {
        path.points.push_back({coordinate(), coordinate()});
        path.ops.push_back(kLineTo);
      }
    }
    // This close repeats the last drawn point, not the contour's start as addContour does. It
    // keeps the two lists equally long, and regionOf does not read it.
    path.points.push_back(path.points.back());
    path.ops.push_back(kClosePath);
  }
  return path;
}

inline CasePath circleCase(double r, double cx, double cy) {
  // Handle length with which a cubic approximates a quarter circle, about 22.09 for r = 40.
  const double k = 0.5522847498307936 * r;
  CasePath p{"circle", {}, {}};
  const auto add = [&](sPoint q, std::uint32_t op) {
    p.points.push_back(q);
    p.ops.push_back(op);
  };
  add({cx + r, cy}, kMoveTo);
  const sPoint pts[12] = {{cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},
                          {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy},
                          {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r},
                          {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}};
  // The twelve points form four arcs, each as two handles and an end. glyphCase indexes into this
  // layout, with the move at 0 and arc n starting its handles at 1 + 3n.
  for (const sPoint& q : pts) add(q, kCurveTo);
  add({cx + r, cy}, kClosePath);
  return p;
}

// A glyph-like outline: an "o" (two circles of opposite direction) and a
// serif stem.
inline CasePath glyphCase() {
  CasePath p = circleCase(30, 50, 50);
  CasePath inner = circleCase(18, 50, 50);
  // Reverse the inner circle's direction.
  CasePath rev{"", {}, {}};
  rev.points.push_back(inner.points[0]);
  rev.ops.push_back(kMoveTo);
  // Walks the arcs from last to first and swaps the handles of each. Arc 3 is emitted as points
  // 11, 10, 9 and arc 0 as 2, 1, 0. Inside the inner circle the windings then cancel to 0, so the
  // hole is empty under both fill rules.
  for (int seg = 3; seg >= 0; --seg) {
    const std::size_t base = 1 + 3 * seg;
    rev.points.push_back(inner.points[base + 1]);
    rev.points.push_back(inner.points[base]);
    rev.points.push_back(seg == 0 ? inner.points[0] : inner.points[base - 1]);
    rev.ops.insert(rev.ops.end(), {kCurveTo, kCurveTo, kCurveTo});
  }
  rev.points.push_back(inner.points[0]);
  rev.ops.push_back(kClosePath);
  p.points.insert(p.points.end(), rev.points.begin(), rev.points.end());
  p.ops.insert(p.ops.end(), rev.ops.begin(), rev.ops.end());
  addContour(p, {{90, 10}, {100, 10}, {100, 90}, {110, 90}, {110, 95}, {85, 95}, {85, 90}, {90, 90}});
  p.name = "glyph";
  return p;
}

// Every case of the route tests.
inline std::vector<CasePath> allCases() {
  std::vector<CasePath> cases;
  cases.push_back(polygonCase("pentagon", {coverage::regularPolygon(5, 40, 50, 50)}));
  cases.push_back(polygonCase("arrowhead", {{{10, 10}, {90, 50}, {10, 90}, {35, 50}}}));
  cases.push_back(polygonCase("pentagram", {coverage::regularPolygon(5, 40, 50, 50, 2)}));
  // The inner square has winding 2 here, so nonzero fills it and even-odd leaves it empty.
  cases.push_back(polygonCase("nested same", {square(10, 10, 80), square(30, 30, 40)}));
  cases.push_back(polygonCase("nested opposite", {square(10, 10, 80), square(30, 30, 40, false)}));
  cases.push_back(polygonCase("bow-tie", {{{10, 10}, {90, 90}, {90, 10}, {10, 90}}}));
  coverage::Contour comb{{10, 10}, {90, 10}, {90, 60}};
  // Each pass cuts a slot 6 wide from y = 60 back to y = 20. The first spans x = 82 to 88 and the
  // last 12 to 18, so a horizontal line between those heights meets 18 edges.
  for (int i = 0; i < 8; ++i) {
    const double x = 90 - 10.0 * i;
    comb.insert(comb.end(), {{x - 2, 60}, {x - 2, 20}, {x - 8, 20}, {x - 8, 60}});
  }
  comb.push_back({10, 60});
  cases.push_back(polygonCase("comb", {comb}));
  cases.push_back(circleCase(40, 50, 50));
  cases.push_back(glyphCase());
  // Has two zero-length edges, at (30, 10) and (90, 90), and vertices in the middle of straight
  // sides, including (10, 50) on the closing side.
  cases.push_back(polygonCase("collinear and repeated",
                              {{{10, 10}, {30, 10}, {30, 10}, {50, 10}, {90, 10}, {90, 90},
                                {90, 90}, {10, 90}, {10, 50}}}));
  // Two triangles that share only the corner (50, 50), which the contour visits twice.
  cases.push_back(polygonCase("self-touching", {{{10, 10}, {90, 10}, {50, 50}, {90, 90},
                                                 {10, 90}, {50, 50}}}));
  // The squares share the side x = 50 and run along it in opposite directions, so its windings
  // cancel.
  cases.push_back(polygonCase("coincident edges", {square(10, 10, 40), square(50, 10, 40)}));
  // Both diagonals and the edge at y = 50 meet at (50, 50).
  cases.push_back(polygonCase("three edges through a point",
                              {{{10, 10}, {90, 90}, {90, 50}, {10, 50}, {90, 10}, {10, 90}}}));
  cases.push_back(polygonCase("zero area", {{{10, 10}, {50, 50}, {90, 90}}}));
  return cases;
}

// The region a route consumes: every point mapped, cubics flattened from
// the current point at tolerance 1 (the plain routes) or finely (the
// Bezier route keeps the curves).
inline coverage::Region regionOf(const CasePath& p, const sTypedMatrix& m, bool evenOdd,
                                 double tolerance = 1.0) {
  coverage::Region region;
  region.evenOdd = evenOdd;
  sPoint current{0, 0};
  const auto map = [&](sPoint q) {
    transformPoint(m, q.x, q.y);
    return q;
  };
  for (std::size_t i = 0; i < p.ops.size();) {
    switch (p.ops[i]) {
      case kMoveTo:
        current = map(p.points[i]);
        region.contours.push_back({current});
        ++i;
        break;
      case kLineTo:
        current = map(p.points[i]);
        region.contours.back().push_back(current);
        ++i;
        break;
      case kCurveTo: {
        // Control points are mapped before flattening, so the tolerance is in device units. At the
        // 1e-3 scale a circle of radius 40 shrinks to 0.04, far below the default tolerance.
        const sPoint c1 = map(p.points[i]), c2 = map(p.points[i + 1]), e = map(p.points[i + 2]);
        flattenCubic([](void* d, double x, double y) {
          static_cast<coverage::Contour*>(d)->push_back({x, y});
        }, &region.contours.back(), 0, current, c1, c2, e, tolerance);
        current = e;
        i += 3;
        break;
      }
      default:
        // A close adds no point, so the edge back to the contour's start stays implicit.
        ++i;
        break;
    }
  }
  return region;
}

// The transforms of the route tests: identity, a 30° rotation, and
// uniform scales of 1e-3 and 1e4 (about the shapes' centre).
struct CaseTransform {
  std::string name;
  sTypedMatrix matrix;
};

inline std::vector<CaseTransform> allTransforms() {
  const double a = 3.14159265358979323846 / 6;
  // The shapes' centre (50, 50) goes to the origin at scale 1e4, and to (0.05, 0.05) at 1e-3,
  // which has no translation.
  return {{"identity", kIdentityMatrix},
          {"rotate 30", makeTypedMatrix(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 60, -20)},
          {"scale 1e-3", makeTypedMatrix(1e-3, 0, 0, 1e-3, 0, 0)},
          {"scale 1e4", makeTypedMatrix(1e4, 0, 0, 1e4, -5e5, -5e5)}};
}

}  // namespace BTESS::route_cases
