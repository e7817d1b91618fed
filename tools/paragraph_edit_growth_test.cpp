// `folivo edit --paragraph` with text longer than the paragraph's box: the
// box grows downward within the page and every word is printed (poppler
// reads them all, the new box starts where the old one did and ends lower);
// near the page's bottom edge, where the text cannot fit, the edit is
// refused with the reason and no file is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli::paragraph_growth {
namespace {

using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// One page with two single-line paragraphs in 12 point type. The baseline at 700 leaves most of
// the page below it to grow into; the one at 20 leaves less than two lines. The references count
// on objects being numbered from 1 in list order, so a new object belongs at the end.
std::string TwoParagraphs() {
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Short words at the top) Tj ET\n"
      "BT /F1 12 Tf 72 20 Td (Short words at the bottom) Tj ET";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// In PDF page space, where y runs upward: y1 is the top edge and y0 the bottom, so a box that
// grows downward gets a smaller y0.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Takes the first listed line that contains the text and has six readable leading numbers,
// otherwise nullopt. Layer and index are read just to get past them.
std::optional<Box> ParagraphBox(const std::string& file, const std::string& text) {
  std::istringstream lines(RunCli({"paragraphs", file, "--page", "1"}).out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) == std::string::npos) continue;
    Box box;
    int layer = 0, index = 0;
    if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf", &layer, &index, &box.x0, &box.y0, &box.x1, &box.y1) == 6)
      return box;
  }
  return std::nullopt;
}

// Turns each run of white space into one space, so text that was wrapped differently compares
// equal. The space after the last word keeps "width" from matching the start of a longer word.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string word; in >> word;) out += word + " ";
  return out;
}

// About 150 characters against the 22 of the top paragraph, so roughly seven lines at the old
// width.
const char* kLong =
    "This replacement text is a good deal longer than the few words it takes the place of, so that "
    "it has to run over several lines of the paragraph's width";

TEST(ParagraphEditGrowth, LongerTextGrowsTheBoxDownwardWithinThePage) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "in.pdf").string();
  const std::string out = (folder.path() / "out.pdf").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command reads it.
  std::ofstream(in, std::ios::binary) << TwoParagraphs();
  const std::optional<Box> old_box = ParagraphBox(in, "at the top");
  ASSERT_TRUE(old_box);
  char at[64];
  // A point on page 1, just inside the left edge and at half height, so that it falls within the
  // paragraph.
  std::snprintf(at, sizeof at, "1:%.2f,%.2f", old_box->x0 + 2, (old_box->y0 + old_box->y1) / 2);
  const auto edit = RunCli({"edit", in, "-o", out, "--paragraph", at, "--text", kLong});
  ASSERT_EQ(edit.code, kExitOk) << edit.err;
  const std::string text = RunCommand("pdftotext -q " + ShellQuote(out) + " -").out;
  EXPECT_NE(Words(text).find(Words(kLong)), std::string::npos) << text;
  EXPECT_NE(text.find("Short words at the bottom"), std::string::npos) << text;
  // One word is searched for, since a longer phrase could be split where the text wraps.
  const std::optional<Box> new_box = ParagraphBox(out, "replacement");
  ASSERT_TRUE(new_box);
  EXPECT_NEAR(new_box->y1, old_box->y1, 4);
  // At least 12 units lower, the size of the old type, so the box has gained more than a rounding
  // difference.
  EXPECT_LT(new_box->y0, old_box->y0 - 12);
  EXPECT_GE(new_box->y0, 0);
  // The width must hold, apart from a small tolerance: growth goes downward and not sideways.
  EXPECT_LE(new_box->x1, old_box->x1 + 2);
}

TEST(ParagraphEditGrowth, TextThatCannotFitAboveThePageEdgeIsRefused) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "in.pdf").string();
  const std::string out = (folder.path() / "out.pdf").string();
  std::ofstream(in, std::ios::binary) << TwoParagraphs();
  const std::optional<Box> box = ParagraphBox(in, "at the bottom");
  ASSERT_TRUE(box);
  char at[64];
  std::snprintf(at, sizeof at, "1:%.2f,%.2f", box->x0 + 2, (box->y0 + box->y1) / 2);
  const auto edit = RunCli({"edit", in, "-o", out, "--paragraph", at, "--text", kLong});
  EXPECT_NE(edit.code, kExitOk);
  EXPECT_NE(edit.err.find("does not fit on the page"), std::string::npos) << edit.err;
  // This has to come before the next edit, which writes to the same path.
  EXPECT_FALSE(std::filesystem::exists(out));
  // Text that fits there is taken.
  const auto short_edit = RunCli({"edit", in, "-o", out, "--paragraph", at, "--text", "Few words"});
  // Same input and same point as the refused edit, so the length of the text is what decided.
  EXPECT_EQ(short_edit.code, kExitOk) << short_edit.err;
}

}  // namespace
}  // namespace folivo::cli::paragraph_growth
