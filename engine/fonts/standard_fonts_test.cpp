#include "engine/fonts/standard_fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::text {
namespace {

TEST(StandardFontNames, MatchAsSpecifiedLeadingPartsIncluded) {
  struct Case {
    std::string base_font;
    int index;
  } cases[] = {
      {"Times-Roman", 8},
      {"Times", 8},  // a leading part of "Times-Roman"
      {"", 8},       // an empty text matches the first name tried
      {"TimesNewRomanPS-BoldItalicMT", 11},
      {"Times New Roman,Italic", 10},
      {"Symbol", 12},
      {"Sym", 12},
      {"Helvetica", 4},
      {"Arial", 4},
      {"Arial,Bold", 5},
      {"Arial-ItalicMT", 6},
      {"Helvetica-BoldOblique", 7},
      {"Helvetica-Bold", 5},
      {"Courier", 0},
      {"CourierNewPS-BoldMT", 1},
      {"Courier-Oblique", 2},
      {"Courier New,BoldItalic", 3},
      {"ZapfDingbats", 13},
      {"Zapf", 13},
      {"ABCDEF+Arial", 14},  // a subset tag matches nothing
      {"Times-Roman-Extra", 14},
      {"ArialNarrow", 14},
      {"helvetica", 14},
      {std::string("Arial\0junk", 10), 4},  // compared as C strings
  };
  for (const Case& c : cases) EXPECT_EQ(MatchStandardFontName(c.base_font), c.index) << c.base_font;
}

TEST(StandardFontNames, BaseFontOfADictionary) {
  store::testing::SyntaxStore store({
      {1, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>"},
      {2, "<< /Type /Font /Subtype /Type1 /BaseFont (Symbol) >>"},
      {3, "<< /Type /Font /Subtype /Type1 >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont 12 >>"},
  });
  EXPECT_EQ(StandardFontIndex(store.Dict(1)), 1);
  EXPECT_EQ(StandardFontIndex(store.Dict(2)), 12);
  EXPECT_THROW(StandardFontIndex(store.Dict(3)), mvk::corrupt_data);
  EXPECT_THROW(StandardFontIndex(store.Dict(4)), mvk::corrupt_data);
}

TEST(StandardFontMetrics, RowsAndWidths) {
  const StandardFontMetrics& helvetica = GetStandardFontMetrics(4);
  EXPECT_EQ(helvetica.x0, -166);
  EXPECT_EQ(helvetica.y1, 931);
  EXPECT_EQ(helvetica.ascent, 718);
  EXPECT_EQ(helvetica.descent, -207);
  EXPECT_EQ(GetStandardFontMetrics(13).x0, -1);
  EXPECT_EQ(GetStandardFontMetrics(12).ascent, 0);
  EXPECT_EQ(GetStandardFontMetrics(11).x0, -200);
  EXPECT_EQ(GetStandardWidths(0)[1], 600);  // Courier space
  EXPECT_EQ(GetStandardWidths(4)[34], 667);  // Helvetica A
}

}  // namespace
}  // namespace morvane::pdf::text
