// Painting through the renderer into the host's surfaces: the paint flags
// and their answers, print mode, a memory surface whose page may not use
// the GPU, the answer after a failure, stops, the GPU fallback through a
// fake render context, gray surfaces, and the paint client's progress
// pacing and rendering-event texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docapi/empdf/document_services.h"
#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_paint_client.h"
#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/gpu_render_context.h"
#include "engine/render/page_group.h"

namespace nqhost {
namespace {

using testing::OpenedPdf;
using testing::PdfOfPages;
using testing::TestPage;

// Page space runs upwards, so on a surface 50 pixels high this square covers columns 10 to 29 and
// rows 50 - 30 = 20 to 39. The tests probe pixel (20, 30) for red because it lies well inside,
// away from any softened edge.
constexpr char kSquare[] = "1 0 0 rg 10 10 20 20 re f";

// A page of 100 x 50 with the annotations (object numbers from 5).
std::string PageWithAnnotations(const std::vector<std::string>& annotations) {
  // With a single page, objects 1 to 4 are the catalog, the page tree, the page and its content,
  // so the first extra object is number 5. Every string passed is listed in /Annots, even one that
  // is only there to be referred to by another.
  std::string refs;
  for (std::size_t i = 0; i < annotations.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  return PdfOfPages({{"/MediaBox [0 0 100 50] /Annots [" + refs + "]", kSquare}}, annotations);
}

// Has to agree with the /MediaBox of the pages painted with it: left, bottom, right, top, then the
// rotation.
const nqdoc::PageInfo kInfo{0, 0, 100, 50, 0};

// The result is the renderer's answer, which tells whether the overlay drew an annotation. False
// is therefore also the normal result of a good paint without annotations, and tests of the
// drawing must look at pixels.
bool PaintAll(OpenedPdf& pdf, nqdoc::Surface& surface, std::int32_t flags,
              std::int32_t width = 100, std::int32_t height = 50, int page = 0) {
  return pdf.renderer().paintWithMatrix(&surface, nqdoc::makeDevicePoint(0, 0),
                                        nqdoc::makeDevicePoint(width, height), pdf.page(page),
                                        kInfo, nqdoc::Matrix{}, flags);
}

// R, G, B of a pixel of an RGBA surface.
std::vector<int> Rgb(const MemorySurface& s, int x, int y) {
  // Works only for surfaces with red first; on a BGRA one red and blue would change places. The
  // coordinates are not checked against the surface.
  const std::uint8_t* p = s.data() + y * s.stride() + x * s.pixelBytes();
  return {p[0], p[1], p[2]};
}

TEST(RendererPaint, AnEmptyRectangleIsAWarningWithoutCheckOut) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  auto surface = MemorySurface::make(100, 50);
  // Left and right are both 5, so the rectangle has no width although it is 50 high.
  EXPECT_FALSE(pdf.renderer().paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(5, 0),
                                              nqdoc::makeDevicePoint(5, 50), pdf.page(0), kInfo,
                                              nqdoc::Matrix{}, 3));
  // The check comes before the surface is touched, so there is nothing to check in either.
  EXPECT_EQ(surface->checkOuts(), 0);
  ASSERT_EQ(client.texts().size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(client.texts()[0].rfind("W_PDF_INTERNAL_ERROR ", 0), 0u) << client.texts()[0];
  EXPECT_NE(client.texts()[0].find("PDFRenderer::paint"), std::string::npos);
}

// Flag 1 asks for the page content, 2 for the overlay, and 0x10 turns on printing, so 0x13 prints
// both. In /F, 4 is Print and 2 is Hidden, so 6 is both. The two rows with /F 6 differ only in the
// printing bit: the annotation counts on screen but not in print. A link does not count in print
// even with its Print flag set.
TEST(RendererPaint, TheAnswerSaysWhetherTheOverlayDrewAnAnnotation) {
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 >>";
  const std::string hiddenPrintable = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 6 >>";
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 >>";
  const struct {
    const char* name;
    std::vector<std::string> annotations;
    std::int32_t flags;
    bool answer;
  } rows[] = {
      {"page content only", {square}, 1, false},
      {"no annotations", {}, 3, false},
      {"one annotation", {square}, 3, true},
      {"overlay alone", {square}, 2, true},
      {"printing a printable one", {square}, 0x13, true},
      {"printing Print and Hidden", {hiddenPrintable}, 0x13, false},
      {"Print and Hidden on screen", {hiddenPrintable}, 3, true},
      {"printing a link", {link}, 0x13, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HostClient client;
    OpenedPdf pdf(PageWithAnnotations(row.annotations), client);
    ASSERT_TRUE(pdf.ok());
    auto surface = MemorySurface::make(100, 50);
    EXPECT_EQ(PaintAll(pdf, *surface, row.flags), row.answer);
    // Page content and overlay share one check-out, whichever of them is asked for and whatever
    // the answer is.
    EXPECT_EQ(surface->checkOuts(), 1);
    EXPECT_EQ(surface->checkIns(), 1);
  }
}

TEST(RendererPaint, PaintsStraightIntoTheSurfacePixels) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  // BGRA and RGBA give the same colours; a tile at (40, 10) of a larger
  // surface gets only its rectangle.
  for (const std::int32_t layout : {nqdoc::kPixelLayoutRGBA, nqdoc::kPixelLayoutBGRA, 0x202, 1}) {
    SCOPED_TRACE(layout);
    auto surface = MemorySurface::make(100, 50, layout);
    // False is the expected answer, as the page has no annotations; that the paint worked is shown
    // by the pixels below.
    EXPECT_FALSE(pdf.renderer().paint(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                      nqdoc::makeDevicePoint(100, 50), pdf.page(0), kInfo, {}));
    // rgb() yields three bytes per pixel in one order for each of these layouts, so the same
    // probes serve all four. Reading the raw bytes would need a case per layout.
    const std::vector<std::uint8_t> rgb = surface->rgb();
    const auto at = [&](int x, int y) {
      // Three bytes per pixel and rows of 100: pixel (20, 30) starts at 3 * (30 * 100 + 20) =
      // 9060.
      const std::size_t i = 3 * (static_cast<std::size_t>(y) * 100 + x);
      return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_EQ(at(20, 30), (std::vector<int>{255, 0, 0}));  // page (20, 20)
    // Outside the square the paint leaves white paper, not the zero bytes of a fresh surface.
    EXPECT_EQ(at(50, 10), (std::vector<int>{255, 255, 255}));
  }
  auto tiles = MemorySurface::make(100, 50);
  // The matrix works relative to the rectangle's own corner, so the tile at (10, 20) shifts the
  // page by (-10, -20). The square's corner falls on the tile's origin, and surface pixel (20,
  // 30), which is (10, 10) within the tile, is red just as in the whole page.
  ASSERT_FALSE(pdf.renderer().paintWithMatrix(tiles.get(), nqdoc::makeDevicePoint(10, 20),
                                              nqdoc::makeDevicePoint(30, 40), pdf.page(0), kInfo,
                                              {1, 0, 0, 1, -10, -20}, 1));
  EXPECT_EQ(Rgb(*tiles, 20, 30), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Rgb(*tiles, 5, 5), (std::vector<int>{0, 0, 0}));  // untouched
  EXPECT_TRUE(client.texts().empty());
}

// The annotation's /Rect [60 10 70 20] covers columns 60 to 69 and rows 30 to 39, so (65, 35) is
// its centre and lies outside the red square. The two paints go into the same surface on purpose:
// the second must find the first one's pixels.
TEST(RendererPaint, AnOverlayAloneCompositesOverThePixelsInTheSurface) {
  // A blue square appearance over the page's red square.
  const std::string appearance =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 24 >>\nstream\n"
      "0 0 1 rg 0 0 10 10 re f\nendstream";
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50] /Annots [5 0 R]", kSquare}},
                           {"<< /Type /Annot /Subtype /Square /Rect [60 10 70 20] /AP << /N 6 0 R >> >>",
                            appearance}),
                client);
  ASSERT_TRUE(pdf.ok());
  auto surface = MemorySurface::make(100, 50);
  // Content alone: the place of the annotation must still be white here, or the blue found after
  // the second paint would prove nothing.
  EXPECT_FALSE(PaintAll(pdf, *surface, 1));
  EXPECT_EQ(Rgb(*surface, 20, 30), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(Rgb(*surface, 65, 35), (std::vector<int>{255, 255, 255}));
  // Flag 2 without flag 1 neither draws nor clears the page.
  EXPECT_TRUE(PaintAll(pdf, *surface, 2));
  EXPECT_EQ(Rgb(*surface, 20, 30), (std::vector<int>{255, 0, 0}));  // kept
  EXPECT_EQ(Rgb(*surface, 65, 35), (std::vector<int>{0, 0, 255}));
  // Printing leaves out what is not printable (no F: not printed).
  auto printed = MemorySurface::make(100, 50);
  // A fresh surface is needed, since the first one already shows the blue square.
  EXPECT_FALSE(PaintAll(pdf, *printed, 0x13));
  EXPECT_EQ(Rgb(*printed, 65, 35), (std::vector<int>{255, 255, 255}));
  EXPECT_TRUE(client.texts().empty());
}

TEST(RendererPaint, ACommentIsPaintedAloneAndTheHiddenOneLeavesTheOverlay) {
  // A blue and a green highlight appearance over the page.
  const auto form = [](const char* colour) {
    // The stream's /Length is taken from the built content, so another colour string cannot put it
    // out of step.
    const std::string content = std::string(colour) + " rg 0 0 10 10 re f";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " +
           std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  };
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50] /Annots [5 0 R 6 0 R]", kSquare}},
                           {"<< /Type /Annot /Subtype /Highlight /F 4 /Rect [60 10 70 20] /AP << /N 7 0 R >> >>",
                            "<< /Type /Annot /Subtype /Highlight /F 4 /Rect [80 10 90 20] /AP << /N 8 0 R >> >>",
                            form("0 0 1"), form("0 1 0")}),
                client);
  ASSERT_TRUE(pdf.ok());
  empdf::CommentList* comments = pdf.document().commentManager()->getPDFCommentListForPage(pdf.page(0));
  // Fatal on purpose: the next lines index the list. Its order follows /Annots, so entry 0 is the
  // blue highlight and entry 1 the green.
  ASSERT_TRUE(comments && comments->size() == 2);
  // A borrowed pointer: the comment belongs to the list and must not be deleted here.
  nqdoc::Comment* blue = (*comments)[0].get();
  auto single = MemorySurface::make(100, 50);
  // Neither the page content nor the other comment is drawn, though both are on the same page. The
  // probes below check each of them.
  EXPECT_TRUE(pdf.renderer().paintComment(single.get(), nqdoc::makeDevicePoint(0, 0),
                                          nqdoc::makeDevicePoint(100, 50), pdf.page(0), kInfo,
                                          nqdoc::Matrix{}, blue));
  EXPECT_EQ(Rgb(*single, 65, 35), (std::vector<int>{0, 0, 255}));
  // A fresh surface keeps its zero pixels wherever nothing was drawn.
  EXPECT_EQ(Rgb(*single, 85, 35), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Rgb(*single, 20, 30), (std::vector<int>{0, 0, 0}));

  EXPECT_TRUE(pdf.document().hideComment(blue));
  // One comment can be hidden at a time. While the blue one is, hiding the green is refused and
  // leaves it visible, as the overlay shows.
  EXPECT_FALSE(pdf.document().hideComment((*comments)[1].get()));
  auto overlay = MemorySurface::make(100, 50);
  EXPECT_TRUE(PaintAll(pdf, *overlay, 2));
  // Zero, not white: an overlay alone lays down no paper, so a hidden comment leaves the surface
  // as it was.
  EXPECT_EQ(Rgb(*overlay, 65, 35), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Rgb(*overlay, 85, 35), (std::vector<int>{0, 255, 0}));
  // Only the comment that is hidden can be shown again. The refusal must not disturb the blue one,
  // which the next line then restores.
  EXPECT_FALSE(pdf.document().unhideComment((*comments)[1].get()));
  EXPECT_TRUE(pdf.document().unhideComment(blue));
  auto both = MemorySurface::make(100, 50);
  // Both comments are back in the overlay, which shows that the refused calls left no trace.
  EXPECT_TRUE(PaintAll(pdf, *both, 2));
  EXPECT_EQ(Rgb(*both, 65, 35), (std::vector<int>{0, 0, 255}));
  EXPECT_TRUE(client.texts().empty());
}

