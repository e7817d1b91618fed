#include "engine/render/shading_paint.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace shading_paint_test {

using Event = std::tuple<int, int, int>;

testing::PageRaster Draw(const std::string& content, const std::string& shading) {
  content::testing::TestDocument document(testing::OnePage(
      content, "<< /Shading << /Sh 5 0 R >> /Pattern << /P 6 0 R >> >>",
      {{5, shading}, {6, "<< /PatternType 2 /Shading 5 0 R >>"}}));
  return testing::DrawPage(document, 3, 72);
}

const std::string kAxial =
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 40 0] /Extend [true true] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";

TEST(ShadingPaint, ShAndShadingPatterns) {
  // sh paints the clip (the page); a shading pattern paints its fill.
  const testing::PageRaster sh = Draw("/Sh sh", kAxial);
  EXPECT_FALSE(sh.failure);
  EXPECT_NEAR(sh.At(1, 20)[0], 255 * (1 - 1.5 / 40), 2);
  EXPECT_NEAR(sh.At(38, 20)[2], 255 * (38.5 / 40), 2);
  const testing::PageRaster fill = Draw("/Pattern cs /P scn 10 10 10 10 re f", kAxial);
  EXPECT_EQ(fill.At(5, 5), (std::vector<int>{255, 255, 255}));
  EXPECT_NEAR(fill.At(15, 25)[0], 255 * (1 - 15.5 / 40), 2);
}

TEST(ShadingPaint, NothingToPaintIsReported) {
  // A shading over a pattern space without base paints nothing and says
  // so.
  const testing::PageRaster none = Draw(
      "/Sh sh", "<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 40 0] >>");
  EXPECT_FALSE(none.failure);
  EXPECT_EQ(none.At(20, 20), (std::vector<int>{255, 255, 255}));
  EXPECT_NE(std::find(none.events.begin(), none.events.end(), Event{0, 3, 3}), none.events.end());
  // A malformed shading loses only its paint.
  const testing::PageRaster bad = Draw("/Sh sh 0 g 0 0 5 5 re f", "<< /ShadingType 9 >>");
  EXPECT_TRUE(bad.failure);
  EXPECT_EQ(bad.At(2, 38), (std::vector<int>{0, 0, 0}));
}

}  // namespace shading_paint_test
}  // namespace morvane::pdf::render
