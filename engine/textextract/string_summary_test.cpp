/*
 * Plays one-page PDFs built in memory and compares the summary of each shown string with glyph
 * positions taken from the same laid-out run. A test hands a content stream to Summaries, which
 * opens the document, plays its display list through SummaryRecorder and returns one record per
 * delivered string. Expected coordinates therefore come from the layout itself and not from
 * written-down font widths. The last test needs no document and calls the character class
 * predicates directly.
 */
#include "engine/textextract/string_summary.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/fonts/pdf_font.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {
namespace {

// Helvetica as F1; as F3 a composite font whose ToUnicode is no map.
std::unique_ptr<mvk::pdf::document> SummaryPage(const std::string& content) {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R /F3 8 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {8,
       "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
       "/ToUnicode /Identity-H /DescendantFonts [9 0 R] >>"},
      {9,
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo "
       "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R >>"},
      {10,
       "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"},
  };
  auto document = mvk::pdf::testing::OpenDocument(objects);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(document->store().Open());
  return document;
}

// Summarises every string delivered; also the page-space origins and ends
// of each of its glyphs.
class SummaryRecorder : public TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;

  // The points are indexed by glyph of the whole run, not of the string. The two agree in these
  // tests because each content stream shows a single string.
  struct Recorded {
    StringSummary summary;
    std::vector<Point> starts, ends;
  };
  std::vector<Recorded> strings;

 protected:
  bool BeginTextRun(bool, bool) override { return true; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t* begin, const std::uint8_t* end, render::TextContext& run,
                   const text::CharCodeMap& map, bool, bool invisible) override {
    Recorded r;
    r.summary = *MakeStringSummary(begin, end, current_position(), run, *this,
                                   state().GetFont()->glyph_info(), map, invisible);
    // Summaries returns the records after the playback and the document are gone, so no pointer to
    // the layout may travel with them.
    r.summary.layout = nullptr;
    for (std::uint64_t i = 0; i < run.glyphs.size(); ++i) {
      // The second argument picks the place along glyph i: 0 its origin, 1 its end. The run's ctm
      // then takes the point to page space.
      r.starts.push_back(TransformPoint(run.ctm, run.GetGlyphPoint(i, 0, 1, false)));
      r.ends.push_back(TransformPoint(run.ctm, run.GetGlyphPoint(i, 1, 1, false)));
    }
    strings.push_back(r);
    // Everything wanted has been read from the laid-out run by now, so the string's glyphs are
    // declined.
    return false;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return false; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t, bool) override {}
};

// The document is declared first and so destroyed last, after the list, the setup and the recorder
// that work with its caches. The strings are copied out before any of them goes.
std::vector<SummaryRecorder::Recorded> Summaries(const std::string& content) {
  auto doc = SummaryPage(content);
  const document::PageID page =
      document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
  auto list = document::MakePageDisplayList(document::GetPageDictionary(doc->store(), page),
                                            &doc->caches());
  TextConsumerSetup setup(&doc->caches());
  SummaryRecorder recorder(setup, &list->content_record(), page);
  EnumerateDisplayList(recorder, *list);
  return recorder.strings;
}

TEST(StringSummary, CountsSpacesBodyAndCharacters) {
  // Nine glyphs: two spaces at 0 and 1, Hello at 2 to 6, two spaces at 7 and 8. Hence the start
  // point is that of glyph 2 and the end point that of glyph 6.
  const auto all = Summaries("BT /F1 10 Tf 20 50 Td (  Hello  ) Tj ET");
  ASSERT_EQ(all.size(), 1u);
  const StringSummary& s = all[0].summary;
  EXPECT_EQ(s.leadingSpaces, 2u);
  EXPECT_EQ(s.bodyClusters, 5u);
  EXPECT_EQ(s.trailingSpaces, 2u);
  EXPECT_EQ(s.visibleChars, 5u);
  EXPECT_EQ(s.firstChar, 'H');
  EXPECT_EQ(s.previousLastChar, 'l');
  EXPECT_EQ(s.lastChar, 'o');
  EXPECT_TRUE(s.hasUnicode);
  EXPECT_EQ(s.flags, 0u);
  // The box runs from H's origin to o's end along the baseline.
  EXPECT_EQ(s.startPoint, all[0].starts[2]);
  EXPECT_EQ(s.endPoint, all[0].ends[6]);
  EXPECT_EQ(s.box.flags, 0u);
  EXPECT_DOUBLE_EQ(s.box.directionX, 1);
  EXPECT_DOUBLE_EQ(s.box.alongMin, s.startPoint.x);
  EXPECT_DOUBLE_EQ(s.box.alongMax, s.endPoint.x);
  // The baseline lies at y 50 and the font size is 10, so the box must reach below 50 for the
  // descent and above 55 for the capitals.
  EXPECT_LT(s.box.acrossMin, 50);
  EXPECT_GT(s.box.acrossMax, 55);
  EXPECT_EQ(s.innerBox.alongMin, s.box.alongMin);
}

