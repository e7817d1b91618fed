// The picker inputs' presentation: nothing in the keyboard area; in a
// popover at once when the field is in sight, after an animated scroll
// (exactly once), or as soon as the field comes into sight; nothing once
// the input is gone.
#include "viewer/forms/kn_ui_autoscroll_aware_input.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace {

using Constants = folivo::PKNPanAndZoomScrollViewConstants;

// Counts the calls instead of showing anything; the tests set target_visible to move the field in
// and out of sight.
class CountingInput final : public KNUIAutoscrollAwareInput {
 public:
  void presentNow() override { ++presented; }
  bool dismissNow() override { return ++dismissed > 0; }
  bool isInputVisible() override { return presented > 0; }
  bool isTargetVisible() override { return target_visible; }
  int presented = 0;
  int dismissed = 0;
  bool target_visible = true;
};

struct InputScene {
  // Declared first, so the loop is there before the input is built and is destroyed after it.
  platform::ui::testing::ManualMainLoop m;
  folivo::testing::TestApp* app = new folivo::testing::TestApp(72);
  std::shared_ptr<CountingInput> input = std::make_shared<CountingInput>();
  explicit InputScene(bool tablet) {
    app->tablet = tablet;
    folivo::KNApp::Register(app);
  }
  ~InputScene() { folivo::KNApp::Destroy(); }
  void post(const std::string& name) {
    platform::dispatch::NotificationCenter::Default().Post(name);
    // The step of 0.01 is shorter than kRetryInterval (0.05), so a post alone does not reach a
    // retry made just before it.
    m.loop.AdvanceBy(0.01);
  }
};

TEST(AutoscrollAwareInput, TheKeyboardAreaPresentsNothing) {
  InputScene s(false);
  EXPECT_TRUE(KNUIAutoscrollAwareInput::inKeyboardArea());
  EXPECT_FALSE(KNUIAutoscrollAwareInput::inPopover());
  s.input->present();
  // One second spans twenty retry intervals, so a wrongly posted retry would show up here.
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.input->presented, 0);
  s.input->dismiss();
  EXPECT_EQ(s.input->dismissed, 1);
}

TEST(AutoscrollAwareInput, APresentationDuringAnAnimatedScrollHappensOnceWhenItEnds) {
  InputScene s(true);
  EXPECT_TRUE(KNUIAutoscrollAwareInput::inPopover());
  s.post(Constants::notificationAnimatedScrollBegin());
  EXPECT_TRUE(s.input->currentlyAnimatingScrolling());
  s.input->present();
  EXPECT_TRUE(s.input->presentAfterAnimationEnds());
  EXPECT_EQ(s.input->presented, 0);
  s.post(Constants::notificationAnimatedScrollEnd());
  EXPECT_EQ(s.input->presented, 1);
  EXPECT_FALSE(s.input->currentlyAnimatingScrolling());
  EXPECT_FALSE(s.input->presentAfterAnimationEnds());
  // The first end cleared the request, so this one must not present again.
  s.post(Constants::notificationAnimatedScrollEnd());
  EXPECT_EQ(s.input->presented, 1);
  // Idle, in sight: at once.
  s.input->present();
  EXPECT_EQ(s.input->presented, 2);
}

TEST(AutoscrollAwareInput, AFieldOutOfSightIsWaitedForAndAGoneInputPresentsNothing) {
  InputScene s(true);
  s.input->target_visible = false;
  s.input->present();
  // The input looks about twenty times in this second and finds the field out of sight each time.
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.input->presented, 0);
  s.input->target_visible = true;
  // A retry is already pending, at most one interval away, so a single interval is enough.
  s.m.loop.AdvanceBy(KNUIAutoscrollAwareInput::kRetryInterval);
  EXPECT_EQ(s.input->presented, 1);
  // A successful look posts no further retry, so the count stays at one.
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.input->presented, 1);
  // Waiting when released: the retry finds nothing.
  s.input->target_visible = false;
  s.input->present();
  // Drops the scene's strong reference while a retry is pending; its weak pointer then fails to
  // lock. No count can be read afterwards, so the test passes by running through.
  s.input.reset();
  s.m.loop.AdvanceBy(1);
}

TEST(AutoscrollAwareInputDeathTest, TheBaseClassCannotShowItself) {
  // This style runs the death test in a freshly started process, which suits a program that may
  // have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KNUIAutoscrollAwareInput base;
  EXPECT_DEATH(base.presentNow(), "its own way");
}

}  // namespace
