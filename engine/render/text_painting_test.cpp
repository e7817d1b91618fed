// Text painting: render-mode flags and batch sizes, bitmap keys and
// phases, glyphs filled from their bitmaps (overlaps united), stroked,
// skipped, and glyph bitmaps made in parallel as serially.
#include "engine/render/text_painting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/helvetica_pdf_font.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/embedded_fonts.h"
#include "engine/render/testing/page_raster.h"
#include "engine/render/text_raster_painter.h"

namespace morvane::pdf::render {
namespace {

using content::testing::TestDocument;
using testing::OnePage;
using testing::PageRaster;

const std::shared_ptr<const text::PDFFont>& Helvetica() {
  static const std::shared_ptr<const text::PDFFont> font =
      std::make_shared<text::HelveticaPDFFont>(GetMorvaneContext());
  return font;
}

// Every Tf selects the built-in Helvetica: the document font cache is not
// this test's subject.
class HelveticaConsumer : public testing::ProgressConsumer {
 public:
  using ProgressConsumer::ProgressConsumer;
  void SetFont(std::string_view, double size) override { state().SetFont(Helvetica(), size); }
};

PageRaster Draw(const std::string& content, const std::string& resources = "<< >>") {
  TestDocument document(OnePage(content, resources, {}, "[0 0 60 40]"));
  return testing::DrawPage<HelveticaConsumer>(document, 3, 72);
}

// Ink of a page: the sum of 255 - red over every pixel.
long Ink(const PageRaster& page) {
  long ink = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) ink += 255 - page.At(x, y)[0];
  return ink;
}

TEST(TextPainting, RenderModeFlags) {
  const struct {
    bool fill, stroke, clip;
  } expected[8] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0},
                   {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 1}};
  for (int mode = 0; mode < 8; ++mode) {
    const TextRenderModeFlags flags = GetTextRenderModeFlags(mode);
    EXPECT_EQ(flags.fill, expected[mode].fill) << mode;
    EXPECT_EQ(flags.stroke, expected[mode].stroke) << mode;
    EXPECT_EQ(flags.clip, expected[mode].clip) << mode;
  }
}

TEST(TextPainting, BatchSizes) {
  const struct {
    int mode;
    double ca, CA;
    bool alpha_is_shape, knockout, played;
    std::uint64_t batch;
  } cases[] = {
      {0, 1, 1, false, true, false, 7},     // all glyphs at once
      {1, 1, 1, false, true, false, 1},     // stroking
      {2, 1, 1, false, true, false, 1},     // fill and stroke
      {0, 0.5, 1, false, true, false, 7},   // transparent, knockout: one shape
      {0, 0.5, 1, false, false, false, 1},  // transparent, no knockout: overlaps darken
      {0, 0.5, 1, true, false, false, 7},   // alpha is shape
      {0, 1, 0.5, false, false, false, 7},  // only the stroke alpha, not stroking
      {0, 1, 1, false, true, true, 1},      // Type 3 glyphs played
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBatchSize(c.mode, c.ca, c.CA, c.alpha_is_shape, c.knockout, c.played, 7),
              c.batch)
        << c.mode << " " << c.ca << " " << c.knockout;
  }
}

TEST(TextPainting, KeysAndPhases) {
  ASSERT_TRUE(Helvetica()->usable());
  const fonts::Font& program = *Helvetica()->GetFontProgram();
  std::shared_ptr<fonts::BitmapCache> cache = fonts::GetBitmapCache(program, {10, 0, 0, -10, 0, 0});
  ASSERT_EQ(cache->subpixel_positions().horizontal, 4);
  imaging_model::GlyphRequestKey a, b, c;
  ASSERT_TRUE(MakeBitmapCacheKey(*cache, 5, nullptr, 10.30, 7, a));
  ASSERT_TRUE(MakeBitmapCacheKey(*cache, 5, nullptr, 20.30, 7, b));
  EXPECT_EQ(a, b);  // one bitmap for both
  EXPECT_EQ(a.position(), 1u);
  EXPECT_EQ(GlyphPixel(10.30, 4), 10);
  ASSERT_TRUE(MakeBitmapCacheKey(*cache, 5, nullptr, 10.90, 7, c));
  EXPECT_EQ(c.position(), 0u);  // the phase wraps while the pixel moves on
  EXPECT_EQ(GlyphPixel(10.90, 4), 11);
  // A clip is kept relative to the integer origin, 2 pixels wider.
  const mvk::int_rectangle target{0, 0, 100, 50};
  ASSERT_TRUE(MakeBitmapCacheKey(*cache, 5, &target, 10.3, 7.5, c));
  EXPECT_TRUE(c.hasClip);
  EXPECT_EQ(c.clip, (mvk::int_rectangle{-12, -9, 92, 45}));
  // An origin that is no pixel makes no key.
  for (double bad : {double(NAN), double(INFINITY), 3e9, -3e9}) {
    EXPECT_FALSE(MakeBitmapCacheKey(*cache, 5, nullptr, bad, 7, c)) << bad;
    EXPECT_FALSE(MakeBitmapCacheKey(*cache, 5, nullptr, 7, bad, c)) << bad;
  }
}

