/*
 * Checks highlights on small documents built in memory, whose expected positions follow from
 * Helvetica's glyph widths at size 10. Most cases run twice, once through the structure enumerator
 * and once through the cached text information, and state where the two may differ. The helpers
 * build the document, name positions by entry and glyph, and reduce a path to the x values of its
 * quads.
 */
#include "engine/textextract/highlight.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::textextract {
namespace {

// Code a of /F1 is the ligature fi (Helvetica's width of a, 556).
constexpr const char* kFiMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "1 beginbfchar <61> <FB01> endbfchar\n"
    "1 beginbfrange <62> <7A> <0062> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// pages copies of one page (0 0 200 200) with the content; extra objects
// (a structure tree) as given.
std::unique_ptr<mvk::pdf::document> HighlightDocument(const std::string& content, int pages = 1,
                                                      const std::string& catalog = "",
                                                      std::map<std::int32_t, std::string> more = {}) {
  render::InstallDocumentFonts();
  std::string kids;
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R " + catalog + ">>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, store::testing::StreamObject("", kFiMap)},
      {7, store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8",
              std::string(1, '\x80'))},
  };
  // Three pages become objects 3, 31 and 32. They share content stream 4, so an entry number means
  // the same thing on each of them.
  for (int i = 0; i < pages; ++i) {
    const int number = i == 0 ? 3 : 30 + i;
    kids += std::to_string(number) + " 0 R ";
    objects[number] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0 "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >> >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  // Merging keeps an object that is already there, so extra objects need numbers that are not in
  // use above; one numbered 5 would be ignored without notice.
  objects.merge(more);
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID HighlightPage(mvk::pdf::document& document, int index = 0) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(index);
}

ContentPoint Pos(document::PageID page, std::uint64_t entry, std::uint64_t glyph = 0,
                 std::uint8_t after = 0, std::uint8_t character = 0, std::uint8_t count = 0) {
  // The string index keeps its default. A character and count place the point inside a glyph:
  // glyph 1, after 1, character 0, count 2 is the point behind the first of two characters.
  ContentPoint p;
  p.page = page;
  p.entry = entry;
  p.glyph = glyph;
  p.after = after;
  p.character = character;
  p.count = count;
  return p;
}

// The x of each quad's start and end, in order.
std::vector<std::pair<double, double>> QuadXs(const HighlightPath& path) {
  std::vector<std::pair<double, double>> out;
  // A quad takes five points, and its first two are the start and end on the descent side. For
  // horizontal text their x values give the quad's full extent.
  for (std::size_t i = path.quadsBegin; i + 4 < path.quadsEnd + 1 && i < path.quadsEnd; i += 5)
    out.emplace_back(path.points[i].x, path.points[i + 1].x);
  return out;
}

std::unique_ptr<HighlightPath> Compute(mvk::pdf::document& document, document::PageID page,
                                       const content::ContentRange& range, bool enumerate,
                                       bool ignoreImages = false, bool tagged = false) {
  // Empty records, but a non-null pointer to them is what selects the enumerator.
  const PendingRecords none;
  return ComputeHighlight(document, page, range, enumerate ? &none : nullptr, ignoreImages,
                          tagged);
}

// Entries: 1 q, 2 BT, 3 Tf, 4 Td, 5 (Hello) Tj, 6 Td, 7 (xay) Tj, 8 ET,
// 9 q, 10 cm, 11 the image, 12 Q. Hello at x 10 (H 7.22, e 5.56, l 2.22,
// l 2.22, o 5.56), "xay" at x 10 lower (x 5, fi 5.56, y 5).
constexpr const char* kPage =
    "BT /F1 10 Tf 10 100 Td (Hello) Tj 0 -20 Td (xay) Tj ET q 20 0 0 20 50 50 cm /Im1 Do Q";

