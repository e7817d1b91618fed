// folivo attachments: names made plain base names, bytes saved inside the
// folder whatever the names say, and scripts/reading-oracles.py's
// attachment check (pdfdetach, qpdf) on the fixed corpus sample.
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
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Length counts the data alone; the line break before endstream lies outside it, so an empty
// string gives Length 0 and still a complete stream.
std::string EmbeddedStream(const std::string& data) {
  return "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

// Files named with a folder, with parent steps and a control character,
// and an empty one.
std::string AttachmentsPdf() {
  // References go by position: the first string is object 1, so the Filespecs are objects 4 to 6
  // and their streams 7 to 9, and a string put in between would shift them. In the second
  // Filespec, \001 reaches the PDF as an octal escape for one control byte; F has backslashes as
  // separators, UF slashes.
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 4 0 R (b) 5 0 R "
       "(c) 6 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Filespec /F (docs/report.txt) /EF << /F 7 0 R >> >>",
       "<< /Type /Filespec /F (..\\\\..\\\\ev\\001il.sh) /UF (../../ev\\001il.sh) /EF << /F 8 0 R "
       ">> >>",
       "<< /Type /Filespec /F (empty) /EF << /F 9 0 R >> >>",
       EmbeddedStream("report bytes"), EmbeddedStream("#!/bin/sh"), EmbeddedStream("")});
}

TEST(AttachmentsCommand, NamesArePlainAndBytesStayInTheFolder) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "attached.pdf").string();
  std::ofstream(in, std::ios::binary) << AttachmentsPdf();
  // Neither deep nor saved exists yet, so the command has to make both. Two levels also match the
  // two parent steps in the second name: followed literally, they would lead back to the temporary
  // folder, where the count below would find the file.
  const std::filesystem::path saved = folder.path() / "deep" / "saved";
  const auto listed = RunCli({"attachments", in, "--save", saved.string()});
  ASSERT_EQ(listed.code, kExitOk) << listed.err;
  EXPECT_EQ(listed.out, "12 /report.txt\n9 /evil.sh\n0 /empty\n");
  EXPECT_EQ(ReadFile(saved / "report.txt"), "report bytes");
  EXPECT_EQ(ReadFile(saved / "evil.sh"), "#!/bin/sh");
  EXPECT_EQ(ReadFile(saved / "empty"), "");
  std::size_t entries = 0;
  // Walking from the temporary folder, not from saved, counts folders too and whatever landed
  // above saved: 1 + 2 + 3 = 6.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 6u) << "the input, deep, saved and the three files";
  // Listing alone, without --save. The whole entry is compared as text, so a missing or extra key
  // fails too.
  const auto json = RunCli({"attachments", "--json", in}).Json();
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["attachments"][1].dump(), R"({"folder":"/","name":"evil.sh","size":9})");
}

// Three files named dup.txt and names that leave nothing: each is listed
// and saved as itself, under a numbered name where its own is taken.
TEST(AttachmentsCommand, FilesOfOneNameAreEachListedAndSavedAsThemselves) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "clash.pdf").string();
  // Filespecs are objects 4 to 8, streams 9 to 13. The payloads are all 9 bytes long, so a mix-up
  // shows in their last digit, not in the size.
  std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 4 0 R (b) 5 0 R (c) 6 0 R "
       "(d) 7 0 R (e) 8 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Filespec /F (dup.txt) /EF << /F 9 0 R >> >>", "<< /Type /Filespec /F (dup.txt) /EF << /F 10 0 R >> >>",
       "<< /Type /Filespec /F (x/dup.txt) /EF << /F 11 0 R >> >>", "<< /Type /Filespec /F (..) /EF << /F 12 0 R >> >>",
       "<< /Type /Filespec /F (.) /EF << /F 13 0 R >> >>", EmbeddedStream("payload 0"), EmbeddedStream("payload 1"),
       EmbeddedStream("payload 2"), EmbeddedStream("payload 3"), EmbeddedStream("payload 4")});
  const std::filesystem::path saved = folder.path() / "saved";
  const auto listed = RunCli({"attachments", in, "--save", saved.string()});
  ASSERT_EQ(listed.code, kExitOk) << listed.err;
  // x/dup.txt loses its folder and so becomes the third dup.txt. The number goes before the
  // extension, or at the end where there is none.
  EXPECT_EQ(listed.out, "9 /dup.txt\n9 /dup (1).txt\n9 /dup (2).txt\n9 /attachment\n9 /attachment (1)\n");
  const struct {
    const char* name;
    const char* bytes;
  } files[] = {{"dup.txt", "payload 0"}, {"dup (1).txt", "payload 1"}, {"dup (2).txt", "payload 2"},
               {"attachment", "payload 3"}, {"attachment (1)", "payload 4"}};
  for (const auto& file : files) EXPECT_EQ(ReadFile(saved / file.name), file.bytes) << file.name;
  // Fewer than five entries would mean one file overwrote another, more that something was left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), std::filesystem::directory_iterator()), 5);
}

TEST(AttachmentsCommand, CorpusSampleAgreesWithPdfdetachAndQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfdetach");
  const auto r = RunCommand(
      "/usr/bin/python3 " +
      ShellQuote((folivo::testing::SourceDir() / "scripts" / "reading-oracles.py").string()) +
      " " + ShellQuote(FOLIVO_EXECUTABLE) + " --only attachments --corpus " +
      ShellQuote(corpus.string()) + " --list " +
      ShellQuote((folivo::testing::SourceDir() / "tests/fixtures/reading-oracles-sample.txt")
                     .string()) +
      " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The exit code alone does not tell how much was compared; this line requires that 5 of the 17
  // files were checked and passed.
  EXPECT_NE(r.out.find("attachments: 5 files checked (of 17), 5 pass, 0 fail"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace folivo::cli
