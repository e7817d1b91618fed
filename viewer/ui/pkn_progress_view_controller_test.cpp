// Progress overlays on the manual clock: shown only once the delay has
// passed; dismissed before that, never shown, and the owner still told to
// stop; visible from loading to dismissal; taps reach an owner that
// answers them; the small indicator sits at the root view's centre and
// does nothing without a root controller.
#include "viewer/ui/pkn_progress_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

// Counts the calls, so a test can tell one stop() from a repeated one.
class Owner final : public PKNProgressCancelRequestProtocol {
 public:
  void stop() override { ++stops; }
  void dismissOnTap() override { ++taps; }
  int stops = 0, taps = 0;
};

// Fixes the answer that decides whether the indicator is enlarged.
class TabletApp final : public folivo::testing::TestApp {
 public:
  explicit TabletApp(bool tablet) : tablet_(tablet) {}
  bool isTablet() override { return tablet_; }

 private:
  bool tablet_;
};

// A 400 x 300 window with a root controller and a parent view filling it. Members are built in the
// order declared: the manual loop comes before anything that could post to it, and root before
// parent, whose initialiser adds the view to it.
struct OverlayScene {
  explicit OverlayScene(bool tablet = false) {
    KNApp::Register(new TabletApp(tablet));
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  // The key window and the registered application are shared by the whole process. Both are
  // withdrawn here so that the next scene, or a test without one, starts with neither.
  ~OverlayScene() {
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
  }
  // Compares by identity among the parent's direct subviews, which is where showIndicator() puts
  // the overlay's view.
  bool overlayShown(const PKNProgressViewController& overlay) {
    for (const auto& v : parent->subviews())
      if (v.get() == const_cast<PKNProgressViewController&>(overlay).view()) return true;
    return false;
  }
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{400, 300}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::View> parent = [this] {
    auto view = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 400, 300));
    root->view()->AddSubview(view);
    return view;
  }();
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST(ProgressOverlay, ShownOnlyAfterItsDelayAndVisibleUntilDismissed) {
  OverlayScene s;
  auto overlay = PKNProgressViewController::initWithController(s.owner, s.parent);
  // Already true before any show call: visible() follows the loaded indicator, not the presence on
  // screen.
  EXPECT_TRUE(overlay->visible());
  overlay->showProgressViewShowingBackground(true, 0.5);
  // 0.4 s is short of the 0.5 s delay; the next step brings the clock to 0.6 s and past it.
  s.m.loop.AdvanceBy(0.4);
  EXPECT_FALSE(s.overlayShown(*overlay));
  s.m.loop.AdvanceBy(0.2);
  EXPECT_TRUE(s.overlayShown(*overlay));
  EXPECT_EQ(overlay->view()->frame(), s.parent->bounds());
  ASSERT_NE(overlay->progressIndicator.lock(), nullptr);
  EXPECT_TRUE(overlay->progressIndicator.lock()->is_animating());
  // A tap on the overlay reaches the owner.
  s.screen.Tap({200, 150});
  EXPECT_EQ(s.owner->taps, 1);
  overlay->dismissProgressView();
  EXPECT_FALSE(overlay->visible());
  EXPECT_FALSE(s.overlayShown(*overlay));
  EXPECT_EQ(s.owner->stops, 1);
}

TEST(ProgressOverlay, DismissedBeforeItsDelayItNeverShowsAndTheOwnerStillStops) {
  OverlayScene s;
  auto overlay = PKNProgressViewController::initWithController(s.owner, s.parent);
  overlay->showProgressViewShowingBackground(false, 1.0);
  s.m.loop.AdvanceBy(0.5);
  overlay->dismissProgressView();
  // The clock reaches 2.5 s, well past the 1.0 s at which the show task would have run had the
  // dismissal not cancelled it.
  s.m.loop.AdvanceBy(2);
  EXPECT_FALSE(s.overlayShown(*overlay));
  EXPECT_EQ(s.owner->stops, 1);
  // The colour is cleared in the show call itself, so it holds although the overlay did not
  // appear.
  EXPECT_TRUE(overlay->view()->background_color().IsClear());
}

TEST(ProgressOverlay, ATapWithAnOwnerThatDoesNotAnswerDoesNothing) {
  OverlayScene s;
  // The base class itself, whose stop() and dismissOnTap() are empty. The tap and the dismissal
  // both call into it and must pass without effect.
  auto owner = std::make_shared<PKNProgressCancelRequestProtocol>();
  auto overlay = PKNProgressViewController::initWithController(owner, s.parent);
  overlay->showProgressViewShowingBackground(true, 0);
  // Even a delay of 0 goes through the main loop, so the overlay is not there until the clock
  // moves.
  s.m.loop.AdvanceBy(0.01);
  EXPECT_TRUE(s.overlayShown(*overlay));
  s.screen.Tap({200, 150});
  overlay->dismissProgressView();
  EXPECT_FALSE(overlay->visible());
}

TEST(ProgressOverlay, TheIndicatorIs37PointsOnATabletAndKeepsItsSizeElsewhere) {
  for (const bool tablet : {false, true}) {
    // A new scene for each pass, since the device kind is fixed when the application is
    // registered.
    OverlayScene s(tablet);
    auto overlay = PKNProgressViewController::initWithController(s.owner, s.parent);
    const platform::ui::Size before = overlay->progressIndicator.lock()->frame().size;
    overlay->showProgressViewShowingBackground(true, 0);
    // Read without advancing the clock: the size is set in the show call, not when the delay ends.
    const platform::ui::Size after = overlay->progressIndicator.lock()->frame().size;
    if (tablet)
      EXPECT_EQ(after, (platform::ui::Size{37, 37}));
    else
      EXPECT_EQ(after, before);
    overlay->dismissProgressView();
  }
}

TEST(ProgressOverlay, TheSmallIndicatorSitsAtTheRootViewsCentreOrNowhere) {
  {
    // The scene lives in its own block so that its key window and manual loop are gone before the
    // second half sets up a loop of its own.
    OverlayScene s;
    auto small = PVProgressNoCancelViewController::Make();
    // Half of 400 x 300 is the origin of the frame, not its middle; the side is 25.
    EXPECT_EQ(small->progressIndicator->frame(), (platform::ui::Rect{200, 150, 25, 25}));
    small->showProgressViewShowingBackground(false, 0.2);
    s.m.loop.AdvanceBy(0.3);
    // The parent is the root view itself rather than the controller's view, because only the
    // indicator is moved there.
    EXPECT_EQ(small->progressIndicator->superview(), s.root->view());
    small->dismissProgressView();
    EXPECT_EQ(small->progressIndicator, nullptr);
  }
  platform::ui::testing::ManualMainLoop m;
  auto small = PVProgressNoCancelViewController::Make();  // no key window, no root
  small->showProgressViewShowingBackground(true, 0);
  m.loop.AdvanceBy(0.1);
  // With no root controller showIndicator() leaves the indicator where Make() put it, in the
  // controller's own view, which is on no screen.
  EXPECT_EQ(small->progressIndicator->superview(), small->view());
  small->dismissProgressView();
}

}  // namespace
}  // namespace folivo
