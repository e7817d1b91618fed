// Pages drawn through the render consumer over white, against mutool and
// pdftoppm at 72 and 150 dpi (scripts/render-peers.py decides): fills by
// both rules, strokes (caps, joins, dashes, a filled and stroked path at
// one alpha), nested forms with a Matrix drawn inside their BBox, form
// groups clipped to their BBox under constant alpha and Multiply, constant
// alpha, the separable blend modes, Alpha and Luminosity soft masks with
// BC and TR, optional content on and off, ten thousand clips and q in one
// level, dashes of no length (on lines and curves) and dashes that end on
// pixel boundaries, forms whose box has no area, a form painted inside a
// text object, a form that leaves a clip pending (also one whose box has no
// area: the dark bar it clips away counted against both peers).
// Skipped when a peer or Python is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_drawing_support.h"
#include "engine/render/testing/peer_pages.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace {

using Objects = std::map<std::int32_t, std::string>;
using store::testing::StreamObject;
using testing::FormObject;

Objects PeerPage(const std::string& content, const std::string& resources = "<< >>",
                 Objects more = {}, const std::string& catalog = "") {
  return testing::OnePage(content, resources, std::move(more), "[0 0 100 100]", catalog);
}

const std::string kStar = "50 90 m 73.5 17.6 l 11.9 62.4 l 88.1 62.4 l 26.5 17.6 l h ";
const std::string kBlob = "10 10 m 40 70 60 -10 90 40 c 60 95 l 5 60 30 50 10 10 c h ";

std::string BlendPage() {
  // Opaque bands of backdrop colours, then one band a mode across them.
  std::string content =
      "0.9 0.2 0.1 rg 0 0 34 100 re f 0.2 0.8 0.3 rg 33 0 34 100 re f "
      "0.3 0.3 0.9 rg 66 0 34 100 re f 0.5 g 0 0 100 8 re f ";
  for (int i = 0; i < 11; ++i)
    content += "/B" + std::to_string(i) + " gs 0.8 0.6 0.2 rg 4 " + std::to_string(10 + 8 * i) +
               " 92 7 re f ";
  return content;
}

std::string BlendResources() {
  const char* modes[] = {"Multiply",   "Screen",    "Overlay",    "Darken",
                         "Lighten",    "ColorDodge", "ColorBurn", "HardLight",
                         "SoftLight",  "Difference", "Exclusion"};
  std::string gs;
  for (int i = 0; i < 11; ++i)
    gs += "/B" + std::to_string(i) + " << /BM /" + modes[i] + " >> ";
  return "<< /ExtGState << " + gs + ">> >>";
}

Objects SoftMaskPage(const std::string& mask, const std::string& group_content,
                     const std::string& group_entries) {
  return PeerPage("0.9 0.9 0.2 rg 0 0 100 100 re f /M gs 0.1 0.2 0.7 rg 5 5 90 90 re f",
                  "<< /ExtGState << /M << /SMask << /G 6 0 R " + mask + " >> >> >> >>",
                  {{6, FormObject("/BBox [0 0 100 100] " + group_entries, group_content)}});
}

Objects OptionalContentPage(const char* state) {
  return PeerPage("0 g 10 10 30 30 re f /OC /L BDC 0.8 0 0 rg 30 30 60 60 re f EMC",
                  "<< /Properties << /L 5 0 R >> >>", {{5, "<< /Type /OCG /Name (L) >>"}},
                  std::string("/OCProperties << /OCGs [5 0 R] /D << ") + state + " >> >>");
}

// Ten thousand clips, or q, or q each with a clip (every hundredth no
// rectangle), in one level before a fill.
std::string ManyLevels(const std::string& each, const std::string& hundredth,
                       const std::string& fill) {
  std::string content;
  for (int i = 0; i < 10000; ++i) content += i % 100 ? each : hundredth;
  return content + fill;
}

