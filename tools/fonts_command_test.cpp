/*
 * Runs the `fonts` command in process on generated PDFs and on corpus files, and checks its JSON,
 * its text table and its exit codes. The generated PDFs are lists of object strings whose
 * positions fix the object numbers, so references, expected values and list order must change
 * together. Where pdffonts is installed, a script compares the same listing with that tool's. The
 * last test checks fonts indirectly, by comparing extracted page text with pdftotext's. Tests that
 * need system fonts, the corpus or a peer program skip when these are missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using morvane::pdf::store::testing::StreamObject;

// A page with an indirect font, a font written in its resources, a form
// with a third font, and a check box whose shown appearance (state /On)
// uses a fourth; its /Off appearance's font is not shown.
std::string FontsFixture() {
  // Objects are numbered from 1 in the order of this list: the page is 3, Helvetica 4, the form 5,
  // the widget 8. Inserting a string shifts each later number, so the references here and the
  // object numbers the test expects must move with it. /F1 appears in both the page and the form
  // and points to object 4 both times, which is the duplicate the listing has to merge.
  return testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R] "
      "/Resources << /Font << /F1 4 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
      ">> /XObject << /X 5 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F3 6 0 R /F1 4 0 R "
      ">> >> /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+NoSuchFont /FirstChar 32 /LastChar 32 "
      "/Widths [250] /FontDescriptor << /Flags 32 /FontBBox [0 0 1000 1000] >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AS /On /AP << /N << /On 9 0 R /Off 10 0 R "
      ">> >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /Z 7 0 R >> >> "
      "/Length 0 >>\nstream\n\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /T 11 0 R >> >> "
      "/Length 0 >>\nstream\n\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
  });
}

TEST(FontsCommand, ListsEachFontOnceWithWhereItsGlyphsComeFrom) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"))
    GTEST_SKIP() << "fonts-urw-base35 missing";
  testing::TemporaryFile file(".pdf", FontsFixture());
  const auto result = RunCli({"fonts", "--json", file.path().string()});
  ASSERT_EQ(result.code, 0) << result.err;
  const auto fonts = result.Json();
  // Five fonts are defined but four are expected: Helvetica is reached twice and counts once, and
  // Times-Roman hangs only on the /Off appearance, which /AS does not select.
  ASSERT_EQ(fonts.size(), 4u) << result.out;
  // The order is part of the check: the page's own fonts first, then the form's, then the widget
  // appearance's. ABCDEF+NoSuchFont is expected to be a subset although no font program is
  // embedded, so that flag has to come from the six-letter prefix and not from embedding.
  const struct {
    const char* name;
    const char* type;
    const char* encoding;
    bool subset;
    int object;  // 0: written in its resources
    const char* program;
  } expected[] = {
      {"Helvetica", "Type 1", "WinAnsi", false, 4, "built-in"},
      {"Courier", "Type 1", "Standard", false, 0, "built-in"},
      {"ABCDEF+NoSuchFont", "TrueType", "WinAnsi", true, 6, "substitute"},
      {"ZapfDingbats", "Type 1", "ZapfDingbats", false, 7, "built-in"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& font = fonts[i];
    EXPECT_EQ(font["name"], expected[i].name);
    EXPECT_EQ(font["type"], expected[i].type);
    EXPECT_EQ(font["encoding"], expected[i].encoding);
    EXPECT_EQ(font["emb"], false);
    EXPECT_EQ(font["sub"], expected[i].subset);
    EXPECT_EQ(font["uni"], false);
    // An indirect font gives its object and generation numbers, [4, 0] for Helvetica. Courier is
    // written directly in the resources and has no number, so its 0 here stands for a JSON null.
    if (expected[i].object)
      EXPECT_EQ(font["object"], nlohmann::ordered_json::array({expected[i].object, 0}));
    else
      EXPECT_TRUE(font["object"].is_null());
    EXPECT_EQ(font["program"], expected[i].program) << expected[i].name;
    EXPECT_EQ(font["usable"], true);
  }

  const auto text = RunCli({"fonts", "--page", "1", file.path().string()});
  EXPECT_EQ(text.code, 0);
  // The literal pins column widths as well as words, so any change to the table's layout must be
  // repeated here. The three "no" are the emb, sub and uni values checked above as JSON.
  EXPECT_NE(text.out.find("Courier                              Type 1            Standard"
                          "         no  no  no  [none] built-in     yes"),
            std::string::npos)
      << text.out;
  // The fixture has one page and pages count from 1, so 2 and 0 fall just outside on either side.
  // A page out of range exits with 1, a file that cannot be opened with 2.
  EXPECT_EQ(RunCli({"fonts", "--page", "2", file.path().string()}).code, 1);
  EXPECT_EQ(RunCli({"fonts", "--page", "0", file.path().string()}).code, 1);
  EXPECT_EQ(RunCli({"fonts", "/no/such/file.pdf"}).code, 2);
}

// The CFF table of an OpenType font file; empty when there is none.
std::string CffTableOf(const std::string& otf) {
  // Reads a big-endian number: bytes 01 02 give 258. The casts to unsigned char matter where char
  // is signed, since a byte of 0x80 or more would otherwise extend its sign over the upper bits.
  // Neither reader checks bounds; the size tests below do that for the header and the table
  // records.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(otf[at]) << 8 |
                                    static_cast<unsigned char>(otf[at + 1]));
  };
  auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (otf.size() < 12) return {};
  // The table count sits at byte 4 of the 12-byte header, and 16-byte records follow. Record i
  // ends at 12 + 16 * i + 16, hence the 28: a count larger than the file can hold ends the loop
  // instead of reading past the end.
  for (std::size_t i = 0, n = u16(4); i < n && 28 + 16 * i <= otf.size(); ++i) {
    const std::size_t entry = 12 + 16 * i;
    // Tags are four bytes, so the trailing space belongs to the name. The table's offset is at
    // byte 8 of the record and its length at byte 12; substr shortens a length that runs past the
    // end.
    if (otf.compare(entry, 4, "CFF ") == 0) return otf.substr(u32(entry + 8), u32(entry + 12));
  }
  return {};
}

// Encoding and type words as pdffonts prints them: unknown encoding names
// count as none, a TrueType font's default is WinAnsi, a standard font's
// (by the names pdffonts knows) its own; an embedded CMap is Custom; the
// program's bytes decide its kind over the descriptor's key.
TEST(FontsCommand, EncodingAndTypeWordsAsPdffontsPrintsThem) {
  const std::filesystem::path otf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  const std::filesystem::path ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(otf) || !std::filesystem::exists(ttf))
    GTEST_SKIP() << "fonts-urw-base35 or fonts-dejavu-core missing";
  const std::string cff = CffTableOf(testing::ReadFile(otf));
  ASSERT_FALSE(cff.empty());
  // The program column is a small notation: its first word is the descriptor key, /Type1C also
  // sets the stream's subtype, and a last word DejaVu or garbage picks the bytes, which are
  // otherwise the CFF table. "/FontFile DejaVu" thus puts a TrueType program under a Type 1 key,
  // and TrueType is expected.
  const struct {
    std::string font;  // object 4 + i; its program, if any, is object 4 + count + i
    std::string program;
    const char* type;
    const char* encoding;
  } cases[] = {
      {"/Subtype /Type1 /BaseFont /Foo", "", "Type 1", "Standard"},
      {"/Subtype /Type1 /BaseFont /Foo /Encoding /Bogus", "", "Type 1", "Standard"},
      {"/Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /Bogus >>", "", "Type 1",
       "Standard"},
      {"/Subtype /Type1 /BaseFont /Foo /Encoding << /BaseEncoding /MacRomanEncoding "
       "/Differences 5 >>", "", "Type 1", "MacRoman"},
      {"/Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [] >>", "", "Type 1", "Custom"},
      {"/Subtype /TrueType /BaseFont /Foo", "", "TrueType", "WinAnsi"},
      {"/Subtype /TrueType /BaseFont /Foo /Encoding /StandardEncoding", "", "TrueType", "WinAnsi"},
      {"/Subtype /TrueType /BaseFont /Arial,Bold", "", "TrueType", "Standard"},
      {"/Subtype /TrueType /BaseFont /Symbol", "", "TrueType", "Symbol"},
      {"/Subtype /Type1 /BaseFont /Times", "", "Type 1", "Standard"},
      {"/Subtype /TrueType /BaseFont /Times", "", "TrueType", "WinAnsi"},
      {"/Subtype /Type1 /BaseFont /Foo", "/FontFile", "Type 1C", "Builtin"},
      {"/Subtype /TrueType /BaseFont /Foo", "/FontFile3 /Type1C", "Type 1C", "Builtin"},
      {"/Subtype /Type1 /BaseFont /Foo", "/FontFile DejaVu", "TrueType", "WinAnsi"},
      {"/Subtype /Type1 /BaseFont /Helvetica /Encoding /Bogus", "/FontFile3 /Type1C garbage",
       "Type 1C", "Standard"},
      {"/Subtype /TrueType /BaseFont /Arial", "/FontFile2 DejaVu", "TrueType", "WinAnsi"},
      {"/Subtype /Type0 /BaseFont /Foo /Encoding 3 0 R /DescendantFonts [<< /Type /Font "
       "/Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) /Ordering "
       "(Identity) /Supplement 0 >> >>]", "", "CID TrueType", "Custom"},
  };
  const std::size_t count = std::size(cases);
  // Object 2 stays empty until the page's number is known. Object 3 is the CMap that the Type0
  // case names as its /Encoding.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "",
      StreamObject("/Type /CMap /CMapName /Named", "/CIDInit /ProcSet findresource "
                                "begin 12 dict begin begincmap /CMapName /Named def 1 "
                                "begincodespacerange <0000> <FFFF> endcodespacerange 1 "
                                "begincidrange <0000> <FFFF> 0 endcidrange endcmap end end")};
  std::string fonts, programs;
  // With 17 cases the fonts become objects 4 to 20, named /F4 to /F20 in the page's resources.
  // Results are compared by index further down, so the listing has to keep this order; sorting by
  // name would put F10 before F4.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(4 + i);
    fonts += "/F" + number + " " + number + " 0 R ";
    std::string font = "<< /Type /Font " + cases[i].font;
    const std::string& program = cases[i].program;
    if (!program.empty()) {
      // Only cases with a program get a descriptor. The key is cut at the first space; without
      // one, find returns npos and substr keeps the whole word, as for "/FontFile".
      font += " /FontDescriptor << /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox "
              "[0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV "
              "80 " + program.substr(0, program.find(' ')) + " " + std::to_string(4 + count + i) +
              " 0 R >>";
    }
    objects.push_back(font + " >>");
  }
  // A second loop, because the programs must follow all the fonts: the case at index 11 is font
  // object 15 and its program is object 4 + 17 + 11 = 32.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& program = cases[i].program;
    std::string data, entries;
    // The endings are tested before the general case, since "/FontFile3 /Type1C garbage" is also
    // non-empty and would otherwise receive the real CFF data.
    if (program.ends_with("garbage"))
      data = "not a font program at all";
    else if (program.ends_with("DejaVu"))
      data = testing::ReadFile(ttf);
    else if (!program.empty())
      data = cff;
    if (program.find("/Type1C") != std::string::npos) entries = "/Subtype /Type1C";
    // A case without a program still takes a slot, as null, so that the numbers of the programs
    // after it stay right.
    objects.push_back(program.empty() ? "null" : StreamObject(entries, data));
  }
  // Must run before the page is appended: 37 objects exist at this point, so the page becomes 38.
  objects[1] = "<< /Type /Pages /Kids [" + std::to_string(objects.size() + 1) +
               " 0 R] /Count 1 >>";
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << " +
                    fonts + ">> >> >>");
  testing::TemporaryFile file(".pdf", testing::WritePdf(objects));
  const auto result = RunCli({"fonts", "--json", file.path().string()});
  ASSERT_EQ(result.code, 0) << result.err;
  const auto listed = result.Json();
  ASSERT_EQ(listed.size(), count) << result.out;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(listed[i]["type"], cases[i].type) << cases[i].font << " " << cases[i].program;
    EXPECT_EQ(listed[i]["encoding"], cases[i].encoding) << cases[i].font << " " << cases[i].program;
  }
  // Returns instead of skipping, so the checks already made still count as a pass where pdffonts
  // is missing.
  if (!testing::HaveProgram("pdffonts")) return;
  const testing::CommandResult peer = testing::RunCommand(
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "fonts-vs-pdffonts.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " " + testing::ShellQuote(file.path().string()));
  EXPECT_EQ(peer.exit_code, 0) << peer.out;
}

TEST(FontsCommand, TheCorpusFontsLoadUsable) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path pdfs = corpus / "pdfjs" / "test" / "pdfs";
  // A non-embedded EUC-H font drawn from Noto Sans CJK JP.
  const auto eucjp = RunCli({"fonts", "--json", (pdfs / "noembed-eucjp.pdf").string()});
  ASSERT_EQ(eucjp.code, 0);
  EXPECT_EQ(eucjp.Json()[0]["program"], "cjk");
  for (const char* name : {"ZapfDingbats.pdf", "mixedfonts.pdf", "vertical.pdf",
                           "simpletype3font.pdf", "ContentStreamCycleType3insideType3.pdf"}) {
    const auto result = RunCli({"fonts", "--json", (pdfs / name).string()});
    ASSERT_EQ(result.code, 0) << name << result.err;
    // Without this, an empty listing would pass, because the loop below would check nothing.
    ASSERT_FALSE(result.Json().empty()) << name;
    for (const auto& font : result.Json()) EXPECT_EQ(font["usable"], true) << name << font.dump();
  }
}

// `folivo fonts --json` against pdffonts on a fixed sample of corpus files:
// scripts/fonts-vs-pdffonts.py, which a developer runs over the whole
// corpus, here on the sample.
TEST(FontsCommand, SampleAgreesWithPdffonts) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdffonts");
  const std::string command =
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "fonts-vs-pdffonts.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " --list " +
      testing::ShellQuote(
          (testing::SourceDir() / "tests" / "fixtures" / "fonts-pdffonts-sample.txt").string());
  const testing::CommandResult r = testing::RunCommand(command);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The leading "; " keeps a count such as "10 differ" from matching.
  EXPECT_NE(r.out.find("; 0 differ;"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace folivo::cli

namespace folivo::cli {
namespace {

// Text whose runs of white space are one space, without leading or trailing
// space.
std::string NormalizedText(const std::string& text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // White space is only remembered here and written before the next visible character. Leading
      // space is dropped because out is still empty, and trailing space because no character
      // follows: " a \n b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Page text drawn through the fonts equals pdftotext -raw after white space
// is normalised, on at least 95% of a sample's pages with text. The text
// comes from `folivo text`, which the document API's text issue brings:
// until the command exists the test is skipped.
TEST(FontsText, PageTextAgreesWithPdftotext) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  if (RunCli({"help", "text"}).code != 0) GTEST_SKIP() << "folivo text is not there yet";
  int pages = 0, equal = 0;
  for (const char* name :
       {"pdfjs/test/pdfs/mixedfonts.pdf", "pdfjs/test/pdfs/160F-2019.pdf",
        "pdfjs/test/pdfs/IdentityToUnicodeMap_charCodeOf.pdf", "pdfjs/test/pdfs/Test-plusminus.pdf",
        "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
        "pypdf/011-google-doc-document/google-doc-document.pdf"}) {
    const std::string path = (corpus / name).string();
    const std::string theirs = NormalizedText(
        testing::RunCommand("pdftotext -raw -f 1 -l 1 " + testing::ShellQuote(path) + " - 2>/dev/null")
            .out);
    // A page where pdftotext finds no text, or fails with its message discarded, is left out of
    // the count altogether.
    if (theirs.empty()) continue;
    const auto ours = RunCli({"text", "--page", "1", path});
    // Counted before the result is looked at, so a failing `folivo text` lowers the share instead
    // of dropping the page.
    ++pages;
    if (ours.code == 0 && NormalizedText(ours.out) == theirs) ++equal;
  }
  // With no pages counted the comparison below would be 0 >= 0 and pass.
  ASSERT_GT(pages, 0);
  // Whole-number form of the 95%. With six pages, five equal give 500 against 570 and fail, so a
  // sample this small tolerates no miss.
  EXPECT_GE(equal * 100, pages * 95) << equal << " of " << pages << " pages";
}

}  // namespace
}  // namespace folivo::cli
