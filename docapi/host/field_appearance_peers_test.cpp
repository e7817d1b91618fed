// Generated field appearances as other readers see them: each fixture's
// appearance is made through the host (which lends the layouts its line
// splitter), the document saved, and the saved file drawn by pdftoppm and
// mutool at 150 dpi, which must agree with each other and with our renderer
// and print nothing on stderr; qpdf --check passes; mutool's text of the
// page puts the value's characters in order inside the text rectangle,
// aligned, comb glyphs centred in their cells, lines one line height apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace nqhost {
namespace {

using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// The command lines in the test spell out 150 themselves, so a change here must be made there too,
// or our drawing is scaled differently from the peers'.
constexpr double kPeerDpi = 150;
// A page larger than the widget, as forms are: the peers' figures are of
// the whole page.
constexpr int kPageWidth = 400, kPageHeight = 200;

// A picture of three bytes a pixel, rows top to bottom without padding. The default value, width
// 0, stands for a drawing that failed.
struct PeerPixmap {
  int width = 0, height = 0;
  std::string rgb;
};

PeerPixmap ReadPeerPpm(const std::string& bytes) {
  PeerPixmap p;
  int maxval = 0, consumed = 0;
  // %n stores the header's length but is not counted in the result, hence 3. For "P6\n833
  // 417\n255\n" consumed is 14, and the + 1 below skips the single whitespace byte before the
  // pixels, which start at 15.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &consumed) != 3)
    return {};
  p.rgb = bytes.substr(static_cast<std::size_t>(consumed) + 1);
  // A truncated picture is turned into the empty one, so the comparison loop can index width *
  // height * 3 bytes without running past the end.
  if (p.rgb.size() < static_cast<std::size_t>(p.width) * p.height * 3) return {};
  return p;
}

// Works as a score in decibels where pictures of different size, or two failed ones, get 0 and so
// miss the thresholds instead of passing as equal.
double PeerPsnr(const PeerPixmap& a, const PeerPixmap& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(a.width) * a.height * 3;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(static_cast<unsigned char>(a.rgb[i])) - static_cast<unsigned char>(b.rgb[i]);
    sum += d * d;
  }
  // Equal pictures are capped at 99. The 30 dB asked for in the test corresponds to a mean square
  // difference of about 65 per byte.
  return sum == 0 ? 99 : std::min(99.0, 10 * std::log10(255.0 * 255.0 * n / sum));
}

// Our drawing of page 1 of the file at the peers' resolution.
PeerPixmap DrawOurs(const std::string& bytes, int width, int height) {
  HostClient client;
  testing::OpenedPdf pdf(bytes, client);
  if (!pdf.ok()) return {};
  auto surface = MemorySurface::make(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  // Pixels per point: 150 / 72 is about 2.083, so the 160 point wide widget covers about 333
  // pixels. The matrix scales by the same factor the peers use.
  const double s = kPeerDpi / 72;
  const nqdoc::PageInfo info{0, 0, kPageWidth, kPageHeight, 0};
  pdf.renderer().paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                 nqdoc::makeDevicePoint(width, height), pdf.page(0), info,
                                 nqdoc::Matrix{s, 0, 0, s, 0, 0}, 3);
  PeerPixmap p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Steps by the surface's own stride and pixel size, which need not be width * 3, and keeps
      // the first three bytes of each pixel to match the PPM layout.
      const std::uint8_t* px = surface->data() + y * surface->stride() + x * surface->pixelBytes();
      p.rgb.append(reinterpret_cast<const char*>(px), 3);
    }
  return p;
}

struct PeerGlyph {
  std::string c;
  double x0, x1, y0, y1;  // page space, y up
  double baseline;
};

