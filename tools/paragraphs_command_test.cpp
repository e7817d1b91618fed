// `folivo paragraphs`: the list, one paragraph, JSON, rotation and the
// exit codes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

// Page 1: a left-aligned paragraph of two lines (read second) and a turned
// line; page 2
// turned by /Rotate 90 with a line upright in that view.
std::string ParagraphPages() {
  using morvane::pdf::store::testing::StreamObject;
  return morvane::pdf::store::testing::BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, StreamObject("", "BT /F1 10 Tf 12 TL 20 250 Td (A first line) Tj T* (and a\\\\b\\tc) Tj ET "
                           "BT /F1 10 Tf 0 1 -1 0 200 50 Tm (Turned) Tj ET")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Rotate 90 /Contents 7 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {7, StreamObject("", "BT /F1 10 Tf 0 1 -1 0 100 50 Tm (Upright when turned) Tj ET")},
  });
}

TEST(CliParagraphs, ListOneAndJson) {
  testing::TemporaryFile file(".pdf", ParagraphPages());
  const std::string path = file.path().string();
  const Outcome all = RunCli({"paragraphs", path, "--page", "1"});
  EXPECT_EQ(all.code, kExitOk) << all.err;
  // Code 9 has no character in the standard encoding: a NUL, read as the
  // gap it leaves.
  EXPECT_EQ(all.out, "0 1 20.00 235.00 63.90 258.50 0.00 left 2 A first line\\nand a\\\\b c\n");
  const Outcome turned = RunCli({"paragraphs", path, "--page", "1", "--rotation", "90"});
  EXPECT_EQ(turned.out, "0 0 191.50 50.00 203.00 81.68 90.00 none 1 Turned\n");
  // The page's own /Rotate by default.
  const Outcome page2 = RunCli({"paragraphs", path, "--page", "2"});
  EXPECT_NE(page2.out.find("Upright when turned"), std::string::npos) << page2.out;
  EXPECT_EQ(RunCli({"paragraphs", path, "--page", "2", "--rotation", "0"}).out, "");

  const Outcome at = RunCli({"paragraphs", path, "--page", "1", "--at", "30,240", "--json"});
  EXPECT_EQ(at.code, kExitOk) << at.err;
  EXPECT_NE(at.out.find("\"text\": \"A first line\\nand a\\\\b c\""), std::string::npos)
      << at.out;
  EXPECT_NE(at.out.find("\"alignment\": \"left\""), std::string::npos) << at.out;
  EXPECT_NE(at.out.find("\"lines\": 2"), std::string::npos) << at.out;
}

// A page whose PDF has no space characters: the word spaces its gaps
// imply, between a TJ's strings and between runs, as text extraction reads
// them; none where the gap is a kern.
TEST(CliParagraphs, WordSpacesFromGlyphGaps) {
  testing::TemporaryFile file(
      ".pdf", morvane::pdf::store::testing::BuildPdfFile({
                  {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>"},
                  {4, morvane::pdf::store::testing::StreamObject(
                          "", "BT /F1 12 Tf 20 150 Td [(Two)-400(Column)-400(Docu)-20(ment)] TJ "
                              "0 -14 Td (with) Tj 30 0 Td (Lorem) Tj ET")},
                  {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
              }));
  const Outcome r = RunCli({"paragraphs", file.path().string(), "--page", "1"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find(" Two Column Document\\nwith Lorem\n"), std::string::npos) << r.out;
}

TEST(CliParagraphs, ExitCodes) {
  testing::TemporaryFile file(".pdf", ParagraphPages());
  const std::string path = file.path().string();
  struct Case {
    std::vector<std::string> arguments;
    int code;
  } cases[] = {
      {{"paragraphs", path, "--page", "1", "--at", "30,240"}, kExitOk},
      {{"paragraphs", path, "--page", "1", "--at", "5,5"}, 4},
      {{"paragraphs", path, "--page", "3"}, kExitUsage},
      {{"paragraphs", path}, kExitUsage},
      {{"paragraphs", path, "--page", "1", "--at", "5"}, kExitUsage},
      {{"paragraphs", path + ".missing", "--page", "1"}, kExitFailure},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCli(c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments.back() << "\n" << r.err;
  }
}

}  // namespace
}  // namespace folivo::cli
