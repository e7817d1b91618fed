/*
 * Checks path building from literal entry lists: what normalisation keeps, the resulting box, the
 * flags, the rectangle answer and the reuse of pooled records. build splits a list into the
 * parallel arrays that buildTessPath takes, and entries joins the stored arrays again so that a
 * whole path can be compared at once. Box comparisons are exact, so the expected numbers carry the
 * rounding of the code under test.
 */
#include "engine/tessellator/tess_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tessellator/path_letters_test_support.h"

namespace BTESS {
namespace {

struct Entry {
  std::uint32_t op;
  double x, y;
  // Compares exactly, so an entry holding a NaN does not even equal itself; the path with NaN
  // points is checked by its count instead.
  bool operator==(const Entry&) const = default;
};

// Stands in Entry's own namespace so that gtest finds it by argument-dependent lookup and prints
// readable entries when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.op << ", " << e.x << ", " << e.y << "}";
}

// The arrays die on return, so what the tests read back has to be the path's own copies. A style
// passed in is moved out of the caller's handle.
TessPathHandle build(const std::vector<Entry>& in, StrokeStyleHandle* style = nullptr,
                     int evenOdd = 0, int kind = 0) {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
  for (const Entry& e : in) {
    points.push_back({e.x, e.y});
    ops.push_back(e.op);
  }
  TessPathHandle path;
  buildTessPath(path, in.size(), points.data(), ops.data(), evenOdd, style, kind);
  return path;
}

std::vector<Entry> entries(const CTessPath& path) {
  std::vector<Entry> out;
  for (std::uint64_t i = 0; i < path.count(); ++i)
    out.push_back({path.ops()[i], path.points()[i].x, path.points()[i].y});
  return out;
}

using path_letters::M, path_letters::L, path_letters::C, path_letters::Z;

TEST(TessPath, NormalisationTable) {
  // in has to come back as out, entry for entry. Bounds such as 1.1000000014901161 are 1 plus the
  // float 0.1 widened to double, which is what kDegenerateBoundsGrowth adds to a flat side.
  struct Case {
    const char* what;
    std::vector<Entry> in, out;
    sBox bounds;
  };
  const Case cases[] = {
      {"a moveto replaced by the next",
       {{M, 1, 1}, {M, 2, 2}, {L, 3, 3}},
       {{M, 2, 2}, {L, 3, 3}},
       {2, 2, 3, 3}},
      {"a trailing moveto is dropped and stays out of the bounds",
       {{M, 1, 1}, {L, 2, 2}, {M, 9, 9}},
       {{M, 1, 1}, {L, 2, 2}},
       {1, 1, 2, 2}},
      {"trailing movetos trimmed by the store, still in the bounds",
       {{M, 1, 1}, {L, 2, 2}, {M, 5, 0}, {M, 9, 9}},
       {{M, 1, 1}, {L, 2, 2}},
       {1, 0, 5, 2}},
      {"a leading lineto gets an implicit moveto",
       {{L, 1, 1}, {L, 2, 2}},
       {{M, 1, 1}, {L, 1, 1}, {L, 2, 2}},
       {1, 1, 2, 2}},
      {"a dot keeps its lineto",
       {{M, 1, 1}, {L, 1, 1}},
       {{M, 1, 1}, {L, 1, 1}},
       {1, 1, 1.1000000014901161, 1.1000000014901161}},
      {"a repeated lineto is dropped",
       {{M, 1, 1}, {L, 2, 2}, {L, 2, 2}},
       {{M, 1, 1}, {L, 2, 2}},
       {1, 1, 2, 2}},
      {"a curve that is a line becomes a lineto, even of zero length",
       {{M, 0, 0}, {L, 4, 4}, {C, 4, 4}, {C, 4, 4}, {C, 4, 4}},
       {{M, 0, 0}, {L, 4, 4}, {L, 4, 4}},
       {0, 0, 4, 4}},
      {"a curve's control points enter the bounds",
       {{M, 0, 0}, {C, -5, 1}, {C, 3, 8}, {C, 2, 2}},
       {{M, 0, 0}, {C, -5, 1}, {C, 3, 8}, {C, 2, 2}},
       {-5, 0, 3, 8}},
      {"closepaths at the start and repeated are dropped",
       {{Z, 0, 0}, {Z, 0, 0}, {M, 0, 0}, {L, 1, 0}, {L, 1, 1}, {Z, 0, 0}, {Z, 0, 0}},
       {{M, 0, 0}, {L, 1, 0}, {L, 1, 1}, {Z, 0, 0}},
       {0, 0, 1, 1}},
      {"a horizontal segment gets 0.1 of height",
       {{M, 0, 5}, {L, 10, 5}},
       {{M, 0, 5}, {L, 10, 5}},
       {0, 5, 10, 5.1000000014901161}},
      {"unknown op codes are skipped",
       {{M, 0, 0}, {7, 50, 50}, {L, 1, 1}},
       {{M, 0, 0}, {L, 1, 1}},
       {0, 0, 1, 1}},
      {"a curve without its three entries ends the input",
       {{M, 0, 0}, {L, 1, 1}, {C, 9, 9}, {C, 9, 9}},
       {{M, 0, 0}, {L, 1, 1}},
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TessPathHandle path = build(c.in);
    EXPECT_EQ(entries(*path), c.out);
    EXPECT_EQ(path->bounds(), c.bounds);
    // The mask leaves the curve flag free to vary between cases while these three must all be set.
    EXPECT_EQ(path->flags() & (kPathBoundsValid | kPathNormalised | kPathStored),
              kPathBoundsValid | kPathNormalised | kPathStored);
  }
  EXPECT_TRUE(build({{M, 0, 0}, {C, 1, 1}, {C, 2, 0}, {C, 3, 0}})->flags() & kPathHasCurves);
  EXPECT_FALSE(build({{M, 0, 0}, {L, 1, 1}})->flags() & kPathHasCurves);
}

// Empty input still yields a record, but buildTessPath returns before computing a box, so
// kPathBoundsValid stays clear.
TEST(TessPath, EmptyInputLeavesAnEmptyPath) {
  TessPathHandle path = build({});
  ASSERT_TRUE(path);
  EXPECT_EQ(path->count(), 0u);
  EXPECT_EQ(path->flags() & kPathBoundsValid, 0);
  EXPECT_TRUE(path->flags() & kPathStored);
  EXPECT_FALSE(path->isAxisAlignedRect());
}

TEST(TessPath, FlagsFromTheCaller) {
  EXPECT_TRUE(build({{M, 0, 0}, {L, 1, 1}}, nullptr, 1)->evenOdd());
  // Only bit 0 selects the rule, so 2 still means non-zero winding.
  EXPECT_FALSE(build({{M, 0, 0}, {L, 1, 1}}, nullptr, 2)->evenOdd());
  // Kind bit 0 is flag bit 3; bit 9 is flag bit 12; bit 7 would be bit 10,
  // the even-odd flag, which the store overrides.
  TessPathHandle path = build({{M, 0, 0}, {L, 1, 1}}, nullptr, 0, 1 | (1 << 9) | (1 << 7));
  EXPECT_TRUE(path->flags() & kPathNeverRect);
  EXPECT_TRUE(path->flags() & kPathKindBit9);
  EXPECT_FALSE(path->evenOdd());
  std::uint64_t count;
  const sPoint* points;
  const std::uint32_t* ops;
  // Both start at 9, a value getPath does not write, so the checks below show that it set them.
  std::uint8_t evenOdd = 9, kind = 9;
  path->getPath(count, points, ops, &evenOdd, &kind);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(points, path->points());
  EXPECT_EQ(evenOdd, 0);
  EXPECT_EQ(kind, 1);
}

TEST(TessPath, RectangleTestTable) {
  struct Case {
    const char* what;
    std::vector<Entry> in;
    bool rect;
  };
  // The curve row fails by length: without its closepath five entries are left, which no case
  // accepts. The flat rectangle loses its repeated lineto in normalisation and the one back to the
  // start in the test, which leaves a two-entry segment.
  const Case cases[] = {
      {"closed rectangle", {{M, 0, 0}, {L, 10, 0}, {L, 10, 5}, {L, 0, 5}, {Z, 0, 0}}, true},
      {"with its closing edge",
       {{M, 0, 0}, {L, 10, 0}, {L, 10, 5}, {L, 0, 5}, {L, 0, 0}, {Z, 0, 0}},
       true},
      {"open rectangle", {{M, 0, 0}, {L, 0, 5}, {L, 10, 5}, {L, 10, 0}}, true},
      {"a point", {{M, 3, 3}}, true},
      {"an axis-aligned segment", {{M, 0, 0}, {L, 0, 7}}, true},
      {"a diagonal segment", {{M, 0, 0}, {L, 1, 7}}, false},
      {"a segment there and back", {{M, 0, 0}, {L, 7, 0}, {L, 0, 0}, {Z, 0, 0}}, true},
      {"a quadrilateral", {{M, 0, 0}, {L, 10, 0}, {L, 11, 5}, {L, 0, 5}, {Z, 0, 0}}, false},
      {"a path with a curve",
       {{M, 0, 0}, {C, 10, 0}, {C, 10, 0}, {C, 10, 5}, {L, 0, 5}, {Z, 0, 0}},
       false},
      {"a flat rectangle is a segment", {{M, 0, 0}, {L, 10, 0}, {L, 10, 0}, {L, 0, 0}}, true},
      {"two rectangles",
       {{M, 0, 0}, {L, 1, 0}, {L, 1, 1}, {L, 0, 1}, {Z, 0, 0}, {M, 5, 5}, {L, 6, 5}, {L, 6, 6}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TessPathHandle path = build(c.in);
    EXPECT_EQ(path->isAxisAlignedRect(), c.rect);
    // The answer is kept.
    EXPECT_TRUE(path->flags() & kPathRectTested || path->count() <= 1);
    // This call is answered from kPathRectTested, apart from the single point, which returns
    // before anything is kept.
    EXPECT_EQ(path->isAxisAlignedRect(), c.rect);
  }
  // Kind bit 0 sets kPathNeverRect, which overrides a shape that would otherwise pass as an open
  // rectangle.
  EXPECT_FALSE(build({{M, 0, 0}, {L, 10, 0}, {L, 10, 5}, {L, 0, 5}}, nullptr, 0, 1)
                   ->isAxisAlignedRect());
}

TEST(TessPath, StrokeBoundsWidenByTheOutsetOrExactly) {
  // Width 2, round join and cap: half the width, then 1 more.
  StrokeStyleHandle style;
  // Round joins and caps give a rough extent of 0, so the uniform outset is used: 0 - 1 - 1 = -2
  // and 10 + 1 + 1 = 12.
  makeStrokeStyle(style, 0, nullptr, kRoundCap, kRoundCap, kRoundJoin, 1, 2, 0, 10, 0.75);
  TessPathHandle path = build({{M, 0, 0}, {L, 10, 0}, {L, 10, 10}}, &style);
  EXPECT_FALSE(style);  // moved into the path
  ASSERT_NE(path->style(), nullptr);
  EXPECT_EQ(path->style()->width, 2);
  EXPECT_EQ(path->bounds(), (sBox{-2, -2, 12, 12}));

  // Miter join, width 10, miter limit 4: extent 30 > 16, exact bounds: hw + 1,
  // then 1 more (the corner's miter tip at (105, -5) lies inside), where the
  // uniform outset would have grown by 4 half-widths.
  makeStrokeStyle(style, 0, nullptr, kButtCap, kButtCap, kMiterJoin, 1, 10, 0, 4, 0.75);
  path = build({{M, 0, 0}, {L, 100, 0}, {L, 100, 100}}, &style);
  EXPECT_EQ(path->bounds(), (sBox{-7, -7, 107, 107}));

  // A lone moveto with a style is not widened.
  makeStrokeStyle(style, 0, nullptr, kButtCap, kButtCap, kMiterJoin, 1, 10, 0, 4, 0.75);
  // One stored entry is below the two that widening needs, so only the growth of the flat sides
  // shows.
  path = build({{M, 3, 4}}, &style);
  EXPECT_EQ(path->bounds(), (sBox{3, 4, 3.1000000014901161, 4.1000000014901161}));
}

TEST(TessPath, ReleaseReturnsTheRecordAndItsStyle) {
  StrokeStyleHandle style;
  makeStrokeStyle(style, 12, std::vector<double>(12, 2.0).data(), 0, 0, 0, 1, 1, 0, 10, 0.75);
  TessPathHandle path = build({{M, 0, 0}, {L, 1, 1}}, &style);
  // Kept to compare addresses. The test counts on the pool handing out the record just released,
  // so no other path may be built between the reset and the next build.
  CTessPath* const record = path.get();
  path.reset();
  TessPathHandle again = build({{M, 0, 0}, {L, 2, 2}});
  EXPECT_EQ(again.get(), record);
  // resetTessPath assigns no style when none is given, so null here means the record lost its old
  // one on its way through the pool.
  EXPECT_EQ(again->style(), nullptr);
}

TEST(TessPath, LongAndHostileInputs) {
  // Past the inline buffers: a polygon of 10,000 points, and coordinates of
  // every kind of float.
  std::vector<Entry> polygon = {{M, 0, 0}};
  // Neighbours 0.01 radians apart differ, so no lineto is dropped: the moveto, 9,999 linetos and
  // the closepath make 10,001.
  for (int i = 1; i < 10000; ++i) polygon.push_back({L, std::cos(i * 0.01), std::sin(i * 0.01)});
  polygon.push_back({Z, 0, 0});
  EXPECT_EQ(build(polygon)->count(), 10001u);

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StrokeStyleHandle style;
  // Width 100 with miter limit 50 gives a rough extent of 100 * 49 = 4900, which sends the
  // non-finite points through computeStrokeBounds.
  makeStrokeStyle(style, 0, nullptr, kSquareCap, kSquareCap, kMiterJoin, 1, 100, 0, 50, 0.75);
  TessPathHandle path =
      build({{M, nan, 0}, {L, inf, 1e300}, {C, -inf, nan}, {C, 1, 1}, {C, 2, 2}, {Z, 0, 0}},
            &style);
  EXPECT_EQ(path->count(), 6u);
  EXPECT_FALSE(path->isAxisAlignedRect());
}

}  // namespace
}  // namespace BTESS
