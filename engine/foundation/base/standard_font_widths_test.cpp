#include "engine/foundation/base/standard_font_widths.h"

#include <gtest/gtest.h>

namespace mvk {
namespace {

// Glyph indexes in the standard Latin set.
constexpr int kNotdef = 0, kSpace = 1, kA = 34, kLowerA = 66, kW = 56, kEuro = 229;

struct WidthCase {
  int font, glyph, width;
};

// Spot checks against the published standard-font metrics.
TEST(StandardFontWidths, RowsMatchThePublishedMetrics) {
  const WidthCase cases[] = {
      {0, kLowerA, 600},  {3, kW, 600},         // Courier: every glyph 600
      {4, kSpace, 278},   {4, kLowerA, 556},   {4, kA, 667},   {4, kEuro, 556},
      {5, kLowerA, 556},  {5, kA, 722},        // Helvetica-Bold
      {6, kA, 667},       {7, kA, 722},        // obliques share their upright tables
      {8, kLowerA, 444},  {8, kW, 944},        // Times-Roman
      {9, kLowerA, 500},  {10, kLowerA, 500},  {11, kLowerA, 500},
      {9, kA, 722},       {10, kA, 611},       {11, kA, 667},
      {12, kSpace, 250},  {13, kSpace, 278},
      {4, kNotdef, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "font " << c.font << " glyph " << c.glyph);
    EXPECT_EQ(standard_font_width(c.font, c.glyph), c.width);
  }
}

TEST(StandardFontWidths, OutOfRangeIndexesAndGlyphs) {
  EXPECT_EQ(standard_font_widths(14), standard_font_widths(4));
  EXPECT_EQ(standard_font_widths(-1), standard_font_widths(4));
  EXPECT_EQ(standard_font_width(4, 230), 0);
  EXPECT_EQ(standard_font_width(4, -1), 0);
}

}  // namespace
}  // namespace mvk
