#include "engine/render/tiling_pattern.h"

#include <gtest/gtest.h>

#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::render {
namespace tiling_pattern_test {

using store::testing::StreamObject;
using testing::FormObject;
using Objects = std::map<std::int32_t, std::string>;

// A 40 × 40 page filling 0 0 40 40 with pattern P (object 5).
testing::PageRaster Draw(const std::string& pattern, const std::string& fill = "/Pattern cs /P scn",
                         const std::string& resources = "", Objects more = {}) {
  more[5] = pattern;
  content::testing::TestDocument document(testing::OnePage(
      fill + " 0 0 40 40 re f", "<< /Pattern << /P 5 0 R >> " + resources + " >>", more));
  return testing::DrawPage(document, 3, 72);
}

std::string Pattern(const std::string& entries, const std::string& content) {
  return StreamObject("/Type /Pattern /PatternType 1 /TilingType 1 " + entries, content);
}

const std::vector<int> kWhite = {255, 255, 255};

TEST(TilingPattern, EntriesAreChecked) {
  for (const char* entries : {
           "/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10",
           "/PaintType 1 /TilingType 4 /BBox [0 0 10 10] /XStep 10 /YStep 10",
           "/PaintType 3 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
           "/PaintType 1 /TilingType 1 /XStep 10 /YStep 10",
           "/PaintType 1 /TilingType 1 /BBox [0 0 10] /XStep 10 /YStep 10",
           "/TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
       }) {
    SCOPED_TRACE(entries);
    content::testing::TestDocument document(
        testing::OnePage("", "<< >>", {{5, std::string("<< ") + entries + " >>"}}));
    EXPECT_THROW(ReadTilingPatternInfo(document.Dict(5), {}), mvk::corrupt_data);
  }
}

TEST(TilingPattern, CellsOfAPaint) {
  TilingPatternInfo info;
  info.x_step = 20;
  info.y_step = 10;
  info.bbox = {0, 0, 10, 10};
  const mvk::int_rectangle area{0, 0, 40, 30};
  const TilingCells cells = FindTilingCells(info, area);
  // Cells k = 0 (x 0..10), 1 (20..30) and 2, which touches the area at
  // x = 40; rows r = -1 (touching at y = 0) to 3 (touching at y = 30).
  EXPECT_EQ(cells.k0, 0);
  EXPECT_EQ(cells.k1, 2);
  EXPECT_EQ(cells.r0, -1);
  EXPECT_EQ(cells.r1, 3);
  // A negative step gives the same cells (drawn the other way round).
  info.x_step = -20;
  const TilingCells back = FindTilingCells(info, area);
  EXPECT_EQ(back.k0, cells.k0);
  EXPECT_EQ(back.k1, cells.k1);
  // An empty BBox, a singular matrix, an empty area: no cells.
  info.bbox = {0, 0, 0, 10};
  EXPECT_EQ(FindTilingCells(info, area).count(), 0);
  info.bbox = {0, 0, 10, 10};
  info.matrix = {1, 2, 2, 4, 0, 0};
  EXPECT_EQ(FindTilingCells(info, area).count(), 0);
  info.matrix = {};
  EXPECT_EQ(FindTilingCells(info, {5, 5, 5, 9}).count(), 0);
  // XStep 1e-6 under a 100-unit BBox: far past the limit, counted in doubles.
  info.x_step = 1e-6;
  info.bbox = {0, 0, 100, 100};
  EXPECT_GT(FindTilingCells(info, area).count(), kMostTilingCells);
}

TEST(TilingPattern, CellRasterPlans) {
  // One step of the pattern at twice its device size, at least 8 pixels a
  // side; a BBox wider than the step brings its neighbours into the
  // raster.
  struct Row {
    const char* what;
    Rectangle bbox;
    double x_step, y_step;
    Matrix matrix;
    bool use;
    std::int32_t width, height;
    double period_x, period_y, columns, rows;
  };
  const Row rows[] = {
      {"a step a cell", {0, 0, 10, 10}, 10, 10, {}, true, 20, 20, 20, 20, 1, 1},
      {"negative steps", {0, 0, 10, 10}, -10, -10, {}, true, 20, 20, 20, 20, 1, 1},
      {"scaled by 3", {0, 0, 10, 10}, 10, 10, {3, 0, 0, 3, 7, 9}, true, 60, 60, 60, 60, 1, 1},
      {"a fraction of a pixel", {0, 0, 10, 10}, 10, 10, {0.01, 0, 0, 0.01, 0, 0}, true, 8, 8, 8,
       8, 1, 1},
      {"narrower than the step", {0, 0, 4, 5}, 10, 12, {}, true, 20, 24, 20, 24, 1, 1},
      {"wider than the step", {0, 0, 15, 25}, 10, 10, {}, true, 20, 20, 20, 20, 2, 3},
      {"rotated", {0, 0, 10, 10}, 10, 10, {0, 1, -1, 0, 0, 0}, true, 20, 20, 20, 20, 1, 1},
      // Skew shrinks the raster by sqrt(|det| / (|row 1| |row 2|)).
      {"skewed", {0, 0, 10, 10}, 10, 10, {1, 0, 1, 1, 0, 0}, true, 17, 24, 17, 24, 1, 1},
      {"too large", {0, 0, 10, 10}, 10, 10, {4000, 0, 0, 4000, 0, 0}, false, 0, 0, 0, 0, 1, 1},
      {"too many samples", {0, 0, 10, 10}, 10, 10, {100, 0, 0, 100, 0, 0}, false, 0, 0, 0, 0, 1,
       1},
      {"singular", {0, 0, 10, 10}, 10, 10, {1, 2, 2, 4, 0, 0}, false, 0, 0, 0, 0, 0, 0},
      {"empty BBox", {0, 0, 0, 10}, 10, 10, {}, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TilingPatternInfo info;
    info.bbox = row.bbox;
    info.x_step = row.x_step;
    info.y_step = row.y_step;
    info.matrix = row.matrix;
    const TilingCellRaster plan = PlanTilingCellRaster(info, 4);
    EXPECT_EQ(plan.use, row.use);
    if (!row.use) continue;
    EXPECT_EQ(plan.width, row.width);
    EXPECT_EQ(plan.height, row.height);
    EXPECT_DOUBLE_EQ(plan.period[0], row.period_x);
    EXPECT_DOUBLE_EQ(plan.period[1], row.period_y);
    EXPECT_EQ(plan.columns, row.columns);
    EXPECT_EQ(plan.rows, row.rows);
    // The raster's corner is BBox's, on the device where the pattern puts it.
    const Point corner = TransformPoint(plan.raster_to_device, {0, 0});
    const Point expected = TransformPoint(row.matrix, {row.bbox.x, row.bbox.y});
    EXPECT_NEAR(corner.x, expected.x, 1e-9);
    EXPECT_NEAR(corner.y, expected.y, 1e-9);
  }
}

TEST(TilingPattern, AFinePatternDrawsOneCell) {
  // 1 × 1 cells over a 40 × 40 area: the cell raster draws one cell (the
  // direct way would draw 1,600), and every pixel shows its mean colour.
  const testing::PageRaster page = Draw(Pattern(
      "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>",
      "0 0 1 rg 0 0 1 0.5 re f 1 1 0 rg 0 0.5 1 0.5 re f"));
  EXPECT_EQ(testing::FailureKind(page), "none");
  EXPECT_EQ(kMostTilingCells - TilingCellsLeft(), 1);
  for (const int x : {3, 17, 30}) {
    for (const int y : {5, 21, 36}) {
      const std::vector<int> p = page.At(x, y);
      EXPECT_NEAR(p[0], 127, 3) << x << ", " << y;
      EXPECT_NEAR(p[1], 127, 3) << x << ", " << y;
      EXPECT_NEAR(p[2], 127, 3) << x << ", " << y;
    }
  }
}

TEST(TilingPattern, CellRasterKeepsTheCoverageOfTheCells) {
  // Paints of many cells through the cell raster: a 2 × 2 red square in
  // each 4 × 4 step (BBox narrower than the step, the gap transparent), or
  // the square in a BBox wider than the step (its neighbours overlapping),
  // rotated or skewed: over the page a quarter of the area is red (a
  // sheared square two pixels wide is anti-aliased within a few percent,
  // drawn either way).
  const struct {
    const char* entries;
    double tolerance;
  } cases[] = {
      {"/BBox [0 0 2 2] /XStep 4 /YStep 4", 4},
      {"/BBox [0 0 6 6] /XStep 4 /YStep 4", 4},
      {"/BBox [0 0 2 2] /XStep -4 /YStep 4 /Matrix [0 1 -1 0 0 0]", 4},
      {"/BBox [0 0 2 2] /XStep 4 /YStep 4 /Matrix [1 0 0.5 1 0 0]", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const testing::PageRaster page = Draw(Pattern(
        std::string("/PaintType 1 /Resources << >> ") + c.entries, "1 0 0 rg 0 0 2 2 re f"));
    EXPECT_EQ(testing::FailureKind(page), "none");
    // The cells overlapping the raster only.
    EXPECT_LE(kMostTilingCells - TilingCellsLeft(), 4);
    double red = 0, green = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        red += page.At(x, y)[0];
        green += page.At(x, y)[1];
      }
    }
    EXPECT_NEAR(red / 1600, 255, 1);
    EXPECT_NEAR(green / 1600, 255 * 0.75, c.tolerance);
  }
}

TEST(TilingPattern, ColouredCellsRepeatWithGaps) {
  // A 4 × 4 red square in each 10 × 10 step: the gaps stay white.
  const testing::PageRaster page = Draw(Pattern(
      "/PaintType 1 /BBox [0 0 4 4] /XStep 10 /YStep 10 /Resources << >>", "1 0 0 rg 0 0 4 4 re f"));
  EXPECT_FALSE(page.failure);
  for (int cell = 0; cell < 4; ++cell) {
    EXPECT_EQ(page.At(cell * 10 + 2, 40 - 2), (std::vector<int>{255, 0, 0})) << cell;
    EXPECT_EQ(page.At(cell * 10 + 7, 40 - 2), kWhite) << cell;
    EXPECT_EQ(page.At(cell * 10 + 2, 40 - 7), kWhite) << cell;
  }
}

TEST(TilingPattern, StepSignOrdersOverlappingCells) {
  // Each cell is 15 wide in a 10 step: a cell's right third lies under its
  // neighbour's left. Green on the left half, blue on the right.
  const std::string content = "0 0.8 0 rg 0 0 7.5 10 re f 0 0 0.8 rg 7.5 0 7.5 10 re f";
  const std::string entries = " /YStep 10 /BBox [0 0 15 10] /PaintType 1 /Resources << >>";
  const testing::PageRaster forward = Draw(Pattern("/XStep 10" + entries, content));
  const testing::PageRaster backward = Draw(Pattern("/XStep -10" + entries, content));
  // x = 12: cell 0's blue and cell 1's green. Forward the later (right)
  // cell shows, backward the earlier.
  EXPECT_EQ(forward.At(12, 5), (std::vector<int>{0, 204, 0}));
  EXPECT_EQ(backward.At(12, 5), (std::vector<int>{0, 0, 204}));
}

TEST(TilingPattern, UncolouredCellsTakeTheColourOfTheirUse) {
  const testing::PageRaster page = Draw(
      Pattern("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
              "1 0 0 rg 0 0 5 10 re f 0 1 0 RG 2 w 7 0 m 7 10 l S"),
      "/CS0 cs 0.2 0.4 0.6 /P scn", "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >>");
  EXPECT_FALSE(page.failure);
  const std::vector<int> colour = {51, 102, 153};
  EXPECT_EQ(page.At(2, 5), colour);
  EXPECT_EQ(page.At(17, 25), colour);
  EXPECT_EQ(page.At(7, 5), colour);  // the stroke too
  EXPECT_EQ(page.At(9, 5), kWhite);
  // Without components the use is corrupt: the fill is lost, the page drawn.
  const testing::PageRaster bare = Draw(
      Pattern("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
              "0 0 5 10 re f"),
      "/Pattern cs /P scn");
  EXPECT_TRUE(bare.failure);
  EXPECT_EQ(bare.At(2, 5), kWhite);
}

TEST(TilingPattern, HostilePatternsMarkNothingAndEnd) {
  // An empty BBox; a step of 1e-6 under a 100-unit BBox.
  for (const std::string& entries : {std::string("/BBox [0 0 0 10] /XStep 10 /YStep 10"),
                                     std::string("/BBox [0 0 100 100] /XStep 0.000001 /YStep 10")}) {
    SCOPED_TRACE(entries);
    const testing::PageRaster page = Draw(
        Pattern("/PaintType 1 /Resources << >> " + entries, "0 g 0 0 100 100 re f"));
    EXPECT_EQ(page.At(20, 20), kWhite);
  }
  // A pattern painting with itself, directly and through a form: the inner
  // use marks nothing, the outer cells draw.
  const std::string self = Pattern(
      "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
      "/Resources << /Pattern << /P 5 0 R >> /XObject << /F 6 0 R >> >>",
      "0 0 1 rg 0 0 4 4 re f /Pattern cs /P scn 5 5 5 5 re f /F Do");
  const testing::PageRaster page = Draw(self, "/Pattern cs /P scn", "",
                                        {{6, FormObject("/BBox [0 0 10 10] "
                                                        "/Resources << /Pattern << /P 5 0 R >> >>",
                                                        "/Pattern cs /P scn 0 5 4 4 re f")}});
  EXPECT_EQ(page.At(2, 38), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(page.At(7, 33), kWhite);
  // Patterns inside cells share the paint's million cells: A's four cells
  // and the cells of B in each (four to sixteen, as they meet A's cell)
  // are drawn from one count.
  const testing::PageRaster nested = Draw(
      Pattern("/PaintType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
              "/Resources << /Pattern << /B 6 0 R >> >>",
              "0 0 1 rg 0 0 4 4 re f /Pattern cs /B scn 5 5 15 15 re f"),
      "/Pattern cs /P scn", "",
      {{6, Pattern("/PaintType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << >>",
                   "0 g 1 1 3 3 re f")}});
  EXPECT_EQ(nested.At(2, 38), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(nested.At(7, 31), (std::vector<int>{0, 0, 0}));
  const double drawn = kMostTilingCells - TilingCellsLeft();
  EXPECT_GE(drawn, 4 + 4 * 4);
  EXPECT_LE(drawn, 4 + 4 * 16);
}

}  // namespace tiling_pattern_test
}  // namespace morvane::pdf::render
