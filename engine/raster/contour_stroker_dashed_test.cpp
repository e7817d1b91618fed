// Dashes: where a pattern cuts a contour (phases, odd counts, zero-length
// dashes, closed contours joining their last and first dash, restarts per
// subpath), when it is drawn solid instead, and the bounds on hostile
// patterns: a tiny period on a long path, a huge phase, non-finite or
// negative entries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/raster/stroke_test_support.h"

namespace morvane::imaging_model::stroker {
namespace {

using namespace test_support;
using Pieces = std::vector<RecordingStroker::Piece>;

const std::vector<PathPoint> kLine = {MoveTo(0, 0), LineTo(10, 0)};
const std::vector<PathPoint> kSquare = {MoveTo(0, 0), LineTo(10, 0), LineTo(10, 10),
                                        LineTo(0, 10), ClosePath()};

// The x extents of pieces cut from a horizontal line.
std::vector<std::pair<double, double>> Extents(const Pieces& pieces) {
  std::vector<std::pair<double, double>> out;
  for (const auto& p : pieces) out.push_back({p.points.front().x, p.points.back().x});
  return out;
}

using Extent = std::vector<std::pair<double, double>>;

// Equal within rounding.
::testing::AssertionResult Near(const Extent& a, const Extent& b) {
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i)
    same = std::fabs(a[i].first - b[i].first) < 1e-9 && std::fabs(a[i].second - b[i].second) < 1e-9;
  if (same) return ::testing::AssertionSuccess();
  auto text = [](const Extent& e) {
    std::string s;
    for (const auto& [x0, x1] : e) s += "[" + std::to_string(x0) + ", " + std::to_string(x1) + "] ";
    return s;
  };
  return ::testing::AssertionFailure() << text(a) << "vs " << text(b);
}

::testing::AssertionResult Near(const std::vector<Point>& a, const std::vector<Point>& b) {
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i)
    same = std::fabs(a[i].x - b[i].x) < 1e-9 && std::fabs(a[i].y - b[i].y) < 1e-9;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "points differ";
}

TEST(DashedStroker, PatternsOnAStraightLine) {
  const struct {
    const char* name;
    std::vector<double> dashes;
    double phase;
    std::int32_t cap;
    Extent expected;
  } cases[] = {
      {"[3 2]: the gap ends at the end; the zero-length dash after it has no area",
       {3, 2}, 0, kButtCap, {{0, 3}, {5, 8}}},
      {"[3 2] with round caps: the zero-length dash is a dot", {3, 2}, 0, kRoundCap,
       {{0, 3}, {5, 8}, {10, 10}}},
      {"phase 4 starts in the gap", {3, 2}, 4, kButtCap, {{1, 4}, {6, 9}}},
      {"an odd count repeats swapped", {3}, 0, kButtCap, {{0, 3}, {6, 9}}},
      {"zero-length dashes every 4", {0, 4}, 0, kRoundCap, {{0, 0}, {4, 4}, {8, 8}}},
      {"a negative phase lengthens the first dash", {3, 2}, -2, kButtCap, {{0, 5}, {7, 10}}},
      {"the last dash is cut at the end", {3, 2}, 1, kButtCap, {{0, 2}, {4, 7}, {9, 10}}},
      {"[0 0] is solid", {0, 0}, 0, kButtCap, {{0, 10}}},
      {"gaps within a pixel on one segment are solid", {2, 0.4}, 0, kButtCap, {{0, 10}}},
      {"round caps fill gaps below their threshold", {0, 4}, 0, kRoundCap, {{0, 10}}},
  };
  for (const auto& c : cases) {
    // The last case strokes 10 wide: the gap of 4 is below 2√(p(w - p)).
    const double width = std::string(c.name).rfind("round caps", 0) == 0 ? 10 : 1;
    const Pieces pieces = DashPieces(kLine, Style(width, c.cap, kMiterJoin, c.dashes, c.phase));
    EXPECT_TRUE(Near(Extents(pieces), c.expected)) << c.name;
  }
}

TEST(DashedStroker, ClosedContours) {
  // The last dash runs over the start and joins the first: one piece from
  // 4 units up the left side round the corner to 6 along the bottom.
  const Pieces pieces = DashPieces(kSquare, Style(1, kButtCap, kMiterJoin, {6, 3}));
  ASSERT_EQ(pieces.size(), 4u);
  const std::vector<Point> joined = {{0, 4}, {0, 0}, {6, 0}};
  EXPECT_TRUE(Near(pieces.back().points, joined));
  EXPECT_FALSE(pieces.back().closed);
  EXPECT_TRUE(Near(pieces[0].points, {{9, 0}, {10, 0}, {10, 5}}));
  // A contour shorter than the first dash stays closed.
  const Pieces whole = DashPieces(kSquare, Style(1, kButtCap, kMiterJoin, {100, 1}));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(whole[0].closed);
  EXPECT_EQ(whole[0].points.size(), 5u);
}

