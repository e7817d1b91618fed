/*
 * Checks the bar through its public calls and through drawn pixels. The first test feeds one table
 * of good and bad progress values and reads back both the number and the spoken text. The second
 * puts a bar in a window that has no screen, takes a snapshot and samples one pixel in each
 * differently coloured area.
 */
#include "platform/ui/progress_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

TEST(ProgressView, OnlyAProgressFrom0To1IsShownAnythingElseIsAnEmptyBar) {
  struct Row {
    double given, shown;
    const char* words;
  };
  for (const Row& row : std::vector<Row>{{0.4, 0.4, "40 %"},
                                         {1, 1, "100 %"},
                                         {0, 0, "0 %"},
                                         {1.5, 0, "0 %"},
                                         {-0.1, 0, "0 %"},
                                         {std::nan(""), 0, "0 %"},
                                         {std::numeric_limits<double>::infinity(), 0, "0 %"},
                                         {0.0 / 1e-300, 0, "0 %"}}) {
    ProgressView bar;
    // Starting from 0.7 shows that a refused value empties the bar; a fresh bar is at 0 already,
    // so keeping the old value would go unnoticed.
    bar.set_progress(0.7);
    bar.set_progress(row.given);
    EXPECT_EQ(bar.progress(), row.shown) << row.given;
    EXPECT_EQ(bar.ValueText(), row.words) << row.given;
  }
}

TEST(ProgressView, TheFilledPartIsTheTintAndTheRestTheTrack) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen({200, 100});
  screen.window()->set_background_color(Color::White());
  auto bar = std::make_shared<ProgressView>(Rect(0, 40, 200, 10));
  bar->progress_tint_color = Color::Rgb(0, 0, 1);
  bar->set_progress(0.4);
  screen.window()->AddSubview(bar);
  const platform::Image image = screen.Snapshot();
  // At 0.4 the fill covers 0.4 × 200 = 80 points, so x = 40 is filled and x = 150 is track. The
  // default track grey is 0.85 × 255 = 216.75, drawn as 216.
  EXPECT_EQ(testing::PixelAt(image, 40, 45), (testing::Rgb{0, 0, 255}));
  EXPECT_EQ(testing::PixelAt(image, 150, 45), (testing::Rgb{216, 216, 216}));
  // y = 20 lies above the bar, which starts at 40, so the window's white shows.
  EXPECT_EQ(testing::PixelAt(image, 150, 20), (testing::Rgb{255, 255, 255}));
  EXPECT_EQ(bar->SizeThatFits({120, 50}).height, ProgressView::kHeight);
  EXPECT_TRUE(bar->is_accessibility_element());
}

}  // namespace
}  // namespace platform::ui
