#include "engine/textextract/reflow/reflow_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/reflow/flow_layout_engine.h"
#include "engine/textextract/reflow/reflow_drawing.h"
#include "engine/textextract/reflow/testing/reflow_walker.h"
#include "engine/textextract/text_info.h"

namespace morvane::pdf::reflow {
namespace {

struct LayoutPage {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
};

// One page of 300 x 300 with Helvetica as F1 and a gray image as Im1.
// fonts: more entries of the font resources; object7: an object they use.
LayoutPage LayoutDocument(const std::string& content, const std::string& fonts = "",
                          const std::string& object7 = "") {
  render::InstallDocumentFonts();
  LayoutPage made;
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R " + fonts + ">> /XObject << /Im1 6 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8",
              std::string(1, '\x80'))},
  };
  if (!object7.empty()) objects[7] = object7;
  made.document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(made.document->store().Open());
  made.page = document::GetPageMap(made.document->caches(), made.document->store())
                  .GetPageIDForIndex(0);
  return made;
}

ReflowLayoutKey KeyOf(const LayoutPage& page, double width, double pageHeight = 0,
                      double offset = 0) {
  return {page.page, width, 0, 0, pageHeight, offset};
}

std::vector<testing::WalkedGlyph> Walk(LayoutPage& page, const ReflowLayout& layout) {
  const std::shared_ptr<const textextract::TextInfo> info =
      textextract::GetTextInfoCache(page.document->caches())
          .GetTextInfo(page.document->caches(), page.page);
  return testing::WalkLayout(layout, *info);
}

// The placed characters line by line (a new line where the baseline
// moves), parked and hidden glyphs left out.
std::string PlacedText(const std::vector<testing::WalkedGlyph>& glyphs) {
  std::string text;
  double y = NAN;
  for (const testing::WalkedGlyph& g : glyphs) {
    if (!g.inRegion || g.parked()) continue;
    if (!std::isnan(y) && std::fabs(g.placed.y - y) > 0.5) text += '/';
    y = g.placed.y;
    for (char32_t c : g.characters) text += static_cast<char>(c < 128 ? c : '?');
  }
  return text;
}

// What reaches the flow, in order: a for a visible glyph, a blank for an
// invisible one, - for a hyphen, x for a hidden glyph, F for an inline
// figure, B for a block figure, s for an estimated space, z for a
// zero-width break.
class RecordingEngine final : public reflow_detail::LayoutEngine {
 public:
  explicit RecordingEngine(double width, double pageHeight = 0) : flow(width, pageHeight) {}
  void AddGlyph(reflow_detail::Glyph& item) override {
    if (dynamic_cast<reflow_detail::GlyphLikeFigure*>(&item)) {
      log += 'F';
    } else if (auto* g = dynamic_cast<reflow_detail::GlyphFromFont*>(&item)) {
      log += g->hidden ? 'x' : g->IsHyphen() ? '-' : g->IsVisible() ? 'a' : ' ';
    }
    flow.AddGlyph(item);
  }
  void InsertInferredSpace(bool zeroWidth) override {
    log += zeroWidth ? 'z' : 's';
    flow.InsertInferredSpace(zeroWidth);
  }
  void PlaceBlockFigure(reflow_detail::FigureBox& box) override {
    log += 'B';
    flow.PlaceBlockFigure(box);
  }
  void Flush() override { flow.Flush(); }
  double CursorY() const override { return flow.CursorY(); }

  std::string log;
  reflow_detail::FlowLayoutEngine flow;
};

std::string FlowLog(LayoutPage& page, double width = 200) {
  const std::shared_ptr<textextract::PageStructure> structure =
      textextract::GetUntaggedStructureCache(page.document->caches())
          .GetPageStructure(*page.document, page.page);
  RecordingEngine engine(width);
  BuildReflowLayoutFrom(*page.document, KeyOf(page, width), *structure, engine);
  return engine.log;
}

TEST(ReflowHandlers, LineEndsBecomeJoinsSpacesOrNothing) {
  struct Case {
    const char* lines[2];
    const char* log;
  };
  const Case cases[] = {
      // exam- / ple: the hyphen hidden, no space.
      {{"(an exam-)", "(ple here)"}, "aa aaaaxaaa aaaa"},
      // Letters on both sides: an estimated space.
      {{"(one two)", "(three four)"}, "aaa aaasaaaaa aaaa"},
      // After an em dash: none.
      {{"(one two\320)", "(three four)"}, "aaa aaaaaaaaa aaaa"},
  };
  ContextLock lock;
  for (const Case& c : cases) {
    LayoutPage page = LayoutDocument(std::string("BT /F1 10 Tf 20 250 Td ") + c.lines[0] +
                                     " Tj 0 -12 Td " + c.lines[1] + " Tj ET");
    EXPECT_EQ(FlowLog(page), c.log) << c.lines[0];
  }
}

TEST(ReflowHandlers, IdeographsAcrossLinesTakeNoSpace) {
  ContextLock lock;
  LayoutPage page = LayoutDocument(
      "BT /F2 10 Tf 20 250 Td (ABAB) Tj 0 -12 Td (ABA) Tj ET",
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
      store::testing::StreamObject(
          "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Ideo def "
              "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <41> <4E00> "
              "<42> <4E8C> endbfchar endcmap CMapName currentdict /CMap defineresource pop end "
              "end"));
  EXPECT_EQ(FlowLog(page), "aaaaaaa");
}

TEST(ReflowHandlers, AnInferredSpaceIsAZeroWidthBreak) {
  ContextLock lock;
  // Two runs of one line with a word gap between them.
  LayoutPage page = LayoutDocument(
      "BT /F1 10 Tf 20 250 Td (Hello) Tj ET BT /F1 10 Tf 46 250 Td (World) Tj ET");
  EXPECT_EQ(FlowLog(page), "aaaaazaaaaa");
}