// mutool's characters of page 1, in reading order.
std::vector<PeerGlyph> PeerGlyphs(const std::string& file) {
  const std::string xml = RunCommand("mutool draw -q -F stext -o - " + ShellQuote(file) + " 1 2>/dev/null").out;
  std::vector<PeerGlyph> glyphs;
  // One match for each char element: group 1 is the quad's eight numbers, 2 and 3 the origin's x
  // and y, and 4 the character as the XML writes it.
  static const std::regex kChar(R"re(<char quad="([^"]+)" x="([^"]+)" y="([^"]+)"[^>]* c="([^"]*)")re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kChar); it != std::sregex_iterator(); ++it) {
    double q[8];
    if (std::sscanf((*it)[1].str().c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &q[0], &q[1], &q[2],
                    &q[3], &q[4], &q[5], &q[6], &q[7]) != 8)
      continue;
    const double xs[4] = {q[0], q[2], q[4], q[6]}, ys[4] = {q[1], q[3], q[5], q[7]};
    // mutool measures y downwards from the top of the page, so each y is subtracted from the page
    // height and the largest one becomes the lower edge. A baseline at 155 turns into 200 - 155 =
    // 45.
    PeerGlyph g{(*it)[4].str(), *std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4),
                kPageHeight - *std::max_element(ys, ys + 4), kPageHeight - *std::min_element(ys, ys + 4),
                kPageHeight - std::stod((*it)[3].str())};
    // Spaces are dropped here and from the expected string in the test, so the two can be compared
    // directly.
    if (g.c != " ") glyphs.push_back(g);
  }
  return glyphs;
}

// One fixture: what goes into the widget and which placement check its drawing gets after the
// pixel comparisons, which run for each case.
struct PeerCase {
  const char* name;
  std::string widget;  // entries of the widget, object 5, at [20 30 180 70] unless it says
  std::string value;
  std::string old;     // old appearance content (object 6), or empty
  int check;           // 0 pixels only, 1 left, 2 centre, 3 right, 4 comb, 5 lines
};

// Objects are numbered by their place in the list, from 1, and refer to each other by those
// numbers. The widget must stay fifth, since the test fetches object 5, and the old appearance
// sixth, since /AP names 6 0 R.
std::string PeerPdf(const PeerCase& c) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
          std::to_string(kPageHeight) + "] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /P 4 0 R /T (f) /F 4 " + c.widget +
          (c.old.empty() ? "" : " /AP << /N 6 0 R >>") + " >>",
  };
  // Object 6 is written under the same condition as the /AP entry above, so the reference and its
  // target appear together. Its box of 160 by 40 matches the usual widget rectangle.
  if (!c.old.empty())
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 160 40] /Length " +
                      std::to_string(c.old.size()) + " >>\nstream\n" + c.old + "\nendstream");
  return folivo::testing::WritePdf(objects);
}

const char kText[] = "/FT /Tx /Rect [20 30 180 70] /DA (/Helv 14 Tf 0 0 0.6 rg) ";
const char kOld[] = "0.9 g 0 0 160 40 re f";

// The field flags are single bits: 4096 is 1 << 12 for multiline, 131072 is 1 << 17 for a combo
// box and 16777216 is 1 << 24 for a comb. The cases turned by 90 and 270 use an upright 40 by 160
// rectangle, so the turned text still has 160 points to run along.
const std::vector<PeerCase>& PeerCases() {
  static const std::vector<PeerCase> cases = {
      {"left", std::string(kText) + "/Q 0", "Field text 12", "", 1},
      {"centred", std::string(kText) + "/Q 1", "Field text 12", "", 2},
      {"right", std::string(kText) + "/Q 2", "Field text 12", "", 3},
      {"comb", std::string(kText) + "/Ff 16777216 /MaxLen 8", "12345", "", 4},
      {"multiline", "/FT /Tx /Rect [20 10 120 90] /DA (/Helv 10 Tf 0 g) /Ff 4096",
       "Words that wrap at the width\nand one more", "", 5},
      {"combo", "/FT /Ch /Ff 131072 /Rect [20 30 180 70] /DA (/Helv 12 Tf 0 g) /Opt [(One) (Two)]",
       "Two", "", 1},
      {"rotated 90", "/FT /Tx /Rect [30 20 70 180] /DA (/Helv 14 Tf 0 0 0.6 rg) /MK << /R 90 >>",
       "Turned", "", 0},
      {"rotated 180", std::string(kText) + "/MK << /R 180 >>", "Turned", "", 0},
      {"rotated 270", "/FT /Tx /Rect [30 20 70 180] /DA (/Helv 14 Tf 0 0 0.6 rg) /MK << /R 270 >>",
       "Turned", "", 0},
      {"solid", std::string(kText) + "/MK << /BG [1 1 0.8] /BC [1 0 0] >> /BS << /W 2 /S /S >>", "S", kOld, 0},
      {"dashed", std::string(kText) + "/MK << /BG [1] /BC [0 0 1] >> /BS << /W 2 /S /D /D [4 2] >>", "D", kOld, 0},
      {"underline", std::string(kText) + "/MK << /BC [0 0.5 0] >> /BS << /W 3 /S /U >>", "U", kOld, 0},
      {"beveled", std::string(kText) + "/MK << /BG [0.8] /BC [0 0 0 1] >> /BS << /W 2 /S /B >>", "B", kOld, 0},
      {"list box", "/FT /Ch /Rect [20 10 180 90] /DA (/Helv 12 Tf 0 g) /Opt [(a) (b) (c) (d) (e) (f) (g) (h)]",
       "2,3", "/Tx BMC q 1 1 158 78 re W n 0.6 0.75 0.85 rg 1 61 158 14 re f BT /Helv 12 Tf 0 g 2 64 Td (a) Tj "
       "0 -14 Td (b) Tj ET Q EMC", 0},
  };
  return cases;
}