const std::pair<const char*, Objects> kPeerFixtures[] = {
    {"clips-many",
     PeerPage(ManyLevels("5 5 90 90 re W n ", "5 5 90 90 re W n ", "0 0 1 rg 0 0 100 100 re f"))},
    {"saves-many", PeerPage(ManyLevels("q ", "q ", "0 1 0 rg 10 10 80 80 re f"))},
    {"saves-with-clips-many",
     PeerPage(ManyLevels("q 5 5 90 90 re W n ", "q 5 5 m 95 5 l 50 98 l h W n ",
                         "1 0 0 rg 0 0 100 100 re f"))},
    // Dashes of no length with butt caps draw nothing; dashes of 2.4 end
    // on pixel boundaries at 150 dpi.
    {"dashes-zero-length", PeerPage("0 0 1 RG 3 w [0 4] 0 d 10 10 m 90 10 l 90 90 l 10 60 l S")},
    // The same along curves and round joins, two zero dashes a period.
    {"dashes-zero-length-curves",
     PeerPage("0 0 1 RG 2 w 1 j [0 4] 0 d 10 70 m 30 95 60 60 90 90 c S 0 j [0 3 0 5] 1 d "
              "10 20 m 10 50 50 0 90 40 c 90 10 l S")},
    // Forms whose box has no area draw nothing, at whole and fractional
    // positions.
    {"form-empty-box",
     PeerPage("0.9 g 0 0 100 100 re f q 1 0 0 1 10.5 10.5 cm /Z Do Q q 0.7 0.2 0.3 0.8 40.25 40.5 "
              "cm /Z Do Q /Z Do",
              "<< /XObject << /Z 5 0 R >> >>",
              {{5, FormObject("/BBox [0 0 0 0]", "0 0 1 rg -50 -50 200 200 re f")}})},
    // Nor does anything inside them: a form with a box of its own (a black
    // bar, white text), an image and a shading.
    {"form-empty-box-nested",
     PeerPage("0.9 g 0 0 100 100 re f q 1 0 0 1 10 20 cm /Z Do Q", "<< /XObject << /Z 5 0 R >> >>",
              {{5, FormObject("/BBox [0 0 0 0] /Resources << "
                              "/XObject << /Bar 6 0 R /Im 7 0 R >> /Shading << /Sh 8 0 R >> >>",
                              "/Bar Do q 60 0 0 30 10 40 cm /Im Do Q /Sh sh")},
               {6, FormObject("/BBox [0 0 80 24] /Resources "
                              "<< /Font << /F 9 0 R >> >>",
                              "0 g 0 0 80 24 re f 1 g BT /F 16 Tf 4 6 Td (Hidden) Tj ET")},
               {7, StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                std::string("\x00\xff\xff\x00", 4))},
               {8,
                "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 80 0] /Function "
                "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
               {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}})},
    // A form painted inside a text object, as some producers write it:
    // drawn, as both peers draw it, and the text after it still shown.
    {"form-in-text-object",
     PeerPage("0.9 g 0 0 100 100 re f 0 g BT /F 14 Tf 1 0 0 1 10 70 Tm /Bar Do (Kept) Tj ET",
              "<< /XObject << /Bar 6 0 R >> /Font << /F 9 0 R >> >>",
              {{6, FormObject("/BBox [0 0 80 24] /Matrix [1 0 0 1 "
                              "5 5]",
                              "0 0 0.6 rg 0 0 80 24 re f")},
               {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}})},
    // A form whose content ends with a W and no path painted after it: the
    // clip stays pending past the Do and its Q, and clips by the page's
    // next path (the red square); what follows is drawn inside the square
    // until the page's Q that ends the level, and the band after it whole.
    {"form-pending-clip",
     PeerPage(
         "0.9 g 0 0 100 100 re f q /W Do Q q 1 0 0 rg 30 30 40 40 re f 0 0.6 0 rg "
         "0 0 100 50 re f Q 0 0 1 rg 0 80 100 20 re f",
         "<< /XObject << /W 5 0 R >> >>",
         {{5, FormObject("/BBox [0 0 100 100]", "0 0 1 rg 5 5 20 20 re f 40 40 10 10 re W")}})},
    {"dashes-ending-on-pixels",
     PeerPage("0 0 1 RG 4 w [2.4 2.4] 0 d 0 50 m 100 50 l S [4.8 2.4] 0 d 0 20 m 100 20 l S")},
    // The star's middle and the blob's loop are wound twice.
    {"fills-nonzero", PeerPage("0.9 0.3 0.1 rg " + kBlob + "f 0.2 0.4 0.8 rg " + kStar + "f")},
    {"fills-evenodd", PeerPage("0.9 0.3 0.1 rg " + kBlob + "f* 0.2 0.4 0.8 rg " + kStar + "f*")},
    {"nested-forms",
     PeerPage("0.9 g 0 0 100 100 re f q 1 0 0 1 10 5 cm /F1 Do Q /F1 Do",
              "<< /XObject << /F1 5 0 R >> >>",
              {{5, FormObject("/BBox [0 0 60 60] "
                              "/Matrix [0.8 0 0 0.8 20 30] "
                              "/Resources << /XObject << /F2 6 0 R >> >>",
                              "0.2 0.5 0.2 rg 2 2 56 56 re f /F2 Do")},
               {6, FormObject("/BBox [0 0 20 20] "
                              "/Matrix [0.866 0.5 -0.5 0.866 30 10]",
                              "0.8 0.1 0.1 rg 1 1 18 18 re f 1 g 5 5 10 10 re f")}})},
    // Forms clipped to their BBox; transparency groups composited once at
    // the alpha and blend mode of their Do.
    {"form-groups",
     PeerPage("0.9 0.8 0.2 rg 0 0 100 50 re f /A gs /G Do /M gs 1 0 0 1 45 40 cm /G Do",
              "<< /ExtGState << /A << /ca 0.5 >> /M << /BM /Multiply /ca 1 >> >> "
              "/XObject << /G 5 0 R >> >>",
              {{5, FormObject("/BBox [5 5 50 50] "
                              "/Group << /S /Transparency /I true >>",
                              "0.1 0.3 0.8 rg 0 0 40 40 re f 0.8 0.1 0.3 rg 20 20 40 40 re f")}})},
    {"constant-alpha",
     PeerPage("0.1 0.1 0.5 rg 10 10 50 80 re f /A gs 0.9 0.2 0.2 rg 30 20 60 40 re f "
              "/B gs 0 0.8 0 rg 20 50 70 40 re f /C gs 0 0 0 1 k 40 5 20 90 re f",
              "<< /ExtGState << /A << /ca 0.5 >> /B << /ca 0.25 >> /C << /ca 0.75 >> >> >>")},
    {"blend-modes", PeerPage(BlendPage(), BlendResources())},
    {"smask-luminosity",
     SoftMaskPage("/S /Luminosity /BC [0.3] /TR << /FunctionType 2 /Domain [0 1] /C0 [0.1] "
                  "/C1 [1] /N 1 >>",
                  "1 g 20 20 40 60 re f 0.6 g 50 10 40 40 re f",
                  "/Group << /S /Transparency /CS /DeviceGray >>")},
    {"smask-alpha",
     SoftMaskPage(
         "/S /Alpha /TR << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
         "/H gs 0 g 10 10 50 50 re f 0 g 40 40 50 50 re f",
         "/Group << /S /Transparency >> /Resources << /ExtGState << /H << /ca 0.5 >> >> >>")},
    {"strokes",
     PeerPage("0.1 0.3 0.7 RG 6 w 1 J 1 j 10 80 m 40 95 l 70 70 l S [6 3] 0 d 0 J 0 j "
              "10 60 m 50 40 90 70 90 30 c S [] 0 d 2 J 10 M 0.5 w 10 20 m 30 10 l 50 20 l S "
              "/A gs 0.9 0.6 0.1 rg 0.6 0 0 RG 8 w 55 15 35 30 re B",
              "<< /ExtGState << /A << /ca 0.5 /CA 0.5 >> >> >>")},
    {"optional-content-on", OptionalContentPage("/ON [5 0 R]")},
    {"optional-content-off", OptionalContentPage("/OFF [5 0 R]")},
};

