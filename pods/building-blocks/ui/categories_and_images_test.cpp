// Colours, device figures, view utilities, orientation, and the image
// utilities with the RGB byte exchange (checked against ImageMagick's
// premultiplication).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/image/image_encoders.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace ui = platform::ui;

TEST(BBColours, HexValuesGreysAndBrightness) {
  const ui::Color blue = colorFromHexRGB(0x2175C8);
  // The bytes are 0x21 = 33, 0x75 = 117 and 0xC8 = 200, each divided by 255 as a float. The
  // comparison is exact, so the conversion must divide at the same precision.
  EXPECT_EQ(blue, ui::Color::Rgb(33.0f / 255.0f, 117.0f / 255.0f, 200.0f / 255.0f, 1));
  EXPECT_EQ(colorFromHexRGB(0xFF2175C8), blue);  // high bits ignored
  const ui::Color half = colorFromHexARGB(0x80FF0000);
  EXPECT_EQ(half.red, 1);
  // The top byte 0x80 is 128. The float quotient is widened to double before it is compared; 128.0
  // / 255.0 worked out in double differs in its last digits and would fail here.
  EXPECT_EQ(half.alpha, static_cast<double>(128.0f / 255.0f));
  // Pure red leaves just the red weight, 0.299, in all three channels, while the alpha of 0.5
  // passes through unchanged.
  const ui::Color grey = grayscaleEquivalentColor(ui::Color::Rgb(1, 0, 0, 0.5));
  EXPECT_EQ(grey, ui::Color::Rgb(0.299f, 0.299f, 0.299f, 0.5));
  // Lighter multiplies the brightness by 1.3 and stops at 1, darker multiplies it by 0.75: 0.5
  // gives 0.65, 0.9 would give 1.17 and is held at 1, 0.8 gives 0.6. Hue and saturation have to
  // survive the change.
  const struct {
    double brightness;
    bool lighter;
    double expected;
  } kCases[] = {{0.9, true, 1}, {0.5, true, 0.65}, {0.8, false, 0.6}, {0.2, false, 0.15}};
  for (const auto& c : kCases) {
    const ui::Color base = ColorOfHsb({0.6, 0.5, c.brightness, 1});
    const ui::Color changed = c.lighter ? lighterColor(base) : darkerColor(base);
    const BBHsb hsb = HsbOfColor(changed);
    EXPECT_NEAR(hsb.brightness, c.expected, 1e-12);
    EXPECT_NEAR(hsb.hue, 0.6, 1e-12);
    EXPECT_NEAR(hsb.saturation, 0.5, 1e-12);
  }
}

TEST(BBDevice, MemoryFromTheKernelsFiguresAndTheCachesDisk) {
  // The page counts add up to 1800, and 1800 × 16384 bytes / 1048576 is 28.125 MiB.
  EXPECT_EQ(MemoryUsageMiB({1000, 500, 300, 0, 16384}), 28.125);
  folivo::testing::TemporaryDirectory dir;
  const auto meminfo = dir.path() / "meminfo";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read back.
  std::ofstream(meminfo) << "MemTotal: 100 kB\nMemFree:        8192 kB\nActive:   4096 kB\nInactive: 2048 kB\n"
                            "Unevictable:  1024 kB\n";
  const auto pages = ReadMemoryPages(meminfo.string());
  ASSERT_TRUE(pages);
  // Active, Inactive and Unevictable count as used: 4096 + 2048 + 1024 = 7168 kB, which is 7 MiB.
  // The 8192 kB of MemFree must stay out of the sum.
  EXPECT_EQ(MemoryUsageMiB(*pages), 7.0);
  EXPECT_FALSE(ReadMemoryPages((dir.path() / "none").string()));
  EXPECT_GT(currentMemoryUsage(), 0);
  EXPECT_GT(currentFreeSpace(), 0);
  // The threshold is a fifth of used plus free memory. The figures come from the running machine
  // in separate calls and can move between them, hence the tolerance of 64.
  EXPECT_NEAR(minFreeMemory(), 0.2 * (currentMemoryUsage() + currentFreeMemory()), 64);
  EXPECT_FALSE(hardwareModel().empty());
}

