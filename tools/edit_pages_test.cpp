// folivo edit's page edits on corpus files, saved both ways, against qpdf
// (the page objects in order, a clean check, what a full rewrite leaves
// out), pdfinfo (sizes and rotations) and pdftoppm (a moved page draws as
// before).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// A page as the peers describe it.
struct PeerPage {
  // Taken from qpdf; an edit must keep this number, so it tells which input page stands at a place
  // in the output.
  int object = 0;
  // Object numbers of the page's content streams, used to find what a deleted page leaves behind.
  std::vector<int> contents;
  std::string size;  // pdfinfo's "612 x 792 pts"
  int rotation = 0;
};

// Works in two passes: qpdf's list gives the pages and their objects, then pdfinfo fills in size
// and rotation by page number. If qpdf lists nothing the result is empty, which callers must check
// before they compare.
std::vector<PeerPage> PeerPages(const std::string& path, const std::string& password) {
  std::vector<PeerPage> pages;
  const std::string shown =
      RunCommand("qpdf --password=" + ShellQuote(password) + " --show-pages " + ShellQuote(path))
          .out;
  std::istringstream lines(shown);
  // A line such as "page 3: 12 0 R" starts a page with object 12; lines indented by four spaces
  // after it name that page's contents.
  const std::regex page_line(R"(^page \d+: (\d+) \d+ R)");
  const std::regex content_line(R"(^    (\d+) \d+ R)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, page_line)) {
      PeerPage page;
      page.object = std::stoi(m[1]);
      pages.push_back(page);
    } else if (!pages.empty() && std::regex_search(line, m, content_line)) {
      pages.back().contents.push_back(std::stoi(m[1]));
    }
  }
  // With -f and -l pdfinfo prints numbered size and rot lines for each page, which the patterns
  // below rely on.
  const std::string info = RunCommand("pdfinfo -upw " + ShellQuote(password) + " -f 1 -l " +
                                      std::to_string(pages.size()) + " " + ShellQuote(path))
                               .out;
  // The match ends at pts, so a paper name that pdfinfo adds after it, as in "612 x 792 pts
  // (letter)", is left out.
  const std::regex size_line(R"(Page\s+(\d+) size:\s+([0-9. x]+ pts))");
  const std::regex rot_line(R"(Page\s+(\d+) rot:\s+(\d+))");
  std::istringstream info_lines(info);
  for (std::string line; std::getline(info_lines, line);) {
    std::smatch m;
    // pdfinfo counts from 1 and the vector from 0, so page 3 goes to index 2. The bound keeps a
    // number past qpdf's list from writing outside the vector.
    if (std::regex_search(line, m, size_line) && std::stoul(m[1]) <= pages.size())
      pages[std::stoul(m[1]) - 1].size = m[2];
    if (std::regex_search(line, m, rot_line) && std::stoul(m[1]) <= pages.size())
      pages[std::stoul(m[1]) - 1].rotation = std::stoi(m[2]);
  }
  return pages;
}

// Returns the whole PPM file, header included, so comparing two results compares the page's pixel
// size too. With -singlefile the output is named base.ppm, without a page number.
std::string RenderPage(const std::string& path, const std::string& password, std::size_t page,
                       const std::filesystem::path& base) {
  const std::string n = std::to_string(page);
  RunCommand("pdftoppm -upw " + ShellQuote(password) + " -r 72 -f " + n + " -l " + n +
             " -singlefile " + ShellQuote(path) + " " + ShellQuote(base.string()));
  return folivo::testing::ReadFile(base.string() + ".ppm");
}

// The edits, and the same applied to the input's page list by hand.
struct EditStep {
  const char* option;
  std::string argument;
};

// Expands a list in the order written: "2-4,7" gives 2, 3, 4, 7 and "20,6" gives 20, 6. It reads
// digits only; the z of the command line is not understood here.
std::vector<int> Numbers(const std::string& list) {
  std::vector<int> numbers;
  std::stringstream parts(list);
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int i = first; i <= last; ++i) numbers.push_back(i);
  }
  return numbers;
}