TEST(DashedStroker, EverySubpathRestartsThePattern) {
  const Pieces pieces = DashPieces({MoveTo(0, 0), LineTo(10, 0), MoveTo(0, 5), LineTo(10, 5)},
                                   Style(1, kButtCap, kMiterJoin, {3, 2}, 1));
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_TRUE(Near(pieces[3].points, {{0, 5}, {2, 5}}));
}

TEST(DashedStroker, HairlinesWithinAPixelAreSolid) {
  // Width 0: a hairline; gaps of at most one device pixel (half a unit).
  EXPECT_EQ(Extents(DashPieces(kSquare, Style(0, kButtCap, kMiterJoin, {2, 0.5}))).size(), 1u);
  EXPECT_EQ(DashPieces(kSquare, Style(0, kButtCap, kMiterJoin, {2, 0.6})).size(), 15u);
}

TEST(DashedStroker, HostilePatternsAreSolidOrBounded) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    const char* name;
    std::vector<double> dashes;
    double phase;
    double width;
  } solid[] = {
      {"non-finite phase", {3, 2}, nan, 1},
      {"infinite phase", {3, 2}, inf, 1},
      {"non-finite entry", {3, nan}, 0, 1},
      {"infinite entry", {inf, 2}, 0, 1},
      {"negative entry, thick", {3, -2}, 0, 1},
      {"negative entry, hairline", {3, -2}, 0, 0},
      {"negative gap, hairline", {-3, 2}, 0, 0},
      {"a tiny period on a long line", {1e-6, 1e-6}, 0, 1},
  };
  for (const auto& c : solid) {
    const Pieces pieces = DashPieces(kSquare, Style(c.width, kButtCap, kMiterJoin, c.dashes, c.phase));
    ASSERT_EQ(pieces.size(), 1u) << c.name;
    EXPECT_TRUE(pieces[0].closed) << c.name;
  }
  // A phase past the pattern's rounding is solid (thick strokes); below
  // that, and for hairlines, a huge phase is reduced modulo the period,
  // not consumed element by element.
  EXPECT_EQ(DashPieces(kLine, Style(1, kButtCap, kMiterJoin, {1, 1}, 1e30)).size(), 1u);
  for (double width : {0.0, 1.0}) {
    const Extent plain = Extents(DashPieces(kLine, Style(width, kButtCap, kMiterJoin, {1, 1})));
    EXPECT_EQ(plain.size(), 6u);
    EXPECT_TRUE(Near(Extents(DashPieces(kLine, Style(width, kButtCap, kMiterJoin, {1, 1}, 1e12))),
                     plain));
    EXPECT_TRUE(Near(
        Extents(DashPieces(kLine, Style(width, kButtCap, kMiterJoin, {1, 2, 3}, 6e12 + 1))),
        Extents(DashPieces(kLine, Style(width, kButtCap, kMiterJoin, {1, 2, 3}, 1)))));
  }
  EXPECT_TRUE(Near(Extents(DashPieces(kLine, Style(0, kButtCap, kMiterJoin, {1, 1}, 1e30))),
                   Extents(DashPieces(kLine, Style(0, kButtCap, kMiterJoin, {1, 1})))));
}

TEST(DashedStroker, OneStrokeWalksAtMost100000Elements) {
  // 300 subpaths of 1000 units in [1 1]: 1000 elements each. After 100,000
  // elements the rest of the stroke is solid, one piece a subpath.
  std::vector<PathPoint> path;
  for (int i = 0; i < 300; ++i) {
    path.push_back(MoveTo(0, i));
    path.push_back(LineTo(1000, i));
  }
  const Pieces pieces = DashPieces(path, Style(1, kButtCap, kMiterJoin, {1, 1}));
  EXPECT_LE(pieces.size(), 50000u + 300u);
  EXPECT_GE(pieces.size(), 49000u);
  EXPECT_EQ(pieces.back().points, (std::vector<Point>{{0, 299}, {1000, 299}}));
  // The outline stays bounded likewise.
  const Outline outline = StrokeOutline(path, Style(1, kButtCap, kMiterJoin, {1, 1}));
  EXPECT_LE(outline.points.size(), 6u * 50300u);
}

}  // namespace
}  // namespace morvane::imaging_model::stroker
