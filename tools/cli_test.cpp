/*
 * Runs whole command lines through RunCli and compares exit code, standard output and standard
 * error with literal expectations, so a changed word, space or line in a command's output shows up
 * here. Input comes from the xref fixtures or from small files the tests write for themselves,
 * some of them damaged on purpose. General behaviour comes first (help, option syntax, files that
 * cannot be read, a table of misuses), then the reports of info and the objects printed by show.
 * The tests share no state, so they can run alone or in another order.
 */
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

// The leak checker's suppressions for this program, which runs the form
// scripts in its own process as well as in the folivo it starts.
// JavaScriptCore keeps a few blocks of its own for the process (as in
// folivo-view): once, after every test had passed, the check at exit
// reported two of its blocks and two of GLib's (2 KiB from g_malloc0)
// that twelve runs of the script tests did not show again. GLib is built
// without frame pointers, so nothing narrower than the libraries names
// them. Fontconfig's, as everywhere.
extern "C" const char* __lsan_default_suppressions() {
  // Each line is one LeakSanitizer pattern, matched against the module, function and source names
  // of the frames in a leak's stack. One matching frame is enough, so a block allocated by
  // folivo's own code while one of these libraries calls it is hidden as well; a new entry costs
  // coverage. The checker finds this function by its C name, so the name and the extern "C" must
  // stay.
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-6.0.so\nleak:libglib-2.0.so\n";
}
// Turns off the table of matched suppressions that the checker otherwise prints at exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

TEST(Cli, VersionPrintsTheVersion) {
  Outcome r = RunCli({"--version"});
  EXPECT_EQ(r.code, kExitOk);
  // rfind with start position 0 can match only at the very beginning, which makes this a prefix
  // test. The number after the name is left open, so a new version does not break the test.
  EXPECT_EQ(r.out.rfind("folivo ", 0), 0u);
  EXPECT_TRUE(r.err.empty());
}

