// folivo edit: saves through the document API, checked byte for byte and
// against qpdf and pdftoppm (scripts/save-check.py on the project's sample;
// the corpus is the script's own run).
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
using folivo::testing::ReadFile;
using folivo::testing::TemporaryDirectory;

std::string SamplePath() { return (folivo::testing::SourceDir() / "samples/sample.pdf").string(); }

TEST(EditCommand, AnUnchangedDocumentIsCopiedByteForByte) {
  TemporaryDirectory folder;
  const std::string out = (folder.path() / "out.pdf").string();
  const auto outcome = RunCli({"edit", SamplePath(), "-o", out});
  EXPECT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_EQ(ReadFile(out), ReadFile(SamplePath()));
}

TEST(EditCommand, InfoEntriesAreAppendedAsAnUpdateAndOutMayBeIn) {
  TemporaryDirectory folder;
  const std::string path = (folder.path() / "doc.pdf").string();
  std::filesystem::copy_file(SamplePath(), path);
  const auto outcome = RunCli({"edit", path, "-o", path, "--info", "Title=Edited title"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::string original = ReadFile(SamplePath());
  const std::string saved = ReadFile(path);
  EXPECT_EQ(saved.substr(0, original.size()), original);
  EXPECT_NE(saved.find("/Title(Edited title)"), std::string::npos);
  const auto info = RunCli({"info", path});
  EXPECT_NE(info.out.find("Edited title"), std::string::npos) << info.out;
}

// An Info written into the trailer itself: the trailer is no object a save
// writes, so the edit goes to an Info object of its own, keeping the
// entries the trailer's had.
TEST(EditCommand, AnInfoInsideTheTrailerIsSavedWithTheEdit) {
  TemporaryDirectory folder;
  const std::string in = (folder.path() / "in.pdf").string();
  const std::string out = (folder.path() / "out.pdf").string();
  {
    std::ofstream file(in, std::ios::binary);
    file << folivo::testing::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        "/Info << /Author (An author) >>");
  }
  const auto outcome = RunCli({"edit", in, "-o", out, "--info", "Title=Edited title"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  EXPECT_NE(ReadFile(out), ReadFile(in));
  const auto info = RunCli({"info", out});
  EXPECT_NE(info.out.find("Edited title"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("An author"), std::string::npos) << info.out;
}

TEST(EditCommand, FullRewritesStartAfresh) {
  TemporaryDirectory folder;
  const std::string out = (folder.path() / "full.pdf").string();
  const auto outcome = RunCli({"edit", SamplePath(), "-o", out, "--full"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::string saved = ReadFile(out);
  EXPECT_EQ(saved.substr(0, 9), "%PDF-1.7\n");
  EXPECT_EQ(saved.find("/Prev"), std::string::npos);
  EXPECT_EQ(RunCli({"pages", out}).code, kExitOk);
}

TEST(EditCommand, BadArgumentsAndUnwritableTargetsFail) {
  EXPECT_EQ(RunCli({"edit", SamplePath()}).code, kExitUsage);
  EXPECT_EQ(RunCli({"edit", SamplePath(), "-o", "/tmp/x.pdf", "--info", "Title"}).code,
            kExitUsage);
  const auto outcome = RunCli({"edit", SamplePath(), "-o", "/nonexistent-folivo/x.pdf"});
  EXPECT_EQ(outcome.code, kExitFailure);
  EXPECT_NE(outcome.err.find("cannot be written"), std::string::npos) << outcome.err;
  EXPECT_EQ(RunCli({"edit", "/nonexistent-folivo.pdf", "-o", "/tmp/x.pdf"}).code, kExitFailure);
}

TEST(EditCommand, TheSampleSavesPassTheOracles) {
  if (!folivo::testing::HaveProgram("qpdf") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "qpdf or pdftoppm missing";
  const auto python = folivo::testing::PythonWith("json");
  if (!python) GTEST_SKIP() << "python3 missing";
  const auto result = folivo::testing::RunCommand(
      *python + " " + folivo::testing::ShellQuote((folivo::testing::SourceDir() /
                                                   "scripts/save-check.py")
                                                      .string()) +
      " " + FOLIVO_EXECUTABLE + " " + folivo::testing::ShellQuote(SamplePath()) + " 2>&1");
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find("checked 1, passed 1"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace folivo::cli