TEST(FieldAppearancePeers, PeersDrawWhatWeGenerate) {
  for (const char* program : {"pdftoppm", "mutool", "qpdf"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " not installed";
  const folivo::testing::TemporaryDirectory dir;
  for (const PeerCase& c : PeerCases()) {
    SCOPED_TRACE(c.name);
    const std::string saved = (dir.path() / "saved.pdf").string();
    // Stays 0 when the generated content has no matching Td line; only the left, centred, right
    // and line checks use it.
    double layoutX = 0;
    {
      HostClient client;
      testing::OpenedPdf pdf(PeerPdf(c), client);
      // A failed ASSERT leaves the whole test, so the remaining cases do not run, while a failed
      // EXPECT lets them go on.
      ASSERT_TRUE(pdf.ok());
      auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf.document().getFieldManager());
      const auto field = empdf::PDFField::create(&pdf.document(), &manager, pdf.page(0),
                                                 pdf.document().store()->GetObject({5, 0}).AsDictionary());
      // The value is text, except for the list box, where "2,3" names the third and fourth options
      // by index.
      ASSERT_EQ(field->generateAppearance(nq::String(c.value.c_str()), nullptr), 1);
      std::vector<char> content;
      ASSERT_TRUE(field->getAppearance(content, false));
      const std::string text(content.begin(), content.end());
      std::smatch td;
      // Takes the x of the first Td that stands on a line of its own, in the widget's coordinates:
      // a line "2 14.5 Td" gives 2. Adding the rectangle's x0 later turns it into a page position.
      if (std::regex_search(text, td, std::regex(R"(\n([-.0-9]+) [-.0-9]+ Td\n)")))
        layoutX = std::stod(td[1].str());
      ASSERT_TRUE(pdf.document().saveAsPDF(saved.c_str()));
    }
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(saved) + " >/dev/null 2>&1").exit_code, 0);
    const std::string popplerErr = (dir.path() / "poppler.err").string();
    const std::string muErr = (dir.path() / "mu.err").string();
    const std::string muPpm = (dir.path() / "mu.ppm").string();
    // Without an output name pdftoppm writes the picture to standard output, so its messages must
    // go to a file to stay out of the pixel data. mutool writes to a file instead.
    const PeerPixmap poppler = ReadPeerPpm(
        RunCommand("pdftoppm -r 150 " + ShellQuote(saved) + " 2>" + ShellQuote(popplerErr)).out);
    RunCommand("mutool draw -q -r 150 -o " + ShellQuote(muPpm) + " " + ShellQuote(saved) + " 1 2>" +
               ShellQuote(muErr));
    const PeerPixmap mu = ReadPeerPpm(ReadFile(muPpm));
    EXPECT_EQ(ReadFile(popplerErr), "");
    // What this build of mutool says of itself is no message about the file.
    std::string muMessages = ReadFile(muErr);
    const std::string kIccNote = "warning: ICC support is not available\n";
    // Removes each occurrence, as the note may be printed more than once; the loop ends because
    // each erase shortens the string.
    for (std::size_t at; (at = muMessages.find(kIccNote)) != std::string::npos;)
      muMessages.erase(at, kIccNote.size());
    EXPECT_EQ(muMessages, "");
    // Our own drawing takes its size from this picture, so an empty one must stop the test here.
    ASSERT_GT(poppler.width, 0);
    const double peers = PeerPsnr(poppler, mu);
    EXPECT_GE(peers, 30);
    const PeerPixmap ours = DrawOurs(ReadFile(saved), poppler.width, poppler.height);
    // Matching the closer of the two peers is enough, with a bar that never exceeds 29.5 dB. If
    // the peers agreed at only 28, ours would need 27.5.
    EXPECT_GE(std::max(PeerPsnr(ours, poppler), PeerPsnr(ours, mu)), std::min(30.0, peers) - 0.5)
        << "ours/pdftoppm " << PeerPsnr(ours, poppler) << " ours/mutool " << PeerPsnr(ours, mu);
    // Something was drawn inside the widget.
    EXPECT_LT(PeerPsnr(poppler, ReadPeerPpm(RunCommand("pdftoppm -r 150 " + ShellQuote(saved) +
                                                       " -hide-annotations 2>/dev/null").out)),
              40);

    // The rotated, bordered and list box cases end here; the rest of the loop assumes upright text
    // whose characters equal the value.
    if (c.check == 0) continue;
    const std::vector<PeerGlyph> glyphs = PeerGlyphs(saved);
    std::string expected;
    // Spaces and line breaks have no glyph in the list, so "Field text 12" is expected as
    // "Fieldtext12".
    for (const char ch : c.value)
      if (ch != ' ' && ch != '\n') expected += ch;
    std::string shown;
    for (const PeerGlyph& g : glyphs) shown += g.c;
    EXPECT_EQ(shown, expected);
    if (glyphs.empty()) continue;
    // The text rectangle, border width 1, in page space.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Reads the rectangle back from the widget's own entries, so the limits follow each case; the
    // search relies on the exact spelling "/Rect [" in them.
    ASSERT_EQ(std::sscanf(c.widget.c_str() + c.widget.find("/Rect ["), "/Rect [%lf %lf %lf %lf", &x0,
                          &y0, &x1, &y1),
              4);
    const double left = x0 + 1, right = x1 - 1, bottom = y0 + 1, top = y1 - 1;
    // Half a point of slack is given sideways, as the quads need not match the ink exactly; the
    // baseline gets none.
    for (const PeerGlyph& g : glyphs) {
      EXPECT_GE(g.x0, left - 0.5) << g.c;
      EXPECT_LE(g.x1, right + 0.5) << g.c;
      EXPECT_GE(g.baseline, bottom) << g.c;
      EXPECT_LE(g.baseline, top) << g.c;
    }
    // Left, centred or right: at the layout's x, two border widths in.
    if (c.check == 1 || c.check == 5) {
      // Two separate checks: the peer puts the first glyph where our content stream says, and that
      // place is the right one. With the rectangle starting at 20, the glyph must begin near 22.
      EXPECT_NEAR(glyphs.front().x0, x0 + layoutX, 0.5);
      EXPECT_NEAR(glyphs.front().x0, x0 + 2, 0.5);
    }
    if (c.check == 2) {
      EXPECT_NEAR(glyphs.front().x0, x0 + layoutX, 0.5);
      // The middle of the whole run is compared with the middle of the rectangle: (20 + 180) / 2 =
      // 100.
      EXPECT_NEAR((glyphs.front().x0 + glyphs.back().x1) / 2, (x0 + x1) / 2, 0.5);
    }
    if (c.check == 3) {
      EXPECT_NEAR(glyphs.front().x0, x0 + layoutX, 0.5);
      // Only the end of the run is fixed by right alignment: 180 - 2 = 178.
      EXPECT_NEAR(glyphs.back().x1, x1 - 2, 0.5);
    }
    // Centres are 20 points apart from 30 on, so the third character, k = 2, is expected at 70.
    // Five characters fill the first five cells and the rest stay empty.
    if (c.check == 4) {
      // Eight cells of 20 over the widget's 160.
      for (std::size_t k = 0; k < glyphs.size(); ++k)
        EXPECT_NEAR((glyphs[k].x0 + glyphs[k].x1) / 2, 20 + 20 * k + 10, 0.5) << k;
    }
    if (c.check == 5) {
      // Collects one baseline for each line: glyphs within 0.1 of the last one belong to the same
      // line, which works because they arrive in reading order.
      std::vector<double> baselines;
      for (const PeerGlyph& g : glyphs)
        if (baselines.empty() || std::abs(baselines.back() - g.baseline) > 0.1)
          baselines.push_back(g.baseline);
      // The value has a single line break, so a third line proves that the text was also wrapped
      // at the width.
      ASSERT_GE(baselines.size(), 3u);
      // y points up and the lines run down the page, so each earlier baseline is the larger one
      // and the difference is positive.
      for (std::size_t k = 1; k < baselines.size(); ++k)
        EXPECT_NEAR(baselines[k - 1] - baselines[k], 11.56, 0.05) << k;
    }
  }
}

}  // namespace
}  // namespace nqhost