TEST(RendererPaint, TilesDrawTheOverlayTheWholePageDraws) {
  // Each tile draws only the annotations its boxes meet: those whose marks
  // reach past their rectangle (markup and ink by their points, a note's
  // marker, a link's border, a line, one turned back, a damaged one) are
  // still drawn in every tile they touch.
  const std::string blue =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 23 >>\nstream\n"
      "0 0 1 rg 0 0 10 10 re f\nendstream";
  // Makes the highlight one that carries a note, so that the note's marker has to be drawn across
  // tiles too.
  const std::string popup = "/Popup << /Type /Annot /Subtype /Popup /Rect [0 0 1 1] >> /Contents (Note)";
  HostClient client;
  // Objects are numbered from 5, so the tenth string, the blue form, is object 14, the number the
  // /AP entries refer to. Adding or removing a string before it means changing those references.
  // Several entries have a tiny /Rect [0 0 1 1] with their points far away, so a tile test that
  // used only /Rect would lose them.
  OpenedPdf pdf(
      PageWithAnnotations({
          "<< /Type /Annot /Subtype /Square /F 4 /Rect [15 5 45 30] /AP << /N 14 0 R >> >>",
          "<< /Type /Annot /Subtype /Text /F 4 /Rect [48 30 58 40] >>",
          "<< /Type /Annot /Subtype /Highlight /F 4 /Rect [60 5 70 12] /QuadPoints [80 45 95 45 80 40 95 40] "
          "/AP << /N 14 0 R >> " + popup + " >>",
          "<< /Type /Annot /Subtype /Highlight /F 4 /C [1 1 0] /Rect [0 0 1 1] /QuadPoints [5 48 30 48 5 42 30 42] >>",
          "<< /Type /Annot /Subtype /Link /Rect [70 20 90 30] /Border [0 0 6] /C [0 1 0] >>",
          "<< /Type /Annot /Subtype /Square /F 20 /Rect [85 5 95 15] /AP << /N 14 0 R >> >>",
          "<< /Type /Annot /Subtype /Ink /F 4 /C [1 0 1] /BS << /W 2 >> /Rect [0 0 1 1] /InkList [[2 20 40 45]] >>",
          "<< /Type /Annot /Subtype /Square /F 4 /Rect 5 >>",
          "<< /Type /Annot /Subtype /Line /F 4 /C [0 1 1] /Rect [0 0 1 1] /L [50 2 98 2] >>",
          blue,
      }),
      client);
  ASSERT_TRUE(pdf.ok());
  // Scale 2 turns the 100 x 50 page into the 200 x 100 surface.
  const nqdoc::Matrix twice{2, 0, 0, 2, 0, 0};
  auto whole = MemorySurface::make(200, 100);
  EXPECT_TRUE(pdf.renderer().paintWithMatrix(whole.get(), nqdoc::makeDevicePoint(0, 0),
                                             nqdoc::makeDevicePoint(200, 100), pdf.page(0), kInfo, twice, 3));
  auto tiles = MemorySurface::make(200, 100);
  // Tiles are 40 pixels square, five across and three down. 100 is no multiple of 40, so the last
  // row is cut to 20 pixels by std::min. Each tile shifts the page by its own corner. The answers
  // are not checked, because they may differ from tile to tile.
  for (int y = 0; y < 100; y += 40)
    for (int x = 0; x < 200; x += 40)
      pdf.renderer().paintWithMatrix(tiles.get(), nqdoc::makeDevicePoint(x, y),
                                     nqdoc::makeDevicePoint(x + 40, std::min(y + 40, 100)), pdf.page(0), kInfo,
                                     {2, 0, 0, 2, double(-x), double(-y)}, 3);
  // Compares every pixel, so an annotation missing from one tile, or drawn differently at a seam,
  // fails the test.
  EXPECT_EQ(tiles->rgb(), whole->rgb());
  // Guards against two equally empty surfaces. At scale 2 the first square covers x from 30 to 90
  // and y from 40 to 90, so it also crosses tile borders at x = 40 and 80 and at y = 80.
  EXPECT_EQ(Rgb(*whole, 60, 60), (std::vector<int>{0, 0, 255})) << "the square drawn";
}