TEST(Cli, HelpListsTheCommands) {
  Outcome r = RunCli({"help"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.out.find("Usage: folivo [OPTIONS] [COMMAND]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos);
  // Every exit code a command gives.
  EXPECT_NE(r.out.find("5 the document's rights"), std::string::npos) << r.out;
}

TEST(Cli, UsageErrorsGoToStderrWithExitCode1) {
  // A bare `folivo` is an error, while `folivo help` succeeds: the hint goes to stderr and stdout
  // stays empty, so a pipe never receives usage text as data.
  Outcome none = RunCli({});
  EXPECT_EQ(none.code, kExitUsage);
  EXPECT_TRUE(none.out.empty());
  // The search is case-sensitive: the heading "Usage:" that help prints would not satisfy it.
  EXPECT_NE(none.err.find("usage"), std::string::npos);

  Outcome unknown = RunCli({"frobnicate"});
  EXPECT_EQ(unknown.code, kExitUsage);
  EXPECT_EQ(unknown.err, "folivo: unknown command 'frobnicate' (try 'folivo help')\n");
}

// Turns a fixture's bare name into its full path in the xref folder, as a string because the
// argument lists hold strings.
std::string Fixture(const std::string& name) {
  return folivo::testing::FixturePath("xref/" + name).string();
}

TEST(Cli, HelpAnywherePrintsTheCommandsUsage) {
  const std::string file = Fixture("hybrid.pdf");
  // Four of the rows that start with "pages" name no FILE and still must exit with 0: a help flag
  // has to win before the required argument is missed. The last row also puts it behind an option
  // that has already taken its value.
  const std::vector<std::vector<std::string>> asks = {
      {"help", "pages"},        {"pages", "--help"},          {"pages", "-h"},
      {"pages", file, "-h"},    {"pages", "--json", "--help"}, {"pages", "--page", "9", "-h"},
  };
  for (const auto& args : asks) {
    const Outcome r = RunCli(args);
    EXPECT_EQ(r.code, kExitOk) << args.back();
    EXPECT_NE(r.out.find("folivo pages"), std::string::npos) << r.out;
    // The option with its value's placeholder occurs in the usage of `pages`; finding it tells
    // that usage from one that merely mentions the command.
    EXPECT_NE(r.out.find("--pages RANGES"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  // The three ways to ask for general help, with no command named. Only a few command names are
  // looked for here; the next test walks the whole list.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"help"}, {"--help"}, {"-h"}}) {
    const Outcome r = RunCli(args);
    EXPECT_EQ(r.code, kExitOk);
    for (const char* command : {"info", "show", "pages", "check", "help"})
      EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
  const Outcome unknown = RunCli({"help", "frobnicate"});
  EXPECT_EQ(unknown.code, kExitUsage);
  EXPECT_EQ(unknown.err, "folivo: unknown command 'frobnicate' (try 'folivo help')\n");
}

// A run builds the options of the commands its arguments name only: every
// command the list names has its whole usage, with its options, asked any
// of the ways, and nothing on stderr.
TEST(Cli, EveryCommandOfTheListHasItsWholeUsage) {
  const Outcome list = RunCli({"help"});
  // Starts at the heading so that option lines above it are not taken for commands. Were the
  // heading missing, find would give npos and substr would throw, which fails the test.
  std::istringstream lines(list.out.substr(list.out.find("Commands:\n")));
  std::vector<std::string> commands;
  // A name runs from column 2 to the next space: in "  pages  ..." the space is found at 7, and 7
  // - 2 gives the five letters of "pages". A line indented further would yield an empty name, so
  // the test relies on one line for each command.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  ")) commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  // Keeps the loop below from passing on nothing: if the list's layout changed and no names were
  // found, the test would otherwise succeed without checking a command. ASSERT ends the test here.
  ASSERT_GE(commands.size(), 20u) << list.out;
  for (const std::string& command : commands) {
    if (command == "help") continue;
    const Outcome asked = RunCli({"help", command});
    EXPECT_EQ(asked.code, kExitOk) << command;
    EXPECT_NE(asked.out.find("Usage: folivo " + command + " [OPTIONS]"), std::string::npos)
        << asked.out;
    // Some option or argument of the command's own beside the help flag
    // (an unbuilt command's usage has neither; one command takes
    // arguments only).
    std::istringstream usage(asked.out.substr(asked.out.find("Options:")));
    // Counts the lines that begin like an option; the bool adds 0 or 1. The help flag is one of
    // them, so 2 means at least one option of the command's own.
    int options = 0;
    for (std::string line; std::getline(usage, line);) options += line.starts_with("  -");
    const bool arguments = asked.out.find("Positionals:\n  ") != std::string::npos;
    // The condition groups as (arguments && command is "settings") ? 1 : 2. Only `settings`, and
    // only while it lists positionals, may get by with the help flag alone; a new command without
    // options of its own would need to be allowed here.
    EXPECT_GE(options, arguments && command == "settings" ? 1 : 2) << asked.out;
    // The flag must work before the command's name as well as after it, and the text must equal
    // that of `help COMMAND` byte for byte.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {command, "--help"}, {command, "-h"}, {"--help", command}}) {
      const Outcome r = RunCli(args);
      EXPECT_EQ(r.out, asked.out) << args[0] << " " << args[1];
      EXPECT_EQ(r.err, "") << args[0] << " " << args[1];
    }
  }
  EXPECT_EQ(RunCli({"--help"}).out, list.out);
}

TEST(Cli, OptionsTakeTheirValueEitherWayAndDoubleDashEndsThem) {
  const std::string file = Fixture("table-20-crlf.pdf");
  // The spaced form is the yardstick: its output is what both spellings with "=" must reproduce,
  // including the one with the option ahead of the file.
  const Outcome spaced = RunCli({"pages", file, "--page", "1"});
  EXPECT_EQ(spaced.code, kExitOk) << spaced.err;
  EXPECT_EQ(RunCli({"pages", file, "--page=1"}).out, spaced.out);
  EXPECT_EQ(RunCli({"pages", "--page=1", "--", file}).out, spaced.out);
  // The value itself begins with dashes and is still taken whole, because it is joined by "=". The
  // file is not encrypted, so the password's content does not matter to the exit code.
  EXPECT_EQ(RunCli({"info", file, "--password=--x"}).code, kExitOk);
  // After "--", what looks like an option is FILE.
  const Outcome dashed = RunCli({"info", "--", "--json"});
  // Exit code 2 and not 1 is the proof: "--json" got past the argument check and was looked up as
  // a file. The test counts on no file of that name in the working directory.
  EXPECT_EQ(dashed.code, kExitFailure);
  EXPECT_EQ(dashed.err.rfind("folivo: --json: cannot open the file (", 0), 0u) << dashed.err;
}

TEST(Cli, UsageErrorsNameTheCommandsHelp) {
  const Outcome r = RunCli({"info", Fixture("hybrid.pdf"), "--frobnicate"});
  // The line is checked in pieces (program name, offending option, hint) and not as a whole, so
  // the wording between them is free. The hint must name `info`, not the general help.
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err.rfind("folivo: ", 0), 0u);
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(try 'folivo help info')\n"), std::string::npos) << r.err;
}

TEST(Cli, DirectoriesAndUnreadableFilesSaySo) {
  // The source folder serves as a directory that is sure to exist. It must be reported as a
  // directory and not as a damaged PDF.
  const std::string folder = folivo::testing::SourceDir().string();
  const Outcome directory = RunCli({"info", folder});
  EXPECT_EQ(directory.code, kExitFailure);
  EXPECT_EQ(directory.err, "folivo: " + folder + ": is a directory, not a file\n");

  folivo::testing::TemporaryFile locked(".pdf", "%PDF-1.4\n");
  // The rights are taken away only after the content has been written. The probe below then opens
  // the file as the current user; if that works, the rest is skipped.
  std::filesystem::permissions(locked.path(), std::filesystem::perms::none);
  // Root reads whatever the permissions say.
  if (!std::ifstream(locked.path())) {
    const Outcome unreadable = RunCli({"check", locked.path().string()});
    EXPECT_EQ(unreadable.code, kExitFailure);
    EXPECT_EQ(unreadable.err,
              "folivo: " + locked.path().string() + ": cannot open the file (Permission denied)\n");
  }
}

// What a user meets who misuses the command line or hands it a file it
// cannot read: one exit code and a first line of stderr that says what went
// wrong ("folivo: FILE: what" for a file, "folivo: what (try ...)" for a
// usage error). Empty: nothing on stderr.
TEST(Cli, EachMisuseEndsWithItsExitCodeAndAFirstLineThatSaysWhy) {
  // Holds the output files of the rows below and starts empty, so "none.png" in it is sure to be
  // missing.
  folivo::testing::TemporaryDirectory folder;
  const std::string dir = folder.path().string();
  const std::string file = Fixture("table-20-crlf.pdf");
  const std::string png = (folder.path() / "out.png").string();
  // A file cut inside its page tree's root, one whose tree loops, and one
  // whose tree is empty.
  folivo::testing::TemporaryFile truncated(
      ".pdf",
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pa");
  // Object 2 lists itself as its only kid, so a walk down the tree never reaches a page.
  folivo::testing::TemporaryFile looped(
      ".pdf", folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}));
  folivo::testing::TemporaryFile no_pages(
      ".pdf", folivo::testing::WritePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  // A chain of 200 Pages nodes whose last names itself; the page (object
  // 2) stands outside the tree.
  std::vector<std::string> deep = {"<< /Type /Catalog /Pages 3 0 R >>",
                                   "<< /Type /Page /MediaBox [0 0 200 100] >>"};
  // Objects are numbered by their place in the vector, so the third entry must be object 3. The
  // loop writes objects 3 to 202, which makes 200 nodes: object 3 points to 4, object 201 to 202,
  // and object 202 to itself.
  for (int n = 3; n < 203; ++n)
    deep.push_back("<< /Type /Pages /Kids [" + std::to_string(n < 202 ? n + 1 : n) +
                   " 0 R] /Count 1 >>");
  folivo::testing::TemporaryFile deep_loop(".pdf", folivo::testing::WritePdf(deep));
  // One row for each command line: arguments, exit code, first line of stderr. The rows run in
  // order and share one output path, so the later successful renders write over the file of an
  // earlier one. The short loop and the deep one differ on purpose: with `looped` info has to
  // fail, with `deep_loop` both info and render have to succeed without a message. Add a row for a
  // new misuse rather than a new test.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string first_line;
  } rows[] = {
      {{"clean-scan", dir, "-o", png},
       kExitFailure,
       "folivo: " + dir + ": is a directory, not a file"},
      {{"clean-scan", dir + "/none.png", "-o", png},
       kExitFailure,
       "folivo: " + dir + "/none.png: cannot open the file (No such file or directory)"},
      {{"clean-scan", file, "-o", png},
       kExitFailure,
       "folivo: " + file + ": not a JPEG or PNG file"},
      {{"clean-scan", file, "-o", dir + "/out.tiff"},
       kExitUsage,
       "folivo: OUT must end in .png, .jpg or .jpeg (try 'folivo help clean-scan')"},
      {{"text", file, "--page", "0"},
       kExitUsage,
       "folivo: --page must be 1 or more (try 'folivo help text')"},
      {{"content", file, "--page", "-1"},
       kExitUsage,
       "folivo: --page must be 1 or more (try 'folivo help content')"},
      {{"pages", file, "--page=0"},
       kExitUsage,
       "folivo: --page must be 1 or more (try 'folivo help pages')"},
      {{"fonts", file, "--page", "-1"},
       kExitUsage,
       "folivo: --page must be 1 or more (try 'folivo help fonts')"},
      {{"render", file, "--page", "0", "-o", png},
       kExitUsage,
       "folivo: --page must be 1 or more (try 'folivo help render')"},
      {{"render", file, "-o=" + png},
       kExitUsage,
       "folivo: -o takes its value as '-o VALUE' or '-oVALUE', not '-o=" + png +
           "' (try 'folivo help render')"},
      {{"render", file, "-o" + png}, kExitOk, ""},
      {{"render", file, "-o", png, "--dpi", "72.5"}, kExitOk, ""},
      {{"render", file, "-o", png, "--dpi", "nan"},
       kExitUsage,
       "folivo: --dpi must be from 1 to 2400 (try 'folivo help render')"},
      {{"render", file, "-o", png, "--password="}, kExitOk, ""},
      {{"info", file, "--password="}, kExitOk, ""},
      // An empty value after "=" is the value, not a cue to take the next
      // argument.
      {{"info", "--password=", file}, kExitOk, ""},
      {{"pages", file, "--pages="},
       kExitUsage,
       "folivo: '' is no page range (ranges are like 2-4,7; z is the last page, r1 the last, r2 "
       "the one before) (try 'folivo help pages')"},
      {{"info", truncated.path().string()},
       kExitFailure,
       "folivo: " + truncated.path().string() + ": the page tree cannot be read (damaged)"},
      // A sound tree of no pages is no failure; one whose only kid loops
      // back is.
      {{"info", no_pages.path().string()}, kExitOk, ""},
      {{"info", looped.path().string()},
       kExitFailure,
       "folivo: " + looped.path().string() +
           ": the page tree cannot be read (the page tree loops back to this Pages node)"},
      {{"info", deep_loop.path().string()}, kExitOk, ""},
      {{"render", deep_loop.path().string(), "-o", png}, kExitOk, ""},
      {{"info", file, "--pages", "1-2"},
       kExitUsage,
       "folivo: unknown option --pages (try 'folivo help info')"},
      // Named alike before the file as after it.
      {{"view", "--bogus", file}, kExitUsage, "folivo: unknown option --bogus (try 'folivo help view')"},
      {{"view", file, "--bogus"}, kExitUsage, "folivo: unknown option --bogus (try 'folivo help view')"},
      {{"info", file, "a", "b", "c"},
       kExitUsage,
       "folivo: The following arguments were not expected: a b c (try 'folivo help info')"},
  };
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += a + " ";
    // Adds the command line to each failure message below; without it a failing row could not be
    // told from its neighbours.
    SCOPED_TRACE(line);
    const Outcome r = RunCli(row.args);
    EXPECT_EQ(r.code, row.code) << r.err;
    // With no newline in stderr, find gives npos and substr keeps the whole text, so a row with an
    // empty expectation passes when nothing was written. Later lines are not compared.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), row.first_line);
  }
}

TEST(CliInfo, ReportsTheFileAsText) {
  // The whole report is compared, so the order of its lines, the two-space indent under "info:"
  // and the lower-case digits of the id are fixed here. The `show trailer` test expects upper-case
  // digits instead.
  Outcome r = RunCli({"info", Fixture("table-20-crlf.pdf")});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out,
            "version: 1.7\n"
            "xref: table\n"
            "repaired: no\n"
            "objects: 6\n"
            "pages: 1\n"
            "id: <0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>\n"
            "encryption: none\n"
            "info:\n"
            "  Title: table-20-crlf\n"
            "  Producer: folivo fixtures\n"
            "linearized: no\n");
  EXPECT_TRUE(r.err.empty());
}

TEST(CliInfo, ReportsTheFileAsJson) {
  Outcome r = RunCli({"info", Fixture("object-stream.pdf"), "--json"});
  EXPECT_EQ(r.code, kExitOk);
  // What a file lacks still has its key: no encryption is null, and no dates are an empty object.
  // A program that reads the JSON can count on the keys.
  EXPECT_EQ(r.Json(), nlohmann::ordered_json::parse(R"({
      "version": "1.7", "xref": "stream", "repaired": false, "objects": 8, "pages": 1,
      "id": ["0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"],
      "encryption": null,
      "info": {"Title": "object-stream", "Producer": "folivo fixtures"}, "info_dates": {},
      "linearized": false})"));
  // The option stands before the file here and after it above; both orders must work. "hybrid" is
  // the third value of "xref", beside "table" and "stream".
  Outcome hybrid = RunCli({"info", "--json", Fixture("hybrid.pdf")});
  EXPECT_EQ(hybrid.Json()["xref"], "hybrid");
}

TEST(CliInfo, ReportsARepairAndAMissingId) {
  Outcome r = RunCli({"info", Fixture("damaged-truncated.pdf"), "--json"});
  // A file that had to be repaired is still reported with exit code 0; only the "repaired" field
  // tells. A missing id is null, not an empty array.
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.Json()["repaired"], true);
  EXPECT_EQ(r.Json()["id"], nullptr);
  Outcome text = RunCli({"info", Fixture("damaged-xref-width.pdf")});
  // Both lines are searched as one string, so the object count must follow directly after the
  // repair line.
  EXPECT_NE(text.out.find("repaired: yes\nobjects: 7\n"), std::string::npos);
}

