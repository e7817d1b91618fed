// folivo pages and the page count of folivo info, on small files built
// here: a sound tree, one whose Count lies, and one with a broken page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

// Three pages: A4 inherited, a page of its own size turned a quarter, and a
// page cropped; the root's Count says count.
std::string ThreePages(const std::string& count, const std::string& third_box) {
  // Page n is object n + 2, which the listings checked below rely on. Both arguments are pasted in
  // as raw PDF text and nothing checks them here, so a caller can pass a Count that disagrees with
  // the three Kids, or a CropBox that is no box at all.
  return morvane::pdf::store::testing::BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count " + count +
              " /MediaBox [0 0 595.276 841.89] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate -90 >>"},
      {5, "<< /Type /Page /Parent 2 0 R /CropBox " + third_box + " >>"},
  });
}

TEST(CliPages, ListsEachPageAsTextAndJson) {
  testing::TemporaryFile file(".pdf", ThreePages("3", "[10 20 100.5 900]"));
  Outcome text = RunCli({"pages", file.path().string()});
  EXPECT_EQ(text.code, kExitOk) << text.err;
  // Page 1 has no boxes of its own: its MediaBox comes from the Pages node and its CropBox falls
  // back to that MediaBox. Page 2's -90 is printed as the equal turn 270. Page 3's crop top of 900
  // lies above the page, so it is cut to the MediaBox's 841.89, while the other three edges stay
  // as written.
  EXPECT_EQ(text.out,
            "page 1: object 3 0, MediaBox [0 0 595.276 841.89], CropBox [0 0 595.276 841.89], "
            "rotate 0\n"
            "page 2: object 4 0, MediaBox [0 0 612 792], CropBox [0 0 612 792], rotate 270\n"
            "page 3: object 5 0, MediaBox [0 0 595.276 841.89], CropBox [10 20 100.5 841.89], "
            "rotate 0\n");
  Outcome json = RunCli({"pages", "--json", file.path().string()});
  EXPECT_EQ(json.code, kExitOk);
  // ordered_json keeps object keys as a sequence, so this comparison covers the order of the keys
  // as well as their values.
  EXPECT_EQ(json.Json(), nlohmann::ordered_json::parse(R"({"pages": [
      {"page": 1, "object": [3, 0], "mediabox": [0, 0, 595.276, 841.89],
       "cropbox": [0, 0, 595.276, 841.89], "rotate": 0},
      {"page": 2, "object": [4, 0], "mediabox": [0, 0, 612, 792], "cropbox": [0, 0, 612, 792],
       "rotate": 270},
      {"page": 3, "object": [5, 0], "mediabox": [0, 0, 595.276, 841.89],
       "cropbox": [10, 20, 100.5, 841.89], "rotate": 0}]})"));
}

TEST(CliPages, InfoCountsThePagesTheTreeHolds) {
  // 2147483647 is the largest signed 32-bit integer, while Kids still names three pages. The crop
  // box is well formed, so the Count is the one thing out of order.
  testing::TemporaryFile lying(".pdf", ThreePages("2147483647", "[0 0 1 1]"));
  Outcome json = RunCli({"info", "--json", lying.path().string()});
  EXPECT_EQ(json.code, kExitOk);
  EXPECT_EQ(json.Json()["pages"], 3) << json.out;
  Outcome text = RunCli({"info", lying.path().string()});
  EXPECT_NE(text.out.find("pages: 3\n"), std::string::npos) << text.out;
  Outcome pages = RunCli({"pages", lying.path().string()});
  EXPECT_EQ(pages.code, kExitOk);
  // The last page must be listed too, since the walk over Kids decides where the listing ends and
  // not the Count.
  EXPECT_NE(pages.out.find("page 3: object 5 0"), std::string::npos);
}

TEST(CliPages, ABrokenPageIsReportedAndTheOthersListed) {
  // Three numbers do not make a rectangle, so page 3 alone is broken; pages 1 and 2 do not use
  // this box.
  testing::TemporaryFile file(".pdf", ThreePages("3", "[0 0 1]"));
  Outcome r = RunCli({"pages", file.path().string()});
  // One bad page makes the whole run fail, even though the good pages are still printed.
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.out.find("page 2: object 4 0"), std::string::npos);
  // In the text form the broken page is left out of standard output and named on standard error
  // instead.
  EXPECT_EQ(r.out.find("page 3:"), std::string::npos);
  EXPECT_EQ(r.err, "folivo: " + file.path().string() + ": page 3: the file is damaged\n");
  Outcome json = RunCli({"pages", "--json", file.path().string()});
  // The JSON form keeps an entry for the broken page in its place, with an error in place of the
  // boxes, so a reader of the array can still tell which page failed.
  EXPECT_EQ(json.Json()["pages"].back(),
            nlohmann::ordered_json::parse(R"({"page": 3, "error": "the file is damaged"})"));
}

// The page numbers a text listing names, in its order.
std::vector<int> Listed(const std::string& text) {
  std::vector<int> pages;
  std::istringstream lines(text);
  // Lines with another beginning are skipped. stoi stops at the first character that is no digit,
  // so "page 3: object 5 0" gives 3.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("page ")) pages.push_back(std::stoi(line.substr(5)));
  return pages;
}