TEST(ReflowLayout, ParagraphFlowsIntoANarrowColumn) {
  LayoutPage page = LayoutDocument(
      "BT /F1 10 Tf 20 250 Td (The quick brown fox jumps over) Tj 0 -12 Td "
      "(the lazy dog and runs away.) Tj ET");
  ContextLock lock;
  const std::unique_ptr<ReflowLayout> layout = BuildReflowLayout(*page.document, KeyOf(page, 100));
  const std::vector<testing::WalkedGlyph> glyphs = Walk(page, *layout);
  EXPECT_EQ(PlacedText(glyphs), "The quick brown fox /jumps overthe lazy /dog and runs away.");
  for (const testing::WalkedGlyph& g : glyphs) {
    EXPECT_TRUE(g.inRegion);
    EXPECT_GE(g.placed.x, 5 - 1e-9);
    EXPECT_LE(g.placed.x, 95);
  }
  // The estimated space between the source lines.
  EXPECT_NEAR(glyphs[30].placed.x - glyphs[29].placed.x, 3.33 + 3.68, 0.1);
  EXPECT_DOUBLE_EQ(layout->height, 39.5);
  EXPECT_EQ(layout->pageBodyHeight, layout->height);
  EXPECT_FALSE(layout->tooComplex);
}

// A layout with one flow region of n runs, line records at the tops
// given (one per run), each of the height given.
struct PaginatedLayout {
  explicit PaginatedLayout(double pageHeight, double offset, std::vector<double> tops,
                           double lineHeight, double height)
      : layout(ReflowLayoutKey{document::kNoPage, 200, 0, 0, pageHeight, offset}) {
    textextract::ContentPoint start;
    auto& builder = reflow_detail::CreateFlowTextRegion(layout, start);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      builder.region.runs.push_back({&builder.region.transform, 0, 0, 1});
      layout.lineRecords.push_back({0, i, tops[i], lineHeight, 0});
    }
    region = &builder.region;
    layout.height = height;
  }
  std::vector<double> Shifts() const {
    std::vector<double> out;
    for (const ReflowRun& run : region->runs) out.push_back(run.offsetY);
    return out;
  }
  ReflowLayout layout;
  ReflowRegion* region;
};

TEST(ReflowPagination, FromTheTopLinesMoveOntoTheBoundary) {
  // Pages of 100, the first 20 shorter: the second line would end at -82,
  // below the boundary at -80: it and the third move by -10.
  PaginatedLayout p(100, 20, {-58, -70, -82}, 12, 94);
  PaginateReflowLayout(p.layout);
  EXPECT_EQ(p.Shifts(), (std::vector<double>{0, -10, -10}));
  EXPECT_DOUBLE_EQ(p.layout.height, 104);
  EXPECT_DOUBLE_EQ(p.layout.lastPageFill, 24);
  EXPECT_DOUBLE_EQ(p.layout.pageBodyHeight, 80);
  EXPECT_TRUE(p.layout.lineRecords.empty());
}

TEST(ReflowPagination, ARecordAsTallAsAPageIsNotMoved) {
  // A figure of 150 crossing -100 keeps the shift before it (0); the
  // boundary still moves on to -200, which the next line does not reach.
  PaginatedLayout p(100, 0, {-10, -170}, 0, 0);
  p.layout.lineRecords[0].height = 150;
  p.layout.lineRecords[1].height = 12;
  PaginateReflowLayout(p.layout);
  EXPECT_EQ(p.Shifts(), (std::vector<double>{0, 0}));
  EXPECT_DOUBLE_EQ(p.layout.height, 182);
  // The same figure on a page of 150: it fits and is moved.
  PaginatedLayout q(150, 0, {-10, -140}, 0, 0);
  q.layout.lineRecords[0].height = 100;
  q.layout.lineRecords[1].height = 12;
  PaginateReflowLayout(q.layout);
  EXPECT_EQ(q.Shifts(), (std::vector<double>{0, -10}));
}

TEST(ReflowPagination, FromTheBottomLinesMoveUpOntoTheBoundary) {
  // Depth 262, pages of 100 counted from the bottom: boundaries at -162
  // and -62. The last line (bottom -262) stays; the second (bottom -142)
  // moves by -20 onto -162; the first (bottom -22) by -40 onto -62. The
  // first line's top ends below 0, so nothing is added above.
  PaginatedLayout p(-100, 0, {-10, -130, -250}, 12, 262);
  PaginateReflowLayout(p.layout);
  EXPECT_EQ(p.Shifts(), (std::vector<double>{-40, -20, 0}));
  EXPECT_DOUBLE_EQ(p.layout.height, 262);
  EXPECT_DOUBLE_EQ(p.layout.pageBodyHeight, 0);
}

TEST(ReflowPagination, ParkedGlyphsStayParked) {
  // A word joined across source lines (its hyphen hidden) on lines that
  // pagination moves: the hidden hyphen stays where parked glyphs go, above
  // the column, and no other glyph is lifted above the flow.
  ContextLock lock;
  LayoutPage page = LayoutDocument(
      "BT /F1 10 Tf 20 250 Td (One line of words) Tj 0 -12 Td (and then an exam-) Tj 0 -12 Td "
      "(ple of a join) Tj ET");
  for (const double pageHeight : {0.0, 25.0, 37.0, -25.0}) {
    const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 70, pageHeight, 3));
    const auto glyphs = Walk(page, *layout);
    std::size_t hyphens = 0;
    for (const auto& g : glyphs) {
      ASSERT_TRUE(g.inRegion) << pageHeight;
      if (g.characters == U"-") {
        ++hyphens;
        EXPECT_DOUBLE_EQ(g.placed.x, kParkedAt) << pageHeight;
        EXPECT_DOUBLE_EQ(g.placed.y, kParkedAt) << pageHeight;
      } else if (g.characters != U" ") {
        EXPECT_LT(g.placed.y, 0) << pageHeight;
      }
    }
    EXPECT_EQ(hyphens, 1u) << pageHeight;
    EXPECT_EQ(PlacedText(glyphs).find('-'), std::string::npos) << pageHeight;
  }
}

