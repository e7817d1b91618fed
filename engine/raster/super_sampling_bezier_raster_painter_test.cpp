// The scan converter against exact geometry computed here: for every pixel,
// the samples it reports lie between the sample cells wholly inside the
// shape and those plus the cells an edge passes through (widened by one
// sample for curves); pixels wholly inside come as full runs; and over the
// pixels an edge crosses, overscan adds at most 1/F of a pixel per edge.
#include "engine/raster/super_sampling_bezier_raster_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/thin_stroke_bezier_sampler.h"
#include "engine/tessellator/round_arc_factors.h"

namespace morvane::imaging_model {
namespace {

using Contour = std::vector<Point>;

// A shape in user space: polygons, or a circle drawn as four cubics.
struct UserShape {
  std::string name;
  std::vector<Contour> contours;
  // When this is set the contours stay empty and centre and radius describe the outline; otherwise
  // those two fields go unused. DeviceShape copies the flag and branches on it in each of its
  // geometry queries.
  bool circle = false;
  Point centre;
  double radius = 0;
};

// Everything the test needs to read off a painter: per-pixel sample counts
// and the segment kind each pixel came in.
struct Coverage {
  // Size of the clip that was read. The two vectors grow in step, row by row from the clip's top
  // left corner, so the same index reads a pixel's count and its kind.
  int width = 0, height = 0;
  std::vector<int> samples;
  std::vector<std::uint64_t> kinds;
  // Coordinates are relative to the clip's corner. Callers that pass device pixels directly can do
  // so because their clip starts at 0, 0.
  int at(int x, int y) const { return samples[y * width + x]; }
};

// Walks the clip from top to bottom and run by run within a row, and turns what the painter
// reports back into sample counts from 0 to F * F. Rows have to be asked for in increasing order,
// and SetYImpl has to come before the SetXImpl calls of its row. A painter is used up by this
// walk, so a second reading needs a painter of its own.
template <int F>
Coverage PullCoverage(SuperSamplingBezierRasterPainter<F>& painter,
                      const mvk::int_rectangle& clip) {
  Coverage out;
  out.width = clip.x1 - clip.x0;
  out.height = clip.y1 - clip.y0;
  for (int y = clip.y0; y < clip.y1; ++y) {
    painter.SetYImpl(y);
    for (int x = clip.x0; x < clip.x1;) {
      // The result is the exclusive end of the run that starts at x, and segmentKind then holds
      // for the whole run. x moves on only through the inner loop, so a run has to be at least one
      // pixel long for the walk to advance.
      const int end = painter.SetXImpl(x, clip.x1);
      EXPECT_GT(end, x);
      for (; x < end; ++x) {
        int samples = 0;
        if (painter.segmentKind == kFullCoverage) samples = F * F;
        if (painter.segmentKind == kPartialCoverage) {
          const PixelBuffer* row = painter.coverageBuffer();
          // The coverage row has its own left bound, which need not be the clip's, so the index is
          // taken from that bound.
          samples = row->data()[x - row->bounds().x0];
          // At 4x4 a sample adds 16 to the byte, so 128 goes back to 8 samples. At 16x16 the byte
          // is the count itself.
          if (F == 4) samples /= 16;
        }
        out.samples.push_back(samples);
        out.kinds.push_back(painter.segmentKind);
      }
    }
  }
  return out;
}

// The contour needs at least one point, since c[0] is read without a check. The closing point
// repeats the first one, which makes the last side explicit.
void AppendPolygon(TransientPathStack& path, const Contour& c) {
  path.Push(PathPoint{c[0].x, c[0].y, PathPoint::kMove});
  for (std::size_t i = 1; i < c.size(); ++i) path.Push(PathPoint{c[i].x, c[i].y, PathPoint::kLine});
  path.Push(PathPoint{c[0].x, c[0].y, PathPoint::kClose});
}

// Draws four quarter arcs, each as two control points and an end point; the start of an arc is the
// end of the one before. The factor is scaled by the radius to give the length of the control
// arms, and the last arc ends exactly on the starting point.
void AppendCircle(TransientPathStack& path, Point c, double r) {
  const double k = BTESS::kRoundArcFactors[0] * r;
  path.Push(PathPoint{c.x + r, c.y, PathPoint::kMove});
  const Point quarters[4][3] = {{{c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}},
                                {{c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}},
                                {{c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}},
                                {{c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}}};
  for (const auto& q : quarters)
    for (const Point& p : q) path.Push(PathPoint{p.x, p.y, PathPoint::kCurve});
  path.Push(PathPoint{c.x + r, c.y, PathPoint::kClose});
}

// A directed edge from a to b. Whether y grows or shrinks along it decides the sign it adds to the
// winding number.
struct Segment {
  Point a, b;
};

// Exact geometry in device pixels.
class DeviceShape {
 public:
  // Brings the shape into device space once, so that the queries below work in pixels. A circle
  // takes a single scale factor for its radius, which holds only while the matrix scales equally
  // in all directions, as those of Matrices() do.
  DeviceShape(const UserShape& shape, const Matrix& m, bool evenOdd, int F)
      : even_odd_(evenOdd), circle_(shape.circle) {
    if (circle_) {
      double s1, s2;
      GetMatrixScaleFactors(m, s1, s2);
      centre_ = TransformPoint(m, shape.centre);
      // The widening that follows is 1/F of a pixel plus 3e-4 of the radius. For a radius of 23.7
      // that makes about 0.257 pixels at F = 4 and 0.070 at F = 16.
      radius_ = shape.radius * s1;
      // One sample of flattening, and what four cubics miss of a circle.
      widen_ = (1.0 + 3e-4 * radius_ * F) / F;
      return;
    }
    // The modulo joins the last point to the first, so each contour is closed here whether or not
    // its last side was given.
    for (const Contour& c : shape.contours)
      for (std::size_t i = 0; i < c.size(); ++i)
        segments_.push_back({TransformPoint(m, c[i]), TransformPoint(m, c[(i + 1) % c.size()])});
  }

