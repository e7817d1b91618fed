// Drawing through content ranges: only entries inside the current range
// paint, the range's matrix places them, text inside is darker, and
// without ranges nothing changes.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/content/render_operations.h"
#include "engine/render/render_consumer.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::render {
namespace content_ranges_test {

using content::testing::TestDocument;
using store::testing::StreamObject;
using testing::DrawPage;
using testing::FailureKind;
using testing::FormObject;
using testing::OnePage;
using testing::PageRaster;
using V = std::vector<int>;

std::vector<int> At(const PageRaster& page, int x, int y) {
  return page.At(x, page.height - 1 - y);
}

PageRaster DrawThrough(const std::string& content, const RenderContentRanges* ranges) {
  TestDocument document(OnePage(content, "<< >>", {}, "[0 0 40 40]", ""));
  return DrawPage(document, 3, 72, std::nullopt, ranges);
}

RenderContentRange Entries(std::uint64_t first, std::uint64_t last, const Matrix& m = {}) {
  RenderContentRange r;
  r.range.start.entry = first;
  r.range.end.entry = last;
  r.matrix = m;
  return r;
}

// Blue square at 0..10, red square at 20..30.
const char kTwoSquares[] = "0 0 1 rg 0 0 10 10 re f 1 0 0 rg 20 20 10 10 re f";

RenderContentRanges Only(std::initializer_list<RenderContentRange> list) {
  RenderContentRanges ranges;
  ranges.ranges.assign(list);
  return ranges;
}

const V kWhite{255, 255, 255}, kBlue{0, 0, 255}, kRed{255, 0, 0};

TEST(ContentRanges, PaintOnlyInsideTheCurrentRange) {
  // Entries: 3 fills the blue square, 5 the red one; the colour operators
  // between them keep acting outside the ranges.
  const PageRaster all = DrawThrough(kTwoSquares, nullptr);
  EXPECT_EQ(At(all, 5, 5), kBlue);
  EXPECT_EQ(At(all, 25, 25), kRed);
  struct Row {
    RenderContentRanges ranges;
    V blue_square, red_square;
  };
  const Row rows[] = {
      {Only({Entries(0, 100)}), kBlue, kRed},
      {Only({Entries(3, 3)}), kBlue, kWhite},
      {Only({Entries(5, 5)}), kWhite, kRed},
      {Only({Entries(4, 4)}), kWhite, kWhite},
      {Only({Entries(3, 3), Entries(5, 5)}), kBlue, kRed},
      // Passed ranges are dropped; once they are exhausted nothing paints.
      {Only({Entries(1, 2), Entries(5, 9)}), kWhite, kRed},
      {Only({Entries(0, 3)}), kBlue, kWhite},
      {Only({}), kWhite, kWhite},
  };
  for (const Row& row : rows) {
    const PageRaster page = DrawThrough(kTwoSquares, &row.ranges);
    EXPECT_EQ(At(page, 5, 5), row.blue_square) << row.ranges.ranges.size();
    EXPECT_EQ(At(page, 25, 25), row.red_square) << row.ranges.ranges.size();
    EXPECT_EQ(FailureKind(page), "none");
  }
}

TEST(ContentRanges, RangeMatrixPlacesTheContent) {
  // The range's matrix acts between the CTM and the base matrix: the red
  // square moves down and left by 20, also under a scaled CTM.
  const Matrix left_down{1, 0, 0, 1, -20, -20};
  const RenderContentRanges ranges = Only({Entries(0, 100, left_down)});
  const PageRaster moved = DrawThrough("1 0 0 rg 20 20 10 10 re f", &ranges);
  EXPECT_EQ(At(moved, 5, 5), kRed);
  EXPECT_EQ(At(moved, 25, 25), kWhite);
  const PageRaster scaled = DrawThrough("2 0 0 2 0 0 cm 1 0 0 rg 10 10 5 5 re f", &ranges);
  EXPECT_EQ(At(scaled, 5, 5), kRed);
  EXPECT_EQ(At(scaled, 25, 25), kWhite);
}

TEST(ContentRanges, FormsAreDrawnInTheRangesSpace) {
  // A form painting a square with a shading pattern: the form's default
  // space (where its patterns are placed) follows the range's matrix, so
  // the gradient moves with the square.
  const std::map<std::int32_t, std::string> objects =
      testing::OnePage("/F Do", "<< /XObject << /F 5 0 R >> >>",
                       {{5, FormObject("/BBox [0 0 40 40] "
                                       "/Resources << /Pattern << /P 6 0 R >> >>",
                                       "/Pattern cs /P scn 20 20 10 10 re f")},
                        {6,
                         "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                         "/Coords [20 0 30 0] /Extend [true true] /Function << /FunctionType 2 "
                         "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>"}},
                       "[0 0 40 40]", "");
  TestDocument document(objects);
  const PageRaster plain = DrawPage(document, 3, 72);
  const RenderContentRanges ranges = Only({Entries(0, 100, {1, 0, 0, 1, -20, -20})});
  const PageRaster moved = DrawPage(document, 3, 72, std::nullopt, &ranges);
  EXPECT_EQ(FailureKind(moved), "none");
  for (const int x : {1, 4, 8}) EXPECT_EQ(At(moved, x, 5), At(plain, x + 20, 25)) << x;
  EXPECT_NE(At(moved, 1, 5), At(moved, 8, 5));
  EXPECT_EQ(At(moved, 25, 25), kWhite);
}

TEST(ContentRanges, TheInnermostNestedRangePlaces) {
  // The current range holds another, which holds a third: the innermost's
  // matrix places the content. Links that lead nowhere or round in a
  // circle end the walk.
  const Matrix by20{1, 0, 0, 1, -20, -20}, by10{1, 0, 0, 1, -10, -10}, by5{1, 0, 0, 1, -5, -5};
  struct Row {
    std::int64_t outer_child;
    std::vector<RenderContentRange> nested;
    int at;  // where the red square (20..30) lands
  };
  RenderContentRange middle = Entries(0, 100, by10), inner = Entries(0, 100, by5);
  middle.child = 1;
  RenderContentRange looping = Entries(0, 100, by10);
  looping.child = 0;
  const Row rows[] = {
      {-1, {}, 0},                  // no child: the range's own matrix
      {0, {middle, inner}, 15},     // two levels down
      {0, {Entries(0, 100, by10)}, 10},
      {7, {Entries(0, 100, by10)}, 0},  // a link past the list
      {0, {looping}, 10},
  };
  for (const Row& row : rows) {
    RenderContentRanges ranges = Only({Entries(0, 100, by20)});
    ranges.ranges[0].child = row.outer_child;
    ranges.nested = row.nested;
    const PageRaster page = DrawThrough("1 0 0 rg 20 20 10 10 re f", &ranges);
    EXPECT_EQ(At(page, row.at + 1, row.at + 1), kRed) << row.at;
    EXPECT_EQ(At(page, row.at + 8, row.at + 8), kRed) << row.at;
    EXPECT_EQ(At(page, row.at + 12, row.at + 1), kWhite) << row.at;
  }
}

TEST(ContentRanges, SkippedClipDoesNotClip) {
  // A clip outside the ranges is not used: what follows plays unclipped.
  const std::string content = "0 0 10 10 re W n 1 0 0 rg 20 20 10 10 re f";
  const RenderContentRanges everything = Only({Entries(0, 100)});
  EXPECT_EQ(At(DrawThrough(content, &everything), 25, 25), kWhite);
  const RenderContentRanges after_clip = Only({Entries(3, 100)});
  EXPECT_EQ(At(DrawThrough(content, &after_clip), 25, 25), kRed);
}

TEST(ContentRanges, AClipClipsOnlyWhatItsRangePlaces) {
  // Entries: 3 clips to the left half, 5 and 6 paint red squares inside
  // and outside it, 8 a blue square; the level the clip set lasts to the
  // end. Content another range places elsewhere (a figure's clip left
  // open, text flowed below the figure) is not clipped where the first
  // range put the clip; content placed alike is.
  const auto content = [](const std::string& blue) {
    return "q 0 0 20 40 re W n 1 0 0 rg 5 5 10 10 re f 25 5 10 10 re f 0 0 1 rg " + blue +
           " re f Q";
  };
  const Matrix up_right{1, 0, 0, 1, 20, 20};
  struct Row {
    std::string content;
    Matrix blue_matrix;
    V at_10_10, at_30_30;
  };
  const Row rows[] = {
      {content("5 5 10 10"), up_right, kRed, kBlue},
      {content("5 5 10 10"), {}, kBlue, kWhite},
      {content("25 25 10 10"), {}, kRed, kWhite},
  };
  for (const Row& row : rows) {
    const RenderContentRanges ranges = Only({Entries(0, 7), Entries(8, 100, row.blue_matrix)});
    const PageRaster page = DrawThrough(row.content, &ranges);
    EXPECT_EQ(At(page, 10, 10), row.at_10_10) << row.content;
    EXPECT_EQ(At(page, 30, 10), kWhite) << row.content;
    EXPECT_EQ(At(page, 30, 30), row.at_30_30) << row.content;
    EXPECT_EQ(FailureKind(page), "none");
  }
  // The other range begins inside a level nested in the clip's: once that
  // level ends, what follows is still drawn without the clip.
  const RenderContentRanges ranges = Only({Entries(0, 5), Entries(6, 100, up_right)});
  const PageRaster nested = DrawThrough(
      "q 0 0 20 40 re W n 1 0 0 rg 5 5 10 10 re f q 0 0 1 rg 5 5 10 10 re f Q 0 1 0 rg "
      "5 5 10 10 re f Q",
      &ranges);
  EXPECT_EQ(At(nested, 10, 10), kRed);
  EXPECT_EQ(At(nested, 30, 30), (V{0, 255, 0}));
}

// A stand-in for text painting: each string strokes the outline of the
// square 10..25 with the darken flag on, as text painting does.
void DarkenedSquareText(RenderConsumer& consumer, const std::uint8_t*, std::uint64_t,
                        content::TextExtentCache&) {
  mvk::transient_heap& heap = CurrentStateHeap();
  const mvk::transient_heap::mark mark(heap);
  TransientPathStack square(TransientAllocator{&heap});
  square.Push(PathPoint{10, 10, PathPoint::kMove});
  square.Push(PathPoint{25, 10, PathPoint::kLine});
  square.Push(PathPoint{25, 25, PathPoint::kLine});
  square.Push(PathPoint{10, 25, PathPoint::kLine});
  square.Push(PathPoint{10, 10, PathPoint::kClose});
  content::GetRenderOperations().stroke_path(consumer, square.begin(), square.end(), true);
}

TEST(ContentRanges, TextInsideRangesIsDarker) {
  // The operation of text painting comes back afterwards.
  InstallRenderOperations();
  auto* const installed = content::GetRenderOperations().show_text;
  content::GetRenderOperations().show_text = &DarkenedSquareText;
  const std::string content = "0 0 1 rg 30 30 5 5 re f 1 0.5 0 RG 6 w BT (a) Tj ET";
  const RenderContentRanges everything = Only({Entries(0, 100)});
  const PageRaster plain = DrawThrough(content, nullptr);
  const PageRaster through = DrawThrough(content, &everything);
  content::GetRenderOperations().show_text = installed;
  // Without ranges the flag changes nothing; through them the components
  // are halved in an RGB group (0.5 is the byte 127). Paths are not darkened.
  EXPECT_EQ(At(plain, 10, 17), (V{255, 127, 0}));
  EXPECT_EQ(At(through, 10, 17), (V{127, 63, 0}));
  EXPECT_EQ(At(plain, 32, 32), kBlue);
  EXPECT_EQ(At(through, 32, 32), kBlue);
}

// The page drawn into an isolated group of the space (DeviceCMYK or
// DeviceRGB; icc_based: the group stands for an ICC-based space), with
// the ranges: the samples of pixel (x, y) (y from the bottom) and the
// events.
struct GroupDrawing {
  std::vector<int> At(int x, int y) const {
    std::vector<int> out;
    for (int i = 0; i < channels; ++i) out.push_back(samples[((39 - y) * 40 + x) * channels + i]);
    return out;
  }
  int channels = 0;
  std::vector<std::uint8_t> samples;
  std::vector<std::tuple<int, int, int>> events;
};

GroupDrawing DrawIntoGroup(const std::string& content, color::ColorFamily kind,
                           bool icc_based, const RenderContentRanges* ranges,
                           const std::string& resources = "<< >>",
                           const std::map<std::int32_t, std::string>& more = {}) {
  TestDocument document(OnePage(content, resources, more, "[0 0 40 40]", ""));
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const mvk::int_rectangle rect{0, 0, 40, 40};
  const imaging_model::PaintArea area{rect, 0, 40};
  const color::ColorSpaceRef space =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), kind);
  auto* nothing = imaging_model::IsolatedBackdrop::Create(heap, context, space);
  imaging_model::TransparencyGroup* group =
      imaging_model::MakeGroupWithRaster(heap, context, area, space, *nothing, true, false, false);
  group->set_icc_based_space(icc_based);
  GroupDrawing out;
  out.channels = static_cast<int>(space->ComponentCount());
  {
    const mvk::transient_heap::mark mark(heap);
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    RenderConsumerSetup* setup = RenderConsumerSetup::Create(
        heap, context, *group, nullptr, Matrix{1, 0, 0, -1, 0, 40}, &document.caches(), 0);
    testing::EventLog log;
    RenderConsumer consumer(*setup, nullptr, &list->content_record(), &log, std::nullopt,
                            nullptr, ranges);
    consumer.PlayDisplayList(*list);
    EXPECT_FALSE(consumer.first_failure());
    out.events = log.events;
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      for (int i = 0; i < out.channels; ++i)
        out.samples.push_back(*imaging_model::test_support::SampleAt(group->views()[2], x, y, i));
  return out;
}