// One string whose glyphs two content ranges place apart (a line a
// reflowed page breaks): the first glyph moved off the page, the second
// left where it is. The entry's bounds, placed by the first range, miss
// the page; the second glyph is drawn all the same, as when it is the only
// one shown.
TEST(TextPainting, GlyphsOfOneStringPlacedByALaterRangeAreDrawn) {
  auto glyph = [](std::uint64_t g, const Matrix& m) {
    RenderContentRange r;
    r.range.start.entry = r.range.end.entry = 5;  // the Tj, in the page's display list
    r.range.start.glyph = r.range.end.glyph = g;
    r.matrix = m;
    return r;
  };
  auto draw = [](std::vector<RenderContentRange> list) {
    RenderContentRanges ranges;
    ranges.ranges = std::move(list);
    TestDocument document(OnePage("BT /F 20 Tf 5 10 Td (HH) Tj ET", "<< >>", {}, "[0 0 60 40]"));
    return testing::DrawPage<HelveticaConsumer>(document, 3, 72, std::nullopt, &ranges);
  };
  const PageRaster second_alone = draw({glyph(1, {})});
  const PageRaster split = draw({glyph(0, {1, 0, 0, 1, -1000, 0}), glyph(1, {})});
  EXPECT_GT(Ink(second_alone), 255 * 20) << "the second H";
  EXPECT_EQ(Ink(split), Ink(second_alone));
  for (int y = 0; y < split.height; ++y)
    for (int x = 0; x < split.width; ++x) ASSERT_EQ(split.At(x, y), second_alone.At(x, y)) << x << "," << y;
}

TEST(TextPainting, FillsGlyphsAndAdvances) {
  const PageRaster blank = Draw("");
  const PageRaster one = Draw("BT /F 20 Tf 5 10 Td (H) Tj ET");
  EXPECT_EQ(testing::FailureKind(one), "none");
  EXPECT_GT(Ink(one), 255 * 20);
  EXPECT_EQ(Ink(blank), 0);
  // The second string starts where the first ended: twice the ink.
  const PageRaster two = Draw("BT /F 20 Tf 5 10 Td (H) Tj (H) Tj ET");
  EXPECT_NEAR(static_cast<double>(Ink(two)) / Ink(one), 2.0, 0.05);
  // Mode 3 paints nothing; mode 7 (no text clip yet) neither.
  EXPECT_EQ(Ink(Draw("BT 3 Tr /F 20 Tf 5 10 Td (H) Tj ET")), 0);
  // Outside the page: nothing, and no failure.
  const PageRaster away = Draw("BT /F 20 Tf 500 10 Td (H) Tj ET");
  EXPECT_EQ(Ink(away), 0);
  EXPECT_EQ(testing::FailureKind(away), "none");
}