  // Counts signed edges crossed by a ray from p towards larger x. For the square of half 15 around
  // the origin, the right side runs towards larger y and adds 1, while the left side fails the
  // side test, so the centre has winding 1. A circle needs just the distance to its centre.
  bool Inside(const Point& p) const {
    if (circle_) return std::hypot(p.x - centre_.x, p.y - centre_.y) < radius_;
    int winding = 0;
    for (const Segment& s : segments_) {
      const double side = (s.b.x - s.a.x) * (p.y - s.a.y) - (p.x - s.a.x) * (s.b.y - s.a.y);
      // The y range is half open, so a vertex shared by two edges is counted for one of them and a
      // horizontal edge for neither test. With closed ranges a ray through a vertex could count
      // twice.
      if (s.a.y <= p.y && p.y < s.b.y && side > 0) ++winding;
      if (s.b.y <= p.y && p.y < s.a.y && side < 0) --winding;
    }
    // The lowest bit also tells odd from even for negative windings, so the direction of drawing
    // does not matter to the even-odd rule.
    return even_odd_ ? (winding & 1) : winding != 0;
  }

  // The length of [x0, x1] inside the shape along the line at y.
  double InsideLength(double y, double x0, double x1) const {
    // Pairs of the x where the line meets the boundary and the step in winding there.
    std::vector<std::pair<double, int>> crossings;
    if (circle_) {
      const double dy = y - centre_.y;
      // A line that misses or just touches the circle has no length inside it; leaving here also
      // keeps the square root's argument positive.
      if (std::fabs(dy) >= radius_) return 0;
      const double h = std::sqrt(radius_ * radius_ - dy * dy);
      crossings = {{centre_.x - h, 1}, {centre_.x + h, -1}};
    } else {
      for (const Segment& s : segments_) {
        const double lo = std::min(s.a.y, s.b.y), hi = std::max(s.a.y, s.b.y);
        // The half-open test also drops horizontal edges, for which lo equals hi, so the division
        // below never has a zero divisor.
        if (y < lo || y >= hi) continue;
        const double t = (y - s.a.y) / (s.b.y - s.a.y);
        crossings.push_back({s.a.x + t * (s.b.x - s.a.x), s.a.y < s.b.y ? 1 : -1});
      }
      std::sort(crossings.begin(), crossings.end());
    }
    double length = 0;
    int winding = 0;
    // After the i-th crossing the winding holds up to the next one. For the nested squares of
    // equal orientation, a line through the middle gives windings of -1, -2 and -1: nonzero adds
    // all three spans, even-odd leaves out the middle one. Past the last crossing a closed contour
    // is back at zero, so no span is needed there.
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].second;
      const bool in = even_odd_ ? (winding & 1) : winding != 0;
      if (in) {
        // The span is cut to the requested interval; a span that lies beside it gives b no greater
        // than a and adds nothing.
        const double a = std::max(x0, crossings[i].first);
        const double b = std::min(x1, crossings[i + 1].first);
        if (b > a) length += b - a;
      }
    }
    return length;
  }

  // Boundary pieces that pass through the closed box (for a circle: within
  // the widening of it).
  int Crossings(double x0, double y0, double x1, double y1, double widen = 0) const {
    if (circle_) {
      // The circle's outline meets the box when its nearest point is no farther from the centre
      // than the radius and its farthest corner no nearer. A box wholly inside fails the second
      // test, one wholly outside the first. A circle therefore counts as one piece at most,
      // however the outline runs through the box.
      const double nx = std::clamp(centre_.x, x0, x1), ny = std::clamp(centre_.y, y0, y1);
      const double near = std::hypot(nx - centre_.x, ny - centre_.y);
      const double fx = std::max(std::fabs(x0 - centre_.x), std::fabs(x1 - centre_.x));
      const double fy = std::max(std::fabs(y0 - centre_.y), std::fabs(y1 - centre_.y));
      // The circle's own widening is added even when the caller asks for none, because the painted
      // outline is a flattened curve that can lie slightly off the true one.
      const double w = widen + widen_;
      return near <= radius_ + w && std::hypot(fx, fy) >= radius_ - w ? 1 : 0;
    }
    int n = 0;
    // The box is closed, so an edge running along the border between two pixels is counted for
    // both of them.
    for (const Segment& s : segments_)
      if (SegmentMeetsBox(s, x0 - widen, y0 - widen, x1 + widen, y1 + widen)) ++n;
    return n;
  }

  bool circle() const { return circle_; }

 private:
  // Liang-Barsky on the closed box.
  static bool SegmentMeetsBox(const Segment& s, double x0, double y0, double x1, double y1) {
    // The part of the segment still within the box is kept as the range t0 to t1. For a segment
    // from (-1, 0.5) to (3, 0.5) and the unit box, the left side raises t0 to 0.25 and the right
    // side lowers t1 to 0.5, so they meet.
    double t0 = 0, t1 = 1;
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.a.x - x0, x1 - s.a.x, s.a.y - y0, y1 - s.a.y};
    for (int i = 0; i < 4; ++i) {
      // A segment parallel to this pair of sides has no crossing with them: it is out if it starts
      // beyond the side, and otherwise the side sets no limit. This also keeps zero out of the
      // division.
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
      // Equal values are let through, so a segment that touches the box in a single point, such as
      // a corner, counts as meeting it.
      if (t0 > t1) return false;
    }
    return true;
  }

  bool even_odd_;
  bool circle_;
  std::vector<Segment> segments_;
  Point centre_;
  // Both are in device pixels and stay zero for polygons.
  double radius_ = 0, widen_ = 0;
};

