// The render consumer painting fills: groups under constant alpha and
// blend modes, the dirty rectangle, content bounds, optional content, the
// paint source of each kind of colour space, and recovery from one bad
// paint.
#include "engine/render/render_consumer.h"

#include <gtest/gtest.h>

#include "engine/content/render_operations.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace {

using content::testing::TestDocument;
using testing::DrawPage;
using testing::FailureKind;
using testing::OnePage;
using testing::PageRaster;

// Pixel (x, y) counted from the bottom left in points at 72 dpi.
std::vector<int> Pixel(const PageRaster& page, int x, int y) { return page.At(x, page.height - 1 - y); }

PageRaster DrawPage(const std::string& content, const std::string& resources = "<< >>",
                    std::map<std::int32_t, std::string> more = {},
                    const std::string& catalog = "") {
  TestDocument document(OnePage(content, resources, std::move(more), "[0 0 40 40]", catalog));
  return DrawPage(document, 3, 72);
}

using V = std::vector<int>;

TEST(RenderConsumer, FillsByRuleAndColour) {
  const PageRaster page = DrawPage("0 0 1 rg 10 10 20 20 re f");
  EXPECT_EQ(Pixel(page, 15, 15), (V{0, 0, 255}));
  EXPECT_EQ(Pixel(page, 5, 5), (V{255, 255, 255}));
  EXPECT_EQ(FailureKind(page), "none");
  // Even-odd leaves the inner square of two nested ones empty.
  const std::string squares = "0 g 5 5 30 30 re 15 15 10 10 re ";
  EXPECT_EQ(Pixel(DrawPage(squares + "f"), 20, 20), (V{0, 0, 0}));
  EXPECT_EQ(Pixel(DrawPage(squares + "f*"), 20, 20), (V{255, 255, 255}));
}

TEST(RenderConsumer, ConstantAlphaAndBlendModes) {
  const std::string gs = "<< /ExtGState << /H << /ca 0.5 >> /M << /BM /Multiply >> >> >>";
  // Alpha 0.5 is the byte 127: white keeps 128 of 255.
  PageRaster half = DrawPage("/H gs 0 g 10 10 20 20 re f", gs);
  EXPECT_EQ(Pixel(half, 15, 15), (V{128, 128, 128}));
  EXPECT_TRUE(half.events.empty());
  // Multiply of yellow under cyan is green; the paint reports its mode.
  PageRaster multiply = DrawPage("1 1 0 rg 0 0 40 40 re f /M gs 0 1 1 rg 10 10 20 20 re f", gs);
  EXPECT_EQ(Pixel(multiply, 15, 15), (V{0, 255, 0}));
  EXPECT_EQ(Pixel(multiply, 5, 5), (V{255, 255, 0}));
  EXPECT_EQ(multiply.events, (std::vector<std::tuple<int, int, int>>{{1, 4, 1}}));
}

TEST(RenderConsumer, FillAndStrokeMeetOnce) {
  const std::string gs =
      "<< /ExtGState << /Both << /ca 0.5 /CA 0.5 >> /Stroke << /CA 0.5 >> >> >>";
  // The stroke (4 wide) and the fill overlap on x 10 to 12.
  const std::string path = "0 g 1 0 0 RG 4 w 10 10 20 20 re B";
  // Equal alphas: one layer of 50 %, the stroke replacing the fill under it.
  const PageRaster both = DrawPage("/Both gs " + path, gs);
  EXPECT_EQ(Pixel(both, 11, 20), (V{255, 128, 128}));
  EXPECT_EQ(Pixel(both, 20, 20), (V{128, 128, 128}));
  // Only the stroke translucent: a knockout group, the stroke over the
  // backdrop where it covers the fill, not over the fill.
  const PageRaster stroke = DrawPage("/Stroke gs " + path, gs);
  EXPECT_EQ(Pixel(stroke, 11, 20), (V{255, 128, 128}));
  EXPECT_EQ(Pixel(stroke, 20, 20), (V{0, 0, 0}));
  // Both opaque: the stroke simply covers the fill.
  EXPECT_EQ(Pixel(DrawPage(path), 11, 20), (V{255, 0, 0}));
  // Apart: 50 % red over 50 % black over white.
  EXPECT_EQ(
      Pixel(DrawPage("/Both gs 0 g 10 10 20 20 re f 1 0 0 RG 4 w 10 10 20 20 re S", gs), 11, 20),
      (V{191, 64, 64}));
}

