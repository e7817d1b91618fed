#include "engine/authoring/font_family.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::pdf::authoring {
namespace {

// A system font whose every width is w.
SystemFontRecord Face(std::uint32_t traits, std::uint32_t w = 500, std::uint32_t excluded = 0) {
  SystemFontRecord record;
  record.widths.fill(w);
  record.traits = traits;
  record.excluded = excluded;
  return record;
}

constexpr std::uint32_t kSans = kClassSansSerif << kClassShift;
constexpr std::uint32_t kSerif = 1u << kClassShift;

struct FakePlatform {
  SystemFontTable system{
      {"ArialMT", Face(kSans, 556)},
      {"Arial-BoldMT", Face(kSans | kTraitBold, 600)},
      {"Avenir-MediumOblique", Face(kSans | kTraitItalic, 550)},
      {"Helvetica", Face(0, 556)},
      {"Helvetica-Light", Face(0, 500)},
      {"Menlo-Regular", Face(kTraitMonospaced, 602)},
      {"TimesNewRomanPSMT", Face(kSerif, 444)},
      {"Verdana-BoldItalic", Face(kSans | kTraitBold | kTraitItalic, 620)},
      {"Zapfino", Face((kClassScripts << kClassShift) | kTraitItalic, 700, 1)},
  };
  ScriptFontLists scripts{
      {"English",
       {"Avenir-MediumOblique", "NotInstalled", "Helvetica", "ArialMT", "TimesNewRomanPSMT"}},
  };
  PlatformFontTable installed;
  FontFamilyServices services{&system, &scripts, [](std::string_view name) -> std::string {
                                return name == "Arial,Bold" ? "Arial-BoldMT" : "";
                              }};
  FakePlatform() {
    std::int32_t i = 0;
    for (const auto& [name, record] : system) installed.emplace(name, i++);
  }
  std::string Choose(std::string_view name, const std::vector<double>& widths = {},
                     std::int32_t flags = 32, std::int32_t weight = 400, std::int32_t angle = 0) {
    std::vector<double> table(128, 0.0);
    for (std::size_t i = 0; i < widths.size() && i < 128; ++i) table[i] = widths[i];
    return ChooseHtmlFontFamily(name, installed, table.data(), flags, weight, angle, services);
  }
};

// Widths of every a-z, A-Z, 0-9 code.
std::vector<double> AllWidths(double w) {
  std::vector<double> widths(128, 0.0);
  for (int c = '0'; c <= 'z'; ++c) widths[c] = w;
  return widths;
}

TEST(FontFamily, InstalledNamesAndAliasesComeFirst) {
  FakePlatform p;
  EXPECT_EQ(p.Choose("ArialMT"), "ArialMT");
  EXPECT_EQ(p.Choose("Arial,Bold"), "Arial-BoldMT");
  p.installed.erase("Arial-BoldMT");
  // Not installed any more: the alias's row (bold sans serif) and its
  // English candidates, none bold: the first installed candidate.
  EXPECT_EQ(p.Choose("Arial,Bold"), "Avenir-MediumOblique");
}

TEST(FontFamily, KnownFontsWalkTheirScriptsCandidates) {
  FakePlatform p;
  p.installed.erase("ArialMT");
  // Regular upright sans serif: the first candidate with the widths at
  // count 0 is the italic Avenir (no match), then Helvetica matches with
  // count 0 (no widths given) and ends the walk.
  EXPECT_EQ(p.Choose("Arial"), "Helvetica");
  // With widths, the smallest sum wins: Helvetica (556) against 556.
  EXPECT_EQ(p.Choose("Arial", AllWidths(0.556)), "Helvetica");
  // Nothing matches: the first installed candidate.
  p.installed.erase("Helvetica");
  p.system.erase("TimesNewRomanPSMT");
  EXPECT_EQ(p.Choose("Arial", AllWidths(0.556)), "Avenir-MediumOblique");
}

TEST(FontFamily, UnknownFontsAreScoredAgainstEveryInstalledFont) {
  FakePlatform p;
  // Bold and italic from the words (weight 400): the only bold italic sans.
  EXPECT_EQ(p.Choose("MyFont-BoldItalic"), "Verdana-BoldItalic");
  // Read literally, traits 2 never equal a wanted bold of 1: compared as
  // booleans a bold face matches.
  EXPECT_EQ(p.Choose("Unknown", {}, 32, 700), "Arial-BoldMT");
  // Widths all zero: the first match in name order (ArialMT, sans serif).
  EXPECT_EQ(p.Choose("Unknown"), "ArialMT");
  // The closest widths among the regular upright faces.
  EXPECT_EQ(p.Choose("Unknown", AllWidths(0.446)), "TimesNewRomanPSMT");
  // Fixed pitch (flag 1): Menlo.
  EXPECT_EQ(p.Choose("Unknown", AllWidths(0.6), 1), "Menlo-Regular");
  // Serif (flag 2) never takes a sans serif (class 8), but may take a font
  // of class 0 (Helvetica): TimesNewRoman is closer here.
  EXPECT_EQ(p.Choose("Unknown", AllWidths(0.444), 2), "TimesNewRomanPSMT");
  EXPECT_EQ(p.Choose("Unknown", AllWidths(0.556), 2), "Helvetica");
  // "light" in the name picks the light faces only, whatever the weight.
  EXPECT_EQ(p.Choose("Some-Light", {}, 32, 300), "Helvetica-Light");
  // The script bit: only excluded faces have class 10, so nothing.
  EXPECT_EQ(p.Choose("Unknown", {}, 8), "");
  // An italic angle makes it italic.
  EXPECT_EQ(p.Choose("Unknown", {}, 32, 400, -12), "Avenir-MediumOblique");
}

TEST(FontFamily, ScoresCountOnlyWidthsThePdfFontHas) {
  std::vector<double> widths(128, 0.0);
  widths['a'] = 0.5;
  widths['b'] = 0.5567;  // truncated to 556
  widths['0'] = 0.6;
  SystemFontRecord record = Face(0, 556);
  const FontScore score = ScoreSystemFont(record, "Helvetica", widths.data(), {});
  EXPECT_TRUE(score.matches);
  EXPECT_EQ(score.count, 3);
  EXPECT_EQ(score.sum, 56 + 0 + 44);
  record.excluded = 1;
  EXPECT_FALSE(ScoreSystemFont(record, "Helvetica", widths.data(), {}).matches);
}

TEST(FontFamily, TheKnownTableHoldsTheListedRowsInOrder) {
  const std::vector<KnownPdfFont>& table = KnownPdfFontTable();
  ASSERT_FALSE(table.empty());
  EXPECT_STREQ(table.front().postscriptName, "ArialMT");
  EXPECT_STREQ(table.back().family, "Mangal");
  EXPECT_EQ(ScriptName(1), "English");
  EXPECT_EQ(ScriptName(15), "");
  EXPECT_EQ(ScriptName(99), "");
}

TEST(FontFamily, ThePlatformTableIsMadeFromInstalledFaces) {
  const PlatformFontTable installed = InstalledPlatformFonts();
  const FontFamilyServices& services = PlatformFontServices();
  ASSERT_TRUE(services.systemFonts);
  for (const auto& [name, record] : *services.systemFonts)
    EXPECT_TRUE(installed.count(name)) << name;
  // The URW faces are installed (fonts-urw-base35): a Courier clone is
  // fixed pitch with every width 600.
  const auto mono = services.systemFonts->find("NimbusMonoPS-Regular");
  if (mono != services.systemFonts->end()) {
    EXPECT_TRUE(mono->second.traits & kTraitMonospaced);
    EXPECT_EQ(mono->second.widths[0], 600u);
  }
}

}  // namespace
}  // namespace morvane::pdf::authoring
