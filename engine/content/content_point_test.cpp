/*
 * Checks equality, order and range tests of content points, first inside one page and then across
 * the pages of an opened document. The first test runs a table of point pairs through both
 * operators in both directions, so a comparison that is right only one way round fails. The second
 * takes its pages from a page map and compares the same points before and after a page move.
 */
#include "engine/content/content_point.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"

namespace morvane::pdf::content {
namespace {

using document::PageID;

// A point of a glyph: character c of count characters (count 0:
// glyph-level), after or before it.
ContentPoint Point(PageID page, std::uint64_t entry, std::uint64_t glyph, std::uint8_t c,
                   bool after, std::uint8_t count) {
  // The string field keeps its default of 0; a case that needs another string sets it afterwards.
  ContentPoint p;
  p.page = page;
  p.entry = entry;
  p.glyph = glyph;
  p.character = c;
  p.after = after ? 1 : 0;
  p.count = count;
  return p;
}

TEST(ContentPoints, EqualityAndOrderWithinAGlyph) {
  const PageID page{nullptr, 0};
  const ContentPoint glyph_before = Point(page, 4, 2, 0, false, 0);
  const ContentPoint glyph_after = Point(page, 4, 2, 0, true, 0);
  const ContentPoint before0 = Point(page, 4, 2, 0, false, 3);
  const ContentPoint after0 = Point(page, 4, 2, 0, true, 3);
  const ContentPoint before1 = Point(page, 4, 2, 1, false, 3);
  // With a count of 3 the characters are 0 to 2, so this is the glyph's end and must equal
  // glyph_after.
  const ContentPoint after2 = Point(page, 4, 2, 2, true, 3);
  const ContentPoint next_glyph = Point(page, 4, 3, 0, false, 0);
  const ContentPoint next_entry = Point(page, 5, 0, 0, false, 0);
  struct Case {
    const char* what;
    ContentPoint a, b;
    // Exactly one of the three is true in each row; less means a before b, greater means b before
    // a.
    bool equal, less, greater;
  };
  const Case cases[] = {
      {"glyph start is character 0's start", glyph_before, before0, true, false, false},
      {"glyph end is the last character's end", glyph_after, after2, true, false, false},
      {"glyph start before a later character", glyph_before, before1, false, true, false},
      {"glyph start before its own end", glyph_before, glyph_after, false, true, false},
      {"before and after one character", before0, after0, false, true, false},
      {"after 0 before 1", after0, before1, false, true, false},
      {"a character before the glyph's end", before1, glyph_after, false, true, false},
      {"a character after the glyph's start", after0, glyph_before, false, false, true},
      {"glyph end before the next glyph", glyph_after, next_glyph, false, true, false},
      {"entries decide first", next_entry, after2, false, false, true},
      {"strings before glyphs", Point(page, 4, 9, 0, false, 0),
       [&] {
         // String 1, glyph 2 must follow string 0, glyph 9, although its glyph number is smaller.
         ContentPoint p = glyph_before;
         p.string = 1;
         return p;
       }(),
       false, true, false},
  };
  const ContentPointLessThan_DocumentOrder less;
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    EXPECT_EQ(less(c.a, c.b), c.less) << c.what;
    EXPECT_EQ(less(c.b, c.a), c.greater) << c.what;
  }
  // The range is closed whichever form its end takes: here a character-level point meets a
  // glyph-level end, next the reverse.
  EXPECT_TRUE(ContentPointInRange(after2, {before0, glyph_after}));
  EXPECT_TRUE(ContentPointInRange(glyph_after, {before0, after2}));
  EXPECT_FALSE(ContentPointInRange(next_glyph, {before0, after2}));
}

TEST(ContentPoints, PagesOrderByTheirIndexWhateverTheirEntries) {
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
      {10, "<< /Type /Page /Parent 2 0 R >>"},
      {11, "<< /Type /Page /Parent 2 0 R >>"},
      {12, "<< /Type /Page /Parent 2 0 R >>"},
  };
  auto doc = mvk::pdf::testing::OpenDocument(objects);
  document::PageMap& map = document::GetPageMap(doc->caches(), doc->store());
  // The entry numbers run against the page order, 900 on page 0 and 1 on page 2, so comparing
  // entries before pages would fail.
  const ContentPoint early = Point(map.GetPageIDForIndex(0), 900, 0, 0, false, 0);
  const ContentPoint late = Point(map.GetPageIDForIndex(2), 1, 0, 0, false, 0);
  const ContentPoint none = Point(document::kNoPage, 0, 0, 0, false, 0);
  const ContentPointLessThan_DocumentOrder less;
  EXPECT_TRUE(less(early, late));
  EXPECT_FALSE(less(late, early));
  EXPECT_FALSE(early == Point(map.GetPageIDForIndex(1), 900, 0, 0, false, 0));
  // No page counts as index -2, before every page.
  EXPECT_TRUE(less(none, early));
  EXPECT_EQ(late.PageIndex(), 2);
  EXPECT_EQ(none.PageIndex(), -2);
  // Moving the last page to the front reorders its points.
  map.MovePages({2}, 0);
  // Neither point was rebuilt: late's page is now index 0 and early's index 1, so the order has to
  // follow the index at the time of comparison.
  EXPECT_TRUE(less(late, early));
}

}  // namespace
}  // namespace morvane::pdf::content