TEST(ReflowLayout, EdgePages) {
  ContextLock lock;
  {
    // No leaves: no region, height 0.
    LayoutPage page = LayoutDocument("");
    const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 200));
    EXPECT_TRUE(layout->regions.empty());
    EXPECT_EQ(layout->height, 0);
  }
  {
    // A page that is all picture: the inferred structure gives up (one
    // figure); the layout keeps its region and height, and says so.
    LayoutPage page = LayoutDocument("q 300 0 0 300 0 0 cm /Im1 Do Q");
    const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 200));
    EXPECT_TRUE(layout->tooComplex);
    EXPECT_EQ(layout->regions.size(), 1u);
    EXPECT_GT(layout->height, 0);
  }
  {
    // Paging with pageHeight 0 makes no line records and no pages.
    LayoutPage page = LayoutDocument("BT /F1 10 Tf 20 250 Td (Hello there) Tj ET");
    const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 200));
    EXPECT_EQ(layout->pageBodyHeight, layout->height);
    EXPECT_EQ(layout->lastPageFill, 0);
  }
}

TEST(ReflowLayout, ARuleUnderTheTitleDrawnBeforeASidebarsBordersLeavesThePageFlowing) {
  // As a browser prints an article: the title, the rule under it across
  // the page, then at once the thin filled borders of a sidebar on the
  // right, its text, and the article's paragraphs on the left. The rule is
  // near the sidebar's top border but no part of the sidebar: taken in, it
  // would make a figure of most of the page, and the page would not flow.
  ContextLock lock;
  std::string content =
      "BT /F1 12 Tf 20 280 Td (Heading) Tj ET\n"
      "0 g 10 272 280 1.5 re f\n"
      "0.6 g 190 120 1 140 re f 190 120 100 1 re f 289 120 1 140 re f 190 259 100 1 re f\n"
      "0 g BT /F1 8 Tf 196 240 Td 10 TL (Sidebar one) Tj T* (Sidebar two) Tj ET\n"
      "BT /F1 8 Tf 20 250 Td 10 TL\n";
  // Every line of the body, in order; the title and the sidebar's text
  // too.
  std::string body;
  for (int line = 0; line < 12; ++line) {
    const std::string words = "line" + std::to_string(line) + " of the body text";
    content += "(" + words + ") Tj T*\n";
    for (char c : words)
      if (c != ' ') body += c;
  }
  content += "ET\n";
  LayoutPage page = LayoutDocument(content);
  const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 200));
  ASSERT_FALSE(layout->tooComplex);
  std::string placed;
  for (char c : PlacedText(Walk(page, *layout)))
    if (c != ' ' && c != '/') placed += c;
  EXPECT_EQ(placed.rfind("Heading", 0), 0u) << placed;
  EXPECT_NE(placed.find(body), std::string::npos) << placed;
  EXPECT_NE(placed.find("SidebaroneSidebartwo"), std::string::npos) << placed;
}

// A listing as a paper prints one: each instruction, then its comment
// far to its right on the same baseline. Flowed, each instruction keeps
// its comment on its line, and each line of the listing stays a line of
// its own; the paragraph after the listing flows as ever.
TEST(ReflowLayout, CodeBesideItsCommentsFlowsLineByLine) {
  ContextLock lock;
  const std::vector<std::pair<std::string, std::string>> listing = {
      {"mov eax, 1", "// the call number"}, {"mov ebx, 0", "// its status"},
      {"int 0x80", "// into the kernel"},   {"push ebp", "// keep the frame"},
      {"mov ebp, esp", "// a new frame"},   {"ret", "// back"}};
  std::string content;
  double y = 270;
  for (const auto& [code, comment] : listing) {
    content += "BT /F1 8 Tf 20 " + std::to_string(y) + " Td (" + code + ") Tj ET BT /F1 8 Tf 160 " +
               std::to_string(y) + " Td (" + comment + ") Tj ET\n";
    y -= 11;
  }
  content += "BT /F1 8 Tf 20 180 Td 10 TL (After the listing the text goes on in a) Tj T* "
             "(paragraph of its own, over two lines.) Tj ET\n";
  LayoutPage page = LayoutDocument(content);
  const auto layout = BuildReflowLayout(*page.document, KeyOf(page, 250));
  ASSERT_FALSE(layout->tooComplex);
  std::string expected;
  for (const auto& [code, comment] : listing) expected += code + comment + "/";
  std::erase(expected, ' ');
  std::string placed;
  for (char c : PlacedText(Walk(page, *layout)))
    if (c != ' ') placed += c;
  ASSERT_EQ(placed.substr(0, expected.size()), expected);
  // The paragraph, however the column breaks its lines.
  std::string after = placed.substr(expected.size());
  std::erase(after, '/');
  EXPECT_EQ(after, "Afterthelistingthetextgoesoninaparagraphofitsown,overtwolines.");
}