// Both new coordinates are worked out from the old point before it is assigned, so the new x does
// not leak into the new y.
Contour Rotated(Contour c, double degrees) {
  const double a = degrees * M_PI / 180;
  for (Point& p : c) p = {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
  return c;
}

// Reversing the points turns the winding from 1 to -1 without changing the outline. Inside a
// larger square the two then cancel under the nonzero rule, where two of equal orientation would
// add up to 2.
Contour Square(double half, bool clockwise = false) {
  Contour c = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  if (clockwise) std::reverse(c.begin(), c.end());
  return c;
}

// Leaves the circle flag off. Shapes() also uses it with no contours to get a named shape, and
// then fills in the circle fields.
UserShape Polygons(std::string name, std::vector<Contour> contours) {
  UserShape shape;
  shape.name = std::move(name);
  shape.contours = std::move(contours);
  return shape;
}

// The shapes are placed around the origin because CheckAgainstExactGeometry moves the origin close
// to the middle of its 48 by 48 clip. Larger coordinates would push a shape partly outside the
// clip.
std::vector<UserShape> Shapes() {
  Contour star;
  // Each step turns by 144 degrees, so the path goes to every second tip and crosses itself. The
  // pentagon in the middle gets winding 2 and is filled by the nonzero rule but not by even-odd.
  for (int k = 0; k < 5; ++k)
    star.push_back({25 * std::cos(M_PI / 2 + k * 4 * M_PI / 5), 25 * std::sin(M_PI / 2 + k * 4 * M_PI / 5)});
  UserShape circle = Polygons("circle of four cubics", {});
  circle.circle = true;
  circle.centre = {0.3, -0.2};
  circle.radius = 23.7;
  // A square 1e9 times the clip whose top edge crosses it.
  const double huge = 1e9 * 48;
  return {
      Polygons("rectangle with fractional edges", {{{-20.3, -13.7}, {17.55, -13.7}, {17.55, 11.2}, {-20.3, 11.2}}}),
      Polygons("rotated square", {Rotated(Square(15), 15)}),
      Polygons("triangle", {{{-20, -15}, {22, -5}, {-3, 21}}}),
      Polygons("self-intersecting star", {star}),
      Polygons("nested squares, same orientation", {Square(22), Square(9)}),
      Polygons("nested squares, opposite orientation", {Square(22), Square(9, true)}),
      Polygons("sliver", {{{-22, 0.1}, {21, 0.25}, {21, 0.31}}}),
      circle,
      Polygons("shape 1e9 times the clip", {{{-huge, -huge}, {huge, -huge}, {huge, 3.3}, {-huge, 3.3}}}),
  };
}

struct NamedMatrix {
  const char* name;
  // Only the first four values count here; the translation is set by the caller.
  Matrix linear;
};

// The axis swap is a mirror image and turns the winding signs round. All four scale equally in
// both directions, which DeviceShape needs for its circle; a matrix with unequal scales would make
// the circle an ellipse and its exact answers false.
std::vector<NamedMatrix> Matrices() {
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  return {{"identity", {1, 0, 0, 1, 0, 0}},
          {"30 degrees", {c, s, -s, c, 0, 0}},
          {"axis swap", {0, 1, 1, 0, 0, 0}},
          {"scale 0.37", {0.37, 0, 0, 0.37, 0, 0}}};
}

// Runs each of the nine shapes under four matrices and both fill rules, 72 pictures for each F. A
// picture is read once in runs and once in rows, the two readings are compared, and the counts are
// then held against DeviceShape, first pixel by pixel and then as a sum.
template <int F>
void CheckAgainstExactGeometry() {
  MorvaneContext& context = GetMorvaneContext();
  const mvk::int_rectangle clip{0, 0, 48, 48};
  for (const UserShape& shape : Shapes()) {
    for (const NamedMatrix& named : Matrices()) {
      for (const bool evenOdd : {false, true}) {
        SCOPED_TRACE(shape.name + " / " + named.name + (evenOdd ? " / even-odd" : " / nonzero") +
                     " / " + std::to_string(F) + "x");
        mvk::transient_heap heap(16384, 4096);
        mvk::transient_heap::mark mark(heap);
        TransientPathStack path(TransientAllocator{&heap});
        if (shape.circle)
          AppendCircle(path, shape.centre, shape.radius);
        else
          for (const Contour& c : shape.contours) AppendPolygon(path, c);
        // The fractional offset keeps whole-numbered corners off the pixel borders: under the
        // identity a corner at -22 lands at 2.1.
        Matrix m = named.linear;
        m.e = 24.1;
        m.f = 23.9;
        auto* painter = heap.create<SuperSamplingBezierRasterPainter<F>>(
            context, heap, nullptr, PaintArea{clip, clip.x0, clip.x1}, path.begin(), path.end(),
            m, nullptr, evenOdd);
        // The translation is already in m at this point, so the painter and the exact geometry
        // work from the same matrix.
        const Coverage coverage = PullCoverage(*painter, clip);
        const DeviceShape exact(shape, m, evenOdd, F);
        // Whole rows summed span by span (by a painter of their own: rows
        // go downwards once) give the bytes the runs give.
        auto* rows = heap.create<SuperSamplingBezierRasterPainter<F>>(
            context, heap, nullptr, PaintArea{clip, clip.x0, clip.x1}, path.begin(), path.end(),
            m, nullptr, evenOdd);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(clip.x1 - clip.x0));
        // Two entries for each pixel and two more: 98 for a row of 48.
        std::vector<std::int32_t> scratch(2 * (row.size() + 1));
        for (int y = clip.y0; y < clip.y1; ++y) {
          // The expected byte is the sample count times 16 at 4x4 or times 1 at 16x16. A full
          // pixel would come to 256 in both cases and is held at 255.
          rows->FillCoverageRow(y, clip.x0, clip.x1, row.data(), scratch.data());
          for (int x = clip.x0; x < clip.x1; ++x)
            ASSERT_EQ(row[x - clip.x0], std::min(255, coverage.at(x, y) * (256 / (F * F))))
                << "row fill at pixel " << x << ", " << y;
        }

        // Sums over the whole picture. Since the bound is tested on the sum, a pixel that takes
        // more than its share can be balanced by one that takes less.
        double excess = 0, crossings = 0;
        // After five failures both loops stop, so a painter that is wrong everywhere does not fill
        // the log.
        int failures = 0;
        for (int y = clip.y0; y < clip.y1 && failures < 5; ++y) {
          for (int x = clip.x0; x < clip.x1 && failures < 5; ++x) {
            const int counted = coverage.at(x, y);
            const double cell = 1.0 / F;
            // lower counts cells that must be marked, upper those that may be. With F = 4, an edge
            // straight down at x + 0.3 and the shape to its left, the first column of cells is
            // inside and the second is touched, so from 4 to 8 samples are accepted.
            int lower = 0, upper = 0;
            // Only pixels near the boundary need their cells looked at.
            if (exact.Crossings(x, y, x + 1, y + 1, cell) == 0) {
              // With no edge within one cell of the pixel, its centre answers for all of it, and
              // the count must be exact.
              lower = upper = exact.Inside({x + 0.5, y + 0.5}) ? F * F : 0;
            } else {
              for (int j = 0; j < F; ++j) {
                for (int i = 0; i < F; ++i) {
                  const double cx = x + i * cell, cy = y + j * cell;
                  // Points go to a grid of 2^-30 samples: an edge through
                  // a cell's corner may come out a hair to either side.
                  if (exact.Crossings(cx, cy, cx + cell, cy + cell, 1e-9) != 0) {
                    // A touched cell may or may not be marked, so it raises the upper limit alone.
                    ++upper;
                  } else if (exact.Inside({cx + cell / 2, cy + cell / 2})) {
                    ++lower;
                    ++upper;
                  }
                }
              }
            }
            if (counted < lower || counted > upper) {
              ADD_FAILURE() << "pixel " << x << ", " << y << ": " << counted << " samples, not in ["
                            << lower << ", " << upper << "]";
              ++failures;
            }
            // The same coverage delivered as a partial pixel would pass the count test, so the
            // kind is checked as well.
            if (lower == F * F && coverage.kinds[y * coverage.width + x] != kFullCoverage) {
              ADD_FAILURE() << "interior pixel " << x << ", " << y << " not in a full run";
              ++failures;
            }
            // Taken again without the extra cell of widening, since the overscan allowance is for
            // edges that really reach the pixel. Pixels without one add nothing to either sum.
            const int k = exact.Crossings(x, y, x + 1, y + 1);
            if (k == 0) continue;
            // The exact area, integrated over 64 lines a pixel.
            double area = 0;
            // Lines lie at the middle of 64 equal strips, the first at y + 1/128, and each has a
            // weight of 1/64.
            for (int line = 0; line < 64; ++line)
              area += exact.InsideLength(y + (line + 0.5) / 64, x, x + 1) / 64;
            excess += counted / double(F * F) - area;
            crossings += k;
          }
        }
        // With 100 crossings the surplus may reach 25 pixels at F = 4 and 6.25 at F = 16. The
        // bound has one side: too little coverage is caught by the lower limit above.
        EXPECT_LE(excess, crossings / F) << "over " << crossings << " edge crossings";
      }
    }
  }
}

