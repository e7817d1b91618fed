// folivo render against mutool and pdftoppm on a fixed sample of corpus
// files (rotated pages of every quarter turn, crop boxes, text in several
// font kinds, shadings): page 1 at 72 dpi must be as near the nearer peer
// as the peers are to each other (the rule of scripts/render-check.py,
// which runs it over the whole corpus). Skips without the corpus or peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using morvane::pdf::render::testing::Picture;
using morvane::pdf::render::testing::Psnr;

Picture ReadPicture(const std::filesystem::path& path) {
  Picture picture;
  const std::string pnm = folivo::testing::ReadFile(path);
  if (std::sscanf(pnm.c_str(), "P6 %d %d", &picture.width, &picture.height) != 2) return {};
  const std::string pixels = folivo::testing::PnmPixels(pnm);
  picture.rgb.assign(pixels.begin(), pixels.end());
  return picture;
}

// A folder without a PDF both peers draw is no pass: the check says so
// and fails, rather than printing 100 %.
TEST(RenderCorpus, CheckScriptFailsOnAFolderWithNothingToCompare) {
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PYTHON_OR_SKIP(python, "numpy");
  folivo::testing::TemporaryDirectory folder;
  std::filesystem::create_directory(folder.path() / "corpus");
  const folivo::testing::CommandResult r = folivo::testing::RunCommand(
      python + " " +
      folivo::testing::ShellQuote(
          (folivo::testing::SourceDir() / "scripts" / "render-check.py").string()) +
      " " + folivo::testing::ShellQuote(FOLIVO_EXECUTABLE) + " --corpus " +
      folivo::testing::ShellQuote((folder.path() / "corpus").string()) + " --cache " +
      folivo::testing::ShellQuote((folder.path() / "cache").string()));
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("no file drawn by both peers (of 0 checked)"), std::string::npos) << r.out;
}

TEST(RenderCorpus, AFixedSampleDrawsAsThePeersDo) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  for (const char* name : {
           "qpdf/qpdf/qtest/qpdf/inherited-rotate.pdf",    // 90, inherited
           "pdfjs/test/pdfs/hello_world_rotated.pdf",      // 90
           "qpdf/qpdf/qtest/qpdf/copy-foreign-objects-in.pdf",  // 180
           "qpdf/qpdf/qtest/qpdf/to-rotate.pdf",           // 270
           "qpdf/qpdf/qtest/qpdf/boxes.pdf",               // crop box
           "pdfjs/test/pdfs/boundingBox_invalid.pdf",
           "pdfjs/test/pdfs/shading_extend.pdf",
           "pdfjs/test/pdfs/ZapfDingbats.pdf",
           "pdfjs/test/pdfs/cid_cff.pdf",
           "pdfjs/test/pdfs/font_ascent_descent.pdf",
       }) {
    SCOPED_TRACE(name);
    const std::filesystem::path pdf = corpus / name;
    if (!std::filesystem::exists(pdf)) continue;
    folivo::testing::TemporaryDirectory folder;
    const std::filesystem::path ours = folder.path() / "ours.ppm";
    const cli_testing::Outcome r = cli_testing::RunCli({"render", pdf.string(), "-o", ours.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::string q = folivo::testing::ShellQuote(pdf.string());
    ASSERT_EQ(folivo::testing::RunCommandWithCpuLimit(
                  "mutool draw -q -r 72 -o " +
                      folivo::testing::ShellQuote((folder.path() / "m.ppm").string()) + " " + q +
                      " 1",
                  60)
                  .exit_code,
              0);
    ASSERT_EQ(folivo::testing::RunCommandWithCpuLimit(
                  "pdftoppm -r 72 -f 1 -l 1 -cropbox -singlefile " + q + " " +
                      folivo::testing::ShellQuote((folder.path() / "p").string()),
                  60)
                  .exit_code,
              0);
    const Picture a = ReadPicture(ours), m = ReadPicture(folder.path() / "m.ppm"),
                  p = ReadPicture(folder.path() / "p.ppm");
    ASSERT_FALSE(a.empty() || m.empty() || p.empty());
    EXPECT_LE(std::abs(a.width - p.width), 1);
    EXPECT_LE(std::abs(a.height - p.height), 1);
    const auto capped = [](double psnr) { return std::min(psnr, 99.0); };
    const double peers = capped(Psnr(m, p));
    const double nearer = std::max(capped(Psnr(a, m)), capped(Psnr(a, p)));
    EXPECT_GE(nearer, std::min(30.0, peers) - 0.5) << "peers " << peers;
  }
}

}  // namespace
}  // namespace folivo::cli