TEST(Highlight, EmptyRangeHasBothEdgesAtOnePlace) {
  auto document = HighlightDocument(kPage);
  const document::PageID page = HighlightPage(*document);
  // Before the first l of Hello: 10 + 7.22 + 5.56 = 22.78, where both carets must stand.
  const ContentPoint p = Pos(page, 5, 2);
  for (const bool enumerate : {true, false}) {
    const auto path = Compute(*document, page, {p, p}, enumerate);
    ASSERT_EQ(path->startEdgeEnd - path->startEdgeBegin, 2u) << enumerate;
    ASSERT_EQ(path->endEdgeEnd - path->endEdgeBegin, 2u);
    EXPECT_EQ(path->points[path->startEdgeBegin], path->points[path->endEdgeBegin]);
    EXPECT_DOUBLE_EQ(path->points[path->startEdgeBegin].x, 22.78);
    // The text-information path writes a quad of no width.
    EXPECT_EQ(path->quad_count(), enumerate ? 0u : 1u);
  }
}

TEST(Highlight, WholeRunsAreOneQuadEach) {
  auto document = HighlightDocument(kPage);
  const document::PageID page = HighlightPage(*document);
  for (const bool enumerate : {true, false}) {
    // Hello is 22.78 wide and ends at 32.78; the lower run is 5 + 5.56 + 5 = 15.56 wide and ends
    // at 25.56. The run directions checked below are the same two widths.
    const auto path = Compute(*document, page, {Pos(page, 5), Pos(page, 7, 2, 1)}, enumerate, true);
    const auto quads = QuadXs(*path);
    ASSERT_EQ(quads.size(), 2u) << enumerate;
    EXPECT_DOUBLE_EQ(quads[0].first, 10);
    EXPECT_NEAR(quads[0].second, 32.78, 1e-9);
    EXPECT_DOUBLE_EQ(quads[1].first, 10);
    EXPECT_NEAR(quads[1].second, 25.56, 1e-9);
    EXPECT_DOUBLE_EQ(path->firstRunDirection.x, 22.78);
    EXPECT_NEAR(path->lastRunDirection.x, 15.56, 1e-9);
  }
}

TEST(Highlight, LigaturesAreCutAlongTheirOwnWidthOnlyWhenEnumerated) {
  auto document = HighlightDocument(kPage);
  const document::PageID page = HighlightPage(*document);
  // Up to the end of the f of fi.
  const content::ContentRange toF{Pos(page, 7), Pos(page, 7, 1, 1, 0, 2)};
  // The x takes 10 to 15. The enumerator halves the ligature's 5.56 for its two characters, while
  // text information knows only whole glyphs and ends at the ligature's far side.
  EXPECT_NEAR(QuadXs(*Compute(*document, page, toF, true))[0].second, 15 + 2.78, 1e-9);
  EXPECT_NEAR(QuadXs(*Compute(*document, page, toF, false))[0].second, 15 + 5.56, 1e-9);
  // From before its i to the y: the whole glyph from its origin.
  const content::ContentRange fromI{Pos(page, 7, 1, 0, 1, 2), Pos(page, 7, 2, 1)};
  for (const bool enumerate : {true, false}) {
    const auto quads = QuadXs(*Compute(*document, page, fromI, enumerate));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_DOUBLE_EQ(quads[0].first, 15) << enumerate;
    EXPECT_NEAR(quads[0].second, 25.56, 1e-9);
  }
}

TEST(Highlight, ImagesAreCoveredUnlessIgnored) {
  auto document = HighlightDocument(kPage);
  const document::PageID page = HighlightPage(*document);
  // Entry 0 lies before the first operator and entry 12 behind the image at 11, so the range takes
  // in the whole page.
  const content::ContentRange all{Pos(page, 0), Pos(page, 12)};
  for (const bool enumerate : {true, false}) {
    const auto with = Compute(*document, page, all, enumerate, false);
    const auto without = Compute(*document, page, all, enumerate, true);
    EXPECT_EQ(with->quad_count(), without->quad_count() + 1) << enumerate;
    // The image is drawn last, so its quad holds the five points before quadsEnd. The matrix maps
    // the unit square to 50 to 70 on both axes: the first point is the corner 50, 50 and the third
    // is the opposite one at x 70.
    const PathPoint& corner = with->points[with->quadsEnd - 5];
    EXPECT_DOUBLE_EQ(corner.x, 50);
    EXPECT_DOUBLE_EQ(corner.y, 50);
    EXPECT_DOUBLE_EQ(with->points[with->quadsEnd - 3].x, 70);
  }
}