TEST(SuperSampling, FourTimesAgainstExactGeometry) { CheckAgainstExactGeometry<4>(); }
TEST(SuperSampling, SixteenTimesAgainstExactGeometry) { CheckAgainstExactGeometry<16>(); }

// Reads one pixel's coverage value (the byte a consumer sees; 255 for a
// full run).
template <int F>
std::vector<int> Alphas(const std::vector<PathPoint>& points, const mvk::int_rectangle& clip,
                        bool stroke = false, const Matrix& m = {}) {
  // Path and painter live in this heap for the length of the call; what is returned is a vector of
  // its own. The values are in row order, so a pixel is found at row times clip width plus column,
  // counted from the clip's corner.
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : points) path.Push(p);
  auto* painter = heap.create<SuperSamplingBezierRasterPainter<F>>(
      GetMorvaneContext(), heap, nullptr, PaintArea{clip, clip.x0, clip.x1}, path.begin(),
      path.end(), m, nullptr, false, stroke);
  const Coverage c = PullCoverage(*painter, clip);
  std::vector<int> alphas;
  // PullCoverage divided the 4x4 bytes by 16, so they are multiplied back here. A full run has no
  // byte in the buffer and is given as 255.
  for (std::size_t i = 0; i < c.samples.size(); ++i)
    alphas.push_back(c.kinds[i] == kFullCoverage ? 255 : F == 4 ? c.samples[i] * 16 : c.samples[i]);
  return alphas;
}

// Five points: the four corners in order and a close on the first. Tests that spoil a corner rely
// on index 1 being x1, y0 and index 2 being x1, y1.
std::vector<PathPoint> Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0, PathPoint::kMove}, {x1, y0, PathPoint::kLine}, {x1, y1, PathPoint::kLine},
          {x0, y1, PathPoint::kLine}, {x0, y0, PathPoint::kClose}};
}

TEST(SuperSampling, OverscanTable) {
  // Edges on pixel boundaries mark the pixels on their inner side only: a
  // rectangle 0 to 10 covers columns and rows 0 to 9 fully and nothing of
  // column 10 or row 10.
  struct Case {
    int x, y;
    // Expected bytes at 16x16 and at 4x4.
    int alpha16, alpha4;
  };
  const Case cases[] = {
      {0, 0, 255, 255}, {9, 9, 255, 255}, {5, 3, 255, 255}, {10, 0, 0, 0},
      {10, 9, 0, 0},    {0, 10, 0, 0},    {9, 10, 0, 0},    {10, 10, 0, 0},
      {11, 5, 0, 0},    {5, 11, 0, 0},    {11, 11, 0, 0},
  };
  // The clip is 20 pixels wide, hence the factor 20 in the indices below.
  const mvk::int_rectangle clip{0, 0, 20, 20};
  const std::vector<int> a16 = Alphas<16>(Rect(0, 0, 10, 10), clip);
  const std::vector<int> a4 = Alphas<4>(Rect(0, 0, 10, 10), clip);
  for (const Case& c : cases) {
    EXPECT_EQ(a16[c.y * 20 + c.x], c.alpha16) << c.x << ", " << c.y;
    EXPECT_EQ(a4[c.y * 20 + c.x], c.alpha4) << c.x << ", " << c.y;
  }
  // The same with the path drawn the other way round, and a triangle whose
  // slanted side ends on a pixel corner.
  const std::vector<PathPoint> reversed = {{0, 0, PathPoint::kMove},
                                           {0, 10, PathPoint::kLine},
                                           {10, 10, PathPoint::kLine},
                                           {10, 0, PathPoint::kLine},
                                           {0, 0, PathPoint::kClose}};
  // Which of two pixels owns an edge on their common border must not depend on the direction the
  // edge is drawn in.
  EXPECT_EQ(Alphas<4>(reversed, clip), a4);
  const std::vector<PathPoint> triangle = {
      {0, 0, PathPoint::kMove}, {10, 10, PathPoint::kLine}, {0, 10, PathPoint::kLine}};
  const std::vector<int> t4 = Alphas<4>(triangle, clip);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(t4[10 * 20 + i], 0) << "row 10, column " << i;
    EXPECT_EQ(t4[i * 20 + 10], 0) << "column 10, row " << i;
  }
  // The lower left pixel is full although the path has no close point: filling joins the last
  // point to the first.
  EXPECT_EQ(t4[9 * 20 + 0], 255);
  // A pixel half covered: 8 sample columns of 16 give 128; 2 of 4 give 8
  // samples, 128 too.
  EXPECT_EQ(Alphas<16>(Rect(0, 0, 5.47, 10), clip)[3 * 20 + 5], 128);
  // The edge at 0.47 of the pixel lies 1.88 sample columns in, and a column that is partly covered
  // counts whole, which makes 2.
  EXPECT_EQ(Alphas<4>(Rect(0, 0, 5.47, 10), clip)[3 * 20 + 5], 128);
  // Features of no width or height still mark one sample column (row), on
  // a cell boundary as well as inside a cell.
  for (const double x : {5.5, 5.0, 5.3}) {
    const std::vector<PathPoint> line = {{x, 2, PathPoint::kMove}, {x, 8, PathPoint::kLine}};
    // One column of 16 samples gives 16 here; at 4x4 one column has 4 samples, worth 64.
    EXPECT_EQ(Alphas<16>(line, clip)[4 * 20 + 5], 16) << x;
    EXPECT_EQ(Alphas<4>(line, clip)[4 * 20 + 5], 64) << x;
    // At x = 5.0 the line lies on the border of pixels 4 and 5. Together with the next check this
    // shows that it is given to pixel 5 and not to both.
    EXPECT_EQ(Alphas<16>(line, clip)[4 * 20 + 6], 0) << x;
    EXPECT_EQ(Alphas<16>(line, clip)[4 * 20 + 4], 0) << x;
    // The same value serves as the y of a level line, so pixel row 5 takes the part column 5 had.
    const std::vector<PathPoint> flat = {{2, x, PathPoint::kMove}, {8, x, PathPoint::kLine}};
    EXPECT_EQ(Alphas<4>(flat, clip)[5 * 20 + 4], 64) << x;
    EXPECT_EQ(Alphas<4>(flat, clip)[6 * 20 + 4], 0) << x;
    EXPECT_EQ(Alphas<4>(flat, clip)[4 * 20 + 4], 0) << x;
  }
  // A rectangle that ends on the top of the clip marks none of the clip.
  const mvk::int_rectangle lower{0, 10, 20, 20};
  const std::vector<int> below = Alphas<4>(Rect(2, 0, 8, 10), lower);
  EXPECT_EQ(std::count(below.begin(), below.end(), 0), static_cast<long>(below.size()));
}

