#include "engine/render/tiling_pattern.h"

#include <gtest/gtest.h>

#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace tiling_pattern_test {

using Objects = std::map<std::int32_t, std::string>;

std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A 40 × 40 page filling 0 0 40 40 with pattern P (object 5).
testing::PageRaster Draw(const std::string& pattern, const std::string& fill = "/Pattern cs /P scn",
                         const std::string& resources = "", Objects more = {}) {
  more[5] = pattern;
  content::testing::TestDocument document(testing::OnePage(
      fill + " 0 0 40 40 re f", "<< /Pattern << /P 5 0 R >> " + resources + " >>", more));
  return testing::DrawPage(document, 3, 72);
}

std::string Pattern(const std::string& entries, const std::string& content) {
  return Stream("/Type /Pattern /PatternType 1 /TilingType 1 " + entries, content);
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
  const testing::PageRaster page = Draw(
      self, "/Pattern cs /P scn", "",
      {{6, Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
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
