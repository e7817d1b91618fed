// The search hit's overlay on a document screen over the recording back
// end: its colour and translucency, reports that clear it, when it is
// attached in continuous and paged modes, rectangles left out, redrawing
// at a new zoom, and a real hit's box against pdftotext's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/ui/testing/find_screen.h"

namespace folivo {
namespace {

// Two Letter pages of one line each.
std::string TwoPages() {
  const std::vector<std::string> lines = {"alpha beta gamma", "delta needle epsilon"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The page and its contents take the next two object numbers. With three objects in the list,
    // the first page becomes object 4 and its contents 3 + 2 = 5; the second pair is 6 and 7. The
    // /Kids array above names 4 and 6, so an object added before the loop means changing it too.
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
    const std::string content = "BT /F1 24 Tf 72 600 Td (" + lines[i] + ") Tj ET";
    // The length counts the content alone, not the line breaks that set it off from the stream
    // keywords.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

class TextHighlight : public ::testing::Test {
 protected:
  void open(PDFViewMode mode) {
    path = s.write("two.pdf", TwoPages());
    s.openFind(path, mode);
    ASSERT_TRUE(s.find);
  }
  void TearDown() override { s.closeFind(); }
  KNTextHighlightHandler& handler() { return *s.find->finderManager().highlight; }
  KNTextHighlightView* view() { return handler().highlightView().get(); }
  // A view can be held without being attached, so the superview is what tells the two states
  // apart.
  bool attached() { return view() && view()->superview(); }
  // Builds a report as the document would send it: the rectangles, and the box around them all.
  KNSelectionRangeBounds record(int page, std::vector<nq::DocRect> rects) {
    KNSelectionRangeBounds r;
    r.page = s.manager().getPageID(page);
    r.rects = rects;
    // The box starts from the first rectangle rather than from zeros, which would pull its lower
    // corner to 0,0. With no rectangles it stays a default box.
    r.bounds = rects.empty() ? nq::DocRect{} : rects.front();
    for (const auto& x : rects) {
      r.bounds.xMin = std::min(r.bounds.xMin, x.xMin);
      r.bounds.yMin = std::min(r.bounds.yMin, x.yMin);
      r.bounds.xMax = std::max(r.bounds.xMax, x.xMax);
      r.bounds.yMax = std::max(r.bounds.yMax, x.yMax);
    }
    return r;
  }

  std::string path;
  folivo::testing::FindDocScreen s;
};

TEST_F(TextHighlight, TheColourIsTheReportsRgbAtThirtyPercent) {
  open(PDFViewMode::Continuous);
  struct Row {
    std::uint32_t colour;
    double r, g, b;
  };
  // The second row differs from the first only in its top byte, which must not change the result.
  // In the third, 0x33 is 51 and 51 / 255 = 0.2; 0x66 and 0x99 give 0.4 and 0.6 likewise.
  for (const Row& row : std::vector<Row>{{0xFFFF00, 1, 1, 0}, {0xAAFFFF00, 1, 1, 0}, {0x336699, 0.2, 0.4, 0.6}}) {
    SCOPED_TRACE(row.colour);
    handler().UpdateTextHighlightView(record(0, {{72, 600, 140, 624}}), static_cast<std::int32_t>(row.colour));
    ASSERT_TRUE(attached());
    EXPECT_NEAR(view()->fillColour().red, row.r, 1e-9);
    EXPECT_NEAR(view()->fillColour().green, row.g, 1e-9);
    EXPECT_NEAR(view()->fillColour().blue, row.b, 1e-9);
    // The alpha starts as the float 0.3f, about 1.2e-8 above the double 0.3, so it needs a wider
    // tolerance than the colours.
    EXPECT_NEAR(view()->fillColour().alpha, 0.3, 1e-6);
    EXPECT_FALSE(view()->user_interaction_enabled());
    EXPECT_FALSE(view()->shouldHideDuringZoom());
  }
}

TEST_F(TextHighlight, EmptyReportsClearTheOverlay) {
  open(PDFViewMode::Continuous);
  struct Row {
    const char* what;
    KNSelectionRangeBounds report;
  };
  // The rectangle list stays filled in this report and the next, so it is the check of the box,
  // not of the list, that clears the overlay.
  KNSelectionRangeBounds zero_width = record(0, {{72, 600, 140, 624}});
  zero_width.bounds.xMax = zero_width.bounds.xMin;
  KNSelectionRangeBounds zero_height = record(0, {{72, 600, 140, 624}});
  zero_height.bounds.yMax = zero_height.bounds.yMin;
  const std::vector<Row> rows = {{"no rectangles", record(0, {})},
                                 {"a box of no width", zero_width},
                                 {"a box of no height", zero_height}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    handler().UpdateTextHighlightView(record(0, {{72, 600, 140, 624}}), 0xFFFF00);
    // Holding a reference keeps the old view alive after the handler lets go of it, so that its
    // detaching can be checked as well.
    std::shared_ptr<KNTextHighlightView> old = handler().highlightView();
    ASSERT_TRUE(old && old->superview());
    handler().UpdateTextHighlightView(row.report, 0xFFFF00);
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(old->superview(), nullptr);
  }
}

TEST_F(TextHighlight, RectanglesOfNoSizeAreLeftOutAndZoomRedrawsTheRest) {
  open(PDFViewMode::Continuous);
  // The second rectangle has no width (200 to 200) and the third no height (600 to 600). The box
  // around all three is still 278 by 24, so the handler accepts the report and the view has to
  // leave the two out.
  handler().UpdateTextHighlightView(record(0, {{72, 600, 140, 624}, {200, 600, 200, 624}, {300, 600, 350, 600}}),
                                    0xFFFF00);
  ASSERT_TRUE(attached());
  ASSERT_EQ(view()->pathRects().size(), 1u);
  const double zoom = s.manager().getZoom();
  const double width = view()->pathRects()[0].width();
  // The rectangle left is 140 - 72 = 68 wide on the page; the tolerance of 1 leaves room for
  // rounding to whole pixels.
  EXPECT_NEAR(width, 68 * zoom, 1);
  // A new zoom: the canvas asks the view for its place, which draws the
  // rectangles again at the new scale.
  s.manager().setZoomAndScrollOffset({0, 0}, zoom * 1.5);
  const double zoomed = s.manager().getZoom();
  // The zoom reached is read back instead of being taken as 1.5 times the old one. It must have
  // grown clearly, or the next check could pass on the old path.
  ASSERT_GT(zoomed, zoom * 1.2);
  view()->getKNRect(s.manager());
  EXPECT_NEAR(view()->pathRects()[0].width(), 68 * zoomed, 1);
}

TEST_F(TextHighlight, ContinuousModeAttachesAtOnceAndKeepsItWhileScrolling) {
  open(PDFViewMode::Continuous);
  ASSERT_EQ(s.manager().getCurrentPageIndex(), 0);
  // The hit is on the second page while the first is current, which would leave the overlay
  // waiting in a paged mode.
  handler().UpdateTextHighlightView(record(1, {{72, 600, 140, 624}}), 0xFFFF00);
  ASSERT_TRUE(attached());
  std::shared_ptr<KNTextHighlightView> shown = handler().highlightView();
  s.manager().SetCurrentPageID(s.manager().getPageID(1), false);
  s.settle();
  s.manager().SetCurrentPageID(s.manager().getPageID(0), false);
  s.settle();
  // The same pointer as before shows that paging neither dropped the overlay nor made it anew.
  EXPECT_EQ(handler().highlightView(), shown);
  EXPECT_TRUE(attached());
}

TEST_F(TextHighlight, PagedModeShowsTheHitOnlyOnItsPageAndDropsItWhenLeft) {
  open(PDFViewMode::SinglePage);
  ASSERT_EQ(s.manager().getCurrentPageIndex(), 0);
  handler().UpdateTextHighlightView(record(1, {{72, 600, 140, 624}}), 0xFFFF00);
  // Held but not attached: the handler made the view and returned before giving it to the canvas.
  ASSERT_TRUE(view());
  EXPECT_FALSE(attached());
  s.manager().SetCurrentPageID(s.manager().getPageID(1), false);
  s.settle();
  EXPECT_TRUE(attached());
  s.manager().SetCurrentPageID(s.manager().getPageID(0), false);
  s.settle();
  EXPECT_EQ(view(), nullptr);
  // For good: back on its page there is nothing until the next report.
  s.manager().SetCurrentPageID(s.manager().getPageID(1), false);
  s.settle();
  EXPECT_EQ(view(), nullptr);
}

TEST_F(TextHighlight, AFoundWordsOverlayCoversPdftotextsBoxOnTheCanvas) {
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  open(PDFViewMode::Continuous);
  KNDocumentModeFind& mode = s.find->enterFind();
  mode.searchBar()->set_text("needle");
  mode.search();
  s.settle();
  ASSERT_TRUE(attached());
  ASSERT_EQ(view()->pathRects().size(), 1u);
  // pdftotext counts pages from 1, so its page 2 is the page of index 1 here.
  const auto result = folivo::testing::RunCommand("pdftotext -bbox -f 2 -l 2 " + folivo::testing::ShellQuote(path) +
                                                  " -");
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool found = false;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line) && !found;) {
    char text[64] = {0};
    // Five conversions mean that the four edges and the text were all read. The width 63 leaves
    // room in the 64-byte buffer for the closing NUL.
    found = std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &x0, &y0,
                        &x1, &y1, text) == 5 &&
            std::string(text) == "needle";
  }
  ASSERT_TRUE(found) << result.out;
  // pdftotext's box on the canvas, in points: the page's place plus the
  // box at the zoom (72 dpi: a point a pixel at zoom 1).
  const nq::IntegralRect page = s.manager().getPageBoundsInLayout(s.manager().getPageID(1));
  const double zoom = s.manager().getZoom();
  // pdftotext measures y downwards from the top of the page, as the canvas does, so the box is
  // scaled and moved but not flipped.
  const double px0 = page.xMin + x0 * zoom, py0 = page.yMin + y0 * zoom;
  const double px1 = page.xMin + x1 * zoom, py1 = page.yMin + y1 * zoom;
  const platform::ui::Rect r = view()->pathRects()[0];
  // The path's rectangles are relative to the view, so the frame's origin is added to bring them
  // onto the canvas.
  const double ox0 = view()->frame().x() + r.x(), oy0 = view()->frame().y() + r.y();
  const double ox1 = ox0 + r.width(), oy1 = oy0 + r.height();
  // Boxes that lie apart give a negative extent. Both extents are tested, because two negative
  // ones would multiply to a positive area.
  const double ix = std::min(px1, ox1) - std::max(px0, ox0), iy = std::min(py1, oy1) - std::max(py0, oy0);
  const double inter = ix > 0 && iy > 0 ? ix * iy : 0;
  const double uni = (px1 - px0) * (py1 - py0) + (ox1 - ox0) * (oy1 - oy0) - inter;
  // The shared area over the joint area is 1 for equal boxes. A 10 by 10 box inside a 10 by 12 one
  // gives 100 / 120 = 0.83 and passes; inside a 10 by 13 one it gives 0.77 and fails.
  EXPECT_GE(inter / uni, 0.8) << ox0 << "," << oy0 << " " << ox1 << "," << oy1 << " vs " << px0 << "," << py0
                              << " " << px1 << "," << py1;
}

}  // namespace
}  // namespace folivo