TEST(BBViews, HiddenAncestorsSubviewsAndFrames) {
  ui::testing::ManualMainLoop m;
  auto grandparent = std::make_shared<ui::View>(), parent = std::make_shared<ui::View>(),
       child = std::make_shared<ui::View>(ui::Rect(3, 4, 10, 20));
  grandparent->AddSubview(parent);
  parent->AddSubview(child);
  EXPECT_FALSE(selfOrAncestorIsHidden(*child));
  // Only the topmost view is hidden; the flags of parent and child stay as they were. The answer
  // can turn true only if the check climbs more than one level.
  grandparent->set_hidden(true);
  EXPECT_TRUE(selfOrAncestorIsHidden(*child));
  adjustWidthTo(*child, 30);
  adjustOriginXTo(*child, 7);
  // Each helper changes one number of the frame: x goes from 3 to 7 and the width from 10 to 30,
  // while y = 4 and the height 20 are kept.
  EXPECT_EQ(child->frame(), ui::Rect(7, 4, 30, 20));
  removeAllSubviews(*child);  // none: nothing happens
  removeAllSubviews(*grandparent);
  EXPECT_TRUE(grandparent->subviews().empty());
  EXPECT_EQ(viewWithBackgroundColor(ui::Color::White())->frame(), ui::Rect());
  auto red = viewWithBackgroundColor(ui::Color::Rgb(1, 0, 0));
  red->set_frame({50, 50, 20, 10});
  // The rectangle is in the view's own coordinates, not its parent's: the view sits at (50, 50),
  // yet x = 10 to 20 selects its right half.
  const ui::Image image = imageOfRenderedViewRect(*red, {10, 0, 10, 10}, true);
  ASSERT_EQ(image.pixels().width(), 10u);
  EXPECT_EQ(ui::testing::PixelAt(image.pixels(), 5, 5), (ui::testing::Rgb{255, 0, 0}));
  // Not opaque: clear where the view draws nothing.
  auto clear = std::make_shared<ui::View>(ui::Rect(0, 0, 20, 10));
  auto dot = viewWithBackgroundColor(ui::Color::Rgb(0, 0, 1));
  dot->set_frame({0, 0, 10, 10});
  clear->AddSubview(dot);
  const ui::Image see_through = imageOfRenderedViewRect(*clear, {0, 0, 20, 10}, false);
  const std::vector<std::uint8_t>& px = see_through.pixels().rgba();
  // Byte offset of the sixth row: 4 bytes × 20 pixels × 5 rows = 400. Adding 4 × 5 reaches a pixel
  // inside the 10-wide dot, 4 × 15 one to its right; + 3 is the alpha byte and + 2 the blue one.
  const std::size_t row = 4 * see_through.pixels().width() * 5;
  EXPECT_EQ(px[row + 4 * 5 + 3], 255);
  EXPECT_EQ(px[row + 4 * 5 + 2], 255);
  EXPECT_EQ(px[row + 4 * 15 + 3], 0);
}

