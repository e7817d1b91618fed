#include "engine/authoring/paragraph_html.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/authoring/page_record.h"

namespace morvane::pdf::authoring {
namespace {

using FontRecords = std::map<store::IdentityRecord, PDFAuthoringFontRecord, FontKeyLess>;

// A run of 10 units' height whose cells start at y, from x to x + width,
// in a 10-unit font without spacing.
TextRun HtmlRun(std::u32string text, double x, double y, double width, double size = 10) {
  TextRun run;
  run.bounds = {x, y, width, 10};
  run.fontBoxBounds = run.bounds;
  run.startX = x;
  run.endX = x + width;
  run.pieces = {{std::move(text), 0}};
  run.textStateMatrix = {size, 0, 0, size, 0, 0};
  run.fontKey = {1, 0};
  return run;
}

struct Fixture {
  FontRecords fonts;
  std::vector<TextRun> runs;
  HtmlFontFamilyCache families;
  PlatformFontTable installed{{"Helvetica", 0}, {"Times New Roman", 1}};

  explicit Fixture(double ascent = 718, double descent = -207) {
    PDFAuthoringFontRecord record;
    record.name = "Helvetica";
    record.ascent = ascent;
    record.descent = descent;
    record.key = {1, 0};
    fonts[record.key] = record;
  }

  ParagraphHtmlState State(Rectangle box) {
    ParagraphHtmlState state;
    state.families = &families;
    state.fontRecords = &fonts;
    state.runs = &runs;
    for (std::uint64_t i = 0; i < runs.size(); ++i) state.runIndices.push_back(i);
    state.fontTable = &installed;
    state.layoutBox = box;
    return state;
  }

