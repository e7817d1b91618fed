// The two-finger hint's animation on the manual clock: where a 300 x 200
// view puts the page and the fingertips, lifted and pressed; the first
// fade-in without a delay, later ones after a second; cycles of 6.0 s
// then 7.0 s at steps of 0.5 s; a stop lets the cycle under way end in
// the pressed, visible state with the page back in place.
#include "app/tools/kn_two_finger_animation_view.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

void ExpectRect(const ui::Rect& actual, double x, double y, double w, double h) {
  EXPECT_NEAR(actual.x(), x, 0.01);
  EXPECT_NEAR(actual.y(), y, 0.01);
  EXPECT_NEAR(actual.width(), w, 0.01);
  EXPECT_NEAR(actual.height(), h, 0.01);
}

class TwoFingerHint : public ::testing::Test {
 protected:
  void SetUp() override {
    view_->LayoutSubviews();
  }
  ui::testing::ManualMainLoop m_;
  std::shared_ptr<KNTwoFingerAnimationView> view_ = std::make_shared<KNTwoFingerAnimationView>(ui::Rect{0, 0, 300, 200});
};

TEST_F(TwoFingerHint, TheLayoutOfA300By200View) {
  ExpectRect(view_->backgroundImageView().frame(), 0, 50, 300, 200);
  ExpectRect(view_->leftCircle().frame(), 103.82, 83.33, 40, 40);
  ExpectRect(view_->rightCircle().frame(), 156.18, 83.33, 40, 40);
  // Invisible before the first start.
  EXPECT_EQ(view_->leftCircle().alpha(), 0);
  EXPECT_EQ(view_->rightCircle().alpha(), 0);
}

TEST_F(TwoFingerHint, APressScalesAboutThePagesOriginAndMoves) {
  bool done = false;
  view_->beginCircleAnimationWithDuration(0.5, [&] { done = true; });
  // Lift 0.5 s, the first fade-in at once for 0.5 s, the press after 0.25 s for 0.5 s.
  m_.loop.AdvanceBy(1.74);
  EXPECT_FALSE(done);
  m_.loop.AdvanceBy(0.02);
  EXPECT_TRUE(done);
  // Scale 0.7, then (37.33, 31.11) and (47.33, 31.11).
  ExpectRect(view_->leftCircle().frame(), 110.0, 89.44, 28, 28);
  ExpectRect(view_->rightCircle().frame(), 0.7 * 156.18 + 47.33, 89.44, 28, 28);
  EXPECT_FLOAT_EQ(view_->leftCircle().alpha(), 0.55f);
  EXPECT_EQ(view_->fadeInDelay(), 1.0);
  // A layout keeps the press.
  view_->LayoutSubviews();
  ExpectRect(view_->leftCircle().frame(), 110.0, 89.44, 28, 28);
}

TEST_F(TwoFingerHint, TheFirstFadeInHasNoDelayLaterOnesWaitASecond) {
  view_->startAnimationWithDuration(0.5);
  m_.loop.AdvanceBy(0.75);  // lifted, a quarter second into the fade-in
  EXPECT_GT(view_->leftCircle().presentation_alpha(), 0);
  m_.loop.AdvanceBy(6.0 - 0.75 + 0.75);  // the second cycle's lift has ended
  EXPECT_EQ(view_->completedCycles(), 1);
  EXPECT_EQ(view_->leftCircle().presentation_alpha(), 0);
  m_.loop.AdvanceBy(0.7);  // 7.45: still waiting out its second (the lift ended at 6.5)
  EXPECT_EQ(view_->leftCircle().presentation_alpha(), 0);
  m_.loop.AdvanceBy(0.1);
  EXPECT_GT(view_->leftCircle().presentation_alpha(), 0);
  view_->stopAnimation();
}

TEST_F(TwoFingerHint, CyclesLastSixThenSevenSeconds) {
  view_->startAnimationWithDuration(0.5);
  struct Step {
    double advance;
    int cycles;
  };
  // Ends at 6.0, 13.0, 20.0 (checked at 5.99, 6.01, 12.98, 13.02, 19.98, 20.02).
  for (const Step& step : {Step{5.99, 0}, Step{0.02, 1}, Step{6.97, 1}, Step{0.04, 2}, Step{6.96, 2}, Step{0.04, 3}}) {
    m_.loop.AdvanceBy(step.advance);
    EXPECT_EQ(view_->completedCycles(), step.cycles) << m_.loop.Now();
  }
  // The page goes up by a quarter of the height, then back.
  m_.loop.AdvanceBy(2.75 + 0.25 + 0.5);
  ExpectRect(view_->backgroundImageView().frame(), 0, -50, 300, 200);
  view_->stopAnimation();
  m_.loop.AdvanceBy(20);
  EXPECT_EQ(view_->completedCycles(), 4);
  EXPECT_FALSE(view_->IsAnimating());
  // The end state: the page in place, the fingertips pressed and visible.
  ExpectRect(view_->backgroundImageView().frame(), 0, 50, 300, 200);
  ExpectRect(view_->leftCircle().frame(), 110.0, 89.44, 28, 28);
  EXPECT_FLOAT_EQ(view_->rightCircle().alpha(), 0.55f);

  // A new start begins with the lift of the pressed fingertips.
  view_->startAnimationWithDuration(0.5);
  m_.loop.AdvanceBy(0.51);
  ExpectRect(view_->leftCircle().frame(), 103.82, 83.33, 40, 40);
  EXPECT_EQ(view_->leftCircle().alpha(), 0);
  view_->stopAnimation();
}

}  // namespace
}  // namespace app