// Three pages, each with a running head (its page number changing) and
// the same address in its foot; the first page has a title of its own,
// the second a note marked as a pagination artifact. Flowed, no page
// shows its head, its foot or the artifact, and the title stays; reading
// order still reads the heads first and the feet last.
TEST(ReflowLayout, RunningHeadsFeetAndPaginationArtifactsAreLeftOutOfTheFlow) {
  ContextLock lock;
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  for (int p = 0; p < 3; ++p) {
    std::string content = "BT /F1 7 Tf 20 285 Td (Journal of Examples, page " + std::to_string(p + 1) + ") Tj ET\n";
    if (p == 0) content += "BT /F1 14 Tf 20 250 Td (A Title) Tj ET\n";
    content += "BT /F1 8 Tf 20 220 Td 10 TL";
    for (int line = 0; line < 8; ++line) content += " (body text line " + std::to_string(line) + " of page) Tj T*";
    content += " ET\nBT /F1 7 Tf 20 12 Td (https://example.org/papers/42) Tj ET\n";
    if (p == 1) content += "/Artifact << /Type /Pagination >> BDC BT /F1 7 Tf 200 12 Td (Draft) Tj ET EMC\n";
    objects[3 + p] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " + std::to_string(7 + p) +
                     " 0 R /Resources << /Font << /F1 6 0 R >> >> >>";
    objects[7 + p] = store::testing::StreamObject("", content);
  }
  auto document = mvk::pdf::testing::OpenDocument(objects);
  ASSERT_TRUE(document->store().Open());
  for (int p = 0; p < 3; ++p) {
    LayoutPage page{nullptr, document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(p)};
    const auto layout = BuildReflowLayout(*document, KeyOf(page, 200));
    ASSERT_FALSE(layout->tooComplex) << p;
    const auto info = textextract::GetTextInfoCache(document->caches()).GetTextInfo(document->caches(), page.page);
    const std::string placed = PlacedText(testing::WalkLayout(*layout, *info));
    EXPECT_EQ(placed.find("Journal"), std::string::npos) << p << ": " << placed;
    EXPECT_EQ(placed.find("example.org"), std::string::npos) << p << ": " << placed;
    EXPECT_EQ(placed.find("Draft"), std::string::npos) << p << ": " << placed;
    EXPECT_NE(placed.find("body text line 7 of page"), std::string::npos) << p << ": " << placed;
    EXPECT_EQ(placed.find("A Title") != std::string::npos, p == 0) << p << ": " << placed;
    // The reading order keeps them.
    const auto read = textextract::GetUntaggedStructureCache(document->caches()).GetPageStructure(*document, page.page);
    int edges = 0;
    for (const textextract::StructureNode* child : read->ActiveRoot()->children())
      edges += child->layout && child->layout->pageEdge != textextract::kNotPageEdge;
    EXPECT_EQ(edges, 2) << p;
  }
}

TEST(ReflowLayout, KeysThatCannotBeLaidOutAreCorrupt) {
  ContextLock lock;
  LayoutPage page = LayoutDocument("BT /F1 10 Tf 20 250 Td (Hello) Tj ET");
  const double nan = std::nan(""), inf = INFINITY;
  const ReflowLayoutKey bad[] = {
      {page.page, nan, 0, 0, 0, 0}, {page.page, inf, 0, 0, 0, 0},
      {page.page, 200, 0, 0, nan, 0}, {page.page, 200, 0, 0, 100, -inf},
      {page.page, 200, 4, 0, 0, 0}, {page.page, 200, 0, -1, 0, 0},
  };
  for (const ReflowLayoutKey& key : bad)
    EXPECT_THROW(BuildReflowLayout(*page.document, key), mvk::corrupt_data);
}

TEST(ReflowLayout, ExtremeWidthsAndLongPagesEndInBoundedTime) {
  ContextLock lock;
  std::string words;
  for (int i = 0; i < 100000 / 5; ++i) words += "word ";
  LayoutPage page = LayoutDocument("BT /F1 10 Tf 20 250 Td (" + words + ") Tj ET");
  for (const double width : {10.0, 11.0, 1e6}) {
    const auto layout = BuildReflowLayout(*page.document, KeyOf(page, width, width == 11 ? 50 : 0));
    EXPECT_TRUE(std::isfinite(layout->height)) << width;
    EXPECT_FALSE(layout->regions.empty()) << width;
  }
}

// A structure made by hand: under the root one container per parent kind
// given, each leaf under the container of its index.
struct LeafSpec {
  std::size_t parent;
  std::uint64_t firstEntry, lastEntry;
  std::int32_t kind = textextract::kSpan;
  std::uint8_t visible = 1;
  std::optional<textextract::BBoxInfo> bbox;
};

std::unique_ptr<textextract::PageStructure> MakeStructure(
    document::PageID page, const std::vector<std::int32_t>& parents,
    const std::vector<LeafSpec>& leaves, double directionX = 1, double directionY = 0) {
  auto structure = std::make_unique<textextract::PageStructure>(page);
  auto layoutOf = [&](std::int32_t kind) {
    auto* layout = structure->heap.create<textextract::NodeLayout>();
    layout->kind = kind;
    return layout;
  };
  std::vector<textextract::StructureNode*> containers;
  for (std::size_t i = 0; i < parents.size(); ++i) {
    textextract::NodeLayout* layout = layoutOf(parents[i]);
    layout->directionX = directionX;
    layout->directionY = directionY;
    containers.push_back(structure->NewNode(structure->root, layout));
    structure->root->childMap[i] = containers.back();
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const LeafSpec& spec = leaves[i];
    textextract::NodeLayout* layout = layoutOf(spec.kind);
    layout->visible = spec.visible;
    if (spec.bbox) layout->bbox = structure->heap.create<textextract::BBoxInfo>(*spec.bbox);
    textextract::StructureNode* leaf = structure->NewNode(containers[spec.parent], layout);
    content::ContentRange range;
    range.start.page = range.end.page = page;
    range.start.entry = spec.firstEntry;
    range.end.entry = spec.lastEntry;
    range.end.glyph = 1000000;
    range.end.after = 1;
    leaf->content = structure->NewLeafContent(range);
    leaf->content->lineStarts.push_back(range.start);
    containers[spec.parent]->childMap[i] = leaf;
  }
  std::int64_t counter = 0;
  textextract::NumberStructureNodes(*structure->root, counter);
  return structure;
}