TEST(SuperSampling, NestedSquaresByRule) {
  const mvk::int_rectangle clip{0, 0, 30, 30};
  std::vector<PathPoint> same = Rect(2, 2, 28, 28);
  std::vector<PathPoint> inner = Rect(10, 10, 20, 20);
  // The second square begins with its own move, so it becomes a second contour. Both run in the
  // same direction, which gives the inner square winding 2.
  same.insert(same.end(), inner.begin(), inner.end());
  EXPECT_EQ(Alphas<16>(same, clip)[15 * 30 + 15], 255);  // nonzero fills the inner square
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : same) path.Push(p);
  auto* evenOdd = heap.create<SuperSamplingBezierRasterPainter<16>>(
      GetMorvaneContext(), heap, nullptr, PaintArea{clip, 0, 30}, path.begin(), path.end(),
      Matrix{}, nullptr, true);
  // The painter is asked for row 15 first; rows may be skipped as long as they go downwards.
  evenOdd->SetYImpl(15);
  evenOdd->SetXImpl(15, 16);
  EXPECT_EQ(evenOdd->segmentKind, kNoCoverage);
}

TEST(SuperSampling, RowsOutsideTheBoundsAreEmpty) {
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : Rect(3.5, 4.5, 7.2, 9.1)) path.Push(p);
  const mvk::int_rectangle clip{0, 0, 20, 20};
  auto* painter = heap.create<FillPathPainter>(GetMorvaneContext(), heap, nullptr,
                                               PaintArea{clip, 0, 20}, path.begin(), path.end(),
                                               Matrix{}, nullptr, false);
  // The box is rounded outwards: 3.5 and 4.5 go down to 3 and 4, 7.2 and 9.1 go up to 8 and 10.
  EXPECT_EQ(painter->deviceBounds(), (mvk::int_rectangle{3, 4, 8, 10}));
  EXPECT_EQ(painter->bounds(), painter->deviceBounds());
  painter->SetYImpl(2);
  // Row 2 lies above the box, so a single empty run reaches to the end that was asked for.
  EXPECT_EQ(painter->SetXImpl(0, 20), 20);
  EXPECT_EQ(painter->segmentKind, kNoCoverage);
  painter->SetYImpl(6);
  EXPECT_EQ(painter->SetXImpl(0, 20), 3);  // up to the bounds
  EXPECT_EQ(painter->segmentKind, kNoCoverage);
  // The left edge at 3.5 cuts column 3 in half, so it forms a run of its own.
  EXPECT_EQ(painter->SetXImpl(3, 20), 4);  // the partial left column
  EXPECT_EQ(painter->segmentKind, kPartialCoverage);
  // Columns 4 to 6 are full; column 7 is covered only up to 7.2 and has to end the run.
  EXPECT_EQ(painter->SetXImpl(4, 20), 7);  // a full run
  EXPECT_EQ(painter->segmentKind, kFullCoverage);
  EXPECT_EQ(painter->GetGPUElementKind(), kGPUPath);
  EXPECT_TRUE(painter->HasPathGeometry());
}

// With a GPU compositor nothing is sampled: the painter keeps a tessellator
// path, has no rows, and its bounds are the path's device box with a pixel
// of fringe (the compositor is not touched until CompositeClip).
TEST(SuperSampling, AGPUDestinationTessellatesInsteadOfSampling) {
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : Rect(1.5, 2, 3, 3.25)) path.Push(p);
  // There is no compositor at this address. The pointer only has to differ from null to choose the
  // GPU branch, and a call through it would fail, so the test also depends on the constructor
  // making none.
  auto* gpu = reinterpret_cast<gpu::gpuCompositor*>(&heap);
  auto* painter = heap.create<FillPathPainter>(GetMorvaneContext(), heap, gpu,
                                               PaintArea{{0, 0, 8, 8}, 0, 8}, path.begin(),
                                               path.end(), Matrix{2, 0, 0, 1, 0, 0}, nullptr,
                                               false);
  // The matrix doubles x, so the path's box is 3 to 6 by 2 to 3.25. A pixel of fringe makes it 2
  // to 7 by 1 to 4.25, and rounding outwards gives 5 for the bottom.
  EXPECT_EQ(painter->bounds(), (mvk::int_rectangle{2, 1, 7, 5}));
  EXPECT_EQ(painter->tripleCount(), 0u);
  EXPECT_TRUE(painter->flags() & kNotSteppedByRow);
  // Outside the area: nothing, and nothing to queue.
  auto* outside = heap.create<FillPathPainter>(GetMorvaneContext(), heap, gpu,
                                               PaintArea{{0, 0, 8, 8}, 0, 8}, path.begin(),
                                               path.end(), Matrix{1, 0, 0, 1, 100, 0}, nullptr,
                                               false);
  // The shift by 100 puts the path at 101.5 and beyond, well right of the area's end at 8.
  EXPECT_TRUE(mvk::rectangle::is_empty(outside->bounds()));
  gpu::gpuElementAttributes element;
  // With empty bounds the call has to return before it uses the compositor, since the pointer
  // leads to none.
  outside->CompositeClip(element);
}

