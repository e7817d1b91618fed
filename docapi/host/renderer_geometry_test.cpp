// The renderer's page geometry and modes: rotation matrices, single
// precision box coordinates, the unscaled matrix, the fit of complex
// pages, getAllPagesData with a page whose box cannot be read, reflow mode
// switches and the reflowed page height.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "docapi/nq/location.h"

namespace nqhost {
namespace {

using testing::OpenedPdf;
using testing::PdfOfPages;

// EXPECT_DOUBLE_EQ allows a few units in the last place and treats 0 and -0 as equal, so a
// rotation that yields -0 still passes. The checks are not fatal: all six coefficients are
// reported, at lines in this helper, which is why a caller that loops over rows adds a
// SCOPED_TRACE.
void ExpectMatrix(const nqdoc::Matrix& m, const nqdoc::Matrix& expected) {
  EXPECT_DOUBLE_EQ(m.a, expected.a);
  EXPECT_DOUBLE_EQ(m.b, expected.b);
  EXPECT_DOUBLE_EQ(m.c, expected.c);
  EXPECT_DOUBLE_EQ(m.d, expected.d);
  EXPECT_DOUBLE_EQ(m.e, expected.e);
  EXPECT_DOUBLE_EQ(m.f, expected.f);
}

// Each quarter turn brings another corner of the box (10, 20, 612, 792) to the origin. With x' =
// a*x + c*y + e and y' = b*x + d*y + f, rotation 0 sends (10, 792) to (0, 0), 90 sends (10, 20),
// 180 sends (612, 20) and 270 sends (612, 792).
TEST(RendererGeometry, RotationMatrices) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 612 792]", ""}}), client);
  ASSERT_TRUE(pdf.ok());
  const struct {
    std::int32_t rotation;
    nqdoc::Matrix matrix;
    // The rotation that was really applied. It differs from the request only in the last row: 45
    // is no quarter turn, so the matrix is that of rotation 0 and 0 is reported.
    std::int32_t inForce;
  } rows[] = {
      {0, {1, 0, 0, -1, -10, 792}, 0},    {90, {0, 1, 1, 0, -20, -10}, 90},
      {180, {-1, 0, 0, 1, 612, -20}, 180}, {270, {0, -1, -1, 0, 792, 612}, 270},
      {45, {1, 0, 0, -1, -10, 792}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rotation);
    // No row expects -1, so a call that left the out parameter unwritten would fail the comparison
    // below.
    std::int32_t inForce = -1;
    ExpectMatrix(pdf.renderer().rotationMatrix(pdf.page(0), {10, 20, 612, 792, row.rotation},
                                               inForce),
                 row.matrix);
    EXPECT_EQ(inForce, row.inForce);
  }
  // A quarter turn of (0, 0, 612, 792): the bottom-left corner goes to the
  // top-left, (612, 792) to (792, 612).
  std::int32_t r = 0;
  const nqdoc::Matrix m = pdf.renderer().rotationMatrix(pdf.page(0), {0, 0, 612, 792, 90}, r);
  // Exact equality is fine here: all factors are whole numbers, which a double holds exactly. The
  // sum is 0 * 612 + 1 * 792 + 0.
  EXPECT_EQ(m.a * 612 + m.c * 792 + m.e, 792);
  EXPECT_EQ(m.b * 612 + m.d * 792 + m.f, 612);
  // Box coordinates enter in single precision.
  const nqdoc::Matrix tenth =
      pdf.renderer().rotationMatrix(pdf.page(0), {0.1, 0, 100, 0.1, 0}, r);
  // 0.1 has no exact binary form, so rounding it to float and widening it again gives a slightly
  // different double. Comparing with the widened 0.1f pins that rounding.
  EXPECT_EQ(tenth.e, -static_cast<double>(0.1f));
  EXPECT_EQ(tenth.f, static_cast<double>(0.1f));
  // Without this check the two above would not show that the values differ from the plain double.
  EXPECT_NE(tenth.f, 0.1);
}