TEST(RendererPaint, AMemorySurfaceWhosePageMayNotUseTheGpuGetsOneCpuPass) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  // Puts the document into the state left by earlier failures of both layers, without needing a
  // GPU.
  pdf.document().renderingRecords().pageLayerFellBack(pdf.page(0));
  pdf.document().renderingRecords().overlayLayerFellBack(pdf.page(0));
  auto surface = MemorySurface::make(100, 50);
  PaintAll(pdf, *surface, 3);
  // One check-out serves both layers; a second would mean that the page was painted twice.
  EXPECT_EQ(surface->checkOuts(), 1);
  EXPECT_EQ(Rgb(*surface, 20, 30), (std::vector<int>{255, 0, 0}));
  EXPECT_TRUE(client.texts().empty());
}

TEST(RendererPaint, AFailedPaintAnswersFalse) {
  HostClient client;
  OpenedPdf pdf(PageWithAnnotations({"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"}),
                client);
  ASSERT_TRUE(pdf.ok());
  // "LA" is no format a destination takes.
  auto surface = MemorySurface::make(100, 50, 0x20);
  // The surface itself can be made in this layout; it is the paint that refuses it.
  ASSERT_NE(surface, nullptr);
  // The page has an annotation and the flags ask for the overlay, so a paint that succeeded would
  // answer true.
  EXPECT_FALSE(PaintAll(pdf, *surface, 3));
  // Pixels that were checked out go back even when the paint fails.
  EXPECT_EQ(surface->checkIns(), 1);
  ASSERT_FALSE(client.texts().empty());
  // The message is matched letter for letter, spelling included, so a change to the text has to be
  // made in both places.
  EXPECT_NE(client.texts()[0].find("Unsupported monocrhome channel format."), std::string::npos)
      << client.texts()[0];
}

