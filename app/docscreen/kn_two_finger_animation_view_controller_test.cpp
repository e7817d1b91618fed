// The two-finger hint's card in a recording window: its text, corners and
// accessible close button, centred over the screen; the message above the
// animation in a regular height and the animation first when the window
// turns to a compact height, and back; the animation starting as the card
// appears; the close button stopping the animation before the card goes.
#include "app/docscreen/kn_two_finger_animation_view_controller.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Each test starts with the card already presented and settled, so the bodies measure frames and
// state without any waiting of their own. Time moves only through the manual main loop: a check
// that depends on a layout pass or an animation needs an AdvanceBy before it.
class TwoFingerCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root needs its window before Present is called on it. The full second afterwards lets
    // the animated presentation finish, so that frames are read at rest.
    screen_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(screen_.window());
    m_.loop.AdvanceBy(0.1);
    root_->Present(card_, true);
    m_.loop.AdvanceBy(1);
  }
  void TearDown() override {
    // The close test has already sent the card away, and then it has no presenting controller and
    // must not be dismissed again.
    if (card_->presenting_view_controller()) card_->Dismiss(false);
    m_.loop.AdvanceBy(1);
    // The shared application outlives the fixture, so it must not keep pointing at a window that
    // goes with screen_.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // A frame is in its superview's coordinates, so the superview does the converting and the view
  // must have one. A frame at (100, 50) sized 200 by 80 gives the point (200, 90) before
  // conversion.
  ui::Point CentreInWindow(ui::View& view) {
    const ui::Rect frame = view.frame();
    return view.superview()->ConvertPointTo(
        {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2}, nullptr);
  }

  // Declared first and so destroyed last: the screen and both controllers go while the loop still
  // exists.
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<KNTwoFingerAnimationViewController> card_ =
      std::make_shared<KNTwoFingerAnimationViewController>();
};

TEST_F(TwoFingerCard, ShowsItsMessageOnARoundedCardCentredOverTheScreen) {
  EXPECT_EQ(KNTwoFingerAnimationViewController::outerViewCornerRadius(), 8);
  EXPECT_EQ(KNTwoFingerAnimationViewController::animationDuration(), 0.5);
  EXPECT_EQ(card_->messageLabel()->text(), KNString::IDS_TWO_FINGER_SCROLL_FOR_COMMENT_MESSAGE());
  EXPECT_FALSE(card_->messageLabel()->text().empty());
  EXPECT_EQ(card_->mainView()->corner_radius(), 8);
  EXPECT_TRUE(card_->mainView()->clips_to_bounds());
  EXPECT_TRUE(card_->animationView()->clips_to_bounds());
  EXPECT_TRUE(card_->may_be_dismissed());
  EXPECT_EQ(card_->closeButton()->accessibility_label(), KNString::IDS_CLOSE_STR());
  EXPECT_TRUE(card_->closeButton()->accessibility_traits() & ui::View::kAccessibilityTraitButton);
  // Half of the 1024 by 768 window is (512, 384); half a point of tolerance allows for rounding in
  // the layout.
  const ui::Point centre = CentreInWindow(*card_->view());
  EXPECT_NEAR(centre.x, 512, 0.5);
  EXPECT_NEAR(centre.y, 384, 0.5);
  EXPECT_LT(card_->view()->frame().width(), 1024);
  EXPECT_TRUE(card_->animationView()->animationStarted());
}

TEST_F(TwoFingerCard, ACompactHeightPutsTheAnimationFirstAndBackAgain) {
  ASSERT_EQ(card_->arrangedSubviews().size(), 2u);
  EXPECT_EQ(card_->arrangedSubviews()[0].get(), card_->messageView());
  EXPECT_EQ(card_->arrangedSubviews()[1].get(), card_->animationView());
  // Message above the animation.
  EXPECT_LT(card_->messageView()->frame().y(), card_->animationView()->frame().y());

  // The resize alone drives the change to a compact height; the loop then has to run before the
  // new order and frames can be read.
  screen_.window()->Resize({667, 375});
  m_.loop.AdvanceBy(0.5);
  EXPECT_EQ(card_->trait_collection().vertical, ui::SizeClass::kCompact);
  EXPECT_EQ(card_->arrangedSubviews()[0].get(), card_->animationView());
  EXPECT_EQ(card_->arrangedSubviews()[1].get(), card_->messageView());
  ASSERT_EQ(card_->stackView()->subviews().size(), 2u);
  EXPECT_EQ(card_->stackView()->subviews()[0].get(), card_->animationView());
  // Side by side, the animation on the left.
  EXPECT_LT(card_->animationView()->frame().x(), card_->messageView()->frame().x());
  // The centre follows the new window: 667 / 2 is 333.5 and 375 / 2 is 187.5.
  const ui::Point centre = CentreInWindow(*card_->view());
  EXPECT_NEAR(centre.x, 333.5, 0.5);
  EXPECT_NEAR(centre.y, 187.5, 0.5);
  EXPECT_LE(card_->view()->frame().height(), 375);

  screen_.window()->Resize({1024, 768});
  m_.loop.AdvanceBy(0.5);
  EXPECT_EQ(card_->arrangedSubviews()[0].get(), card_->messageView());
  EXPECT_EQ(card_->stackView()->subviews()[0].get(), card_->messageView());
}

TEST_F(TwoFingerCard, CloseStopsTheAnimationBeforeTheCardGoes) {
  ASSERT_TRUE(card_->animationView()->animationStarted());
  const ui::Rect close = card_->closeButton()->frame();
  screen_.Tap(card_->closeButton()->superview()->ConvertPointTo(
      {close.x() + close.width() / 2, close.y() + close.height() / 2}, nullptr));
  // A short step, well before the full second given to the dismissal, catches the animation
  // stopped early on rather than only once the card has gone.
  m_.loop.AdvanceBy(0.05);
  EXPECT_FALSE(card_->animationView()->animationStarted());
  m_.loop.AdvanceBy(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(card_->view()->window(), nullptr);
}

}  // namespace
}  // namespace app