// The items the factories make say what the Part's arguments ask; the
// button item shows its own button and gives the item's view once shown.
TEST(BBBarItems, LabelsHintsLandscapeImagesAndTheButtonItem) {
  ui::testing::ManualMainLoop m;
  const ui::Image icon = imageFromColor(ui::Color::Rgb(1, 0, 0), {20, 20});
  const ui::Image wide = imageFromColor(ui::Color::Rgb(0, 1, 0), {30, 20});
  int taps = 0;
  const auto count = [&](ui::BarButtonItem&) { ++taps; };
  auto titled = barButtonItemWithTitleAccessibilityLabel("Done", "Finish editing", count);
  EXPECT_EQ(titled->title(), "Done");
  EXPECT_EQ(titled->accessibility_label(), "Finish editing");
  // The last argument is the enabled state. The hinted item below leaves it out and comes back
  // enabled.
  auto labelled = barButtonItemWithImageAccessibilityLabel(icon, "Search", count, false);
  EXPECT_EQ(labelled->accessibility_label(), "Search");
  EXPECT_FALSE(labelled->enabled());
  auto hinted = barButtonItemWithImageAccessibilityHint(icon, "Shows the pages", count);
  EXPECT_EQ(hinted->accessibility_hint(), "Shows the pages");
  EXPECT_TRUE(hinted->enabled());
  auto turned = barButtonItemWithImageLandscapeImagePhoneAccessibilityHint(icon, wide, "Turns", count, false);
  EXPECT_EQ(turned->landscape_image_phone().size(), (ui::Size{30, 20}));
  EXPECT_EQ(turned->accessibility_hint(), "Turns");
  EXPECT_FALSE(turned->enabled());

  auto both = buttonWithImage(icon, "Scan", count);
  EXPECT_EQ(both->title(), "Scan");
  EXPECT_EQ(both->image().size(), icon.size());
  // This pointer is borrowed from the item's custom view, so `both` must stay alive as long as it
  // is used. The assertion stops the test before a null pointer is dereferenced.
  auto* button = dynamic_cast<ui::Button*>(both->custom_view().get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->image_title_spacing(), 5);
  EXPECT_EQ(button->frame().size, button->SizeThatFits({}));
  // The item has no element yet because no bar has shown it. The same call gives the custom view
  // further down, after the navigation bars were updated and the loop had a turn.
  EXPECT_EQ(viewElement(*both), nullptr);
  ui::RecordingBackEnd screen({320, 480});
  auto top = std::make_shared<ui::ViewController>();
  top->navigation_item().right_items = {both};
  auto nav = std::make_shared<ui::NavigationController>(top);
  screen.window()->set_root_view_controller(nav);
  nav->UpdateBars();
  screen.Wait(0);
  EXPECT_EQ(viewElement(*both), both->custom_view());
  // Tap takes a point in window coordinates, so the button's centre is converted with a null
  // target first. One tap must run the handler given to the item exactly once.
  screen.Tap(button->ConvertPointTo(button->bounds().Center(), nullptr));
  EXPECT_EQ(taps, 1);
}

// Images by name come from the application's resources.
TEST(BBBarItems, ButtonImagesLoadByNameFromTheResources) {
  folivo::testing::TemporaryDirectory folder;
  // Every channel is 0x80, so the picture is a plain mid grey of 4 × 4 pixels and 48 bytes. The
  // checks look at its size, not its colour.
  const std::vector<std::uint8_t> red(4 * 4 * 3, 0x80);
  const std::vector<std::uint8_t> png = platform::EncodePng(4, 4, platform::PixelLayout::kRgb, red.data());
  std::ofstream(folder.path() / "red.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                   static_cast<std::streamsize>(png.size()));
  const char* before = std::getenv("FOLIVO_RESOURCES");
  // The text is copied because setenv may invalidate the pointer that getenv returned. `before` is
  // afterwards used just to tell a variable that was set from one that was not.
  const std::string kept = before ? before : "";
  ::setenv("FOLIVO_RESOURCES", folder.path().c_str(), 1);
  ui::Button button;
  setImageWithImageNameForNormalState(button, "red", "missing", "red.png");
  setBackgroundImageWithImageNameForNormalState(button, "red", "red", "missing");
  // The variable is put back before the checks, so the button must already hold its images by now;
  // a lookup made later would search another folder.
  if (before) ::setenv("FOLIVO_RESOURCES", kept.c_str(), 1); else ::unsetenv("FOLIVO_RESOURCES");
  EXPECT_EQ(button.current_image().size(), (ui::Size{4, 4}));
  button.set_selected(true);
  EXPECT_EQ(button.current_image().size(), (ui::Size{4, 4}));
  button.set_selected(false);
  button.set_enabled(false);
  // A name that is not there leaves the state to fall back to normal.
  EXPECT_EQ(button.current_image().size(), (ui::Size{4, 4}));
}

TEST(BBOrientation, TheOriginTableAndSidesOfANotice) {
  EXPECT_EQ(InterfaceOrientationForOrigin(0, 0), 1);
  EXPECT_EQ(InterfaceOrientationForOrigin(768, 1024), 2);
  EXPECT_EQ(InterfaceOrientationForOrigin(768, 0), 3);
  EXPECT_EQ(InterfaceOrientationForOrigin(0, 1024), 4);
  ui::Screen::Main().Configure({768, 1024}, 1, ui::Orientation::kPortrait);
  platform::dispatch::Notification notice{"StatusBarOrientationDidChange", nullptr, {}};
  // The notice carries one orientation and the other is read from the screen. 4 is a landscape
  // value: against the portrait screen the sides differ, against the landscape screen configured
  // next they do not.
  notice.user_info[kStatusBarOrientationUserInfoKey] = 4L;
  EXPECT_TRUE(orientationEffectivelyChanged(notice));
  ui::Screen::Main().Configure({1024, 768}, 1, ui::Orientation::kLandscapeRight);
  EXPECT_FALSE(orientationEffectivelyChanged(notice));
  ui::Screen::Main().Configure({1920, 1080}, 1);
  // A death test runs its statement in a child process and matches the pattern against what that
  // prints to stderr, so this test carries on afterwards. 5 lies outside the orientations 1 to 4.
  EXPECT_DEATH(OrientationsOnDifferentSides(5, 1), "orientation");
  platform::dispatch::Notification bare{"StatusBarOrientationDidChange", nullptr, {}};
  // A notice without the orientation entry is a programming error and ends the process, rather
  // than counting as "no change".
  EXPECT_DEATH(orientationEffectivelyChanged(bare), "number");

  // The screen's own notices, as it turns.
  std::vector<bool> effective;
  // The callback writes to `effective` by reference. The vector is declared before the observation
  // and so is destroyed after it.
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      ui::kDidChangeStatusBarOrientationNotification, nullptr, nullptr,
      [&](const platform::dispatch::Notification& n) { effective.push_back(orientationEffectivelyChanged(n)); });
  ui::Screen::Main().Configure({1920, 1080}, 1, ui::Orientation::kLandscapeRight);
  ui::Screen::Main().Configure({1080, 1920}, 1, ui::Orientation::kPortrait);
  ui::Screen::Main().Configure({1080, 1920}, 1, ui::Orientation::kPortraitUpsideDown);
  ui::Screen::Main().Configure({1920, 1080}, 1);
  // Only a change between landscape and portrait counts. Landscape to landscape right is false, on
  // to portrait true, portrait to upside down false, and back to landscape true.
  EXPECT_EQ(effective, (std::vector<bool>{false, true, false, true}));
}

