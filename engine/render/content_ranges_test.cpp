// Drawing through content ranges: only entries inside the current range
// paint, the range's matrix places them, text inside is darker, and
// without ranges nothing changes.
#include <gtest/gtest.h>

#include "engine/content/render_operations.h"
#include "engine/render/render_consumer.h"
#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace content_ranges_test {

using content::testing::TestDocument;
using testing::DrawPage;
using testing::FailureKind;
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

TEST(ContentRanges, SkippedClipDoesNotClip) {
  // A clip outside the ranges is not used: what follows plays unclipped.
  const std::string content = "0 0 10 10 re W n 1 0 0 rg 20 20 10 10 re f";
  const RenderContentRanges everything = Only({Entries(0, 100)});
  EXPECT_EQ(At(DrawThrough(content, &everything), 25, 25), kWhite);
  const RenderContentRanges after_clip = Only({Entries(3, 100)});
  EXPECT_EQ(At(DrawThrough(content, &after_clip), 25, 25), kRed);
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

}  // namespace content_ranges_test
}  // namespace morvane::pdf::render
