#include "engine/textextract/reflow/reflow_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_drawing.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/reflow/reflow_layout_cache.h"
#include "engine/textextract/reflow/testing/reflow_walker.h"
#include "engine/textextract/text_info.h"

namespace morvane::pdf::reflow {
namespace {

// A 100 x 100 page of Helvetica text in grey 0.6 (153 of 255) with
// the given content.
std::unique_ptr<mvk::pdf::document> FlowDrawDocument(const std::string& content) {
  render::InstallDocumentFonts();
  auto document = mvk::pdf::testing::OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  });
  EXPECT_TRUE(document->store().Open());
  return document;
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

// The red channel of the page drawn into 100 x 100 pixels by matrix, y
// down.
struct FlowRaster {
  std::vector<std::uint8_t> red;
  std::exception_ptr error;
  int At(int x, int y) const { return red[static_cast<std::size_t>(y) * 100 + x]; }
  // The darkest pixel of [x0, x1) x [y0, y1), clipped to the raster.
  int Darkest(int x0, int y0, int x1, int y1) const {
    int darkest = 255;
    for (int y = std::max(y0, 0); y < std::min(y1, 100); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, 100); ++x) darkest = std::min(darkest, At(x, y));
    return darkest;
  }
};

FlowRaster DrawFlowed(mvk::pdf::document& document, const Matrix& matrix,
                      const render::ReflowParameters* reflow) {
  ContextLock lock;
  mvk::transient_heap_scope scope;
  const mvk::int_rectangle device{0, 0, 100, 100};
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(scope.heap(), GetMorvaneContext(), scope.heap(), device,
                                imaging_model::GroupRasterLayout(3, false));
  FlowDrawClient client;
  render::DrawPageToRaster(raster->painterViews(), document, 0, Matrix{}, matrix, device, client,
                           reflow);
  FlowRaster r;
  r.error = client.error;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& p = *colour->descriptor;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) r.red.push_back(colour->data[p.firstOffset + x * p.xStep + y * p.yStep]);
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

TEST(ReflowDrawing, RangesFollowContentOrderWithoutOverlap) {
  ContextLock lock;
  auto document = FlowDrawDocument(
      "BT /F1 10 Tf 10 80 Td (one two) Tj 0 -12 Td [(three) -200 (four)] TJ ET "
      "0 g 10 10 30 20 re f BT /F1 10 Tf 10 5 Td (five) Tj ET");
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  for (const double width : {30.0, 100.0, 612.0}) {
    const auto layout =
        GetReflowLayoutCache(document->caches()).GetLayout(*document, {page, width, 0, 0, 0, 0});
    const auto drawing = MakeReflowDrawingLayout(*document, layout);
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
  auto complex = std::make_shared<ReflowLayout>(ReflowLayoutKey{page, 100, 0, 0, 0, 0});
  complex->tooComplex = true;
  EXPECT_EQ(MakeReflowDrawingLayout(*document, complex)->content_ranges(), nullptr);
}

}  // namespace
}  // namespace morvane::pdf::reflow