// A client that stops every paint, or shows partial paints.
class StoppingClient : public HostClient {
 public:
  // The result reads the other way round from the name: true lets the paint go on and false stops
  // it, as the tests below show.
  bool shouldPreemptRendering(nqdoc::Surface*) override {
    ++asked;
    return goOn;
  }
  bool shouldShowPartialPaint(nqdoc::Surface*) override { return showPartial; }
  void partialPaintReady(nqdoc::Surface*, std::int32_t) override { ++partials; }
  // False by default, so a client that changes nothing stops the paint at its first question.
  bool goOn = false;
  bool showPartial = false;
  int asked = 0;
  int partials = 0;
};

TEST(RendererPaint, AStopCallsPaintCancelledWithoutAText) {
  StoppingClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  auto surface = MemorySurface::make(100, 50);
  EXPECT_FALSE(PaintAll(pdf, *surface, 1));
  EXPECT_EQ(client.paintsCancelled(), 1);
  // The first refusal is final: the paint does not ask again.
  EXPECT_EQ(client.asked, 1);
  // A stop is the client's own wish and not an error, so it is told through the cancelled call
  // alone.
  EXPECT_TRUE(client.texts().empty());
  EXPECT_EQ(surface->checkIns(), 1);
}

TEST(PaintClient, ProgressIsPacedByTheClockAndEveryStepAsksToGoOn) {
  StoppingClient client;
  client.goOn = true;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  empdf::PDFPaintClient paint(pdf.document(), pdf.renderer(), nullptr);
  double now = 1000;
  // The clock reads the local variable by reference, so assigning to now moves time without any
  // waiting.
  paint.setClock([&now] { return now; });
  mvk::transient_heap_scope scope;
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  const auto rgb = morvane::color::GetUnmanagedColorSpace(
      morvane::color::GetDeviceColorSpaceCache(context), morvane::color::kDeviceRGB);
  morvane::imaging_model::PageBackdrop paper(context, scope.heap(), rgb);
  // The group is made on the scope's heap, so the scope has to outlive each use of it and the test
  // does not delete it. Four by four pixels are enough, as only the reporting is tested.
  auto* group = morvane::imaging_model::MakeGroupWithRaster(scope.heap(), context,
                                                            {{0, 0, 4, 4}, 0, 4}, rgb, paper,
                                                            true, false, false);
  empdf::reportPaintProgress(paint, 1, *group);  // the first step starts the clock
  EXPECT_EQ(paint.lastProgressTime(), 1000);
  // Exactly 500 ms after the first step is still too early: the limit has to be passed, which 1501
  // does.
  now = 1500;  // not more than 500 ms
  empdf::reportPaintProgress(paint, 2, *group);
  client.showPartial = false;
  now = 1501;  // the view does not want it: the time stays
  empdf::reportPaintProgress(paint, 3, *group);
  // Because a refusal does not restart the wait, the view is asked again at the very next step
  // instead of 500 ms later.
  EXPECT_EQ(paint.lastProgressTime(), 1000);
  EXPECT_EQ(client.partials, 0);
  client.showPartial = true;
  // Same clock reading as the step before; only the view's wish has changed.
  empdf::reportPaintProgress(paint, 4, *group);
  EXPECT_EQ(client.partials, 1);
  EXPECT_EQ(paint.lastProgressTime(), 1501);
  // Four steps, four questions: the question whether to go on is not paced, so a stop takes effect
  // at once even between partial paints.
  EXPECT_EQ(client.asked, 4);
  client.goOn = false;
  // A stop is passed up as an exception, which unwinds the drawing code from wherever it reports
  // its progress.
  EXPECT_THROW(empdf::reportPaintProgress(paint, 5, *group), empdf::EmbedPDFException);
}