TEST(TextPainting, OverlappingGlyphsUniteTheirCoverage) {
  // The same glyph twice at one place: a partly covered pixel shows
  // U(c, c) = 255 - D((255 - c)^2), darker than c alone (a bitwise OR
  // would leave c).
  const PageRaster one = Draw("BT /F 20 Tf 5.3 10.2 Td (O) Tj ET");
  const PageRaster two = Draw("BT /F 20 Tf 5.3 10.2 Td [(O) 778 (O)] TJ ET");
  int checked = 0;
  for (int y = 0; y < one.height; ++y) {
    for (int x = 0; x < one.width; ++x) {
      const int c = 255 - one.At(x, y)[0];
      if (c < 40 || c > 215) continue;
      const int united = imaging_model::UnionOf(c, c);
      EXPECT_NEAR(255 - two.At(x, y)[0], united, 1) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 5);
}

TEST(TextPainting, StrokedTextAndHairlines) {
  const PageRaster filled = Draw("BT /F 20 Tf 5 10 Td (H) Tj ET");
  const PageRaster stroked = Draw("BT 1 Tr 2 w /F 20 Tf 5 10 Td (H) Tj ET");
  EXPECT_EQ(testing::FailureKind(stroked), "none");
  EXPECT_GT(Ink(stroked), Ink(filled));  // a 2-point outline around each stem
  // A hairline in the fill colour over the fill is not drawn.
  const PageRaster hairline = Draw("BT 2 Tr 0.05 w /F 20 Tf 5 10 Td (H) Tj ET");
  EXPECT_EQ(hairline.rgb, filled.rgb);
  // In another colour it is.
  const PageRaster red = Draw("BT 2 Tr 0.05 w 1 0 0 RG /F 20 Tf 5 10 Td (H) Tj ET");
  EXPECT_NE(red.rgb, filled.rgb);
}

TEST(TextPainting, ClippingModes) {
  const PageRaster filled = Draw("BT /F 20 Tf 5 10 Td (H) Tj ET");
  const std::string fill_page = " 0 0 1 rg 0 0 60 40 re f Q";
  // Mode 7 then a rectangle in the same q: the rectangle shows only
  // through the glyphs, where the filled glyph is.
  const PageRaster clipped = Draw("q BT 7 Tr /F 20 Tf 5 10 Td (H) Tj ET" + fill_page);
  EXPECT_EQ(testing::FailureKind(clipped), "none");
  int inside = 0;
  for (int y = 0; y < filled.height; ++y) {
    for (int x = 0; x < filled.width; ++x) {
      const int ink = 255 - filled.At(x, y)[0];
      const std::vector<int> pixel = clipped.At(x, y);
      EXPECT_NEAR(255 - pixel[0], ink, 1) << x << "," << y;  // blue where the glyph is
      EXPECT_EQ(pixel[2], 255);
      inside += ink == 255;
    }
  }
  EXPECT_GT(inside, 20);
  // Mode 4 fills and clips: wholly covered pixels blue, uncovered ones
  // white (edges mix the black glyph under the blue).
  const PageRaster both = Draw("q BT 4 Tr /F 20 Tf 5 10 Td (H) Tj ET" + fill_page);
  for (int y = 0; y < filled.height; ++y) {
    for (int x = 0; x < filled.width; ++x) {
      const int ink = 255 - filled.At(x, y)[0];
      if (ink == 255) {
        EXPECT_EQ(both.At(x, y), (std::vector<int>{0, 0, 255}));
      }
      if (ink == 0) {
        EXPECT_EQ(both.At(x, y), (std::vector<int>{255, 255, 255}));
      }
    }
  }
  // Text outside the clip still clips: to nothing.
  EXPECT_EQ(Ink(Draw("q BT 7 Tr /F 20 Tf 500 10 Td (H) Tj ET" + fill_page)), 0);
  // Mode 3 adds no clip: the whole page is blue.
  const PageRaster invisible = Draw("q BT 3 Tr /F 20 Tf 5 10 Td (H) Tj ET" + fill_page);
  EXPECT_EQ(invisible.At(50, 35), (std::vector<int>{0, 0, 255}));
  // After the Q the clip is gone.
  const PageRaster after = Draw("q BT 7 Tr /F 20 Tf 5 10 Td (H) Tj ET Q 0 0 1 rg 0 0 60 40 re f");
  EXPECT_EQ(after.At(50, 35), (std::vector<int>{0, 0, 255}));
}

// Each text clip plays the rest of its level in the player's loop, as
// path clips do: 1,000 of them in one level (each the same H, so their
// intersection is the H), and what follows is drawn, through them all.
// With the clips under a text knockout group (fill alpha below 1) too.
TEST(TextPainting, AThousandTextClipsInOneLevelDraw) {
  const PageRaster filled = Draw("BT /F 20 Tf 5 10 Td (H) Tj ET");
  std::string clips;
  for (int i = 0; i < 1000; ++i) clips += "BT 7 Tr /F 20 Tf 5 10 Td (H) Tj ET ";
  for (const std::string& gs : {std::string(), std::string("/A gs ")}) {
    SCOPED_TRACE(gs);
    const PageRaster page =
        Draw("q " + gs + clips + "1 0 0 rg 0 0 60 40 re f Q 0 0 1 rg 50 30 5 5 re f",
             "<< /ExtGState << /A << /ca 0.5 >> >> >>");
    EXPECT_EQ(testing::FailureKind(page), "none");
    int inside = 0;
    for (int y = 0; y < filled.height; ++y) {
      for (int x = 0; x < filled.width; ++x) {
        if (filled.At(x, y)[0] == 0) {
          EXPECT_EQ(page.At(x, y)[1], gs.empty() ? 0 : 128) << x << "," << y;  // red shows
          ++inside;
        }
        if (filled.At(x, y)[0] == 255 && (x < 50 || y > 10)) {
          EXPECT_EQ(page.At(x, y)[1], 255) << x << "," << y;  // nothing outside the H
        }
      }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(page.At(52, 7), (std::vector<int>{0, 0, 255}));  // after the Q
  }
}

TEST(TextPainting, BoundsNeverComputedCountAsUnset) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    content::TextExtentCache bounds;
    bool unset;
  } cases[] = {
      {content::TextExtentCache{}, true},  // a fresh entry
      {{-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX, 0, 0, {}}, true},
      {{0, 0, 10, 10, 0, 0, {}}, false},
      {{-DBL_MAX, 0, DBL_MAX, 10, 0, 0, {}}, false},
      {{DBL_MAX, DBL_MAX, -inf, -inf, 0, 0, {}}, false},  // laid out, no glyph
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextEntryBoundsUnset(c.bounds), c.unset) << c.bounds.x << " " << c.bounds.width;
  }
}

