// `folivo structure`: the tree, a page's view, the text of marked content,
// repeated and deep trees, the exit codes, and a fixed corpus sample
// against pdfinfo -struct and pikepdf (scripts/structure-check.py, which a
// developer runs over the whole corpus).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;
using morvane::pdf::store::testing::BuildPdfFile;
using morvane::pdf::store::testing::StreamObject;

// Two pages; Document (20) > Para (21, mapped to P) with MCID 0 of page 1
// and a link's OBJR; Document > Figure (22) with MCID 0 of page 2.
std::map<std::int32_t, std::string> TaggedObjects() {
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 9 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 4 0 R "
       "/Annots [30 0 R] /Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, StreamObject("", "/P <</MCID 0>> BDC BT /F1 12 Tf 10 10 Td (Hello) Tj ET EMC")},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 1 /Contents 7 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {7, StreamObject("", "/Figure <</MCID 0>> BDC BT /F1 12 Tf 10 10 Td (Two) Tj ET EMC")},
      {8, "<< /Nums [0 [21 0 R] 1 [22 0 R] 2 21 0 R] >>"},
      {9, "<< /Type /StructTreeRoot /K [20 0 R] /ParentTree 8 0 R /RoleMap << /Para /P >> >>"},
      {20, "<< /S /Document /P 9 0 R /K [21 0 R 22 0 R] >>"},
      {21, "<< /S /Para /P 20 0 R /Pg 3 0 R /K [0 << /Type /OBJR /Obj 30 0 R >>] >>"},
      {22, "<< /S /Figure /P 20 0 R /Pg 6 0 R /K 0 >>"},
      {30, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 2 >>"},
  };
}

TEST(CliStructure, TreePageViewAndText) {
  testing::TemporaryFile file(".pdf", BuildPdfFile(TaggedObjects()));
  const Outcome tree = RunCli({"structure", file.path().string()});
  EXPECT_EQ(tree.code, kExitOk) << tree.err;
  EXPECT_EQ(tree.out,
            "Document [20 0]\n  P [21 0]\n    1:0\n    Annot\n  Figure [22 0]\n    2:0\n");
  EXPECT_EQ(tree.err, "");
  const Outcome second = RunCli({"structure", file.path().string(), "--page", "2", "--text"});
  EXPECT_EQ(second.code, kExitOk) << second.err;
  EXPECT_EQ(second.out, "Document [20 0]\n  Figure [22 0]\n    2:0 \"Two\"\n");
  const Outcome first = RunCli({"structure", file.path().string(), "--page", "1", "--text"});
  EXPECT_EQ(first.out, "Document [20 0]\n  P [21 0]\n    1:0 \"Hello\"\n    Annot\n");
}

// A K that leads back up, and an element named twice, are shown once more,
// marked, and not entered again; a kid that cannot be read is shown as such.
TEST(CliStructure, RepeatedAndUnreadableKids) {
  std::map<std::int32_t, std::string> objects = TaggedObjects();
  objects[20] = "<< /S /Document /P 9 0 R /K [21 0 R 21 0 R 22 0 R (bad)] >>";
  objects[22] = "<< /S /Figure /P 20 0 R /K [20 0 R] >>";
  testing::TemporaryFile file(".pdf", BuildPdfFile(objects));
  const Outcome r = RunCli({"structure", file.path().string()});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out,
            "Document [20 0]\n  P [21 0]\n    1:0\n    Annot\n  P [21 0] (repeated)\n"
            "  Figure [22 0]\n    Document [20 0] (repeated)\n  (unreadable: damaged)\n");
  EXPECT_NE(r.err.find("1 node could not be read"), std::string::npos) << r.err;
}

// A chain of Div elements 100 to 100 + depth - 1 under the root.
std::map<std::int32_t, std::string> DivChain(int depth) {
  std::map<std::int32_t, std::string> objects = TaggedObjects();
  for (int i = 0; i < depth; ++i) {
    const int number = 100 + i;
    const std::string kid = i + 1 < depth ? "[" + std::to_string(number + 1) + " 0 R]" : "[]";
    objects[number] =
        "<< /S /Div /P " + std::to_string(i == 0 ? 9 : number - 1) + " 0 R /K " + kid + " >>";
  }
  objects[9] = "<< /Type /StructTreeRoot /K [100 0 R] /ParentTree 8 0 R >>";
  return objects;
}