TEST(PaintClient, RenderingEventsBecomeTextsOncePerDocument) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  empdf::PDFPaintClient paint(pdf.document(), pdf.renderer(), nullptr);
  const std::string url = pdf.document().errorURL();
  // The rows run in order on one document, and the last is silent only because the fifth has
  // already reported the same three values. Among the rows of kind 0, {0, 3, 0} gives a message
  // (M_) and a change in either value an error (E_); kind 1 gives no text.
  const struct {
    int kind, value1, value2;
    std::string text;  // empty: none
  } rows[] = {
      {0, 3, 0, "M_PDF_MK_RENDERING_EVENT " + url + " 0, 3, 0"},
      {0, 3, 1, "E_PDF_MK_RENDERING_EVENT " + url + " 0, 3, 1"},
      {2, 0, 0, "E_PDF_MK_RENDERING_EVENT " + url + " 2, 0, 0"},
      {0, 0, 0, "E_PDF_MK_RENDERING_EVENT " + url + " 0, 0, 0"},
      {2, 7, 1, "E_PDF_MK_RENDERING_EVENT " + url + " 2, 7, 1"},
      {1, 5, 5, ""},
      {2, 7, 1, ""},  // reported already
  };
  for (const auto& row : rows) {
    // Empties the list, so that each row sees only its own text.
    client.takeTexts();
    paint.HandleDisplayEvent(row.kind, row.value1, row.value2);
    const std::vector<std::string> texts = client.takeTexts();
    if (row.text.empty()) {
      EXPECT_TRUE(texts.empty()) << row.kind << row.value1 << row.value2;
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], row.text);
    }
  }
}

