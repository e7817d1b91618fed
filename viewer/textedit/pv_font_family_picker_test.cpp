/*
 * Checks the two pickers against one small set of fonts whose families differ in case, in number
 * of faces and in whether they may be listed. The first two tests build the family picker and
 * follow its sorted rows, its mark and its single scroll. The last builds the face picker directly
 * and varies only the marked family. Expected row numbers depend on the sorted order for families
 * and on the order of the fixture for faces.
 */
#include "viewer/textedit/pv_font_family_picker.h"

#include <gtest/gtest.h>

#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/textedit/pv_pdf_edit_font_styles.h"

namespace folivo {
namespace {

// Beta is the one family with two faces, its bold listed before its regular; "zeta" and "Zeta" are
// separate families of one face each.
PVPDFEditFontUtils PickerFonts() {
  return PVPDFEditFontUtils({
      {"Zeta-Regular", "zeta", 0},
      {"Beta-Bold", "Beta", 0},
      {"Beta-Regular", "Beta", 0},
      {"Alpha-Book", "alpha", 0},
      {"Sym", "Symbol", 0},
      {"ZetaCaps-Regular", "Zeta", 0},
      {"Locked-Regular", "Locked", 0x0002},
  });
}

TEST(PVFontFamilyPicker, OrderDisallowedFamiliesAndTheRedMark) {
  const PVPDFEditFontUtils fonts = PickerFonts();
  PVFontFamilyPicker picker(fonts, {"Beta-Bold", "Beta"},
                            PVPDFEditFontStyles::disallowedFontFamilies(fonts.getExcludedFontFamilies()));
  // Case-insensitive: zeta and Zeta together; Symbol and Locked left out.
  EXPECT_EQ(picker.sortedFontFamilyArray(), (std::vector<std::string>{"alpha", "Beta", "Zeta", "zeta"}));
  EXPECT_EQ(picker.fontFamilyIndexToHighlight(), 1u);
  const PVFontPickerRow beta = picker.cellForRow(1);
  EXPECT_EQ(beta.textColor, PVFontFamilyPickerConstants::highlightedCellTextColor());
  // The row is drawn in the family's primary face, not in the marked Beta-Bold nor in the first
  // one listed.
  EXPECT_EQ(beta.fontName, "Beta-Regular");
  EXPECT_TRUE(beta.disclosure);
  EXPECT_EQ(picker.cellForRow(0).textColor, platform::ui::Color::Black());
  EXPECT_FALSE(picker.cellForRow(0).disclosure);
  EXPECT_EQ(picker.rowToScrollToOnAppear(), std::optional<std::size_t>(1));
  // The same call answers differently the second time, so the order of these two checks matters.
  EXPECT_EQ(picker.rowToScrollToOnAppear(), std::nullopt);
  // One face: chosen from the first level; several: the faces' table.
  EXPECT_EQ(picker.didSelectFontFamily(0), std::optional<std::string>("Alpha-Book"));
  EXPECT_EQ(picker.didSelectFontFamily(1), std::nullopt);
}

TEST(PVFontFamilyPicker, AMarkedFamilyOutsideTheListMarksNothing) {
  const PVPDFEditFontUtils fonts = PickerFonts();
  // Symbol is left out even when no excluded families are passed in.
  PVFontFamilyPicker picker(fonts, {"Sym", "Symbol"}, PVPDFEditFontStyles::disallowedFontFamilies({}));
  EXPECT_EQ(picker.fontFamilyIndexToHighlight(), PVFontFamilyPicker::kNoRow);
  EXPECT_EQ(picker.rowToScrollToOnAppear(), std::nullopt);
  for (std::size_t row = 0; row < picker.numberOfRows(); ++row)
    EXPECT_EQ(picker.cellForRow(row).textColor, platform::ui::Color::Black());
}

TEST(PVFontFamilyPicker, FacesAreMarkedOnlyInTheMarkedFamily) {
  const PVPDFEditFontUtils fonts = PickerFonts();
  const PVFontNamePickerForFontFamily marked(fonts, "Beta", {"Beta-Bold", "Beta"});
  EXPECT_TRUE(marked.fontFamilyIsHighlighted());
  EXPECT_EQ(marked.cellForRow(0).textColor, PVFontFamilyPickerConstants::highlightedCellTextColor());
  EXPECT_EQ(marked.cellForRow(1).textColor, platform::ui::Color::Black());
  EXPECT_EQ(marked.didSelectRow(1), "Beta-Regular");
  // The face name matches row 0, but the family does not, so nothing may be marked.
  const PVFontNamePickerForFontFamily other(fonts, "Beta", {"Beta-Bold", "Gamma"});
  EXPECT_FALSE(other.fontFamilyIsHighlighted());
  EXPECT_EQ(other.cellForRow(0).textColor, platform::ui::Color::Black());
}

}  // namespace
}  // namespace folivo