// 100,000 levels print, each indented two spaces more up to 100 levels;
// deeper lines keep that indent and say their depth, so that the output
// grows with the nodes, not with their depth squared.
TEST(CliStructure, TheDeepestTreePrints) {
  constexpr int kDepth = 100000;
  testing::TemporaryFile file(".pdf", BuildPdfFile(DivChain(kDepth)));
  const Outcome r = RunCli({"structure", file.path().string()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  const std::string indent(200, ' ');
  for (const std::string& line :
       {"\n" + std::string(198, ' ') + "Div [199 0]\n" + indent + "Div [200 0]\n" + indent +
            "[depth 101] Div [201 0]\n",
        "\n" + indent + "[depth 1,000] Div [1100 0]\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  const std::string last = indent + "[depth 99,999] Div [100099 0]\n";
  EXPECT_LT(r.out.size(), std::size_t{kDepth} * (last.size() + 1));
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
  // The page view of a deep element is its whole path to the root.
  constexpr int kPageDepth = 10000;
  std::map<std::int32_t, std::string> objects = DivChain(kPageDepth);
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 5 >>";
  objects[8] = "<< /Nums [5 " + std::to_string(100 + kPageDepth - 1) + " 0 R] >>";
  testing::TemporaryFile deep(".pdf", BuildPdfFile(objects));
  const Outcome page = RunCli({"structure", deep.path().string(), "--page", "1"});
  EXPECT_EQ(page.code, kExitOk) << page.err;
  const std::string page_last = indent + "[depth 9,999] Div [10099 0]\n";
  ASSERT_GE(page.out.size(), page_last.size());
  EXPECT_EQ(page.out.substr(page.out.size() - page_last.size()), page_last);
  // A P chain that comes back on itself is damage, not a deep tree.
  objects[100] = "<< /S /Div /P " + std::to_string(100 + kPageDepth - 1) + " 0 R /K [101 0 R] >>";
  testing::TemporaryFile cycle(".pdf", BuildPdfFile(objects));
  EXPECT_EQ(RunCli({"structure", cycle.path().string(), "--page", "1"}).code, kExitFailure);
}

// A role map of 100,000 names whose last leads back to the middle one, in
// a file not marked as tagged: each element's type is the chain's last
// name before it repeats, found in time linear in the chain.
TEST(CliStructure, LongRoleMapChainsMapEachType) {
  constexpr int kNames = 100000;
  std::string entries = "<<";
  for (int i = 0; i < kNames; ++i)
    entries += " /N" + std::to_string(i) + " /N" + std::to_string(i + 1 < kNames ? i + 1 : kNames / 2);
  std::map<std::int32_t, std::string> objects = TaggedObjects();
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R >>";
  objects[9] = "<< /Type /StructTreeRoot /K [20 0 R] /RoleMap 10 0 R >>";
  objects[10] = entries + " >>";
  objects[20] = "<< /S /N0 /P 9 0 R /K [21 0 R 22 0 R 23 0 R] >>";
  objects[21] = "<< /S /N70000 /P 20 0 R >>";
  objects[22] = "<< /S /N99999 /P 20 0 R >>";
  objects[23] = "<< /S /Other /P 20 0 R >>";
  testing::TemporaryFile file(".pdf", BuildPdfFile(objects));
  const Outcome r = RunCli({"structure", file.path().string()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "N99999 [20 0]\n  N69999 [21 0]\n  N99998 [22 0]\n  Other [23 0]\n");
  EXPECT_EQ(r.err, "folivo: " + file.path().string() + ": the file is not marked as tagged\n");
}

// A page without StructParents whose element names its MCID through /Pg:
// the marked content's text, as pdfinfo -struct-text and folivo text read
// it.
TEST(CliStructure, TextOfContentOnAPageWithoutStructParents) {
  std::map<std::int32_t, std::string> objects = TaggedObjects();
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>";
  objects[9] = "<< /Type /StructTreeRoot /K 20 0 R >>";
  objects[20] = "<< /S /Document /P 9 0 R /K [21 0 R] >>";
  objects[21] = "<< /S /P /P 20 0 R /Pg 3 0 R /K 0 >>";
  testing::TemporaryFile file(".pdf", BuildPdfFile(objects));
  const Outcome r = RunCli({"structure", file.path().string(), "--text"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "Document [20 0]\n  P [21 0]\n    1:0 \"Hello\"\n");
}

TEST(CliStructure, ExitCodes) {
  testing::TemporaryFile file(".pdf", BuildPdfFile(TaggedObjects()));
  const Outcome far = RunCli({"structure", file.path().string(), "--page", "3"});
  EXPECT_EQ(far.code, kExitUsage);
  EXPECT_NE(far.err.find("the document has 2 pages"), std::string::npos) << far.err;
  std::map<std::int32_t, std::string> treeless = TaggedObjects();
  treeless[1] = "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>";
  testing::TemporaryFile plain(".pdf", BuildPdfFile(treeless));
  const Outcome none = RunCli({"structure", plain.path().string()});
  EXPECT_EQ(none.code, kExitOk);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "folivo: " + plain.path().string() + ": no tagged structure\n");
  std::map<std::int32_t, std::string> wrong = TaggedObjects();
  wrong[9] = "<< /Type /StructElem /K [20 0 R] >>";
  testing::TemporaryFile bad(".pdf", BuildPdfFile(wrong));
  EXPECT_EQ(RunCli({"structure", bad.path().string()}).code, kExitFailure);
  EXPECT_EQ(RunCli({"structure", "/nonexistent/file.pdf"}).code, kExitFailure);
}

// A tree in a file without MarkInfo, or with Marked false, is printed as
// in a tagged one (as pdfinfo -struct prints it), the page's view too, and
// stderr says the file is not marked as tagged.
TEST(CliStructure, TreesOfFilesNotMarkedAsTaggedPrint) {
  for (const char* catalog :
       {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R >>",
        "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked false >> /StructTreeRoot 9 0 R >>"}) {
    std::map<std::int32_t, std::string> objects = TaggedObjects();
    objects[1] = catalog;
    testing::TemporaryFile file(".pdf", BuildPdfFile(objects));
    const std::string said = "folivo: " + file.path().string() + ": the file is not marked as tagged\n";
    const Outcome tree = RunCli({"structure", file.path().string()});
    EXPECT_EQ(tree.code, kExitOk) << tree.err;
    EXPECT_EQ(tree.out,
              "Document [20 0]\n  P [21 0]\n    1:0\n    Annot\n  Figure [22 0]\n    2:0\n");
    EXPECT_EQ(tree.err, said);
    const Outcome page = RunCli({"structure", file.path().string(), "--page", "2", "--text"});
    EXPECT_EQ(page.code, kExitOk) << page.err;
    EXPECT_EQ(page.out, "Document [20 0]\n  Figure [22 0]\n    2:0 \"Two\"\n");
    EXPECT_EQ(page.err, said);
    if (!testing::HaveProgram("pdfinfo")) continue;
    const testing::CommandResult peer =
        testing::RunCommand("pdfinfo -struct " + testing::ShellQuote(file.path().string()));
    EXPECT_NE(peer.out.find("Document"), std::string::npos) << peer.out;
    EXPECT_NE(peer.out.find("Figure"), std::string::npos) << peer.out;
  }
}

// A fixed sample of tagged corpus files against pdfinfo -struct (types,
// nesting, order, per-element text) and pikepdf (each page's MCIDs).
TEST(CliStructure, SampleAgreesWithPdfinfoAndPikepdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  const testing::CommandResult r = testing::RunCommand(
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "structure-check.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " --pikepdf --corpus " +
      testing::ShellQuote(corpus.string()) + " --list " +
      testing::ShellQuote(
          (testing::SourceDir() / "tests" / "fixtures" / "structure-check-sample.txt").string()));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("5 tagged files checked; 5 agree"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace folivo::cli