TEST(ReflowHandlers, FiguresFlowInlineInParagraphsAndAsBlocksInFigures) {
  ContextLock lock;
  // Entries: 1 q, 2 BT, 3 Tf, 4 Td, 5 Tj, 6 ET, 7 q, 8 cm, 9 Do, 10 Q, 11 q,
  // 12 cm, 13 Do, 14 Q.
  LayoutPage page = LayoutDocument(
      "BT /F1 10 Tf 20 250 Td (Hello) Tj ET q 20 0 0 20 60 245 cm /Im1 Do Q "
      "q 100 0 0 50 20 100 cm /Im1 Do Q");
  const auto structure = MakeStructure(
      page.page, {textextract::kParagraphOrHeading, textextract::kFigure},
      {{0, 1, 6, textextract::kSpan, 1, std::nullopt}, {0, 9, 9, textextract::kSpan, 1, textextract::BBoxInfo{60, 245, 20, 20}},
       {1, 13, 13, textextract::kFigure, 1, textextract::BBoxInfo{20, 100, 100, 50}}});
  RecordingEngine engine(200);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  EXPECT_EQ(engine.log, "aaaaaFsB");
  ASSERT_EQ(layout->regions.size(), 3u);
  // The inline figure's corner follows the text on its line; the block
  // figure sits below, at the left margin, unscaled (it fits).
  const Matrix& inline_ = layout->regions[1]->transform;
  const Point corner = TransformPoint(inline_, {60, 245});
  EXPECT_GT(corner.x, 5 + 20);
  EXPECT_LT(corner.y, 0);
  const Matrix& block = layout->regions[2]->transform;
  const Point blockCorner = TransformPoint(block, {20, 100});
  EXPECT_DOUBLE_EQ(blockCorner.x, 5);
  EXPECT_DOUBLE_EQ(block.a, 1);
  EXPECT_NEAR(layout->height, -blockCorner.y + 5, 1e-9);
}

TEST(ReflowHandlers, UnflowedGlyphsAreParked) {
  ContextLock lock;
  struct Case {
    const char* what;
    std::string content;
    std::uint8_t visible;
    std::string fonts, object7;
  };
  const std::string type3 =
      "/T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
      "[0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> "
      "/FirstChar 97 /LastChar 97 /Widths [500] >>";
  const Case cases[] = {
      {"leaf not visible", "BT /F1 10 Tf 20 250 Td (Hid) Tj ET", 0, "", ""},
      {"type 3 without d1", "BT /T3 10 Tf 20 250 Td (aaa) Tj ET", 1, type3,
       store::testing::StreamObject("", "500 0 d0 0 0 500 500 re f")},
      {"singular matrix", "1 0 0 0 0 0 cm BT /F1 10 Tf 20 250 Td (Flat) Tj ET", 1, "", ""},
  };
  for (const Case& c : cases) {
    LayoutPage page = LayoutDocument(c.content, c.fonts, c.object7);
    const auto structure = MakeStructure(page.page, {textextract::kParagraphOrHeading},
                                         {{0, 1, 100, textextract::kSpan, c.visible, std::nullopt}});
    reflow_detail::FlowLayoutEngine engine(200, 0);
    const auto layout =
        BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
    const auto glyphs = Walk(page, *layout);
    ASSERT_FALSE(glyphs.empty()) << c.what;
    EXPECT_TRUE(glyphs[0].inRegion) << c.what;
    EXPECT_NEAR(glyphs[0].placed.x, 1000, 1e-6) << c.what;
    EXPECT_NEAR(glyphs[0].placed.y, 1000, 1e-6) << c.what;
    for (const auto& g : glyphs) EXPECT_TRUE(g.parked()) << c.what;
    EXPECT_EQ(layout->height, 0) << c.what;
  }
}

TEST(ReflowHandlers, TextTurnedAQuarterFlowsHorizontally) {
  ContextLock lock;
  LayoutPage page = LayoutDocument("BT /F1 10 Tf 0 1 -1 0 150 40 Tm (Turned text) Tj ET");
  const auto structure = MakeStructure(page.page, {textextract::kParagraphOrHeading},
                                       {{0, 1, 100, textextract::kSpan, 1, std::nullopt}}, 0, 1);
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  const auto glyphs = Walk(page, *layout);
  ASSERT_EQ(glyphs.size(), 11u);
  EXPECT_EQ(PlacedText(glyphs), "Turned text");
  EXPECT_NEAR(glyphs[0].placed.x, 5, 1e-9);
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    EXPECT_NEAR(glyphs[i].placed.y, glyphs[0].placed.y, 1e-9);
    EXPECT_GT(glyphs[i].placed.x, glyphs[i - 1].placed.x);
  }
  // The region's transform includes the quarter turn.
  EXPECT_NEAR(layout->regions[0]->transform.a, 0, 1e-12);
  EXPECT_NEAR(std::fabs(layout->regions[0]->transform.b), 1, 1e-12);
}

TEST(ReflowHandlers, ALeafStartingInsideAStringHasItsOwnRegion) {
  ContextLock lock;
  // Entries: 1 q, 2 BT, 3 Tf, 4 Td, 5 Tj, 6 ET. Two paragraphs share the
  // string: "Hello" and "World".
  LayoutPage page = LayoutDocument("BT /F1 10 Tf 20 250 Td (HelloWorld) Tj ET");
  auto structure = std::make_unique<textextract::PageStructure>(page.page);
  std::int64_t counter = 0;
  for (std::uint64_t part = 0; part < 2; ++part) {
    auto* paragraph = structure->heap.create<textextract::NodeLayout>();
    paragraph->kind = textextract::kParagraphOrHeading;
    textextract::StructureNode* parent = structure->NewNode(structure->root, paragraph);
    structure->root->childMap[part] = parent;
    content::ContentRange range;
    range.start.page = range.end.page = page.page;
    range.start.entry = range.end.entry = 5;
    range.start.glyph = 5 * part;
    range.end.glyph = 5 * part + 4;
    range.end.after = 1;
    auto* layout = structure->heap.create<textextract::NodeLayout>();
    layout->kind = textextract::kSpan;
    textextract::StructureNode* leaf = structure->NewNode(parent, layout);
    leaf->content = structure->NewLeafContent(range);
    leaf->content->lineStarts.push_back(range.start);
    parent->childMap[0] = leaf;
  }
  textextract::NumberStructureNodes(*structure->root, counter);
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  ASSERT_EQ(layout->regions.size(), 2u);
  EXPECT_EQ(layout->regions[1]->start.glyph, 5u);
  const auto glyphs = Walk(page, *layout);
  ASSERT_EQ(glyphs.size(), 10u);
  for (const auto& g : glyphs) EXPECT_TRUE(g.inRegion && !g.parked());
  EXPECT_EQ(PlacedText(glyphs), "Hello/World");
  EXPECT_DOUBLE_EQ(glyphs[5].placed.x, 5);
}

