// Form highlights through the renderer: fillable widgets are multiplied
// with their colour over the page, only inside their rectangles, never in
// print mode or under a single comment; hasAnnotationsInRect finds comments
// and fillable widgets of the current page, never the hidden comment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "docapi/nq/utilities.h"
#include "engine/store/store.h"

namespace nqhost {
namespace {

using testing::OpenedPdf;
using testing::PdfOfPages;

// A 100 x 50 page with a red square from (10, 10) to (30, 30), a note
// comment in the lower-left corner and a text widget from (20, 10) to
// (90, 40) over part of the red square (objects 5 and 6).
std::string FormPage(const std::string& widgetEntries = "") {
  return PdfOfPages({{"/MediaBox [0 0 100 50] /Annots [5 0 R 6 0 R]", "1 0 0 rg 10 10 20 20 re f"}},
                    {"<< /Type /Annot /Subtype /Text /Rect [0 0 8 8] /F 4 /Contents (note) >>",
                     "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [20 10 90 40] /F 4 " +
                         widgetEntries + " >>"});
}

const nqdoc::PageInfo kPageInfo{0, 0, 100, 50, 0};

std::vector<int> OverlayPixel(const MemorySurface& s, int x, int y) {
  const std::uint8_t* p = s.data() + y * s.stride() + x * s.pixelBytes();
  return {p[0], p[1], p[2]};
}

std::unique_ptr<MemorySurface> PaintFormPage(OpenedPdf& pdf, std::int32_t flags) {
  auto surface = MemorySurface::make(100, 50);
  pdf.renderer().paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                 nqdoc::makeDevicePoint(100, 50), pdf.page(0), kPageInfo,
                                 nqdoc::Matrix{}, flags);
  return surface;
}

empdf::PDFFieldManager& FieldManagerOf(OpenedPdf& pdf) {
  return *static_cast<empdf::PDFFieldManager*>(pdf.document().getFieldManager());
}

TEST(FormOverlay, FillableWidgetsAreMultipliedWithTheirColour) {
  HostClient client;
  OpenedPdf pdf(FormPage(), client);
  ASSERT_TRUE(pdf.ok());
  // Device y runs down: page y 25 is row 25, page y 15 row 35.
  const auto plain = PaintFormPage(pdf, 3);
  EXPECT_EQ(OverlayPixel(*plain, 60, 25), (std::vector<int>{255, 255, 255}));
  FieldManagerOf(pdf).setFieldHighlightColors(0xDDE4FF, 0xFFD3D9, -1, -1, -1);
  const auto tinted = PaintFormPage(pdf, 3);
  EXPECT_EQ(OverlayPixel(*tinted, 60, 25), (std::vector<int>{0xDD, 0xE4, 0xFF}));  // over white
  EXPECT_EQ(OverlayPixel(*tinted, 25, 35), (std::vector<int>{0xDD, 0, 0}));        // over red: multiplied
  EXPECT_EQ(OverlayPixel(*tinted, 15, 35), (std::vector<int>{255, 0, 0}));         // the square outside it
  EXPECT_EQ(OverlayPixel(*tinted, 95, 25), (std::vector<int>{255, 255, 255}));     // right of it
  EXPECT_EQ(OverlayPixel(*tinted, 60, 5), (std::vector<int>{255, 255, 255}));      // above it
  // The overlay alone answers true for the highlight.
  EXPECT_TRUE(pdf.renderer().paintWithMatrix(MemorySurface::make(100, 50).get(),
                                             nqdoc::makeDevicePoint(0, 0),
                                             nqdoc::makeDevicePoint(100, 50), pdf.page(0),
                                             kPageInfo, nqdoc::Matrix{}, 2));
  // Printing leaves the viewer's highlights out.
  EXPECT_EQ(OverlayPixel(*PaintFormPage(pdf, 3 | nqdoc::kPaintPrinting), 60, 25),
            (std::vector<int>{255, 255, 255}));
}

TEST(FormOverlay, RequiredAndReadOnlyWidgets) {
  HostClient client;
  OpenedPdf required(FormPage("/Ff 2"), client);
  ASSERT_TRUE(required.ok());
  FieldManagerOf(required).setFieldHighlightColors(0xDDE4FF, 0xFFD3D9, -1, -1, -1);
  EXPECT_EQ(OverlayPixel(*PaintFormPage(required, 3), 60, 25), (std::vector<int>{0xFF, 0xD3, 0xD9}));
  HostClient other;
  OpenedPdf readOnly(FormPage("/Ff 1"), other);
  ASSERT_TRUE(readOnly.ok());
  FieldManagerOf(readOnly).setFieldHighlightColors(0xDDE4FF, 0xFFD3D9, -1, -1, -1);
  EXPECT_EQ(OverlayPixel(*PaintFormPage(readOnly, 3), 60, 25), (std::vector<int>{255, 255, 255}));
}

TEST(FormOverlay, AnnotationsInARectangleSkipTheHiddenComment) {
  HostClient client;
  OpenedPdf pdf(FormPage(), client);
  ASSERT_TRUE(pdf.ok());
  empdf::PDFRenderer& renderer = pdf.renderer();
  EXPECT_TRUE(renderer.hasAnnotationsInRect({2, 2, 5, 5}));      // the comment
  EXPECT_TRUE(renderer.hasAnnotationsInRect({50, 20, 60, 30}));  // the widget
  EXPECT_FALSE(renderer.hasAnnotationsInRect({92, 42, 99, 49}));
  const auto comment = empdf::PDFCommentFactory::newComment(
      &pdf.document(), pdf.document().store()->GetObject({5, 0}).AsDictionary(), pdf.page(0));
  ASSERT_TRUE(comment);
  ASSERT_TRUE(pdf.document().hideComment(comment.get()));
  EXPECT_FALSE(renderer.hasAnnotationsInRect({2, 2, 5, 5}));
  pdf.document().unhideComment(comment.get());
  EXPECT_TRUE(renderer.hasAnnotationsInRect({2, 2, 5, 5}));
}

}  // namespace
}  // namespace nqhost