TEST(BBImages, BytesToImageAndBack) {
  ui::testing::ManualMainLoop m;
  // Premultiplied (64, 0, 0) at alpha 128 gives red 127 (64 × 255 / 128,
  // truncated); a transparent pixel gives 0, 0, 0 and alpha 0.
  const ui::Image pixels(platform::Image(2, 1, {64, 0, 0, 128, 10, 20, 30, 0}));
  // The 9s are markers: a size with a zero side must leave both vectors as they are, while a valid
  // size must replace the old contents instead of appending to them.
  std::vector<std::uint8_t> rgb{9}, alpha{9};
  extractAsRGB(pixels, rgb, &alpha, {0, 10});
  EXPECT_EQ(rgb, std::vector<std::uint8_t>{9});  // untouched
  extractAsRGB(pixels, rgb, &alpha, {2, 1});
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{127, 0, 0, 0, 0, 0}));
  EXPECT_EQ(alpha, (std::vector<std::uint8_t>{128, 0}));
  // Without alpha: opaque.
  const ui::Image opaque = imageFromRGB({1, 2, 3, 4, 5, 6}, nullptr, {2.7, 1.2});
  // Fractional sizes are cut down to whole pixels: 2.7 × 1.2 becomes 2 × 1, which is just what the
  // six bytes fill.
  ASSERT_EQ(opaque.pixels().width(), 2u);
  EXPECT_EQ(opaque.pixels().rgba(), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_TRUE(imageFromRGB({1, 2, 3}, nullptr, {0, 1}).empty());
  EXPECT_TRUE(imageFromRGB({1, 2}, nullptr, {1, 1}).empty());  // too short
  // 10.5 × 20 points at scale 2.
  const ui::Image big(platform::Image(21, 40, std::vector<std::uint8_t>(21 * 40 * 4, 255)), 2);
  // The result is in pixels, not points: 10.5 × 2 = 21 and 20 × 2 = 40.
  EXPECT_EQ(bitmapSize(big), (ui::Size{21, 40}));
}

