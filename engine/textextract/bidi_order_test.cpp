#include "engine/textextract/bidi_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::pdf::textextract {
namespace {

// The logical text of a line drawn left to right as visual.
std::u32string Logical(const std::u32string& visual) {
  std::vector<BidiClass> classes;
  for (char32_t c : visual) classes.push_back(GetBidiClass(c));
  std::u32string out;
  for (std::size_t i : LogicalOrderOfVisualLine(classes.data(), classes.size()))
    out += visual[i];
  return out;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST(BidiOrder, VisualLinesComeBackInLogicalOrder) {
  struct Case {
    std::u32string visual, logical;
  };
  const Case cases[] = {
      {U"left to right", U"left to right"},
      {U"\u0629\u064A\u0628\u0631\u0639\u0644\u0627", U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
      // Numbers keep their order inside right-to-left text.
      {U"2027 \u0629\u064A\u0628\u0631\u0639\u0644\u0627",
       U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629 2027"},
      {U"\u0661\u0662 \u0629\u062D\u0641\u0635", U"\u0635\u0641\u062D\u0629 \u0661\u0662"},
      {U"3.5 \u05DD\u05D5\u05DC\u05E9", U"\u05E9\u05DC\u05D5\u05DD 3.5"},
      // Most letters right to left: a right-to-left line, its Latin word
      // read after the Arabic before it.
      {U"Hi \u0627\u0628\u062D\u0631\u0645", U"\u0645\u0631\u062D\u0628\u0627 Hi"},
      // Most letters Latin: the Arabic word reversed in place.
      {U"say \u0627\u0628\u062D\u0631\u0645 now", U"say \u0645\u0631\u062D\u0628\u0627 now"},
      // A mark stays after the letter it follows in logical order.
      {U"\u0628\u064E\u0627", U"\u0627\u064E\u0628"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(Logical(c.visual)), Utf8(c.logical)) << Utf8(c.visual);
}

TEST(BidiOrder, OnlyGlyphsAdvancingAlongTheLineAreVisual) {
  const BidiClass classes[] = {BidiClass::kAL, BidiClass::kAL, BidiClass::kWS, BidiClass::kAL,
                               BidiClass::kAL};
  const double forward[] = {0, 5, 10, 12, 20};
  const double backward[] = {20, 15, 12, 10, 0};
  EXPECT_TRUE(DrawnInVisualOrder(classes, forward, 5));
  EXPECT_FALSE(DrawnInVisualOrder(classes, backward, 5));
  // Drawn in two pieces, the right one first: sorted along the line, then
  // read right to left.
  using Order = std::vector<std::size_t>;
  const BidiClass drawn[] = {BidiClass::kAL, BidiClass::kAL, BidiClass::kAL, BidiClass::kAL,
                             BidiClass::kWS};
  const double pieces[] = {12, 20, 0, 5, 10};
  EXPECT_EQ(LogicalOrderOfDrawnLine(drawn, pieces, 5), Order({1, 0, 4, 3, 2}));
  EXPECT_EQ(LogicalOrderOfDrawnLine(classes, backward, 5), Order());
  const BidiClass latin[] = {BidiClass::kL, BidiClass::kWS, BidiClass::kL};
  EXPECT_EQ(LogicalOrderOfDrawnLine(latin, forward, 3), Order());
  // Mostly Latin, a mark drawn back over its letter: drawing order kept,
  // the one Arabic letter in its place.
  const BidiClass mixed[] = {BidiClass::kL, BidiClass::kL, BidiClass::kNSM, BidiClass::kWS,
                             BidiClass::kAL};
  const double kerned[] = {0, 6, 4, 10, 12};
  EXPECT_EQ(LogicalOrderOfDrawnLine(mixed, kerned, 5), Order({0, 1, 2, 3, 4}));
  const std::uint32_t ligature[] = {0x0644, 0x0627};
  EXPECT_EQ(UnitBidiClass(ligature, 2), BidiClass::kAL);
  const std::uint32_t digits[] = {'1', '2'};
  EXPECT_EQ(UnitBidiClass(digits, 2), BidiClass::kEN);
}

}  // namespace
}  // namespace morvane::pdf::textextract
