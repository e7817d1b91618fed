/*
 * Tests how page content becomes text runs, lines and paragraphs, and how the resulting records
 * are cached. The consumer tests go through Build, which makes a one-page document around a
 * content string and returns its record. The cache tests keep the document open and compare
 * handles, entry counts and memory totals, first with a cache on a pool of their own, then with
 * the document's cache, also from two threads.
 */
#include "engine/authoring/authoring_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "engine/authoring/authoring_consumer.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::authoring {
namespace {

// Pages of the given contents over Helvetica (F1), an image XObject (Im1)
// and an optional-content group that is off (oc1); F2 shows codes without
// characters, F3 and F4 the same font with characters, written across
// (Identity-H) and down (Identity-V).
std::unique_ptr<mvk::pdf::document> AuthoringDocument(const std::vector<std::string>& contents) {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> "
          ">> >>"},
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {4, store::testing::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                       std::string(1, '\x80'))},
      {5, "<< /Type /OCG /Name (Hidden) >>"},
      // Identity-H without ToUnicode: codes, not characters.
      {6, "<< /Type /Font /Subtype /Type0 /BaseFont /Coded /Encoding /Identity-H "
          "/DescendantFonts [7 0 R] >>"},
      {7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Coded /CIDSystemInfo << /Registry "
          "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 500 >>"},
      {8, "<< /Type /FontDescriptor /FontName /Coded /Flags 4 /FontBBox [0 -200 1000 900] "
          "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"},
      {90, "<< /Type /Font /Subtype /Type0 /BaseFont /Coded /Encoding /Identity-H "
           "/DescendantFonts [7 0 R] /ToUnicode 92 0 R >>"},
      {91, "<< /Type /Font /Subtype /Type0 /BaseFont /Coded /Encoding /Identity-V "
           "/DescendantFonts [7 0 R] /ToUnicode 92 0 R >>"},
      {92, store::testing::StreamObject(
               "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                   "/CMapName /Codes def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                   "1 beginbfrange <0001> <0003> <65E5> endbfrange endcmap "
                   "CMapName currentdict /CMap defineresource pop end end")},
  };
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // Page i is object 10 + 2i and its content the next one: 10 and 11, then 12 and 13. Forty
    // pages reach object 89; one more would overwrite the fonts from 90 on.
    const int page = 10 + 2 * static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                    std::to_string(page + 1) +
                    " 0 R /Resources << /Font << /F1 3 0 R /F2 6 0 R /F3 90 0 R /F4 91 0 R >> /XObject << /Im1 4 0 R >> "
                    "/Properties << /oc1 5 0 R >> >> >>";
    objects[page + 1] = store::testing::StreamObject("", contents[i]);
  }
  // The page tree node comes last because its Kids are gathered in the loop.
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
               " >>";
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID PageOf(mvk::pdf::document& document, std::int32_t index) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(index);
}

// The document is gone when this returns, so the tests can read only what the record itself holds.
mvk::engine_unique_ptr<PDFAuthoringPageRecord> Build(const std::string& content) {
  auto document = AuthoringDocument({content});
  return BuildPageRecord(PageOf(*document, 0), document->caches());
}

// "Hidden" in Helvetica at 10: 31.68 wide.
constexpr double kHiddenWidth = 31.68;

TEST(AuthoringConsumer, SkippedStringsStillMoveTheTextPosition) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"invisible (Tr 3)", "BT /F1 10 Tf 10 100 Td 3 Tr (Hidden) Tj 0 Tr (Shown) Tj ET"},
      {"stroked (Tr 1), in a TJ", "BT /F1 10 Tf 10 100 Td 1 Tr [(Hid) (den)] TJ 0 Tr (Shown) Tj ET"},
      {"hidden optional content",
       "BT /F1 10 Tf 10 100 Td /OC /oc1 BDC (Hidden) Tj EMC (Shown) Tj ET"},
  };
  // Three codes of 500 units at 10 points.
  const std::string coded = "BT /F2 10 Tf 10 100 Td <000100020003> Tj /F1 10 Tf (Shown) Tj ET";
  const auto codes = Build(coded);
  // F2 has no ToUnicode map, so its codes make no run, yet they advance by 3 x 0.5 x 10 = 15. The
  // only run is "Shown", starting at 25.
  ASSERT_EQ(codes->runsByLayer[0].size(), 1u);
  EXPECT_NEAR(codes->runsByLayer[0][0].startX, 10 + 15, 1e-9) << "a map unusable for text";
  for (const Case& c : cases) {
    const auto record = Build(c.content);
    // Sizes are asserted, not just expected, because the lines below index into these vectors.
    ASSERT_EQ(record->runsByLayer.size(), 2u) << c.what;
    ASSERT_EQ(record->runsByLayer[0].size(), 1u) << c.what;
    const TextRun& run = record->runsByLayer[0][0];
    EXPECT_EQ(run.pieces[0].text, U"Shown") << c.what;
    // In Helvetica H is 722 units wide, i 222 and d, d, e and n 556 each: 3168 in all, or 31.68 at
    // 10 points. "Shown" therefore starts at 41.68 in each case, although the skipped text itself
    // left no run.
    EXPECT_NEAR(run.startX, 10 + kHiddenWidth, 1e-9) << c.what;
    EXPECT_EQ(record->paragraphsByLayer[0].size(), 1u) << c.what;
  }
}