TEST(ContentRanges, TextInACmykGroupGainsColourant) {
  // Darkening in a CMYK group adds 0.2 to each component, at most 1; the
  // stand-in text strokes the square 10..25 (left side at x 7..13).
  InstallRenderOperations();
  auto* const installed = content::GetRenderOperations().show_text;
  content::GetRenderOperations().show_text = &DarkenedSquareText;
  const RenderContentRanges everything = Only({Entries(0, 100)});
  const auto text = [&](const char* colour, const RenderContentRanges* ranges) {
    return DrawIntoGroup(std::string(colour) + " K 6 w BT (a) Tj ET 0.5 0 0 0 k 30 30 5 5 re f",
                         color::kDeviceCMYK, false, ranges);
  };
  const GroupDrawing plain = text("0.5 0 0.9 0", nullptr);
  const GroupDrawing through = text("0.5 0 0.9 0", &everything);
  const GroupDrawing expected = text("0.7 0.2 1 0.2", nullptr);
  content::GetRenderOperations().show_text = installed;
  EXPECT_EQ(plain.At(10, 17), (V{127, 0, 229, 0}));
  EXPECT_EQ(through.At(10, 17), expected.At(10, 17));
  EXPECT_EQ(through.At(10, 17), (V{178, 51, 255, 51}));
  // Paths are not darkened.
  EXPECT_EQ(through.At(32, 32), plain.At(32, 32));
}

