// The keyboard toolbar's height by device and orientation, its re-sizing
// at a turn of the screen, and its items on either side of the flexible
// space.
#include "viewer/ui/pkn_keyboard_toolbar.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using platform::ui::Orientation;
using platform::ui::Screen;

// Sets up a registered app for a test and puts the main screen back afterwards. The copy in saved
// is taken before the test body calls Configure, so the next test does not inherit this one's
// size, scale or orientation.
struct ToolbarScene {
  platform::ui::testing::ManualMainLoop m;
  testing::TestApp* app = new testing::TestApp(72);
  const Screen saved = Screen::Main();
  ToolbarScene() { KNApp::Register(app); }
  ~ToolbarScene() {
    Screen::Main().Configure(saved.bounds().size, saved.scale(), saved.orientation());
    KNApp::Destroy();
  }
};

TEST(KeyboardToolbar, ItsHeightFollowsTheDeviceAndTheOrientation) {
  ToolbarScene s;
  struct Row {
    bool tablet;
    Orientation orientation;
    double height;
  };
  // The last row is the one that tells the device from the orientation: a tablet in landscape
  // stays at 44, where a phone drops to 32.
  for (const Row& row : {Row{false, Orientation::kPortrait, 44}, Row{false, Orientation::kPortraitUpsideDown, 44},
                         Row{false, Orientation::kLandscapeLeft, 32}, Row{false, Orientation::kLandscapeRight, 32},
                         Row{true, Orientation::kPortrait, 44}, Row{true, Orientation::kLandscapeLeft, 44}}) {
    SCOPED_TRACE(static_cast<int>(row.orientation));
    s.app->tablet = row.tablet;
    // The size stays 768 by 1024 even for the landscape rows, so the expected height has to come
    // from the orientation set here and not from comparing the sides.
    Screen::Main().Configure({768, 1024}, 1, row.orientation);
    EXPECT_EQ(PKNKeyboardToolbar::toolbarHeight(), row.height);
  }
}

TEST(KeyboardToolbar, ATurnOfTheScreenResizesAnExistingBar) {
  ToolbarScene s;
  Screen::Main().Configure({768, 1024}, 1, Orientation::kPortrait);
  auto bar = std::make_shared<PKNKeyboardToolbar>();
  // A height of 10 is wrong on purpose: SizeToFit has to replace it with 44 while keeping the
  // width of 768.
  bar->set_frame({0, 0, 768, 10});
  bar->SizeToFit();
  EXPECT_EQ(bar->frame().size, (platform::ui::Size{768, 44}));
  // Opaque: docked over the page, the page does not show through.
  EXPECT_EQ(bar->background_color().alpha, 1);
  // Nothing here calls SizeToFit or handleOrientationDidChange, so the bar must notice the turn by
  // itself.
  Screen::Main().Configure({1024, 768}, 1, Orientation::kLandscapeLeft);
  EXPECT_EQ(bar->frame().height(), 32);
  EXPECT_EQ(bar->frame().width(), 768);  // the width the bar had
}

TEST(KeyboardToolbar, ItemsAfterTheFirstFlexibleSpaceSitAtTheRightEnd) {
  ToolbarScene s;
  auto bar = std::make_shared<PKNKeyboardToolbar>();
  bar->set_frame({0, 0, 600, 44});
  auto a = std::make_shared<platform::ui::BarButtonItem>("A");
  auto b = std::make_shared<platform::ui::BarButtonItem>("B");
  auto done = std::make_shared<platform::ui::BarButtonItem>("Done");
  bar->setItems({a, b, pods::flexibleSpace(), done});
  EXPECT_EQ(bar->items().size(), 4u);
  const auto frames = bar->ItemFrames();
  // Four items give three frames, because the flexible space gets none of its own.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].first, a);
  EXPECT_EQ(frames[1].first, b);
  EXPECT_EQ(frames[2].first, done);
  // 300 is the middle of the 600 wide bar: B must end before it and Done must start after it.
  EXPECT_LT(frames[1].second.MaxX(), 300);
  EXPECT_GT(frames[2].second.MinX(), 300);
}

}  // namespace
}  // namespace folivo
