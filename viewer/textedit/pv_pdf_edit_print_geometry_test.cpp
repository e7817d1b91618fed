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

// The desktop print's start: the page flipped to a top-left origin, the
// printable area's clip, then CSS pixels at 0.8 from the 18-point margin.
constexpr char kDesktopPrintStart[] =
    "1 0 0 -1 0 842 cm\nq\n18 18 559.27557 783.30585 re\nW* n\nq\n"
    ".80010813 0 0 .80010813 18 18 cm\n1 1 1 RG 1 1 1 rg\n/G3 gs\n0 0 699 16 re\nf\nQ\nQ\n";

nq::RealPoint Apply(const PDFEditPrintMatrix& m, double x, double y) {
  return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

TEST(PDFEditPrintGeometry, TheFrameFollowsTheTransformationsBeforeTheMarker) {
  const std::optional<PDFEditPrintMatrix> frame = ReadPDFEditPrintFrame(kDesktopPrintStart);
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->a, 0.80010813, 1e-9);
  EXPECT_NEAR(frame->d, -0.80010813, 1e-9);
  EXPECT_NEAR(frame->tx, 18, 1e-9);
  EXPECT_NEAR(frame->ty, 842 - 18, 1e-9);
  // A Q before the marker ends what its q began.
  const std::optional<PDFEditPrintMatrix> restored =
      ReadPDFEditPrintFrame("q 2 0 0 2 0 0 cm Q 0 0 0 rg q 0.5 0 0 0.5 10 20 cm");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->a, 0.5);
  EXPECT_EQ(restored->tx, 10);
  EXPECT_FALSE(ReadPDFEditPrintFrame("1 0 0 -1 0 842 cm q 0 0 0 rg"));
}

TEST(PDFEditPrintGeometry, ADesktopPrintLandsOnTheBoxAtThePageSizeInEveryRotation) {
  const PDFEditPrintMatrix frame = *ReadPDFEditPrintFrame(kDesktopPrintStart);
  const nq::RealRect box{100, 200, 300, 260};
  struct Case {
    std::int32_t rotation;
    nq::RealPoint origin, right, down;
  };
  // Each CSS pixel is half a unit (a page shown at twice its size).
  const Case cases[] = {
      {0, {100, 260}, {1, 0}, {0, -1}},
      {90, {100, 200}, {0, 1}, {1, 0}},
      {180, {300, 200}, {-1, 0}, {0, 1}},
      {270, {300, 260}, {0, -1}, {-1, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<PDFEditPrintMatrix> m = PDFEditPrintPlacement(box, c.rotation, 0.5, frame);
    ASSERT_TRUE(m) << c.rotation;
    // CSS (0, 0), (10, 0) and (0, 10) as the print placed them.
    const nq::RealPoint o = Apply(*m, 18, 824);
    const nq::RealPoint r = Apply(*m, 18 + 10 * 0.80010813, 824);
    const nq::RealPoint d = Apply(*m, 18, 824 - 10 * 0.80010813);
    EXPECT_NEAR(o.x, c.origin.x, 1e-6) << c.rotation;
    EXPECT_NEAR(o.y, c.origin.y, 1e-6) << c.rotation;
    EXPECT_NEAR(r.x - o.x, 5 * c.right.x, 1e-6) << c.rotation;
    EXPECT_NEAR(r.y - o.y, 5 * c.right.y, 1e-6) << c.rotation;
    EXPECT_NEAR(d.x - o.x, 5 * c.down.x, 1e-6) << c.rotation;
    EXPECT_NEAR(d.y - o.y, 5 * c.down.y, 1e-6) << c.rotation;
    // Printed with its 28-pixel top inset, the text below it lands there.
    const std::optional<PDFEditPrintMatrix> inset =
        PDFEditPrintPlacement(box, c.rotation, 0.5, frame, 28);
    ASSERT_TRUE(inset) << c.rotation;
    const nq::RealPoint text = Apply(*inset, 18, 824 - 28 * 0.80010813);
    EXPECT_NEAR(text.x, c.origin.x, 1e-6) << c.rotation;
    EXPECT_NEAR(text.y, c.origin.y, 1e-6) << c.rotation;
  }
  EXPECT_FALSE(PDFEditPrintPlacement(box, 45, 0.5, frame));
  EXPECT_FALSE(PDFEditPrintPlacement(box, 0, 0, frame));
  EXPECT_FALSE(PDFEditPrintPlacement(box, 0, 0.5, PDFEditPrintMatrix{0, 0, 0, 0, 1, 1}));
}

}  // namespace
}  // namespace folivo