// Indexes of the input's pages (from 0) in their order after the steps,
// with their added rotation.
std::vector<std::pair<int, int>> Expected(int count, const std::vector<EditStep>& steps) {
  // The first of each pair is the input index and stays with the page through all steps. Steps
  // name pages by their input number, so every lookup below goes by that value and not by the
  // current position.
  std::vector<std::pair<int, int>> pages;
  for (int i = 0; i < count; ++i) pages.emplace_back(i, 0);
  for (const EditStep& step : steps) {
    const std::string option = step.option;
    if (option == "--delete") {
      // A number that is already gone matches nothing and changes nothing.
      for (int n : Numbers(step.argument))
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [&](const auto& p) { return p.first == n - 1; }),
                    pages.end());
    } else if (option == "--rotate") {
      // "90:1-3" is the angle 90 for input pages 1 to 3. The sum is brought into 0 to 359 even
      // when negative: -450 % 360 is -90 in C++, and adding 360 gives 270.
      const std::size_t colon = step.argument.find(':');
      const int angle = std::stoi(step.argument.substr(0, colon));
      for (int n : Numbers(step.argument.substr(colon + 1)))
        for (auto& p : pages)
          if (p.first == n - 1) p.second = ((p.second + angle) % 360 + 360) % 360;
    } else {
      const std::size_t colon = step.argument.rfind(':');
      const int target = std::stoi(step.argument.substr(colon + 1)) - 1;
      // These numbers only say which pages move. The block keeps the order the pages have at that
      // moment, so "20,6:1" puts 6 before 20 while they still stand in input order.
      const std::vector<int> moved_numbers = Numbers(step.argument.substr(0, colon));
      std::vector<std::pair<int, int>> block, rest;
      for (const auto& p : pages) {
        const bool moved = std::find(moved_numbers.begin(), moved_numbers.end(), p.first + 1) !=
                           moved_numbers.end();
        (moved ? block : rest).push_back(p);
      }
      // Before the first input page at or after the target that stays.
      auto at = rest.end();
      // The target may itself be moving or deleted, so the search goes on to the next input page.
      // For "10:10" page 10 is in the block, and it goes before page 11. For "7-8:99" in 20 pages
      // the loop does not run, and the block goes to the end.
      for (int t = target; t < count && at == rest.end(); ++t)
        at = std::find_if(rest.begin(), rest.end(), [&](const auto& p) { return p.first == t; });
      // The position is an iterator into rest, so the block is inserted there before rest replaces
      // the list.
      rest.insert(at, block.begin(), block.end());
      pages = rest;
    }
  }
  return pages;
}

