// folivo render: the exit codes as a table, file names that need escaping in
// a file URL, the image's size and pixels against pdftoppm, the bound on
// the surface's size, and encrypted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/host/gles_surface.h"
#include "engine/content/testing/form_chains.h"
#include "engine/fonts/testing/cff_builder.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/gles/egl_context.h"
#include "platform/image/image.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

// One page with the given entries and content.
std::string OnePage(const std::string& pageEntries, const std::string& content) {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
          "\nendstream",
  });
}

// A red square in a 200 x 100 page, from (20, 20) to (60, 60).
const std::string kRedSquare = OnePage("/MediaBox [0 0 200 100]", "1 0 0 rg 20 20 40 40 re f");

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
  std::vector<int> At(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
            static_cast<unsigned char>(pixels[i + 2])};
  }
};

Ppm ReadPpm(const std::filesystem::path& path) {
  Ppm ppm;
  const std::string bytes = folivo::testing::ReadFile(path);
  std::sscanf(bytes.c_str(), "P6 %d %d", &ppm.width, &ppm.height);
  ppm.pixels = folivo::testing::PnmPixels(bytes);
  return ppm;
}

TEST(RenderCommand, ExitCodes) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", kRedSquare);
  const folivo::testing::TemporaryFile garbage(".pdf", "this is no PDF file at all");
  const folivo::testing::TemporaryFile huge(
      ".pdf", OnePage("/MediaBox [0 0 1000000000 1000000000]", "0 0 1 rg 0 0 10 10 re f"));
  const std::string file = pdf.path().string();
  const std::string png = (folder.path() / "out.png").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // a part of what stderr says
  } cases[] = {
      {{"render", file, "-o", png}, kExitOk, ""},
      {{"render", file, "--page", "1", "--dpi", "2400", "-o", png}, kExitOk, ""},
      {{"render", file, "--dpi", "1", "-o", png}, kExitOk, ""},
      {{"render", file, "-o", (folder.path() / "OUT.PPM").string()}, kExitOk, ""},
      {{"render", file, "--dpi", "0", "-o", png}, kExitUsage, "--dpi"},
      {{"render", file, "--dpi", "2401", "-o", png}, kExitUsage, "--dpi"},
      {{"render", file, "--dpi", "100000", "-o", png}, kExitUsage, "--dpi"},
      {{"render", file, "--page", "0", "-o", png}, kExitUsage, "--page"},
      {{"render", file, "--page", "2", "-o", png}, kExitUsage, "outside 1..1"},
      {{"render", file, "-o", (folder.path() / "out.jpg").string()}, kExitUsage, ".png or .ppm"},
      {{"render", file, "-o", (folder.path() / "out").string()}, kExitUsage, ".png or .ppm"},
      {{"render", file}, kExitUsage, ""},
      {{"render", file, "--dpi", "x", "-o", png}, kExitUsage, ""},
      {{"render", file, "--reflow", "320", "-o", png}, kExitOk, ""},
      {{"render", file, "--dpi", "300", "--reference-dpi", "160", "-o", png}, kExitOk, ""},
      {{"render", file, "--reference-dpi", "0.5", "-o", png}, kExitUsage, "--reference-dpi"},
      {{"render", file, "--reference-dpi", "nan", "-o", png}, kExitUsage, "--reference-dpi"},
      {{"render", file, "--reference-dpi", "2401", "-o", png}, kExitUsage, "--reference-dpi"},
      {{"render", file, "--reference-dpi", "72", "--reflow", "320", "-o", png}, kExitUsage,
       "cannot be combined"},
      {{"render", file, "--reflow", "19", "-o", png}, kExitUsage, "--reflow"},
      {{"render", file, "--reflow", "nan", "-o", png}, kExitUsage, "--reflow"},
      {{"render", file, "--reflow", "14401", "-o", png}, kExitUsage, "--reflow"},
      {{"render", (folder.path() / "missing.pdf").string(), "-o", png}, kExitFailure,
       "cannot open"},
      {{"render", folder.path().string(), "-o", png}, kExitFailure, "directory"},
      {{"render", garbage.path().string(), "-o", png}, kExitFailure, "not a PDF"},
      {{"render", huge.path().string(), "-o", png}, kExitFailure, "too large to draw"},
      {{"render", file, "-o", (folder.path() / "no" / "such" / "out.png").string()},
       kExitFailure, "cannot be written"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Outcome r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(RenderCommand, DrawsThePageAtTheResolution) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", kRedSquare);
  const std::filesystem::path out = folder.path() / "page.ppm";
  const Outcome r = RunCli({"render", pdf.path().string(), "--dpi", "144", "-o", out.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const Ppm ppm = ReadPpm(out);
  EXPECT_EQ(ppm.width, 400);
  EXPECT_EQ(ppm.height, 200);
  ASSERT_EQ(ppm.pixels.size(), 400u * 200 * 3);
  // Page y 20..60 is device rows 80..160 at 2 pixels a point.
  EXPECT_EQ(ppm.At(80, 120), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(ppm.At(10, 10), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(ppm.At(80, 40), (std::vector<int>{255, 255, 255}));
}

// A form whose box has no area paints nothing, nor does what it holds (a
// form of its own, an image, a shading), and nothing is reported as failed.
TEST(RenderCommand, AFormWithoutAreaDrawsNothingInsideIt) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(
      ".pdf",
      folivo::testing::WritePdf({
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources "
          "<< /XObject << /Z 5 0 R >> >> >>",
          "<< /Length 6 >>\nstream\n/Z Do\nendstream",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 0 0] /Resources << /XObject << /Bar 6 0 R "
          "/Im 7 0 R >> /Shading << /Sh 8 0 R >> >> /Length 44 >>\nstream\n/Bar Do q 60 0 0 30 "
          "10 40 cm /Im Do Q /Sh sh\nendstream",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 80 24] /Length 18 >>\nstream\n0 g 0 0 80 "
          "24 re f\nendstream",
          "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /Length 1 >>\nstream\n\x20\nendstream",
          "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 80 0] /Function << "
          "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      }));
  const std::filesystem::path out = folder.path() / "page.ppm";
  const Outcome r = RunCli({"render", pdf.path().string(), "-o", out.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "");
  const Ppm ppm = ReadPpm(out);
  ASSERT_EQ(ppm.pixels.size(), 100u * 100 * 3);
  EXPECT_EQ(ppm.pixels, std::string(ppm.pixels.size(), '\xff'));
}

// Forms that each draw the next twice, sixty deep: in boxes without area
// nothing is played and the page is blank; in boxes with area the page's
// budget ends them (here a small one, some fifty form plays, to keep the
// test short), worded as content damaged or too complex. 100,000 forms each
// drawing the next nest past what the engine plays, in either build: under
// the default budget said nested too deeply (the sanitizer build's stack
// gives out first, where the release build's count of nested plays ends
// them, and both builds give the same reason). folivo check plays the same
// pages and says the same.
TEST(RenderCommand, RunawayFormsEndWorded) {
  using morvane::pdf::content::testing::FormChain;
  using morvane::pdf::store::testing::BuildPdfFile;
  folivo::testing::TemporaryDirectory folder;
  const std::filesystem::path out = folder.path() / "page.ppm";
  const struct {
    const char* what;
    std::string pdf;
    std::string drawn, checked;
    std::vector<std::string> budget;
  } cases[] = {
      {"twice, no area", BuildPdfFile(FormChain(60, "[0 0 0 0]", true)), "", "problems: 0\n",
       {"--max-operators", "100000"}},
      {"twice", BuildPdfFile(FormChain(60, "[0 0 100 100]", true)),
       "page 1: content damaged or too complex; drawn what could be read",
       "problems: 1\npage 1: content: damaged or too complex\n", {"--max-operators", "100000"}},
      {"100,000 deep", BuildPdfFile(FormChain(100000, "[0 0 100 100]", false)),
       "page 1: content nested too deeply; drawn what could be read",
       "problems: 1\npage 1: content: nested too deeply\n", {}},
  };
  for (const auto& c : cases) {
    const folivo::testing::TemporaryFile pdf(".pdf", c.pdf);
    const std::string file = pdf.path().string();
    std::vector<std::string> render = {"render", file, "-o", out.string()};
    render.insert(render.end(), c.budget.begin(), c.budget.end());
    const Outcome drawn = RunCli(render);
    EXPECT_EQ(drawn.code, kExitOk) << c.what << drawn.err;
    if (c.drawn.empty()) {
      EXPECT_EQ(drawn.err, "") << c.what;
    } else {
      EXPECT_TRUE(drawn.err.starts_with("folivo: " + file + ": " + c.drawn)) << c.what << ": " << drawn.err;
      EXPECT_TRUE(drawn.err.ends_with("; drawn what could be read\n")) << c.what << ": " << drawn.err;
    }
    const Ppm ppm = ReadPpm(out);
    ASSERT_EQ(ppm.pixels.size(), 200u * 200 * 3) << c.what;
    if (c.drawn.empty()) {
      EXPECT_EQ(ppm.pixels, std::string(ppm.pixels.size(), '\xff')) << c.what;
    }
    std::vector<std::string> check = {"check", file};
    check.insert(check.end(), c.budget.begin(), c.budget.end());
    const Outcome checked = RunCli(check);
    EXPECT_EQ(checked.code, c.drawn.empty() ? kExitOk : kExitFailure) << c.what;
    EXPECT_NE(checked.out.find(c.checked), std::string::npos) << c.what << checked.out;
  }
}

// A PPM goes out band by band, a PNG whole: a letter page at 100 dpi (850 x
// 1100 pixels, ten whole bands and a short one) gives the same pixels both
// ways, each in R, G, B order, to the last row.
TEST(RenderCommand, APpmWrittenInBandsHoldsThePngsPixels) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(
      ".pdf", OnePage("/MediaBox [0 0 612 792]",
                      "0.2 0.4 0.8 rg 0 0 612 792 re f 1 0.6 0 RG 7 w 0 0 m 612 792 l S "
                      "0 0.8 0.2 rg 0 0 612 3 re f"));
  const std::filesystem::path ppmPath = folder.path() / "page.ppm";
  const std::filesystem::path pngPath = folder.path() / "page.png";
  for (const std::filesystem::path& out : {ppmPath, pngPath}) {
    const Outcome r = RunCli({"render", pdf.path().string(), "--dpi", "100", "-o", out.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
  }
  const Ppm ppm = ReadPpm(ppmPath);
  ASSERT_EQ(ppm.width, 850);
  ASSERT_EQ(ppm.height, 1100);
  ASSERT_EQ(ppm.pixels.size(), 850u * 1100 * 3);
  EXPECT_EQ(ppm.At(700, 300), (std::vector<int>{51, 102, 204}));
  EXPECT_EQ(ppm.At(425, 550), (std::vector<int>{255, 153, 0}));
  EXPECT_EQ(ppm.At(849, 1099), (std::vector<int>{0, 204, 51}));
  const platform::Image png = platform::Image::Read(pngPath);
  ASSERT_EQ(png.width(), 850u);
  ASSERT_EQ(png.height(), 1100u);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < 850u * 1100; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      differing += static_cast<unsigned char>(ppm.pixels[3 * i + c]) != png.rgba()[4 * i + c];
  EXPECT_EQ(differing, 0u);
}

// --reflow: the page as the viewer's reflow mode shows it. A line of text
// far right and low on a wide page flows into a column of 100 points from
// its left margin (5 points) at the top; the image is the column's width
// and the flowed text's height.
TEST(RenderCommand, DrawsThePageReflowed) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(
      ".pdf", folivo::testing::WritePdf({
                  "<< /Type /Catalog /Pages 2 0 R >>",
                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> >>",
                  "<< /Length 47 >>\nstream\nBT /F1 10 Tf 250 40 Td (Flowed text here) Tj ET\n"
                  "endstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
              }));
  const std::filesystem::path out = folder.path() / "reflowed.ppm";
  const Outcome r = RunCli({"render", pdf.path().string(), "--reflow", "100", "--dpi", "144",
                            "-o", out.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const Ppm ppm = ReadPpm(out);
  EXPECT_EQ(ppm.width, 200);
  EXPECT_GT(ppm.height, 20);
  EXPECT_LT(ppm.height, 60);
  ASSERT_EQ(ppm.pixels.size(), 3u * ppm.width * ppm.height);
  // Ink from the left margin on, none left of it.
  int inkLeft = ppm.width, inkRight = -1;
  for (int y = 0; y < ppm.height; ++y)
    for (int x = 0; x < ppm.width; ++x)
      if (ppm.At(x, y)[0] < 128) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  EXPECT_GE(inkLeft, 10);
  EXPECT_LE(inkLeft, 13);
  EXPECT_LE(inkRight, 190);
  EXPECT_GT(inkRight, 60);
}

// --reflow of a page too complex to flow: the page unflowed, fitted into
// the column's width and as tall as that fit, never a blank image. One page
// of each kind the layout refuses: a scan (an image over the whole page),
// a photograph with a caption, a form, a page of more than 200 paragraphs,
// a drawing without text, a page whose only text flows to nothing or to
// nothing that leaves ink.
TEST(RenderCommand, ReflowShowsAPageTooComplexToFlowFitted) {
  std::string many;  // 210 paragraphs in a grid
  for (int i = 0; i < 210; ++i)
    many += "BT /F1 10 Tf " + std::to_string(10 + 30 * (i % 15)) + " " +
            std::to_string(20 + 40 * (i / 15)) + " Td (n) Tj ET ";
  const struct {
    const char* kind;
    std::string mediaBox;
    std::string content;
    std::string pageExtra;
  } cases[] = {
      {"scan", "0 0 200 200", "q 200 0 0 200 0 0 cm /Im1 Do Q", ""},
      {"photograph", "0 0 200 200",
       "q 200 0 0 150 0 50 cm /Im1 Do Q BT /F1 10 Tf 20 20 Td (A caption under it) Tj ET", ""},
      {"form", "0 0 200 200",
       "BT /F1 10 Tf 20 150 Td (Name and address of the holder) Tj ET 0 g 0 0 100 100 re S",
       "/Annots [6 0 R]"},
      {"many paragraphs", "0 0 460 600", many, ""},
      {"drawing", "0 0 200 200", "4 w 10 10 m 190 190 l S", ""},
      // Text only in a Type 3 font, which flows to nothing.
      {"type 3 text", "0 0 200 200", "BT /T3 180 Tf 10 10 Td (a) Tj ET", ""},
      // Text that flows but leaves no ink of its own: glyphs that only clip
      // the fill painted through them, white words over a black page.
      {"text that only clips", "0 0 200 200",
       "BT /F1 40 Tf 7 Tr 10 140 Td (Text that) Tj 0 -45 Td (only clips) Tj ET 0 0 1 rg 0 0 "
       "200 200 re f",
       ""},
      {"white text", "0 0 200 200",
       "0 g 0 0 200 200 re f 1 g BT /F1 20 Tf 20 100 Td (White words) Tj ET", ""},
  };
  folivo::testing::TemporaryDirectory folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const folivo::testing::TemporaryFile pdf(
        ".pdf",
        folivo::testing::WritePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [" + c.mediaBox + "] /Contents 4 0 R " +
                c.pageExtra +
                " /Resources << /Font << /F1 5 0 R /T3 8 0 R >> /XObject << /Im1 7 0 R >> >> >>",
            "<< /Length " + std::to_string(c.content.size()) + " >>\nstream\n" + c.content +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [0 0 100 100] >>",
            "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
            "/BitsPerComponent 8 /Length 4 >>\nstream\n\x10\x60\x60\x10\nendstream",
            "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox "
            "[0 0 1000 1000] /CharProcs << /a 9 0 R >> /Encoding << /Differences [97 /a] >> "
            "/FirstChar 97 /LastChar 97 /Widths [1000] >>",
            "<< /Length 30 >>\nstream\n1000 0 d0 0 0 1000 1000 re f\nendstream",
        }));
    const std::filesystem::path out = folder.path() / "complex.ppm";
    const Outcome r =
        RunCli({"render", pdf.path().string(), "--reflow", "320", "-o", out.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const Ppm ppm = ReadPpm(out);
    ASSERT_EQ(ppm.width, 320);
    ASSERT_EQ(ppm.pixels.size(), 3u * ppm.width * ppm.height);
    // As tall as the content fitted into the width (at most the page's
    // height at that width, plus the margin).
    double pageWidth = 0, pageHeight = 0;
    std::sscanf(c.mediaBox.c_str(), "0 0 %lf %lf", &pageWidth, &pageHeight);
    EXPECT_GT(ppm.height, 1);
    EXPECT_LE(ppm.height, std::ceil(320 * (pageHeight + 2) / pageWidth) + 1);
    std::size_t ink = 0;
    int inkTop = ppm.height, inkBottom = -1;
    for (int y = 0; y < ppm.height; ++y)
      for (int x = 0; x < ppm.width; ++x)
        if (ppm.At(x, y)[0] < 200) {
          ++ink;
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y);
        }
    EXPECT_GT(ink, 0u) << "a blank page";
    // The fit starts at the top margin and fills the height it was given
    // (glyph boxes reach beyond their ink).
    EXPECT_LE(inkTop, ppm.height / 10);
    EXPECT_GE(inkBottom, ppm.height * 9 / 10);
  }
}

// The dark pixels of a picture (any channel under 200) and the number of
// runs of rows holding some, top to bottom.
struct Ink {
  std::size_t pixels = 0;
  int rowRuns = 0;
};

Ink InkOf(const Ppm& ppm) {
  Ink ink;
  bool previous = false;
  for (int y = 0; y < ppm.height; ++y) {
    bool row = false;
    for (int x = 0; x < ppm.width; ++x) {
      const std::vector<int> p = ppm.At(x, y);
      if (*std::min_element(p.begin(), p.end()) < 200) {
        ++ink.pixels;
        row = true;
      }
    }
    if (row && !previous) ++ink.rowRuns;
    previous = row;
  }
  return ink;
}

// --reflow of pages that have ink but little or no text to flow: the
// flowed page shows ink, its text flowed or the page shown unflowed. A
// capital drawn as a CFF accent composite (endchar with four operands),
// the page's only text, keeps its accent apart above its letter; a word in
// a non-embedded TrueType font whose descriptor says symbolic and which
// has no Encoding; a drawing without text; and each image-only page of a
// scan of several pages (a greyscale image over the page, a stencil mask,
// an image inside a form, smaller images on pages turned a quarter or
// three, which flow as figures and fill their boxes).
TEST(RenderCommand, ReflowedPagesWithInkShowInk) {
  using namespace morvane::fonts::testing;
  const std::string letter = CsInt(700) + CsInt(100) + CsInt(0) + CsOp(21) + CsInt(500) + CsOp(6) +
                             CsInt(700) + CsOp(7) + CsInt(-500) + CsOp(6) + CsOp(14);
  const std::string accent = CsInt(0) + CsInt(250) + CsInt(780) + CsOp(21) + CsInt(200) +
                             CsInt(0) + CsInt(-50) + CsInt(150) + CsOp(5) + CsOp(14);
  // A with the acute (standard codes 65 and 194), the accent 10 units up.
  const std::string composite = CsInt(700) + CsInt(0) + CsInt(10) + CsInt(65) + CsInt(194) + CsOp(14);
  CffBuilder cff;
  cff.char_strings = {CsOp(14), letter, accent, composite};
  cff.charset = std::string{0, 0, 34, 0, 125, 0, char(171)};
  const std::string program = cff.Build();
  std::string grey;
  for (int i = 0; i < 64; ++i) grey += (i % 3 == 0) ? '\x20' : '\xf0';
  const std::string stencil = "\x55\xaa\x55\xaa\x55\xaa\x55\xaa";
  auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
  };
  // Pages 3 on; objects from 30 on are shared.
  auto document = [&](const std::vector<std::pair<std::string, std::string>>& pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
      kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                 " >>";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 260] /Contents " +
                        std::to_string(4 + 2 * i) + " 0 R " + pages[i].second +
                        " /Resources << /Font << /F1 30 0 R /F2 32 0 R >> /XObject << /Im1 33 0 "
                        "R /Im2 34 0 R /Fm1 35 0 R >> >> >>");
      objects.push_back(stream("", pages[i].first));
    }
    objects.resize(29, "<< >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Accented /FirstChar 193 /LastChar 193 "
        "/Widths [700] /Encoding << /Differences [193 /Aacute] >> /FontDescriptor 31 0 R >>");
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /ABCDEF+Accented /Flags 4 /FontBBox [0 0 700 930] "
        "/ItalicAngle 0 /Ascent 930 /Descent 0 /CapHeight 700 /StemV 80 /FontFile3 36 0 R >>");
    objects.push_back(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings-Regular /FirstChar 72 /LastChar "
        "111 /Widths [722 0 0 0 556 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 556 0 0 0 0 0 0 "
        "222 0 0 556] /FontDescriptor << /Type /FontDescriptor /FontName /Wingdings-Regular /Flags "
        "4 /FontBBox [0 -211 1359 899] /ItalicAngle 0 /Ascent 899 /Descent -211 /CapHeight 716 "
        "/StemV 80 >> >>");
    objects.push_back(stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace "
                             "/DeviceGray /BitsPerComponent 8", grey));
    objects.push_back(stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
                             "/BitsPerComponent 1", stencil));
    objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 260] /Resources << "
                             "/XObject << /Im1 33 0 R >> >>", "q 200 0 0 260 0 0 cm /Im1 Do Q"));
    objects.push_back(stream("/Subtype /Type1C", program));
    return folivo::testing::WritePdf(objects);
  };
  const struct {
    const char* kind;
    std::string content;
    std::string pageEntries;
    int rowRuns;  // at least, in the flowed page
  } cases[] = {
      {"accent composite", "BT /F1 120 Tf 30 60 Td (\301) Tj ET", "", 2},
      {"symbolic TrueType without an Encoding", "BT /F2 40 Tf 30 120 Td (Hello) Tj ET", "", 1},
      {"drawing", "0 0 1 rg 20 20 m 180 20 l 100 200 l f 4 w 0 G 100 130 m 150 240 l S", "", 1},
      {"scan, an image", "q 200 0 0 260 0 0 cm /Im1 Do Q", "", 1},
      {"scan, a stencil mask", "q 200 0 0 260 0 0 cm /Im2 Do Q", "", 1},
      {"scan, an image in a form", "/Fm1 Do", "", 1},
      {"scan, a small image on a page turned a quarter", "q 100 0 0 60 50 100 cm /Im1 Do Q",
       "/Rotate 90", 1},
      {"scan, a small image on a page turned three quarters", "q 100 0 0 60 50 100 cm /Im1 Do Q",
       "/Rotate 270", 1},
      {"scan, an image short of the page's edges on a page turned three quarters",
       "q 190 0 0 250 5 5 cm /Im1 Do Q", "/Rotate 270", 1},
  };
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& c : cases) pages.emplace_back(c.content, c.pageEntries);
  // One file, so that the scan's pages are pages of one document.
  const folivo::testing::TemporaryFile pdf(".pdf", document(pages));
  folivo::testing::TemporaryDirectory folder;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.kind);
    const std::string page = std::to_string(i + 1);
    const std::filesystem::path plain = folder.path() / "plain.ppm";
    const std::filesystem::path flowed = folder.path() / "flowed.ppm";
    Outcome r = RunCli({"render", pdf.path().string(), "--page", page, "-o", plain.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    r = RunCli({"render", pdf.path().string(), "--page", page, "--reflow", "400", "-o",
                flowed.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const Ink onPage = InkOf(ReadPpm(plain)), inColumn = InkOf(ReadPpm(flowed));
    ASSERT_GT(onPage.pixels, 0u);
    // Flowed at the page's size, or fitted to a column wider than the page.
    EXPECT_GT(inColumn.pixels, onPage.pixels * 9 / 10) << "the flowed page lost its ink";
    EXPECT_GE(inColumn.rowRuns, c.rowRuns);
  }
}

// The pixels whose channels differ by more than 60 (the colours of a
// figure, not black or grey text): their bounding box, empty when none.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox ColouredPixels(const Ppm& ppm) {
  PixelBox box{ppm.width, ppm.height, 0, 0};
  for (int y = 0; y < ppm.height; ++y)
    for (int x = 0; x < ppm.width; ++x) {
      const std::vector<int> p = ppm.At(x, y);
      if (*std::max_element(p.begin(), p.end()) - *std::min_element(p.begin(), p.end()) <= 60)
        continue;
      box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
             std::max(box.y1, y + 1)};
    }
  return box;
}

