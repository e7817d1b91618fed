// The touch visualizer on the recording back end: rings that follow
// touches and fade when they end or are cancelled, ten at most, a fading
// ring freed only when its fade is over, other windows' touches ignored,
// the touches still reaching the app, one overlay however often it is
// shown, the ring's drawing.
#include "app/account/abk_touch_visualizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Counts the touches that reach it.
class Pad final : public ui::View {
 public:
  void TouchesBegan(const ui::TouchEvent&) override { ++began; }
  int began = 0;
};

class TouchRings : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->set_view(pad_);
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    back_end_.window()->LayoutIfNeeded();
    ABKTouchVisualizer::show();
    ASSERT_TRUE(ABKTouchVisualizer::overlay());
  }
  void TearDown() override {
    ABKTouchVisualizer::hide();
    back_end_.window()->set_root_view_controller(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  void Touch(int id, ui::TouchPhase phase, ui::Point at) {
    back_end_.window()->HandleTouch(id, phase, at, main_.loop.Now());
  }
  int Shown() const {
    int n = 0;
    for (const auto& marker : ABKTouchVisualizer::overlay()->markers()) n += !marker->hidden();
    return n;
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{800, 600}};
  std::shared_ptr<Pad> pad_ = std::make_shared<Pad>();
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
};

TEST_F(TouchRings, ARingFollowsATouchAndFadesWhenItEndsOrIsCancelled) {
  ABKVisualizerWindow& overlay = *ABKTouchVisualizer::overlay();
  EXPECT_EQ(overlay.tag(), ABKVisualizerWindow::kTag);
  EXPECT_FALSE(overlay.user_interaction_enabled());
  EXPECT_EQ(overlay.markers().size(), 10u);
  EXPECT_EQ(Shown(), 0);
  for (const ui::TouchPhase end : {ui::TouchPhase::kEnded, ui::TouchPhase::kCancelled}) {
    Touch(7, ui::TouchPhase::kBegan, {100, 120});
    ABKTouchMarkerView* ring = overlay.markerForTouch(7);
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->hidden());
    EXPECT_EQ(ring->center(), (ui::Point{100, 120}));
    EXPECT_EQ(ring->frame().size, (ui::Size{30, 30}));
    Touch(7, ui::TouchPhase::kMoved, {140, 160});
    EXPECT_EQ(ring->center(), (ui::Point{140, 160}));
    Touch(7, end, {150, 170});
    EXPECT_EQ(overlay.markerForTouch(7), nullptr);
    EXPECT_FALSE(ring->hidden());
    main_.loop.AdvanceBy(0.2);
    EXPECT_GT(ring->presentation_alpha(), 0);
    EXPECT_LT(ring->presentation_alpha(), 1);
    main_.loop.AdvanceBy(0.3);
    EXPECT_TRUE(ring->hidden());
    EXPECT_EQ(ring->alpha(), 1);
    EXPECT_EQ(ring->tag(), 0);
  }
  // The touches still reach the app.
  EXPECT_EQ(pad_->began, 2);
}

TEST_F(TouchRings, TenFingersHaveRingsAndAnEleventhNone) {
  for (int id = 1; id <= 11; ++id) Touch(id, ui::TouchPhase::kBegan, {10.0 * id, 50});
  EXPECT_EQ(Shown(), 10);
  for (int id = 1; id <= 10; ++id) EXPECT_TRUE(ABKTouchVisualizer::overlay()->markerForTouch(id)) << id;
  EXPECT_EQ(ABKTouchVisualizer::overlay()->markerForTouch(11), nullptr);
}

TEST_F(TouchRings, AFingerDownWhileARingFadesTakesAnotherRing) {
  ABKVisualizerWindow& overlay = *ABKTouchVisualizer::overlay();
  for (int id = 1; id <= 10; ++id) Touch(id, ui::TouchPhase::kBegan, {10.0 * id, 50});
  ABKTouchMarkerView* fading = overlay.markerForTouch(3);
  Touch(3, ui::TouchPhase::kEnded, {30, 50});
  // The same finger again at once (a mouse's presses share one id): the
  // fading ring is not free yet, and none other is.
  Touch(3, ui::TouchPhase::kBegan, {30, 60});
  EXPECT_EQ(overlay.markerForTouch(3), nullptr);
  main_.loop.AdvanceBy(0.5);
  EXPECT_TRUE(fading->hidden());
  Touch(3, ui::TouchPhase::kMoved, {30, 70});
  EXPECT_EQ(overlay.markerForTouch(3), fading);
  EXPECT_EQ(fading->center(), (ui::Point{30, 70}));
}

TEST_F(TouchRings, OneOverlayAStationaryTouchAndOtherWindows) {
  ABKVisualizerWindow* first = ABKTouchVisualizer::overlay();
  ABKTouchVisualizer::show();
  EXPECT_EQ(ABKTouchVisualizer::overlay(), first);
  ABKTouchVisualizer::hide();
  EXPECT_EQ(ABKTouchVisualizer::overlay(), nullptr);
  // Hidden: nothing is drawn, the touches go on.
  Touch(1, ui::TouchPhase::kBegan, {10, 10});
  Touch(1, ui::TouchPhase::kEnded, {10, 10});
  ABKTouchVisualizer::show();
  ASSERT_TRUE(ABKTouchVisualizer::overlay());
  Touch(2, ui::TouchPhase::kBegan, {10, 10});
  Touch(2, ui::TouchPhase::kStationary, {20, 20});
  EXPECT_EQ(ABKTouchVisualizer::overlay()->markerForTouch(2)->center(), (ui::Point{20, 20}));
  // A touch of another window is in that window's points: no ring.
  ui::RecordingBackEnd other{{300, 300}};
  other.window()->HandleTouch(9, ui::TouchPhase::kBegan, {5, 5}, main_.loop.Now());
  EXPECT_EQ(ABKTouchVisualizer::overlay()->markerForTouch(9), nullptr);
  other.window()->HandleTouch(9, ui::TouchPhase::kEnded, {5, 5}, main_.loop.Now());
  // Over what the window shows.
  EXPECT_EQ(back_end_.window()->subviews().back().get(), ABKTouchVisualizer::overlay());
}

TEST_F(TouchRings, ARingIsAWhiteRingWithAGreyEdge) {
  ABKTouchMarkerView ring;
  EXPECT_TRUE(ring.background_color().IsClear());
  ui::DrawContext context({30, 30});
  ring.Draw(context, ring.bounds());
  const std::string drawn = context.TakeDrawing().content;
  // Two strokes: 4 points wide, then 2.
  const std::size_t wide = drawn.find("4 w");
  const std::size_t narrow = drawn.find("2 w");
  ASSERT_NE(wide, std::string::npos) << drawn;
  ASSERT_NE(narrow, std::string::npos) << drawn;
  EXPECT_LT(wide, narrow);
}

}  // namespace
}  // namespace app