TEST(RenderConsumer, StrokesEachSubpath) {
  // Opaque and Normal: the subpaths are stroked one by one, a curve's
  // three records kept together; translucent: as one path, overlaps once.
  const std::string path = "4 w 5 5 m 5 20 35 20 35 5 c 5 30 m 35 30 l 20 5 m 20 38 l S";
  const PageRaster opaque = DrawPage("0 0 1 RG " + path);
  EXPECT_EQ(Pixel(opaque, 5, 7), (V{0, 0, 255}));
  EXPECT_EQ(Pixel(opaque, 30, 30), (V{0, 0, 255}));
  EXPECT_EQ(Pixel(opaque, 20, 35), (V{0, 0, 255}));
  EXPECT_EQ(Pixel(opaque, 12, 25), (V{255, 255, 255}));
  const PageRaster half =
      DrawPage("/H gs 0 0 1 RG " + path, "<< /ExtGState << /H << /CA 0.5 >> >> >>");
  EXPECT_EQ(Pixel(half, 20, 30), Pixel(half, 30, 30));  // the crossing is not darker
  EXPECT_EQ(Pixel(half, 30, 30), (V{128, 128, 255}));
}

// A stand-in for text painting: each string fills a square 15 wide at its
// first byte's offset ('a' at 10, 'b' at 18) with the fill paint.
void SquareText(RenderConsumer& consumer, const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) {
  if (length == 0) return;
  mvk::transient_heap& heap = CurrentStateHeap();
  const mvk::transient_heap::mark mark(heap);
  const double x = 10 + 8 * (bytes[0] - 'a');
  TransientPathStack square(TransientAllocator{&heap});
  square.Push(PathPoint{x, x, PathPoint::kMove});
  square.Push(PathPoint{x + 15, x, PathPoint::kLine});
  square.Push(PathPoint{x + 15, x + 15, PathPoint::kLine});
  square.Push(PathPoint{x, x + 15, PathPoint::kLine});
  square.Push(PathPoint{x, x, PathPoint::kClose});
  consumer.FillPath(square.begin(), square.end(), false);
}

TEST(RenderConsumer, TextKnockoutGroups) {
  // The operation of text painting comes back afterwards.
  InstallRenderOperations();
  auto* const installed = content::GetRenderOperations().show_text;
  content::GetRenderOperations().show_text = &SquareText;
  const std::string gs = "<< /ExtGState << /H << /ca 0.5 >> /K << /ca 0.5 /TK false >> >> >>";
  // Knockout text: overlapping glyphs of one object do not darken each
  // other; without it they do; two text objects always do.
  const PageRaster knockout = DrawPage("/H gs 0 g BT (a) Tj (b) Tj ET", gs);
  const PageRaster accumulate = DrawPage("/K gs 0 g BT (a) Tj (b) Tj ET", gs);
  const PageRaster apart = DrawPage("/H gs 0 g BT (a) Tj ET BT (b) Tj ET", gs);
  content::GetRenderOperations().show_text = installed;
  EXPECT_EQ(Pixel(knockout, 20, 20), (V{128, 128, 128}));
  EXPECT_EQ(Pixel(knockout, 12, 12), (V{128, 128, 128}));
  EXPECT_EQ(Pixel(accumulate, 20, 20), (V{64, 64, 64}));
  EXPECT_EQ(Pixel(apart, 20, 20), (V{64, 64, 64}));
}

TEST(RenderConsumer, MadeOnTheTransientHeap) {
  // As glyph bitmaps make it: on the heap, gone with the caller's mark.
  TestDocument document(OnePage("0 0 1 rg 10 10 20 20 re f"));
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  const mvk::int_rectangle rect{0, 0, 40, 40};
  auto* backdrop = imaging_model::IsolatedBackdrop::Create(heap, context, rgb);
  imaging_model::TransparencyGroup* group = imaging_model::MakeGroupWithRaster(
      heap, context, {rect, 0, 40}, rgb, *backdrop, true, false, false);
  for (int round = 0; round < 2; ++round) {
    const mvk::transient_heap::mark mark(heap);
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    RenderConsumerSetup* setup = RenderConsumerSetup::Create(
        heap, context, *group, nullptr, {1, 0, 0, -1, 0, 40}, &document.caches(), 0);
    RenderConsumer* consumer = MakeRenderConsumer(heap, *setup, &list->content_record(), nullptr);
    consumer->PlayDisplayList(*list);
    EXPECT_FALSE(consumer->first_failure());
  }
  EXPECT_EQ(imaging_model::test_support::PixelOf(group->views(), 15, 25, 3), (V{255, 0, 0, 255}));
}