// --reflow of a page of text and a figure painted through a shading
// pattern, a tiling pattern or a soft mask: the figure flowed under the
// text looks as the page draws it, its pattern and mask moved with it
// (they stayed where the page has them, so the column showed the wrong
// stretch of the gradient, cells out of phase, or nothing at all).
TEST(RenderCommand, ReflowMovesPatternsAndSoftMasksWithTheirFigure) {
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += "BT /F1 10 Tf 20 " + std::to_string(380 - 14 * i) +
            " Td (Words of a paragraph that runs on line " + std::to_string(i) + " here) Tj ET ";
  const std::string tile = "0 0.6 0 rg 0 0 10 10 re f";
  const std::string mask = "1 g 100 60 60 80 re f";
  const struct {
    const char* kind;
    std::string figure;
  } cases[] = {
      {"shading pattern", "/Pattern cs /P scn 100 60 100 80 re f"},
      {"tiling pattern", "/Pattern cs /T scn 100 60 100 80 re f"},
      {"soft mask", "/S gs 0 0 1 rg 100 60 100 80 re f"},
  };
  folivo::testing::TemporaryDirectory folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string content = text + c.figure;
    const folivo::testing::TemporaryFile pdf(
        ".pdf",
        folivo::testing::WritePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources "
            "<< /Font << /F1 5 0 R >> /Pattern << /P 6 0 R /T 7 0 R >> /ExtGState << /S 8 0 R "
            ">> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 "
            "180 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
            ">> >>",
            "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
            "/Resources << >> /Length " + std::to_string(tile.size()) + " >>\nstream\n" + tile +
                "\nendstream",
            "<< /SMask << /S /Luminosity /G 9 0 R >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 300 400] /Group << /S /Transparency "
            "/CS /DeviceGray >> /Length " + std::to_string(mask.size()) + " >>\nstream\n" +
                mask + "\nendstream",
        }));
    const std::filesystem::path page = folder.path() / "page.ppm";
    const std::filesystem::path flowed = folder.path() / "flowed.ppm";
    ASSERT_EQ(RunCli({"render", pdf.path().string(), "-o", page.string()}).code, kExitOk);
    ASSERT_EQ(
        RunCli({"render", pdf.path().string(), "--reflow", "320", "-o", flowed.string()}).code,
        kExitOk);
    const Ppm a = ReadPpm(page), b = ReadPpm(flowed);
    const PixelBox on_page = ColouredPixels(a), in_column = ColouredPixels(b);
    ASSERT_FALSE(on_page.empty());
    ASSERT_FALSE(in_column.empty()) << "the figure flowed to nothing";
    // Flowed below the text, the same size and the same pixels.
    EXPECT_GT(in_column.y0, b.height / 3);
    const int w = on_page.x1 - on_page.x0, h = on_page.y1 - on_page.y0;
    EXPECT_NEAR(in_column.x1 - in_column.x0, w, 1);
    EXPECT_NEAR(in_column.y1 - in_column.y0, h, 1);
    double difference = 0;
    int count = 0;
    for (int y = 1; y + 1 < std::min(h, in_column.y1 - in_column.y0); ++y)
      for (int x = 1; x + 1 < std::min(w, in_column.x1 - in_column.x0); ++x) {
        const std::vector<int> p = a.At(on_page.x0 + x, on_page.y0 + y);
        const std::vector<int> q = b.At(in_column.x0 + x, in_column.y0 + y);
        for (int k = 0; k < 3; ++k) difference += std::abs(p[k] - q[k]);
        count += 3;
      }
    ASSERT_GT(count, 0);
    EXPECT_LT(difference / count, 8) << "mean difference per channel";
  }
}

