/*
 * Opens one-page documents assembled from literal PDF objects and compares what BuildTextInfo
 * records with values worked out by hand from the content stream. InfoPageOf wraps a stream in a
 * page with a font and a one-pixel image, and InfoFirstPage finds the page to build from. The
 * expected numbers depend on the stream, the font widths and the 200 by 200 page together, so a
 * change to one means working them out again.
 */
#include "engine/textextract/text_info.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::textextract {
namespace {

// Code a of /F1 stands for U+FB03 (ffi).
constexpr const char* kInfoLigatureMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "1 beginbfchar <61> <FB03> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

std::unique_ptr<mvk::pdf::document> InfoPageOf(const std::string& content) {
  render::InstallDocumentFonts();
  auto document = mvk::pdf::testing::OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, store::testing::StreamObject("", kInfoLigatureMap)},
      {7, store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8",
              std::string(1, '\x80'))},
  });
  // An EXPECT, since gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID InfoFirstPage(mvk::pdf::document& document) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
}

TEST(TextInfo, RunsCarryDeviceGlyphPointsAndTheirCharacters) {
  auto document = InfoPageOf("BT /F1 10 Tf 10 100 Td (Hea) Tj [(l) -1000 (o)] TJ ET");
  const auto info = BuildTextInfo(document->caches(), InfoFirstPage(*document));
  // The Tj makes one run and the whole TJ array another, however many strings it holds.
  ASSERT_EQ(info->items.size(), 2u);
  const TextInfoRun& hea = info->runs[0];
  EXPECT_TRUE(hea.visible);
  ASSERT_EQ(hea.glyphCount(), 3u);
  // Helvetica: H 722, e 556, a 556 thousandths of the size.
  EXPECT_DOUBLE_EQ(hea.glyphPoints[0].x, 10);
  EXPECT_DOUBLE_EQ(hea.glyphPoints[1].x, 17.22);
  // Points come in pairs, so index 5 is the end of the third glyph: 10 + 7.22 + 5.56 + 5.56 =
  // 28.34.
  EXPECT_DOUBLE_EQ(hea.glyphPoints[5].x, 28.34);
  EXPECT_DOUBLE_EQ(hea.start.x, 10);
  EXPECT_DOUBLE_EQ(hea.end.x, 28.34);
  EXPECT_DOUBLE_EQ(hea.start.y, 100);
  EXPECT_GT(hea.ascent.y, 0);
  // Ascent and descent are offsets from the baseline, not points on the page: with the baseline at
  // 100, a position could not be negative here.
  EXPECT_LT(hea.descent.y, 0);
  // The ligature's three characters share its glyph.
  ASSERT_EQ(hea.charCodes.size(), 5u);
  EXPECT_EQ(std::u32string(hea.charCodes.begin(), hea.charCodes.end()), U"Heffi");
  EXPECT_EQ(hea.charGlyphs[2], 2);
  EXPECT_EQ(hea.charGlyphs[3], 2);
  EXPECT_EQ(hea.charGlyphs[4], 2);
  // A TJ: one glyph per string, the kerning moving the second by 10.
  const TextInfoRun& lo = info->runs[1];
  EXPECT_EQ(lo.stringGlyphs, (std::vector<std::uint64_t>{0, 1}));
  // Index 2 is the second glyph's origin. The l advances 2.22, and TJ subtracts its number in
  // thousandths of the size, so -1000 at size 10 adds 10: 40.56.
  EXPECT_DOUBLE_EQ(lo.glyphPoints[2].x, 28.34 + 2.22 + 10);
  EXPECT_EQ(lo.position.entry, hea.position.entry + 1);
}

TEST(TextInfo, ImagesOnlyRunsOutsideTheCropBoxAndTheCache) {
  auto images = InfoPageOf("q 20 0 0 20 50 50 cm /Im1 Do Q");
  const auto info = BuildTextInfo(images->caches(), InfoFirstPage(*images));
  ASSERT_EQ(info->items.size(), 1u);
  EXPECT_EQ(info->items[0].kind, TextInfoItem::kImage);
  EXPECT_DOUBLE_EQ(info->images[0].matrix.a, 20);
  EXPECT_DOUBLE_EQ(info->images[0].matrix.e, 50);

  auto outside = InfoPageOf("BT /F1 10 Tf 500 500 Td (x) Tj ET");
  const auto far = BuildTextInfo(outside->caches(), InfoFirstPage(*outside));
  // A run beyond the 200-unit page is still recorded, only marked as not visible.
  ASSERT_EQ(far->runs.size(), 1u);
  EXPECT_FALSE(far->runs[0].visible);

  TextInfoRepresentationCache& cache = GetTextInfoCache(outside->caches());
  const auto first = cache.GetTextInfo(outside->caches(), InfoFirstPage(*outside));
  const auto second = cache.GetTextInfo(outside->caches(), InfoFirstPage(*outside));
  // Both pointers are still held, so equal addresses mean one shared object and not a rebuilt one
  // at a reused address.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(&GetTextInfoCache(outside->caches()), &cache);
}

}  // namespace
}  // namespace morvane::pdf::textextract