TEST(RenderConsumer, DirtyRectangleAndProgress) {
  const PageRaster page = DrawPage("0 g 10 10 5 5 re f 1 0 0 rg 20 20 5 5 re f 30 30 m 31 31 l n");
  // One report per painted path, each with what that path changed (rows
  // from the top).
  ASSERT_EQ(page.progress.size(), 2u);
  EXPECT_EQ(page.progress[0], (mvk::int_rectangle{10, 25, 15, 30}));
  EXPECT_EQ(page.progress[1], (mvk::int_rectangle{20, 15, 25, 20}));
  EXPECT_EQ(page.reports, 2);  // n neither fills nor strokes
  // A space that paints nothing still counts as a painted path.
  const PageRaster none = DrawPage("/S cs 1 sc 10 10 5 5 re f",
                                   "<< /ColorSpace << /S [/Separation /None /DeviceGray "
                                   "<< /FunctionType 2 /Domain [0 1] /N 1 >>] >> >>");
  EXPECT_EQ(none.reports, 1);
  EXPECT_EQ(Pixel(none, 12, 12), (V{255, 255, 255}));
}

TEST(RenderConsumer, ContentBounds) {
  const auto bounds = [](const std::string& content) {
    TestDocument document(OnePage(content));
    return DrawPage(document, 3, 72, Rectangle{0, 0, 40, 40}).content_bounds;
  };
  // A background covering the page does not count.
  EXPECT_EQ(bounds("1 g 0 0 40 40 re f 0 g 10 12 5 6 re f"), (Rectangle{10, 12, 5, 6}));
  EXPECT_EQ(bounds("1 g -5 -5 50 50 re f"), (Rectangle{}));
  // Cut to the area; a stroke grows by half its width times 1.4143.
  EXPECT_EQ(bounds("0 g 30 30 20 20 re f"), (Rectangle{30, 30, 10, 10}));
  const Rectangle stroked = bounds("2 w 1 M 10 10 m 20 10 l S");
  EXPECT_NEAR(stroked.x, 10 - 1.4143, 1e-7);
  EXPECT_NEAR(stroked.height, 2 * 1.4143, 1e-7);
  // The CTM applies; images count by their unit square.
  EXPECT_EQ(bounds("2 0 0 2 1 1 cm 0 g 1 1 2 2 re f"), (Rectangle{3, 3, 4, 4}));
  // Coordinates that overflow (a CTM scaled by 2^1240) add nothing.
  std::string overflow;
  for (int i = 0; i < 40; ++i) overflow += "2147483647 0 0 1 0 0 cm ";
  EXPECT_EQ(bounds(overflow + "0 g 0 0 1 1 re f 0 0 1 1 re S"), (Rectangle{}));
  EXPECT_EQ(bounds("0 g 1 1 2 2 re f q " + overflow + "0 0 1 1 re f 0 0 1 1 re S Q"),
            (Rectangle{1, 1, 2, 2}));
}

TEST(RenderConsumer, OptionalContentHidesPaths) {
  const auto draw = [](const char* state) {
    TestDocument document(OnePage(
        "/OC /L BDC 0 g 10 10 20 20 re f EMC", "<< /Properties << /L 5 0 R >> >>",
        {{5, "<< /Type /OCG /Name (L) >>"}}, "[0 0 40 40]",
        std::string("/OCProperties << /OCGs [5 0 R] /D << ") + state + " >> >>"));
    return DrawPage(document, 3, 72);
  };
  EXPECT_EQ(Pixel(draw("/OFF [5 0 R]"), 15, 15), (V{255, 255, 255}));
  EXPECT_EQ(Pixel(draw("/ON [5 0 R]"), 15, 15), (V{0, 0, 0}));
}

