// folivo permissions: the answers of a plain and of an encrypted document,
// and scripts/reading-oracles.py's permission check (qpdf's reading of the
// encryption) on the fixed corpus sample and qpdf-encrypted copies.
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

std::string PlainPdf() {
  return folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
}

TEST(PermissionsCommand, APlainDocumentAllowsEverythingAnEncryptedOneNoEdit) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "plain.pdf").string();
  std::ofstream(in, std::ios::binary) << PlainPdf();
  const auto plain = RunCli({"permissions", in});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out,
            "document: create - delete - modify yes copy yes print-high yes print yes fill-in -\n"
            "annotations: create yes delete yes modify yes copy - print-high - print - fill-in -\n"
            "fields: create yes delete yes modify yes copy - print-high - print - fill-in yes\n");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string locked = (folder.path() / "locked.pdf").string();
  RunCommand("qpdf --encrypt '' owner 256 --print=none -- " + ShellQuote(in) + " " +
             ShellQuote(locked));
  const auto json = RunCli({"permissions", "--json", locked}).Json();
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["permissions"]["document"].dump(),
            R"({"create":3,"delete":3,"modify":0,"copy":1,"print-high":0,"print":0,"fill-in":3})");
  EXPECT_EQ(json["permissions"]["fields"].dump(),
            R"({"create":0,"delete":0,"modify":0,"copy":3,"print-high":3,"print":3,"fill-in":0})");
}

TEST(PermissionsCommand, CorpusSampleAndEncryptedCopiesFollowQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const auto r = RunCommand(
      "/usr/bin/python3 " +
      ShellQuote((folivo::testing::SourceDir() / "scripts" / "reading-oracles.py").string()) +
      " " + ShellQuote(FOLIVO_EXECUTABLE) + " --only permissions --copies 1 --corpus " +
      ShellQuote(corpus.string()) + " --list " +
      ShellQuote((folivo::testing::SourceDir() / "tests/fixtures/reading-oracles-sample.txt")
                     .string()) +
      " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("permissions: 4 files checked (of 17), 4 pass, 0 fail"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("permission copies: 1 files checked (of 17), 1 pass, 0 fail; 20 items"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace folivo::cli