// --gpu draws through a GPU surface: the same pixels as the CPU for a page
// it draws itself, the renderer's text and the CPU's pixels for a page it
// hands back, and without a context one line why and a CPU page (exit codes
// unchanged).
TEST(RenderCommand, DrawsOnTheGpuWhenAsked) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile square(".pdf", kRedSquare);
  const folivo::testing::TemporaryFile knockout(
      ".pdf", folivo::testing::WritePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /XObject "
                   "<< /K 5 0 R >> >> /Contents 4 0 R >>",
                   "<< /Length 5 >>\nstream\n/K Do\nendstream",
                   "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S "
                   "/Transparency /K true >> /Length 23 >>\nstream\n0 0 1 rg 5 5 30 30 re "
                   "f\nendstream"}));
  std::string why;
  const bool gpu = nqhost::GlesDevice::shared(&why) != nullptr;
  for (const auto* file : {&square, &knockout}) {
    const std::filesystem::path cpu = folder.path() / "cpu.ppm", onGpu = folder.path() / "gpu.ppm";
    const std::string path = file->path().string();
    ASSERT_EQ(RunCli({"render", path, "--dpi", "144", "-o", cpu.string()}).code, kExitOk);
    const Outcome r = RunCli({"render", path, "--dpi", "144", "-o", onGpu.string(), "--gpu"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(ReadPpm(onGpu).pixels, ReadPpm(cpu).pixels);
    if (!gpu) {
      EXPECT_EQ(r.err, "folivo: GPU not available: " + why + "\n");
    } else if (file == &knockout) {
      EXPECT_EQ(r.err, "folivo: " + path +
                           ": CPU fallback triggered for page 1 (page fallback) due to - "
                           "AcceleratedTransparencyGroup - knockout group.\n");
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  platform::gles::setContextsEnabled(false);
  const std::filesystem::path out = folder.path() / "off.ppm";
  const Outcome off = RunCli({"render", square.path().string(), "-o", out.string(), "--gpu"});
  platform::gles::setContextsEnabled(true);
  EXPECT_EQ(off.code, kExitOk);
  EXPECT_EQ(off.err, "folivo: GPU not available: GPU switched off\n");
}

TEST(RenderCommand, AnnotationsThatDoNotZoomKeepTheirSizeInInches) {
  // A NoZoom note whose appearance is a blue 20-point square: drawn at
  // every resolution as the peers draw it, 20 points wide, from the top
  // left of its rectangle. With a reference resolution (the viewer zoomed
  // from a view of that dpi) it keeps the size it has there when the
  // drawing is finer, and shrinks with the page when it is coarser.
  const std::string appearance = "0 0 1 rg 0 0 20 20 re f";
  const std::string pdf_bytes = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Annots [5 0 R] >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Text /Rect [20 60 40 80] /F 24 /AP << /N 6 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length " +
          std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "\nendstream",
  });
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(".pdf", pdf_bytes);
  const struct {
    int dpi;
    int reference;  // 0: none
    int side;       // the square's side in pixels
  } cases[] = {
      {72, 0, 20}, {144, 0, 40}, {216, 0, 60},
      {144, 72, 20}, {216, 72, 20}, {216, 144, 40}, {72, 144, 20}, {144, 144, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, reference " + std::to_string(c.reference));
    const std::filesystem::path out = folder.path() / "page.ppm";
    std::vector<std::string> args = {"render", pdf.path().string(), "--dpi",
                                     std::to_string(c.dpi), "-o", out.string()};
    if (c.reference > 0) args.insert(args.end(), {"--reference-dpi", std::to_string(c.reference)});
    const Outcome r = RunCli(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const Ppm ppm = ReadPpm(out);
    const int s = c.dpi / 72;
    int blue = 0, x0 = ppm.width, y0 = ppm.height;
    for (int y = 0; y < ppm.height; ++y) {
      for (int x = 0; x < ppm.width; ++x) {
        if (ppm.At(x, y) != std::vector<int>{0, 0, 255}) continue;
        ++blue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
      }
    }
    EXPECT_EQ(blue, c.side * c.side);
    EXPECT_EQ(x0, 20 * s);
    EXPECT_EQ(y0, 20 * s);
  }
}

TEST(RenderCommand, RotatedPagesAndFractionalSizesRoundUp) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile pdf(
      ".pdf", OnePage("/MediaBox [0 0 200 100.5] /CropBox [0 0 150 100.5] /Rotate 90",
                      "1 0 0 rg 0 0 10 10 re f"));
  const std::filesystem::path out = folder.path() / "page.ppm";
  ASSERT_EQ(RunCli({"render", pdf.path().string(), "-o", out.string()}).code, kExitOk);
  const Ppm ppm = ReadPpm(out);
  EXPECT_EQ(ppm.width, 101);
  EXPECT_EQ(ppm.height, 150);
  // Rotated a quarter turn clockwise, the page's bottom-left corner is the
  // picture's top-left.
  EXPECT_EQ(ppm.At(2, 2), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(ppm.At(98, 147), (std::vector<int>{255, 255, 255}));
}

TEST(RenderCommand, FileNamesThatAFileURLMustEscapeOpen) {
  folivo::testing::TemporaryDirectory folder;
  for (const std::string name : {"a b.pdf", "a#b.pdf", "100%.pdf", "a+b.pdf", "%20.pdf",
                                 "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.pdf"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = folder.path() / name;
    {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(kRedSquare.data(), 1, kRedSquare.size(), f);
      std::fclose(f);
    }
    const Outcome r =
        RunCli({"render", file.string(), "-o", (folder.path() / (name + ".png")).string()});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / (name + ".png")));
  }
}

TEST(RenderCommand, MatchesPdftoppm) {
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  folivo::testing::TemporaryDirectory folder;
  const std::string content =
      "0 0 1 rg 10 10 80 50 re f 0 0.5 0 RG 4 w 20 80 m 180 20 l S "
      "q 1 0 0 rg 100 40 m 150 90 l 190 40 l h f Q";
  const folivo::testing::TemporaryFile pdf(".pdf", OnePage("/MediaBox [0 0 200 100]", content));
  const std::filesystem::path ours = folder.path() / "ours.ppm";
  ASSERT_EQ(RunCli({"render", pdf.path().string(), "-o", ours.string()}).code, kExitOk);
  const std::string command = "pdftoppm -r 72 -cropbox -singlefile " +
                              folivo::testing::ShellQuote(pdf.path().string()) + " " +
                              folivo::testing::ShellQuote((folder.path() / "peer").string());
  ASSERT_EQ(folivo::testing::RunCommand(command).exit_code, 0);
  const Ppm a = ReadPpm(ours), b = ReadPpm(folder.path() / "peer.ppm");
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(static_cast<unsigned char>(a.pixels[i])) -
                     static_cast<unsigned char>(b.pixels[i]);
    sum += d * d;
  }
  const double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.pixels.size() / sum);
  EXPECT_GE(psnr, 30) << psnr;
}