TEST(RenderPeers, FixturesAgreeWithMutoolAndPdftoppm) {
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  folivo::testing::TemporaryDirectory temporary;
  // FOLIVO_RENDER_PEERS_DIR keeps the fixtures and our pixels for a look.
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_RENDER_PEERS_DIR");
  testing::DrawPeerFixtures(folder, std::begin(kPeerFixtures), std::end(kPeerFixtures));
  const auto run = testing::CompareWithPeers(*python, folder);
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// A page whose first content stream invokes a form of no area that ends
// its content with a W and paints nothing after it; the next stream fills
// a red bar with text on it, then a dark bar with text. The clip is still
// pending at the red bar's fill, which takes it: the dark bar and its text
// fall outside. form: the form's content; levels: the q ... Q pairs
// around the Do (none: the form's Matrix places it); joined: one content
// stream.
std::string PendingClipPage(const std::string& form, int levels, bool joined) {
  std::string invoke;
  for (int i = 0; i < levels; ++i) invoke += "q ";
  invoke += levels ? "0.27 0 0 0.27 230 700 cm /Xi0 Do" : "/Xi0 Do";
  for (int i = 0; i < levels; ++i) invoke += " Q";
  const std::string bars =
      "1 0 0 rg 50 600 500 40 re f BT /F1 24 Tf 0 g 60 610 Td (Red bar) Tj ET "
      "0.1 g 50 400 500 60 re f BT /F1 24 Tf 1 g 60 420 Td (Dark bar) Tj ET";
  const auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  Objects objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ") +
              (joined ? "4 0 R" : "[4 0 R 5 0 R]") +
              " /Resources << /XObject << /Xi0 6 0 R >> /Font << /F1 7 0 R >> >> >>"},
      {4, stream(joined ? invoke + "\n" + bars : invoke)},
      {5, stream(bars)},
      {6, FormObject(std::string("/BBox [0 0 0 0]") +
                         (levels ? "" : " /Matrix [0.27 0 0 0.27 230 700]"),
                     form)},
      {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  return store::testing::BuildPdfFile(objects);
}

// The dark pixels inside the dark bar (page space 50 400 550 460) of a
// page drawn at 36 dpi.
int DarkBarPixels(const testing::Picture& picture) {
  int dark = 0;
  for (int y = (792 - 460) / 2; y < (792 - 400) / 2 && y < picture.height; ++y)
    for (int x = 50 / 2; x < 550 / 2 && x < picture.width; ++x) {
      const std::vector<int> p = picture.At(x, y);
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) ++dark;
    }
  return dark;
}

