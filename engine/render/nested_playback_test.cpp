// Nested content and clips in the render consumer: the clip of a bounding
// box (a region when it is a device rectangle, a coverage painter when
// rotated, nothing new when it holds the whole clip), when nested content
// needs a group of its own, and the pixels of clip paths (culled, merged
// across marked content, ending with their save level).
#include "engine/render/nested_playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/testing/gstate_probe.h"
#include "engine/raster/group_test_support.h"
#include "engine/render/render_consumer.h"
#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::render {
namespace {

using imaging_model::RasterPainter;
using imaging_model::ScanlineRegion;
using imaging_model::TransparencyGroup;

// A render consumer over a 100 x 100 RGB group, the page upright at 72 dpi.
class ConsumerFixture : public ::testing::Test {
 protected:
  ConsumerFixture()
      : document_({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                   {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}}) {
    MorvaneContext& context = GetMorvaneContext();
    mvk::transient_heap& heap = scope_.heap();
    const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
        color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
    const imaging_model::PaintArea area{page_, 0, 100};
    auto* backdrop = imaging_model::IsolatedBackdrop::Create(heap, context, rgb);
    group_ = imaging_model::MakeGroupWithRaster(heap, context, area, rgb, *backdrop, true, false,
                                                false);
    region_ = imaging_model::MakeScanlineRegion(heap, context, heap, page_);
    setup_ = RenderConsumerSetup::Create(heap, context, *group_, region_, {1, 0, 0, -1, 0, 100},
                                         &document_.caches(), 2);
    consumer_.emplace(*setup_, nullptr, nullptr, nullptr);
  }

