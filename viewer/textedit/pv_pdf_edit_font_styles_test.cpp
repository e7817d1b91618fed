/*
 * Checks that names alone decide a face's style and weight, and that a toggle moves only between
 * faces of one family. One made-up catalogue supplies both the font utilities and the table
 * derived from them. A styles object keeps references to these two, so the tests that build one
 * declare them first and keep them alive beside it. The weight, primary-face and excluded-family
 * checks call static functions and need no catalogue.
 */
#include "viewer/textedit/pv_pdf_edit_font_styles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "viewer/comments/pv_pdf_edit_font_utils.h"

namespace folivo {
namespace {

// Sans has all four style combinations and Serif has no bold face. Both Heavy faces count as bold,
// even Heavy-Light, because the family part of the name already contains "heavy".
PVPDFEditFontUtils StyleTestFonts() {
  return PVPDFEditFontUtils({
      {"Sans-Regular", "Sans", 0},
      {"Sans-Bold", "Sans", 0},
      {"Sans-Italic", "Sans", 0},
      {"Sans-BoldItalic", "Sans", 0},
      {"Serif-Roman", "Serif", 0},
      {"Serif-Italic", "Serif", 0},
      {"Heavy-Black", "Heavy", 0},
      {"Heavy-Light", "Heavy", 0},
  });
}

morvane::pdf::authoring::PlatformFontTable StyleTestTable(const PVPDFEditFontUtils& fonts) {
  morvane::pdf::authoring::PlatformFontTable table;
  std::int32_t index = 0;
  // The families must match those in StyleTestFonts: a face left out here is outside the table and
  // gets no styles. The index runs on across families, so no two faces share one.
  for (const char* family : {"Sans", "Serif", "Heavy"})
    for (const std::string& face : fonts.facesOf(family)) table.emplace(face, index++);
  return table;
}

TEST(PDFEditFontStyles, StylesOfNames) {
  const PVPDFEditFontUtils fonts = StyleTestFonts();
  const auto table = StyleTestTable(fonts);
  PVPDFEditFontStyles styles(table, fonts);
  struct Case {
    const char* name;
    PVPDFEditFontStyle style;
  };
  // "Sans-BOLD" needs the lower-casing, and "Blackletter" shows that a style word counts inside a
  // longer word too.
  const Case cases[] = {
      {"Sans-Regular", {false, false}}, {"Sans-BOLD", {true, false}},
      {"X-HeavyOblique", {true, true}}, {"Blackletter", {true, false}},
      {"Serif-Italic", {false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(styles.getFontStyle(c.name), c.style) << c.name;
}

TEST(PDFEditFontStyles, WeightsOfNames) {
  struct Case {
    const char* name;
    int weight;
  };
  // The compound names pin the order of matching: "ExtraLight" also contains "light" and
  // "SemiBold" also contains "bold", so the longer words must win. "Demi Bold" must give 600
  // despite its space.
  for (const Case& c : {Case{"NimbusSans-Regular", 400}, Case{"NimbusSans-Bold", 700},
                        Case{"DejaVuSans-ExtraLight", 200}, Case{"Roboto-Thin", 100},
                        Case{"Lato-Light", 300}, Case{"Lato-Medium", 500},
                        Case{"SourceSans-SemiBold", 600}, Case{"Inter-Demi Bold", 600},
                        Case{"NotoSans-ExtraBold", 800}, Case{"Lato-Black", 900},
                        Case{"Avenir-HeavyOblique", 900}, Case{"Cantarell", 400}})
    EXPECT_EQ(PVPDFEditFontStyles::faceWeight(c.name), c.weight) << c.name;
}

TEST(PDFEditFontStyles, ButtonsFollowTheFamilysFaces) {
  const PVPDFEditFontUtils fonts = StyleTestFonts();
  const auto table = StyleTestTable(fonts);
  PVPDFEditFontStyles styles(table, fonts);
  EXPECT_EQ(styles.getFamilyStyleAvailability("Sans-Regular"), (PVPDFEditFontStyle{true, true}));
  // A regular face of a family with no bold face: Bold disabled.
  EXPECT_EQ(styles.getFamilyStyleAvailability("Serif-Roman"), (PVPDFEditFontStyle{false, true}));
  // A font outside the table gets neither.
  EXPECT_EQ(styles.getFamilyStyleAvailability("Unknown-Bold"), (PVPDFEditFontStyle{}));
}

TEST(PDFEditFontStyles, TogglesSwitchFaces) {
  const PVPDFEditFontUtils fonts = StyleTestFonts();
  const auto table = StyleTestTable(fonts);
  PVPDFEditFontStyles styles(table, fonts);
  struct Case {
    const char* from;
    bool bold;
    std::optional<std::string> to;
  };
  // A toggle flips one style and keeps the other: Sans-BoldItalic minus bold wants italic only,
  // hence Sans-Italic.
  const Case cases[] = {
      {"Sans-Regular", true, "Sans-Bold"},
      {"Sans-Regular", false, "Sans-Italic"},
      // Bold off from a bold, non-italic face: the family's primary face.
      {"Sans-Bold", true, "Sans-Regular"},
      // Bold off from bold italic keeps the italic.
      {"Sans-BoldItalic", true, "Sans-Italic"},
      {"Sans-Italic", true, "Sans-BoldItalic"},
      {"Serif-Roman", true, std::nullopt},
      {"Unknown", true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(styles.toggleTarget(c.from, c.bold), c.to) << c.from;
}

TEST(PDFEditFontStyles, PrimaryFace) {
  using Faces = std::vector<std::string>;
  EXPECT_EQ(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(Faces{"A-Bold", "A-Regular"}), 1u);
  EXPECT_EQ(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(Faces{"A-Bold", "A-Book"}), 1u);
  // No name ends in "regular" or "book", so the last plain one wins. The result 2 means that
  // "light" counts as a style word here, although getFontStyle ignores it.
  EXPECT_EQ(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(
                Faces{"A-Bold", "A-Roman", "A-Text", "A-Light"}),
            2u);
  // "medium" is passed over as well, which leaves no plain face and falls back to the first, bold
  // though it is.
  EXPECT_EQ(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(Faces{"A-Bold", "A-Medium"}), 0u);
  // For an empty family 0 is not a valid index, so a caller must check for emptiness before using
  // it.
  EXPECT_EQ(PVPDFEditFontStyles::getPrimaryFontIndexForFamily(Faces{}), 0u);
}

TEST(PDFEditFontStyles, DisallowedFamiliesStartWithTheEightFixedNames) {
  const std::vector<std::string> families =
      PVPDFEditFontStyles::disallowedFontFamilies({"Apple SD Gothic Neo", "Locked"});
  const std::vector<std::string> expected = {
      "Al Nile", "Arial Hebrew", "Damascus", "Farah", "Geeza Pro", "Mishafi",
      "Symbol",  "Zapf Dingbats", "Apple SD Gothic Neo", "Locked"};
  EXPECT_EQ(families, expected);
}

}  // namespace
}  // namespace folivo