TEST(ReflowHandlers, LeavesSplittingOneRunAtAStringEachHaveARegion) {
  ContextLock lock;
  // Entries: 1 q, 2 BT, 3 Tf, 4 Td, 5 TJ, 6 ET. Two paragraphs share the
  // TJ: its first string, and its second.
  LayoutPage page = LayoutDocument("BT /F1 10 Tf 20 250 Td [(Hello) -3000 (World)] TJ ET");
  auto structure = std::make_unique<textextract::PageStructure>(page.page);
  std::int64_t counter = 0;
  for (std::uint64_t part = 0; part < 2; ++part) {
    auto* paragraph = structure->heap.create<textextract::NodeLayout>();
    paragraph->kind = textextract::kParagraphOrHeading;
    textextract::StructureNode* parent = structure->NewNode(structure->root, paragraph);
    structure->root->childMap[part] = parent;
    content::ContentRange range;
    range.start.page = range.end.page = page.page;
    range.start.entry = range.end.entry = 5;
    range.start.string = range.end.string = part;
    range.end.glyph = 4;
    range.end.after = 1;
    auto* layout = structure->heap.create<textextract::NodeLayout>();
    layout->kind = textextract::kSpan;
    textextract::StructureNode* leaf = structure->NewNode(parent, layout);
    leaf->content = structure->NewLeafContent(range);
    leaf->content->lineStarts.push_back(range.start);
    parent->childMap[0] = leaf;
  }
  textextract::NumberStructureNodes(*structure->root, counter);
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  ASSERT_EQ(layout->regions.size(), 2u);
  const auto glyphs = Walk(page, *layout);
  ASSERT_EQ(glyphs.size(), 10u);
  for (const auto& g : glyphs) EXPECT_TRUE(g.inRegion && !g.parked());
  EXPECT_EQ(PlacedText(glyphs), "Hello/World");
}

TEST(ReflowHandlers, TextFollowingAFigureMovesWithItWhole) {
  ContextLock lock;
  // Entries: 1 q, 2 q, 3 cm, 4 Do, 5 Q, 6 BT, 7 Tf, 8 Td, 9 Tj, 10 ET. The
  // caption's paragraph lies in the figure's block.
  LayoutPage page = LayoutDocument(
      "q 100 0 0 50 20 100 cm /Im1 Do Q BT /F1 10 Tf 30 120 Td (Caption) Tj ET");
  const auto structure = MakeStructure(
      page.page, {textextract::kFigure, textextract::kParagraphOrHeading},
      {{0, 4, 4, textextract::kFigure, 1, textextract::BBoxInfo{20, 100, 100, 50}},
       {1, 9, 9, textextract::kSpan, 1, std::nullopt}});
  textextract::ContentPoint figureStart;
  figureStart.page = page.page;
  figureStart.entry = 4;
  const_cast<textextract::NodeLayout*>(structure->root->children()[1]->layout)->containerStart =
      &figureStart;
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  ASSERT_EQ(layout->regions.size(), 2u);
  const ReflowRegion& caption = *layout->regions[1];
  ASSERT_EQ(caption.linkedTo, layout->regions[0]);
  EXPECT_TRUE(caption.runs.empty());
  const auto glyphs = Walk(page, *layout);
  ASSERT_EQ(glyphs.size(), 7u);
  const Matrix& placement = layout->regions[0]->transform;
  for (const auto& g : glyphs) {
    EXPECT_TRUE(g.inRegion);
    const Point expected = TransformPoint(placement, g.page);
    EXPECT_NEAR(g.placed.x, expected.x, 1e-9);
    EXPECT_NEAR(g.placed.y, expected.y, 1e-9);
  }
}

TEST(ReflowHandlers, GlyphsOffThePageInARunThatReachesOntoItAreHidden) {
  ContextLock lock;
  // Entries 5 and 10: two source lines of one paragraph. The first runs
  // out over the page's right edge at 300: what text extraction does not
  // read of it (a glyph whose origin and middle lie off the page) is
  // parked, and the estimated space between the lines still follows the
  // last glyph on the page.
  LayoutPage page = LayoutDocument(
      "BT /F1 20 Tf 240 250 Td (Hello there) Tj ET BT /F1 20 Tf 20 220 Td (again) Tj ET");
  const auto structure = MakeStructure(page.page, {textextract::kParagraphOrHeading},
                                       {{0, 5, 5, textextract::kSpan, 1, std::nullopt},
                                        {0, 10, 10, textextract::kSpan, 1, std::nullopt}});
  for (const double pageHeight : {0.0, 30.0}) {
    reflow_detail::FlowLayoutEngine engine(200, pageHeight);
    const auto layout =
        BuildReflowLayoutFrom(*page.document, KeyOf(page, 200, pageHeight), *structure, engine);
    const std::shared_ptr<const textextract::TextInfo> info =
        textextract::GetTextInfoCache(page.document->caches())
            .GetTextInfo(page.document->caches(), page.page);
    const auto glyphs = testing::WalkLayout(*layout, *info, Rectangle{0, 0, 300, 300});
    ASSERT_EQ(glyphs.size(), 16u);
    std::string read = textextract::ExtractPageText(page.document->caches(), page.page);
    std::erase_if(read, [](char c) { return c == ' ' || c == '\n'; });
    std::string placed;
    const testing::WalkedGlyph* lastOnPage = nullptr;
    for (const testing::WalkedGlyph& g : glyphs) {
      EXPECT_TRUE(g.inRegion);
      EXPECT_EQ(g.parked(), !g.visible) << static_cast<char>(g.characters[0]);
      if (g.parked()) continue;
      if (g.characters[0] != ' ') placed += static_cast<char>(g.characters[0]);
      if (g.position.entry == 5) lastOnPage = &g;
      EXPECT_LE(-g.placed.y, layout->height) << pageHeight;
    }
    EXPECT_EQ(placed, read);
    EXPECT_LT(placed.size(), 16u);
    // The first word of the second line stands apart from the last glyph
    // on the page, on the same line.
    ASSERT_NE(lastOnPage, nullptr);
    const testing::WalkedGlyph& again = glyphs[11];
    EXPECT_NEAR(again.placed.y, lastOnPage->placed.y, 1e-9);
    EXPECT_GT(again.placed.x - lastOnPage->placed.x, 20 * 0.556 + 2);
  }
}

