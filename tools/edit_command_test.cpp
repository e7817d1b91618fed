// folivo edit: saves through the document API, checked byte for byte and
// against qpdf and pdftoppm (scripts/save-check.py on the project's sample;
// the corpus is the script's own run).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using folivo::testing::ReadFile;
using folivo::testing::TemporaryDirectory;

// The path goes to RunCli as a plain argument. No test here names it as the target of a save; the
// one that saves in place works on a copy.
std::string SamplePath() { return (folivo::testing::SourceDir() / "samples/sample.pdf").string(); }

// With no edit option there is nothing to append, so the output must equal the input in full, not
// just begin with it.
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
  // The save below goes over its own input, so it works on a copy and the sample stays as it is
  // for the comparison.
  std::filesystem::copy_file(SamplePath(), path);
  const auto outcome = RunCli({"edit", path, "-o", path, "--info", "Title=Edited title"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  const std::string original = ReadFile(SamplePath());
  const std::string saved = ReadFile(path);
  // An update adds bytes only after the old ones. Comparing the first original.size() bytes shows
  // that none of them was rewritten; a shorter result fails too, as substr then returns less.
  EXPECT_EQ(saved.substr(0, original.size()), original);
  // The search is on raw bytes, so it expects the entry uncompressed and with no space between key
  // and value.
  EXPECT_NE(saved.find("/Title(Edited title)"), std::string::npos);
  // Reading the title back shows that the appended part is reachable from the end of the file,
  // which the byte search alone cannot tell.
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
    // The block ends the stream's life, so its buffer is flushed and the file closed before the
    // edit opens it.
    std::ofstream file(in, std::ios::binary);
    file << folivo::testing::WritePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        "/Info << /Author (An author) >>");
  }
  const auto outcome = RunCli({"edit", in, "-o", out, "--info", "Title=Edited title"});
  ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
  // Equal bytes would mean that the edit was dropped and the input merely copied.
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
  // Nine characters are the eight of %PDF-1.7 and the newline after them.
  EXPECT_EQ(saved.substr(0, 9), "%PDF-1.7\n");
  // In a trailer, /Prev points to an earlier cross-reference section, which a file written afresh
  // does not have. The whole file is searched, so a /Prev key in plain bytes elsewhere, as outline
  // items have, would fail this as well.
  EXPECT_EQ(saved.find("/Prev"), std::string::npos);
  EXPECT_EQ(RunCli({"pages", out}).code, kExitOk);
}

// Two exit codes are kept apart: kExitUsage for a command line that is wrong in itself (no -o, an
// --info without =), kExitFailure for a well-formed one whose input or target cannot be used.
TEST(EditCommand, BadArgumentsAndUnwritableTargetsFail) {
  EXPECT_EQ(RunCli({"edit", SamplePath()}).code, kExitUsage);
  EXPECT_EQ(RunCli({"edit", SamplePath(), "-o", "/tmp/x.pdf", "--info", "Title"}).code,
            kExitUsage);
  const auto outcome = RunCli({"edit", SamplePath(), "-o", "/nonexistent-folivo/x.pdf"});
  EXPECT_EQ(outcome.code, kExitFailure);
  EXPECT_NE(outcome.err.find("cannot be written"), std::string::npos) << outcome.err;
  EXPECT_EQ(RunCli({"edit", "/nonexistent-folivo.pdf", "-o", "/tmp/x.pdf"}).code, kExitFailure);
}

// The one line of a failed save: the system's reason for the target.
TEST(EditCommand, AFailedSaveSaysTheSystemsReasonInOneLine) {
  TemporaryDirectory folder;
  // This run saves an update and the next a full rewrite, so both ways of saving must report
  // alike. The whole of err is compared: a second line or another prefix fails.
  const auto missing = RunCli({"edit", SamplePath(), "-o", "/nonexistent-folivo/x.pdf", "--info", "Title=T"});
  EXPECT_EQ(missing.code, kExitFailure);
  EXPECT_EQ(missing.err, "folivo: /nonexistent-folivo/x.pdf: cannot be written: No such file or directory\n");
  const std::string folder_target = folder.path().string();
  const auto directory = RunCli({"edit", SamplePath(), "-o", folder_target, "--full"});
  EXPECT_EQ(directory.code, kExitFailure);
  EXPECT_EQ(directory.err, "folivo: " + folder_target + ": cannot be written: Is a directory\n");
  // The failed save must not have removed the folder or put a file in its place.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

// A pipe or a device is written as Unix users expect, never replaced by a
// file.
TEST(EditCommand, PipesAndDevicesAreWrittenNotReplaced) {
  TemporaryDirectory folder;
  const auto pipe = folder.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string read;
  // Opening a pipe for writing waits until someone opens it for reading, and a pipe holds a
  // limited number of bytes. The reader must therefore run beside the save; reading after it on
  // the same thread would block for good.
  std::thread reader([&] { read = ReadFile(pipe); });
  const auto piped = RunCli({"edit", SamplePath(), "-o", pipe.string()});
  // The thread fills read, so it is joined before the string is looked at.
  reader.join();
  EXPECT_EQ(piped.code, kExitOk) << piped.err;
  EXPECT_EQ(read, ReadFile(SamplePath()));
  // Saving to a temporary file and renaming it over the target would leave a regular file here.
  EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
  // The title makes this a save with an update, where the pipe above got an unchanged copy.
  const auto null = RunCli({"edit", SamplePath(), "-o", "/dev/null", "--info", "Title=T"});
  EXPECT_EQ(null.code, kExitOk) << null.err;
  EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);
}

