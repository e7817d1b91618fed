#include "docapi/empdf/text_ranges.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/paged_pdf.h"

namespace empdf {
namespace {

using morvane::pdf::textextract::ContentPoint;

// Records what the renderer asks its client for.
struct RangesClient final : nqdoc::RendererClient {
  std::vector<std::pair<std::int32_t, nq::DocRect>> repaints;
  int viewUpdates = 0;
  void requestRepaint(const nqdoc::PageID& page, const nq::DocRect& rect) override {
    repaints.emplace_back(page.m_map ? page.m_map->GetPageIndex(page) : -1, rect);
  }
  void updateTextHighlightView() override { ++viewUpdates; }
};

// Three pages, each with two lines of Helvetica 12: "Hello world" at
// (20, 150) and "second line" at (20, 130). Entries: 1 q, 2 BT, 3 Tf, 4 Td,
// 5 the first line, 6 Td, 7 the second.
std::string RangePages(const std::string& content =
                           "BT /F1 12 Tf 20 150 Td (Hello world) Tj 0 -20 Td (second line) Tj ET") {
  std::map<int, std::string> objects = {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                        {6, morvane::pdf::store::testing::StreamObject("", content)}};
  std::string bytes = testing::PagedPdf(3, "", objects);
  const std::string plain = "/MediaBox [0 0 200 100] >>";
  for (std::size_t at = bytes.find(plain); at != std::string::npos; at = bytes.find(plain, at + 1))
    bytes.replace(at, plain.size(),
                  "/MediaBox [0 0 300 200] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> "
                  ">> >>");
  return bytes;
}

struct RangesFixture {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  PDFDocument* pdf = nullptr;
  RangesClient rendererClient;
  PDFRenderer* renderer = nullptr;
  explicit RangesFixture(const std::string& bytes = RangePages()) {
    document = testing::OpenBytes(client, bytes);
    pdf = static_cast<PDFDocument*>(document.get());
    renderer = static_cast<PDFRenderer*>(document->createRenderer(&rendererClient));
  }
  ~RangesFixture() {
    if (renderer) renderer->release();
  }
  nqdoc::PageID page(int i) { return document->getPageIDForIndex(i); }
  // A text position at glyph g of entry e on page i.
  nqdoc::Location* at(int i, std::uint64_t e, std::uint64_t g) {
    ContentPoint p;
    p.page = page(i);
    p.entry = e;
    p.glyph = g;
    return PDFLocation::create(*pdf, PDFLocation::kTextPosition, p.page, p);
  }
  nqdoc::Location* pageLocation(int i) {
    return PDFLocation::create(*pdf, PDFLocation::kPageLocation, page(i));
  }
};

struct RangeReleased {
  void operator()(nqdoc::Location* l) const {
    if (l) l->release();
  }
  void operator()(nqdoc::RangeInfo* r) const {
    if (r) r->release();
  }
};
using Loc = std::unique_ptr<nqdoc::Location, RangeReleased>;
using Range = std::unique_ptr<nqdoc::RangeInfo, RangeReleased>;

TEST(TextRanges, BoxesQuadsAndPagesOfRanges) {
  RangesFixture f;
  ASSERT_TRUE(f.renderer);
  {
    // "world" on page 1: one box on its line.
    Loc a(f.at(0, 5, 6)), b(f.at(0, 5, 11));
    Range range(f.renderer->getRangeInfo(a.get(), b.get()));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->getFirstPage(), f.page(0));
    EXPECT_EQ(range->getLastPage(), f.page(0));
    EXPECT_EQ(range->getBoxCount(f.page(0)), 1);
    std::vector<float> quad;
    range->getQuadpoints(f.page(0), 0, quad);
    ASSERT_EQ(quad.size(), 8u);
    // "Hello " is 2.556 em: the box starts at 20 + 30.672.
    EXPECT_NEAR(quad[0], 50.672, 1e-3);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    range->getBoundingRect(f.page(0), x0, y0, x1, y1);
    EXPECT_NEAR(x0, 50.672, 1e-3);
    EXPECT_GT(x1, x0);
    EXPECT_LT(y0, 150);
    EXPECT_GT(y1, 150);
    // Swapped ends make the same range.
    Range swapped(f.renderer->getRangeInfo(b.get(), a.get()));
    Loc start(swapped->getStartLocation());
    bool comparable = false;
    EXPECT_EQ(start->compare(*a, &comparable), 0);
  }
  {
    // Page 1's second line to page 3's first: one box in the middle page,
    // none of its quadrilaterals.
    Loc a(f.at(0, 7, 0)), b(f.at(2, 5, 5));
    Range range(f.renderer->getRangeInfo(a.get(), b.get()));
    EXPECT_EQ(range->getBoxCount(f.page(0)), 1);
    EXPECT_EQ(range->getBoxCount(f.page(1)), 1);
    EXPECT_EQ(range->getBoxCount(f.page(2)), 1);
    std::vector<float> quad;
    range->getQuadpoints(f.page(1), 0, quad);
    EXPECT_TRUE(quad.empty());
    EXPECT_EQ(range->getLastPage(), f.page(2));
  }
  {
    // A page location starts at its own page's top.
    Loc a(f.pageLocation(1)), b(f.at(1, 5, 5));
    Range range(f.renderer->getRangeInfo(a.get(), b.get()));
    EXPECT_EQ(range->getFirstPage(), f.page(1));
    EXPECT_EQ(range->getBoxCount(f.page(1)), 1);
    // Ending at the very top of page 3: its last page is page 2.
    Loc c(f.at(0, 7, 0));
    ContentPoint top;
    top.page = f.page(2);
    Loc d(PDFLocation::create(*f.pdf, PDFLocation::kTextPosition, top.page, top));
    Range toTop(f.renderer->getRangeInfo(c.get(), d.get()));
    EXPECT_EQ(toTop->getLastPage(), f.page(1));
  }
  {
    // Two page locations of one page: a page range, one box, no quads.
    Loc a(f.pageLocation(1)), b(f.pageLocation(1));
    Range range(f.renderer->getRangeInfo(a.get(), b.get()));
    ASSERT_TRUE(dynamic_cast<PDFLinkRangeInfo*>(range.get()));
    EXPECT_EQ(range->getBoxCount(f.page(1)), 1);
    std::vector<float> quad;
    range->getQuadpoints(f.page(1), 0, quad);
    EXPECT_TRUE(quad.empty());
  }
}

TEST(TextRanges, HighlightListsOrderRepaintAndRemove) {
  RangesFixture f;
  Loc a(f.at(0, 5, 6)), b(f.at(0, 5, 11)), c(f.at(0, 5, 0)), d(f.at(0, 5, 5));
  EXPECT_EQ(f.renderer->addHighlight(3, a.get(), b.get(), nullptr, nullptr, false), 0);
  EXPECT_EQ(f.renderer->addHighlight(3, a.get(), b.get(), nullptr, nullptr, false), 1);  // after
  EXPECT_EQ(f.renderer->addHighlight(3, c.get(), d.get(), nullptr, nullptr, false), 0);  // first
  EXPECT_EQ(f.renderer->hasHighlights(3), 3);
  EXPECT_EQ(f.rendererClient.repaints.size(), 3u);
  EXPECT_EQ(f.renderer->getHighlightColor(3, 0), 0xCBF9CBu);
  EXPECT_EQ(f.renderer->getHighlightColor(3, -1), 0xFFFFFFFFu);
  EXPECT_EQ(f.renderer->hasHighlights(2), 0);
  // Invalid pairs and types.
  EXPECT_EQ(f.renderer->addHighlight(3, b.get(), a.get(), nullptr, nullptr, false), -1);
  EXPECT_EQ(f.renderer->addHighlight(2, a.get(), b.get(), nullptr, nullptr, false), -1);
  EXPECT_EQ(f.renderer->addHighlight(7, a.get(), b.get(), nullptr, nullptr, false), -1);
  nqdoc::Location *s = nullptr, *e = nullptr;
  ASSERT_TRUE(f.renderer->getHighlight(3, 0, &s, &e));
  bool comparable = false;
  EXPECT_EQ(s->compare(*c, &comparable), 0);
  s->release();
  e->release();
  EXPECT_FALSE(f.renderer->getHighlight(3, 9, &s, &e));
  EXPECT_EQ(s, nullptr);

  // A selection highlight across two pages keeps a box on each: its
  // removal repaints nothing (type 1), a found one repaints each page.
  Loc p1(f.at(0, 7, 0)), p2(f.at(1, 5, 5));
  nq::DocRect box;
  double handles[8] = {};
  EXPECT_EQ(f.renderer->addHighlight(1, p1.get(), p2.get(), &box, handles, true), 0);
  EXPECT_EQ(f.rendererClient.viewUpdates, 1);
  EXPECT_NEAR(handles[0], 20, 1e-9);  // the start handle at the line's start
  EXPECT_LT(handles[1], handles[3]);  // bottom, then top
  f.rendererClient.repaints.clear();
  EXPECT_EQ(f.renderer->addHighlight(3, p1.get(), p2.get(), nullptr, nullptr, false), 3);
  ASSERT_EQ(f.rendererClient.repaints.size(), 2u);
  EXPECT_EQ(f.rendererClient.repaints[0].first, 0);
  EXPECT_EQ(f.rendererClient.repaints[1].first, 1);
  f.rendererClient.repaints.clear();
  f.renderer->removeHighlight(3, 3, false);
  EXPECT_EQ(f.rendererClient.repaints.size(), 2u);
  f.rendererClient.repaints.clear();
  f.renderer->removeAllHighlights(3, false);
  EXPECT_EQ(f.renderer->hasHighlights(3), 0);
  EXPECT_EQ(f.rendererClient.repaints.size(), 3u);
  f.renderer->removeAllHighlights(1, true);
  EXPECT_EQ(f.rendererClient.viewUpdates, 2);
  EXPECT_EQ(f.renderer->hasHighlights(1), 0);

  // Selection bounds of one line: one rect, the bounding rect equal to it.
  nq::SelectionRangeBounds bounds;
  ASSERT_TRUE(f.renderer->getSelectionRangeBounds(a.get(), b.get(), &bounds));
  ASSERT_EQ(bounds.rects.size(), 1u);
  EXPECT_EQ(bounds.pageID, f.page(0));
  EXPECT_DOUBLE_EQ(bounds.rects[0].xMin, bounds.boundingRect.xMin);
  EXPECT_DOUBLE_EQ(bounds.rects[0].yMax, bounds.boundingRect.yMax);
}

// The glyph index and after flag of a location.
std::pair<std::uint64_t, int> GlyphOf(nqdoc::Location* location) {
  const ContentPoint& p = static_cast<PDFLocation*>(location)->point();
  return {p.glyph, p.after};
}

TEST(TextSelection, HitTestsAndWordBoundaries) {
  RangesFixture f;
  // "Hello world" at x 20 on the baseline 150: "world" spans 50.672 to
  // 79.34, its "o" 59.336 to 66.008.
  EXPECT_FALSE(f.renderer->hitTestForText(0, f.page(0), 25, 152, 0));
  EXPECT_TRUE(f.renderer->hitTestForText(2, f.page(0), 25, 152, 0));
  EXPECT_TRUE(f.renderer->hitTestForText(2, f.page(0), 20, 150, 0));  // on the edge
  // 12 units left of the line counts 1: hit with tolerance 1, not 0.9.
  EXPECT_TRUE(f.renderer->hitTestForText(2, f.page(0), 8, 152, 1));
  EXPECT_FALSE(f.renderer->hitTestForText(2, f.page(0), 8, 152, 0.9f));
  EXPECT_FALSE(f.renderer->hitTestForText(2, f.page(0), 60, 195, 1));

  struct Case {
    double x, y;
    std::uint32_t flags;
    std::int32_t wordMode;
    bool ok;
    std::uint64_t first, last;  // glyph of the start, of the end (after it)
  };
  const Case cases[] = {
      {60, 152, 2, 1, true, 6, 10},   // the word
      {60, 152, 2, 0, true, 7, 7},    // the character
      {290, 152, 6, 0, true, 10, 10},  // snapped to the nearest: the d
      {290, 152, 6, 1, true, 6, 10},
      {290, 152, 2, 0, false, 0, 0},  // no snapping: nothing
      {60, 152, 0, 1, false, 0, 0},   // flags without bit 1
  };
  for (const Case& c : cases) {
    nqdoc::Location *s = nullptr, *e = nullptr;
    const nq::WordBoundaryResult r =
        f.renderer->getWordBoundary({c.x, c.y, f.page(0)}, c.flags, &s, &e, 0, c.wordMode);
    EXPECT_EQ(r.ok, c.ok) << c.x << " " << c.flags << " " << c.wordMode;
    if (!r.ok) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    Loc start(s), end(e);
    EXPECT_EQ(GlyphOf(s), std::make_pair(c.first, 0)) << c.x << " " << c.wordMode;
    EXPECT_EQ(GlyphOf(e), std::make_pair(c.last, 1)) << c.x << " " << c.wordMode;
  }
}

// A line drawn in three runs, then a line below it, then a run back on the
// first line's baseline far to its right: a line's boundary runs over the
// runs beside the one hit in content order while they lie on its line.
// Entries: 5 to 7 the first line's runs, 9 the second line, 11 "far".
TEST(TextSelection, ALinesBoundaryTakesTheRunsBesideTheHitOnItsLine) {
  RangesFixture f(RangePages(
      "BT /F1 12 Tf 20 150 Td (Hel) Tj (lo ) Tj (world) Tj 0 -20 Td (second line) Tj 180 20 Td (far) Tj ET"));
  using Glyph = std::pair<std::uint64_t, std::uint64_t>;  // entry, glyph
  const struct {
    double x, y;
    std::uint32_t flags;
    bool ok;
    Glyph first, last;
  } cases[] = {
      {55, 152, 2, true, {5, 0}, {7, 4}},   {22, 149, 2, true, {5, 0}, {7, 4}},
      {30, 132, 2, true, {9, 0}, {9, 10}},  {205, 152, 2, true, {11, 0}, {11, 2}},
      {120, 170, 2, false, {0, 0}, {0, 0}}, {120, 170, 6, true, {5, 0}, {7, 4}},
  };
  const auto glyph = [](nqdoc::Location* l) {
    const ContentPoint& p = static_cast<PDFLocation*>(l)->point();
    return Glyph{p.entry, p.glyph};
  };
  for (const auto& c : cases) {
    nqdoc::Location *s = nullptr, *e = nullptr;
    const nq::WordBoundaryResult r = f.renderer->getWordBoundary({c.x, c.y, f.page(0)}, c.flags, &s, &e, 0, 2);
    Loc start(s), end(e);
    ASSERT_EQ(r.ok, c.ok) << c.x << " " << c.y;
    if (!r.ok) continue;
    EXPECT_EQ(glyph(s), c.first) << c.x << " " << c.y;
    EXPECT_EQ(glyph(e), c.last) << c.x << " " << c.y;
    EXPECT_EQ(static_cast<PDFLocation*>(e)->point().after, 1) << c.x << " " << c.y;
  }
}

TEST(TextSelection, UpdatesKeepTheAnchor) {
  RangesFixture f;
  Loc far(f.at(0, 7, 6));
  // Without a selection begun by a word boundary: nothing.
  EXPECT_EQ(f.renderer->updateTextSelection(nullptr, far.get(), 0, 1, 0, 0, nullptr, nullptr), -1);
  nqdoc::Location *s = nullptr, *e = nullptr;
  ASSERT_TRUE(f.renderer->getWordBoundary({60, 152, f.page(0)}, 6, &s, &e, 0, 1).ok);
  Loc ws(s), we(e);
  // Extending the end to the second line.
  EXPECT_EQ(f.renderer->updateTextSelection(nullptr, far.get(), 0, 1, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(f.renderer->hasHighlights(1), 1);
  // The same ends again: nothing changes.
  EXPECT_EQ(f.renderer->updateTextSelection(nullptr, far.get(), 0, 1, 0, 0, nullptr, nullptr), -1);
  // A touch with anchor 1 while a selection highlight exists leaves it.
  nqdoc::Location *s2 = nullptr, *e2 = nullptr;
  ASSERT_TRUE(f.renderer->getWordBoundary({25, 152, f.page(0)}, 6, &s2, &e2, 1, 1).ok);
  Loc s2p(s2), e2p(e2);
  EXPECT_EQ(f.renderer->hasHighlights(1), 1);

  // Both ends, anchored on "world" (glyphs 6 to 10) in character
  // granularity, the selection now "world" to (7, 6).
  const auto selection = [&] {
    nqdoc::Location *a = nullptr, *b = nullptr;
    EXPECT_TRUE(f.renderer->getHighlight(1, 0, &a, &b));
    Loc la(a), lb(b);
    const ContentPoint& pa = static_cast<PDFLocation*>(a)->point();
    const ContentPoint& pb = static_cast<PDFLocation*>(b)->point();
    return std::vector<std::uint64_t>{pa.entry, pa.glyph, pb.entry, pb.glyph};
  };
  Loc s0(f.at(0, 5, 0)), e0(f.at(0, 7, 2));
  // Moving toward the start: the end goes back to the anchor's end.
  EXPECT_EQ(f.renderer->updateTextSelection(s0.get(), e0.get(), 0, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(selection(), (std::vector<std::uint64_t>{5, 0, 5, 10}));
  // Growing on both sides is kept.
  Loc s1(f.at(0, 5, 0)), e1(f.at(0, 7, 8));
  EXPECT_EQ(f.renderer->updateTextSelection(s1.get(), e1.get(), 0, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(selection(), (std::vector<std::uint64_t>{5, 0, 7, 8}));
  // The end dragged before the anchor's start keeps the old end.
  Loc s2b(f.at(0, 5, 1)), e2b(f.at(0, 5, 3));
  EXPECT_EQ(f.renderer->updateTextSelection(s2b.get(), e2b.get(), 0, 0, 0, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(selection(), (std::vector<std::uint64_t>{5, 1, 7, 8}));
  // An invalid pair changes nothing.
  EXPECT_EQ(f.renderer->updateTextSelection(e1.get(), s1.get(), 0, 0, 0, 0, nullptr, nullptr), -1);
}

TEST(TextSelection, StartsSnapToTheirWordsFirstFourCharacters) {
  RangesFixture f;
  nqdoc::Location *s = nullptr, *e = nullptr;
  ASSERT_TRUE(f.renderer->getWordBoundary({60, 152, f.page(0)}, 6, &s, &e, 0, 1).ok);
  Loc ws(s), we(e);
  Loc end(f.at(0, 7, 6));  // after "second"
  ASSERT_EQ(f.renderer->updateTextSelection(nullptr, end.get(), 0, 1, 0, 0, nullptr, nullptr), 0);
  const auto startGlyph = [&] {
    nqdoc::Location *a = nullptr, *b = nullptr;
    EXPECT_TRUE(f.renderer->getHighlight(1, 0, &a, &b));
    Loc la(a), lb(b);
    const ContentPoint& p = static_cast<PDFLocation*>(a)->point();
    return std::make_pair(p.entry, p.glyph);
  };
  const auto moveStart = [&](std::uint64_t entry, std::uint64_t glyph) {
    Loc to(f.at(0, entry, glyph));
    return f.renderer->updateTextSelection(nullptr, to.get(), 1, 1, 1, 0, nullptr, nullptr);
  };
  // The fifth character of "second" stays; its third goes to the word's
  // start; so does the second of "Hello".
  EXPECT_EQ(moveStart(7, 4), 0);
  EXPECT_EQ(startGlyph(), std::make_pair(std::uint64_t{7}, std::uint64_t{4}));
  EXPECT_EQ(moveStart(7, 2), 0);
  EXPECT_EQ(startGlyph(), std::make_pair(std::uint64_t{7}, std::uint64_t{0}));
  EXPECT_EQ(moveStart(5, 1), 0);
  EXPECT_EQ(startGlyph(), std::make_pair(std::uint64_t{5}, std::uint64_t{0}));
  // Snapped onto the start it has: nothing changes.
  EXPECT_EQ(moveStart(5, 2), -1);
}

}  // namespace
}  // namespace empdf
