// `folivo text`: the pages' text, the exit codes, awkward file names, the
// password, and page 1 of a fixed corpus sample against two peers
// (scripts/text-check.py, which a developer runs over the whole corpus).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/render/testing/embedded_fonts.h"
#include "engine/store/security/test_encrypted_files.h"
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

// A file of one page per content, each with Helvetica as /F1.
std::string PagesFile(const std::vector<std::string>& contents) {
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  std::string kids;
  std::int32_t next = 4;
  for (const std::string& content : contents) {
    kids += std::to_string(next) + " 0 R ";
    objects[next] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                    std::to_string(next + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    objects[next + 1] = StreamObject("", content);
    next += 2;
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
               " >>";
  return BuildPdfFile(objects);
}

const std::vector<std::string> kTwoPages = {
    "BT /F1 12 Tf 20 150 Td (First page) Tj 0 -20 Td (second line) Tj ET",
    "BT /F1 12 Tf 20 150 Td (Page two) Tj ET"};

TEST(CliText, EveryPageOrOne) {
  testing::TemporaryFile file(".pdf", PagesFile(kTwoPages));
  const Outcome all = RunCli({"text", file.path().string()});
  EXPECT_EQ(all.code, kExitOk) << all.err;
  EXPECT_EQ(all.out, "First page\nsecond line\n\fPage two\n\f");
  EXPECT_EQ(all.err, "");
  const Outcome second = RunCli({"text", file.path().string(), "--page", "2"});
  EXPECT_EQ(second.code, kExitOk);
  EXPECT_EQ(second.out, "Page two\n\f");
}

// A tagged one-page file: the content, and the structure tree's root
// (object 10) with whatever other objects it needs.
std::string TaggedFile(const std::string& content, std::map<std::int32_t, std::string> tree) {
  tree[1] = "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 10 0 R >>";
  tree[2] = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
  tree[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  tree[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
            "/StructParents 0 /Resources << /Font << /F1 3 0 R >> >> >>";
  tree[5] = StreamObject("", content);
  return BuildPdfFile(tree);
}

// Copy in reading order keeps every text: what the tagged tree does not
// mark is copied where the inferred order reads it, a tree that cannot be
// read gives the inferred order, and paragraphs are apart on lines of
// their own.
TEST(CliText, ReadingOrderKeepsTextTheTreeLeavesOut) {
  const std::string marked =
      "/P << /MCID 0 >> BDC BT /F1 12 Tf 20 170 Td (First para) Tj ET EMC "
      "BT /F1 12 Tf 20 140 Td (Not marked at all) Tj ET "
      "/Artifact BMC BT /F1 12 Tf 20 110 Td (Running foot) Tj ET EMC "
      "/P << /MCID 1 >> BDC BT /F1 12 Tf 20 80 Td (Second para) Tj ET EMC";
  const std::map<std::int32_t, std::string> tree = {
      {10, "<< /Type /StructTreeRoot /K 11 0 R /ParentTree 14 0 R >>"},
      {11, "<< /Type /StructElem /S /Document /P 10 0 R /K [12 0 R 13 0 R] >>"},
      {12, "<< /Type /StructElem /S /P /P 11 0 R /Pg 4 0 R /K 0 >>"},
      {13, "<< /Type /StructElem /S /P /P 11 0 R /Pg 4 0 R /K 1 >>"},
      {14, "<< /Nums [0 [12 0 R 13 0 R]] >>"},
  };
  const struct {
    const char* what;
    std::map<std::int32_t, std::string> tree;
    std::string out;
  } cases[] = {
      {"tagged", tree, "First para\nNot marked at all\nRunning foot\nSecond para\n\f"},
      // The root's kid is no element; the page has no part in the tree.
      {"unreadable",
       {{10, "<< /Type /StructTreeRoot /K 99 0 R /ParentTree 98 0 R >>"}},
       "First para\nNot marked at all\nRunning foot\nSecond para\n\f"},
  };
  for (const auto& c : cases) {
    testing::TemporaryFile file(".pdf", TaggedFile(marked, c.tree));
    const Outcome r = RunCli({"text", file.path().string(), "--reading-order"});
    EXPECT_EQ(r.code, kExitOk) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
  // Untagged: two paragraphs, not glued.
  testing::TemporaryFile untagged(
      ".pdf", PagesFile({"BT /F1 12 Tf 20 170 Td (First para) Tj ET "
                         "BT /F1 12 Tf 150 100 Td (Second para) Tj ET"}));
  const Outcome r = RunCli({"text", untagged.path().string(), "--reading-order"});
  EXPECT_EQ(r.out, "First para\nSecond para\n\f");
}

// The exit codes, one case a row.
TEST(CliText, ExitCodes) {
  testing::TemporaryFile file(".pdf", PagesFile(kTwoPages));
  testing::TemporaryFile not_pdf(".pdf", "this is no PDF file at all\n");
  const std::string path = file.path().string();
  struct Case {
    std::vector<std::string> arguments;
    int code;
  } cases[] = {
      {{"text", path}, kExitOk},
      {{"text", path, "--page", "1"}, kExitOk},
      {{"text", path, "--page", "3"}, kExitUsage},
      {{"text", path, "--page", "0"}, kExitUsage},
      {{"text", path, "--page", "x"}, kExitUsage},
      {{"text", path, "--dpi", "72"}, kExitUsage},
      {{"text"}, kExitUsage},
      {{"text", path + ".missing"}, kExitFailure},
      {{"text", not_pdf.path().string()}, kExitFailure},
      {{"text", std::filesystem::temp_directory_path().string()}, kExitFailure},
  };
  for (const Case& c : cases) {
    const Outcome r = RunCli(c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments.back() << "\n" << r.err;
    if (c.code != kExitOk) {
      EXPECT_EQ(r.out, "") << c.arguments.back();
    }
  }
  const Outcome beyond = RunCli({"text", path, "--page", "3"});
  EXPECT_EQ(beyond.err, "folivo: " + path + ": page 3: the document has 2 pages\n");
}

TEST(CliText, PasswordMissingWrongOrGiven) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using morvane::pdf::security::testing::EncryptedFile;
  using morvane::pdf::security::testing::EveryRevision;
  EncryptedFile file(EveryRevision()[6]);
  const std::string path = file.path().string();
  const Outcome none = RunCli({"text", path, "--page", "1"});
  EXPECT_EQ(none.code, kExitPassword);
  EXPECT_EQ(none.err, "folivo: " + path + ": a password is required\n");
  EXPECT_EQ(none.out, "");
  const Outcome wrong = RunCli({"text", path, "--password", "not it"});
  EXPECT_EQ(wrong.code, kExitPassword);
  EXPECT_EQ(wrong.err, "folivo: " + path + ": the password is wrong\n");
  const Outcome given = RunCli({"text", path, "--password", EveryRevision()[6].user});
  EXPECT_EQ(given.code, kExitOk) << given.err;
  EXPECT_EQ(given.out, "Hello, encrypted world\n\f");
}

// Names with a space, #, %, + and letters beyond ASCII open as any other.
TEST(CliText, AwkwardFileNames) {
  testing::TemporaryDirectory folder;
  const std::string bytes = PagesFile({kTwoPages[1]});
  for (const char* name : {"with space.pdf", "a#b.pdf", "100%.pdf", "a+b.pdf", "50%20off.pdf",
                           "\xC3\x9C" "bersicht \xC3\xB1.pdf", "\xE6\x96\x87\xE6\x9B\xB8.pdf"}) {
    const std::filesystem::path path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    const Outcome r = RunCli({"text", path.string()});
    EXPECT_EQ(r.code, kExitOk) << name << ": " << r.err;
    EXPECT_EQ(r.out, "Page two\n\f") << name;
  }
}

// Content that breaks off: what was read is printed, the damage reported,
// and the text still counts as written.
TEST(CliText, DamagedContentKeepsWhatWasRead) {
  testing::TemporaryFile file(
      ".pdf", PagesFile({"BT /F1 12 Tf 20 150 Td (Before) Tj ET BT 20 100 Td [(Bad) /Name] TJ ET"}));
  const Outcome r = RunCli({"text", file.path().string()});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, "Before\n\f");
  EXPECT_EQ(r.err.rfind("folivo: " + file.path().string() + ": page 1: ", 0), 0u) << r.err;
}

// A one-page file (300 x 200) showing content with font /F1 (object 5);
// catalog_extra goes into the catalog, resources_extra into the page's
// resources, more are further objects from 6 on.
std::string FontPageFile(const std::string& content, const std::string& font,
                         std::map<std::int32_t, std::string> more = {},
                         const std::string& catalog_extra = "",
                         const std::string& resources_extra = "") {
  more[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
  more[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  more[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> " + resources_extra + " >> >>";
  more[4] = StreamObject("", content);
  more[5] = font;
  return BuildPdfFile(more);
}

// A ToUnicode CMap of two-byte codes with the given blocks.
std::string TwoByteToUnicode(const std::string& blocks) {
  return StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                          "/CMapName /Test def 1 begincodespacerange <0000> <FFFF> "
                          "endcodespacerange " + blocks +
                          " endcmap CMapName currentdict /CMap defineresource pop end end");
}

struct TextFixture {
  const char* name;
  std::string file;
  std::string text;  // folivo's exact output
  bool as_pdftotext;  // and pdftotext -raw's
};

std::vector<TextFixture> TextFixtures() {
  const std::string descriptor =
      "/FontDescriptor << /Type /FontDescriptor /FontName /NoSuchFont /Flags 4 "
      "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
      "/StemV 80 ";
  const std::string identity_cid_font =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoSuchFont /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 ";
  const std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchFont /Encoding /Identity-H "
      "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>";
  std::string lines;
  for (int n = 1; n <= 7; ++n)
    lines += std::string("/OC /") + (n == 1 || n == 5 || n == 7 ? "on" : "off") +
             " BDC BT /F1 12 Tf 20 " + std::to_string(180 - 20 * n) + " Td (Line " +
             std::to_string(n) + ") Tj ET EMC ";
  std::vector<TextFixture> fixtures = {
      // Suffixed and ligature names, and the longer uni and u forms.
      {"glyph names", FontPageFile("BT /F1 12 Tf 20 150 Td (123456) Tj 0 -20 Td (78) Tj ET",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                                   "<< /Differences [49 /one.os /seven.oldstyle /a.sc /f_f_i "
                                   "/uni00660069 /T_h /u1D400 /uni0041.alt] >> >>"),
       "17affifiTh\n\xF0\x9D\x90\x80" "A\n\f", true},
      // Ranges whose codes differ in more than the last byte.
      {"bfrange across the last byte",
       FontPageFile("BT /F1 12 Tf 20 150 Td <01ED01EE01FF02000206> Tj 0 -20 Td <02FE02FF03000301> "
                    "Tj ET",
                    type0,
                    {{6, identity_cid_font + descriptor + ">> >>"},
                     {7, TwoByteToUnicode("2 beginbfrange <01ED> <0206> <0041> <02FE> <0301> "
                                          "[<0061> <0062> <0063>] endbfrange")}}),
       "ABSTZ\nabc\n\f", true},
      // Lines 2, 3, 4 and 6 are in a group the default configuration hides.
      {"hidden optional content",
       FontPageFile(lines, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                    {{6, "<< /Type /OCG /Name (Shown) >>"}, {7, "<< /Type /OCG /Name (Hidden) >>"}},
                    "/OCProperties << /OCGs [6 0 R 7 0 R] /D << /OFF [7 0 R] >> >>",
                    "/Properties << /on 6 0 R /off 7 0 R >>"),
       "Line 1\nLine 5\nLine 7\n\f", true},
      // An embedded program that is no font and no platform face: nothing
      // can be drawn, the ToUnicode map still gives the text.
      {"glyphs that cannot be drawn",
       FontPageFile("BT /F1 12 Tf 20 150 Td <00080005000C000C000F> Tj 60 0 Td "
                    "<0017000F0012000C0004> Tj ET",
                    type0,
                    {{6, identity_cid_font + descriptor + "/FontFile2 8 0 R >> >>"},
                     {7, TwoByteToUnicode("1 beginbfrange <0001> <001A> <0041> endbfrange")},
                     {8, StreamObject("", "not a font program at all")}}),
       "HELLO WORLD\n\f", true},
      // Words of the writer's own in a ToUnicode CMap (a CMapName with
      // spaces) are passed over.
      {"CMapName with spaces",
       FontPageFile("BT /F1 12 Tf 20 150 Td <00080005000C000C000F> Tj ET", type0,
                    {{6, identity_cid_font + descriptor + ">> >>"},
                     {7, TwoByteToUnicode("/CMapName /-usr-share-fonts-Some Family-Regular.otf "
                                          "def 1 beginbfrange <0001> <001A> <0041> endbfrange")}}),
       "HELLO\n\f", true},
      // Soft hyphens are dropped (pdftotext keeps them).
      {"soft hyphen",
       FontPageFile("BT /F1 12 Tf 20 150 Td (Hy-phen) Tj ET",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                    "/ToUnicode 6 0 R >>",
                    {{6, StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin "
                                          "begincmap 1 begincodespacerange <00> <FF> "
                                          "endcodespacerange 1 beginbfchar <2D> <00AD> endbfchar "
                                          "endcmap end end")}}),
       "Hyphen\n\f", false},
  };
  // Differences without a BaseEncoding over an embedded program's built-in
  // encoding (its StandardEncoding: quoteright at 0x27, AE at 0xE1).
  namespace faces = morvane::pdf::render::testing::embedded_fonts_detail;
  const std::string type1 = faces::FaceBytes(faces::kType1Face);
  if (!type1.empty()) {
    fixtures.push_back(
        {"Differences over the built-in encoding",
         FontPageFile("BT /F1 12 Tf 20 150 Td (A'\\341x) Tj ET",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
                      "<< /Differences [65 /B] >> /FontDescriptor 6 0 R >>",
                      {{6, faces::Descriptor("NimbusSans-Regular", "/FontFile 7 0 R")},
                       {7, faces::Type1FontFile(type1)}}),
         "B\xE2\x80\x99\xC3\x86x\n\f", true});
  }
  // An empty ToUnicode CMap says nothing: the codes read as the font's (an
  // embedded TrueType font without an Encoding, its BaseFont a string).
  const std::string truetype = faces::FaceBytes(morvane::pdf::text::testing::kDejaVuSansFace);
  if (!truetype.empty()) {
    fixtures.push_back(
        {"empty ToUnicode CMap",
         FontPageFile("BT /F1 12 Tf 20 150 Td (Hello) Tj ET",
                      "<< /Type /Font /Subtype /TrueType /BaseFont (AACADT+ArialMT) "
                      "/ToUnicode 6 0 R /FontDescriptor 7 0 R >>",
                      {{6, StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin "
                                            "begincmap 1 begincodespacerange <00> <FF> "
                                            "endcodespacerange 0 beginbfchar endbfchar endcmap "
                                            "end end")},
                       {7, faces::Descriptor("AACADT+ArialMT", "/FontFile2 8 0 R")},
                       {8, StreamObject("/Length1 " + std::to_string(truetype.size()), truetype)}}),
         "Hello\n\f", true});
  }
  return fixtures;
}

TEST(CliText, FixturesReadAsPdftotextReadsThem) {
  const bool peer = testing::HaveProgram("pdftotext");
  for (const TextFixture& fixture : TextFixtures()) {
    testing::TemporaryFile file(".pdf", fixture.file);
    const Outcome r = RunCli({"text", file.path().string()});
    EXPECT_EQ(r.code, kExitOk) << fixture.name << "\n" << r.err;
    EXPECT_EQ(r.out, fixture.text) << fixture.name;
    if (!peer || !fixture.as_pdftotext) continue;
    const testing::CommandResult theirs = testing::RunCommand(
        "pdftotext -raw -q " + testing::ShellQuote(file.path().string()) + " -");
    EXPECT_EQ(theirs.out, fixture.text) << fixture.name;
  }
}

// scripts/text-check.py over CORPUS, without a peer cache.
testing::CommandResult RunTextCheck(const std::filesystem::path& corpus,
                                    const std::string& more) {
  return testing::RunCommand(
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "text-check.py").string()) + " " +
      testing::ShellQuote(FOLIVO_EXECUTABLE) + " --corpus " + testing::ShellQuote(corpus.string()) +
      " --cache ''" + more);
}

// Page 1 of a fixed sample of the corpus against pdftotext -raw and mutool:
// at least 95 % of the files both peers give text for are as close to one
// of them as the two are to each other.
TEST(CliText, SampleAgreesWithPeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  const testing::CommandResult r = RunTextCheck(
      corpus, " --list " + testing::ShellQuote((testing::SourceDir() / "tests" / "fixtures" /
                                                 "text-check-sample.txt")
                                                    .string()));
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// The same sample's page 1 with --reading-order (the copied text) against
// pdftotext -raw alone, pages with annotations left out (their
// appearances are no part of what is copied).
TEST(CliText, ReadingOrderSampleAgreesWithPdftotext) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const testing::CommandResult r = RunTextCheck(
      corpus, " --reading-order --list " +
                  testing::ShellQuote(
                      (testing::SourceDir() / "tests" / "fixtures" / "text-check-sample.txt")
                          .string()));
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// A folder of PDFs other than the shared corpus is checked whole, and a
// check that counts no file is not a pass (it once reported 100 %).
TEST(CliText, CheckScriptTakesAnyFolderAndFailsOnNothing) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  testing::TemporaryDirectory folder;
  const testing::CommandResult empty = RunTextCheck(folder.path(), "");
  EXPECT_EQ(empty.exit_code, 1) << empty.out;
  EXPECT_NE(empty.out.find("no file with text from both peers"), std::string::npos) << empty.out;
  std::filesystem::create_directory(folder.path() / "nested");
  std::ofstream(folder.path() / "nested" / "two.pdf", std::ios::binary)
      << PagesFile({kTwoPages[1]});
  const testing::CommandResult one = RunTextCheck(folder.path(), "");
  EXPECT_EQ(one.exit_code, 0) << one.out;
  EXPECT_NE(one.out.find("1 files with text from both peers; 1 pass"), std::string::npos)
      << one.out;
}

}  // namespace
}  // namespace folivo::cli
