#include "engine/textextract/inferred_structure_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_copy.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "tests/support/testing.h"

namespace morvane::pdf::textextract {
namespace {

// An untagged page with the content, Helvetica as F1, an image as Im1.
std::unique_ptr<mvk::pdf::document> UntaggedPage(const std::string& content,
                                                 const std::string& mediaBox = "0 0 200 200",
                                                 const std::string& pageExtra = "") {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R " + pageExtra +
              " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, store::testing::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                       "\x80")},
      {7, "<< /Type /Annot /Subtype /Widget /Rect [0 0 100 100] >>"},
  };
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

mvk::engine_unique_ptr<PageStructure> Infer(mvk::pdf::document& doc, bool full = false) {
  const document::PageID page =
      document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  auto list =
      document::MakePageDisplayList(document::GetPageDictionary(doc.store(), page), &doc.caches());
  return BuildPageStructure(doc, page, *list, false, full);
}

// One string; its Tj is entry 5 + 5 k for the k-th such snippet.
std::string Text(double x, double y, const char* text, double size = 10) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "BT /F1 %g Tf %.4f %.4f Td (%s) Tj ET ", size, x, y, text);
  return buffer;
}

// The snippet of each block's first leaf, in the order of the root.
std::vector<int> BlockOrder(const PageStructure& structure) {
  std::vector<int> out;
  for (const auto& [key, block] : structure.ActiveRoot()->childMap) {
    const StructureNode* leaf = block;
    while (!leaf->childMap.empty()) leaf = leaf->childMap.begin()->second;
    out.push_back(leaf->content ? static_cast<int>(leaf->content->range.start.entry - 5) / 5 : -1);
  }
  return out;
}

const char* kWords = "nnnn nnnn nnnn";

TEST(InferredStructure, OneParagraph) {
  auto doc = UntaggedPage(Text(20, 100, kWords) + Text(20, 88, kWords) + Text(20, 76, kWords));
  auto s = Infer(*doc);
  ASSERT_TRUE(s->statistics);
  EXPECT_TRUE(s->statistics->reflowable);
  EXPECT_EQ(s->statistics->paragraphCount, 1u);
  EXPECT_EQ(s->statistics->glyphCount, 42u);
  EXPECT_EQ(s->statistics->visibleGlyphCount, 36u);
  EXPECT_EQ(s->statistics->textRunCount, 3u);
  EXPECT_FALSE(s->useFallbackRoot);
  ASSERT_EQ(s->ActiveRoot()->childMap.size(), 1u);
  const StructureNode* block = s->ActiveRoot()->childMap.begin()->second;
  EXPECT_EQ(block->layout->kind, kParagraphOrHeading);
  EXPECT_EQ(block->children().size(), 1u);
  EXPECT_EQ(s->blockRanges.size(), 1u);
  EXPECT_EQ(s->textDirection, 0);
}

TEST(InferredStructure, TwoColumnsReadLeftThenRight) {
  std::string left, right;
  for (int i = 0; i < 3; ++i) {
    left += Text(20, 180 - 12 * i, kWords);
    right += Text(130, 180 - 12 * i, kWords);
  }
  // Drawn column by column, and drawn line by line across both columns.
  auto ordered = UntaggedPage(left + right);
  EXPECT_EQ(BlockOrder(*Infer(*ordered)), (std::vector<int>{0, 3}));
  std::string mixed;
  for (int i = 0; i < 3; ++i)
    mixed += Text(130, 180 - 12 * i, kWords) + Text(20, 180 - 12 * i, kWords);
  auto interleaved = UntaggedPage(mixed);
  EXPECT_EQ(BlockOrder(*Infer(*interleaved)), (std::vector<int>{1, 0}));
  // A title across both columns comes first, then the columns below it.
  auto titled =
      UntaggedPage(Text(20, 220, "nnnn nnnn nnnn nnnn nnnn nnnn") + left + right, "0 0 200 260");
  EXPECT_EQ(BlockOrder(*Infer(*titled)), (std::vector<int>{0, 1, 4}));
}

TEST(InferredStructure, HeadersFirstFootersLast) {
  // A page number drawn first, body text, then a running head at the page
  // top drawn last.
  auto doc = UntaggedPage(Text(50, 8, "7") + Text(20, 150, kWords) + Text(20, 138, kWords) +
                          Text(20, 80, kWords) + Text(20, 68, kWords) + Text(60, 192, "Head"));
  auto s = Infer(*doc);
  EXPECT_EQ(BlockOrder(*s), (std::vector<int>{5, 1, 3, 0}));
  // Without the head the number still comes last.
  auto footer = UntaggedPage(Text(50, 8, "7") + Text(20, 150, kWords) + Text(20, 138, kWords));
  EXPECT_EQ(BlockOrder(*Infer(*footer)), (std::vector<int>{1, 0}));
}

