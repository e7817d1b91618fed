// The scan's small views: colours, the focus square's ticks, the badge, the
// thumbnail stack and the organise cell; and their pictures on the
// recording back end against SVG of the same geometry drawn by rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image/image_encoders.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/ui_picture_test_support.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_appearance.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "pods/scan/ui/scan_thumbnail_stack.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// A root view controller on a recording back end, with a main loop that the tests move on by hand.
// The loop is declared first, so it exists before the back end and the controller and outlives
// both.
struct ViewScene {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  explicit ViewScene(ui::Size size, double scale = 2) : screen(size, scale) {
    root->view()->set_background_color(ui::Color::White());
    screen.window()->set_root_view_controller(root);
    // Lets the work queued by installing the root finish before a test adds its views.
    m.loop.AdvanceBy(1);
  }
};

TEST(ScanAppearance, ColoursTicksAndTheBadgeText) {
  EXPECT_EQ(ZFKSAppearance::COLOR_IOS_TINT_BLUE(), ui::Color::Rgb(33.0f / 255.0f, 117.0f / 255.0f, 200.0f / 255.0f));
  // Divided as floats and then widened, because the comparison is exact: 224.0 / 255.0 in double
  // differs in its last digits.
  EXPECT_EQ(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY().red, static_cast<double>(224.0f / 255.0f));
  // Small: ticks of 6 meeting the middle of each side of an 80-point square.
  const auto small = ZFKSAutoFocusSquare::Ticks(true);
  EXPECT_EQ(small[0].from, (ui::Point{40, 0}));
  EXPECT_EQ(small[0].to, (ui::Point{40, 6}));
  EXPECT_EQ(small[1].from, (ui::Point{80, 40}));
  EXPECT_EQ(small[1].to, (ui::Point{74, 40}));
  EXPECT_EQ(small[2].to, (ui::Point{40, 74}));
  EXPECT_EQ(small[3].to, (ui::Point{6, 40}));
  // The large square has sides of 120 and ticks of 8, so its right tick runs from 120 in to 112,
  // halfway down at 60.
  EXPECT_EQ(ZFKSAutoFocusSquare::Ticks(false)[1].to, (ui::Point{112, 60}));
  ZFKScanBadgeView badge;
  EXPECT_EQ(badge.impl()->accessibility_identifier(), "BadgeItem");
  EXPECT_FALSE(badge.impl()->user_interaction_enabled());
  // Zero means no text, while a negative number is shown as it is. One badge goes through the
  // cases in order, so the second zero checks that a number already shown is taken away again.
  const struct {
    long number;
    std::optional<std::string> shown;
  } kCases[] = {{0, std::nullopt}, {-1, "-1"}, {12, "12"}, {0, std::nullopt}};
  for (const auto& c : kCases) {
    badge.setBadgeNumber(c.number);
    EXPECT_EQ(badge.badgeNumber(), c.number);
    EXPECT_EQ(badge.impl()->badgeValue(), c.shown);
    // The badge has no size exactly when it has no text.
    EXPECT_EQ(badge.impl()->frame().IsEmpty(), !c.shown);
  }
}

TEST(ScanAppearance, FocusSquaresAndTheBadgeMatchTheirSvg) {
  // The reference picture is drawn by this program; without it there is nothing to compare with
  // and the test is skipped.
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  ViewScene s({250, 140});
  auto small = std::make_shared<ZFKSAutoFocusSquare>(ui::Rect(10, 10, 80, 80));
  small->setSmall_square(true);
  auto large = std::make_shared<ZFKSAutoFocusSquare>(ui::Rect(110, 10, 120, 120));
  auto badge = std::make_shared<ZFKScanBadgeView>(ui::Rect(30, 105, 40, 20));
  badge->setBadgeNumber(-1);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{small, large, badge}) s.root->view()->AddSubview(v);
  s.m.loop.AdvanceBy(2);  // the shrinking is over
  // Taken from the badge itself, as its width depends on the text; the SVG below thus checks where
  // and how the badge is drawn, not how wide it is.
  const double badge_width = badge->impl()->frame().width();
  std::ostringstream svg;
  // Takes the top-left corner, the side, half the side as l and the tick length as t.
  const auto square = [&](double x, double y, double side, double l, double t) {
    // A stroke is centred on its path, so the rectangle is drawn in by half of 1.5 to keep the
    // line inside the view: a side of 80 becomes 78.5. The ticks run inward from the middle of the
    // sides; for the small square at (10, 10) the top one goes from (50, 10) to (50, 16).
    svg << "<rect x=\"" << x + 0.75 << "\" y=\"" << y + 0.75 << "\" width=\"" << side - 1.5 << "\" height=\""
        << side - 1.5 << "\" rx=\"0.75\" fill=\"none\" stroke=\"#FDC94F\" stroke-width=\"1.5\"/>"
        << "<path d=\"M" << x + l << " " << y << "V" << y + t << "M" << x + 2 * l << " " << y + l << "H" << x + 2 * l - t
        << "M" << x + l << " " << y + 2 * l << "V" << y + 2 * l - t << "M" << x << " " << y + l << "H" << x + t
        << "\" fill=\"none\" stroke=\"#FDC94F\" stroke-width=\"1.5\" stroke-linejoin=\"round\"/>";
  };
  square(10, 10, 80, 40, 6);
  square(110, 10, 120, 60, 8);
  const ui::Font font(ZFKScanBadgeImpl::kFontSize);
  // The text is centred by its measured width. Its baseline lies below the badge's middle line,
  // 105 + 9, by half the sum of ascender and descender, the descender being negative.
  svg << "<rect x=\"30\" y=\"105\" width=\"" << badge_width << "\" height=\"18\" rx=\"9\" fill=\"rgb(255,58.9,47.9)\"/>"
      << "<text x=\"" << 30 + (badge_width - font.Width("-1")) / 2 << "\" y=\""
      << 105 + 9 + (font.ascender() + font.descender()) / 2
      << "\" font-family=\"Helvetica, Nimbus Sans, sans-serif\" font-size=\"13\" fill=\"white\">-1</text>";
  EXPECT_GE(uitest::AgainstSvg(s.screen, "scan-focus-badge", svg.str()), 35.0);
}