TEST(EditPages, CorpusFilesAgreeWithQpdfPdfinfoAndPdftoppm) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  const std::filesystem::path folder = corpus / "qpdf/qpdf/qtest/qpdf";
  const folivo::testing::TemporaryDirectory dir;
  struct File {
    const char* name;
    const char* password;
    // Applied in this order, both by the command line and by Expected. For 11-pages.pdf the result
    // is 3, 11, 1, 4, 2, 6, 8, 9, 10.
    std::vector<EditStep> steps;
  } files[] = {
      {"inherited-rotate.pdf", "", {{"--rotate", "90:1"}}},
      {"inherited-rotate.pdf", "", {{"--rotate", "-450:1"}}},
      {"20-pages.pdf",
       "user",
       {{"--delete", "2-4"},
        {"--move", "20,6:1"},
        {"--rotate", "90:1-3"},
        {"--move", "7-8:99"},
        {"--rotate", "-90:20"},
        {"--move", "10:10"}}},
      {"11-pages.pdf", "", {{"--move", "11,3:1"}, {"--delete", "5,7"}, {"--move", "2:6"}}},
      {"to-rotate.pdf", "", {{"--rotate", "180:1-2"}, {"--move", "1:3"}}},
      {"page-inherit-mediabox.pdf", "", {{"--move", "2:1"}}},
  };
  std::size_t checked = 0;
  for (const File& f : files) {
    const std::string in = (folder / f.name).string();
    // A missing file is passed over here so that the others still run, but the count at the end
    // then fails the test.
    if (!std::filesystem::exists(in)) continue;
    ++checked;
    const std::vector<PeerPage> before = PeerPages(in, f.password);
    // Without pages in the list the comparisons below would have nothing to compare.
    ASSERT_FALSE(before.empty()) << f.name;
    const std::vector<std::pair<int, int>> expected =
        Expected(static_cast<int>(before.size()), f.steps);
    for (const bool full : {false, true}) {
      const std::string out = (dir.path() / (full ? "full.pdf" : "update.pdf")).string();
      std::vector<std::string> args = {"edit", in, "-o", out};
      if (*f.password) args.insert(args.end(), {"--password", f.password});
      // The options keep the order of the steps, since a later edit works on the outcome of the
      // earlier ones.
      for (const EditStep& step : f.steps) args.insert(args.end(), {step.option, step.argument});
      if (full) args.push_back("--full");
      const auto outcome = RunCli(args);
      ASSERT_EQ(outcome.code, kExitOk) << f.name << " " << outcome.err;
      const std::string what = std::string(f.name) + (full ? " full" : " update");

      // qpdf also exits with a code other than 0 for mere warnings, so this asks for a file
      // without any.
      EXPECT_EQ(RunCommand("qpdf --password=" + ShellQuote(f.password) + " --check " +
                           ShellQuote(out) + " >/dev/null 2>&1")
                    .exit_code,
                0)
          << what;
      const std::vector<PeerPage> after = PeerPages(out, f.password);
      // The loops below index both lists with the same i, so a difference in length has to stop
      // the test here.
      ASSERT_EQ(after.size(), expected.size()) << what;
      for (std::size_t i = 0; i < after.size(); ++i) {
        // The page at place i must be the very object of the input page expected there. This holds
        // for the full rewrite as well, which therefore has to keep object numbers.
        const PeerPage& was = before[static_cast<std::size_t>(expected[i].first)];
        EXPECT_EQ(after[i].object, was.object) << what << " page " << i + 1;
        EXPECT_EQ(after[i].size, was.size) << what << " page " << i + 1;
        // Both parts lie below 360 but their sum may not: a page at 270 turned by 180 gives 450 %
        // 360 = 90.
        EXPECT_EQ(after[i].rotation, (was.rotation + expected[i].second) % 360)
            << what << " page " << i + 1;
      }
      // Pages that were only moved draw as they did (a few, to stay cheap).
      int drawn = 0;
      for (std::size_t i = 0; i < after.size() && drawn < 3; ++i) {
        if (expected[i].second != 0) continue;
        ++drawn;
        const std::string old_page = RenderPage(
            in, f.password, static_cast<std::size_t>(expected[i].first) + 1, dir.path() / "old");
        // Two failed renderings would be equal, so the old page must have been drawn at all.
        EXPECT_FALSE(old_page.empty()) << what;
        EXPECT_EQ(RenderPage(out, f.password, i + 1, dir.path() / "new"), old_page)
            << what << " page " << i + 1;
      }
      // A full rewrite leaves out what only the deleted pages used.
      if (full) {
        // Looks for input pages that are absent from the expected list, which are the deleted
        // ones.
        for (std::size_t k = 0; k < before.size(); ++k) {
          if (std::any_of(expected.begin(), expected.end(),
                          [&](const auto& p) { return p.first == static_cast<int>(k); }))
            continue;
          // The page object itself must go. Its content streams must go too, except those that a
          // remaining page also uses.
          std::vector<int> gone = {before[k].object};
          for (int c : before[k].contents) {
            bool shared = false;
            for (const auto& p : expected)
              for (int d : before[static_cast<std::size_t>(p.first)].contents) shared |= d == c;
            if (!shared) gone.push_back(c);
          }
          // qpdf prints null for an object number that the file does not have.
          for (int object : gone)
            EXPECT_EQ(RunCommand("qpdf --password=" + ShellQuote(f.password) + " --show-object=" +
                                 std::to_string(object) + " " + ShellQuote(out) + " 2>/dev/null")
                          .out,
                      "null\n")
                << what << " object " << object;
        }
      }
    }
  }
  EXPECT_EQ(checked, std::size(files));
}

TEST(EditPages, ALoopingPageTreeFailsCleanly) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string in = (corpus / "qpdf/qpdf/qtest/qpdf/pages-loop.pdf").string();
  if (!std::filesystem::exists(in)) GTEST_SKIP() << "pages-loop.pdf missing";
  const folivo::testing::TemporaryDirectory dir;
  const std::string out = (dir.path() / "out.pdf").string();
  // Both options need the list of pages, which a tree that loops cannot give. The arguments are
  // well formed, so the exit code is that of a failure and not of wrong usage.
  for (const char* option : {"--delete", "--move"}) {
    const auto outcome =
        RunCli({"edit", in, "-o", out, option, std::string(option) == "--move" ? "1:1" : "1"});
    EXPECT_EQ(outcome.code, kExitFailure) << option;
    EXPECT_NE(outcome.err.find("cannot be edited"), std::string::npos) << outcome.err;
    // A refused edit leaves no file behind; this also means that the second option starts without
    // one.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(EditPages, BadEditArgumentsAreUsageErrors) {
  const std::string sample = (folivo::testing::SourceDir() / "samples/sample.pdf").string();
  // In turn: an angle that is no multiple of 90, one that is no number, a page 0 where pages count
  // from 1, a move without a target, a target 0, and a range without digits.
  for (const std::vector<std::string>& edit :
       std::vector<std::vector<std::string>>{{"--rotate", "45"},
                                             {"--rotate", "x:1"},
                                             {"--rotate", "90:0"},
                                             {"--move", "1"},
                                             {"--move", "1:0"},
                                             {"--delete", "a-b"}}) {
    std::vector<std::string> args = {"edit", sample, "-o", "/tmp/folivo-never-written.pdf"};
    args.insert(args.end(), edit.begin(), edit.end());
    EXPECT_EQ(RunCli(args).code, kExitUsage) << edit[0] << " " << edit[1];
  }
  // A range past the document's pages is found once it is open.
  const folivo::testing::TemporaryDirectory dir;
  // 99 is a well-formed page number, so the exit code here is kExitFailure where the loop above
  // expects kExitUsage.
  const auto outcome =
      RunCli({"edit", sample, "-o", (dir.path() / "x.pdf").string(), "--delete", "99"});
  EXPECT_EQ(outcome.code, kExitFailure) << outcome.err;
}