TEST(InferredStructure, RejectedPagesBecomeOneFigure) {
  struct Case {
    std::string content;
    std::string mediaBox;
    std::string pageExtra;
  };
  std::string leaders;
  for (int i = 0; i < 5; ++i)
    leaders += Text(20, 180 - 12 * i, "Part one........................ 5");
  std::string many;  // 205 paragraphs side by side
  for (int i = 0; i < 205; ++i) many += Text(10 + 30 * i, 100, "n");
  std::string runs = "BT /F1 1 Tf 10 100 Td";  // 10,001 runs on one line
  for (int i = 0; i < 10001; ++i) runs += " (n) Tj";
  runs += " ET";
  const Case cases[] = {
      // An image over the whole page.
      {"q 200 0 0 200 0 0 cm /Im1 Do Q " + Text(20, 100, kWords), "0 0 200 200", ""},
      // A table of contents: dot leaders.
      {leaders, "0 0 200 200", ""},
      // A form over a quarter of the page.
      {Text(20, 150, kWords), "0 0 200 200", "/Annots [7 0 R]"},
      // Nothing but a drawing.
      {"10 10 m 190 190 l S", "0 0 200 200", ""},
      {many, "0 0 6200 200", ""},
      {runs, "0 0 20000 200", ""},
  };
  for (const Case& c : cases) {
    auto doc = UntaggedPage(c.content, c.mediaBox, c.pageExtra);
    auto s = Infer(*doc);
    ASSERT_TRUE(s->statistics);
    EXPECT_FALSE(s->statistics->reflowable) << c.content.substr(0, 60);
    ASSERT_TRUE(s->useFallbackRoot);
    ASSERT_EQ(s->ActiveRoot()->childMap.size(), 1u);
    const StructureNode* leaf = s->ActiveRoot()->childMap.begin()->second;
    EXPECT_EQ(leaf->layout->kind, kFigure);
    ASSERT_NE(leaf->layout->bbox, nullptr);
    EXPECT_EQ(leaf->content->range.end.entry, std::numeric_limits<std::uint64_t>::max());
  }
  // A full analysis keeps what was inferred.
  auto doc = UntaggedPage(leaders);
  EXPECT_FALSE(Infer(*doc, true)->useFallbackRoot);
}

// A page read as one figure still knows where its lines start, those past
// the paragraphs a flowed page may have too: copied, a line's last word and
// the next line's first stay two words.
TEST(InferredStructure, ARejectedPageKeepsItsLineStartsForCopy) {
  std::string many;  // 205 paragraphs side by side, then two lines
  for (int i = 0; i < 205; ++i) many += Text(10 + 30 * i, 100, "n");
  struct Case {
    std::string content, mediaBox, pageExtra;
    std::uint64_t first, second;  // the two lines' Tj entries
  };
  const Case cases[] = {
      {Text(20, 150, "first line of") + Text(20, 138, "the paragraph"), "0 0 200 200", "/Annots [7 0 R]", 5, 10},
      {many + Text(20, 150, "first line of") + Text(20, 138, "the paragraph"), "0 0 6200 200", "", 1030, 1035},
  };
  for (const Case& c : cases) {
    auto doc = UntaggedPage(c.content, c.mediaBox, c.pageExtra);
    auto s = Infer(*doc);
    ASSERT_TRUE(s->useFallbackRoot);
    const StructureNode* leaf = s->ActiveRoot()->childMap.begin()->second;
    std::vector<std::uint64_t> entries;
    for (const ContentPoint& start : leaf->content->lineStarts) entries.push_back(start.entry);
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.first), entries.end()) << c.first;
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.second), entries.end()) << c.second;
    content::ContentRange range;
    range.start.page = range.end.page = document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
    range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
    range.end.after = 1;
    std::vector<std::uint32_t> text;
    CopyTextInRange(*doc, range, false, text);
    std::string out;
    for (std::uint32_t ch : text) mvk::append_utf8(out, ch);
    const std::string tail = "first line of the paragraph";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out.substr(0, 80);
  }
}

