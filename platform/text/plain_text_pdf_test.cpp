#include "platform/text/plain_text_pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/testing.h"

namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// A gray picture and the box of its ink (samples below 160).
struct Inked {
  int width = 0, height = 0;
  std::string samples;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int at(int x, int y) const {
    return static_cast<unsigned char>(samples[std::size_t(y) * width + x]);
  }
};

// The first page of a PDF drawn by Ghostscript at 72 dpi in gray.
Inked GhostscriptPage(const std::string& pdf, const std::string& pgm) {
  RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r72 -dTextAlphaBits=4 "
             "-dGraphicsAlphaBits=4 -dFirstPage=1 -dLastPage=1 -sOutputFile=" +
             ShellQuote(pgm) + " " + ShellQuote(pdf) + " 2>&1");
  Inked picture;
  const std::string data = folivo::testing::ReadFile(pgm);
  // Header fields between comment lines (Ghostscript writes one), then one
  // white-space byte before the samples.
  std::size_t at = 0;
  std::vector<std::string> fields;
  while (fields.size() < 4 && at < data.size()) {
    if (data[at] == '#') {
      at = data.find('\n', at);
      if (at == std::string::npos) return {};
    } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
      ++at;
    } else {
      const std::size_t end = data.find_first_of(" \t\r\n", at);
      if (end == std::string::npos) return {};
      fields.push_back(data.substr(at, end - at));
      at = end;
    }
  }
  if (fields.size() != 4 || fields[0] != "P5" || fields[3] != "255") return {};
  picture.width = std::atoi(fields[1].c_str());
  picture.height = std::atoi(fields[2].c_str());
  picture.samples = data.substr(at + 1);
  if (picture.samples.size() != std::size_t(picture.width) * picture.height) return {};
  picture.x0 = picture.width;
  picture.y0 = picture.height;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.at(x, y) >= 160) continue;
      picture.x0 = std::min(picture.x0, x);
      picture.y0 = std::min(picture.y0, y);
      picture.x1 = std::max(picture.x1, x);
      picture.y1 = std::max(picture.y1, y);
    }
  }
  return picture;
}

// Mean absolute difference of the two pictures' inked areas laid over one
// another at their top left corners (over the larger of the two).
double InkDifference(const Inked& a, const Inked& b) {
  const int w = std::max(a.x1 - a.x0, b.x1 - b.x0) + 1;
  const int h = std::max(a.y1 - a.y0, b.y1 - b.y0) + 1;
  const auto sample = [](const Inked& p, int x, int y) {
    const int px = p.x0 + x, py = p.y0 + y;
    return px < p.width && py < p.height ? p.at(px, py) : 255;
  };
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum += std::abs(sample(a, x, y) - sample(b, x, y));
  return sum / (double(w) * h);
}

TEST(PlainTextPdf, APageOfTheGivenSizeWithTheTextInAnEmbeddedFont) {
  platform::text::PlainTextStyle style;
  style.family = "DejaVu Sans";
  style.size = 10;
  const std::string pdf =
      platform::text::PrintPlainTextPdf("Hello there", style, 72, 600, 200, 30, 612, 792);
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos);
  EXPECT_NE(pdf.find("/FontFile"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

// What the printer lays out is what Pango lays out for the same text,
// family, size, width and alignment: pango-view's own PDF of it and ours,
// both drawn by Ghostscript, have their ink in the same shape and, in the
// box, at the same place.
TEST(PlainTextPdf, AsPangoViewPrintsItDrawnByGhostscript) {
  FOLIVO_PROGRAM_OR_SKIP("pango-view");
  FOLIVO_PROGRAM_OR_SKIP("gs");
  folivo::testing::TemporaryDirectory folder;
  struct Case {
    const char* what;
    std::string text;
    int width;
    int alignment;
    const char* align;
  };
  const Case cases[] = {
      {"one line", "Folivo replaced this", 300, 0, "left"},
      {"wrapped at words", "Folivo replaced this paragraph with a longer text", 180, 0, "left"},
      {"centred", "Folivo centred", 300, 2, "center"},
      {"right", "Folivo right", 300, 1, "right"},
  };
  for (const Case& c : cases) {
    const std::string base = (folder.path() / c.align).string() + std::to_string(c.width);
    platform::text::PlainTextStyle style;
    style.family = "DejaVu Sans";
    style.size = 20;
    style.alignment = c.alignment;
    // The box at whole points, 20 from the left, its top 10 below the top.
    const std::string ours =
        platform::text::PrintPlainTextPdf(c.text, style, 20, 30, c.width, 100, c.width + 40, 140);
    {
      FILE* file = std::fopen((base + "-ours.pdf").c_str(), "wb");
      ASSERT_TRUE(file);
      std::fwrite(ours.data(), 1, ours.size(), file);
      std::fclose(file);
    }
    RunCommand("pango-view -q --dpi=72 --margin=0 --font='DejaVu Sans 20' --wrap=word-char "
               "--width=" + std::to_string(c.width) + " --align=" + c.align + " -o " +
               ShellQuote(base + "-pango.pdf") + " -t " + ShellQuote(c.text));
    const Inked mine = GhostscriptPage(base + "-ours.pdf", base + "-ours.pgm");
    const Inked theirs = GhostscriptPage(base + "-pango.pdf", base + "-pango.pgm");
    ASSERT_GE(mine.x1, 0) << c.what;
    ASSERT_GE(theirs.x1, 0) << c.what;
    EXPECT_NEAR(mine.x1 - mine.x0, theirs.x1 - theirs.x0, 1) << c.what;
    EXPECT_NEAR(mine.y1 - mine.y0, theirs.y1 - theirs.y0, 1) << c.what;
    // In the box as on pango-view's page (whose width is the layout's).
    EXPECT_NEAR(mine.x0 - 20, theirs.x0, 1) << c.what;
    EXPECT_NEAR(mine.y0 - 10, theirs.y0, 1) << c.what;
    const double difference = InkDifference(mine, theirs);
    std::printf("%s: ink %dx%d at %d,%d in the box, pango-view %dx%d at %d,%d, difference %.2f\n",
                c.what, mine.x1 - mine.x0 + 1, mine.y1 - mine.y0 + 1, mine.x0 - 20, mine.y0 - 10,
                theirs.x1 - theirs.x0 + 1, theirs.y1 - theirs.y0 + 1, theirs.x0, theirs.y0,
                difference);
    EXPECT_LT(difference, 1) << c.what;
  }
}

TEST(PlainTextPdf, BadBoxesAreRefused) {
  const platform::text::PlainTextStyle style;
  for (const double width : {0.0, -1.0, 1e300}) {
    EXPECT_THROW(platform::text::PrintPlainTextPdf("x", style, 0, 0, width, 10, 100, 100),
                 std::invalid_argument);
  }
  // The box past the page.
  EXPECT_THROW(platform::text::PrintPlainTextPdf("x", style, 50, 50, 60, 10, 100, 100),
               std::invalid_argument);
}

}  // namespace
