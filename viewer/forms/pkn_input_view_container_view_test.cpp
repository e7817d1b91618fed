// The keyboard-area container: its size by device and orientation, its
// following a turn of the screen, the overlay kept above what is placed
// in it, and an overlay of another size drawn scaled to the area.
#include "viewer/forms/pkn_input_view_container_view.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"

namespace {

using platform::ui::Orientation;
using platform::ui::Rect;
using platform::ui::Screen;

// Screen::Main() is shared by the whole process, so the destructor puts its size, scale and
// orientation back for the tests that follow. Tests declare the scene first, so their containers
// are gone before that restoring turn happens.
struct ContainerScene {
  platform::ui::testing::ManualMainLoop m;
  folivo::testing::TestApp* app = new folivo::testing::TestApp(72);
  // A copy, taken before the test body can reconfigure the screen.
  const Screen saved = Screen::Main();
  ContainerScene() { folivo::KNApp::Register(app); }
  ~ContainerScene() {
    Screen::Main().Configure(saved.bounds().size, saved.scale(), saved.orientation());
    folivo::KNApp::Destroy();
  }
};

// Four bytes a pixel, all of one value: 10 x 10 needs 400 bytes. The tests look only at sizes, so
// the content does not matter.
platform::ui::Image Picture(std::uint32_t width, std::uint32_t height) {
  return platform::ui::Image(platform::Image(width, height, std::vector<std::uint8_t>(4u * width * height, 200)));
}

TEST(InputViewContainer, TheAreaIsKeyboardSizedForTheDeviceAndOrientation) {
  ContainerScene s;
  struct Row {
    bool tablet;
    Orientation orientation;
    Rect frame;
  };
  // The two landscape rows differ only in the tablet flag and the direction of the turn, and only
  // the flag may change the height: 162 against 216.
  for (const Row& row : {Row{false, Orientation::kPortrait, {0, 0, 375, 216}},
                         Row{false, Orientation::kLandscapeLeft, {0, 0, 667, 162}},
                         Row{true, Orientation::kPortrait, {0, 0, 375, 216}},
                         Row{true, Orientation::kLandscapeRight, {0, 0, 667, 216}}}) {
    SCOPED_TRACE(row.tablet);
    // Set before the container is made, since the factory works out the frame at once.
    s.app->tablet = row.tablet;
    const bool portrait = row.orientation == Orientation::kPortrait;
    // The size is given as the turned screen reports it, so the landscape rows also prove that the
    // portrait size comes out the same.
    Screen::Main().Configure(portrait ? platform::ui::Size{375, 667} : platform::ui::Size{667, 375}, 1, row.orientation);
    EXPECT_EQ(PKNInputViewContainerView::screenSizeForPortrait(), (platform::ui::Size{375, 667}));
    const auto container = PKNInputViewContainerView::initWithOverlayPortraitImage(std::nullopt, std::nullopt);
    EXPECT_EQ(container->frame(), row.frame);
    EXPECT_EQ(container->overlayImageView(), nullptr);
    EXPECT_TRUE(container->enableInputClicksWhenVisible());
  }
}

TEST(InputViewContainer, ATurnResizesItAndSwapsTheOverlayWhichStaysOnTop) {
  ContainerScene s;
  Screen::Main().Configure({375, 667}, 1, Orientation::kPortrait);
  // The two pictures differ in size so that comparing sizes is enough to tell which one is shown.
  const platform::ui::Image portrait = Picture(375, 216), landscape = Picture(667, 162);
  const auto container = PKNInputViewContainerView::initWithOverlayPortraitImage(portrait, landscape);
  ASSERT_NE(container->overlayImageView(), nullptr);
  EXPECT_EQ(container->overlayImageView()->image().size(), portrait.size());
  auto picker = std::make_shared<platform::ui::View>(container->bounds());
  container->AddSubview(picker);
  // The last subview is the topmost one, so the overlay has to return there after the picker is
  // added.
  EXPECT_EQ(container->subviews().back().get(), container->overlayImageView());
  // Nothing calls handleOrientationChange directly: configuring the screen has to reach the
  // container through the notice it observes.
  Screen::Main().Configure({667, 375}, 1, Orientation::kLandscapeLeft);
  EXPECT_EQ(container->frame(), Rect(0, 0, 667, 162));
  EXPECT_EQ(container->overlayImageView()->image().size(), landscape.size());
  // The turn changes the container's frame at once, but the overlay takes its new size from
  // layout, so layout runs before the comparison.
  container->LayoutIfNeeded();
  EXPECT_EQ(container->overlayImageView()->frame(), container->bounds());
}

TEST(InputViewContainer, AnOverlayOfAnotherSizeIsDrawnScaledToTheArea) {
  ContainerScene s;
  Screen::Main().Configure({375, 667}, 1, Orientation::kPortrait);
  // Neither picture matches its area: 10 x 10 has to cover 375 x 216, so the checks below hold
  // only if the view, not the image, sets the size.
  const auto container = PKNInputViewContainerView::initWithOverlayPortraitImage(Picture(10, 10), Picture(20, 5));
  container->LayoutIfNeeded();
  EXPECT_EQ(container->overlayImageView()->frame(), container->bounds());
  EXPECT_EQ(container->overlayImageView()->content_mode(), platform::ui::ContentMode::kScaleToFill);
  // Orientation 3 selects the landscape picture even though the screen is in portrait, and the
  // picture keeps its own 20 x 5, as scaling belongs to the drawing.
  EXPECT_EQ(container->imageForOrientation(3)->size(), (platform::ui::Size{20, 5}));
}

// Only the portrait image is given here, and "both" is a word of the invariant's message, so a
// crash for another reason would not pass.
TEST(InputViewContainerDeathTest, OneOverlayWithoutTheOtherIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(PKNInputViewContainerView::initWithOverlayPortraitImage(Picture(1, 1), std::nullopt), "both");
}

}  // namespace