TEST(ReflowHandlers, AScaledBlockFigureTurnedByTheViewStaysInTheColumn) {
  ContextLock lock;
  // Entries: 4 the picture's Do (50 x 250 at 20, 30), 9 the caption's Tj
  // (inside the picture's block), 14 the next paragraph's. Turned by the
  // view the picture is 250 wide, scaled to the column's 190: its corner
  // moves right by the turned width scaled with it, or the picture and
  // the caption reach out of the column and onto the line after them.
  LayoutPage page = LayoutDocument(
      "q 50 0 0 250 20 30 cm /Im1 Do Q BT /F1 10 Tf 30 120 Td (Caption) Tj ET "
      "BT /F1 10 Tf 20 10 Td (After) Tj ET");
  for (const std::int32_t view : {0, 1}) {
    const auto structure = MakeStructure(
        page.page,
        {textextract::kFigure, textextract::kParagraphOrHeading, textextract::kParagraphOrHeading},
        {{0, 4, 4, textextract::kFigure, 1, textextract::BBoxInfo{20, 30, 50, 250}},
         {1, 9, 9, textextract::kSpan, 1, std::nullopt},
         {2, 14, 14, textextract::kSpan, 1, std::nullopt}});
    textextract::ContentPoint figureStart;
    figureStart.page = page.page;
    figureStart.entry = 4;
    const_cast<textextract::NodeLayout*>(structure->root->children()[1]->layout)->containerStart =
        &figureStart;
    reflow_detail::FlowLayoutEngine engine(200, 0);
    ReflowLayoutKey key = KeyOf(page, 200);
    key.viewRotation = view;
    const auto layout = BuildReflowLayoutFrom(*page.document, key, *structure, engine);
    ASSERT_EQ(layout->regions.size(), 3u) << view;
    const Matrix& picture = layout->regions[0]->transform;
    double lowest = 0;
    for (const Point corner : {Point{20, 30}, Point{70, 30}, Point{20, 280}, Point{70, 280}}) {
      const Point p = TransformPoint(picture, corner);
      EXPECT_GE(p.x, 5 - 1e-9) << view;
      EXPECT_LE(p.x, 195 + 1e-9) << view;
      lowest = std::min(lowest, p.y);
    }
    // Scaled to the column when turned; as it stands when not.
    EXPECT_NEAR(std::hypot(picture.a, picture.b), view == 1 ? 190.0 / 250 : 1, 1e-9) << view;
    const auto glyphs = Walk(page, *layout);
    ASSERT_EQ(glyphs.size(), 12u) << view;
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_TRUE(glyphs[i].inFigure) << view;
      EXPECT_GE(glyphs[i].placed.x, 5) << view;
      EXPECT_LE(glyphs[i].placed.x, 195) << view;
      EXPECT_GT(glyphs[i].placed.y, lowest) << view;
    }
    // The next paragraph starts below the picture.
    for (std::size_t i = 7; i < 12; ++i) EXPECT_LT(glyphs[i].placed.y + 8.5, lowest) << view;
  }
}

// A picture on a page turned by its Rotate entry, laid out in the page's
// own turn (as the viewer keys it): the figure's region puts the picture
// in the box it was given, where the unturned page's goes, whichever way
// the page is turned (a quarter and three quarters left it beside or
// under its box, a page with ink flowing to an empty strip). Without text
// the page is shown unflowed; its layout still places the figure.
TEST(ReflowHandlers, AFigureOfATurnedPageFillsItsBox) {
  ContextLock lock;
  render::InstallDocumentFonts();
  std::optional<Rectangle> unturned;
  for (const std::int32_t turns : {0, 1, 2, 3}) {
    const std::map<std::int32_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 260] /Rotate " +
                std::to_string(90 * turns) +
                " /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>"},
        {4, store::testing::StreamObject("", "q 100 0 0 60 50 100 cm /Im1 Do Q")},
        {5, store::testing::StreamObject(
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8",
                std::string(1, '\x80'))},
    };
    const std::unique_ptr<mvk::pdf::document> document = mvk::pdf::testing::OpenDocument(objects);
    ASSERT_TRUE(document->store().Open());
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    const auto layout = BuildReflowLayout(*document, {page, 300, turns, turns, 0, 0});
    EXPECT_TRUE(layout->tooComplex) << turns;
    ASSERT_EQ(layout->regions.size(), 1u) << turns;
    const Rectangle placed = TransformRectBounds({50, 100, 100, 60}, layout->regions[0]->transform);
    // Inside the column and within the layout's height.
    EXPECT_NEAR(placed.x, 5, 1e-9) << turns;
    EXPECT_NEAR(placed.width, 100, 1e-9) << turns;
    EXPECT_NEAR(placed.height, 60, 1e-9) << turns;
    EXPECT_LE(placed.y + placed.height, 1e-9) << turns;
    EXPECT_GE(placed.y, -layout->height - 1e-9) << turns;
    if (!unturned) unturned = placed;
    EXPECT_NEAR(placed.y, unturned->y, 1e-9) << turns;
  }
}