// The three matrices are chosen so that their order shows. The rotation of the 200 x 100 box is
// {0, 1, 1, 0, 0, 0}; the paint matrix moves it by (1, 1); the renderer's matrix doubles that and
// adds (5, 7), giving 2 + 5 = 7 and 2 + 7 = 9. With the last two swapped the translation would be
// (6, 8).
TEST(RendererGeometry, PageMatrixAndTheUnscaledMatrix) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 200 100]", ""}}), client);
  ASSERT_TRUE(pdf.ok());
  pdf.renderer().setMatrix({2, 0, 0, 2, 5, 7});
  nqdoc::Matrix unscaled;
  const nqdoc::Matrix m = pdf.renderer().pageMatrix(pdf.page(0), {0, 0, 200, 100, 90},
                                                    {1, 0, 0, 1, 1, 1}, &unscaled);
  // Rotation, then the paint matrix, then the renderer's matrix.
  ExpectMatrix(m, {0, 2, 2, 0, 7, 9});
  // This one keeps the factor of 2 but has neither translation, and its b is -2 where the page
  // matrix has 2.
  ExpectMatrix(unscaled, {0, -2, 2, 0, 0, 0});
}

TEST(RendererGeometry, AComplexPageFitsTheViewport) {
  HostClient client;
  // Content bounds of 98 x 198 on a 300 x 300 page.
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 300 300]", "0 0 0 rg 0 0 98 198 re f"}}), client);
  ASSERT_TRUE(pdf.ok());
  // The bounds are those of the filled rectangle, not of the 300 x 300 media box, so the fit below
  // depends on the content.
  const morvane::Rectangle bounds = pdf.renderer().getPageContentBounds(pdf.page(0));
  EXPECT_EQ(bounds, (morvane::Rectangle{0, 0, 98, 198}));
  // sy = 500 / 200 = 2.5 < sx = 5: fitted to the height, centred across.
  const nqdoc::Matrix k = pdf.renderer().getComplexPageMatrix(pdf.page(0), {0, 0, 300, 300, 0});
  // The fit adds one unit of margin on each side, so 98 x 198 counts as 100 x 200. In coordinates
  // that run down the page the content starts at 300 - 198 = 102, and 2.5 * 102 + 2.5 * (1 - 102)
  // = 2.5, the margin at the top. Across, it runs from 127.5 to 372.5, which leaves 127.5 on both
  // sides.
  ExpectMatrix(k, {2.5, 0, 0, 2.5, (500 - 100 * 2.5) / 2 + 2.5, 2.5 * (1 - 102)});
}

TEST(RendererGeometry, AComplexPageIsShownFittedInReflowMode) {
  HostClient client;
  // All picture: the page's structure is one figure, too complex to flow.
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 300 300] /Resources << /XObject << /Im1 5 0 R >> >>",
                             "q 300 0 0 300 0 0 cm /Im1 Do Q"}},
                           {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                            "/DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"}),
                client);
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdf.renderer().setReflowMode(1), 1);
  // Fitted into the 500 x 500 viewport with a margin of one unit.
  const double s = 500.0 / 302;
  // The last argument may be null when the unscaled matrix is not wanted.
  const nqdoc::Matrix m = pdf.renderer().pageMatrix(pdf.page(0), {0, 0, 300, 300, 0}, {}, nullptr);
  // Here y is flipped as well: the page's top edge, 300, lands at s and its bottom edge, 0, at 301
  // * s, which is one scaled unit short of 500.
  ExpectMatrix(m, {s, 0, 0, -s, s, 301 * s});
  const nqdoc::ReflowPageHeight height =
      pdf.renderer().getReflowPageHeight({pdf.page(0), 2, 600});
  EXPECT_TRUE(height.complexPage);
  EXPECT_GT(height.height, 0);
}

