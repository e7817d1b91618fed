/*
 * Checks the box geometry with numbers worked out by hand, from the relayout at several zooms to
 * the part of a selection that is scrolled into view. The functions keep no state, so the tests
 * need no setup and can run in any order. Refused input shows as an empty optional.
 */
#include "viewer/textedit/pv_pdf_edit_box_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace folivo {
namespace {

TEST(PDFEditBoxGeometry, RelayoutKeepsTheVerticalInsetInPoints) {
  struct Case {
    double zoom;
    double insetY, insetYPoints, scale;
  };
  const Case cases[] = {
      {1, 28, 28, 1},
      {2, 14, 28, 2},
      {3, 10, 30, 3},
      {0.5, 56, 28, 0.5},
  };
  for (const Case& c : cases) {
    const auto layout = PDFEditRelayoutAt(c.zoom, 1, 200, 68, 0, 28, {100, 300});
    ASSERT_TRUE(layout) << c.zoom;
    EXPECT_EQ(layout->scale, c.scale);
    EXPECT_EQ(layout->insetY, c.insetY) << c.zoom;
    EXPECT_EQ(layout->insetYPoints, c.insetYPoints) << c.zoom;
    EXPECT_EQ(layout->insetX, 0);
  }
  const auto twice = PDFEditRelayoutAt(2, 1, 200, 68, 0, 28, {100, 300});
  // The text of 200 by 40 becomes 400 by 80 points at scale 2. The inset of 14 CSS pixels is 28
  // points, added above and below, so the top moves from 300 to 272.
  EXPECT_EQ(twice->frame, (platform::ui::Rect{100, 272, 400, 80 + 56}));
  EXPECT_EQ(twice->innerOffset.y, 28);
  EXPECT_DOUBLE_EQ(twice->widthPercent, 50);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(PDFEditRelayoutAt(0, 1, 200, 68, 0, 28, {}));
  EXPECT_FALSE(PDFEditRelayoutAt(1, nan, 200, 68, 0, 28, {}));
  // A height of 10 less the old inset of 28 would be negative.
  EXPECT_FALSE(PDFEditRelayoutAt(1, 1, 200, 10, 0, 28, {}));
}

TEST(PDFEditBoxGeometry, ALargeParagraphZoomsOutToItselfGrownByTwoPercent) {
  const platform::ui::Size screen{800, 600};
  const auto target = PDFEditZoomOutTarget({100, 100, 1000, 500}, screen, 3, 1);
  ASSERT_TRUE(target);
  // Two percent of 1000 is 20 and of 500 is 10, taken off the origin once and added to the size
  // twice.
  EXPECT_DOUBLE_EQ(target->origin.x, 80);
  EXPECT_DOUBLE_EQ(target->origin.y, 90);
  EXPECT_DOUBLE_EQ(target->size.width, 1040);
  EXPECT_DOUBLE_EQ(target->size.height, 520);
  // At the fit zoom, or not larger than the screen: no zoom-out.
  EXPECT_FALSE(PDFEditZoomOutTarget({100, 100, 1000, 500}, screen, 1, 1));
  // Both areas are 480000, and the comparison is strict.
  EXPECT_FALSE(PDFEditZoomOutTarget({0, 0, 800, 600}, screen, 3, 1));
}

TEST(PDFEditBoxGeometry, MaximumZoomSelectionTypeAndScrollRect) {
  EXPECT_DOUBLE_EQ(PDFEditMaximumZoom(2, {800, 600}, {200, 150}, 1), 8);
  // The formula gives 0.2 here, so the fit zoom of 1 takes over.
  EXPECT_DOUBLE_EQ(PDFEditMaximumZoom(2, {800, 600}, {8000, 6000}, 1), 1);
  EXPECT_DOUBLE_EQ(PDFEditMaximumZoom(2, {800, 600}, {0, 0}, 1), 2);
  EXPECT_EQ(PDFEditSelectionType("None"), 0);
  EXPECT_EQ(PDFEditSelectionType("Caret"), 1);
  EXPECT_EQ(PDFEditSelectionType("Range"), 2);
  EXPECT_EQ(PDFEditSelectionType("range"), 0);
  // Near the box's edge: grown by 10, clipped to the box.
  const auto rect = PDFEditSelectionScrollRect({2, 3, 20, 10}, 2, {0, 28}, {300, 100});
  ASSERT_TRUE(rect);
  // The left edge is 2 * 2 - 10 = -6, clipped to 0, and the right edge is -6 + 40 + 20 = 54. The
  // top is 3 * 2 + 28 - 10 = 24 and the bottom 24 + 20 + 20 = 64.
  EXPECT_EQ(*rect, (platform::ui::Rect{0, 24, 54, 40}));
  EXPECT_FALSE(PDFEditSelectionScrollRect({500, 3, 20, 10}, 1, {0, 0}, {300, 100}));
}

}  // namespace
}  // namespace folivo
