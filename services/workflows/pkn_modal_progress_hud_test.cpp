/*
 * Drives PKNModalProgressHUD against a recording back end of 800 by 600 and a main loop that moves
 * on only when a test waits. The fixture makes the recorded window the key window, and its Show
 * helper sets up and shows one display, with the parent, the in-progress flag and the grace time
 * left to the test. The cases check which view serves as the full-screen parent, how the grace
 * time and hiding work together, and where the panel sits and how dark it is drawn.
 */
#include "services/workflows/pkn_modal_progress_hud.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace modal_hud_test {
namespace {

namespace ui = platform::ui;

class ModalHUD : public ::testing::Test {
 protected:
  ModalHUD() { ui::Application::Shared().set_key_window(screen_.window()); }
  ~ModalHUD() override {
    // Both settings are process-wide, so they are cleared while screen_ still exists and no test
    // starts with what another one set.
    ui::Application::Shared().set_key_window(nullptr);
    PKNModalProgressHUD::setFullScreenParentView(nullptr);
  }
  std::shared_ptr<PKNModalProgressHUD> Show(ui::View& parent, bool in_progress, double grace) {
    auto hud = std::make_shared<PKNModalProgressHUD>(&parent);
    parent.AddSubview(hud);
    hud->setLabelText("Preparing");
    hud->setDetailsText("Tap to cancel");
    hud->dimBackground = true;
    hud->graceTime = grace;
    hud->taskInProgress = in_progress;
    hud->removeFromSuperViewOnHide = true;
    hud->show(true);
    return hud;
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{800, 600}};
};

TEST_F(ModalHUD, TheFullScreenParentIsTheOneSetElseTheKeyWindow) {
  EXPECT_EQ(PKNModalProgressHUD::fullScreenParentView(), screen_.window().get());
  auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 200));
  PKNModalProgressHUD::setFullScreenParentView(parent);
  EXPECT_EQ(PKNModalProgressHUD::fullScreenParentView(), parent.get());
  parent.reset();
  EXPECT_EQ(PKNModalProgressHUD::fullScreenParentView(), screen_.window().get()) << "held weakly";
}

TEST_F(ModalHUD, GraceTimeHideAndRemoval) {
  const struct {
    const char* what;
    bool in_progress;
    double grace;
    double hide_after;  // seconds after show; negative: not hidden
    bool seen;          // visible at some point
  } rows[] = {
      {"no grace: at once", true, 0, -1, true},
      {"grace passed while in progress", true, 1.0, -1, true},
      {"hidden within the grace time: never seen", true, 1.0, 0.5, false},
      {"not in progress: no grace", false, 1.0, -1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto hud = Show(*screen_.window(), row.in_progress, row.grace);
    // seen gathers up to three looks: right after show, just before an early hide, and two seconds
    // later, past the longest grace time of 1.0. For the row hidden at 0.5 the looks fall at 0,
    // 0.5 and 2.5 seconds; the last one proves that hiding also called off the appearance due at
    // 1.0.
    bool seen = hud->isShown();
    if (row.hide_after >= 0) {
      screen_.Wait(row.hide_after);
      seen = seen || hud->isShown();
      EXPECT_TRUE(PKNModalProgressHUD::hideHUDForView(screen_.window().get(), true));
    }
    screen_.Wait(2);
    seen = seen || hud->isShown();
    EXPECT_EQ(seen, row.seen);
    // A row that was not hidden early still has its display here. It is hidden now so that the
    // next row, and the "none left" check after the loop, find no leftover.
    if (hud->superview()) {
      EXPECT_EQ(hud->frame(), screen_.window()->bounds()) << "it covers its parent";
      EXPECT_TRUE(hud->panelFrame().width() >= 160);
      EXPECT_EQ(hud->accessibility_label(), "Preparing");
      EXPECT_TRUE(PKNModalProgressHUD::hideHUDForView(screen_.window().get(), true));
    }
    EXPECT_FALSE(hud->superview()) << "removed when hidden";
    EXPECT_FALSE(hud->isShown());
  }
  EXPECT_FALSE(PKNModalProgressHUD::hideHUDForView(screen_.window().get(), true)) << "none left";
  EXPECT_FALSE(PKNModalProgressHUD::hideHUDForView(nullptr, true));
}

TEST_F(ModalHUD, ThePanelMovesWithItsOffsetsAndDimsTheRest) {
  screen_.window()->set_background_color(ui::Color::White());
  auto hud = Show(*screen_.window(), false, 0);
  const ui::Rect centred = hud->panelFrame();
  // The middle of the 800 by 600 window is (400, 300). The offsets below shift the panel from
  // there: 400 + 30 = 430 and 300 - 40 = 260.
  EXPECT_DOUBLE_EQ(centred.MidX(), 400);
  EXPECT_DOUBLE_EQ(centred.MidY(), 300);
  hud->xOffset = 30;
  hud->yOffset = -40;
  EXPECT_DOUBLE_EQ(hud->panelFrame().MidX(), 430);
  EXPECT_DOUBLE_EQ(hud->panelFrame().MidY(), 260);
  // Dimmed outside the panel, dark inside it.
  hud->xOffset = hud->yOffset = 0;
  // The offsets were just reset, so the layout is brought up to date before the picture is taken;
  // the sample points assume a centred panel.
  screen_.window()->LayoutIfNeeded();
  const platform::Image shot = screen_.Snapshot();
  const auto outside = ui::testing::PixelAt(shot, 20, 20);
  const auto inside = ui::testing::PixelAt(shot, 400, 250);
  EXPECT_LT(outside.r, 200) << "the background is dimmed";
  EXPECT_LT(inside.r, outside.r) << "the panel is darker";
}

}  // namespace
}  // namespace modal_hud_test
}  // namespace folivo
