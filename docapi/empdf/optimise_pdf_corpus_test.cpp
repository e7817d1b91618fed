// The optimiser's rewrite on copies of corpus files: qpdf checks the result
// clean, and pdfinfo, pdftotext and pdftoppm find the same pages, text and
// pixels; encrypted and signed files are refused and left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "docapi/empdf/document_save.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::HaveProgram;
using folivo::testing::PixelPsnr;
using folivo::testing::ReadFile;
using folivo::testing::RunCommandWithCpuLimit;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryDirectory;

// Keeps the captured output and drops the exit code, so a tool that fails shows up here as empty
// or partial text, and callers have to judge by that.
std::string PeerOutput(const std::string& command) { return RunCommandWithCpuLimit(command, 60).out; }

// Returns the whole line, label included, since it is only compared with another such line or
// tested for being empty. Without a newline after it, find gives npos and substr stops at the end
// of the text.
std::string Pages(const std::filesystem::path& pdf) {
  const std::string info = PeerOutput("pdfinfo " + ShellQuote(pdf.string()) + " 2>/dev/null");
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? "" : info.substr(at, info.find('\n', at) - at);
}

// The first page at 36 dpi, as pdftoppm draws it.
std::string FirstPagePixels(const std::filesystem::path& pdf) {
  // The flags -f 1 -l 1 keep the drawing to one page, and 36 dpi gives half a pixel per point: a
  // page of 612 by 792 points becomes 306 by 396 pixels.
  return folivo::testing::PnmPixels(
      PeerOutput("pdftoppm -f 1 -l 1 -r 36 " + ShellQuote(pdf.string()) + " 2>/dev/null"));
}

bool Optimise(const std::filesystem::path& from, const std::filesystem::path& to) {
  return optimisePDF(nq::String(from.c_str()), nq::String(to.c_str()));
}

TEST(OptimisePDFCorpus, RewritesKeepPagesTextAndPixels) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "the corpus is not present";
  for (const char* program : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm"})
    if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  // One folder serves every round and the file names repeat, so each round has to deal with what
  // the one before left behind.
  TemporaryDirectory folder;
  int optimised = 0;
  for (const std::filesystem::path& source :
       folivo::testing::SampleOfCorpus(*corpus / "pdfjs/test/pdfs", 60, 1 << 20)) {
    SCOPED_TRACE(source.string());
    // Only files the peers read cleanly make a comparison.
    if (RunCommandWithCpuLimit("qpdf --check " + ShellQuote(source.string()) + " >/dev/null 2>&1", 60)
            .exit_code != 0 ||
        Pages(source).empty())
      continue;
    const std::filesystem::path copy = folder.path() / "copy.pdf";
    const std::filesystem::path out = folder.path() / "optimised.pdf";
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    // An output left from the round before would fail the check after a refusal, or be compared as
    // if this round had written it.
    std::filesystem::remove(out);
    // A refusal is allowed for a corpus file, provided that nothing is left at the output path.
    if (!Optimise(copy, out)) {
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ++optimised;
    EXPECT_EQ(ReadFile(copy), ReadFile(source));
    const auto check = RunCommandWithCpuLimit("qpdf --check " + ShellQuote(out.string()) + " 2>&1", 60);
    // qpdf exits with 0 only when it finds neither errors nor warnings; its report is printed when
    // the check fails.
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(Pages(out), Pages(copy));
    EXPECT_EQ(PeerOutput("pdftotext " + ShellQuote(out.string()) + " - 2>/dev/null"),
              PeerOutput("pdftotext " + ShellQuote(copy.string()) + " - 2>/dev/null"));
    // A threshold instead of equality lets tiny drawing differences pass. By the usual formula for
    // 8-bit samples, 50 dB is a root mean square error of about 0.8 of a level.
    EXPECT_GE(PixelPsnr(FirstPagePixels(out), FirstPagePixels(copy)), 50);
  }
  // Refused files are skipped above, so without this floor the test would pass even if the
  // optimiser refused everything.
  EXPECT_GE(optimised, 5);
}

TEST(OptimisePDFCorpus, EncryptedAndSignedFilesAreLeftAlone) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "the corpus is not present";
  TemporaryDirectory folder;
  std::vector<std::filesystem::path> refused = {
      *corpus / "qpdf/qpdf/qtest/qpdf/digitally-signed.pdf",
      *corpus / "pdfjs/test/pdfs/signed_verified.pdf"};
  // The encrypted case is made on the spot and needs qpdf; without it the signed files are still
  // tested.
  if (HaveProgram("qpdf")) {
    const std::filesystem::path encrypted = folder.path() / "encrypted.pdf";
    ASSERT_EQ(folivo::testing::RunCommand(
                  "qpdf --encrypt user owner 256 -- " +
                  ShellQuote((*corpus / "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf").string()) + " " +
                  ShellQuote(encrypted.string()))
                  .exit_code,
              0);
    refused.push_back(encrypted);
  }
  for (const std::filesystem::path& source : refused) {
    SCOPED_TRACE(source.string());
    ASSERT_TRUE(std::filesystem::exists(source));
    // Confirms that the input really carries a signature, so that a refusal is tested on the right
    // kind of file. The encrypted copy is made without one and is left out.
    if (HaveProgram("pdfsig") && source.filename() != "encrypted.pdf") {
      EXPECT_NE(PeerOutput("pdfsig " + ShellQuote(source.string()) + " 2>&1").find("Signature #1"),
                std::string::npos);
    }
    const std::filesystem::path copy = folder.path() / "copy.pdf";
    const std::filesystem::path out = folder.path() / "out.pdf";
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(Optimise(copy, out));
    // The output path is not cleared between rounds: no round may create it, and one that did
    // would make the later rounds fail here too.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(ReadFile(copy), ReadFile(source));
    // Asked to write over itself, it is refused all the same.
    EXPECT_FALSE(Optimise(copy, copy));
    // Compared again because a save onto its own input could damage the file before the refusal is
    // returned.
    EXPECT_EQ(ReadFile(copy), ReadFile(source));
  }
}

TEST(OptimisePDFCorpus, AFileThatIsNoPDFIsRefused) {
  TemporaryDirectory folder;
  const std::filesystem::path bad = folder.path() / "bad.pdf";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the optimiser opens it.
  std::ofstream(bad) << "not a PDF at all";
  EXPECT_FALSE(Optimise(bad, folder.path() / "out.pdf"));
  EXPECT_FALSE(Optimise(folder.path() / "missing.pdf", folder.path() / "out.pdf"));
  // Both calls name the same output, so this one check covers the unreadable input and the missing
  // one.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.pdf"));
}

}  // namespace
}  // namespace empdf