TEST(InferredStructure, DropShadowsAreReadOnce) {
  auto doc = UntaggedPage(Text(20, 100, "Shadow", 12) + Text(21, 101, "Shadow", 12) +
                          Text(20, 80, kWords));
  auto s = Infer(*doc);
  ASSERT_EQ(s->statistics->dropShadowCount, 1u);
  // The shadow's own node, repeating the later drawing; the text's ranges
  // start at the later drawing (entry 10), never at the earlier (5).
  bool shadowNode = false;
  for (const auto& [key, block] : s->ActiveRoot()->childMap) {
    if (block->layout->indirectContent) {
      shadowNode = true;
      EXPECT_EQ(block->layout->indirectContent->entry, 10u);
      continue;
    }
    for (const StructureNode* leaf : block->children())
      if (leaf->content) {
        EXPECT_NE(leaf->content->range.start.entry, 5u);
      }
  }
  EXPECT_TRUE(shadowNode);
}

// The lines of each text block, in root order.
std::vector<std::size_t> LinesPerBlock(const PageStructure& structure) {
  std::vector<std::size_t> out;
  for (const auto& [key, block] : structure.ActiveRoot()->childMap) {
    std::size_t lines = 0;
    for (const StructureNode* leaf : block->children())
      if (leaf->layout->kind == kSpan) lines = std::max(lines, leaf->ranges.size());
    out.push_back(lines);
  }
  return out;
}

TEST(InferredStructure, RulesFiguresAndResumedParagraphs) {
  const std::string first = Text(20, 100, "nnnn");
  const std::string second = Text(20 + 5 * 5.56, 100, "nnnn");
  // Two strings with a space between them: one line...
  auto plain = UntaggedPage(first + second);
  EXPECT_EQ(Infer(*plain)->statistics->paragraphCount, 1u);
  // ...which a rule drawn between them ends.
  auto ruled = UntaggedPage(first + "46 90 m 46 110 l S " + second);
  EXPECT_EQ(Infer(*ruled)->statistics->paragraphCount, 2u);
  // Text inside a marked figure is part of the figure, not of a line.
  auto figure = UntaggedPage("/Figure BMC " + Text(20, 100, "Hi") + "EMC " + Text(20, 60, kWords));
  auto f = Infer(*figure);
  ASSERT_EQ(f->ActiveRoot()->childMap.size(), 2u);
  EXPECT_EQ(f->ActiveRoot()->childMap.begin()->second->layout->kind, kFigure);
  EXPECT_EQ(f->statistics->visibleGlyphCount, 12u);
  // An image drawn between the lines of a paragraph beside it: the
  // paragraph goes on after it.
  auto resumed = UntaggedPage(Text(20, 150, kWords) + Text(20, 138, kWords) +
                              "q 40 0 0 40 150 100 cm /Im1 Do Q " + Text(20, 126, kWords));
  auto r = Infer(*resumed);
  EXPECT_EQ(r->statistics->paragraphCount, 2u);
  EXPECT_EQ(LinesPerBlock(*r), (std::vector<std::size_t>{3, 0}));
}

TEST(InferredStructure, CaptionsInsideImages) {
  auto doc = UntaggedPage("q 120 0 0 80 40 60 cm /Im1 Do Q " + Text(50, 70, "Caption") +
                          Text(20, 40, kWords) + Text(20, 28, kWords));
  auto s = Infer(*doc);
  EXPECT_TRUE(s->statistics->reflowable);
  bool contained = false;
  for (const auto& [key, block] : s->ActiveRoot()->childMap)
    contained = contained || block->layout->containerStart != nullptr;
  EXPECT_TRUE(contained);
  // The caption is not counted as a paragraph of its own.
  EXPECT_EQ(s->statistics->paragraphCount, 2u);
}

TEST(InferredStructure, TextDirectionOfTurnedText) {
  const char* matrices[] = {"1 0 0 1", "0 1 -1 0", "-1 0 0 -1", "0 -1 1 0"};
  for (int turn = 0; turn < 4; ++turn) {
    std::string content;
    for (int i = 0; i < 3; ++i) {
      char buffer[200];
      // Lines 12 apart across the turned direction, from the page centre.
      const double across = 12.0 * i;
      const double x = turn == 0 ? 20 : turn == 1 ? 100 + across : turn == 2 ? 180 : 100 - across;
      const double y = turn == 0 ? 150 - across : turn == 1 ? 20 : turn == 2 ? 50 + across : 180;
      std::snprintf(buffer, sizeof buffer, "BT /F1 10 Tf %s %g %g Tm (%s) Tj ET ", matrices[turn],
                    x, y, kWords);
      content += buffer;
    }
    auto doc = UntaggedPage(content);
    auto s = Infer(*doc);
    EXPECT_EQ(s->textDirection, turn) << turn;
    EXPECT_EQ(s->statistics->paragraphCount, 1u) << turn;
  }
}

