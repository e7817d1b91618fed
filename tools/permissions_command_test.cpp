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

// The bodies refer to each other by position: catalog 1, page tree 2, page 3. Putting another
// object between them means renumbering the references.
std::string PlainPdf() {
  return folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
}

// With nothing to restrict it, the plain file answers "yes" to every question that applies, and
// "-" marks the others. The encrypted copy then shows that forbidding print turns only print and
// print-high to 0: modify and copy stay 1, and the field answers do not move.
TEST(PermissionsCommand, APlainDocumentAllowsEverythingAnEncryptedOneItsBits) {
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "plain.pdf").string();
  std::ofstream(in, std::ios::binary) << PlainPdf();
  const auto plain = RunCli({"permissions", in});
  ASSERT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out,
            "document: create - delete - modify yes copy yes print-high yes print yes fill-in -\n"
            "annotations: create yes delete yes modify yes copy - print-high - print - fill-in -\n"
            "fields: create yes delete yes modify yes copy - print-high - print - fill-in yes\n");
  // Placed after the plain checks, so those have already run where qpdf is absent.
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string locked = (folder.path() / "locked.pdf").string();
  // The empty user password lets the next run open the file without --password, and so with the
  // user's rights and not the owner's.
  RunCommand("qpdf --encrypt '' owner 256 --print=none -- " + ShellQuote(in) + " " +
             ShellQuote(locked));
  const auto json = RunCli({"permissions", "--json", locked}).Json();
  ASSERT_FALSE(json.is_discarded());
  // Comparing the dumped row as text also pins the order of the keys and the 3 of each question
  // that does not apply.
  EXPECT_EQ(json["permissions"]["document"].dump(),
            R"({"create":3,"delete":3,"modify":1,"copy":1,"print-high":0,"print":0,"fill-in":3})");
  EXPECT_EQ(json["permissions"]["fields"].dump(),
            R"({"create":1,"delete":1,"modify":1,"copy":3,"print-high":3,"print":3,"fill-in":1})");
}

// A page with one text field, to encrypt.
std::string FormPdf() {
  // Object 4 is field and widget in one, so it is listed both in the form's /Fields and in the
  // page's /Annots. Its name, "name", is the one the form change below sets, and the 300 by 300
  // page has room for the note at 10,290.
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
       "/DR << /Font << /Helv 5 0 R >> >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 250 220 270] /P 3 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

// The rights of qpdf-encrypted files of every revision, each with its
// restrictions, opened with the user's and with the owner's password:
// `folivo permissions` answers as qpdf reads the bits (everything for the
// owner), and every command that changes the document follows that
// answer: done, or exit 5 naming the right and nothing written.
TEST(PermissionsCommand, EveryChangeFollowsTheRightsPermissionsReports) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  folivo::testing::TemporaryDirectory folder;
  const std::string plain = (folder.path() / "plain.pdf").string();
  std::ofstream(plain, std::ios::binary) << FormPdf();
  struct Case {
    const char* encryption;  // qpdf's key length and restrictions
    // These hold for the user password only; the owner password overrides all three.
    bool modify, annotate, fill;  // what the user may do
  };
  // Filling in is allowed by the annotation right or, from 128-bit keys on, by a right of its own.
  // So "--annotate=n" takes fill away at 40 bits but leaves it at 128, and "--form=n" alone
  // changes nothing, since annotating is still allowed.
  const Case cases[] = {
      {"40 --modify=n --annotate=n", false, false, false},
      {"40 --annotate=n", true, false, false},
      {"40 --modify=n", false, true, true},
      {"128 --use-aes=n --modify=none --annotate=n", false, false, false},
      {"128 --use-aes=n --modify=form", false, false, true},
      {"128 --use-aes=y --annotate=n", true, false, true},
      {"128 --use-aes=y --form=n", true, true, true},
      {"128 --use-aes=y", true, true, true},
      {"256 --force-R5 --modify=annotate", false, true, true},
      {"256 --modify=none --annotate=n", false, false, false},
      {"256 --modify=form", false, false, true},
      {"256", true, true, true},
  };
  for (const Case& c : cases) {
    const std::string in = (folder.path() / "in.pdf").string();
    // qpdf will not write RC4 files without --allow-weak-crypto, which the 40-bit and
    // "--use-aes=n" cases need. Its error output is merged in so that a failed setup explains
    // itself.
    const auto made = RunCommand("qpdf --allow-weak-crypto --encrypt user-pw owner-pw " +
                                 std::string(c.encryption) + " -- " + ShellQuote(plain) + " " +
                                 ShellQuote(in) + " 2>&1");
    ASSERT_EQ(made.exit_code, 0) << c.encryption << "\n" << made.out;
    for (const std::string password : {"user-pw", "owner-pw"}) {
      SCOPED_TRACE(std::string(c.encryption) + " with " + password);
      const bool owner = password == "owner-pw";
      const bool modify = owner || c.modify, annotate = owner || c.annotate,
                 fill = owner || c.fill;
      const auto json = RunCli({"permissions", "--json", in, "--password", password}).Json();
      ASSERT_FALSE(json.is_discarded());
      EXPECT_EQ(json["permissions"]["document"]["modify"], modify ? 1 : 0);
      EXPECT_EQ(json["permissions"]["annotations"]["create"], annotate ? 1 : 0);
      EXPECT_EQ(json["permissions"]["fields"]["fill-in"], fill ? 1 : 0);
      // qpdf reads the bits alike (it shows the user's whatever the
      // password).
      const auto shown = RunCommand("qpdf --show-encryption --password=" + password + " " +
                                    ShellQuote(in) + " 2>&1");
      EXPECT_EQ(shown.out.find("modify other: allowed") != std::string::npos, c.modify) << shown.out;
      EXPECT_EQ(shown.out.find("modify annotations: allowed") != std::string::npos, c.annotate)
          << shown.out;
      // One command line, whether the current password should permit it, and the words that end
      // the error message when it does not.
      struct Change {
        std::vector<std::string> args;
        bool allowed;
        const char* refusal;
      };
      const std::string out = (folder.path() / "out.pdf").string();
      // Three different edits hang on the modify right, while the note and the form value each
      // test their own. With "--modify=form" and the user password, only the last of the five goes
      // through.
      const Change changes[] = {
          {{"edit", in, "-o", out, "--rotate", "90"}, modify, "changing it"},
          {{"edit", in, "-o", out, "--flatten"}, modify, "changing it"},
          {{"edit", in, "-o", out, "--info", "Title=T"}, modify, "changing it"},
          {{"annotate", in, "-o", out, "--page", "1", "--note", "10,290"}, annotate,
           "adding comments"},
          {{"form", in, "-o", out, "--set", "name=Ann"}, fill, "filling in its form"},
      };
      for (const Change& change : changes) {
        // The output path is shared by all runs. A file left by an earlier permitted change would
        // make a refused one look as if it had written something.
        std::filesystem::remove(out);
        std::vector<std::string> args = change.args;
        args.insert(args.end(), {"--password", password});
        const auto run = RunCli(args);
        // Read after the password is appended, because "--flatten" takes no value: its own list
        // ends at index 4, and args[5] is then "--password".
        SCOPED_TRACE(args[0] + " " + args[4] + " " + args[5]);
        if (change.allowed) {
          EXPECT_EQ(run.code, kExitOk) << run.err;
          EXPECT_TRUE(std::filesystem::exists(out));
        } else {
          EXPECT_EQ(run.code, kExitRefused) << run.err;
          EXPECT_NE(run.err.find(std::string("rights do not allow ") + change.refusal),
                    std::string::npos)
              << run.err;
          EXPECT_FALSE(std::filesystem::exists(out));
        }
      }
    }
  }
}