TEST(CliPages, PagesAndPageSelectWhatIsListed) {
  testing::TemporaryFile file(".pdf", ThreePages("3", "[10 20 100.5 900]"));
  const std::string path = file.path().string();
  // The expected pages are a vector and not a set, because the order asked for must be the order
  // listed.
  struct Case {
    std::vector<std::string> options;
    std::vector<int> pages;
  };
  // With three pages, z is the last page, 3, and r2 is the second from the end, 2, so r2-1 runs
  // backwards as 2, 1. The cases also mix the two spellings, value as the next argument and value
  // after an equals sign.
  const Case cases[] = {
      {{"--pages", "2-3"}, {2, 3}},  {{"--pages=3,1"}, {3, 1}}, {{"--pages", "z"}, {3}},
      {{"--pages", "r2-1"}, {2, 1}}, {{"--page", "2"}, {2}},    {{"--page=3"}, {3}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pages", path};
    // The options go after the file name, so the cases also show that they are accepted there.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = RunCli(args);
    EXPECT_EQ(r.code, kExitOk) << c.options[0] << r.err;
    EXPECT_EQ(Listed(r.out), c.pages) << c.options[0];
  }
  const Outcome json = RunCli({"pages", path, "--json", "--page", "2"});
  EXPECT_EQ(json.Json()["pages"].size(), 1u);
  // A selected page keeps its number in the document: the sole entry, at index 0, is page 2.
  EXPECT_EQ(json.Json()["pages"][0]["page"], 2);

  // A page the document lacks is a usage error, as is a range that is none.
  const Outcome outside = RunCli({"pages", path, "--pages", "2-4"});
  // Pages 2 and 3 exist, yet nothing is printed for them: a range that is partly outside is
  // refused as a whole.
  EXPECT_EQ(outside.code, kExitUsage);
  EXPECT_TRUE(outside.out.empty());
  EXPECT_EQ(outside.err,
            "folivo: '2-4' is outside the document (3 pages) (try 'folivo help pages')\n");
  EXPECT_EQ(RunCli({"pages", path, "--page", "4"}).code, kExitUsage);
  // Pages are numbered from 1, so 0 is outside as well.
  EXPECT_EQ(RunCli({"pages", path, "--page", "0"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"pages", path, "--pages", "1-x"}).code, kExitUsage);
  // The two options exclude each other, even when they name the same page.
  EXPECT_EQ(RunCli({"pages", path, "--pages", "1", "--page", "1"}).code, kExitUsage);
}

// A page the tree holds whose object cannot be read is still a page, as
// other readers count it: of the default size, with no content.
TEST(CliPages, APageThatCannotBeReadIsStillAPage) {
  std::string bytes = ThreePages("3", "[0 0 1 1]");
  // This must match the text of object 4 in ThreePages character for character; otherwise find
  // returns npos and replace throws std::out_of_range.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate -90 >>";
  // The array is still open when the dictionary's closing brackets come, so the object does not
  // parse.
  bytes.replace(bytes.find(page), page.size(),
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792 >> /Rotate -90 ]");
  testing::TemporaryFile file(".pdf", bytes);
  const Outcome info = RunCli({"info", file.path().string()});
  EXPECT_EQ(info.code, kExitOk);
  EXPECT_NE(info.out.find("\npages: 3\n"), std::string::npos) << info.out;
  const Outcome pages = RunCli({"pages", file.path().string()});
  EXPECT_EQ(pages.code, kExitOk) << pages.err;
  EXPECT_NE(pages.out.find("page 2: object none, MediaBox [0 0 612 792], CropBox [0 0 612 792], "
                           "rotate 0\npage 3: object 5 0"),
            std::string::npos)
      << pages.out;
  const Outcome check = RunCli({"check", file.path().string()});
  // check fails on the very file that info and pages accept, and it names the object that pages
  // lists as none.
  EXPECT_EQ(check.code, kExitFailure);
  EXPECT_NE(check.out.find("pages: 3\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\nobject 4 0: page tree: a page that cannot be read\n"),
            std::string::npos)
      << check.out;
}

// qpdf's bad34.pdf: the table puts its page where another object is; the
// peers find the page by scanning the file, and so does folivo.
TEST(CliPages, APageNotWhereTheTableSaysIsFound) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string file = (corpus / "qpdf/qpdf/qtest/qpdf/bad34.pdf").string();
  const Outcome info = RunCli({"info", file});
  EXPECT_EQ(info.code, kExitOk);
  EXPECT_NE(info.out.find("\npages: 1\n"), std::string::npos) << info.out;
  EXPECT_NE(RunCli({"pages", file}).out.find("page 1: object 3 0, MediaBox [0 0 612 792]"),
            std::string::npos);
}

TEST(CliPages, UsageAndOpenErrors) {
  // The test creates none of these files, yet a usage error is expected, so the arguments have to
  // be judged before a file is opened.
  EXPECT_EQ(RunCli({"pages"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"pages", "a.pdf", "b.pdf"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"pages", "a.pdf", "--frobnicate"}).code, kExitUsage);
  Outcome missing = RunCli({"pages", "/nonexistent/file.pdf"});
  EXPECT_EQ(missing.code, kExitFailure);
  // rfind with position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(missing.err.rfind("folivo: /nonexistent/file.pdf: ", 0), 0u);
}

}  // namespace
}  // namespace folivo::cli