TEST(CliInfo, FilesThatDoNotOpenFailWithOneLine) {
  Outcome missing = RunCli({"info", "/nonexistent/file.pdf"});
  EXPECT_EQ(missing.code, kExitFailure);
  // Compared only up to the opening parenthesis, which leaves the reason after it open.
  EXPECT_EQ(missing.err.rfind("folivo: /nonexistent/file.pdf: cannot open the file (", 0), 0u);
  EXPECT_TRUE(missing.out.empty());

  folivo::testing::TemporaryFile text(".pdf", "just some text, no PDF at all\n");
  Outcome not_pdf = RunCli({"info", text.path().string()});
  EXPECT_EQ(not_pdf.code, kExitFailure);
  // The file opens but holds no PDF header and no objects to rebuild from. Comparing all of stderr
  // also makes sure that nothing follows the one line.
  EXPECT_EQ(not_pdf.err,
            "folivo: " + text.path().string() + ": not a PDF file, or damaged beyond repair\n");
}

TEST(CliInfo, UsageErrors) {
  EXPECT_EQ(RunCli({"info"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"info", Fixture("hybrid.pdf"), "--frobnicate"}).code, kExitUsage);
  // Neither name has to exist: surplus arguments must be refused before a file is opened, or the
  // code would be 2 instead of 1.
  EXPECT_EQ(RunCli({"info", "a.pdf", "b.pdf"}).code, kExitUsage);
}