// z names the last page as N of --move too; a page an earlier edit
// deleted is left out of a later one with a word, and the deletion of
// every page is refused with one.
TEST(EditPages, EditsThatCannotBeDoneAreSaid) {
  const folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "in.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  // Writes a file whose pages are 100, 101, 102 and so on wide, so that a width in the listing
  // tells which input page it is.
  const auto write = [&](int pages) {
    // Object 2 is held free with an empty string, because its Kids are known only after the loop.
    // Page i then becomes object i + 3: three pages give "3 0 R 4 0 R 5 0 R".
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
      kids += std::to_string(i + 3) + " 0 R ";
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) +
                        " 100] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::ofstream(in, std::ios::binary) << folivo::testing::WritePdf(objects);
  };
  write(3);
  const auto moved = RunCli({"edit", in, "-o", out, "--move", "1:z"});
  ASSERT_EQ(moved.code, kExitOk) << moved.err;
  // With three pages z is 3, so page 1 goes before page 3 and the widths must be listed as 101,
  // 100, 102.
  const auto listed = RunCli({"pages", out});
  // Page 1 (100 wide) now stands before the last (102 wide).
  EXPECT_LT(listed.out.find("101"), listed.out.find("100")) << listed.out;
  EXPECT_LT(listed.out.find("100"), listed.out.find("102")) << listed.out;
  std::filesystem::remove(out);
  // The order of the options matters: the deletion comes first, so the rotation meets a page 1
  // that is gone. That is worth a message but no failure, and the exit code stays kExitOk.
  const auto deleted = RunCli({"edit", in, "-o", out, "--delete", "1", "--rotate", "90:1-2"});
  EXPECT_EQ(deleted.code, kExitOk);
  EXPECT_NE(deleted.err.find("--rotate 90:1-2: input page 1 deleted by an earlier --delete, left out"),
            std::string::npos)
      << deleted.err;
  // The file of the save before has to go, or the check that the refused deletion wrote nothing
  // would find it.
  std::filesystem::remove(out);
  const auto every = RunCli({"edit", in, "-o", out, "--delete", "1-z"});
  EXPECT_EQ(every.code, kExitFailure);
  EXPECT_NE(every.err.find("(--delete 1-z would delete every page"), std::string::npos) << every.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// scripts/edit-check.py's flattening on a fixed sample: clean, no
// annotation left, the flattened pages as the original and qpdf's
// flattening draw them (pdftoppm).
TEST(EditPages, FlattenedCorpusSampleLooksAsTheOriginalAndQpdfs) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  // The script runs the built program on the files of the fixed list; its error output is joined
  // in, so a failure here shows all it said.
  const auto r = RunCommand(
      "/usr/bin/python3 " +
      ShellQuote((folivo::testing::SourceDir() / "scripts" / "edit-check.py").string()) + " " +
      ShellQuote(FOLIVO_EXECUTABLE) + " --corpus " + ShellQuote(corpus.string()) + " --list " +
      ShellQuote(
          (folivo::testing::SourceDir() / "tests/fixtures/edit-check-flatten-sample.txt").string()) +
      " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The counts are fixed along with the exit code, so a run that checks or compares fewer files
  // than expected fails. They go with the sample list and must change when it does.
  EXPECT_NE(r.out.find("6 files checked (of 7); 6 pass, 0 fail"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("6 files flattened, 5 of their pages compared with pdftoppm (1 of them"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace folivo::cli