TEST(RenderPeers, AClipPendingPastAFormWithoutAreaClipsByTheNextFill) {
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  InstallDocumentFonts();
  const struct {
    const char* form;
    int levels;
    bool joined;
  } cases[] = {
      {"0 0 0 0 re W", 2, false}, {"W", 2, false},         {"q BT ET Q W", 2, false},
      {"W", 1, false},            {"W", 0, false},         {"0 0 0 0 re W", 2, true},
      {"q BT ET Q W", 0, true},   {"q 0 0 0 0 re W Q", 2, false},
  };
  std::printf("%-20s %-6s %-6s %7s %7s %9s\n", "form", "levels", "joined", "folivo", "mutool",
              "pdftoppm");
  for (const auto& c : cases) {
    const std::string pdf = PendingClipPage(c.form, c.levels, c.joined);
    const auto document = testing::OpenPdf(pdf);
    ASSERT_TRUE(document);
    testing::RecordingClient client;
    const int ours = DarkBarPixels(testing::DrawToPicture(*document, 0, 36, client));
    const testing::Picture mutool = testing::DrawWithPeer("mutool", pdf, 36);
    const testing::Picture pdftoppm = testing::DrawWithPeer("pdftoppm", pdf, 36);
    ASSERT_FALSE(mutool.empty() || pdftoppm.empty()) << c.form;
    std::printf("%-20s %-6d %-6s %7d %7d %9d\n", c.form, c.levels, c.joined ? "yes" : "no", ours,
                DarkBarPixels(mutool), DarkBarPixels(pdftoppm));
    EXPECT_EQ(DarkBarPixels(mutool), 0) << c.form;
    EXPECT_EQ(DarkBarPixels(pdftoppm), 0) << c.form;
    EXPECT_EQ(ours, 0) << c.form << " levels " << c.levels << (c.joined ? " joined" : "");
    EXPECT_FALSE(client.error) << c.form << " " << testing::ErrorKind(client.error);
  }
  // The page as a whole, at the fidelity gate's resolution.
  const std::string pdf = PendingClipPage("0 0 0 0 re W", 2, false);
  const auto document = testing::OpenPdf(pdf);
  testing::RecordingClient client;
  const testing::Picture ours = testing::DrawToPicture(*document, 0, 72, client);
  const double psnr = testing::Psnr(ours, testing::DrawWithPeer("mutool", pdf, 72));
  std::printf("the first page at 72 dpi: %.1f dB from mutool's\n", psnr);
  EXPECT_GE(psnr, 30.0);
}

}  // namespace
}  // namespace morvane::pdf::render