  std::string Export(Rectangle box, std::int32_t alignment = 0) {
    ParagraphHtmlState state = State(box);
    state.alignment = alignment;
    std::string out = "left over";
    ExportParagraphHtml(out, state);
    return out;
  }
};

const char kHead[] =
    "<div id=\"container_wrapper\"><div id=\"container\" containerLineHeight=\"10\" "
    "style=\"font-size:10px; line-height:1;\"><div id=\"dummySpan\" "
    "style=\"background:red;\"><div id=\"dummy_baseline_marker\" "
    "style=\"background:green;width:0px;height:0px;display:inline-block;\"></div></div>"
    "<div id=\"container_span\" autocomplete=\"off\" autocorrect=\"off\"  "
    "paragraphAlignment=\"left\" contenteditable=\"true\">";
const char kTail[] = "</div></div></div></body></html>";
const char kSpan[] =
    "<span class=\"as atr\" style=\"top:-2.24px;font-family:Helvetica;font-size:10.00px;"
    "color:rgba(0,0,0,1.0);\">";

// The spans between the skeleton's head and tail.
std::string Body(const std::string& html) {
  const std::size_t start = html.find("contenteditable=\"true\">");
  if (start == std::string::npos || html.size() < sizeof kTail) return "?";
  const std::size_t from = start + 23;
  return html.substr(from, html.size() - (sizeof kTail - 1) - from);
}

TEST(ParagraphHtml, OneRunIsTheWholeDocumentByteForByte) {
  Fixture f;
  f.runs = {HtmlRun(U"Hi", 0, 0, 12)};
  double lineHeight = 0;
  const std::vector<RunPlacement> placed = PlaceRuns(f.State({0, 0, 12, 10}), lineHeight);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_DOUBLE_EQ(placed[0].top, 0);
  EXPECT_DOUBLE_EQ(placed[0].bottom, 10);
  EXPECT_NEAR(placed[0].baseline, 7.7621621621, 1e-9);
  EXPECT_EQ(lineHeight, 10);
  EXPECT_EQ(f.Export({0, 0, 12, 10}), std::string(kHead) + kSpan + "Hi</span>" + kTail);
}

TEST(ParagraphHtml, DefaultMetricsSpacesAndLineBreaks) {
  {
    // No ascent or descent: the baseline at 940/1228 of the height.
    Fixture f(0, 0);
    f.runs = {HtmlRun(U"a", 0, 0, 5)};
    double lineHeight = 0;
    EXPECT_NEAR(PlaceRuns(f.State({0, 0, 5, 10}), lineHeight)[0].baseline, 10 * 940.0 / 1228, 1e-9);
  }
  {
    // 3.5 units after the first run's right edge, on its baseline.
    Fixture f;
    f.runs = {HtmlRun(U"a", 0, 0, 5), HtmlRun(U"b", 8.5, 0, 5)};
    EXPECT_EQ(Body(f.Export({0, 0, 13.5, 10})),
              std::string(kSpan) +
                  "a</span><span class=\"hs\" style=\"top:-2.24px; "
                  "margin-left:3.50px;\"></span>" +
                  kSpan + "<span class=\"ws\"> </span>b</span>");
  }
  {
    // Two lines 10 apart (the line height): the second indented by 2, after
    // a break at the first baseline less one line height; both lines' runs
    // get the same top.
    Fixture f;
    f.runs = {HtmlRun(U"one", 0, 10, 20), HtmlRun(U"two", 2, 0, 20)};
    EXPECT_EQ(Body(f.Export({0, 0, 22, 20})),
              std::string(kSpan) + "one</span><br class='as' style=\"top:-2.24px;\">" +
                  "<span class=\"hs\" style=\"top:-2.24px; margin-left:2.00px;\"></span>" + kSpan +
                  "two</span>");
  }
  {
    // A run of a lone zero-width space writes nothing and starts no line.
    Fixture f;
    f.runs = {HtmlRun(U"\u200B", 0, 0, 1), HtmlRun(U"x", 0, 0, 5)};
    EXPECT_EQ(Body(f.Export({0, 0, 5, 10})), std::string(kSpan) + "x</span>");
  }
}

TEST(ParagraphHtml, SpacingAdjustmentsAndAlignment) {
  struct Case {
    double charSpacing;
    std::string declaration;
  };
  // -0.7 rounds to 0 (not written), -1.3 to -1, 0.4 stays.
  for (const Case& c : std::vector<Case>{
           {-0.07, ""}, {-0.13, "letter-spacing:-1.00px;"}, {0.04, "letter-spacing:0.40px;"}}) {
    Fixture f;
    f.runs = {HtmlRun(U"a", 0, 0, 5)};
    f.runs[0].textMatrix = {10, 0, 0, 10, 0, 0};
    f.runs[0].charSpacing = c.charSpacing;
    EXPECT_NE(
        f.Export({0, 0, 5, 10}).find("top:-2.24px;" + c.declaration + "font-family:Helvetica;"),
        std::string::npos)
        << c.charSpacing;
  }
  {
    // A TJ adjustment of 250 in a 12-pixel font: margin -3; one below a
    // pixel writes nothing.
    Fixture f;
    f.runs = {HtmlRun(U"a", 0, 0, 5, 12)};
    f.runs[0].pieces = {{U"a", 0.25f}, {U"b", 0.05f}};
    const std::string html = f.Export({0, 0, 5, 10});
    EXPECT_NE(html.find("<span class='ia' style=\"margin-left:-3.00px;\">&#xfeff;</span>a"),
              std::string::npos);
    EXPECT_EQ(html.find("margin-left:-0.60px"), std::string::npos);
  }
  {
    // Word spacing wraps every space; AvenirNext-Bold drops the leading mark.
    Fixture f;
    f.runs = {HtmlRun(U"a b", 0, 0, 15)};
    f.runs[0].textMatrix = {1, 0, 0, 1, 0, 0};
    f.runs[0].wordSpacing = 2;
    EXPECT_NE(f.Export({0, 0, 15, 10})
                  .find("word-spacing:2.00px;font-family:Helvetica;font-size:"
                        "10.00px;color:rgba(0,0,0,1.0);\">a<span>&#xfeff; "
                        "&#xfeff;</span>b</span>"),
              std::string::npos);
    f.installed.emplace("AvenirNext-Bold", 2);
    f.fonts.begin()->second.name = "AvenirNext-Bold";
    f.fonts.begin()->second.key = {2, 0};
    f.runs[0].fontKey = {2, 0};
    f.fonts[{2, 0}] = f.fonts.begin()->second;
    EXPECT_NE(f.Export({0, 0, 15, 10}).find("a<span> &#xfeff;</span>b"), std::string::npos);
  }
  {
    // The alignment words; right and centre drop a line's indent span.
    Fixture f;
    f.runs = {HtmlRun(U"a", 4, 0, 5)};
    EXPECT_NE(f.Export({0, 0, 9, 10}, 0).find("margin-left:4.00px"), std::string::npos);
    for (const auto& [bits, word] : std::vector<std::pair<int, std::string>>{
             {1, "left"}, {2, "right"}, {4, "center"}, {6, "right"}}) {
      const std::string html = f.Export({0, 0, 9, 10}, bits);
      EXPECT_NE(html.find("paragraphAlignment=\"" + word + "\""), std::string::npos) << bits;
      EXPECT_EQ(html.find("margin-left:4.00px") != std::string::npos, bits == 1) << bits;
    }
  }
}

TEST(ParagraphHtml, CharactersAreEscapedAndControlsDropped) {
  struct Case {
    std::u32string text;
    std::string html;
  };
  const std::vector<Case> cases = {
      {U"a<b & 'c'", "a&lt;b &amp; &#39;c&#39;"},
      {U"\"x\">", "&quot;x&quot;&gt;"},
      {U"\u00e9\U0001F600", "&#233;&#128512;"},
      // A NUL stands for a space glyph.
      {std::u32string(U"a\nb\rc\0d\uE000\uF8FFe", 10), "abc de"},
      // Halves of UTF-16 joined, lone halves and planes 15 and 16 dropped.
      {std::u32string{U'a', 0xD83D, 0xDE00, U'b', 0xDB80, U'c', 0xDC00, U'\U00100000'},
       "a&#128512;bc"},
      {U"a\t\r b", "a b"},
      {U"a\t\r \u00a0b", "a&#160;b"},
      {U"a\tb\x01", std::string("a\tb\x01")},
      // A soft hyphen the page drew shows as the hyphen it is.
      {U"fol\u00ad", "fol-"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.runs = {HtmlRun(c.text, 0, 0, 5)};
    EXPECT_EQ(Body(f.Export({0, 0, 5, 10})), std::string(kSpan) + c.html + "</span>");
  }
}

// The text a reader of the markup gets: tags and zero-width marks gone.
std::string VisibleText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (const char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  for (std::size_t at; (at = text.find("&#xfeff;")) != std::string::npos;) text.erase(at, 8);
  return text;
}

TEST(ParagraphHtml, WordGapsWithoutSpaceCharactersBecomeSpaces) {
  struct Case {
    const char* what;
    std::vector<TextRun> runs;
    std::string text;
  };
  const auto run = [](std::u32string text, double x, double width, double y = 0) {
    TextRun r = HtmlRun(std::move(text), x, y, width);
    r.effectiveFontSize = 10;
    return r;
  };
  std::vector<Case> cases;
  cases.push_back({"runs apart on a line",
                   {run(U"Two-Column", 0, 50), run(U"Document", 53, 40), run(U"with", 96, 20)},
                   "Two-Column Document with"});
  // A gap of a fifth of the font size or less is a kerning step.
  cases.push_back({"runs close together", {run(U"Lo", 0, 10), run(U"rem", 11.5, 15)}, "Lorem"});
  cases.push_back({"a space already there",
                   {run(U"a ", 0, 10), run(U"b", 14, 5), run(U" c", 22, 10)},
                   "a b c"});
  cases.push_back({"a new line", {run(U"one", 0, 20, 10), run(U"two", 0, 20, 0)}, "onetwo"});
  TextRun pieces = run(U"", 0, 60);
  pieces.pieces = {{U"Lorem", 0}, {U"Ipsum", -0.3f}, {U"do", -0.1f}, {U"lor", 0.2f}};
  cases.push_back({"TJ numbers", {pieces}, "Lorem Ipsumdolor"});
  cases.push_back({"NUL glyphs", {run(std::u32string(U"\0with\0\0Lorem", 12), 0, 60)}, "with Lorem"});
  for (const Case& c : cases) {
    Fixture f;
    f.runs = c.runs;
    const std::string html = f.Export({0, 0, 120, 20});
    EXPECT_EQ(VisibleText(Body(html)), c.text) << c.what;
  }
  // The gap's space sits inside the run it comes before, in its font, and
  // the margin that places the run is kept.
  Fixture f;
  f.runs = {run(U"a", 0, 5), run(U"b", 8.5, 5)};
  EXPECT_NE(f.Export({0, 0, 13.5, 10}).find("margin-left:3.50px;\"></span>" + std::string(kSpan) +
                                             "<span class=\"ws\"> </span>b</span>"),
            std::string::npos);
}

TEST(ParagraphHtml, SelectionEndsAreMarked) {
  Fixture f;
  f.runs = {HtmlRun(U"abcd", 0, 0, 20)};
  f.runs[0].entryNumber = 7;
  ParagraphHtmlState state = f.State({0, 0, 20, 10});
  state.markSelection = true;
  // From just after "a" to before "d" (the end's character is the one
  // before an end not marked "after").
  state.selectionStart = {7, 0, 0, true};
  state.selectionEnd = {7, 0, 3, false};
  std::string html;
  ExportParagraphHtml(html, state);
  const std::string mark = "<span class='PDFTextSelectionBoundaryChar'>";
  EXPECT_EQ(Body(html), std::string(kSpan) + "a" + mark + "b</span>" + mark + "c</span>d</span>");
  // A start after the piece's last character marks nothing; another entry
  // marks nothing.
  state.selectionStart = {7, 0, 3, true};
  state.selectionEnd = {8, 0, 1, false};
  ExportParagraphHtml(html, state);
  EXPECT_EQ(html.find(mark), std::string::npos);
}

TEST(ParagraphHtml, FamiliesAreQuotedUnlessIdentifiersAndChosenOncePerFont) {
  EXPECT_EQ(CssFontFamily("Helvetica"), "Helvetica");
  EXPECT_EQ(CssFontFamily("AvenirNext-Bold"), "AvenirNext-Bold");
  EXPECT_EQ(CssFontFamily("Times New Roman"), "'Times New Roman'");
  EXPECT_EQ(CssFontFamily("9lives"), "'9lives'");
  EXPECT_EQ(CssFontFamily("a\"b'c\\d<e>;"), "'a&quot;b\\'c\\\\d&lt;e&gt;;'");
  EXPECT_EQ(CssFontFamily("x\ny"), "'x\\a y'");

  Fixture f;
  f.fonts.begin()->second.name = "Times New Roman";
  f.runs = {HtmlRun(U"a", 0, 0, 5)};
  EXPECT_NE(f.Export({0, 0, 5, 10}).find("font-family:'Times New Roman';"), std::string::npos);
  // The choice stays with the font key for the document's life.
  f.installed.erase("Times New Roman");
  EXPECT_NE(f.Export({0, 0, 5, 10}).find("font-family:'Times New Roman';"), std::string::npos);
  EXPECT_EQ(f.families.size(), 1u);
  // A run whose font has no record is Helvetica.
  f.runs[0].fontKey = {9, 9};
  EXPECT_NE(f.Export({0, 0, 5, 10}).find("font-family:Helvetica;"), std::string::npos);
}

TEST(ParagraphHtml, TheExportedRunsBecomeTheRunsUnderEdit) {
  PDFAuthoringPageRecord record({}, nullptr);
  record.runsByLayer = {{HtmlRun(U"a", 0, 0, 5), HtmlRun(U"b", 0, 0, 5)}};
  record.runsByLayer[0][0].entryNumber = 12;
  record.runsByLayer[0][1].entryNumber = 13;
  record.runsUnderEdit = {1, 2, 3};
  RecordRunsUnderEdit(record, 0, {1, 0, 5});
  EXPECT_EQ(record.runsUnderEdit, (std::vector<std::uint64_t>{13, 12}));
}

}  // namespace
}  // namespace morvane::pdf::authoring