// --- the thumbnail stack

platform::Image Solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The pixels are opaque, so a transparent one in a stacked image can come from the added border
  // alone.
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return platform::Image(w, h, std::move(rgba));
}

TEST(ScanThumbnailStack, ThreeViewsFannedAFourthOnTopAndTheTargets) {
  ViewScene s({300, 300}, 1);
  auto stack = ZFKScanThumbnailStack::Create({100, 100, 60, 80});
  s.root->view()->AddSubview(stack);
  s.m.loop.AdvanceBy(1);
  const ui::View* root = s.root->view();
  std::vector<double> offsets;
  for (int i = 0; i < 4; ++i) {
    // Asked before the add, as a flight would, and less the stack's own x of 100. The fifth value,
    // taken after the loop, shows that the shift stops growing.
    offsets.push_back(stack->targetRectForNewImageInView(root).x() - 100);
    // The red value tells the pages apart: 0, 50, 100 and 150. The 100 of the third page must be
    // gone at the end.
    stack->addThumbnailForImage(ui::Image(Solid(30, 40, static_cast<std::uint8_t>(50 * i), 0, 0)));
  }
  offsets.push_back(stack->targetRectForNewImageInView(root).x() - 100);
  EXPECT_EQ(offsets, (std::vector<double>{0, 5, 10, 15, 15}));
  const auto& views = stack->imagesHolder()->subviews();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(stack->badge()->badgeNumber(), 4);
  // The top view shows the fourth page; the two below the first two.
  const auto red_of = [&](std::size_t i) {
    // Pixel 165 of an image 62 wide is row 2, column 41: inside the border, where a page of one
    // colour has the same value throughout.
    return static_cast<ui::ImageView*>(views[i].get())->image().pixels().rgba()[4 * (5 * 32 + 5)];
  };
  EXPECT_EQ(red_of(0), 0);
  EXPECT_EQ(red_of(1), 50);
  EXPECT_EQ(red_of(2), 150);
  // Bottom −10 degrees and 0 points, middle −5 and 5, top 0 and 10, each
  // about its bottom-left corner.
  const double kAngles[] = {-10, -5, 0}, kShifts[] = {0, 5, 10};
  for (std::size_t i = 0; i < 3; ++i) {
    const ui::AffineTransform& t = views[i]->transform();
    // For a rotation a is the cosine and b the sine, so this gives back the angle, negative for a
    // turn to the left.
    EXPECT_NEAR(std::atan2(t.b, t.a) * 180 / M_PI, kAngles[i], 1e-9);
    // The bottom-left corner in the view's own space. As the turn is about this point, it may move
    // by the shift alone and must stay at y 80.
    const ui::Point corner = views[i]->ConvertPointTo({0, 80}, stack->imagesHolder().get());
    EXPECT_NEAR(corner.x, kShifts[i], 1e-9);
    EXPECT_NEAR(corner.y, 80, 1e-9);
  }
  // The image is fitted to the holder with a transparent pixel around it.
  const ui::Image& shown = static_cast<ui::ImageView*>(views[0].get())->image();
  // The 30 × 40 page is enlarged to the holder's 60 × 80, and the border adds one pixel on either
  // side.
  EXPECT_EQ(shown.pixels().width(), 62u);
  EXPECT_EQ(shown.pixels().height(), 82u);
  // The fourth byte is the alpha of the top-left pixel.
  EXPECT_EQ(shown.pixels().rgba()[3], 0);
}

