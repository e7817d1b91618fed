#include "engine/textextract/reflow/reflow_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_drawing.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/textextract/reflow/reflow_layout_cache.h"
#include "engine/textextract/reflow/testing/article_page.h"
#include "engine/textextract/reflow/testing/reflow_walker.h"
#include "engine/textextract/text_info.h"
#include "tests/support/testing.h"

namespace morvane::pdf::reflow {
namespace {

// One page of the box (a PDF array's contents) with the resources, the
// content, and further objects from 5 on.
std::unique_ptr<mvk::pdf::document> PageDocument(const std::string& box,
                                                 const std::string& resources,
                                                 const std::string& content,
                                                 std::map<std::int32_t, std::string> more = {}) {
  render::InstallDocumentFonts();
  more[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  more[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  more[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R /Resources << " +
            resources + " >> >>";
  more[4] = store::testing::StreamObject("", content);
  auto document = mvk::pdf::testing::OpenDocument(more);
  EXPECT_TRUE(document->store().Open());
  return document;
}

// A 100 x 100 page of Helvetica text in grey 0.6 (153 of 255) with
// the given content.
std::unique_ptr<mvk::pdf::document> FlowDrawDocument(const std::string& content) {
  return PageDocument("0 0 100 100", "/Font << /F1 5 0 R >>", content,
                      {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

class FlowDrawClient final : public render::DrawClient {
 public:
  void HandleDisplayEvent(int, int, int) override {}
  void ReportProgress(int, const mvk::int_rectangle*, imaging_model::TransparencyGroup&) override {}
  void Finished(int, imaging_model::TransparencyGroup&, std::exception_ptr e) override { error = e; }
  int GetRequiredFieldHighlightColor() override { return -1; }
  int GetFieldHighlightColor() override { return -1; }
  std::optional<store::Dictionary> GetAppearanceOverride(const store::Dictionary&) override {
    return std::nullopt;
  }
  std::exception_ptr error;
};

// The red channel of the page drawn into width x height pixels by matrix,
// y down.
struct FlowRaster {
  int width = 100;
  int height = 100;
  std::vector<std::uint8_t> red;
  std::exception_ptr error;
  int At(int x, int y) const { return red[static_cast<std::size_t>(y) * width + x]; }
  // The darkest pixel of [x0, x1) x [y0, y1), clipped to the raster.
  int Darkest(int x0, int y0, int x1, int y1) const {
    int darkest = 255;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
        darkest = std::min(darkest, At(x, y));
    return darkest;
  }
};

FlowRaster DrawFlowed(mvk::pdf::document& document, const Matrix& matrix,
                      const render::ReflowParameters* reflow, int width = 100,
                      int height = 100) {
  ContextLock lock;
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle device{0, 0, width, height};
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(scope.heap(), GetMorvaneContext(), scope.heap(), device,
                                imaging_model::GroupRasterLayout(3, false));
  FlowDrawClient client;
  render::DrawPageToRaster(raster->painterViews(), document, 0, Matrix{}, matrix, device, client,
                           reflow);
  FlowRaster r;
  r.width = width;
  r.height = height;
  r.error = client.error;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& p = *colour->descriptor;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      r.red.push_back(colour->data[p.firstOffset + x * p.xStep + y * p.yStep]);
  return r;
}

TEST(ReflowDrawing, GlyphsAreDrawnWhereTheLayoutPutsThem) {
  // Two indented lines near the page's foot: flowed, they start at the
  // column's margin at the top of the flow.
  auto document = FlowDrawDocument(
      "0.6 g BT /F1 10 Tf 45 20 Td (HHHH HH) Tj 0 -12 Td (HHH HHHH) Tj ET");
  InstallReflowLayouts();
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  // The column's y = 0 at device row 40: the flow runs downwards from it;
  // unflowed, the text would lie at rows 12 to 32 (40 less page y 8 to
  // 28), right of x = 45.
  const Matrix matrix{1, 0, 0, -1, 0, 40};
  const FlowRaster drawn = DrawFlowed(*document, matrix, &params);
  ASSERT_FALSE(drawn.error);

  std::vector<testing::WalkedGlyph> glyphs;
  {
    ContextLock lock;
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    const auto layout =
        GetReflowLayoutCache(document->caches()).GetLayout(*document, {page, 100, 0, 0, 0, 0});
    ASSERT_FALSE(layout->tooComplex);
    const auto info = textextract::GetTextInfoCache(document->caches())
                          .GetTextInfo(document->caches(), page);
    glyphs = testing::WalkLayout(*layout, *info);
  }
  // Every H lies where the layout places it: ink from its origin up to its
  // cap height (7 units at 10 points), and none of it darkened.
  int placed = 0;
  for (const testing::WalkedGlyph& glyph : glyphs) {
    if (glyph.characters != U"H" || glyph.parked()) continue;
    ++placed;
    const Point origin = TransformPoint(matrix, glyph.placed);
    const int x = static_cast<int>(origin.x), y = static_cast<int>(origin.y);
    ASSERT_TRUE(x >= 0 && x + 7 <= 100 && y >= 7 && y <= 100) << origin.x << ", " << origin.y;
    EXPECT_LT(drawn.Darkest(x, y - 7, x + 7, y), 200) << origin.x << ", " << origin.y;
    EXPECT_GE(drawn.Darkest(x, y - 7, x + 7, y), 150) << origin.x << ", " << origin.y;
  }
  EXPECT_EQ(placed, 13);
  // Nothing where the text stood on the page.
  EXPECT_EQ(drawn.Darkest(45, 10, 100, 34), 255);

  // Drawn without reflow by the same matrix, the text is where the page
  // has it.
  const FlowRaster plain = DrawFlowed(*document, matrix, nullptr);
  EXPECT_LT(plain.Darkest(45, 10, 100, 34), 200);
}

TEST(ReflowDrawing, PaintingsBesideTheTextAreDrawnFlowed) {
  // A blue background behind the text and a blue rule under its first
  // line: the inferred structure makes each a figure of its own, which
  // the flow places below the paragraph. Both are drawn there, in the
  // column, and nothing is left where the page had them.
  auto document = FlowDrawDocument(
      "0 0 1 rg 40 4 55 28 re f 0.6 g BT /F1 10 Tf 45 20 Td (HHHH HH) Tj ET "
      "0 0 1 rg 45 17 40 1 re f 0.6 g BT /F1 10 Tf 45 8 Td (HHH HHHH) Tj ET");
  InstallReflowLayouts();
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  // The flow starts at row 20 and runs down 80 rows.
  const Matrix matrix{1, 0, 0, -1, 0, 20};
  std::vector<Rectangle> figures;
  {
    ContextLock lock;
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    const auto layout =
        GetReflowLayoutCache(document->caches()).GetLayout(*document, {page, 100, 0, 0, 0, 0});
    for (const ReflowRegion* region : layout->regions)
      if (region->runs.empty()) {
        const Rectangle painted = region->start.entry == layout->regions[0]->start.entry
                                      ? Rectangle{40, 4, 55, 28}
                                      : Rectangle{45, 17, 40, 1};
        figures.push_back(TransformRectBounds(
            painted, ConcatMatrices(ChainEnd(*region).transform, matrix)));
      }
  }
  ASSERT_EQ(figures.size(), 2u);
  const FlowRaster drawn = DrawFlowed(*document, matrix, &params);
  ASSERT_FALSE(drawn.error);
  for (const Rectangle& f : figures) {
    const int x0 = static_cast<int>(std::ceil(f.x)), y0 = static_cast<int>(std::ceil(f.y));
    const int x1 = static_cast<int>(f.x + f.width), y1 = static_cast<int>(f.y + f.height);
    ASSERT_TRUE(x0 >= 0 && x1 <= 100 && y0 >= 20 && y1 <= 100 && x1 > x0)
        << f.x << ", " << f.y << " " << f.width << " x " << f.height;
    // Blue: no red at all, unlike the grey text.
    EXPECT_LT(drawn.Darkest(x0, y0, x1, std::max(y1, y0 + 1)), 60) << f.x << ", " << f.y;
  }
  // Above the flow, where the page had them, nothing.
  EXPECT_EQ(drawn.Darkest(0, 0, 100, 20), 255);
}

TEST(ReflowDrawing, RangesFollowContentOrderWithoutOverlap) {
  ContextLock lock;
  auto document = FlowDrawDocument(
      "BT /F1 10 Tf 10 80 Td (one two) Tj 0 -12 Td [(three) -200 (four)] TJ ET "
      "0 g 10 10 30 20 re f BT /F1 10 Tf 10 5 Td (five) Tj ET");
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  for (const double width : {30.0, 100.0, 612.0}) {
    ReflowLayoutCache& cache = GetReflowLayoutCache(document->caches());
    const auto layout = cache.GetLayout(*document, {page, width, 0, 0, 0, 0});
    const auto drawing = cache.GetDrawingLayout(*document, {page, width, 0, 0, 0, 0});
    // Made once, with the cached layout.
    EXPECT_EQ(&drawing->layout(), layout.get());
    EXPECT_EQ(cache.GetDrawingLayout(*document, {page, width, 0, 0, 0, 0}), drawing);
    const render::RenderContentRanges* ranges = drawing->content_ranges();
    ASSERT_NE(ranges, nullptr);
    EXPECT_FALSE(ranges->darken_text);
    EXPECT_EQ(ranges->start.page, page);
    ASSERT_FALSE(ranges->ranges.empty());
    const content::ContentPointLessThan_DocumentOrder before;
    for (std::size_t i = 0; i < ranges->ranges.size(); ++i) {
      EXPECT_FALSE(before(ranges->ranges[i].range.end, ranges->ranges[i].range.start));
      if (i > 0) {
        EXPECT_TRUE(before(ranges->ranges[i - 1].range.end, ranges->ranges[i].range.start));
      }
    }
    EXPECT_EQ(drawing->link_count(), layout->link_count());
  }
  // A layout too complex to flow is drawn as it stands: no ranges.
  ReflowLayout complex(ReflowLayoutKey{page, 100, 0, 0, 0, 0});
  complex.tooComplex = true;
  EXPECT_EQ(MakeReflowDrawingLayout(*document, complex)->content_ranges(), nullptr);
}

// The pixels of a drawing darker than the paper.
int InkedPixels(const FlowRaster& drawn) {
  return static_cast<int>(
      std::count_if(drawn.red.begin(), drawn.red.end(), [](int v) { return v < 250; }));
}

TEST(ReflowDrawing, APageOfVectorArtWithoutTextIsDrawnUnflowed) {
  // As a drawing program writes its art: an axial shading painted by sh
  // under a clip in a form, inside another form's clip, all within BX/EX;
  // beside it one stroked line. The flow would keep the line alone (the
  // shading is no figure it sees): a column all but blank.
  InstallReflowLayouts();
  auto document = PageDocument(
      "0 0 100 100", "/XObject << /Fm1 5 0 R >>",
      "q BX /Fm1 Do EX Q q 0 0 1 RG 2 w 20 80 m 80 90 l S Q",
      {{5, store::testing::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                        "/Resources << /XObject << /Fm2 6 0 R >> >>",
                                        "q 0 0 100 100 re W n /Fm2 Do Q")},
       {6, store::testing::StreamObject(
               "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Shading << /Sh1 "
               "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Function << "
               "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>",
               "BX q 10 10 80 60 re W n /Sh1 sh Q EX")}});
  {
    ContextLock lock;
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    const auto layout =
        GetReflowLayoutCache(document->caches()).GetLayout(*document, {page, 100, 0, 0, 0, 0});
    EXPECT_FALSE(layout->hasText);
    EXPECT_TRUE(layout->tooComplex) << "no text: shown unflowed";
  }
  // Drawn through the reflow as the page stands: all of its ink.
  const Matrix matrix{1, 0, 0, -1, 0, 100};
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  const FlowRaster drawn = DrawFlowed(*document, matrix, &params);
  const FlowRaster plain = DrawFlowed(*document, matrix, nullptr);
  ASSERT_FALSE(drawn.error);
  EXPECT_GT(InkedPixels(plain), 4000);
  EXPECT_EQ(InkedPixels(drawn), InkedPixels(plain));
}

// The placed glyphs in the column's reading order: lines from the top (a
// baseline apart more than half a point), left to right; parked, hidden
// and unshown glyphs left out.
std::vector<testing::WalkedGlyph> InReadingOrder(std::vector<testing::WalkedGlyph> glyphs) {
  std::erase_if(glyphs, [](const testing::WalkedGlyph& g) {
    return !g.inRegion || g.parked() || !g.visible;
  });
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const testing::WalkedGlyph& a, const testing::WalkedGlyph& b) {
                     if (std::fabs(a.placed.y - b.placed.y) > 0.5) return a.placed.y > b.placed.y;
                     return a.placed.x < b.placed.x;
                   });
  return glyphs;
}

// Their characters, blanks left out (the flow joins source lines by
// spaces of its own and may break a line after a hyphen).
std::string CharactersOf(const std::vector<testing::WalkedGlyph>& glyphs) {
  std::string text;
  for (const testing::WalkedGlyph& g : glyphs)
    for (char32_t c : g.characters)
      if (c != U' ') text += static_cast<char>(c < 128 ? c : '?');
  return text;
}

// A PDF file's first page flowed into a column of the width: the open
// document (none when the file does not open), whether the page is too
// complex to flow, the layout's height and its glyphs as the walker reads
// them.
struct FlowedFile {
  std::unique_ptr<mvk::pdf::document> document;
  bool tooComplex = true;
  double height = 0;
  std::vector<testing::WalkedGlyph> glyphs;
};
FlowedFile FlowFile(const std::string& bytes, double width) {
  FlowedFile f;
  ContextLock lock;
  auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
  f.document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(data));
  if (!f.document->store().Open()) {
    f.document.reset();
    return f;
  }
  mvk::pdf::document& document = *f.document;
  const document::PageID page =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
  const auto layout =
      GetReflowLayoutCache(document.caches()).GetLayout(document, {page, width, 0, 0, 0, 0});
  f.tooComplex = layout->tooComplex;
  f.height = layout->height;
  const auto info =
      textextract::GetTextInfoCache(document.caches()).GetTextInfo(document.caches(), page);
  f.glyphs = testing::WalkLayout(*layout, *info);
  return f;
}

// Of the placed letters and digits of a drawn column (matrix maps the
// column onto its rows), how many there are and how many have ink in their
// box, where the walker puts them.
struct LetterInk {
  int letters = 0, inked = 0;
};
LetterInk InkOfLetters(const std::vector<testing::WalkedGlyph>& glyphs, const FlowRaster& drawn,
                       const Matrix& matrix) {
  LetterInk ink;
  for (const testing::WalkedGlyph& glyph : glyphs) {
    if (!glyph.visible || !glyph.inRegion || glyph.parked() || glyph.characters.size() != 1)
      continue;
    const char32_t c = glyph.characters[0];
    if (!((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')))
      continue;
    const Point origin = TransformPoint(matrix, glyph.placed);
    const int x = static_cast<int>(origin.x), y = static_cast<int>(origin.y);
    const int size = std::max(2, static_cast<int>(glyph.extent));
    if (y - size < 0 || y >= drawn.height) continue;
    ++ink.letters;
    // The glyph's ink: from its origin rightwards about half its size,
    // from its baseline up to about its line's extent.
    if (drawn.Darkest(x, y - size, x + size / 2 + 1, y + 1) < 160) ++ink.inked;
  }
  return ink;
}

TEST(ReflowDrawing, AnArticlePageWithASmallDiagramFlowsWholeWithTheDiagramBetweenItsParagraphs) {
  // Two columns of paragraphs; in the left one, after the second, a
  // diagram of three labelled boxes joined by arrows, and its caption.
  const testing::ArticlePage article = testing::MakeArticlePage();
  InstallReflowLayouts();
  auto document = PageDocument("0 0 612 792", "/Font << /F1 5 0 R >>", article.content,
                               {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  constexpr double kWidth = 300;
  std::vector<testing::WalkedGlyph> glyphs;
  std::vector<Rectangle> figures;
  double height = 0;
  {
    ContextLock lock;
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    const auto layout =
        GetReflowLayoutCache(document->caches()).GetLayout(*document, {page, kWidth, 0, 0, 0, 0});
    ASSERT_FALSE(layout->tooComplex) << "a text page with one small figure flows";
    height = layout->height;
    glyphs = InReadingOrder(testing::WalkLayout(
        *layout,
        *textextract::GetTextInfoCache(document->caches()).GetTextInfo(document->caches(), page)));
    // The diagram's box where each figure region puts it.
    const Rectangle diagram{article.figure[0], article.figure[1], article.figure[2],
                            article.figure[3]};
    for (const ReflowRegion* region : layout->regions)
      if (region->runs.empty())
        figures.push_back(TransformRectBounds(diagram, ChainEnd(*region).transform));
  }
  // All the text in reading order: the left column's paragraphs with the
  // diagram's labels and its caption after the second, then the right
  // column's.
  std::string expected;
  for (std::size_t p = 0; p < article.paragraphs.size(); ++p) {
    for (const std::string& word : article.paragraphs[p]) expected += word;
    if (p != article.figureAfter) continue;
    for (const std::string& label : article.labels) expected += label;
    for (char c : article.caption)
      if (c != ' ') expected += c;
  }
  EXPECT_EQ(CharactersOf(glyphs), expected);
  // The diagram a block of the column, below the second paragraph's last
  // line and above the caption: the baselines before and after the
  // diagram's labels.
  const auto first =
      std::find_if(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.inFigure; });
  const auto last =
      std::find_if(glyphs.rbegin(), glyphs.rend(), [](const auto& g) { return g.inFigure; });
  ASSERT_TRUE(first != glyphs.begin() && first != glyphs.end() && last != glyphs.rbegin());
  const double above = std::prev(first)->placed.y, below = std::prev(last)->placed.y;
  ASSERT_FALSE(figures.empty());
  for (const Rectangle& f : figures) {
    EXPECT_GE(f.x, -1e-6);
    EXPECT_LE(f.x + f.width, kWidth + 1e-6);
    EXPECT_LT(f.y + f.height, above);
    EXPECT_GT(f.y, below);
  }
  // Drawn, the column has the diagram's ink where it went, and no figure
  // box of it is blank.
  const int rows = static_cast<int>(height) + 10;
  const Matrix matrix{1, 0, 0, -1, 0, 0};
  const render::ReflowParameters params{kWidth, 0, 0, std::nullopt};
  const FlowRaster drawn = DrawFlowed(*document, matrix, &params, static_cast<int>(kWidth), rows);
  ASSERT_FALSE(drawn.error);
  const Rectangle box = TransformRectBounds(figures.front(), matrix);
  EXPECT_LT(drawn.Darkest(static_cast<int>(box.x) - 1, static_cast<int>(box.y) - 1,
                          static_cast<int>(box.x + box.width) + 2,
                          static_cast<int>(box.y + box.height) + 2),
            100);
}

TEST(ReflowDrawing, ArticlePagesWithADrawnDiagramFlowWithTheDiagramAsOneBlock) {
  // Article pages as two producers write them (scripts/make-diagram-articles.py):
  // two columns of paragraphs and, after the third, a diagram of three
  // labelled boxes joined by arrows and its caption. The typesetter's
  // boxes and arrows are dotted, a stroke for every dot; the office
  // suite's boxes are gradient strips with an image for a shadow, and its
  // labels come between the boxes. Each page flows: all its text in
  // reading order, the diagram with its labels one block between the third
  // paragraph and the caption, every letter inked where it went (the
  // office suite sets its page clip again inside the diagram and leaves it
  // open: it must not move with the diagram and cut off the column's foot).
  InstallReflowLayouts();
  constexpr double kWidth = 300;
  std::string expected;
  for (int p = 0; p < 9; ++p) {
    for (int w = 0; w < 70; ++w) expected += "w" + std::to_string(p) + "n" + std::to_string(w);
    if (p == 2) expected += "InputParseOutputFigure2.Thethreestagesofthereader.";
  }
  for (const char* name : {"diagram-article-pic.pdf", "diagram-article-office.pdf"}) {
    SCOPED_TRACE(name);
    FlowedFile flowed = FlowFile(folivo::testing::ReadFile(folivo::testing::SourceDir() /
                                                           "tests/fixtures/reflow" / name),
                                 kWidth);
    ASSERT_TRUE(flowed.document);
    ASSERT_FALSE(flowed.tooComplex) << "a text page with one small figure flows";
    const std::vector<testing::WalkedGlyph>& glyphs = flowed.glyphs;
    const double height = flowed.height;
    mvk::pdf::document* document = flowed.document.get();
    const std::vector<testing::WalkedGlyph> ordered = InReadingOrder(glyphs);
    EXPECT_EQ(CharactersOf(ordered), expected);
    // The labels, and only they, move with the figure: a block below the
    // third paragraph's last line and above the caption.
    std::string labels;
    double top = -1e9, bottom = 1e9;
    for (const testing::WalkedGlyph& g : ordered)
      if (g.inFigure) {
        for (char32_t c : g.characters) labels += static_cast<char>(c);
        top = std::max(top, g.placed.y);
        bottom = std::min(bottom, g.placed.y);
      }
    EXPECT_EQ(labels, "InputParseOutput");
    double paragraphEnd = 1e9, captionStart = -1e9;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i)
      if (!ordered[i].inFigure && ordered[i + 1].inFigure) paragraphEnd = ordered[i].placed.y;
    for (std::size_t i = 1; i < ordered.size(); ++i)
      if (ordered[i - 1].inFigure && !ordered[i].inFigure) captionStart = ordered[i].placed.y;
    EXPECT_GT(paragraphEnd, top);
    EXPECT_LT(captionStart, bottom);
    const int rows = static_cast<int>(height) + 10;
    const Matrix matrix{1, 0, 0, -1, 0, 0};
    const render::ReflowParameters params{kWidth, 0, 0, std::nullopt};
    const FlowRaster drawn =
        DrawFlowed(*document, matrix, &params, static_cast<int>(kWidth), rows);
    ASSERT_FALSE(drawn.error);
    const LetterInk ink = InkOfLetters(glyphs, drawn, matrix);
    EXPECT_GT(ink.letters, 2000);
    EXPECT_EQ(ink.inked, ink.letters);
  }
}

// A page of one glyph at 60 pt: an É of an embedded CFF whose charstring
// only names its parts, the Standard Encoding's E and acute, through the
// four-operand endchar (scripts/make-accent-cff.py).
std::unique_ptr<mvk::pdf::document> AccentCompositeDocument() {
  const std::string cff = folivo::testing::ReadFile(folivo::testing::SourceDir() /
                                                    "tests/fixtures/fonts/accent-composite.cff");
  return PageDocument(
      "0 0 100 100", "/Font << /F1 5 0 R >>", "BT /F1 60 Tf 20 30 Td <C9> Tj ET",
      {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /AccentComposite /FirstChar 201 "
           "/LastChar 201 /Widths [611] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"},
       {6, "<< /Type /FontDescriptor /FontName /AccentComposite /Flags 32 /FontBBox [0 0 600 "
           "900] /ItalicAngle 0 /Ascent 900 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 7 0 "
           "R >>"},
       {7, store::testing::StreamObject("/Subtype /Type1C", cff)}});
}

TEST(ReflowDrawing, AnAccentCompositeGlyphIsDrawnInTheColumnAsOnThePage) {
  InstallReflowLayouts();
  auto document = AccentCompositeDocument();
  {
    ContextLock lock;
    const document::PageID page =
        document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
    ASSERT_FALSE(GetReflowLayoutCache(document->caches())
                     .GetLayout(*document, {page, 100, 0, 0, 0, 0})
                     ->tooComplex);
  }
  // The flowed column from its top, the page as it stands: in both the
  // accent over the base, two bands of inked rows a gap apart, and about
  // as much ink.
  const auto bands = [](const FlowRaster& drawn) {
    int count = 0;
    bool before = false;
    for (int y = 0; y < drawn.height; ++y) {
      const bool inked = drawn.Darkest(0, y, drawn.width, y + 1) < 128;
      count += inked && !before;
      before = inked;
    }
    return count;
  };
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  const FlowRaster flowed = DrawFlowed(*document, Matrix{1, 0, 0, -1, 0, 0}, &params);
  const FlowRaster page = DrawFlowed(*document, Matrix{1, 0, 0, -1, 0, 100}, nullptr);
  ASSERT_FALSE(flowed.error);
  EXPECT_EQ(bands(page), 2);
  EXPECT_EQ(bands(flowed), 2);
  EXPECT_GT(InkedPixels(page), 500);
  EXPECT_NEAR(InkedPixels(flowed), InkedPixels(page), InkedPixels(page) / 10);
}

TEST(ReflowDrawing, AccentedCapitalsAreDrawnWholeFromTheColumnsTop) {
  // An É reaches above the font's default line cell (0.85 em): the flowed
  // line makes room for its accent, so that at 200 dpi its ink in the
  // column is as tall as on the page, none of it cut off at the top.
  InstallReflowLayouts();
  std::vector<std::pair<const char*, std::unique_ptr<mvk::pdf::document>>> cases;
  cases.emplace_back("composite", AccentCompositeDocument());
  cases.emplace_back(
      "Helvetica",
      PageDocument("0 0 100 100", "/Font << /F1 5 0 R >>", "BT /F1 60 Tf 20 30 Td <C9> Tj ET",
                   {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                        "/WinAnsiEncoding >>"}}));
  // The rows from the first inked one to the last.
  const auto inkRows = [](const FlowRaster& drawn) {
    int first = -1, last = -1;
    for (int y = 0; y < drawn.height; ++y)
      if (drawn.Darkest(0, y, drawn.width, y + 1) < 224) {
        if (first < 0) first = y;
        last = y;
      }
    return std::pair{first, first < 0 ? 0 : last - first + 1};
  };
  constexpr double k = 200.0 / 72;
  constexpr int kSide = 278;
  const render::ReflowParameters params{100, 0, 0, std::nullopt};
  for (auto& [name, document] : cases) {
    SCOPED_TRACE(name);
    const FlowRaster flowed = DrawFlowed(*document, Matrix{k, 0, 0, -k, 0, 0}, &params, kSide,
                                         kSide);
    const FlowRaster page =
        DrawFlowed(*document, Matrix{k, 0, 0, -k, 0, 100 * k}, nullptr, kSide, kSide);
    ASSERT_FALSE(flowed.error);
    const auto [pageTop, pageRows] = inkRows(page);
    const auto [columnTop, columnRows] = inkRows(flowed);
    EXPECT_GT(pageRows, 140);
    EXPECT_NEAR(columnRows, pageRows, 2) << "from row " << columnTop << " against " << pageTop;
  }
}

TEST(ReflowDrawing, CorpusTextPagesAreDrawnFlowed) {
  // First pages of single-column text documents, reflowed at 320: every
  // placed letter or digit has ink in its box, where the walker puts it.
  // FOLIVO_REFLOW_DUMP=DIR writes each drawing there as a PGM.
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  const char* dump = std::getenv("FOLIVO_REFLOW_DUMP");
  render::InstallDocumentFonts();
  InstallReflowLayouts();
  for (const char* name :
       {"pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
        "pypdf/022-pdfkit/pdfkit.pdf", "pdfjs/test/pdfs/two_paragraphs.pdf"}) {
    const std::filesystem::path path = *corpus / name;
    if (!std::filesystem::exists(path)) continue;
    FlowedFile flowed = FlowFile(folivo::testing::ReadFile(path), 320);
    ASSERT_TRUE(flowed.document) << name;
    ASSERT_FALSE(flowed.tooComplex) << name;
    const std::vector<testing::WalkedGlyph>& glyphs = flowed.glyphs;
    const double height = flowed.height;
    mvk::pdf::document* document = flowed.document.get();
    const int rows = std::min(static_cast<int>(height) + 10, 2000);
    const Matrix matrix{1, 0, 0, -1, 0, 0};
    const render::ReflowParameters params{320, 0, 0, std::nullopt};
    const FlowRaster drawn = DrawFlowed(*document, matrix, &params, 320, rows);
    ASSERT_FALSE(drawn.error) << name;
    if (dump) {
      std::ofstream out(std::filesystem::path(dump) / (path.stem().string() + "-drawn.pgm"),
                        std::ios::binary);
      out << "P5\n320 " << rows << "\n255\n";
      out.write(reinterpret_cast<const char*>(drawn.red.data()),
                static_cast<std::streamsize>(drawn.red.size()));
    }
    const LetterInk ink = InkOfLetters(glyphs, drawn, matrix);
    EXPECT_GT(ink.letters, 10) << name;
    EXPECT_EQ(ink.inked, ink.letters) << name;
  }
}

// A line of Helvetica behind a crop box 18 points wide that shows two of
// its letters ("NE"), drawn in the page's content or in a form: flowed,
// both draw the letters the page shows, in the column, and only those
// (the form's box no longer placed by its first glyph's range, which the
// crop box hides and parks off the column).
TEST(ReflowDrawing, TextAFormDrawsBehindACropBoxIsFlowedWithInk) {
  InstallReflowLayouts();
  render::InstallDocumentFonts();
  const std::string text = "BT /F1 12 Tf 20 100 Td (ONE LINE OF TEXT) Tj ET";
  for (const bool inForm : {false, true}) {
    const std::map<std::int32_t, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /CropBox [28 90 46 130] "
            "/Contents 4 0 R /Resources << /XObject << /X 5 0 R >> /Font << /F1 6 0 R >> >> >>"},
        {4, store::testing::StreamObject("", inForm ? "q /X Do Q" : text)},
        {5, store::testing::StreamObject(
                "/Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font << /F1 6 0 R >> >>",
                text)},
        {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    FlowedFile flowed = FlowFile(store::testing::BuildPdfFile(objects), 400);
    ASSERT_TRUE(flowed.document);
    ASSERT_FALSE(flowed.tooComplex);
    std::u32string shown;
    for (const testing::WalkedGlyph& glyph : flowed.glyphs)
      if (glyph.visible && glyph.inRegion && !glyph.parked()) shown += glyph.characters;
    EXPECT_EQ(shown, U"NE") << (inForm ? "in a form" : "in the page");
    // The column from row 40 down: room above its first line for the
    // letters' boxes.
    const Matrix matrix{1, 0, 0, -1, 0, 40};
    const render::ReflowParameters params{400, 0, 0, std::nullopt};
    const int rows = static_cast<int>(flowed.height) + 50;
    const FlowRaster drawn = DrawFlowed(*flowed.document, matrix, &params, 400, rows);
    ASSERT_FALSE(drawn.error);
    const LetterInk ink = InkOfLetters(flowed.glyphs, drawn, matrix);
    EXPECT_EQ(ink.letters, 2) << (inForm ? "in a form" : "in the page");
    EXPECT_EQ(ink.inked, 2) << (inForm ? "in a form" : "in the page");
    EXPECT_GT(InkedPixels(drawn), 20) << (inForm ? "in a form" : "in the page");
  }
}

}  // namespace
}  // namespace morvane::pdf::reflow