// Info entries of another kind than a string (a TeX engine's ModDate
// false, a numeric Title) are replaced, as an update and whole.
TEST(EditCommand, InfoEntriesOfAnotherKindAreReplaced) {
  TemporaryDirectory folder;
  const std::string in = (folder.path() / "in.pdf").string();
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the first edit. Object 4 is the Info, with a number and a boolean where strings are usual.
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", "<< /Title 5 /ModDate false >>"},
      "/Info 4 0 R");
  // The rotation asks for no change of the Info, yet its save must also cope with the odd entries;
  // the other two set the title, once as an update and once whole.
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--rotate", "90"}, {"--info", "Title=New"},
                                             {"--info", "Title=New", "--full"}}) {
    const std::string out = (folder.path() / "out.pdf").string();
    std::vector<std::string> args = {"edit", in, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto outcome = RunCli(args);
    EXPECT_EQ(outcome.code, kExitOk) << extra.back() << ": " << outcome.err;
    if (extra[0] == "--info") {
      const auto info = RunCli({"info", out});
      EXPECT_NE(info.out.find("New"), std::string::npos) << info.out;
    }
  }
}

// An encrypted file whose objects qpdf packed: the full rewrite packs them
// again, each object stream encrypted whole with its own key and the
// strings inside it in the clear, the Encrypt dictionary outside; qpdf
// reads every object back, and the file does not grow.
TEST(EditCommand, AFullRewriteOfAnEncryptedPackedFilePacksItAgain) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using folivo::testing::RunCommand;
  using folivo::testing::ShellQuote;
  TemporaryDirectory folder;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Items 5 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
                                      "<< /Length 3 >>\nstream\nq Q\nendstream"};
  // Object 5 will be this array. Entry i refers to object i + 6, so item 0 is object 6 and item
  // 149 is object 155. The catalog's /Items leads to the array, which keeps all of them reachable
  // in a full rewrite.
  std::string items = "[";
  for (int i = 0; i < 150; ++i) {
    items += " " + std::to_string(i + 6) + " 0 R";
    objects.push_back("<< /Item " + std::to_string(i) + " /Name (item " + std::to_string(i) + ") >>");
  }
  // Inserted at index 4, the array becomes object 5 and moves the 150 dictionaries up by one, to
  // the numbers it refers to.
  objects.insert(objects.begin() + 4, items + " ]");
  const std::string plain = (folder.path() / "plain.pdf").string();
  std::ofstream(plain, std::ios::binary) << folivo::testing::WritePdf(objects);
  // Each entry is the key length with its options, placed between qpdf's passwords and the closing
  // --: RC4 with 40 and 128 bits, then AES with 128 and 256.
  for (const char* method : {"40", "128 --use-aes=n", "128 --use-aes=y", "256"}) {
    SCOPED_TRACE(method);
    const std::string in = (folder.path() / "in.pdf").string();
    const std::string out = (folder.path() / "out.pdf").string();
    ASSERT_EQ(RunCommand("qpdf --allow-weak-crypto --object-streams=generate --encrypt user owner " +
                         std::string(method) + " -- " + ShellQuote(plain) + " " + ShellQuote(in))
                  .exit_code,
              0);
    // The edit opens the file with the owner password, while the checks below use the user
    // password: the rewrite must keep both the encryption and that second way in.
    const auto outcome = RunCli({"edit", in, "--password", "owner", "--info", "Title=Packed (again)", "--full", "-o", out});
    ASSERT_EQ(outcome.code, kExitOk) << outcome.err;
    const std::string written = ReadFile(out);
    EXPECT_NE(written.find("/Type/ObjStm"), std::string::npos);
    // The text begins 61 of the names: item 1, items 10 to 19 and items 100 to 149.
    EXPECT_EQ(written.find("item 1"), std::string::npos) << "a packed string is readable without the key";
    // A tenth more is allowed, in whole bytes: an input of 20000 may become 22000. The
    // multiplication comes first, since 11 / 10 alone would be 1.
    EXPECT_LE(written.size(), ReadFile(in).size() * 11 / 10);
    const auto check = RunCommand("qpdf --password=user --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    const auto json = RunCommand("qpdf --password=user --json=2 --json-key=qpdf " + ShellQuote(out));
    ASSERT_EQ(json.exit_code, 0);
    // Five samples from the whole run: 0, 37, 74, 111 and 148. In this JSON qpdf marks a text
    // string with u:.
    for (int i = 0; i < 150; i += 37)
      EXPECT_NE(json.out.find("\"u:item " + std::to_string(i) + "\""), std::string::npos) << i;
    const auto info = RunCli({"info", out, "--password", "user"});
    EXPECT_NE(info.out.find("Packed (again)"), std::string::npos) << info.out;
  }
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
  // The count is checked besides the exit code, so a run that found nothing to check does not
  // pass.
  EXPECT_NE(result.out.find("checked 1, passed 1"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace folivo::cli