TEST(ScanThumbnailStack, AStackOfThreeMatchesItsSvg) {
  FOLIVO_PROGRAM_OR_SKIP("rsvg-convert");
  ViewScene s({200, 160});
  auto stack = ZFKScanThumbnailStack::Create({60, 40, 60, 80});
  s.root->view()->AddSubview(stack);
  s.m.loop.AdvanceBy(1);
  const std::uint8_t colours[3][3] = {{200, 40, 40}, {40, 160, 60}, {40, 60, 220}};
  for (const auto& c : colours) stack->addThumbnailForImage(ui::Image(Solid(60, 80, c[0], c[1], c[2])));
  // The SVG draws the pages alone.
  stack->badge()->set_hidden(true);
  s.m.loop.AdvanceBy(1);
  std::ostringstream svg;
  for (int i = 0; i < 3; ++i) {
    // Each page as 60 × 80 pixels with a transparent pixel around, fitted
    // into the holder, rotated about its bottom-left corner (60, 120) and
    // moved right by 5 i.
    std::vector<std::uint8_t> rgba(62 * 82 * 4, 0);
    // Starts at 1 and ends at 60 and 80, so the outermost pixels keep their zeros and stay
    // transparent.
    for (int y = 1; y <= 80; ++y)
      for (int x = 1; x <= 60; ++x) {
        std::uint8_t* p = &rgba[4 * (y * 62 + x)];
        p[0] = colours[i][0], p[1] = colours[i][1], p[2] = colours[i][2], p[3] = 255;
      }
    // SVG applies these from right to left: the corner (60, 120) goes to the origin, the page is
    // turned, and the corner comes back at 60 + 5 i. The first page is turned by -10 degrees at
    // 60, the last by 0 at 70. The meet rule stands for the view's aspect fit and shrinks the 62 ×
    // 82 pixels into 60 × 80.
    svg << "<g transform=\"translate(" << 60 + 5 * i << " 120) rotate(" << -5 * (2 - i) << ") translate(-60 -120)\">"
        << "<image x=\"60\" y=\"40\" width=\"60\" height=\"80\" preserveAspectRatio=\"xMidYMid meet\" "
        << "xlink:href=\"data:image/png;base64,"
        << uitest::Base64(platform::EncodePng(62, 82, platform::PixelLayout::kRgba, rgba.data())) << "\"/></g>";
  }
  EXPECT_GE(uitest::AgainstSvg(s.screen, "scan-stack", svg.str()), 35.0);
}

// A new document in a temporary folder and a stack on screen. Members are destroyed in reverse
// order, so the document goes before its folder, the bridge and the main loop.
class ScanDocumentViewsTest : public ::testing::Test {
 protected:
  ScanDocumentViewsTest() {
    document_ = ZFKScanDocument::initWithURL((dir_.path() / "scan").string(), 0.6, 2);
    // The call returns an error, so false means success. EXPECT is used because ASSERT returns
    // from its function, which a constructor does not allow.
    EXPECT_FALSE(document_->createDocument());
    s_.root->view()->AddSubview(stack_);
    s_.m.loop.AdvanceBy(1);
  }
  ~ScanDocumentViewsTest() override {
    // The completion writes to this local variable, so the destructor must not end before it has
    // run.
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    Until([&] { return done; });
  }
  // A failed ASSERT_TRUE leaves this helper, not the test that called it; the test goes on with
  // the failure recorded.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(s_.m.loop, done, 0.1)); }
  // The seed becomes the picture's blue, by which the tests below recognise a page.
  ScanPagePtr AddPage(std::uint8_t seed) {
    ScanError error;
    auto page = document_->createPageWithImage(scantest::PatternImage(60, 80, seed), false, false, &error);
    document_->addPage(page);
    return page;
  }

  ViewScene s_{{400, 400}, 1};
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory dir_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::shared_ptr<ZFKScanThumbnailStack> stack_ = ZFKScanThumbnailStack::Create({100, 100, 60, 80});
};

