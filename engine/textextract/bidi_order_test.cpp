#include "engine/textextract/bidi_order.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/textextract/page_text.h"

namespace morvane::pdf::textextract {
namespace {

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// How a producer draws a line shown as `shown` (left to right, a cell of
// 10 units a character, marks on the letter before them).
enum class Drawing {
  // Left to right.
  kVisual,
  // Right to left, each glyph left of the one before (as cairo writes a
  // right-to-left line).
  kLeftwards,
  // Each run of right-to-left letters (and the spaces between them)
  // right to left, the runs left to right (as cairo writes a mixed line).
  kRunsLeftToRight,
};

// The line's logical text as read from its glyphs drawn so.
std::u32string Read(const std::u32string& shown, Drawing drawing) {
  std::vector<DrawnUnit> placed;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const bool mark = GetBidiClass(shown[i]) == BidiClass::kNSM;
    const double at = mark && !placed.empty() ? placed.back().start : 10.0 * static_cast<double>(i);
    placed.push_back({shown[i], at, at + (mark ? 0 : 8)});
  }
  // The drawing order, as indices into shown; a mark right after its
  // letter.
  std::vector<std::size_t> order(shown.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto reversed = [&](std::size_t from, std::size_t to) {
    std::vector<std::size_t> part;
    for (std::size_t i = to; i > from; --i) {
      if (GetBidiClass(shown[i - 1]) == BidiClass::kNSM) continue;
      part.push_back(i - 1);
      for (std::size_t k = i; k < to && GetBidiClass(shown[k]) == BidiClass::kNSM; ++k) part.push_back(k);
    }
    return part;
  };
  if (drawing == Drawing::kLeftwards) order = reversed(0, shown.size());
  if (drawing == Drawing::kRunsLeftToRight) {
    order.clear();
    for (std::size_t i = 0; i < shown.size();) {
      std::size_t j = i;
      const auto rtl = [&](std::size_t k) {
        const BidiClass c = GetBidiClass(shown[k]);
        return IsRightToLeftClass(c) || c == BidiClass::kNSM ||
               (c == BidiClass::kWS && k > 0 && k + 1 < shown.size() &&
                IsRightToLeftClass(GetBidiClass(shown[k - 1])) &&
                IsRightToLeftClass(GetBidiClass(shown[k + 1])));
      };
      while (j < shown.size() && rtl(j) == rtl(i)) ++j;
      const std::vector<std::size_t> run = rtl(i) ? reversed(i, j) : [&] {
        std::vector<std::size_t> same(j - i);
        std::iota(same.begin(), same.end(), i);
        return same;
      }();
      order.insert(order.end(), run.begin(), run.end());
      i = j;
    }
  }
  std::vector<DrawnUnit> drawn;
  for (std::size_t i : order) drawn.push_back(placed[i]);
  const std::vector<std::size_t> logical = LogicalOrderOfDrawnLine(drawn.data(), drawn.size());
  std::u32string out;
  if (logical.empty())
    for (const DrawnUnit& u : drawn) out += static_cast<char32_t>(u.character);
  for (std::size_t i : logical) out += static_cast<char32_t>(drawn[i].character);
  return out;
}

TEST(BidiOrder, LinesDrawnInAnyOrderReadInLogicalOrder) {
  struct Case {
    std::u32string shown, logical;
    // Drawn in visual order only: the other drawings give the line a
    // direction of their own.
    bool visualOnly = false;
  };
  const Case cases[] = {
      {U"left to right", U"left to right"},
      // Arabic "al-arabiya", shown reversed.
      {U"\u0629\u064A\u0628\u0631\u0639\u0644\u0627", U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
      // Numbers keep their order inside right-to-left text.
      {U"2027 \u0629\u064A\u0628\u0631\u0639\u0644\u0627",
       U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629 2027"},
      {U"\u0661\u0662 \u0629\u062D\u0641\u0635", U"\u0635\u0641\u062D\u0629 \u0661\u0662"},
      {U"3.5 \u05DD\u05D5\u05DC\u05E9", U"\u05E9\u05DC\u05D5\u05DD 3.5"},
      // A right-to-left line (its first letter, at the right, Hebrew) with
      // a number, a Latin word after a hyphen and a full stop at its left.
      {U".\u05E3\u05D5\u05E1\u05D1 ABC-\u05D5 42 \u05E8\u05E4\u05E1\u05DE",
       U"\u05DE\u05E1\u05E4\u05E8 42 \u05D5-ABC \u05D1\u05E1\u05D5\u05E3."},
      // A left-to-right line (Latin at both ends): the Arabic word in it
      // reversed in place.
      {U"say \u0627\u0628\u062D\u0631\u0645 now", U"say \u0645\u0631\u062D\u0628\u0627 now"},
      // Latin at the left and Arabic at the right agree with both
      // directions: most letters decide.
      {U"Hi \u0627\u0628\u062D\u0631\u0645", U"\u0645\u0631\u062D\u0628\u0627 Hi", true},
      // A mark stays after the letter it was drawn on: beh with a fatha,
      // then alef.
      {U"\u0627\u0628\u064E", U"\u0628\u064E\u0627"},
  };
  for (const Case& c : cases)
    for (const Drawing drawing : {Drawing::kVisual, Drawing::kLeftwards, Drawing::kRunsLeftToRight}) {
      // A left-to-right line drawn leftwards is read as drawn, backwards:
      // no producer writes Latin so.
      if (drawing == Drawing::kLeftwards && !IsRightToLeftLetter(c.logical[0])) continue;
      if (c.visualOnly && drawing != Drawing::kVisual) continue;
      EXPECT_EQ(Utf8(Read(c.shown, drawing)), Utf8(c.logical))
          << Utf8(c.shown) << " drawn " << static_cast<int>(drawing);
    }
}

TEST(BidiOrder, ALineDrawnInLogicalOrderIsReadAsDrawn) {
  // Hebrew drawn leftwards, each glyph left of the one before.
  const DrawnUnit leftwards[] = {{0x05E9, 30, 38}, {0x05DC, 20, 28}, {0x05D5, 10, 18}, {0x05DD, 0, 8}};
  EXPECT_TRUE(LogicalOrderOfDrawnLine(leftwards, 4).empty());
  // Latin alone, kerned so that a letter starts a little before the end
  // of the one before: as drawn.
  const DrawnUnit latin[] = {{'A', 0, 8}, {'V', 7, 15}, {'e', 14, 20}};
  EXPECT_TRUE(LogicalOrderOfDrawnLine(latin, 3).empty());
  // Visual order: reversed.
  const DrawnUnit visual[] = {{0x05DD, 0, 8}, {0x05D5, 10, 18}, {0x05DC, 20, 28}, {0x05E9, 30, 38}};
  EXPECT_EQ(LogicalOrderOfDrawnLine(visual, 4), (std::vector<std::size_t>{3, 2, 1, 0}));
  EXPECT_TRUE(LogicalOrderOfDrawnLine(visual, 0).empty());
  const std::uint32_t ligature[] = {0x0644, 0x0627};
  EXPECT_EQ(UnitCharacter(ligature, 2), 0x0644u);
  const std::uint32_t digits[] = {'1', '2'};
  EXPECT_EQ(UnitCharacter(digits, 2), std::uint32_t{'1'});
  EXPECT_EQ(UnitCharacter(nullptr, 0), 0xFFFCu);
  const std::uint32_t phrase[] = {0x062D, 0x064A, ' ', 'h'};
  EXPECT_EQ(UnitCharacter(phrase, 4), 0xFFFCu);
}

}  // namespace
}  // namespace morvane::pdf::textextract