TEST(PathFlattener, ClippingKeepsWindingAndDropsWhatCannotMark) {
  const mvk::int_rectangle clip{0, 0, 16, 16};
  // A rectangle whose left edge lies far outside still fills the clip.
  for (int alpha : Alphas<4>(Rect(-1e12, -3, 30, 40), clip)) ASSERT_EQ(alpha, 255);
  // A curve wholly outside is its chord: the same pixels as with the chord.
  const std::vector<PathPoint> bulge = {
      {-5, 2, PathPoint::kMove},      {12, 2, PathPoint::kLine},      {12, 12, PathPoint::kLine},
      {-5, 12, PathPoint::kLine},     {-900, 9, PathPoint::kCurve},   {-900, 5, PathPoint::kCurve},
      {-5, 2, PathPoint::kCurve},     {-5, 2, PathPoint::kClose}};
  // The bulge's curve has all four points left of x = 0, so no part of it can enter the clip.
  // Replacing it with the straight side from (-5, 12) to (-5, 2) keeps the winding of the pixels
  // to its right.
  const std::vector<PathPoint> chord = {{-5, 2, PathPoint::kMove}, {12, 2, PathPoint::kLine},
                                        {12, 12, PathPoint::kLine}, {-5, 12, PathPoint::kLine},
                                        {-5, 2, PathPoint::kClose}};
  EXPECT_EQ(Alphas<16>(bulge, clip), Alphas<16>(chord, clip));
  // A path that starts with a line marks nothing.
  const std::vector<PathPoint> noMove = {{1, 1, PathPoint::kLine}, {9, 1, PathPoint::kLine},
                                         {9, 9, PathPoint::kLine}};
  for (int alpha : Alphas<4>(noMove, clip)) ASSERT_EQ(alpha, 0);
}

TEST(PathFlattener, StrokeFlagKeepsADot) {
  const mvk::int_rectangle clip{0, 0, 8, 8};
  const std::vector<PathPoint> dot = {{3.5, 4.5, PathPoint::kMove}, {3.5, 4.5, PathPoint::kLine}};
  // The dot marks one sample, and at 16x16 a sample is worth 1. Without the stroke flag the same
  // path leaves the pixel empty.
  EXPECT_EQ(Alphas<16>(dot, clip, true)[4 * 8 + 3], 1);
  EXPECT_EQ(Alphas<16>(dot, clip, false)[4 * 8 + 3], 0);
}

TEST(PathFlattener, NaNAndInfinityMarkNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const mvk::int_rectangle clip{0, 0, 8, 8};
  // One bad coordinate in an otherwise good rectangle: the whole path has to be dropped, not just
  // the sides that meet at that corner.
  std::vector<PathPoint> withNaN = Rect(1, 1, 6, 6);
  withNaN[2].x = nan;
  std::vector<PathPoint> withInfinity = Rect(1, 1, 6, 6);
  withInfinity[1].y = -inf;
  for (const auto& points : {withNaN, withInfinity})
    for (int alpha : Alphas<4>(points, clip)) ASSERT_EQ(alpha, 0);
  // The same must hold when the points are finite and the matrix spoils them, through its scale or
  // its translation.
  for (const Matrix& m : {Matrix{nan, 0, 0, 1, 0, 0}, Matrix{1, 0, 0, 1, inf, 0}})
    for (int alpha : Alphas<4>(Rect(1, 1, 6, 6), clip, false, m)) ASSERT_EQ(alpha, 0);
  // A singular matrix maps the path onto a line: marked by overscan only.
  const std::vector<int> singular = Alphas<4>(Rect(1, 1, 6, 6), clip, false, {1, 1, 1, 1, 0, 0});
  // The matrix sends a point to x + y in both coordinates, so the square collapses onto the
  // diagonal from 2 to 12. Such a line can mark samples but cannot fill a pixel.
  for (int alpha : singular) ASSERT_LT(alpha, 255);
}

TEST(PathFlattener, ClipsAtTheEdgesOfTheIntegerRange) {
  // A clip at the top of the 32-bit range: its centre and sample rows are
  // computed in 64 bits.
  const mvk::int_rectangle clip{INT32_MAX - 8, INT32_MAX - 8, INT32_MAX, INT32_MAX};
  const double base = INT32_MAX - 8.0;
  const std::vector<int> high = Alphas<16>(Rect(base + 2, base + 2, base + 5, base + 5), clip);
  // Column and row 3 of the clip lie within the square's 2 to 5, while the clip's first pixel lies
  // outside it.
  EXPECT_EQ(high[3 * 8 + 3], 255);
  EXPECT_EQ(high[0], 0);
  const mvk::int_rectangle low{INT32_MIN, INT32_MIN, INT32_MIN + 8, INT32_MIN + 8};
  const double bottom = INT32_MIN;
  EXPECT_EQ(Alphas<4>(Rect(bottom + 1, bottom + 1, bottom + 6, bottom + 6), low)[3 * 8 + 3], 255);
}

TEST(PathFlattener, TheCoverageRowIsCutToThePath) {
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : Rect(100, 100, 140, 120)) path.Push(p);
  // The width of this clip is 2^32 - 1 and does not fit in an int, so the painter is asked about
  // its bounds directly and not read with PullCoverage.
  const mvk::int_rectangle everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  auto* painter = heap.create<FillPathPainter>(
      GetMorvaneContext(), heap, nullptr, PaintArea{everything, INT32_MIN, INT32_MAX},
      path.begin(), path.end(), Matrix{}, nullptr, false);
  ASSERT_NE(painter->coverageBuffer(), nullptr);
  // The path is 40 pixels wide, which leaves room for at most 4 more. A row sized from the clip
  // would take 4 GB.
  EXPECT_LE(painter->coverageBuffer()->size(), 44u);
  EXPECT_EQ(painter->deviceBounds(), (mvk::int_rectangle{100, 100, 140, 120}));
}

