// The drawn marks on the recording back end: the chevron a filled
// triangle pointing down, the check mark a stroke through its corner,
// each centred in its view and in its colour.
#include "app/browser/drawn_mark_view.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

bool Red(const platform::Image& shot, int x, int y) {
  const std::uint8_t* p = &shot.rgba()[4 * (static_cast<std::size_t>(y) * shot.width() + x)];
  return p[0] > 180 && p[1] < 90 && p[2] < 90;
}

TEST(DrawnMarkView, TheChevronPointsDownAndTheCheckRunsThroughItsCorner) {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen{{200, 100}};
  screen.window()->set_background_color(ui::Color::White());
  auto chevron = std::make_shared<DrawnMarkView>(DrawnMarkView::Mark::kChevronDown, ui::Color::Rgb(1, 0, 0));
  auto check = std::make_shared<DrawnMarkView>(DrawnMarkView::Mark::kCheck);
  check->set_color(ui::Color::Rgb(1, 0, 0));
  // A tall view: the mark is a square in its middle.
  chevron->set_frame({0, 0, 40, 100});
  check->set_frame({100, 30, 40, 40});
  screen.window()->AddSubview(chevron);
  screen.window()->AddSubview(check);
  m.loop.RunUntilIdle();
  const platform::Image shot = screen.Snapshot();
  // The chevron's square is 40 x 40 from y 30: wide at its top, a point below.
  EXPECT_TRUE(Red(shot, 20, 46));
  EXPECT_TRUE(Red(shot, 12, 46));
  EXPECT_TRUE(Red(shot, 28, 46));
  EXPECT_FALSE(Red(shot, 12, 54));  // the sides close in towards the point
  EXPECT_TRUE(Red(shot, 20, 54));
  EXPECT_FALSE(Red(shot, 20, 20));
  EXPECT_FALSE(Red(shot, 20, 60));
  // The check: its corner at (0.42, 0.75) of the square, its ends inside.
  EXPECT_TRUE(Red(shot, 100 + 17, 30 + 30));
  EXPECT_TRUE(Red(shot, 100 + 9, 30 + 22));
  EXPECT_TRUE(Red(shot, 100 + 31, 30 + 12));
  EXPECT_FALSE(Red(shot, 100 + 20, 30 + 5));
  EXPECT_FALSE(Red(shot, 100 + 5, 30 + 35));
  EXPECT_FALSE(chevron->user_interaction_enabled());
}

}  // namespace
}  // namespace app