// Helvetica pages with an optional-content group L (object 5) in state.
PageRaster DrawWithLayer(const std::string& content, const char* state,
                         document::PageDisplayList* list = nullptr) {
  TestDocument document(OnePage(
      content, "<< /Properties << /L 5 0 R >> >>", {{5, "<< /Type /OCG /Name (L) >>"}},
      "[0 0 60 40]", std::string("/OCProperties << /OCGs [5 0 R] /D << ") + state + " >> >>"));
  return testing::DrawPage<HelveticaConsumer>(document.Dict(3), document.caches(), 72,
                                              std::nullopt, nullptr, list);
}

TEST(TextPainting, HiddenTextStillMovesTheTextPosition) {
  // The second string starts where the hidden first one ended, as after
  // invisible text.
  const std::string invisible = "BT /F 20 Tf 5 10 Td 3 Tr (H) Tj 0 Tr (H) Tj ET";
  const PageRaster expected = Draw(invisible);
  ASSERT_GT(Ink(expected), 255 * 20);
  for (const std::string hidden : {
           "BT /F 20 Tf 5 10 Td /OC /L BDC (H) Tj EMC (H) Tj ET",
           "BT /F 20 Tf 5 10 Td /OC /L BDC [(H)] TJ EMC [(H)] TJ ET",
       }) {
    const PageRaster off = DrawWithLayer(hidden, "/OFF [5 0 R]");
    EXPECT_EQ(testing::FailureKind(off), "none");
    EXPECT_EQ(off.rgb, expected.rgb) << hidden;
    EXPECT_EQ(Ink(DrawWithLayer(hidden, "/ON [5 0 R]")), Ink(Draw("BT /F 20 Tf 5 10 Td (HH) Tj ET")));
  }
  // Outside the content ranges too: only the second string's entry drawn.
  const std::string two = "BT /F 20 Tf 5 10 Td (H) Tj (H) Tj ET";
  TestDocument document(OnePage(two, "<< >>", {}, "[0 0 60 40]"));
  bool matched = false;
  for (std::uint64_t entry = 0; entry < 8 && !matched; ++entry) {
    RenderContentRanges ranges;
    RenderContentRange range;
    range.range.start.entry = range.range.end.entry = entry;
    ranges.ranges.push_back(range);
    const PageRaster page = testing::DrawPage<HelveticaConsumer>(document, 3, 72, std::nullopt,
                                                                 &ranges);
    matched = page.rgb == expected.rgb;
  }
  EXPECT_TRUE(matched);
}

TEST(TextPainting, ContentRangesFollowStringsAndGlyphs) {
  // One TJ of three strings: a range that starts and ends inside it draws
  // only the glyphs it covers, each placed by the matrix of its range.
  const std::string shown = "BT /F 20 Tf 5 10 Td [(AB) (C) (D)] TJ ET";
  TestDocument document(OnePage(shown, "<< >>", {}, "[0 0 60 40]"));
  const auto through = [&](std::vector<RenderContentRange> list) {
    RenderContentRanges ranges;
    ranges.ranges = std::move(list);
    return testing::DrawPage<HelveticaConsumer>(document, 3, 72, std::nullopt, &ranges);
  };
  const auto at = [](std::uint64_t entry, std::uint64_t string, std::uint64_t glyph) {
    content::ContentPoint p;
    p.entry = entry;
    p.string = string;
    p.glyph = glyph;
    return p;
  };
  const auto range = [&](content::ContentPoint start, content::ContentPoint end,
                         const Matrix& m = {}) {
    RenderContentRange r;
    r.range.start = start;
    r.range.end = end;
    r.matrix = m;
    return r;
  };
  // The TJ's entry: the one whose whole range draws everything.
  const PageRaster all = Draw(shown);
  std::uint64_t entry = 0;
  while (entry < 8 && through({range(at(entry, 0, 0), at(entry, 9, 9))}).rgb != all.rgb) ++entry;
  ASSERT_LT(entry, 8u);
  // The same glyphs shown alone, the others invisible.
  const auto only = [&](const char* a, const char* b, const char* c, const char* d) {
    return Draw(std::string("BT /F 20 Tf 5 10 Td ") + a + " Tr (A) Tj " + b + " Tr (B) Tj " + c +
                " Tr (C) Tj " + d + " Tr (D) Tj ET");
  };
  const struct {
    const char* what;
    std::vector<RenderContentRange> ranges;
    PageRaster expected;
  } rows[] = {
      {"B and C", {range(at(entry, 0, 1), at(entry, 1, 0))}, only("3", "0", "0", "3")},
      {"A, then D", {range(at(entry, 0, 0), at(entry, 0, 0)), range(at(entry, 2, 0), at(entry, 2, 0))},
       only("0", "3", "3", "0")},
      {"from D on", {range(at(entry, 2, 0), at(entry + 5, 0, 0))}, only("3", "3", "3", "0")},
      {"inside B's characters", {range(at(entry, 0, 1), at(entry, 0, 1))}, only("3", "0", "3", "3")},
      {"between entries", {range(at(entry - 1, 0, 0), at(entry - 1, 9, 9))}, only("3", "3", "3", "3")},
  };
  for (const auto& row : rows) {
    const PageRaster page = through(row.ranges);
    EXPECT_EQ(testing::FailureKind(page), "none") << row.what;
    EXPECT_EQ(page.rgb, row.expected.rgb) << row.what;
  }
  // D in a range of its own that moves it 8 up: A where it was, D's ink
  // moved along.
  const PageRaster moved = through({range(at(entry, 0, 0), at(entry, 0, 0)),
                                    range(at(entry, 2, 0), at(entry, 2, 0), {1, 0, 0, 1, 0, 8})});
  const PageRaster a_and_d = only("0", "3", "3", "0");
  EXPECT_NE(moved.rgb, a_and_d.rgb);
  EXPECT_EQ(Ink(moved), Ink(a_and_d));
}