TEST(Highlight, AMiddlePageHasNoEdgesAndEveryRunCovered) {
  auto document = HighlightDocument(kPage, 3);
  // The range starts on the first page and ends on the third, so the middle page holds neither
  // end. It has no carets, and its two text runs are covered in full although the range starts and
  // ends inside Hello elsewhere.
  const content::ContentRange range{Pos(HighlightPage(*document, 0), 5, 1),
                                    Pos(HighlightPage(*document, 2), 5, 1)};
  const document::PageID middle = HighlightPage(*document, 1);
  for (const bool enumerate : {true, false}) {
    const auto path = Compute(*document, middle, range, enumerate, true);
    EXPECT_EQ(path->startEdgeBegin, path->startEdgeEnd) << enumerate;
    EXPECT_EQ(path->endEdgeBegin, path->endEdgeEnd);
    EXPECT_EQ(path->quad_count(), 2u);
  }
  // A page outside the range gets nothing.
  const content::ContentRange first{Pos(HighlightPage(*document, 0), 5),
                                    Pos(HighlightPage(*document, 0), 7)};
  EXPECT_TRUE(Compute(*document, middle, first, false)->points.empty());
  // The range ends before the first glyph of the lower run, so that run adds nothing to the width
  // and the box is as wide as Hello.
  const Rectangle box = HighlightBounds(*document, first);
  EXPECT_DOUBLE_EQ(box.x, 10);
  EXPECT_NEAR(box.width, 22.78, 1e-9);
}

// The parent tree lists its elements by MCID, so MCID 0 belongs to object 21 and MCID 1 to object
// 20. The root names 20 first, which puts World ahead of Hello in reading order.
TEST(Highlight, RangesAcrossColumnsFollowReadingOrder) {
  // The right column (MCID 1) is read first, the left one (MCID 0) drawn
  // first. Entries: 1 q, 2 BDC, 3 BT, 4 Tf, 5 Td, 6 (Hello) Tj, 7 ET, 8 EMC,
  // 9 BDC, 10 BT, 11 Tf, 12 Td, 13 (World) Tj, 14 ET, 15 EMC.
  auto document = HighlightDocument(
      "/P <</MCID 0>> BDC BT /F1 10 Tf 10 100 Td (Hello) Tj ET EMC "
      "/P <</MCID 1>> BDC BT /F1 10 Tf 110 100 Td (World) Tj ET EMC",
      1, "/MarkInfo << /Marked true >> /StructTreeRoot 9 0 R ",
      {{8, "<< /Nums [0 [21 0 R 20 0 R]] >>"},
       {9, "<< /Type /StructTreeRoot /K [20 0 R 21 0 R] /ParentTree 8 0 R >>"},
       {20, "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 1 >>"},
       {21, "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K 0 >>"}});
  const document::PageID page = HighlightPage(*document);
  // From the r of World to the second l of Hello.
  const content::ContentRange range{Pos(page, 13, 2), Pos(page, 6, 3, 1)};
  for (const bool enumerate : {true, false}) {
    const auto quads = QuadXs(*Compute(*document, page, range, enumerate, true, true));
    ASSERT_EQ(quads.size(), 2u) << enumerate;
    // W and o take 9.44 and 5.56, so the r starts at 125; r, l and d add 11.11 and end the run at
    // 136.11. Hello is then covered from its start to behind its fourth glyph, 10 + 17.22 = 27.22.
    EXPECT_NEAR(quads[0].first, 110 + 9.44 + 5.56, 1e-9);
    EXPECT_NEAR(quads[0].second, 110 + 9.44 + 5.56 + 3.33 + 2.22 + 5.56, 1e-9);
    EXPECT_DOUBLE_EQ(quads[1].first, 10);
    EXPECT_NEAR(quads[1].second, 27.22, 1e-9);
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