  mvk::transient_heap_scope scope_;
  content::testing::TestDocument document_;
  const mvk::int_rectangle page_{0, 0, 100, 100};
  TransparencyGroup* group_;
  ScanlineRegion* region_;
  RenderConsumerSetup* setup_;
  std::optional<RenderConsumer> consumer_;
};

TEST_F(ConsumerFixture, TheClipOfABoundingBox) {
  RasterPainter* painter = nullptr;
  // A box holding the whole clip: the clip as it is.
  EXPECT_EQ(ClipToBoundingBox(*consumer_, {-10, -10, 200, 200}, painter), region_);
  EXPECT_EQ(painter, nullptr);
  // A smaller one, as given or with its corners swapped: a region of its pixels.
  for (const Rectangle& box : {Rectangle{10, 20, 30, 40}, Rectangle{40, 60, -30, -40}}) {
    ScanlineRegion* clipped = ClipToBoundingBox(*consumer_, box, painter);
    EXPECT_NE(clipped, region_);
    EXPECT_EQ(clipped->bounds(), (mvk::int_rectangle{10, 40, 40, 80}));
    EXPECT_TRUE(clipped->isRectangle());
    EXPECT_EQ(painter, nullptr);
  }
  // Rotated by 45 degrees: a coverage painter, the region unchanged.
  const double c = std::sqrt(0.5);
  consumer_->ConcatMatrix({c, c, -c, c, 50, 20});
  EXPECT_EQ(ClipToBoundingBox(*consumer_, {0, 0, 30, 30}, painter), region_);
  ASSERT_NE(painter, nullptr);
  EXPECT_FALSE(mvk::rectangle::is_empty(painter->bounds()));
  // A matrix that overflows: the box clips everything away.
  consumer_->ConcatMatrix({1e300, 0, 0, 1e300, 0, 0});
  consumer_->ConcatMatrix({1e300, 0, 0, 1e300, 0, 0});
  EXPECT_TRUE(ClipToBoundingBox(*consumer_, {0, 0, 30, 30}, painter)->isEmpty());
}

// A box without area clips everything away, upright or rotated, wherever
// its edges fall (a fractional position would otherwise keep a pixel's
// column or row), as both peers draw such forms.
TEST_F(ConsumerFixture, ABoundingBoxWithoutAreaClipsEverything) {
  const double c = std::sqrt(0.5);
  const struct {
    const char* what;
    Matrix matrix;
    Rectangle box;
  } cases[] = {
      {"[0 0 0 0] at a fractional offset", {1, 0, 0, 1, 10.5, 10.5}, {0, 0, 0, 0}},
      {"a zero-width column", {1, 0, 0, 1, 0.25, 0}, {20, 20, 0, 60}},
      {"a zero-height row", {1, 0, 0, 1, 0, 0.5}, {20, 20, 60, 0}},
      {"rotated", {c, c, -c, c, 50, 20}, {0, 0, 30, 0}},
  };
  for (const auto& k : cases) {
    // Each matrix concatenated onto the ones before: the box is judged in
    // its own space.
    consumer_->ConcatMatrix(k.matrix);
    RasterPainter* painter = nullptr;
    EXPECT_TRUE(ClipToBoundingBox(*consumer_, k.box, painter)->isEmpty()) << k.what;
    EXPECT_EQ(painter, nullptr) << k.what;
  }
}

TEST_F(ConsumerFixture, WhenNestedContentNeedsAGroup) {
  store::testing::SyntaxStore groups({
      {1, "<< /S /Transparency /I true >>"},
      {2, "<< /S /Transparency >>"},
      {3, "<< /S /Transparency /K true >>"},
  });
  const struct {
    const char* what;
    std::optional<store::Dictionary> group;
    double fill_alpha;
    bool painter;
    bool nested;
    bool isolated;
    bool knockout;
  } cases[] = {
      {"no group dictionary, alpha 1, Normal", std::nullopt, 1, false, false, false, false},
      {"a non-isolated group dictionary", groups.Dict(2), 1, false, false, false, false},
      {"an isolated group", groups.Dict(1), 1, false, true, true, false},
      {"a knockout group", groups.Dict(3), 1, false, true, false, true},
      {"fill alpha 0.5", std::nullopt, 0.5, false, true, false, false},
      {"a clip painter", std::nullopt, 1, true, true, false, false},
  };
  RasterPainter* rotated = nullptr;
  {
    const double c = std::sqrt(0.5);
    consumer_->ConcatMatrix({c, c, -c, c, 50, 20});
    ClipToBoundingBox(*consumer_, {0, 0, 30, 30}, rotated);
    consumer_->ConcatMatrix({c, -c, c, c, 0, 0});
  }
  for (const auto& c : cases) {
    consumer_->render_state().fill_alpha = c.fill_alpha;
    mvk::int_rectangle area = page_;
    TransparencyGroup* group =
        BeginGroupIfNeeded(*consumer_, area, c.group, c.painter ? rotated : nullptr, *region_);
    EXPECT_EQ(group != group_, c.nested) << c.what;
    if (group == group_) continue;
    EXPECT_EQ(group->isolated(), c.isolated) << c.what;
    EXPECT_EQ(group->knockout(), c.knockout) << c.what;
    EXPECT_EQ(&group->parent(), group_) << c.what;
    if (c.painter) {
      EXPECT_EQ(area, mvk::rectangle::intersect(page_, rotated->bounds())) << c.what;
    }
  }
}

// Pixel (x, y) from the bottom left of a 100 x 100 page drawn at 72 dpi.
std::vector<int> ClipPagePixel(const std::string& content, int x, int y) {
  const std::string pdf = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
       "/Resources << /Properties << /X << >> >> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"});
  auto document = testing::OpenPdf(pdf);
  testing::RecordingClient client;
  const testing::Picture picture = testing::DrawToPicture(*document, 0, 72, client);
  EXPECT_EQ(testing::ErrorKind(client.error), "none") << content;
  return picture.At(x, 99 - y);
}