// Files that forbid printing and copying, of every revision, with an empty
// user password and a set one: the owner password gives every right even
// where the file opens without a password; the user's, none or a wrong
// one (where none opens it, as pdfinfo and mutool take it) the file's
// restrictions; a wrong one where a password is needed is refused.
TEST(PermissionsCommand, TheOwnerPasswordLiftsTheRightsOfAFileThatNeedsNone) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  folivo::testing::TemporaryDirectory folder;
  const std::string plain = (folder.path() / "plain.pdf").string();
  std::ofstream(plain, std::ios::binary) << PlainPdf();
  // The same two restrictions at each key length; 40-bit files take "--print=n" where the longer
  // keys take "--print=none".
  const char* const encryptions[] = {"40 --print=n --extract=n",
                                     "128 --use-aes=n --print=none --extract=n",
                                     "128 --use-aes=y --print=none --extract=n",
                                     "256 --print=none --extract=n"};
  for (const char* encryption : encryptions) {
    for (const std::string user : {"", "user-pw"}) {
      const std::string in = (folder.path() / "in.pdf").string();
      const auto made = RunCommand("qpdf --allow-weak-crypto --encrypt " + ShellQuote(user) +
                                   " owner-pw " + encryption + " -- " + ShellQuote(plain) + " " +
                                   ShellQuote(in) + " 2>&1");
      ASSERT_EQ(made.exit_code, 0) << encryption << "\n" << made.out;
      struct Case {
        std::string password;
        // The values 1 and 0 double as the expected JSON answers below, so they cannot be
        // renumbered freely; -1 is handled before any comparison.
        int rights;  // 1 every right, 0 the user's, -1 refused
      };
      // What the last two rows expect depends on the user password. If it is empty, no password
      // and a wrong one both open the file with the user's rights, 0. If it is "user-pw", both are
      // refused, -1. With an empty user password the second and third rows are the same case.
      const Case cases[] = {{"owner-pw", 1}, {user, 0}, {"", user.empty() ? 0 : -1},
                            {"wrong-pw", user.empty() ? 0 : -1}};
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(encryption) + ", user '" + user + "', with '" + c.password + "'");
        const auto run = RunCli({"permissions", "--json", in, "--password", c.password});
        // A refused open is judged by its exit code alone, and the loop moves on before the output
        // is parsed as JSON.
        if (c.rights < 0) {
          EXPECT_EQ(run.code, kExitPassword) << run.err;
          continue;
        }
        const auto json = run.Json();
        ASSERT_FALSE(json.is_discarded()) << run.err;
        // All three answers move together because every encryption above forbids both printing and
        // extracting: 1 each for the owner, 0 each for the user.
        EXPECT_EQ(json["permissions"]["document"]["print"], c.rights);
        EXPECT_EQ(json["permissions"]["document"]["print-high"], c.rights);
        EXPECT_EQ(json["permissions"]["document"]["copy"], c.rights);
      }
    }
  }
}

// Hands the comparison to the script, which gets the program's path, the corpus and the fixed
// sample list; it needs both the corpus and qpdf.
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
  // The exact totals are matched as well as the exit code, so a run that skipped its files cannot
  // pass. Changing the sample list or the number of copies means updating these two lines.
  EXPECT_NE(r.out.find("permissions: 4 files checked (of 17), 4 pass, 0 fail"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("permission copies: 1 files checked (of 17), 1 pass, 0 fail; 20 items"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace folivo::cli