// A render context that cannot draw: every top group is refused.
class RefusingRenderContext final : public gpu::gpuRenderContext {
 public:
  // Agrees with the size of the memory surface that GpuSurface makes, since the fallback covers
  // the whole frame buffer.
  void GetOutputSize(std::int32_t& width, std::int32_t& height) override {
    width = 100;
    height = 50;
  }
  void SetActiveRegion(const mvk::int_rectangle&) override {}
  morvane::imaging_model::TransparencyGroup* MakeTopGroup(
      mvk::transient_heap&, morvane::MorvaneContext&, const morvane::imaging_model::PaintArea&,
      morvane::color::ColorSpaceRef, morvane::imaging_model::TransparencyBackdrop&) override {
    // Counted before the throw, so a test can tell a refused attempt from one that was not made.
    ++groupsAsked;
    // This exception is what sends the paint to the CPU, and its text appears as the reason in the
    // client's message.
    throw gpu::GLES2UnimplementedException("knockout group");
  }
  void CompositeQueue(bool) override { ++composites; }
  gpu::gpuTexture* MakeBGRATexture(std::int32_t width, std::int32_t height,
                                   const std::uint8_t* pixels, std::size_t) override {
    textureSizes.push_back({width, height});
    // Reads the first pixel only, so the stride does not matter; the buffer must hold at least one
    // pixel.
    texturePixel = {pixels[2], pixels[1], pixels[0]};  // B, G, R of pixel (0, 0)
    // The context keeps no pointer to the texture it returns.
    return new gpu::gpuTexture;
  }
  void BlitBackdrop(gpu::gpuTexture&, const mvk::int_rectangle& where, bool) override {
    blits.push_back(where);
  }
  bool NightMode() override { return false; }
  void ClearAlphaToOne() override { ++alphaClears; }