// A file that cannot be opened reads as an empty vector, so callers find out by checking the size.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream closes before the function returns, so a
// program started next sees all the bytes.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(BBImages, TheByteExchangeMatchesImageMagicksPremultiplication) {
  FOLIVO_PROGRAM_OR_SKIP("convert");
  folivo::testing::TemporaryDirectory dir;
  // Every alpha with a few colour values, straight.
  std::vector<std::uint8_t> rgb, alpha, rgba;
  const std::uint8_t values[] = {0, 1, 64, 127, 128, 200, 254, 255};
  for (int a = 0; a < 256; ++a)
    for (std::uint8_t v : values) {
      // The three channels differ on purpose, so that a mixed-up order shows: 200 gives 200, 55
      // and 100.
      const std::uint8_t px[3] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
      rgb.insert(rgb.end(), px, px + 3);
      rgba.insert(rgba.end(), {px[0], px[1], px[2], static_cast<std::uint8_t>(a)});
      alpha.push_back(static_cast<std::uint8_t>(a));
    }
  // The width equals the number of entries in `values` and the height the number of alphas, so
  // each row holds one alpha. Both must follow any change to the loops above, or the size handed
  // to convert no longer fits the file.
  const std::uint32_t w = 8, h = 256;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  WriteBytes(dir.path() / "in.rgba", rgba);
  // ImageMagick's premultiplication ...
  ASSERT_EQ(folivo::testing::RunCommand("convert -size " + size + " -depth 8 rgba:" + (dir.path() / "in.rgba").string() +
                                        " -alpha associate -depth 8 rgb:" + (dir.path() / "pre.rgb").string())
                .exit_code,
            0);
  const auto pre = ReadBytes(dir.path() / "pre.rgb");
  ASSERT_EQ(pre.size(), rgb.size());
  // The image stores four bytes a pixel and ImageMagick's file three, hence the two strides in the
  // loop below.
  const ui::Image image = imageFromRGB(rgb, &alpha, {double(w), double(h)});
  for (std::size_t i = 0; i < alpha.size(); ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(image.pixels().rgba()[4 * i + c], pre[3 * i + c]) << i << " " << c;
  // ... and its un-premultiplication with the quotient truncated (fx works
  // in floating point: a whole quotient is nudged up before the floor), of those
  // premultiplied pixels.
  std::vector<std::uint8_t> premultiplied;
  for (std::size_t i = 0; i < alpha.size(); ++i) premultiplied.insert(premultiplied.end(), {pre[3 * i], pre[3 * i + 1], pre[3 * i + 2], alpha[i]});
  WriteBytes(dir.path() / "pm.rgba", premultiplied);
  // For example, 2 at alpha 3 is exactly 170, and the nudge keeps a result just under it from
  // falling to 169. It cannot lift a real fraction: with a divisor of at most 255, that lies at
  // least 1/255 below the next whole number.
  ASSERT_EQ(folivo::testing::RunCommand("convert -size " + size + " -depth 8 rgba:" + (dir.path() / "pm.rgba").string() +
                                        " -channel RGB -fx 'u.a==0?0:floor(floor(u*255+0.5)*255/floor(u.a*255+0.5)+0.000001)/255'"
                                        " -depth 8 rgb:" + (dir.path() / "un.rgb").string())
                .exit_code,
            0);
  const auto theirs = ReadBytes(dir.path() / "un.rgb");
  std::vector<std::uint8_t> ours_rgb, ours_alpha;
  extractAsRGB(image, ours_rgb, &ours_alpha, {double(w), double(h)});
  EXPECT_EQ(ours_alpha, alpha);
  ASSERT_EQ(ours_rgb.size(), theirs.size());
  // Every mismatch is counted, but only the first five are printed, so a systematic error does not
  // flood the log with up to 6144 lines.
  int differ = 0;
  for (std::size_t i = 0; i < theirs.size(); ++i)
    if (ours_rgb[i] != theirs[i] && differ++ < 5)
      ADD_FAILURE() << "pixel " << i / 3 << " channel " << i % 3 << ": " << int(ours_rgb[i]) << " vs " << int(theirs[i])
                    << " (premultiplied " << int(premultiplied[4 * (i / 3) + i % 3]) << ", alpha " << int(alpha[i / 3]) << ")";
  EXPECT_EQ(differ, 0);
}