// The bytes of seeded random paths (lines and curves, partly outside the
// clip, crossing themselves, under several matrices and both rules) from
// every way the painters are read: the run walk at 4 and 16 samples, the
// row fill of glyph bitmaps and the hairline painter. The hashes are those
// the scan converter gave before it was made faster: any change of a
// sample shows here.
struct ByteHash {
  std::uint64_t value = 14695981039346656037ull;
  void Add(std::uint64_t v) {
    // The FNV-1a step: xor first, then multiply, for all eight bytes from the lowest up. Taking
    // them by shifting gives the same hash on machines of either byte order, and the result
    // depends on the order of the calls to Add.
    for (int i = 0; i < 8; ++i, v >>= 8) value = (value ^ (v & 0xff)) * 1099511628211ull;
  }
};

// Builds one to three contours of two to eight pieces each. The expected hashes rest on the exact
// sequence of draws, so one draw more, less or in another place changes this shape and those that
// follow it.
std::vector<PathPoint> SeededPath(std::mt19937& random, int extent) {
  // Coordinates from the raw generator: the same on every library.
  const auto coordinate = [&] {
    // For an extent of 48 this gives -9.6 to 57.599 in steps of 0.001, so points fall on either
    // side of the clip.
    return static_cast<double>(random() % (extent * 1400u)) / 1000.0 - extent * 0.2;
  };
  std::vector<PathPoint> points;
  const int contours = 1 + static_cast<int>(random() % 3);
  for (int c = 0; c < contours; ++c) {
    // The braces fix the order of the two draws, x before y. As arguments of an ordinary call they
    // could be drawn in either order, and the hashes would depend on the compiler.
    points.push_back({coordinate(), coordinate(), PathPoint::kMove});
    const int pieces = 2 + static_cast<int>(random() % 7);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 2) {
        for (int k = 0; k < 3; ++k) points.push_back({coordinate(), coordinate(), PathPoint::kCurve});
      } else {
        points.push_back({coordinate(), coordinate(), PathPoint::kLine});
      }
    }
    // About one contour in four is left open. The close point repeats the last point, not the
    // first, so closing has to supply the side back to the start.
    if (random() % 4) points.push_back({points.back().x, points.back().y, PathPoint::kClose});
  }
  return points;
}

// Rectangles and staircases with some slanted or curved pieces, and
// vertical sides split into pieces: edges that stay put for many rows.
std::vector<PathPoint> SeededAxisPath(std::mt19937& random, int extent) {
  // For an extent of 48 the range is -4.8 to 52.799.
  const auto coordinate = [&] {
    return static_cast<double>(random() % (extent * 1200u)) / 1000.0 - extent * 0.1;
  };
  std::vector<PathPoint> points;
  const int contours = 1 + static_cast<int>(random() % 4);
  for (int c = 0; c < contours; ++c) {
    double x = coordinate(), y = coordinate();
    points.push_back({x, y, PathPoint::kMove});
    const int steps = 2 + static_cast<int>(random() % 6);
    for (int i = 0; i < steps; ++i) {
      // Of eight equally likely kinds, 0 to 2 are vertical sides, 3 to 5 level ones, 6 is a
      // slanted line and 7 a curve.
      const int kind = static_cast<int>(random() % 8);
      if (kind < 3) {
        y = coordinate();  // a vertical side, sometimes in two pieces
        // y already holds the new value, so the old one is read from the last point. A side from
        // 10 to 20 is split at 15.
        if (kind == 0) points.push_back({x, (points.back().y + y) / 2, PathPoint::kLine});
        points.push_back({x, y, PathPoint::kLine});
      } else if (kind < 6) {
        x = coordinate();
        points.push_back({x, y, PathPoint::kLine});
      } else if (kind == 6) {
        x = coordinate(), y = coordinate();
        points.push_back({x, y, PathPoint::kLine});
      } else {
        for (int k = 0; k < 2; ++k) points.push_back({coordinate(), coordinate(), PathPoint::kCurve});
        x = coordinate(), y = coordinate();
        points.push_back({x, y, PathPoint::kCurve});
      }
    }
    // A step adds at least one point after the move, so this index stays within the contour. The
    // hashes depend on the very point it picks.
    points.push_back({x, points[points.size() - steps - 1].y, PathPoint::kLine});
    points.push_back({x, y, PathPoint::kClose});
  }
  return points;
}

// Hashes each pixel's byte with its kind, from clip.y0 downwards. Where a run is split has no
// influence, since pixels are added one at a time. It can be called again on the same painter for
// rows farther down.
template <class Painter>
void HashRuns(Painter& painter, const mvk::int_rectangle& clip, ByteHash& hash) {
  for (int y = clip.y0; y < clip.y1; ++y) {
    painter.SetYImpl(y);
    for (int x = clip.x0; x < clip.x1;) {
      const int end = painter.SetXImpl(x, clip.x1);
      // The assertion leaves the function, so a run that does not advance cannot keep the loop
      // going.
      ASSERT_GT(end, x);
      for (; x < end; ++x) {
        std::uint64_t byte = painter.segmentKind == kFullCoverage ? 255 : 0;
        if (painter.segmentKind == kPartialCoverage) {
          const PixelBuffer* row = painter.coverageBuffer();
          byte = row->data()[x - row->bounds().x0];
        }
        // The kind sits below the byte, so a partial pixel with the value 255 hashes differently
        // from one in a full run.
        hash.Add(byte << 8 | painter.segmentKind);
      }
    }
  }
}