  int groupsAsked = 0;
  int composites = 0;
  int alphaClears = 0;
  std::vector<std::vector<int>> textureSizes;
  std::vector<int> texturePixel;
  std::vector<mvk::int_rectangle> blits;
};

// Stands in for a window on the GPU: it hands out the refusing context and counts what the
// renderer does with it. It has no pixels of its own, so the CPU can only draw through the
// compatible memory surface.
class GpuSurface final : public nqdoc::Surface {
 public:
  // The layout concerns the memory surface made for the CPU pass; this surface itself reports BGRA
  // whatever is passed.
  explicit GpuSurface(std::int32_t compatibleLayout) : compatibleLayout_(compatibleLayout) {}
  std::int32_t getSurfaceKind() override { return nqdoc::kSurfaceGpu; }
  std::int32_t getPixelLayout() override { return nqdoc::kPixelLayoutBGRA; }
  const std::uint8_t* getToneTable(std::int32_t) override { return nullptr; }
  void* getGroupAttachment(std::int32_t) override { return nullptr; }
  std::int32_t getDitherMode(std::int32_t) override { return 0; }
  std::uint8_t* checkOut(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::size_t*) override {
    ++checkOuts;
    // Null means no pixels to write to. The same null is expected back in checkIn.
    return nullptr;
  }
  void checkIn(std::uint8_t* pixels) override { checkIns.push_back(pixels); }
  gpu::gpuRenderContext* acquireGpuRenderContext() override {
    ++acquired;
    // The context is a member, so it lives as long as the surface, and releasing it is only
    // counted.
    return &context;
  }
  void releaseGpuRenderContext(gpu::gpuRenderContext*) override { ++released; }
  nqdoc::Surface* createCompatibleSurface(std::int32_t kind, bool overlayOnly) override {
    compatibleAsked.push_back({kind, overlayOnly});
    // release() gives up the unique pointer, so the caller becomes the owner. The kind asked for
    // is recorded but does not change what is made.
    return MemorySurface::make(100, 50, compatibleLayout_).release();
  }

  RefusingRenderContext context;
  int checkOuts = 0, acquired = 0, released = 0;
  std::vector<std::uint8_t*> checkIns;
  std::vector<std::pair<int, bool>> compatibleAsked;

 private:
  std::int32_t compatibleLayout_;
};