TEST(RendererGeometry, ATextPageIsReflowed) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> >>",
                             "BT /F1 10 Tf 20 250 Td (Words to flow) Tj ET"}},
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
                client);
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdf.renderer().setReflowMode(1), 1);
  const nqdoc::ReflowPageHeight height =
      pdf.renderer().getReflowPageHeight({pdf.page(0), 2, 600});
  EXPECT_FALSE(height.complexPage);
  // One line of 10-point text and the paragraph's gap, 16.5 deep, at
  // scale 2.
  EXPECT_NEAR(height.height, 33, 1e-9);
  // Drawn unscaled and unrotated: the page matrix is the rotation alone.
  const nqdoc::Matrix m = pdf.renderer().pageMatrix(pdf.page(0), {0, 0, 300, 300, 0}, {}, nullptr);
  // The same call gave a fitted matrix for the picture page, so reflow mode alone does not decide
  // the scaling; the page must also be too complex to flow.
  ExpectMatrix(m, {1, 0, 0, -1, 0, 300});
}

TEST(RendererGeometry, AllPagesData) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 612 792]", ""},
                            {"/MediaBox [10 20 210 120] /Rotate 90", ""},
                            {"/MediaBox (not a box)", ""},
                            {"/MediaBox [300 400 0 0] /Rotate -90", ""}}),
                client);
  ASSERT_TRUE(pdf.ok());
  // The entry already present shows that sizes are appended after what the vector holds, not
  // written over it.
  std::vector<empdf::PageSize> sizes{{1, 1}};
  std::vector<empdf::PageRecord> records;
  pdf.renderer().getAllPagesData(4, sizes, records);
  // Sizes are as displayed: the 200 x 100 box turned by 90 counts as 100 x 200. The page whose box
  // is a string gets 612 x 792.
  EXPECT_EQ(sizes, (std::vector<empdf::PageSize>{{1, 1}, {612, 792}, {100, 200}, {612, 792},
                                                 {400, 300}}));
  // Records keep the box unturned beside its rotation. Corners are put in ascending order, so [300
  // 400 0 0] becomes (0, 0, 300, 400), and -90 is brought into range as 270.
  EXPECT_EQ(records, (std::vector<empdf::PageRecord>{{0, 0, 612, 792, 0},
                                                     {10, 20, 210, 120, 90},
                                                     {0, 0, 612, 792, 0},
                                                     {0, 0, 300, 400, 270}}));
}

TEST(RendererLocations, ALocationAtTheStartOfThePage) {
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 612 792]", ""}, {"/MediaBox [0 0 612 792]", ""}}),
                client);
  ASSERT_TRUE(pdf.ok());
  nqdoc::Location* location = pdf.renderer().getLocationForPage(pdf.page(1));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->getPageID(), pdf.page(1));
  // The caller holds a reference to the location it was given and has to hand it back.
  location->release();
}

// Both callbacks write to one list, so a test can check their order as well as their number.
class ModeClient : public HostClient {
 public:
  void reflowModeChanged(std::int32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void renderingChanged() override { calls.push_back("rendering"); }
  std::vector<std::string> calls;
};

TEST(RendererModes, SetReflowMode) {
  ModeClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 612 792]", ""}}), client);
  ASSERT_TRUE(pdf.ok());
  EXPECT_TRUE(pdf.renderer().supportsReflowMode());
  // An unsupported mode is refused, not reported as an error: the answer is the mode still in
  // force.
  EXPECT_EQ(pdf.renderer().setReflowMode(2), 0);
  EXPECT_EQ(pdf.renderer().setReflowMode(0), 0);
  EXPECT_TRUE(client.calls.empty());
  EXPECT_EQ(pdf.renderer().setReflowMode(1), 1);
  // The mode is announced before the request to draw again, so a client already knows the new mode
  // when it repaints.
  EXPECT_EQ(client.calls, (std::vector<std::string>{"mode 1", "rendering"}));
  EXPECT_EQ(pdf.renderer().setReflowMode(1), 1);
  EXPECT_EQ(pdf.renderer().getReflowMode(), 1);
  // Setting the mode already in force calls nobody, so the count stays at the two calls of the
  // real change.
  EXPECT_EQ(client.calls.size(), 2u);
  pdf.renderer().setPaintOptions(0x10);
  EXPECT_EQ(pdf.renderer().getPaintOptions(), 0x10);
}

}  // namespace
}  // namespace nqhost