TEST(InferredStructure, HostilePagesStayBounded) {
  const std::string big = "1" + std::string(38, '0');
  std::string huge;
  for (int i = 0; i < 40; ++i) huge += big + " 0 0 " + big + " 0 0 cm ";
  // Non-finite text and drawing, then ordinary text: it gets its block.
  auto nan = UntaggedPage("q " + huge + " BT /F1 10 Tf (nnnn) Tj ET 0 0 10 10 re f Q " +
                          Text(20, 100, kWords) + Text(20, 88, kWords));
  auto s = Infer(*nan);
  EXPECT_FALSE(s->ActiveRoot()->childMap.empty());
  // Many separate rectangles, and one string drawn over and over.
  std::string rects;
  for (int i = 0; i < 20000; ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d %d 1 1 re f ", (i % 100) * 2, (i / 100) % 100 * 2);
    rects += buffer;
  }
  auto drawing = UntaggedPage(rects);
  EXPECT_FALSE(Infer(*drawing)->statistics->reflowable);
  std::string repeated = "BT /F1 10 Tf 20 100 Td";
  for (int i = 0; i < 20000; ++i) repeated += " (Again) Tj 0 0 Td";
  repeated += " ET";
  auto again = UntaggedPage(repeated);
  auto r = Infer(*again);
  EXPECT_EQ(r->statistics->dropShadowCount, 19999u);
  EXPECT_FALSE(r->statistics->reflowable);
  // Columns three units wide.
  std::string narrow;
  for (int i = 0; i < 60; ++i) narrow += Text(3 * i, 100, "n", 3);
  auto thin = UntaggedPage(narrow);
  EXPECT_FALSE(Infer(*thin)->ActiveRoot()->childMap.empty());
}

// The fuzz harness's seeds, hostile pages of 100,000 rectangles and
// 100,000 repeated strings among them, build.
TEST(InferredStructure, FuzzSeedsBuild) {
  render::InstallDocumentFonts();
  const std::filesystem::path folder =
      folivo::testing::SourceDir() / "tests/fixtures/fuzz/inferred_structure";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = folivo::testing::ReadFile(entry.path());
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    auto doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(data));
    ASSERT_TRUE(doc->store().Open()) << entry.path();
    auto s = Infer(*doc);
    EXPECT_FALSE(s->ActiveRoot()->childMap.empty()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 7);
}

TEST(InferredStructure, LooksReflowableClauses) {
  InferenceStatistics ok;
  ok.pageArea = 10000;
  ok.paragraphCount = 3;
  ok.glyphCount = 100;
  ok.visibleGlyphCount = 90;
  ok.periodCount = 5;
  ok.visibleCounts = {30, 30, 30};
  ASSERT_TRUE(LooksReflowable(ok));
  struct Case {
    const char* what;
    void (*change)(InferenceStatistics&);
    bool reflowable;
  };
  const Case cases[] = {
      // 0.95 in single precision lies just below 0.95.
      {"figure under 95 %", [](InferenceStatistics& s) { s.figureAreas = {9499}; }, true},
      {"figure 95 %", [](InferenceStatistics& s) { s.figureAreas = {9500}; }, false},
      {"rules 30 %", [](InferenceStatistics& s) { s.orthogonalFigureArea = 3000; }, true},
      {"rules over 30 %", [](InferenceStatistics& s) { s.orthogonalFigureArea = 3001; }, false},
      {"form 10 %", [](InferenceStatistics& s) { s.formFieldArea = 1000; }, true},
      {"form over 10 %", [](InferenceStatistics& s) { s.formFieldArea = 1001; }, false},
      {"no paragraph", [](InferenceStatistics& s) { s.paragraphCount = 0; }, false},
      {"200 paragraphs", [](InferenceStatistics& s) { s.paragraphCount = 200; }, true},
      {"201 paragraphs", [](InferenceStatistics& s) { s.paragraphCount = 201; }, false},
      {"half visible", [](InferenceStatistics& s) { s.visibleGlyphCount = 50; }, true},
      {"under half visible", [](InferenceStatistics& s) { s.visibleGlyphCount = 49; }, false},
      {"periods 30 %", [](InferenceStatistics& s) { s.periodCount = 27; }, true},
      {"periods over 30 %", [](InferenceStatistics& s) { s.periodCount = 28; }, false},
      {"50 small blocks",
       [](InferenceStatistics& s) { s.visibleCounts = std::vector<std::uint64_t>(50, 19); }, true},
      {"51 small blocks",
       [](InferenceStatistics& s) { s.visibleCounts = std::vector<std::uint64_t>(51, 19); }, false},
      {"numbers", [](InferenceStatistics& s) { s.numberColumnCount = 1; }, false},
  };
  for (const Case& c : cases) {
    InferenceStatistics s = ok;
    c.change(s);
    EXPECT_EQ(LooksReflowable(s), c.reflowable) << c.what;
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