TEST(RendererPaint, TheGpuFallsBackToTheCpuPageByPage) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", ""},
                            {"/MediaBox [0 0 100 50]", ""},
                            {"/MediaBox [0 0 100 50]", kSquare}}),
                client);
  ASSERT_TRUE(pdf.ok());
  GpuSurface surface(nqdoc::kPixelLayoutBGRA);
  // The last of three pages is painted, so its index, 2, differs from the number in the text,
  // which counts from 1.
  EXPECT_FALSE(PaintAll(pdf, surface, 1, 100, 50, 2));
  ASSERT_EQ(client.texts().size(), 1u);
  EXPECT_EQ(client.texts()[0],
            "CPU fallback triggered for page 3 (page fallback) due to - knockout group.");
  // The fallback is remembered per page and per layer: the overlay of this page and the content of
  // the others may still try the GPU.
  EXPECT_FALSE(pdf.document().renderingRecords().mayUseGpu(pdf.page(2), empdf::kGpuPageLayer));
  EXPECT_TRUE(pdf.document().renderingRecords().mayUseGpu(pdf.page(2), empdf::kGpuOverlayLayer));
  EXPECT_TRUE(pdf.document().renderingRecords().mayUseGpu(pdf.page(0), empdf::kGpuPageLayer));
  // The CPU pass went into a memory surface of the frame buffer's size,
  // uploaded as one texture and drawn over the frame buffer.
  ASSERT_EQ(surface.compatibleAsked.size(), 1u);
  EXPECT_EQ(surface.compatibleAsked[0], (std::pair<int, bool>{0, false}));
  EXPECT_EQ(surface.context.textureSizes, (std::vector<std::vector<int>>{{100, 50}}));
  // The corner pixel lies outside the red square, so white shows that the CPU pass laid down the
  // paper.
  EXPECT_EQ(surface.context.texturePixel, (std::vector<int>{255, 255, 255}));
  ASSERT_EQ(surface.context.blits.size(), 1u);
  EXPECT_EQ(surface.context.blits[0], (mvk::int_rectangle{0, 0, 100, 50}));
  // The compatible surface is BGRA and brings its own alpha. The padded layout in the next test
  // needs the extra step.
  EXPECT_EQ(surface.context.alphaClears, 0);
  EXPECT_EQ(surface.checkIns, (std::vector<std::uint8_t*>{nullptr}));
  // Each context taken is given back, also on the path where drawing threw.
  EXPECT_EQ(surface.acquired, surface.released);
  // The page goes straight to the CPU from now on.
  client.takeTexts();
  PaintAll(pdf, surface, 1, 100, 50, 2);
  // Still 1 after two paints: the second did not try the GPU, and so had no fallback to report,
  // yet its result was uploaded and drawn like the first.
  EXPECT_EQ(surface.context.groupsAsked, 1);
  EXPECT_TRUE(client.texts().empty());
  EXPECT_EQ(surface.context.blits.size(), 2u);
}

TEST(RendererPaint, AnOverlayFallbackOnAPaddedSurfaceSetsTheAlpha) {
  HostClient client;
  OpenedPdf pdf(PageWithAnnotations({"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"}),
                client);
  ASSERT_TRUE(pdf.ok());
  GpuSurface surface(0x202);
  // True although the GPU refused: the answer comes from the CPU pass that replaced it.
  EXPECT_TRUE(PaintAll(pdf, surface, 2));
  // The second value asks for a surface for the overlay alone, since the page content is not part
  // of this paint.
  EXPECT_EQ(surface.compatibleAsked[0], (std::pair<int, bool>{0, true}));
  EXPECT_EQ(surface.context.alphaClears, 1);
  ASSERT_EQ(client.texts().size(), 1u);
  // The text says page fallback for the overlay layer as well.
  EXPECT_NE(client.texts()[0].find("(page fallback)"), std::string::npos);
}

// Half gray on a surface dithered to black and white should turn about half of the 36 pixels
// white.
TEST(RendererPaint, GraySurfacesAreTonedAndDithered) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 6 6]", "0.5 g 0 0 6 6 re f"}}), client);
  ASSERT_TRUE(pdf.ok());
  auto surface = MemorySurface::make(6, 6, nqdoc::kPixelLayoutGray);
  surface->setDitherMode(1);
  pdf.renderer().paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                 nqdoc::makeDevicePoint(6, 6), pdf.page(0), {0, 0, 6, 6, 0},
                                 nqdoc::Matrix{}, 1);
  // The flat index relies on one byte per pixel and rows of 6 bytes without padding.
  for (int i = 0; i < 36; ++i) EXPECT_TRUE(surface->data()[i] == 0 || surface->data()[i] == 255);
  const int white = static_cast<int>(std::count(surface->data(), surface->data() + 36, 255));
  // Half of 36 is 18, and the range of 15 to 21 leaves three pixels either way, so the test does
  // not depend on the exact dither pattern.
  EXPECT_GE(white, 15);
  EXPECT_LE(white, 21);
}

}  // namespace
}  // namespace nqhost