TEST(TextPainting, ReplayedEntriesSkipByTheirKnownBounds) {
  // Played twice: the second time the first string's bounds (outside the
  // clip) and the hidden string's end point are known, and skipping by
  // them moves the text position as laying them out did.
  for (const std::string content : {
           "q 30 0 30 40 re W n BT /F 20 Tf 5 10 Td (H) Tj (H) Tj ET Q",
           "BT /F 20 Tf 5 10 Td /OC /L BDC (H) Tj EMC (H) Tj ET",
       }) {
    TestDocument document(OnePage(
        content, "<< /Properties << /L 5 0 R >> >>", {{5, "<< /Type /OCG /Name (L) >>"}},
        "[0 0 60 40]", "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"));
    mvk::transient_heap_scope scope;
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    const PageRaster first = testing::DrawPage<HelveticaConsumer>(
        document.Dict(3), document.caches(), 72, std::nullopt, nullptr, list.get());
    const PageRaster second = testing::DrawPage<HelveticaConsumer>(
        document.Dict(3), document.caches(), 72, std::nullopt, nullptr, list.get());
    EXPECT_GT(Ink(first), 255 * 10) << content;
    EXPECT_EQ(first.rgb, second.rgb) << content;
  }
}

// A bare CFF font (made with fontTools) whose glyph "a" fills its em square
// while its FontBBox claims [0 0 500 500], as an icon font in the corpus
// claims half of what its glyphs draw.
const char kLyingCff[] =
    "\x01\x00\x04\x01\x00\x01\x01\x01\x06\x4c\x79\x69\x6e\x67\x00\x01\x01\x01\x12\xf8\x1b\x02"
    "\x8b\x8b\xf8\x88\xf8\x88\x05\xbb\x0f\x8b\xd3\x12\xbe\x11\x00\x01\x01\x01\x06\x4c\x79\x69"
    "\x6e\x67\x00\x00\x00\x00\x42\x00\x02\x01\x01\x04\x10\xfa\x7c\x0e\xfa\x7c\x8b\x16\xfa\x7c"
    "\xfa\x7c\xfe\x7c\x06\x0e";

TEST(TextPainting, AGlyphBeyondItsFontsClaimedBoxIsNotSkippedAtThePagesEdge) {
  // The page's edge (a tile's edge) meets only the glyph's upper part:
  // those pixels are drawn.
  const std::string program(kLyingCff, sizeof kLyingCff - 1);
  const std::map<std::int32_t, std::string> objects = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Lying /FirstChar 97 /LastChar 97 "
          "/Widths [1000] /FontDescriptor 6 0 R >>"},
      {6, "<< /Type /FontDescriptor /FontName /Lying /Flags 4 /FontBBox [0 0 500 500] "
          "/ItalicAngle 0 /Ascent 500 /Descent 0 /CapHeight 500 /StemV 80 /FontFile3 7 0 R >>"},
      {7, "<< /Subtype /Type1C /Length " + std::to_string(program.size()) + " >>\nstream\n" +
              program + "\nendstream"}};
  const std::string text = "BT /L 20 Tf 5 -15 Td (a) Tj ET";
  InstallDocumentFonts();
  const auto draw = [&](const std::string& media_box) {
    TestDocument document(OnePage(text, "<< /Font << /L 5 0 R >> >>", objects, media_box));
    return testing::DrawPage<testing::ProgressConsumer>(document, 3, 72);
  };
  // The square covers page y -15 to 5. The page from y 0 meets only its top
  // 5 points, the page from y -20 holds it whole; the two share y 0 to 40.
  const PageRaster cut = draw("[0 0 60 40]");
  const PageRaster whole = draw("[0 -20 60 40]");
  EXPECT_EQ(whole.At(10, 40)[0], 0);
  EXPECT_EQ(cut.At(10, 37)[0], 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < cut.width; ++x)
      ASSERT_EQ(cut.At(x, y), whole.At(x, y)) << x << ", " << y;
}