TEST(ContentRanges, ColourIntoAnIccBasedGroupIsReported) {
  // One (0, 3, 0) for a colour converted into a group that stands for an
  // ICC-based space, one more when the colour's own space is ICC-based;
  // groups nested in the same space (a form's isolated group) report too.
  const std::string resources = "<< /ColorSpace << /C 5 0 R >> /XObject << /F 7 0 R >> >>";
  const std::map<std::int32_t, std::string> more = {
      {5, "[/ICCBased 6 0 R]"},
      {6, StreamObject("/N 3", "")},
      {7, FormObject("/BBox [0 0 40 40] "
                     "/Group << /S /Transparency /I true >>",
                     "0 0 1 rg 0 0 5 5 re f")}};
  using Events = std::vector<std::tuple<int, int, int>>;
  const struct {
    const char* content;
    bool icc_group;
    Events events;
  } cases[] = {
      {"1 0 0 rg 10 10 5 5 re f", false, {}},
      {"1 0 0 rg 10 10 5 5 re f", true, {{0, 3, 0}}},
      {"/C cs 1 0 0 sc 10 10 5 5 re f", false, {{0, 3, 0}}},
      {"/C cs 1 0 0 sc 10 10 5 5 re f", true, {{0, 3, 0}, {0, 3, 0}}},
      {"/F Do", true, {{0, 3, 0}}},
      {"/F Do", false, {}},
  };
  for (const auto& c : cases) {
    const GroupDrawing d =
        DrawIntoGroup(c.content, color::kDeviceRGB, c.icc_group, nullptr, resources, more);
    EXPECT_EQ(d.events, c.events) << c.content << (c.icc_group ? " into ICC" : "");
  }
}

}  // namespace content_ranges_test
}  // namespace morvane::pdf::render
