#include "viewer/textedit/pv_pdf_edit_print_geometry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"

namespace folivo {
namespace {

TEST(PDFEditPrintGeometry, ScaleIsTheFirstOperandOfTheCmAfterTheMarker) {
  struct Case {
    const char* content;
    std::optional<double> scale;
  };
  const Case cases[] = {
      {"0 0 0 rg q 0.5 0 0 -0.5 0 792 cm BT ET Q", 0.5},
      {"0 0 0 rg\nq\n0.75 0 0 -0.75 0 792 cm", 0.75},
      // Without "rg q", the "sc q" pattern.
      {"/Cs1 cs 0 0 0 sc q 0.25 0 0 -0.25 0 10 cm", 0.25},
      // The desktop print: the page's flip, the printable area's clip, then
      // the scale of its shrink to fit.
      {"1 0 0 -1 0 842 cm q 18 18 559 783 re W* n q .80010813 0 0 .80010813 18 18 cm", 0.80010813},
      // A cm earlier in the content is not the print's.
      {"2 0 0 2 0 0 cm 0 0 0 rg q 0.5 0 0 -0.5 0 792 cm", 0.5},
      // The marker's next operator must be cm with six numbers.
      {"0 0 0 rg q 0.5 0 0 -0.5 0 cm", std::nullopt},
      {"0 0 0 rg q BT /F1 1 Tf ET 0.5 0 0 1 0 0 cm", std::nullopt},
      {"0 0 0 rg q 0 0 0 1 0 0 cm", std::nullopt},
      {"0 0 0 rg q -0.5 0 0 1 0 0 cm", std::nullopt},
      {"0 0 0 rg q nan 0 0 1 0 0 cm", std::nullopt},
      {"0 0 0 rg q 1e999 0 0 1 0 0 cm", std::nullopt},
      {"0.5 0 0 -0.5 0 792 cm", std::nullopt},
      {"1 0 0 1 0 0 cm 0 0 0 rg q", std::nullopt},
      {"", std::nullopt},
      // "xrg q" is not the fill colour operator.
      {"0 0 0 xrg q 0.5 0 0 1 0 0 cm", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> scale = ReadPDFEditPrintScale(c.content);
    ASSERT_EQ(scale.has_value(), c.scale.has_value()) << c.content;
    if (scale) {
      EXPECT_DOUBLE_EQ(*scale, *c.scale) << c.content;
    }
  }
}

TEST(PDFEditPrintGeometry, ScaleIsMeasuredFromThePrintedPdfThroughOurStore) {
  const std::string pdf = ::folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 60] /Contents 4 0 R >>",
      morvane::pdf::store::testing::StreamObject("", "0 0 0 rg q 0.5 0 0 -0.5 0 60 cm Q"),
  });
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pdf.data());
  const std::optional<double> scale = MeasurePDFEditPrintScale(bytes, pdf.size());
  ASSERT_TRUE(scale);
  EXPECT_DOUBLE_EQ(*scale, 0.5);
  EXPECT_FALSE(MeasurePDFEditPrintScale(bytes, pdf.size() / 3));
  EXPECT_FALSE(MeasurePDFEditPrintScale(nullptr, 0));
  const std::string junk = "%PDF-1.7\nnot a document";
  EXPECT_FALSE(MeasurePDFEditPrintScale(reinterpret_cast<const std::uint8_t*>(junk.data()),
                                        junk.size()));
}

TEST(PDFEditPrintGeometry, AnchorAndTurnFollowThePageRotation) {
  const nq::RealRect box{100, 200, 300, 260};
  struct Case {
    std::int32_t rotation;
    PDFEditPrintMatrix matrix;
  };
  // Scale 0.5: k = 2; paper height 500.
  const Case cases[] = {
      {0, {2, 0, 0, 2, 100, 500 - 260}},
      {90, {0, -2, 2, 0, 100, 500 - 200}},
      {180, {-2, 0, 0, -2, 300, 500 - 200}},
      {270, {0, 2, -2, 0, 300, 500 - 260}},
      {-90, {0, 2, -2, 0, 300, 500 - 260}},
      {450, {0, -2, 2, 0, 100, 500 - 200}},
  };
  for (const Case& c : cases) {
    const std::optional<PDFEditPrintMatrix> m = PDFEditPrintMatrixFor(box, c.rotation, 0.5, 500);
    ASSERT_TRUE(m) << c.rotation;
    EXPECT_EQ(m->a, c.matrix.a) << c.rotation;
    EXPECT_EQ(m->b, c.matrix.b) << c.rotation;
    EXPECT_EQ(m->c, c.matrix.c) << c.rotation;
    EXPECT_EQ(m->d, c.matrix.d) << c.rotation;
    EXPECT_EQ(m->tx, c.matrix.tx) << c.rotation;
    EXPECT_EQ(m->ty, c.matrix.ty) << c.rotation;
  }
  EXPECT_FALSE(PDFEditPrintMatrixFor(box, 45, 0.5, 500));
  EXPECT_FALSE(PDFEditPrintMatrixFor(box, 0, 0, 500));
  EXPECT_FALSE(PDFEditPrintMatrixFor(box, 0, -1, 500));
}

}  // namespace
}  // namespace folivo
