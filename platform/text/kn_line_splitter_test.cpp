/*
 * Checks the line splitter and then text measuring on text that is really shaped, so the Helvetica
 * substitute must be installed for the numbers to hold. Expected lines are compared exactly, while
 * widths get a small tolerance for kerning and rounding. Where a test needs a width that forces a
 * break, it measures one with lineWidth first.
 */
#include "platform/text/kn_line_splitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/text_metrics.h"

namespace {

using Lines = std::vector<std::string>;

// Uses a new splitter for each call, so no font, text or width carries over from one expectation
// to the next.
Lines splitLines(const std::string& text, float width, bool trim = true,
                 const char* font = "Helvetica", float size = 12) {
  auto splitter = folivo::KNLineSplitter::create();
  splitter->setFont(std::string(font), size);
  splitter->setText(text);
  Lines lines;
  splitter->splitTextIntoLines(width, trim, lines);
  return lines;
}

TEST(KNLineSplitter, BreaksAtBlanksAndLineEnds) {
  auto splitter = folivo::KNLineSplitter::create();
  splitter->setFont(std::string("Helvetica"), 12);
  // Measured with its trailing blank, which lineWidth counts. At 12 points 2.556 em comes to
  // 30.672.
  const double hello = splitter->lineWidth("Hello ");
  const double world = splitter->lineWidth("world");
  // Helvetica's metrics through the URW face: "Hello " is 2,556 / 1,000 em
  // (less a little kerning).
  EXPECT_NEAR(hello, 30.67, 0.1);
  // Makes sure the width chosen next holds "Hello " but not the whole text; otherwise the break
  // expected below would not be forced.
  ASSERT_LT(hello + 1, hello + world);
  const float fitsHello = static_cast<float>(hello + 1);
  EXPECT_EQ(splitLines("Hello world", fitsHello), (Lines{"Hello", "world"}));
  // Without trim the blank at the break stays with the line before it; only line ends are removed.
  EXPECT_EQ(splitLines("Hello world", fitsHello, false), (Lines{"Hello ", "world"}));
  EXPECT_EQ(splitLines("Hello world", 1000), (Lines{"Hello world"}));
  EXPECT_EQ(splitLines("Hello\n\nworld", 1000), (Lines{"Hello", "", "world"}));
  // CR LF counts as one line end, so two pairs leave one empty line between the words, not three.
  EXPECT_EQ(splitLines("Hello\r\n\r\nworld", 1000), (Lines{"Hello", "", "world"}));
  EXPECT_EQ(splitLines("Hello\n  world", 1000), (Lines{"Hello", "  world"}));
  EXPECT_EQ(splitLines("   \nx", 1000), (Lines{"", "x"}));
  // Blanks alone make an empty line with trim but stay whole without it.
  EXPECT_EQ(splitLines("   \nx", 1000, false), (Lines{"   ", "x"}));
  EXPECT_EQ(splitLines("Hello  world", 1000), (Lines{"Hello  world"}));
  // A final line end closes its line and does not open another, empty one.
  EXPECT_EQ(splitLines("Hello\n", 1000), (Lines{"Hello"}));
  EXPECT_EQ(splitLines("", 1000), (Lines{}));
}

TEST(KNLineSplitter, WordsWiderThanTheWidthBreakInside) {
  const Lines lines = splitLines("abcdefghijklmnopqrstuvwxyz", 40);
  // Guards against a pass without any break: one unbroken line would also join back to the
  // alphabet.
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  auto splitter = folivo::KNLineSplitter::create();
  splitter->setFont(std::string("Helvetica"), 12);
  for (const std::string& line : lines) {
    // The extra 0.01 absorbs rounding between points and Pango units.
    EXPECT_LE(splitter->lineWidth(line), 40.01) << line;
    joined += line;
  }
  // The pieces join back to the input, so a break inside a word neither loses a character nor adds
  // a hyphen to the text.
  EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
  // No width: every character alone; an infinite one: line ends only.
  EXPECT_EQ(splitLines("abc", 0), (Lines{"a", "b", "c"}));
  // NaN is not finite and so takes the same path as width 0.
  EXPECT_EQ(splitLines("abc", std::numeric_limits<float>::quiet_NaN()), (Lines{"a", "b", "c"}));
  EXPECT_EQ(splitLines("a b c\nd", std::numeric_limits<float>::infinity()), (Lines{"a b c", "d"}));
}

TEST(KNLineSplitter, FontsAndTextOfEveryKind) {
  auto splitter = folivo::KNLineSplitter::create();
  // Never set: 12-point Helvetica.
  EXPECT_EQ(splitter->platformFontName(), "Helvetica");
  EXPECT_EQ(splitter->fontSize(), 12.0f);
  splitter->setFont(std::string("Garamond,Italic"), 9);
  EXPECT_EQ(splitter->platformFontName(), "TimesNewRomanPS-ItalicMT");
  // The size is what is refused here, yet the name falls back with it.
  splitter->setFont(std::string("Arial"), -3);
  EXPECT_EQ(splitter->platformFontName(), "Helvetica");
  EXPECT_EQ(splitter->fontSize(), 12.0f);
  // Scripts the face lacks are laid out in fallback faces; bytes that are
  // no UTF-8, and NUL, read as U+FFFD.
  EXPECT_EQ(splitLines("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 1000).size(), 1u);
  // The length is given because the text holds a NUL. The literal is split after \xFF since the b
  // would otherwise be read as another hex digit.
  EXPECT_EQ(splitLines(std::string("a\xFF" "b\0c", 5), 1000),
            (Lines{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"}));
}

}  // namespace

namespace {

TEST(TextMetrics, OneLineOrWrapped) {
  const platform::text::TextExtent one = platform::text::measureText("Helvetica", 12, "Hello world");
  EXPECT_NEAR(one.width, 59.34, 0.3);  // 4,945 / 1,000 em less kerning
  EXPECT_GE(one.height, 12);
  EXPECT_LT(one.height, 16);
  const platform::text::TextExtent two = platform::text::measureText("Helvetica", 12, "Hello\nworld");
  // Two lines are exactly twice as high as one, so no spacing is added between them.
  EXPECT_NEAR(two.height, 2 * one.height, 0.01);
  const platform::text::TextExtent wrapped =
      platform::text::measureText("Helvetica", 12, "Hello world", 40.0);
  EXPECT_LE(wrapped.width, 40);
  EXPECT_NEAR(wrapped.height, 2 * one.height, 0.01);
  // A size of 0 is expected to measure as empty, not to fail.
  const platform::text::TextExtent none = platform::text::measureText("Helvetica", 0, "Hello");
  EXPECT_EQ(none.width + none.height, 0);
  // Doubling the size doubles the width, which holds only while glyph advances are not rounded to
  // whole pixels.
  EXPECT_NEAR(platform::text::measureText("Helvetica", 24, "Hello world").width, 2 * one.width, 0.2);
}

}  // namespace
