#include <gtest/gtest.h>

#include <string>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;

// A page with an indirect font, a font written in its resources, a form
// with a third font, and a check box whose shown appearance (state /On)
// uses a fourth; its /Off appearance's font is not shown.
std::string FontsFixture() {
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
  ASSERT_EQ(fonts.size(), 4u) << result.out;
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
      {"ABCDEF+NoSuchFont", "TrueType", "Standard", true, 6, "substitute"},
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
    if (expected[i].object)
      EXPECT_EQ(font["object"], nlohmann::ordered_json::array({expected[i].object, 0}));
    else
      EXPECT_TRUE(font["object"].is_null());
    EXPECT_EQ(font["program"], expected[i].program) << expected[i].name;
    EXPECT_EQ(font["usable"], true);
  }

  const auto text = RunCli({"fonts", "--page", "1", file.path().string()});
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("Courier                              Type 1            Standard"
                          "         no  no  no  [none] built-in     yes"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(RunCli({"fonts", "--page", "2", file.path().string()}).code, 1);
  EXPECT_EQ(RunCli({"fonts", "--page", "0", file.path().string()}).code, 1);
  EXPECT_EQ(RunCli({"fonts", "/no/such/file.pdf"}).code, 2);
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
    if (theirs.empty()) continue;
    const auto ours = RunCli({"text", "--page", "1", path});
    ++pages;
    if (ours.code == 0 && NormalizedText(ours.out) == theirs) ++equal;
  }
  ASSERT_GT(pages, 0);
  EXPECT_GE(equal * 100, pages * 95) << equal << " of " << pages << " pages";
}

}  // namespace
}  // namespace folivo::cli
