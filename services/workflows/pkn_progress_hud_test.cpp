// The progress display on the recording back end: shown at once over the
// window, indeterminate until its progress object knows a total, then a
// bar that follows the completed fraction and the object's words; a
// click in the box cancels the object and closes the display, a click on
// the backdrop does neither.
#include "services/workflows/pkn_progress_hud.h"

#include <gtest/gtest.h>

#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

namespace ui = platform::ui;

class ProgressDisplay : public ::testing::Test {
 protected:
  ProgressDisplay() { ui::Application::Shared().set_key_window(screen_.window()); }
  ~ProgressDisplay() override { ui::Application::Shared().set_key_window(nullptr); }

  ui::Point BoxCentre(PKNProgressHUD& hud) {
    const ui::Rect box = hud.box().frame();
    return {box.MidX(), box.MidY()};
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
};

TEST_F(ProgressDisplay, ShowsAtOnceOverTheWholeWindowWithItsTexts) {
  auto hud = PKNProgressHUD::initWithText("Generating link...");
  ASSERT_TRUE(hud->visible());
  EXPECT_EQ(hud->view().superview(), screen_.window().get());
  EXPECT_EQ(hud->view().frame(), screen_.window()->bounds());
  EXPECT_EQ(hud->text(), "Generating link...");
  EXPECT_EQ(hud->detailText(), app::KNString::IDS_TAP_TO_CANCEL_STR());
  EXPECT_GE(hud->box().frame().width(), PKNProgressHUD::minimumWidth);
  EXPECT_DOUBLE_EQ(hud->box().frame().MidX(), 512);
  EXPECT_FALSE(hud->determinate());
  EXPECT_TRUE(hud->box().is_accessibility_element());
  EXPECT_EQ(hud->box().accessibility_label(), "Generating link..., " + app::KNString::IDS_TAP_TO_CANCEL_STR());
  EXPECT_TRUE(hud->box().accessibility_traits() & ui::View::kAccessibilityTraitButton);

  // A long text widens the box past its least width.
  auto wide = PKNProgressHUD::initWithText(std::string(80, 'w'));
  EXPECT_GT(wide->box().frame().width(), PKNProgressHUD::minimumWidth);
  EXPECT_LE(wide->box().frame().width(), 1024 - 40);
}

TEST_F(ProgressDisplay, IndeterminateThenDeterminateFollowingTheProgressObject) {
  auto hud = PKNProgressHUD::initWithText("Saving");
  auto progress = std::make_shared<app::KNProgress>();
  hud->setProgress(progress);
  EXPECT_FALSE(hud->determinate());

  // The operation learns its size and reports from elsewhere; the display
  // catches up at its next look.
  progress->setTotalUnitCount(4);
  progress->setCompletedUnitCount(1);
  progress->setLocalizedDescription("Saving the whole document");
  EXPECT_FALSE(hud->determinate());
  screen_.Wait(PKNProgressHUD::pollInterval);
  EXPECT_TRUE(hud->determinate());
  EXPECT_DOUBLE_EQ(hud->fractionShown(), 0.25);
  EXPECT_EQ(hud->text(), "Saving the whole document");
  progress->setCompletedUnitCount(3);
  screen_.Wait(PKNProgressHUD::pollInterval);
  EXPECT_DOUBLE_EQ(hud->fractionShown(), 0.75);

  // A progress object without a total turns the bar back into the indicator.
  auto link = std::make_shared<app::KNProgress>();
  hud->setProgress(link);
  EXPECT_FALSE(hud->determinate());
  EXPECT_EQ(hud->text(), "Saving the whole document");

  hud->close();
  EXPECT_FALSE(hud->visible());
  EXPECT_EQ(hud->view().superview(), nullptr);
  EXPECT_EQ(hud->progress(), nullptr);
  hud->close();
  // Nothing follows a closed display.
  link->setTotalUnitCount(2);
  screen_.Wait(1);
  EXPECT_FALSE(hud->determinate());
}

TEST_F(ProgressDisplay, AClickInTheBoxCancelsTheProgressAndCloses) {
  auto hud = PKNProgressHUD::initWithText("Generating link...");
  auto progress = std::make_shared<app::KNProgress>();
  bool closed_when_cancelled = false;
  progress->setCancellationHandler([&] { closed_when_cancelled = !hud->visible(); });
  hud->setProgress(progress);

  screen_.Tap({20, 20});  // the backdrop, outside the box
  EXPECT_TRUE(hud->visible());
  EXPECT_FALSE(progress->isCancelled());

  screen_.Tap(BoxCentre(*hud));
  EXPECT_TRUE(progress->isCancelled());
  EXPECT_TRUE(closed_when_cancelled);
  EXPECT_FALSE(hud->visible());
  EXPECT_EQ(hud->view().superview(), nullptr);
}

TEST_F(ProgressDisplay, AClickWithoutAProgressObjectOnlyCloses) {
  auto hud = PKNProgressHUD::initWithText("Generating link...");
  screen_.Tap(BoxCentre(*hud));
  EXPECT_FALSE(hud->visible());
}

TEST_F(ProgressDisplay, WithoutAWindowNothingShows) {
  ui::Application::Shared().set_key_window(nullptr);
  auto hud = PKNProgressHUD::initWithText("Generating link...");
  EXPECT_FALSE(hud->visible());
  hud->setProgress(std::make_shared<app::KNProgress>());
  hud->close();
}

TEST_F(ProgressDisplay, DroppedWhileShownLeavesNothingBehind) {
  ui::View* parent = nullptr;
  {
    auto hud = PKNProgressHUD::initWithText("Generating link...");
    hud->setProgress(std::make_shared<app::KNProgress>());
    parent = hud->view().superview();
  }
  ASSERT_NE(parent, nullptr);
  for (const auto& sub : parent->subviews()) EXPECT_NE(sub->DebugName(), "PKNProgressHUD");
  screen_.Wait(1);
}

}  // namespace
}  // namespace folivo
