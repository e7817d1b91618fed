/*
 * Runs the rulers over a bare 800 by 600 pages view and a host whose offsets are plain fields that
 * a test may change before an update. The subview count separates the parts: four rulers, plus one
 * for each outline. The first test takes its matches from the real snap provider, so matching and
 * drawing are checked together.
 */
#include "viewer/ui/pvgsv_rulers.h"

#include <gtest/gtest.h>

namespace folivo {
namespace {

using platform::ui::Rect;

// The least of a selection frame: a pages view, a scroll offset, a line
// offset and an inset.
class FrameHost : public PVGSVRulersHost {
 public:
  platform::ui::Point scrollOffset() const override { return scroll; }
  platform::ui::Point visibleContentOffset() const override { return offset; }
  platform::ui::EdgeInsets contentInset() const override { return inset; }
  platform::ui::View& pagesView() const override { return *pages; }

  std::shared_ptr<platform::ui::View> pages =
      std::make_shared<platform::ui::View>(Rect(0, 0, 800, 600));
  platform::ui::Point scroll{20, 40};
  platform::ui::Point offset{3, 4};
  // Top 10, left 5. With the scroll and line offsets also differing by axis, a mixed-up term would
  // change the expected frames.
  platform::ui::EdgeInsets inset{10, 5, 0, 0};
};

TEST(PVGSVRulersTest, TwoAlignedEdgesShowTwoRulersAndOutlineBothBoxes) {
  FrameHost host;
  PVGSVRulers rulers(host);
  EXPECT_EQ(host.pages->subviews().size(), 4u);
  EXPECT_TRUE(rulers.leftRuler().hidden() && rulers.rightRuler().hidden() &&
              rulers.topRuler().hidden() && rulers.bottomRuler().hidden());

  PVGSVSnapLogicProvider provider;
  std::vector<Rect> boxes{Rect(100, 0, 30, 30), Rect(300, 150, 40, 50), Rect(500, 500, 5, 5)};
  provider.updateRectsForSnapping(boxes);
  // Spans x 100 to 180 and y 120 to 200. Its left edge meets the first box's at 100, its bottom
  // the second box's at 150 + 50; the third box touches nothing.
  const Rect content(100, 120, 80, 80);
  const PVGSVSnapInfo info = provider.currentSnapInfoForRect(content);
  // Must precede the update, which skips hidden rulers.
  rulers.setVisibility(info.leftMatched, info.rightMatched, info.topMatched, info.bottomMatched);
  const Rect frame(97, 116, 86, 88);  // the content inset by the line offset
  rulers.updateWithFrame(frame, info);

  EXPECT_FALSE(rulers.leftRuler().hidden());
  EXPECT_FALSE(rulers.bottomRuler().hidden());
  EXPECT_TRUE(rulers.rightRuler().hidden());
  EXPECT_TRUE(rulers.topRuler().hidden());
  // x = 97 - 20 + 3 + 5; y = 116 + 88 - 40 - 4 + 10.
  EXPECT_EQ(rulers.leftRuler().frame(), Rect(85, 0, 1, 600));
  EXPECT_EQ(rulers.bottomRuler().frame(), Rect(0, 170, 800, 1));
  EXPECT_EQ(rulers.leftRuler().background_color(), PVGSVRulersConstants::rulerColor());

  ASSERT_EQ(rulers.matchedBBoxes().size(), 2u);
  // 100 - 20 + 5 and 0 - 40 + 10: an outline may start above the view. The second box gives 285
  // and 120 the same way.
  EXPECT_EQ(rulers.matchedBBoxes()[0]->frame(), Rect(85, -30, 30, 30));
  EXPECT_EQ(rulers.matchedBBoxes()[1]->frame(), Rect(285, 120, 40, 50));
  for (const auto& outline : rulers.matchedBBoxes()) {
    EXPECT_EQ(outline->border_color(), PVGSVRulersConstants::bboxBorderColor());
    EXPECT_EQ(outline->border_width(), 1);
    EXPECT_EQ(outline->superview(), host.pages.get());
  }
  EXPECT_EQ(host.pages->subviews().size(), 6u);

  // A second update replaces the outlines; hiding removes them.
  rulers.updateWithFrame(frame, info);
  EXPECT_EQ(host.pages->subviews().size(), 6u);
  rulers.hide();
  EXPECT_TRUE(rulers.matchedBBoxes().empty());
  EXPECT_EQ(host.pages->subviews().size(), 4u);
  EXPECT_TRUE(rulers.leftRuler().hidden() && rulers.bottomRuler().hidden());
}

TEST(PVGSVRulersTest, LeftAndTopRulersNeverGoNegative) {
  FrameHost host;
  host.scroll = {500, 500};
  PVGSVRulers rulers(host);
  rulers.setVisibility(true, true, true, true);
  PVGSVSnapInfo info;
  // Left comes to 10 - 500 + 3 + 5 = -482 and is raised to 0; right comes to 30 - 500 - 3 + 5 =
  // -468 and stays there.
  rulers.updateWithFrame(Rect(10, 10, 20, 20), info);
  EXPECT_EQ(rulers.leftRuler().frame().x(), 0);
  EXPECT_EQ(rulers.topRuler().frame().y(), 0);
  EXPECT_LT(rulers.rightRuler().frame().x(), 0);
  EXPECT_LT(rulers.bottomRuler().frame().y(), 0);
  EXPECT_TRUE(rulers.matchedBBoxes().empty());
}

TEST(PVGSVRulersTest, RulersLeaveThePagesViewWithThem) {
  FrameHost host;
  {
    // The inner block destroys the rulers while the host and its view live on.
    PVGSVRulers rulers(host);
    EXPECT_EQ(host.pages->subviews().size(), 4u);
  }
  EXPECT_TRUE(host.pages->subviews().empty());
}

}  // namespace
}  // namespace folivo