TEST(RenderConsumer, PaintSourceOfEachSpace) {
  const std::string resources =
      "<< /ColorSpace << /I [/Indexed /DeviceRGB 1 <00FF00 0000FF>] /C 5 0 R "
      "/P [/Pattern /DeviceRGB] /Q /Pattern >> >>";
  const std::map<std::int32_t, std::string> icc = {
      {5, "[/ICCBased 6 0 R]"}, {6, "<< /N 3 /Length 0 >>\nstream\n\nendstream"}};
  const struct {
    const char* paint;
    V pixel;
    std::vector<std::tuple<int, int, int>> events;
  } cases[] = {
      {"0.5 g", {127, 127, 127}, {}},
      {"1 0 0 0 k", {0, 174, 239}, {}},  // the CMYK lattice's cyan
      {"/I cs 1 sc", {0, 0, 255}, {}},
      {"/C cs 1 0 0 sc", {255, 0, 0}, {{0, 3, 0}}},
      // A pattern missing from the resources paints its underlying colour.
      {"/P cs 0 1 0 /Missing scn", {0, 255, 0}, {}},
  };
  for (const auto& c : cases) {
    const PageRaster page = DrawPage(std::string(c.paint) + " 10 10 20 20 re f", resources, icc);
    EXPECT_EQ(Pixel(page, 15, 15), c.pixel) << c.paint;
    EXPECT_EQ(page.events, c.events) << c.paint;
    EXPECT_EQ(FailureKind(page), "none") << c.paint;
  }
  // Without an underlying space it is corrupt: that fill is lost.
  EXPECT_EQ(FailureKind(DrawPage("/Q cs /Missing scn 10 10 20 20 re f", resources)),
            "corrupt_data");
}

TEST(RenderConsumer, ABadPaintLosesOnlyItself) {
  const std::string resources =
      "<< /Pattern << /T << /PatternType 7 >> >> /Shading << /Sh << /ShadingType 2 >> >> >>";
  // A pattern of no known type, then a shading nobody can paint yet, then
  // good fills: the first failure is kept, the good fills are drawn.
  const PageRaster page = DrawPage(
      "/Pattern cs /T scn 0 0 40 40 re f /Sh sh 1 0 0 rg 10 10 5 5 re f "
      "0 0 1 rg 20 20 5 5 re f",
      resources);
  EXPECT_EQ(FailureKind(page), "corrupt_data");
  EXPECT_EQ(Pixel(page, 2, 2), (V{255, 255, 255}));
  EXPECT_EQ(Pixel(page, 12, 12), (V{255, 0, 0}));
  EXPECT_EQ(Pixel(page, 22, 22), (V{0, 0, 255}));
  // Operations that fail are skipped the same way: text (unimplemented,
  // or a font the document cannot give yet), followed by a fill that is
  // drawn (after a clip that leaves that fill whole).
  const PageRaster rest = DrawPage(
      "q 10 10 5 5 re W n 0 g 10 10 5 5 re f Q "
      "BT /F 5 Tf (x) Tj ET 0 1 0 rg 20 20 5 5 re f",
      "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  EXPECT_NE(FailureKind(rest), "other");
  EXPECT_EQ(Pixel(rest, 12, 12), (V{0, 0, 0}));
  EXPECT_EQ(Pixel(rest, 22, 22), (V{0, 255, 0}));
}

TEST(RenderConsumer, TenThousandClipsOrSavesInOneLevelDraw) {
  // Each clip and each q plays the rest of its level in the player's loop:
  // however many there are, what follows them is drawn.
  std::string clips, saves, both;
  for (int i = 0; i < 10000; ++i) {
    clips += "5 5 30 30 re W n ";
    saves += "q ";
    // Every other clip is no rectangle: a coverage painter and a group.
    both += i % 100 ? "q 5 5 30 30 re W n " : "q 5 5 m 35 5 l 20 38 l h W n ";
  }
  const struct {
    std::string content;
    V inside, outside;
  } cases[] = {
      {clips + "0 0 1 rg 0 0 40 40 re f", {0, 0, 255}, {255, 255, 255}},
      {saves + "0 1 0 rg 0 0 40 40 re f", {0, 255, 0}, {0, 255, 0}},
      {both + "1 0 0 rg 0 0 40 40 re f", {255, 0, 0}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    const PageRaster page = DrawPage(c.content);
    EXPECT_EQ(FailureKind(page), "none");
    EXPECT_EQ(Pixel(page, 20, 20), c.inside);
    EXPECT_EQ(Pixel(page, 2, 2), c.outside);
  }
  // Clips end with their level; a Q of a level opened long before ends
  // every clip inside it.
  const PageRaster page = DrawPage("q " + clips + "Q 1 0 0 rg 0 0 40 40 re f");
  EXPECT_EQ(Pixel(page, 2, 2), (V{255, 0, 0}));
}

}  // namespace
}  // namespace morvane::pdf::render