// What the document reports reaches the user in words, each once; the
// coded texts only with --verbose.
TEST(RenderCommand, TheDocumentsReportsAreWorded) {
  folivo::testing::TemporaryDirectory folder;
  const std::string png = (folder.path() / "out.png").string();
  const folivo::testing::TemporaryFile damaged(
      ".pdf", OnePage("/MediaBox [0 0 200 100]", "1 0 0 rg 20 20 40 40 re f /NoSuch Do"));
  const folivo::testing::TemporaryFile garbage(".pdf", "this is no PDF file at all");
  const std::string file = damaged.path().string();
  Outcome r = RunCli({"render", file, "-o", png});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.err, "folivo: " + file + ": page 1: content damaged; drawn what could be read\n");
  r = RunCli({"render", file, "-o", png, "--verbose"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.err.rfind("folivo: " + file +
                            ": page 1: content damaged; drawn what could be read\n"
                            "folivo: " +
                            file + ": E_PDF_MK_DOC_EXCEPTION file://",
                        0),
            0u)
      << r.err;

  r = RunCli({"render", garbage.path().string(), "-o", png});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err,
            "folivo: " + garbage.path().string() + ": not a PDF file, or damaged beyond repair\n");
  r = RunCli({"render", garbage.path().string(), "-o", png, "--verbose"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("_PDF_MK_DOC_EXCEPTION file://"), std::string::npos) << r.err;
}

TEST(RenderCommand, EncryptedFiles) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using morvane::pdf::security::testing::EncryptedFile;
  using morvane::pdf::security::testing::EveryRevision;
  folivo::testing::TemporaryDirectory folder;
  const auto revisions = EveryRevision();
  const EncryptedFile file(revisions.back());
  const std::string path = file.path().string();
  const std::string png = (folder.path() / "out.png").string();
  Outcome r = RunCli({"render", path, "-o", png});
  EXPECT_EQ(r.code, kExitPassword) << r.err;
  EXPECT_NE(r.err.find("a password is required"), std::string::npos) << r.err;
  r = RunCli({"render", path, "--password", "wrong", "-o", png});
  EXPECT_EQ(r.code, kExitPassword) << r.err;
  EXPECT_NE(r.err.find("the password is wrong"), std::string::npos) << r.err;
  r = RunCli({"render", path, "--password", revisions.back().user, "-o", png});
  EXPECT_EQ(r.code, kExitOk) << r.err;
}

}  // namespace
}  // namespace folivo::cli