TEST_F(ScanDocumentViewsTest, TheStackFollowsTheDocumentAndEmptiesWhenItIsDeleted) {
  for (std::uint8_t i = 0; i < 5; ++i) AddPage(static_cast<std::uint8_t>(40 * i));
  stack_->syncToDocument(document_);
  EXPECT_EQ(stack_->badge()->badgeNumber(), 5);
  const auto& views = stack_->imagesHolder()->subviews();
  ASSERT_EQ(views.size(), 3u);
  // Pages 3, 4 and 5 (their blue is the seed).
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& px = static_cast<ui::ImageView*>(views[i].get())->image().pixels();
    // The blue of the pixel in row 40, column 30, near the middle. The seeds are 0, 40, 80, 120
    // and 160, so the three views must show 80, 120 and 160; the tolerance is for the loss in
    // compression.
    EXPECT_NEAR(int(px.rgba()[4 * (40 * px.width() + 30) + 2]), 40 * int(i + 2), 4) << i;  // JPEG
  }
  stack_->syncToDocument(nullptr);
  EXPECT_TRUE(stack_->imagesHolder()->subviews().empty());
  EXPECT_EQ(stack_->badge()->badgeNumber(), 0);
  // Filled again, so that the deletion has something to empty.
  stack_->syncToDocument(document_);
  bool deleted = false;
  document_->deleteDocumentWithCompletion([&](const ScanError&) { deleted = true; });
  // Waits for the completion and the emptied badge together, so the order in which they come
  // doesn't matter.
  Until([&] { return deleted && stack_->badge()->badgeNumber() == 0; });
  EXPECT_TRUE(stack_->imagesHolder()->subviews().empty());
  // The fixture's destructor shuts down whatever document_ holds, so a new document takes the
  // place of the deleted one.
  document_ = ZFKScanDocument::initWithURL((dir_.path() / "other").string(), 0.6, 1);
}

TEST_F(ScanDocumentViewsTest, TheCellShowsItsPageOnlyAndNumbersFromOne) {
  AddPage(10);
  AddPage(20);
  AddPage(30);
  // Less the 24 points of the number's strip, this leaves a container of 100 × 100.
  auto cell = std::make_shared<ZFKScanOrganizeViewCell>(ui::Rect(0, 0, 100, 124));
  s_.root->view()->AddSubview(cell);
  EXPECT_TRUE(cell->cellInUse());
  EXPECT_EQ(cell->pageIndex(), ZFKScanOrganizeViewCell::kNotFound);
  cell->setDocument(document_, 0);
  // The number is there at once, before the image has been fetched.
  EXPECT_EQ(cell->pageNumber->text(), "1");
  Until([&] { return !cell->thumbnail->image().empty(); });
  // The image's arrival asks for a layout, which needs the loop to run.
  s_.m.loop.AdvanceBy(1);
  // Laid out at the bottom of its container, centred, with its border.
  EXPECT_EQ(cell->thumbnailTop, 0);
  // A 60 × 80 page is fitted to 75 × 100, which leaves 12.5 on either side; the left edge is
  // rounded down.
  EXPECT_EQ(cell->thumbnailLeft, 12);
  EXPECT_EQ(cell->thumbnail->border_width(), 1);
  // Reused for page 2, then at once for page 3: grey and empty until page
  // 3's image; page 2's late image is never shown.
  cell->prepareForReuse();
  cell->setDocument(document_, 1);
  EXPECT_TRUE(cell->thumbnail->image().empty());
  EXPECT_EQ(cell->thumbnail->background_color(), ui::Color::Gray(0.5));
  // The loop doesn't run between the two calls, so the cell moves on while page 2's image is still
  // on its way.
  cell->setDocument(document_, 2);
  Until([&] { return !cell->thumbnail->image().empty(); });
  s_.m.loop.AdvanceBy(1);
  const auto& px = cell->thumbnail->image().pixels();
  // The blue of the middle pixel: page 3 has 30, and page 2's 20 would fall outside the tolerance
  // of 5.
  EXPECT_NEAR(int(px.rgba()[4 * (px.width() * (px.height() / 2) + px.width() / 2) + 2]), 30, 5);  // JPEG
  EXPECT_EQ(cell->pageNumber->text(), "3");
  // Dragging: the number hidden, the overlay shown; a layout pass hides the
  // overlay again.
  cell->setIsDragging(true);
  EXPECT_TRUE(cell->pageNumber->hidden());
  EXPECT_FALSE(cell->overlay->hidden());
  cell->SetNeedsLayout();
  cell->LayoutIfNeeded();
  EXPECT_TRUE(cell->overlay->hidden());
  EXPECT_EQ(cell->overlay->background_color(), ZFKScanOrganizeViewCell::OVERLAY_COLOR());
  cell->prepareForReuse();
  // The layout pass has hidden the overlay but not ended the drag; prepareForReuse does that.
  EXPECT_FALSE(cell->isDragging());
  cell->clearImage();
  EXPECT_TRUE(cell->thumbnail->image().empty());
}

}  // namespace
}  // namespace pods