TEST(StringSummary, TableOfStrings) {
  struct Case {
    const char* content;
    std::uint64_t leading, body, trailing, visible, periods;
    std::uint32_t flags;
    // In these rows a body of at most one cluster leaves the orientation free, and two or more
    // clusters fix it.
    bool freeOrientation;
  };
  // In "a.b." both periods are counted, but only the last one stands at an edge, so just the last
  // flag is set. In " a b " the inner space makes the body 3 clusters long while only 2 characters
  // are visible.
  const Case cases[] = {
      // Spaces only: no body; placed by the spaces.
      {"(   ) Tj", 0, 0, 3, 0, 0, 0, true},
      {"(x) Tj", 0, 1, 0, 1, 0, 0, true},
      {"(a.b.) Tj", 0, 4, 0, 4, 2, kLastIsPunctuation, false},
      {"(-a) Tj", 0, 2, 0, 2, 0, kFirstIsPunctuation, false},
      // Spaces inside the body belong to it.
      {"( a b ) Tj", 1, 3, 1, 2, 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto all = Summaries(std::string("BT /F1 10 Tf 20 50 Td ") + c.content + " ET");
    ASSERT_EQ(all.size(), 1u) << c.content;
    const StringSummary& s = all[0].summary;
    EXPECT_EQ(s.leadingSpaces, c.leading) << c.content;
    EXPECT_EQ(s.bodyClusters, c.body) << c.content;
    EXPECT_EQ(s.trailingSpaces, c.trailing) << c.content;
    EXPECT_EQ(s.visibleChars, c.visible) << c.content;
    EXPECT_EQ(s.periods, c.periods) << c.content;
    EXPECT_EQ(s.flags, c.flags) << c.content;
    EXPECT_FALSE(s.box.empty()) << c.content;
    EXPECT_EQ(s.box.freeOrientation(), c.freeOrientation) << c.content;
  }
  // Spaces only: from the first space's origin to the last one's end.
  const auto spaces = Summaries("BT /F1 10 Tf 20 50 Td (   ) Tj ET");
  EXPECT_EQ(spaces[0].summary.startPoint, spaces[0].starts[0]);
  EXPECT_EQ(spaces[0].summary.endPoint, spaces[0].ends[2]);
}

TEST(StringSummary, InnerBoxLeavesPunctuationOut) {
  // Balanced parentheses inside a PDF string are literal, so the string shown is "(x)": glyph 0
  // and glyph 2 are punctuation and glyph 1 is the x that the inner box must enclose.
  const auto all = Summaries("BT /F1 10 Tf 20 50 Td ((x)) Tj ET");
  ASSERT_EQ(all.size(), 1u);
  const auto& r = all[0];
  EXPECT_EQ(r.summary.flags, kFirstIsPunctuation | kLastIsPunctuation);
  EXPECT_DOUBLE_EQ(r.summary.box.alongMin, r.starts[0].x);
  EXPECT_DOUBLE_EQ(r.summary.box.alongMax, r.ends[2].x);
  EXPECT_DOUBLE_EQ(r.summary.innerBox.alongMin, r.starts[1].x);
  EXPECT_DOUBLE_EQ(r.summary.innerBox.alongMax, r.ends[1].x);
  // One punctuation glyph alone: a box of no length at its start.
  const auto one = Summaries("BT /F1 10 Tf 20 50 Td (!) Tj ET");
  EXPECT_DOUBLE_EQ(one[0].summary.innerBox.alongMin, one[0].starts[0].x);
  EXPECT_DOUBLE_EQ(one[0].summary.innerBox.alongMax, one[0].starts[0].x);
  // Only the length collapses; across the baseline the inner box keeps the extent of the full box.
  EXPECT_EQ(one[0].summary.innerBox.acrossMin, one[0].summary.box.acrossMin);
}

TEST(StringSummary, DirectionFollowsTheBaseline) {
  // Turned a quarter turn anticlockwise: the box runs up the page.
  const auto turned = Summaries("BT /F1 10 Tf 0 1 -1 0 100 20 Tm (Hello) Tj ET");
  ASSERT_EQ(turned.size(), 1u);
  const OrientedBox& b = turned[0].summary.box;
  EXPECT_NEAR(b.directionX, 0, 1e-12);
  EXPECT_NEAR(b.directionY, 1, 1e-12);
  // With the direction (0, 1) a point's coordinate along the box is its y, so the text origin
  // (100, 20) gives 20.
  EXPECT_NEAR(b.alongMin, 20, 1e-9);
  // Across is measured leftwards of the direction: -x.
  EXPECT_LT(b.acrossMin, -100);
  // The baseline at x 100 lies at -100 across, and the glyphs reach to both sides of it.
  EXPECT_GT(b.acrossMax, -100);
  // Bullets and CJK classes.
  const auto bullet = Summaries("BT /F1 10 Tf 20 50 Td (\\267 item) Tj ET");
  EXPECT_TRUE(bullet[0].summary.firstIsBullet);
  EXPECT_FALSE(bullet[0].summary.lastIsBullet);
}

TEST(StringSummary, NoUnicodeCountsGlyphsOnly) {
  // Identity-H reads two bytes per code, which makes three codes: 0041, 011B and 0020. Without a
  // Unicode mapping 0020 is not known to be a space, so all three count as body and none as
  // visible.
  const auto all = Summaries("BT /F3 10 Tf 20 50 Td <0041011B0020> Tj ET");
  ASSERT_EQ(all.size(), 1u);
  const StringSummary& s = all[0].summary;
  EXPECT_FALSE(s.hasUnicode);
  EXPECT_EQ(s.bodyClusters, 3u);
  EXPECT_EQ(s.visibleChars, 0u);
  EXPECT_EQ(s.firstChar, 0u);
  EXPECT_TRUE(s.box.freeOrientation());
  EXPECT_FALSE(s.box.empty());
  // The box here is the upright bounds rectangle: along is x, from its left edge, and across is y,
  // up to its top edge.
  EXPECT_DOUBLE_EQ(s.box.alongMin, s.bounds.x);
  EXPECT_DOUBLE_EQ(s.box.acrossMax, s.bounds.y + s.bounds.height);
}

TEST(StringSummary, CharacterClasses) {
  struct Case {
    std::uint32_t c;
    bool visible, bullet, punctuation;
  };
  // Many rows sit at the edges of a range: 0xA0 is the last invisible one before 0xA1, 0x25E6 is a
  // bullet and 0x25E7 is not, likewise 0x26AC and 0x26AD. The classes overlap: 0x2022 is both a
  // bullet and punctuation, while 0x2460 is a bullet only.
  const Case cases[] = {
      {0x20, false, false, false},   {0x41, true, false, false},   {0x7F, false, false, false},
      {0x9F, false, false, false},   {0xA0, false, false, false},  {0xA1, true, false, true},
      {0x3000, false, false, false}, {0x2022, true, true, true},   {0x2460, true, true, false},
      {0x24FF, true, true, false},   {0x25E6, true, true, false},  {0x25E7, true, false, false},
      {0x2D, true, false, true},     {0x2013, true, false, true},  {0x30A0, true, false, true},
      {0x26AC, true, true, false},   {0x26AD, true, false, false}, {0x4E00, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsVisibleCharacter(c.c), c.visible) << std::hex << c.c;
    EXPECT_EQ(IsBulletCharacter(c.c), c.bullet) << std::hex << c.c;
    EXPECT_EQ(IsPunctuationOrDash(c.c), c.punctuation) << std::hex << c.c;
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