TEST(ReflowHandlers, TurnedTextBesideAFigureSitsOnTheFiguresLine) {
  ContextLock lock;
  // The page's content turned a quarter (a form laid out sideways): a
  // picture and, on its source line, text running down the page. The
  // picture's Do is entry 6, the Tj 11. The picture lies at
  // 245..265 x 220..240 on the page. The text's heights are measured after
  // its own turn, the picture's corner on the page: no rise between the two.
  LayoutPage page = LayoutDocument(
      "q 0 -1 1 0 0 300 cm q 20 0 0 20 60 245 cm /Im1 Do Q "
      "BT /F1 10 Tf 85 250 Td (Hello) Tj ET Q");
  for (const std::int32_t view : {0, 1}) {
    const auto structure =
        MakeStructure(page.page, {textextract::kParagraphOrHeading},
                      {{0, 6, 12, textextract::kSpan, 1, textextract::BBoxInfo{245, 220, 20, 20}}},
                      0, -1);
    reflow_detail::FlowLayoutEngine engine(200, 0);
    ReflowLayoutKey key = KeyOf(page, 200);
    key.viewRotation = view;
    const auto layout = BuildReflowLayoutFrom(*page.document, key, *structure, engine);
    ASSERT_EQ(layout->regions.size(), 2u) << view;
    const auto glyphs = Walk(page, *layout);
    ASSERT_EQ(glyphs.size(), 5u) << view;
    EXPECT_EQ(PlacedText(glyphs), "Hello") << view;
    // The picture's bottom edge (its corner's line on the page, turned by
    // the view) is the line's baseline.
    const Matrix& picture = layout->regions[0]->transform;
    const Point corner = TransformPoint(picture, {245, 220});
    const Point across = TransformPoint(picture, {265, 220});
    const double bottom = view == 0 ? corner.y : std::min(corner.y, across.y);
    for (const auto& g : glyphs) {
      EXPECT_LT(g.placed.y, 0) << view;
      EXPECT_NEAR(g.placed.y, bottom, 1e-6) << view;
      EXPECT_GT(g.placed.x, 5 + 19) << view;
    }
  }
}

TEST(ReflowHandlers, AFigureEndingAtAnEntryTakesItWholeButNotWhatThePageHides) {
  ContextLock lock;
  // Entries: 4 Do, 9 Tj (In), 11 Tj (Out, above the page), 13 Tj (Last).
  // The figure's leaf ends at entry 13's start, as the inferred structure
  // writes figures: all of Last moves with the figure; Out, which the page
  // does not show, is not drawn.
  LayoutPage page = LayoutDocument(
      "q 100 0 0 50 20 100 cm /Im1 Do Q BT /F1 10 Tf 30 120 Td (In) Tj 0 300 Td (Out) Tj "
      "0 -290 Td (Last) Tj ET");
  const auto structure = MakeStructure(
      page.page, {textextract::kFigure},
      {{0, 4, 13, textextract::kFigure, 1, textextract::BBoxInfo{20, 100, 100, 50}}});
  content::ContentRange& range = structure->root->children()[0]->children()[0]->content->range;
  range.end.glyph = 0;
  range.end.after = 0;
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  ASSERT_EQ(layout->regions.size(), 1u);
  const Matrix& placement = layout->regions[0]->transform;
  const auto glyphs = Walk(page, *layout);
  ASSERT_EQ(glyphs.size(), 9u);
  const std::shared_ptr<const textextract::TextInfo> info =
      textextract::GetTextInfoCache(page.document->caches())
          .GetTextInfo(page.document->caches(), page.page);
  const render::RenderContentRanges ranges = ReflowContentRanges(*layout, *info);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i];
    const bool out = i >= 2 && i < 5;
    EXPECT_TRUE(g.inRegion) << i;
    EXPECT_EQ(g.visible, !out) << i;
    const Point expected = out ? Point{kParkedAt, kParkedAt} : TransformPoint(placement, g.page);
    EXPECT_NEAR(g.placed.x, expected.x, 1e-9) << i;
    EXPECT_NEAR(g.placed.y, expected.y, 1e-9) << i;
    const bool drawn = std::any_of(ranges.ranges.begin(), ranges.ranges.end(),
                                   [&](const render::RenderContentRange& r) {
                                     return content::ContentPointInRange(g.position, r.range);
                                   });
    EXPECT_EQ(drawn, !out) << i;
  }
}

TEST(ReflowHandlers, ATextLeafsOtherPaintingsMoveWithItsText) {
  ContextLock lock;
  // One leaf holds a background, the text, its underline and a clip with a
  // fill inside it. The background and the underline move with the text's
  // region; the clip is left out (it would clip the flowed text).
  LayoutPage page = LayoutDocument(
      "0 0 1 rg 40 240 60 20 re f BT /F1 10 Tf 45 250 Td (Hello) Tj ET 45 248 25 1 re f "
      "q 0 0 300 300 re W n Q");
  const auto structure = MakeStructure(
      page.page, {textextract::kParagraphOrHeading},
      {{0, 1, 100, textextract::kSpan, 1, std::nullopt}});
  reflow_detail::FlowLayoutEngine engine(200, 0);
  const auto layout = BuildReflowLayoutFrom(*page.document, KeyOf(page, 200), *structure, engine);
  ASSERT_EQ(layout->regions.size(), 1u);
  const ReflowRegion* text = layout->regions[0];
  ASSERT_EQ(layout->attached.size(), 2u);
  EXPECT_LT(layout->attached[0].position.entry, text->start.entry);
  EXPECT_GT(layout->attached[1].position.entry, text->start.entry);
  const std::shared_ptr<const textextract::TextInfo> info =
      textextract::GetTextInfoCache(page.document->caches())
          .GetTextInfo(page.document->caches(), page.page);
  const render::RenderContentRanges ranges = ReflowContentRanges(*layout, *info);
  for (const ReflowLayout::AttachedContent& painting : layout->attached) {
    EXPECT_EQ(painting.region, text);
    const auto at = std::find_if(ranges.ranges.begin(), ranges.ranges.end(),
                                 [&](const render::RenderContentRange& r) {
                                   return content::ContentPointInRange(painting.position, r.range);
                                 });
    ASSERT_NE(at, ranges.ranges.end());
    EXPECT_EQ(at->matrix, text->transform);
  }
}

}  // namespace
}  // namespace morvane::pdf::reflow
