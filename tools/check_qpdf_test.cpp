// folivo check against qpdf --check over the shared corpus: wherever qpdf
// flags a stream it cannot decode or whose length it recovers, an object
// not at its offset, an object stream that is none, or a loop in the page
// tree, folivo check lists a problem for that object (or, for a misplaced
// object, repairs the whole file and says so). The flags it does not match
// are listed, and each must be one the table below explains. A sample of
// the corpus by default; every file with FOLIVO_FULL_CORPUS set
// (scripts/check-vs-qpdf.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

namespace fs = std::filesystem;
using cli_testing::Outcome;
using cli_testing::RunCli;

// One fault qpdf --check flags: its kind, the object ("N G"; empty for the
// page tree) and qpdf's line.
struct Flag {
  std::string kind;
  std::string object;
  std::string line;
};

std::vector<Flag> QpdfFlags(const fs::path& file) {
  static const std::pair<const char*, std::regex> kinds[] = {
      {"stream data", std::regex(R"(error decoding stream data for object (\d+ \d+))")},
      {"stream length", std::regex(R"(\(object (\d+ \d+), offset \d+\): attempting to recover stream length)")},
      {"object place", std::regex(R"(\(object (\d+ \d+), offset \d+\): expected (n n|\d+ \d+) obj)")},
      {"object stream", std::regex(R"(supposed object stream (\d+) is not a stream)")},
      {"page tree", std::regex(R"(Loop detected in /Pages structure)")},
  };
  const auto result =
      testing::RunCommand("qpdf --check " + testing::ShellQuote(file.string()) + " 2>&1");
  std::vector<Flag> flags;
  // A file qpdf cannot open has nothing to compare.
  if (result.out.find("checking ") == std::string::npos) return flags;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    for (const auto& [kind, pattern] : kinds) {
      std::smatch match;
      if (!std::regex_search(line, match, pattern)) continue;
      std::string object = match.size() > 1 ? match[1].str() : "";
      if (kind == std::string("object stream")) object += " 0";
      flags.push_back({kind, object, line});
      break;
    }
  }
  return flags;
}

// Whether folivo's problems cover a flag.
bool Covers(const std::vector<std::string>& problems, const Flag& flag) {
  for (const std::string& problem : problems) {
    if (flag.kind == "page tree") {
      if (problem.find("page tree: ") != std::string::npos) return true;
      continue;
    }
    if (problem.starts_with("object " + flag.object + ":")) return true;
    // qpdf reconstructs the whole table for a misplaced object; so may we.
    if (flag.kind == "object place" && problem.starts_with("cross-reference data: damaged"))
      return true;
  }
  return false;
}

// Differences explained: the file (from the corpus) and why folivo does
// not flag what qpdf flags there.
const std::map<std::string, std::string>& ExplainedDifferences() {
  static const std::map<std::string, std::string> explained = {
      {"pdfjs/test/pdfs/issue1045.pdf",
       "object 56 lies beyond the trailer's Size (9), listed by no cross-reference data: folivo's "
       "check reads the objects listed, qpdf follows references beyond them"},
      {"pdfjs/test/pdfs/issue7229.pdf",
       "an older table's subsection says '1 7' but starts with object 0's free entry: folivo "
       "reads it shifted by one and finds object 3 where the shifted table puts it; qpdf takes "
       "it as written, misses object 3, and repairs"},
      {"pdfjs/test/pdfs/issue9418.pdf",
       "folivo repairs the whole table at open (its cross-reference data do not hold) and then "
       "finds object 21 in the file; qpdf keeps the table and meets object stream 26, which is "
       "none"},
      {"qpdf/qpdf/qtest/qpdf/bad26.pdf",
       "object 4's header reads '4 x obj': folivo's parser takes the missing generation as 0 "
       "and reads the object; qpdf finds no object there"},
      {"qpdf/qpdf/qtest/qpdf/issue-117.pdf",
       "qpdf names the objects that hold the indirect Lengths (5 and 7); folivo names the "
       "streams whose Length they are (4 and 6)"},
      {"qpdf/qpdf/qtest/qpdf/issue-120.pdf",
       "the table lists object 8 with generation 10; folivo finds object 8 0 elsewhere by "
       "scanning and notes it as 8 0; qpdf finds no 8 10 and reads null"},
      {"qpdf/qpdf/qtest/qpdf/issue-143.pdf",
       "no header and a damaged cross-reference stream: folivo refuses the file (not a PDF "
       "file, or damaged beyond repair); qpdf opens it with no pages, and pdfinfo refuses it"},
  };
  return explained;
}

TEST(CliCheckQpdf, FlagsWhatQpdfFlags) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, flagged = 0, flags = 0, covered = 0;
  std::vector<std::string> unexplained;
  for (const fs::path& file : testing::SampleOfCorpus(corpus, 8, 4 << 20)) {
    const std::vector<Flag> theirs = QpdfFlags(file);
    ++files;
    if (theirs.empty()) continue;
    ++flagged;
    const Outcome ours = RunCli({"check", file.string()});
    std::vector<std::string> problems;
    std::istringstream lines(ours.out);
    bool listing = false;
    for (std::string line; std::getline(lines, line);) {
      if (listing) problems.push_back(line);
      listing = listing || line.starts_with("problems: ");
    }
    const std::string name = fs::relative(file, corpus).string();
    for (const Flag& flag : theirs) {
      ++flags;
      if (Covers(problems, flag)) {
        ++covered;
        continue;
      }
      const auto why = ExplainedDifferences().find(name);
      std::cout << "difference: " << name << ": qpdf: " << flag.line << "\n  folivo: "
                << (problems.empty() ? "no problem" : problems.front()) << "\n  "
                << (why == ExplainedDifferences().end() ? "UNEXPLAINED" : why->second) << "\n";
      if (why == ExplainedDifferences().end()) unexplained.push_back(name + ": " + flag.line);
    }
  }
  std::cout << "qpdf --check flags " << flags << " faults in " << flagged << " of " << files
            << " files; folivo check lists " << covered << " of them\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " differences unexplained, first "
                                   << (unexplained.empty() ? "" : unexplained.front());
}

}  // namespace
}  // namespace folivo::cli