TEST(AuthoringConsumer, OnlyFiniteVisibleHorizontalTextMakesRuns) {
  struct Case {
    const char* what;
    std::string content;
    std::size_t runs;
  };
  // The pages have no CropBox, so the MediaBox of 200 x 200 stands in for it. Text at x 300 lies
  // wholly outside. "Edge" is 23.35 wide and runs from 190 to 213.35, across the border, so it is
  // kept whole as one run. The -200 between empty strings moves the position but draws nothing.
  const Case cases[] = {
      {"no text", "0 0 10 10 re f /Im1 Do", 0},
      {"outside the crop box", "BT /F1 10 Tf 300 100 Td (Away) Tj ET", 0},
      {"straddling its edge", "BT /F1 10 Tf 190 100 Td (Edge) Tj ET", 1},
      {"empty strings", "BT /F1 10 Tf 10 100 Td () Tj [() -200 ()] TJ ET", 0},
      // The content layer refuses numbers that overflow: what is left of
      // such text is finite.
      {"huge numbers beside good text",
       "q 1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm BT /F1 1e308 Tf 1e308 1e308 Td (x) Tj ET Q "
       "BT /F1 10 Tf 10 100 Td (ok) Tj ET",
       2},
  };
  for (const Case& c : cases) {
    const auto record = Build(c.content);
    EXPECT_EQ(record->runsByLayer[0].size(), c.runs) << c.what;
    for (const TextRun& run : record->runsByLayer[0]) {
      // Multiplied out, the two scalings of the huge case would give 1e600, far beyond a double.
      // The run for "x" is still counted, so its bounds must have stayed finite.
      EXPECT_TRUE(std::isfinite(run.bounds.x) && std::isfinite(run.bounds.height)) << c.what;
    }
  }
}

// Paragraphs are edited along horizontal baselines only: text written down
// the page makes no run, but still moves the text position (down by the
// default vertical advance, 1 em a glyph) for the strings after it.
TEST(AuthoringConsumer, VerticalTextMakesNoRunsButMovesThePosition) {
  // The same codes written across serve as the control: the bfrange maps 0001 to 0003 onto U+65E5
  // to U+65E7, so the missing runs below are due to the writing direction and not to the font's
  // characters.
  const auto across = Build("BT /F3 10 Tf 10 100 Td <000100020003> Tj ET");
  ASSERT_EQ(across->runsByLayer[0].size(), 1u);
  EXPECT_EQ(across->runsByLayer[0][0].pieces[0].text, U"\u65E5\u65E6\u65E7");
  EXPECT_EQ(across->paragraphsByLayer[0].size(), 1u);

  const auto down = Build("BT /F4 10 Tf 10 100 Td <000100020003> Tj [<0001> 200 <0002>] TJ ET");
  EXPECT_TRUE(down->runsByLayer[0].empty());
  EXPECT_TRUE(down->linesByLayer[0].empty());
  EXPECT_TRUE(down->paragraphsByLayer[0].empty());
  EXPECT_TRUE(down->ParagraphBoxes(0).empty());
  EXPECT_TRUE(down->ParagraphBoxes(90).empty());
  // The point lies just beside the start of the vertical text at (10, 100), where a paragraph
  // would be found if there were one.
  EXPECT_FALSE(down->FindParagraphAt(12, 95, 0));

  const auto after = Build("BT /F4 10 Tf 10 100 Td <000100020003> Tj /F1 10 Tf (Shown) Tj ET");
  ASSERT_EQ(after->runsByLayer[0].size(), 1u);
  const TextRun& shown = after->runsByLayer[0][0];
  EXPECT_EQ(shown.pieces[0].text, U"Shown");
  EXPECT_NEAR(shown.startX, 10, 1e-9);
  // The baseline ends at 100 - 30 = 70 and x stays at 10. Had the horizontal width of 500 units
  // been used for the advance, it would be 85.
  EXPECT_NEAR(shown.textMatrix.f, 100 - 3 * 10, 1e-9);
}