TEST(CliShow, PrintsObjectsInPdfSyntax) {
  const std::string file = Fixture("object-stream.pdf");
  EXPECT_EQ(RunCli({"show", file, "3"}).out,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>\n");
  // The second number is the generation; leaving it out, as above, finds a generation 0 object
  // too.
  EXPECT_EQ(RunCli({"show", file, "5", "0"}).out,
            "<< /Title (object-stream) /Producer (folivo fixtures) >>\n");
  // A stream is shown as its dictionary and a byte count in the form of a PDF comment; its data is
  // not printed. The count agrees with /Length, 27 in both places.
  Outcome stream = RunCli({"show", file, "4"});
  EXPECT_EQ(stream.code, kExitOk);
  EXPECT_EQ(stream.out, "<< /Length 27 >>\nstream\n% 27 bytes\nendstream\n");
  // Another generation, or a number no section knows: the null object.
  EXPECT_EQ(RunCli({"show", Fixture("table-20-crlf.pdf"), "3", "1"}).out, "null\n");
  EXPECT_EQ(RunCli({"show", file, "99"}).out, "null\n");
}

TEST(CliShow, PrintsTheTrailer) {
  // The word "trailer" takes the place of the object number.
  Outcome r = RunCli({"show", Fixture("table-19.pdf"), "trailer"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out,
            "<< /Size 6 /Root 1 0 R /Info 5 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
            "<0123456789ABCDEF0123456789ABCDEF>] >>\n");
}

TEST(CliShow, EscapesNamesAndStrings) {
  // There is no cross-reference table, and startxref 0 points at the header, so the object has to
  // be found by scanning the file. The doubled backslashes are C++ escapes: the file holds single
  // ones.
  folivo::testing::TemporaryFile file(
      ".pdf",
      "%PDF-1.4\n1 0 obj\n<< /A#20B (a\\(b\\)\\n) /C <00ff> /D 1.5 /E -0.25 /F 3. >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");
  Outcome r = RunCli({"show", file.path().string(), "1"});
  EXPECT_EQ(r.code, kExitOk);
  // The name keeps its space as #20, and the string keeps its escaped parentheses and line break.
  // The hexadecimal string comes back in upper case, and "3." gains a digit so that it still reads
  // as a real number.
  EXPECT_EQ(r.out, "<< /A#20B (a\\(b\\)\\n) /C <00FF> /D 1.5 /E -0.25 /F 3.0 >>\n");
}

TEST(CliShow, UsageErrors) {
  const std::string file = Fixture("hybrid.pdf");
  // In order: no object named, not a number, a negative number, one argument too many, and a
  // generation after "trailer", which takes none.
  EXPECT_EQ(RunCli({"show", file}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "x"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "-3"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "1", "0", "7"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "trailer", "0"}).code, kExitUsage);
}

TEST(CliShow, DamagedObjectsFailWithOneLine) {
  // Object 2 opens an array that is never closed, while object 1 and the trailer are sound. The
  // file can therefore be opened, and the failure comes from asking for the broken object.
  folivo::testing::TemporaryFile file(
      ".pdf",
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n2 0 obj\n<< /A [1 2 >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n");
  Outcome r = RunCli({"show", file.path().string(), "2"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err, "folivo: " + file.path().string() + ": the file is damaged\n");
}

}  // namespace
}  // namespace folivo::cli