TEST(ClipPaths, Pixels) {
  using Rgb = std::vector<int>;
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  const struct {
    const char* what;
    const char* content;
    int x, y;
    Rgb expected;
  } cases[] = {
      {"a culled clip clips the rest of its level away",
       "q 200 200 10 10 re W n 0 g 0 0 100 100 re f Q", 50, 50, white},
      {"... and ends with it", "q 200 200 10 10 re W n Q 0 g 0 0 100 100 re f", 50, 50, black},
      {"a clip ends at its Q", "q 0 0 10 10 re W n Q 0 g 0 0 100 100 re f", 50, 50, black},
      {"a clip in a nested level ends at its Q",
       "q q 0 0 10 10 re W n Q 0 g 20 20 10 10 re f Q", 25, 25, black},
      // A rectangle and a diamond merged across marked content: their
      // intersection.
      {"merged: inside both",
       "q 10 10 80 80 re W n /OC /X BDC 50 0 m 100 50 l 50 100 l 0 50 l h W n EMC "
       "0 g 0 0 100 100 re f Q",
       50, 50, black},
      {"merged: inside the rectangle only",
       "q 10 10 80 80 re W n /OC /X BDC 50 0 m 100 50 l 50 100 l 0 50 l h W n EMC "
       "0 g 0 0 100 100 re f Q",
       12, 12, white},
      {"merged: inside the diamond only",
       "q 10 10 80 80 re W n /Span BMC EMC 50 0 m 100 50 l 50 100 l 0 50 l h W n "
       "0 g 0 0 100 100 re f Q",
       95, 50, white},
      {"even-odd clip", "q 10 10 80 80 re 30 30 40 40 re W* n 0 g 0 0 100 100 re f Q", 50, 50,
       white},
      // Device coordinates that overflow reach no integer conversion; the
      // page goes on.
      {"an overflowing clip and fill draw nothing",
       "q 1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm 0 0 1 1 re W n 0 0 1 1 re f "
       "0 0 m 1 0 l 0 1 l W n 0 0 1 1 re f Q 0 g 10 10 5 5 re f",
       12, 12, black},
      {"... nor anything of theirs",
       "q 1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm 0 0 1 1 re W n 0 0 1 1 re f Q", 50, 50,
       white},
      {"nonzero clip", "q 10 10 80 80 re 30 30 40 40 re W n 0 g 0 0 100 100 re f Q", 50, 50,
       black},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClipPagePixel(c.content, c.x, c.y), c.expected) << c.what;
}

// A 100 x 100 page drawn at 72 dpi.
testing::Picture ClipPage(const std::string& content) {
  const std::string pdf = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream"});
  auto document = testing::OpenPdf(pdf);
  testing::RecordingClient client;
  return testing::DrawToPicture(*document, 0, 72, client);
}

// Page-sized even-odd clips with holes (each a group over the whole page)
// around a small fill, around nothing, and around a fill that crosses a
// hole: the page is the one drawn without clips, but for the hole's
// pixels. Only what a level painted is taken back through its clip; the
// rest of the group is the backdrop it was made from.
TEST(ClipPaths, APageSizedClipTakesBackWhatItsLevelPainted) {
  const std::string background = "0.5 g 0 0 100 100 re f 0 0 1 rg 0 0 30 100 re f ";
  const std::string holes = "0 0 100 100 re 60.3 60.3 20.4 20.4 re 5.5 80.2 3.6 3.1 re W* n ";
  const testing::Picture clipped =
      ClipPage(background + "q " + holes + "1 0 0 rg 10.2 10.4 10.5 10 re f Q q " + holes +
               "Q q " + holes + "0 1 0 rg 50 65 40 5 re f Q");
  const testing::Picture plain = ClipPage(background +
                                          "1 0 0 rg 10.2 10.4 10.5 10 re f "
                                          "0 1 0 rg 50 65 40 5 re f");
  ASSERT_EQ(clipped.width, 100);
  ASSERT_EQ(plain.width, 100);
  int same = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The hole at 60.3 .. 80.7 both ways: device rows 19.3 .. 39.7.
      const bool hole = y >= 18 && y <= 41 && x >= 59 && x <= 81;
      if (hole) continue;
      ASSERT_EQ(clipped.At(x, y), plain.At(x, y)) << x << ", " << y;
      ++same;
    }
  }
  EXPECT_EQ(same, 100 * 100 - 23 * 24);
  // Inside the hole the green bar is gone: the gray backdrop shows.
  EXPECT_EQ(clipped.At(70, 32), plain.At(70, 50));
  EXPECT_NE(plain.At(70, 32), plain.At(70, 50));
}

}  // namespace
}  // namespace morvane::pdf::render