// Greeks text whose em is under 100 device pixels.
class GreekingConsumer : public HelveticaConsumer {
 public:
  template <class... Args>
  explicit GreekingConsumer(Args&&... args) : HelveticaConsumer(std::forward<Args>(args)...) {
    setup().greeking_threshold = 100;
  }
};

TEST(TextPainting, GreekedTextIsGreyBoxes) {
  const auto greeked = [](const std::string& content) {
    TestDocument document(OnePage(content, "<< >>", {}, "[0 0 60 40]"));
    return testing::DrawPage<GreekingConsumer>(document, 3, 72);
  };
  // One box at half coverage from 0.65 of the ascent (0.85 em) above the
  // baseline to 0.65 of the descent (0.3 em) below, from the first glyph to
  // the pen after the last.
  const PageRaster box = greeked("BT /F 20 Tf 5 10 Td (HH) Tj ET");
  EXPECT_EQ(testing::FailureKind(box), "none");
  const int top = box.height - 1 - 10;  // the row just above the baseline
  EXPECT_EQ(box.At(6, top), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(box.At(6, top - 10), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(box.At(30, top), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(box.At(6, top - 13), (std::vector<int>{255, 255, 255}));  // above 0.65 x 17
  EXPECT_EQ(box.At(45, top), (std::vector<int>{255, 255, 255}));      // past the pen
  // Spaces only: nothing; off (the default): glyphs.
  EXPECT_EQ(Ink(greeked("BT /F 20 Tf 5 10 Td (   ) Tj ET")), 0);
  EXPECT_NE(Draw("BT /F 20 Tf 5 10 Td (HH) Tj ET").rgb, box.rgb);
  // Large text is not greeked.
  EXPECT_EQ(greeked("BT /F 200 Tf -5 -10 Td (H) Tj ET").rgb,
            Draw("BT /F 200 Tf -5 -10 Td (H) Tj ET").rgb);
}

TEST(TextPainting, HugeGlyphsStayBounded) {
  // A glyph thousands of pixels tall is rasterised within the page only.
  const PageRaster huge = Draw("BT /F 20000 Tf -2000 -3000 Td (H) Tj ET");
  EXPECT_EQ(testing::FailureKind(huge), "none");
  // Origins beyond the 32-bit pixel range draw nothing and fail nothing.
  const PageRaster far = Draw("BT /F 20 Tf 1 0 0 1 4000000000 10 Tm (HH) Tj ET");
  EXPECT_EQ(Ink(far), 0);
  EXPECT_EQ(testing::FailureKind(far), "none");
}

// Large glyphs leave long runs of no coverage and of full coverage in a
// row: the painter hands those over as the constant planes (runs of 32 or
// more only) and the rest as its row, and the runs together give, byte for
// byte, the union of the glyphs' bitmaps.
TEST(TextPainting, LongRunsOfNoAndFullCoverageAreConstantPlanes) {
  const std::shared_ptr<fonts::Font> program = Helvetica()->GetFontProgram();
  const Matrix matrix{120, 0, 0, -120, 0, 0};
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  // Glyphs in a row, the later ones overlapping the earlier.
  PlacedGlyph glyphs[8];
  for (int i = 0; i < 8; ++i) glyphs[i] = {static_cast<std::uint64_t>(36 + i), {20.25 + 70 * i, 160}};
  const mvk::int_rectangle target{0, 0, 700, 200};
  TextRasterPainter painter(context, heap, target, program, matrix, glyphs, 8);
  const mvk::int_rectangle& painted = painter.painted_bounds();
  ASSERT_FALSE(mvk::rectangle::is_empty(painted));
  // What the row must hold: the union of the bitmaps.
  std::shared_ptr<fonts::BitmapCache> cache = fonts::GetBitmapCache(*program, matrix);
  const std::int32_t width = target.x1, height = target.y1;
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(width * height), 0);
  const fonts::SubpixelPositions grid = cache->subpixel_positions();
  for (const PlacedGlyph& g : glyphs) {
    imaging_model::GlyphRequestKey key;
    ASSERT_TRUE(MakeBitmapCacheKey(*cache, g.glyph, nullptr, g.device.x, g.device.y, key));
    const imaging_model::GlyphBitmapHeader* bitmap = cache->GetGlyph(key, *program);
    const std::int32_t ox = GlyphPixel(g.device.x, grid.horizontal);
    const std::int32_t oy = GlyphPixel(g.device.y, grid.vertical);
    const mvk::int_rectangle& r = bitmap->rect;
    for (std::int32_t y = r.y0; y < r.y1; ++y)
      for (std::int32_t x = r.x0; x < r.x1; ++x) {
        const std::int32_t px = ox + x, py = oy + y;
        if (px < 0 || px >= width || py < 0 || py >= height) continue;
        std::uint8_t& out = expected[static_cast<std::size_t>(py * width + px)];
        out = imaging_model::UnionOf(out, bitmap->coverage()[(y - r.y0) * (r.x1 - r.x0) + (x - r.x0)]);
      }
  }
  std::vector<std::uint8_t> pulled(expected.size(), 0);
  int runs[3] = {0, 0, 0};
  for (std::int32_t y = 0; y < height; ++y) {
    painter.SetYImpl(y);
    for (std::int32_t x = 0; x < width;) {
      const std::int32_t end = painter.SetXImpl(x, width);
      ASSERT_GT(end, x);
      const imaging_model::PlaneCursor& shape = *painter.triples()[painter.segmentKind].shape;
      const int kind = shape.IsConstantZero() ? 0 : shape.IsConstantOne() ? 1 : 2;
      ++runs[kind];
      // A short constant run only where the painted columns end.
      const bool inside = x >= painted.x0 && end < painted.x1;
      if (kind < 2 && inside && y >= painted.y0 && y < painted.y1) {
        EXPECT_GE(end - x, 32) << x << "," << y;
      }
      for (std::int32_t i = x; i < end; ++i)
        pulled[static_cast<std::size_t>(y * width + i)] =
            kind == 0 ? 0 : kind == 1 ? 255 : *shape.At(i);
      x = end;
    }
  }
  EXPECT_EQ(pulled, expected);
  EXPECT_GT(runs[1], 100);
  EXPECT_GT(runs[2], 100);
}

// Glyphs down a diagonal: within any band of rows the coverage lies in the
// columns PaintedWithinRows gives, which text painting composites band by
// band instead of over the whole bounding box.
TEST(TextPainting, CoverageLiesWithinThePaintedColumnsOfItsRows) {
  const std::shared_ptr<fonts::Font> program = Helvetica()->GetFontProgram();
  const Matrix matrix{120, 0, 0, -120, 0, 0};
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  PlacedGlyph glyphs[8];
  for (int i = 0; i < 8; ++i)
    glyphs[i] = {static_cast<std::uint64_t>(36 + i), {20.25 + 90 * i, 120.5 + 80 * i}};
  const mvk::int_rectangle target{0, 0, 800, 720};
  TextRasterPainter painter(context, scope.heap(), target, program, matrix, glyphs, 8);
  const mvk::int_rectangle& painted = painter.painted_bounds();
  ASSERT_FALSE(mvk::rectangle::is_empty(painted));
  std::int64_t inBands = 0, covered = 0;
  for (std::int32_t y0 = painted.y0; y0 < painted.y1; y0 += 16) {
    const std::int32_t y1 = std::min(painted.y1, y0 + 16);
    const mvk::int_rectangle band = painter.PaintedWithinRows(y0, y1);
    inBands += std::int64_t{band.x1 - band.x0} * (y1 - y0);
    for (std::int32_t y = y0; y < y1; ++y) {
      painter.SetYImpl(y);
      for (std::int32_t x = target.x0; x < target.x1;) {
        const std::int32_t end = painter.SetXImpl(x, target.x1);
        const imaging_model::PlaneCursor& shape = *painter.triples()[painter.segmentKind].shape;
        for (std::int32_t i = x; i < end; ++i) {
          const int value = shape.IsConstantZero() ? 0 : shape.IsConstantOne() ? 255 : *shape.At(i);
          if (value == 0) continue;
          ++covered;
          EXPECT_TRUE(i >= band.x0 && i < band.x1 && y >= band.y0 && y < band.y1) << i << "," << y;
        }
        x = end;
      }
    }
  }
  EXPECT_GT(covered, 10000);
  // The bands hold well under half the bounding box.
  EXPECT_LT(2 * inBands, std::int64_t{painted.x1 - painted.x0} * (painted.y1 - painted.y0));
  EXPECT_TRUE(mvk::rectangle::is_empty(painter.PaintedWithinRows(target.y1, target.y1 + 16)));
}

TEST(TextPainting, ParallelBitmapsEqualSerialOnes) {
  const fonts::Font& program = *Helvetica()->GetFontProgram();
  // Fresh caches (too large to be shared) for the two runs.
  const Matrix matrix{300, 0, 0, -300, 0, 0};
  std::shared_ptr<fonts::BitmapCache> serial = fonts::GetBitmapCache(program, matrix);
  std::shared_ptr<fonts::BitmapCache> parallel = fonts::GetBitmapCache(program, matrix);
  ASSERT_NE(serial, parallel);
  std::vector<imaging_model::GlyphRequestKey> keys;
  for (std::uint64_t glyph = 30; glyph < 30 + kParallelGlyphMinimum; ++glyph)
    keys.push_back(fonts::MakeGlyphRequestKey(glyph, 0, nullptr));
  mvk::transient_heap_scope scope;
  EXPECT_EQ(CacheAllGlyphs(*serial, program, keys.data(), keys.size(), false),
            kParallelGlyphMinimum);
  EXPECT_EQ(CacheAllGlyphs(*parallel, program, keys.data(), keys.size(), true),
            kParallelGlyphMinimum);
  EXPECT_EQ(CacheAllGlyphs(*parallel, program, keys.data(), keys.size(), true), 0u);
  for (const auto& key : keys) {
    const imaging_model::GlyphBitmapHeader* a = serial->FindGlyph(key);
    const imaging_model::GlyphBitmapHeader* b = parallel->FindGlyph(key);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rect, b->rect);
    ASSERT_EQ(a->size, b->size);
    EXPECT_EQ(0, std::memcmp(a->coverage(), b->coverage(), a->size - sizeof(*a)));
  }
}

TEST(TextPainting, TwoEngineThreadsShareAFontWhileItsGlyphsRenderInParallel) {
  if (!testing::HaveEmbeddedFontFaces()) GTEST_SKIP() << "the Debian font faces are not installed";
  InstallDocumentFonts();
  // Every size a fresh bitmap cache with dozens of missing CFF glyphs:
  // rendered on the pool while the engine thread waiting for them lets the
  // other thread draw with the same font.
  std::string content = "BT 4 190 Td ";
  for (int size : {9, 11, 13, 17, 19, 23})
    content += "/CF " + std::to_string(size) + " Tf 0 -" + std::to_string(size + 6) +
               " Td (ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789) Tj ";
  content += "ET";
  const auto objects = OnePage(content, "<< " + testing::kEmbeddedFontResources + " >>",
                               testing::FontObjects(), "[0 0 400 200]");
  PageRaster reference;
  {
    TestDocument alone(objects);
    const ContextLock lock;
    reference = testing::DrawPage(alone, 3, 72);
  }
  ASSERT_EQ(testing::FailureKind(reference), "none");
  ASSERT_GT(Ink(reference), 255 * 1000);
  for (int round = 0; round < 3; ++round) {
    TestDocument shared(objects);
    PageRaster pages[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        const ContextLock lock;
        pages[i] = testing::DrawPage(shared, 3, 72);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const PageRaster& page : pages) {
      EXPECT_EQ(testing::FailureKind(page), "none");
      EXPECT_EQ(page.rgb, reference.rgb);
    }
  }
}

// A program whose cache makes 1-pixel bitmaps, fails on glyph 3 and notes
// the threads it rendered on.
class PoolFont final : public fonts::Font {
 public:
  PoolFont() : Font(GetMorvaneContext(), nullptr) {}
  bool HasOutlines() const override { return true; }
  Rectangle GetFontBBox() const override { return {0, 0, 1, 1}; }
  std::uint64_t GetGlyphCount() const override { return 10; }
  Matrix GetFontMatrix() const override { return {0.001, 0, 0, 0.001, 0, 0}; }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByName; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override { return nullptr; }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  bool AllowsParallelRendering() const override { return true; }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix&, bool) const override {
    return nullptr;
  }
};

