#include "platform/ui/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace platform::ui {
namespace {

bool HavePangoView() { return std::system("command -v pango-view >/dev/null 2>&1") == 0; }

// Pango's layout of the text at 1000 pixels (glyph positions are whole
// pixels, so the size makes them exact in 1/1000 em), unkerned, broken
// within width pixels: each line's text and advance.
std::vector<std::pair<std::string, double>> PangoLines(const std::string& face, const std::string& text,
                                                       double width) {
  const std::filesystem::path json =
      std::filesystem::temp_directory_path() / ("folivo-ui-pango-" + std::to_string(::getpid()) + ".json");
  std::string escaped;
  for (char ch : text) {
    if (ch == '&') escaped += "&amp;";
    else if (ch == '<') escaped += "&lt;";
    else if (ch == '\'') escaped += "&apos;";
    else escaped += ch;
  }
  const std::string command = "pango-view -q --pixels --wrap=word --markup --font='" + face +
                              " 1000' --width=" + std::to_string(static_cast<int>(width)) +
                              " --serialize-to='" + json.string() + "' --text '<span font_features=\"kern 0, liga 0\">" +
                              escaped + "</span>' >/dev/null 2>&1";
  std::vector<std::pair<std::string, double>> lines;
  if (std::system(command.c_str()) != 0) return lines;
  std::ifstream in(json);
  const nlohmann::json layout = nlohmann::json::parse(in, nullptr, false);
  std::filesystem::remove(json);
  if (layout.is_discarded()) return lines;
  for (const auto& line : layout["output"]["lines"]) {
    std::string line_text;
    double advance = 0;
    for (const auto& run : line["runs"]) {
      line_text += run["text"].get<std::string>();
      for (const auto& glyph : run["glyphs"]) advance += glyph["width"].get<double>() / 1024;
    }
    lines.push_back({line_text, advance});
  }
  return lines;
}

struct PangoCase {
  const char* face;  // a Pango font description without the size
  Font font;
  const char* text;
  double width;  // pixels at 1000 pixels an em
};

class FontAgainstPango : public ::testing::TestWithParam<PangoCase> {};

TEST_P(FontAgainstPango, BreaksLinesWhereItDoesAndMeasuresTheSameWidths) {
  if (!HavePangoView()) GTEST_SKIP() << "pango-view (pango1.0-tools) is not installed";
  const PangoCase& c = GetParam();
  const auto theirs = PangoLines(c.face, c.text, c.width);
  ASSERT_FALSE(theirs.empty());
  const std::vector<std::string> ours = c.font.BreakLines(c.text, c.width);
  ASSERT_EQ(ours.size(), theirs.size()) << c.text;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Pango keeps the spaces a line ends with, with no advance; ours
    // drops them.
    std::string line = theirs[i].first;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    EXPECT_EQ(ours[i], line);
    EXPECT_NEAR(c.font.Width(line), theirs[i].second, 1) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FontAgainstPango,
    ::testing::Values(
        PangoCase{"Nimbus Sans", Font(1000), "The quick brown fox jumps over the lazy dog, AVAWAY twice.", 8000},
        PangoCase{"Nimbus Sans, Bold", Font(1000, Font::Family::kSans, Font::Weight::kBold),
                  "Annotations, bookmarks and forms: all saved back to the document.", 12000},
        PangoCase{"Nimbus Roman,", Font(1000, Font::Family::kSerif), "Page 12 of 240 - zoom 150% (fit width)", 9000},
        PangoCase{"Nimbus Mono PS,", Font(1000, Font::Family::kMono), "int main(void) { return 0; } // done", 10000},
        PangoCase{"Nimbus Sans", Font(1000), "Na\xC3\xAFve caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 d\xC3\xA9j\xC3\xA0 vu", 6000}));

// Text of characters that shape alone is put together from each one's
// shape: it must be what Pango makes of the whole text, in every face it
// falls back to.
TEST(Font, TextPutTogetherCharacterByCharacterIsTheTextShapedWhole) {
  for (const Font& font : {Font(17), Font::Bold(13), Font(11, Font::Family::kSerif, Font::Weight::kRegular, true)}) {
    for (const char* text : {"Quarterly report 2026 (final).pdf", "Глава первая: παρά", "第一章 概述，再见。",
                             "Synced ✓ — 1.5\u202fMB ☰ ▾", "Ωmega ÆØÅ ŒŸ ß €12"}) {
      SCOPED_TRACE(text);
      const auto parts = font.Shape(text);
      const ShapedLine whole = font.ShapeWhole(text);
      EXPECT_NEAR(parts->width, whole.width, 1e-6);
      ASSERT_EQ(parts->glyphs.size(), whole.glyphs.size());
      for (std::size_t i = 0; i < whole.glyphs.size(); ++i) {
        EXPECT_EQ(parts->glyphs[i].outline, whole.glyphs[i].outline) << i;
        EXPECT_NEAR(parts->glyphs[i].origin.x, whole.glyphs[i].origin.x, 1e-6) << i;
        EXPECT_NEAR(parts->glyphs[i].origin.y, whole.glyphs[i].origin.y, 1e-6) << i;
      }
    }
  }
}

// A line is as tall as Pango lays it out in the face and the faces it
// falls back to: never shorter than the face's own line height, taller
// for a line of Chinese, whose face reaches higher and lower.
TEST(Font, ALinesHeightIsItsFacesAsPangoLaysItOut) {
  const Font font(20);
  const double latin = font.LineHeightOf("gypsy quays"), chinese = font.LineHeightOf("第一章 概述");
  EXPECT_GE(latin, font.line_height());
  EXPECT_GE(font.LineHeightOf(""), font.line_height());
  EXPECT_GE(font.LineHeightOf("γράφω"), latin);
  if (font.ShapeWhole("第一章").glyphs.empty()) GTEST_SKIP() << "no installed face has Chinese";
  EXPECT_GT(chinese, latin + 1);
}

TEST(Font, MandatoryBreaksAndOverlongWords) {
  const Font font(10);
  EXPECT_EQ(font.BreakLines("one\n\ntwo", 1000), (std::vector<std::string>{"one", "", "two"}));
  // A word wider than the line is cut between characters.
  const auto lines = font.BreakLines("abcdefghij", font.Width("abcd"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "abcd");
  EXPECT_EQ(font.BreakLines("", 100), (std::vector<std::string>{""}));
}

// Text of every script is shaped in the face that has it: no character
// the installed faces cover is lost, each inks glyphs of its own, and a
// right-to-left run stands in its visual order.
TEST(Font, TextOfEveryScriptShapesIntoItsOwnGlyphs) {
  const Font font(17);
  struct Case {
    const char* script;
    const char* text;
  };
  for (const Case& c : {Case{"Cyrillic", "Глава"}, Case{"Greek", "παρά"}, Case{"Chinese", "第一章"},
                        Case{"Arabic", "فصل"}, Case{"a check mark", "✓"}}) {
    SCOPED_TRACE(c.script);
    const auto line = font.Shape(c.text);
    ASSERT_FALSE(line->glyphs.empty());
    EXPECT_GT(line->width, 0);
    // Not one shape repeated (the replacement mark or a box): the text's
    // characters differ, so do its glyphs.
    if (line->glyphs.size() > 1) {
      bool differ = false;
      for (const auto& glyph : line->glyphs) differ = differ || glyph.outline->content != line->glyphs[0].outline->content;
      EXPECT_TRUE(differ);
    }
    EXPECT_NE(line->glyphs[0].outline->content, font.Shape("?")->glyphs[0].outline->content);
  }
  // Arabic joins and runs right to left: the word's first letter, in its
  // initial form (not the one it has alone), stands rightmost, its last
  // letter, in its final form, leftmost.
  const std::string fa = "ف", sad = "ص", lam = "ل";
  const auto word = font.Shape(fa + sad + lam);
  const auto start = font.Shape(fa + sad), end = font.Shape(sad + lam);
  ASSERT_EQ(word->glyphs.size(), 3u);
  ASSERT_EQ(start->glyphs.size(), 2u);
  ASSERT_EQ(end->glyphs.size(), 2u);
  EXPECT_EQ(word->glyphs[2].outline, start->glyphs[1].outline);
  EXPECT_NE(word->glyphs[2].outline, font.Shape(fa)->glyphs[0].outline);
  EXPECT_EQ(word->glyphs[0].outline, end->glyphs[0].outline);
  EXPECT_NE(word->glyphs[0].outline, font.Shape(lam)->glyphs[0].outline);
  // A malformed byte is the replacement character, measured.
  EXPECT_GT(font.Width("\xFF"), 0);
}

TEST(Font, TruncatedTextEndsInAnEllipsisAndFits) {
  const Font font(15);
  const std::string text = "Dropbox is not set up on this computer";
  EXPECT_EQ(font.Truncated(text, 1000), text);
  for (double width : {200.0, 120.0, 40.0}) {
    const std::string cut = font.Truncated(text, width);
    EXPECT_LE(font.Width(cut), width);
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6") << cut;
    EXPECT_EQ(text.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut;
  }
  // Cut between characters, never inside one.
  const std::string cyrillic = "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0-\xCF\x80.pdf";
  const std::string cut = font.Truncated(cyrillic, font.Width(cyrillic) - 1);
  EXPECT_EQ(cyrillic.rfind(cut.substr(0, cut.size() - 3), 0), 0u);
  EXPECT_EQ(font.Truncated(text, 1), "");
}

TEST(Font, TypesettingSpacesAndHyphensMeasureAsTheirLatinStandIns) {
  struct Case {
    const char* utf8;
    const char* latin;
  };
  for (const Case& c : {Case{"8:30\u202fAM", "8:30 AM"},  // the narrow no-break space of times and sizes
                        Case{"12\u2007345\u00a0" "6", "12 345 6"}, Case{"a\u2009b\u2003c\u3000d", "a b c d"},
                        Case{"e\u2011mail \u22122 \u2010", "e-mail -2 -"}, Case{"1\u20122", "1\u2013" "2"}}) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Font(10).Width(c.utf8), Font(10).Width(c.latin));
  }
  // A narrow space is measured as the space it draws as, and keeps its
  // line together like the no-break space.
  const Font font(10);
  EXPECT_EQ(font.Width("1.5\u202fMB"), font.Width("1.5 MB"));
  EXPECT_EQ(font.BreakLines("ab 1.5 MB", font.Width("ab 1.5 M")), (std::vector<std::string>{"ab 1.5", "MB"}));
  EXPECT_EQ(font.BreakLines("ab 1.5\u202fMB", font.Width("ab 1.5 M")), (std::vector<std::string>{"ab", "1.5\u202fMB"}));
}

}  // namespace
}  // namespace platform::ui
