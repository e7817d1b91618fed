// `folivo edit --paragraph` on a paragraph that a form XObject draws: the
// form is written again as a new form without the old text, for the one
// drawing edited, and the peers read the saved file: qpdf checks it clean
// and finds the old form's data unchanged, poppler's text has the new
// words for the old on that page and the old ones where the form is drawn
// unedited, and poppler draws no pixel differently outside the old and new
// paragraphs' boxes (nothing at all on the other page).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli::edit_form_paragraph {
namespace {

using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using morvane::pdf::store::testing::StreamObject;

// Page 1 draws form 5 (a blue paragraph of two lines inside a save level,
// then a black bar) and form 6 (a line of text), and text of its own; page 2
// draws form 5 too.
std::string FormParagraphs() {
  const std::string resources =
      "/Resources << /Font << /F1 7 0 R >> /XObject << /Fx1 5 0 R /Fx2 6 0 R >> >>";
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 -40 400 40] "
                           "/Resources << /Font << /F1 7 0 R >> >>";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents 4 0 R >>",
      StreamObject("",
                   "q 1 0 0 1 72 600 cm /Fx1 Do Q\nq 1 0 0 1 72 200 cm /Fx2 Do Q\n"
                   "BT /F1 12 Tf 72 400 Td (Outside words of the page stay) Tj ET"),
      StreamObject(form,
                   "q 0 0 1 rg BT /F1 14 Tf 0 0 Td 16 TL (Inside the form old words here) Tj "
                   "(and a second line of them) ' ET Q 0 -36 200 4 re f"),
      StreamObject(form, "BT /F1 12 Tf 0 0 Td (Second form keeps its text) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents 9 0 R >>",
      StreamObject("", "q 1 0 0 1 72 600 cm /Fx1 Do Q"),
  });
}

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The box of the paragraph of page 1 that `folivo paragraphs` lists with
// this text in it.
std::optional<Box> ParagraphBox(const std::string& file, const std::string& text) {
  std::istringstream lines(RunCli({"paragraphs", file, "--page", "1"}).out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) == std::string::npos) continue;
    Box box;
    int layer = 0, index = 0;
    if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf", &layer, &index, &box.x0, &box.y0,
                    &box.x1, &box.y1) == 6)
      return box;
  }
  return std::nullopt;
}

std::string PageText(const std::string& file, int page) {
  const std::string n = std::to_string(page);
  return RunCommand("pdftotext -q -f " + n + " -l " + n + " " + ShellQuote(file) + " -").out;
}

// Page n at 72 dpi, as P6 bytes past the header (612 x 792 pixels).
std::string Pixels(const std::string& file, int page, const std::filesystem::path& base) {
  const std::string n = std::to_string(page);
  RunCommand("pdftoppm -r 72 -f " + n + " -l " + n + " -singlefile " + ShellQuote(file) + " " +
             ShellQuote(base.string()));
  const std::string data = folivo::testing::ReadFile(base.string() + ".ppm");
  const std::string header = "P6\n612 792\n255\n";
  return data.compare(0, header.size(), header) == 0 ? data.substr(header.size()) : "";
}

long DifferentPixelsOutside(const std::string& a, const std::string& b,
                            const std::vector<Box>& boxes) {
  if (a.size() != b.size() || a.size() != 612u * 792 * 3) return -1;
  long different = 0;
  for (int y = 0; y < 792; ++y) {
    for (int x = 0; x < 612; ++x) {
      const std::size_t at = (std::size_t(y) * 612 + x) * 3;
      if (a.compare(at, 3, b, at, 3) == 0) continue;
      const double px = x + 0.5, py = 792 - (y + 0.5);
      bool inside = false;
      for (const Box& box : boxes)
        inside = inside ||
                 (px >= box.x0 - 2 && px <= box.x1 + 2 && py >= box.y0 - 2 && py <= box.y1 + 2);
      if (!inside) ++different;
    }
  }
  return different;
}

TEST(EditFormParagraph, TheEditedDrawingOfTheFormIsWrittenAgainWithTheNewText) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "in.pdf").string();
  std::ofstream(in, std::ios::binary) << FormParagraphs();
  const std::optional<Box> old_box = ParagraphBox(in, "Inside the form");
  ASSERT_TRUE(old_box);
  char at[64];
  std::snprintf(at, sizeof at, "1:%.2f,%.2f", old_box->x0 + 2, old_box->y1 - 2);
  const std::string form_data =
      RunCommand("qpdf --show-object=5 --filtered-stream-data " + ShellQuote(in)).out;
  ASSERT_NE(form_data.find("Inside the form"), std::string::npos);

  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "--full" : "update");
    const std::string out = (folder.path() / (full ? "full.pdf" : "update.pdf")).string();
    std::vector<std::string> args = {"edit", in, "-o", out, "--paragraph", at, "--text",
                                     "Brand new words"};
    if (full) args.push_back("--full");
    const auto edit = RunCli(args);
    ASSERT_EQ(edit.code, kExitOk) << edit.err;
    const auto check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

    const std::string page1 = PageText(out, 1);
    EXPECT_NE(page1.find("Brand new words"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("Inside"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("second line"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Outside words of the page stay"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Second form keeps its text"), std::string::npos) << page1;
    // Page 2 draws the old form, unchanged.
    EXPECT_EQ(PageText(out, 2), PageText(in, 2));
    if (!full) {
      EXPECT_EQ(RunCommand("qpdf --show-object=5 --filtered-stream-data " + ShellQuote(out)).out,
                form_data);
    }

    const std::optional<Box> new_box = ParagraphBox(out, "Brand new");
    ASSERT_TRUE(new_box);
    const auto base = [&](const char* name) { return folder.path() / name; };
    EXPECT_EQ(DifferentPixelsOutside(Pixels(in, 1, base("in1")), Pixels(out, 1, base("out1")),
                                     {*old_box, *new_box}),
              0);
    const std::string in2 = Pixels(in, 2, base("in2"));
    EXPECT_FALSE(in2.empty());
    EXPECT_EQ(Pixels(out, 2, base("out2")), in2);
  }
}

}  // namespace
}  // namespace folivo::cli::edit_form_paragraph