TEST(BBImages, ColoursReplacedAspectsBordersAndOrientation) {
  ui::testing::ManualMainLoop m;
  const ui::Image white = imageFromColor(ui::Color::White(), {3, 2});
  ASSERT_EQ(white.pixels().width(), 3u);
  // The same colour: the very same image.
  EXPECT_EQ(imageByReplacingColor(white, ui::Color::Black(), ui::Color::Black()).shared_pixels(), white.shared_pixels());
  const ui::Image red = imageByReplacingColor(white, ui::Color::White(), ui::Color::Rgb(1, 0, 0));
  EXPECT_EQ(ui::testing::PixelAt(red.pixels(), 2, 1), (ui::testing::Rgb{255, 0, 0}));
  // A source that is half transparent is refused, and the caller gets an empty image instead of a
  // partly replaced one.
  EXPECT_TRUE(imageByReplacingColor(imageFromColor(ui::Color::Gray(1, 0.5), {2, 2}), ui::Color::White(),
                                    ui::Color::Black())
                  .empty());
  // 200 × 100 to ratio 1: 200 × 200, the image 50 from the top; 100 × 200:
  // 200 × 200 with the image at the left.
  const ui::Image wide = imageByResizingWithAspect(imageFromColor(ui::Color::Black(), {200, 100}), 1, ui::Color::White());
  ASSERT_EQ(wide.pixels().height(), 200u);
  // The black band covers rows 50 to 149. Rows 49 and 50 pin its upper edge and row 150 the first
  // white row below it.
  EXPECT_EQ(ui::testing::PixelAt(wide.pixels(), 100, 49), (ui::testing::Rgb{255, 255, 255}));
  EXPECT_EQ(ui::testing::PixelAt(wide.pixels(), 100, 50), (ui::testing::Rgb{0, 0, 0}));
  EXPECT_EQ(ui::testing::PixelAt(wide.pixels(), 100, 150), (ui::testing::Rgb{255, 255, 255}));
  const ui::Image tall = imageByResizingWithAspect(imageFromColor(ui::Color::Black(), {100, 200}), 1, ui::Color::White());
  ASSERT_EQ(tall.pixels().width(), 200u);
  EXPECT_EQ(ui::testing::PixelAt(tall.pixels(), 99, 10), (ui::testing::Rgb{0, 0, 0}));
  EXPECT_EQ(ui::testing::PixelAt(tall.pixels(), 100, 10), (ui::testing::Rgb{255, 255, 255}));
  const ui::Image bordered = transparentBorderImage(white, 1);
  // One pixel is added on each side, so 3 × 2 becomes 5 × 4. Byte 3 is the alpha of the corner,
  // and 4 × (5 + 1) + 3 = 27 that of pixel (1, 1), the first one of the original picture.
  EXPECT_EQ(bordered.pixels().width(), 5u);
  EXPECT_EQ(bordered.pixels().rgba()[3], 0);
  EXPECT_EQ(bordered.pixels().rgba()[4 * (5 + 1) + 3], 255);
  const ui::Image turned(platform::Image(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}), 1, ui::ImageOrientation::kRight);
  const ui::Image up = orientationUpImage(turned);
  EXPECT_EQ(up.orientation(), ui::ImageOrientation::kUp);
  // The stored pixels are 2 × 1 with a quarter turn as a mark. Turning them upright swaps the
  // sides, so the width becomes 1.
  EXPECT_EQ(up.pixels().width(), 1u);
  // An image that is already upright comes back with the same pixel buffer, without a redraw.
  EXPECT_EQ(orientationUpImage(white).shared_pixels(), white.shared_pixels());
  EXPECT_EQ(renderingModeTemplateImage(white).rendering_mode(), ui::ImageRenderingMode::kAlwaysTemplate);
}

TEST(BBImages, SavedPhotosGoToAFolivoFolderUnderUniqueNames) {
  folivo::testing::TemporaryDirectory dir;
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  // The album's folder is looked up under HOME, so pointing it at the temporary directory keeps
  // the test out of the user's own pictures.
  setenv("HOME", dir.path().c_str(), 1);
  const auto first = addToPhotoAlbum(imageFromColor(ui::Color::White(), {4, 4}));
  const auto second = addToPhotoAlbum(imageFromColor(ui::Color::Black(), {4, 4}));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(std::filesystem::path(*first).parent_path().filename(), "Folivo");
  // Reading the file back shows that a real picture was written, not just a name returned.
  EXPECT_EQ(platform::Image::Read(*second).width(), 4u);
  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace pods