class PoolCache final : public fonts::BitmapCache {
 public:
  explicit PoolCache(const fonts::Font& font) : BitmapCache(font, {10, 0, 0, 10, 0, 0}, false) {}
  const imaging_model::GlyphBitmapHeader* RenderGlyph(const imaging_model::GlyphRequestKey& key,
                                                      const fonts::Font&,
                                                      mvk::transient_heap& heap) override {
    {
      std::lock_guard guard(mutex);
      threads.insert(std::this_thread::get_id());
    }
    if (key.glyph() == 3) throw mvk::corrupt_data();
    return AllocateGlyphBitmap(heap, {0, 0, 1, 1}, key);
  }
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

TEST(TextPainting, AFailingGlyphTaskIsRethrownAfterTheOthers) {
  PoolFont font;
  PoolCache cache(font);
  std::vector<imaging_model::GlyphRequestKey> keys;
  for (std::uint64_t glyph = 1; glyph <= kParallelGlyphMinimum; ++glyph)
    keys.push_back(fonts::MakeGlyphRequestKey(glyph, 0, nullptr));
  mvk::transient_heap_scope scope;
  EXPECT_THROW(CacheAllGlyphs(cache, font, keys.data(), keys.size(), true), mvk::corrupt_data);
  // Every other glyph was made and kept.
  for (const auto& key : keys) EXPECT_EQ(cache.FindGlyph(key) != nullptr, key.glyph() != 3);
  if (fonts::CanRenderGlyphsInParallel()) {
    EXPECT_EQ(cache.threads.count(std::this_thread::get_id()), 0u);  // all on the pool
  }
  // Serially the failure comes straight out too.
  PoolCache serial(font);
  EXPECT_THROW(CacheAllGlyphs(serial, font, keys.data(), keys.size(), false), mvk::corrupt_data);
  EXPECT_EQ(serial.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  // So do fewer glyphs than are worth the pool.
  PoolCache few(font);
  EXPECT_THROW(CacheAllGlyphs(few, font, keys.data(), kParallelGlyphMinimum - 1, true),
               mvk::corrupt_data);
  EXPECT_EQ(few.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
}

}  // namespace
}  // namespace morvane::pdf::render
