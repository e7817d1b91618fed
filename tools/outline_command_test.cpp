// folivo outline: the walk of a made outline (levels, kinds, a named
// destination, a chain that loops), and scripts/reading-oracles.py's
// outline check (qpdf, mutool and pikepdf) on the fixed corpus sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Three pages; items A (page 2, XYZ) with child A1 (FitH null: a Fit of
// page 3), then B (a named destination, page 1), whose Next comes back to
// A: the chain ends there.
std::string OutlinePdf() {
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Dests << /there [3 0 R /Fit] >> >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
       "<< /Title (A) /Parent 6 0 R /Next 9 0 R /First 8 0 R /Last 8 0 R /Count 1 "
       "/Dest [4 0 R /XYZ 0 100 0] >>",
       "<< /Title (A1) /Parent 7 0 R /Dest [5 0 R /FitH null] >>",
       "<< /Title <FEFF0042> /Parent 6 0 R /Prev 7 0 R /Next 7 0 R /Dest /there >>"});
}

TEST(OutlineCommand, ListsLevelsPagesAndKindsAndEndsALoop) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "outline.pdf").string();
  std::ofstream(in, std::ios::binary) << OutlinePdf();
  const auto listed = RunCli({"outline", in});
  ASSERT_EQ(listed.code, kExitOk) << listed.err;
  EXPECT_EQ(listed.out, "A -> page 2 /XYZ\n  A1 -> page 3 /Fit\nB -> page 1 /Fit\n");
  const auto json = RunCli({"outline", "--json", in}).Json();
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["outline"].dump(),
            R"([{"title":"A","kind":"/XYZ","page":2,"kids":[{"title":"A1","kind":"/Fit",)"
            R"("page":3,"kids":[]}]},{"title":"B","kind":"/Fit","page":1,"kids":[]}])");
  // A document without an outline lists nothing.
  const std::string bare = (folder.path() / "bare.pdf").string();
  std::ofstream(bare, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
  const auto none = RunCli({"outline", "--json", bare});
  EXPECT_EQ(none.code, kExitOk) << none.err;
  EXPECT_EQ(none.Json()["outline"].dump(), "[]");
}

TEST(OutlineCommand, CorpusSampleAgreesWithQpdfMutoolAndPikepdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  const auto r = RunCommand(
      "/usr/bin/python3 " +
      ShellQuote((folivo::testing::SourceDir() / "scripts" / "reading-oracles.py").string()) +
      " " + ShellQuote(FOLIVO_EXECUTABLE) + " --only outlines --corpus " +
      ShellQuote(corpus.string()) + " --list " +
      ShellQuote((folivo::testing::SourceDir() / "tests/fixtures/reading-oracles-sample.txt")
                     .string()) +
      " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("outlines: 12 files checked (of 17), 12 pass, 0 fail"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace folivo::cli