TEST(SuperSampling, SeededPathsKeepTheirBytes) {
  const Matrix matrices[] = {{1, 0, 0, 1, 0.3, 0.6},
                             {0.37, 0, 0, -0.41, 1.2, 40.7},
                             {0.8, 0.35, -0.3, 0.9, 5.1, -2.2},
                             {1.7, 0, 0.4, 1.1, -7.9, 3.3}};
  constexpr int kExtent = 48;
  const mvk::int_rectangle clip{0, 0, kExtent, kExtent};
  // One generator serves both groups of shapes, so changing the number of shapes in the first loop
  // changes those in the second.
  std::mt19937 random(20261220);
  ByteHash runs4, runs16, rows16, rows4, hairlines;
  for (int shape = 0; shape < 60; ++shape) {
    const std::vector<PathPoint> points = SeededPath(random, kExtent);
    for (const Matrix& m : matrices) {
      for (const bool evenOdd : {false, true}) {
        mvk::transient_heap heap(16384, 4096);
        TransientPathStack path(TransientAllocator{&heap});
        for (const PathPoint& p : points) path.Push(p);
        const PaintArea area{clip, clip.x0, clip.x1};
        MorvaneContext& context = GetMorvaneContext();
        auto* four = heap.create<FillPathPainter>(context, heap, nullptr, area, path.begin(),
                                                  path.end(), m, nullptr, evenOdd);
        HashRuns(*four, clip, runs4);
        auto* sixteen = heap.create<GlyphPathPainter>(context, heap, nullptr, area, path.begin(),
                                                      path.end(), m, nullptr, evenOdd);
        HashRuns(*sixteen, clip, runs16);
        std::vector<std::uint8_t> row(kExtent);
        std::vector<std::int32_t> scratch(2 * (kExtent + 1));
        // A fresh painter for each way of reading, since the ones above have already gone through
        // their rows.
        auto* glyph = heap.create<GlyphPathPainter>(context, heap, nullptr, area, path.begin(),
                                                    path.end(), m, nullptr, evenOdd);
        auto* fill = heap.create<FillPathPainter>(context, heap, nullptr, area, path.begin(),
                                                  path.end(), m, nullptr, evenOdd);
        for (int y = 0; y < kExtent; ++y) {
          glyph->FillCoverageRow(y, 0, kExtent, row.data(), scratch.data());
          for (const std::uint8_t b : row) rows16.Add(b);
          fill->FillCoverageRow(y, 0, kExtent, row.data(), scratch.data());
          for (const std::uint8_t b : row) rows4.Add(b);
        }
        // The hairline painter is given the nonzero rule here in any case, so it is hashed once
        // for each matrix.
        if (evenOdd) continue;
        auto* thin = heap.create<ThinStrokePathPainter>(context, heap, nullptr, area, path.begin(),
                                                        path.end(), m, nullptr, false, true);
        HashRuns(*thin, clip, hairlines);
      }
    }
  }
  // Axis-aligned shapes under matrices that keep them so.
  ByteHash axis;
  const Matrix keeping[] = {{1, 0, 0, 1, 0.3, 0.6}, {0.37, 0, 0, -0.41, 1.2, 40.7}, {1, 0, 0, 1, 0, 0}};
  for (int shape = 0; shape < 60; ++shape) {
    const std::vector<PathPoint> points = SeededAxisPath(random, kExtent);
    for (const Matrix& m : keeping) {
      for (const bool evenOdd : {false, true}) {
        mvk::transient_heap heap(16384, 4096);
        TransientPathStack path(TransientAllocator{&heap});
        for (const PathPoint& p : points) path.Push(p);
        const PaintArea area{clip, clip.x0, clip.x1};
        MorvaneContext& context = GetMorvaneContext();
        auto* four = heap.create<FillPathPainter>(context, heap, nullptr, area, path.begin(),
                                                  path.end(), m, nullptr, evenOdd);
        // Runs, rows and hairlines go into one hash, in this order; moving one of the blocks
        // changes the value.
        HashRuns(*four, clip, axis);
        std::vector<std::uint8_t> row(kExtent);
        std::vector<std::int32_t> scratch(2 * (kExtent + 1));
        auto* glyph = heap.create<GlyphPathPainter>(context, heap, nullptr, area, path.begin(),
                                                    path.end(), m, nullptr, evenOdd);
        for (int y = 0; y < kExtent; ++y) {
          glyph->FillCoverageRow(y, 0, kExtent, row.data(), scratch.data());
          for (const std::uint8_t b : row) axis.Add(b);
        }
        auto* thin = heap.create<ThinStrokePathPainter>(context, heap, nullptr, area, path.begin(),
                                                        path.end(), m, nullptr, evenOdd, true);
        HashRuns(*thin, clip, axis);
      }
    }
  }
  // Rows add bytes alone while runs add the kind too, so runs4 and rows4 differ even when the
  // pixels agree. Which of the values fails tells which way of reading has changed.
  EXPECT_EQ(axis.value, 11607818549356189412ull);
  EXPECT_EQ(runs4.value, 1941082123675636365ull);
  EXPECT_EQ(runs16.value, 2409910125665865093ull);
  EXPECT_EQ(rows16.value, 15816773252481426934ull);
  EXPECT_EQ(rows4.value, 10529888697447838565ull);
  EXPECT_EQ(hairlines.value, 12536214992621719415ull);
}

// A painter first asked for a row far down its path (a glyph under a tall
// clip) skips the rows above, steady or not, and gives those rows the bytes
// a painter read from the top gives them.
TEST(SuperSampling, PaintersStartedFarDownMatchPaintersReadFromTheTop) {
  constexpr int kExtent = 48;
  const mvk::int_rectangle clip{0, 0, kExtent, kExtent};
  const Matrix m{1, 0, 0, 1, 0.3, 0.6};
  std::mt19937 random(20261221);
  for (int shape = 0; shape < 60; ++shape) {
    const std::vector<PathPoint> points =
        shape % 2 ? SeededAxisPath(random, kExtent) : SeededPath(random, kExtent);
    // The rows skipped number 1, 17 and 40, from hardly any to most of the 48.
    for (const int first : {1, 17, 40}) {
      mvk::transient_heap heap(16384, 4096);
      TransientPathStack path(TransientAllocator{&heap});
      for (const PathPoint& p : points) path.Push(p);
      const PaintArea area{clip, clip.x0, clip.x1};
      MorvaneContext& context = GetMorvaneContext();
      const mvk::int_rectangle below{clip.x0, first, clip.x1, clip.y1};
      ByteHash fromTop, started;
      auto* whole = heap.create<FillPathPainter>(context, heap, nullptr, area, path.begin(),
                                                 path.end(), m, nullptr, false);
      // Needed only to step the first painter through the rows above; its value is not compared.
      ByteHash above;
      HashRuns(*whole, {clip.x0, clip.y0, clip.x1, first}, above);
      HashRuns(*whole, below, fromTop);
      // Made from the same path and matrix, but its first SetYImpl is for the row in first, so it
      // has to find its edges there without having stepped through the rows before.
      auto* late = heap.create<FillPathPainter>(context, heap, nullptr, area, path.begin(),
                                                path.end(), m, nullptr, false);
      HashRuns(*late, below, started);
      EXPECT_EQ(started.value, fromTop.value) << "shape " << shape << ", first row " << first;
    }
  }
}

}  // namespace
}  // namespace morvane::imaging_model
