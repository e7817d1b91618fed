#include "platform/text/bidi_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::text {
namespace {

// The characters in the order the line shows them.
std::u32string Shown(const std::u32string& text, ParagraphDirection direction) {
  std::u32string out;
  for (std::size_t i : ResolveBidiLine(text, direction).visualOrder) out += text[i];
  return out;
}

TEST(BidiLine, LinesShowAsTheAlgorithmOrdersThem) {
  const auto first = ParagraphDirection::kFirstStrong;
  struct Case {
    std::u32string logical;
    ParagraphDirection direction;
    std::u32string shown;
    bool rightToLeft;
  };
  const Case cases[] = {
      {U"abc", first, U"abc", false},
      {U"", first, U"", false},
      // Hebrew shalom, reversed; a number keeps its order inside it.
      {U"\u05E9\u05DC\u05D5\u05DD 42", first, U"42 \u05DD\u05D5\u05DC\u05E9", true},
      // The first strong letter decides, however many follow of the other
      // direction.
      {U"PDF \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", first,
       U"PDF \u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9", false},
      // Given a direction, a Latin word stands at the right of the line;
      // a full stop ending the line at its left.
      {U"\u05D0\u05D1 ABC.", ParagraphDirection::kRightToLeft, U".ABC \u05D1\u05D0", true},
      // Paired brackets take the direction of the text they enclose (N0);
      // a hyphen between a letter and a Latin word takes the paragraph's
      // (the characters are shown unmirrored).
      {U"\u05D0 (\u05D1) c", ParagraphDirection::kRightToLeft, U"c )\u05D1( \u05D0", true},
      {U"\u05D5-ABC", ParagraphDirection::kRightToLeft, U"ABC-\u05D5", true},
      // Arabic digits after Arabic letters are numbers of their own (W2),
      // kept in order.
      {U"\u0627 123", first, U"123 \u0627", true},
      // Values past the code space read as a replacement character.
      {std::u32string{0x110000, U'a'}, first, std::u32string{0x110000, U'a'}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(c.logical, c.direction), c.shown);
    EXPECT_EQ(ResolveBidiLine(c.logical, c.direction).rightToLeft, c.rightToLeft);
  }
}

TEST(BidiLine, LevelsAreTheAlgorithmsWithTrailingSpaceAtTheParagraphs) {
  const BidiLine line = ResolveBidiLine(U"ab \u05D0\u05D1 12 ", ParagraphDirection::kLeftToRight);
  EXPECT_FALSE(line.rightToLeft);
  EXPECT_EQ(line.levels, (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 2, 2, 0}));
}

}  // namespace
}  // namespace platform::text