TEST(AuthoringConsumer, AColumnTooLongToOrderHasNoParagraphs) {
  // Each ' operator first moves down by the leading of 0.06, so 3000 lines take 180 units, from
  // 190 down to 10. All of them stay on the 200-unit page, and none is lost to the crop box.
  std::string column = "BT /F1 0.05 Tf 0.06 TL 10 190 Td ";
  for (int i = 0; i < 3000; ++i) column += "(ab) ' ";
  const auto record = Build(column + "ET");
  // The lines are kept although they are not grouped; unorderedLayers tells such a layer from one
  // that simply has no text.
  EXPECT_EQ(record->linesByLayer[0].size(), 3000u);
  EXPECT_TRUE(record->paragraphsByLayer[0].empty());
  EXPECT_EQ(record->unorderedLayers, std::vector<std::uint64_t>{0});
  EXPECT_TRUE(record->ParagraphBoxes(0).empty());
}

// Text shown before any font is set, a name inside a TJ array and a missing XObject each throw, so
// no half-built record is returned.
TEST(AuthoringConsumer, DamageEndsTheBuild) {
  EXPECT_THROW(Build("BT (no font) Tj ET"), mvk::corrupt_data);
  EXPECT_THROW(Build("BT /F1 10 Tf [(a) /Name (b)] TJ ET"), mvk::corrupt_data);
  EXPECT_THROW(Build("/Missing Do"), mvk::corrupt_data);
}

TEST(AuthoringCache, ThePageIsBuiltOnceAndWeighedByItsMemory) {
  auto document = AuthoringDocument({"BT /F1 10 Tf 10 100 Td (One) Tj 0 -12 Td (Two) Tj ET",
                                     "BT /F1 10 Tf 10 100 Td (Other) Tj ET"});
  std::atomic<std::uint64_t> inUse{0};
  // The pool is declared before the cache, so it outlives it: the cache's destructor still clears
  // its map.
  mvk::memory_pool pool(inUse, mvk::kNoLimit, 0, mvk::kNoLimit);
  PDFAuthoringCache cache(pool);
  const document::PageID first = PageOf(*document, 0), second = PageOf(*document, 1);
  const PageRecordKey key = CurrentPageRecordKey(document->caches(), first);
  auto record = cache.GetPageRecord(key, document->caches(), first);
  // Comparing the handles compares the record addresses, so this shows that the second call did
  // not build again.
  EXPECT_EQ(cache.GetPageRecord(key, document->caches(), first), record);
  EXPECT_EQ(cache.map().size(), 1u);
  ASSERT_EQ(record->paragraphsByLayer[0].size(), 1u);
  EXPECT_EQ(record->paragraphsByLayer[0][0].members.size(), 2u);
  // The traits weigh an entry by its record's MemorySize, so with one entry the pool's total is
  // exactly that.
  EXPECT_EQ(pool.total().load(), record->MemorySize());
  EXPECT_GT(record->MemorySize(), 480u);

  // A purge takes the record nobody holds and spares the held one.
  const PageRecordKey otherKey = CurrentPageRecordKey(document->caches(), second);
  EXPECT_NE(otherKey, key);
  // The handle returned here is dropped at once, which leaves the second page's record held by the
  // map alone. That is what makes it the one the purge takes.
  cache.GetPageRecord(otherKey, document->caches(), second);
  EXPECT_EQ(cache.map().size(), 2u);
  inUse = pool.total().load();  // the pool's budget counts its entries alone here
  pool.purge(0);
  EXPECT_EQ(cache.map().size(), 1u);
  // The entry left must be the very record held above, not an equal one built anew.
  EXPECT_EQ(cache.map().find(key, false)->value().get(), record.get());
  EXPECT_EQ(pool.total().load(), record->MemorySize());

  // The document's own cache, through the appendage.
  auto shared = GetPageRecord(document->caches(), first);
  // The first handle is still held during this second call, so its record cannot have been purged
  // in between.
  EXPECT_EQ(GetPageRecord(document->caches(), first), shared);
  EXPECT_EQ(&GetPDFAuthoringCache(document->caches()), &GetPDFAuthoringCache(document->caches()));
}

TEST(AuthoringCache, TwoThreadsAskingForOnePageGetOneRecord) {
  auto document = AuthoringDocument({"BT /F1 10 Tf 10 100 Td (One) Tj 0 -12 Td (Two) Tj ET"});
  const document::PageID page = PageOf(*document, 0);
  std::shared_ptr<PDFAuthoringPageRecord> records[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value, since the loop changes i while the threads run. Each thread
    // writes only its own slot of records, and those are read after both joins.
    threads[i] = std::thread([&, i] {
      const ContextLock lock;
      records[i] = GetPageRecord(document->caches(), page);
    });
  }
  for (std::thread& t : threads) t.join();
  // Two null handles would compare equal, so one is checked first.
  ASSERT_TRUE(records[0]);
  // Should both threads miss and build, the one inserted second is discarded and its caller gets
  // the first, hence one address and one entry.
  EXPECT_EQ(records[0], records[1]);
  EXPECT_EQ(GetPDFAuthoringCache(document->caches()).map().size(), 1u);
}

}  // namespace
}  // namespace morvane::pdf::authoring
