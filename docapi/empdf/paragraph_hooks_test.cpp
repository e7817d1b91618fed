#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"

namespace empdf {
namespace {

using morvane::pdf::store::testing::BuildPdfFile;
using morvane::pdf::store::testing::StreamObject;
using testing::DocumentPointer;
using testing::RecordingClient;

// Two paragraphs of three lines and one turned by 90 degrees on page 1;
// page 2 shows text without a font.
std::string ParagraphsPdf() {
  const std::string first =
      "BT /F1 10 Tf 12 TL 50 700 Td (First paragraph, its first line) Tj T* (and its second "
      "line of text) Tj T* (and its third line.) Tj ET "
      "BT /F1 10 Tf 12 TL 50 500 Td (Second paragraph, first line) Tj T* (second line of the "
      "second) Tj T* (third line of the second.) Tj ET "
      "BT /F1 10 Tf 0 1 -1 0 400 100 Tm (Turned text) Tj ET";
  return BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, StreamObject("", first)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>"},
      {7, StreamObject("", "BT 50 700 Td (no font) Tj ET")},
  });
}

struct ParagraphHooksFixture {
  ParagraphHooksFixture() {
    morvane::pdf::render::InstallDocumentFonts();
    client.bytes = ParagraphsPdf();
    document = testing::OpenDocument(client, "file:///paragraphs.pdf");
    renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    std::shared_ptr<mvk::pdf::document>* engine = document->getEngineDocument();
    const auto& map = morvane::pdf::document::GetPageMap((*engine)->caches(), (*engine)->store());
    page1 = map.GetPageIDForIndex(0);
    page2 = map.GetPageIDForIndex(1);
  }
  ~ParagraphHooksFixture() { renderer->release(); }
  RecordingClient client;
  DocumentPointer document;
  PDFRenderer* renderer;
  morvane::pdf::document::PageID page1, page2;
};

TEST(ParagraphHooks, SameParagraphAndTheEditableBoxes) {
  ParagraphHooksFixture f;
  PDFRenderer& r = *f.renderer;
  EXPECT_TRUE(r.doPointsBelongToSameParagraph(f.page1, 60, 703, 120, 680, 0));
  EXPECT_FALSE(r.doPointsBelongToSameParagraph(f.page1, 60, 703, 60, 503, 0))
      << "two paragraphs";
  EXPECT_FALSE(r.doPointsBelongToSameParagraph(f.page1, 60, 703, 300, 300, 0)) << "one misses";
  EXPECT_FALSE(r.doPointsBelongToSameParagraph(f.page1, 300, 300, 301, 301, 0)) << "both miss";

  const std::vector<morvane::Rectangle> upright = r.computeParagraphBboxCoords(f.page1, 0);
  ASSERT_EQ(upright.size(), 2u);
  EXPECT_NEAR(upright[0].x, 50, 1e-9);
  EXPECT_GT(upright[0].y, upright[1].y) << "read from the top";
  // The turned paragraph, found at 90 and 450 degrees, not at 89.
  for (double angle : {90.0, 450.0}) {
    const std::vector<morvane::Rectangle> turned = r.computeParagraphBboxCoords(f.page1, angle);
    ASSERT_EQ(turned.size(), 1u) << angle;
    EXPECT_LT(turned[0].x, 400);
    EXPECT_NEAR(turned[0].y, 100, 1e-9);
    EXPECT_TRUE(r.doPointsBelongToSameParagraph(f.page1, 397, 110, 397, 150, angle)) << angle;
  }
  EXPECT_TRUE(r.computeParagraphBboxCoords(f.page1, 89).empty());
  EXPECT_FALSE(r.doPointsBelongToSameParagraph(f.page1, 397, 110, 397, 150, 89));
  EXPECT_TRUE(RecordingClient::errorTexts(*f.document).empty());
}

TEST(ParagraphHooks, TheTappedParagraphOfTheInferredStructure) {
  ParagraphHooksFixture f;
  double x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  ASSERT_TRUE(f.renderer->hitTestForParagraph(f.page1, x0, x1, y0, y1, 60, 690));
  EXPECT_NEAR(x0, 50, 0.5);
  EXPECT_GT(x1, 150);
  EXPECT_LT(y0, 680);
  EXPECT_GT(y1, 705);
  EXPECT_LT(y1, 720);
  double m = 7;
  EXPECT_FALSE(f.renderer->hitTestForParagraph(f.page1, m, m, m, m, 300, 300));
  EXPECT_EQ(m, 7) << "a miss leaves the outputs alone";
}

TEST(ParagraphHooks, FailuresAreReportedAndAnswerNothing) {
  ParagraphHooksFixture f;
  EXPECT_FALSE(f.renderer->doPointsBelongToSameParagraph(f.page2, 60, 703, 60, 703, 0));
  EXPECT_TRUE(f.renderer->computeParagraphBboxCoords(f.page2, 0).empty());
  const std::vector<std::string> errors = RecordingClient::errorTexts(*f.document);
  EXPECT_EQ(errors,
            (std::vector<std::string>{
                "E_PDF_MK_DOC_EXCEPTION file:///paragraphs.pdf "
                "PDFRenderer::doPointsBelongToSameParagraph mvk::corrupt_data",
                "E_PDF_MK_DOC_EXCEPTION file:///paragraphs.pdf "
                "PDFRenderer::computeParagraphBboxCoords mvk::corrupt_data"}));
}

}  // namespace
}  // namespace empdf
