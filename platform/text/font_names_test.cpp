/*
 * Checks the font name mapping from its data up to its result: the pair table, the splitting and
 * style tests, and then platformFontName as a whole. The mapping order is tested against a made-up
 * set of installed names, so it does not depend on the machine. The last test uses the real font
 * locator and needs the fonts it names to be installed.
 */
#include "platform/text/font_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(FontNameMap, HoldsItsPairsInTableOrder) {
  // An ASSERT, because the checks below read index 55 and must not run on a shorter table.
  ASSERT_EQ(folivo::utils::getFontNameMapEntryCount(), 56u);
  const auto* entries = folivo::utils::getFontNameMapEntries();
  EXPECT_STREQ(entries[0].pdfName, "Arial");
  EXPECT_STREQ(entries[0].platformName, "ArialMT");
  EXPECT_STREQ(entries[55].pdfName, "ZapfDingbats");
  EXPECT_STREQ(entries[55].platformName, "ZapfDingbatsITC");
  std::set<std::string> keys;
  std::string symbol;
  for (std::size_t i = 0; i < 56; ++i) {
    keys.insert(entries[i].pdfName);
    if (std::string(entries[i].pdfName) == "Symbol") symbol = entries[i].platformName;
  }
  // A set drops duplicates, so 56 keys here mean that no PDF name occurs twice and the alias map
  // loses no pair.
  EXPECT_EQ(keys.size(), 56u);
  // A symbol face, not dingbats: Greek letters stay Greek.
  EXPECT_EQ(symbol, "StandardSymbolsPS");
}

TEST(FontNames, SplitAndStyleClasses) {
  struct Case {
    const char* name;
    const char* family;
    const char* style;
  };
  // The cases cover a comma split, a hyphen split, three hyphen pieces that leave the name whole,
  // a comma taking precedence over a hyphen, empty pieces being dropped, and a name with no
  // separator.
  for (const Case& c : {Case{"Arial,BoldItalic", "Arial", "BoldItalic"},
                        Case{"Times-Roman", "Times", "Roman"},
                        Case{"Helvetica-Bold-Oblique", "Helvetica-Bold-Oblique", ""},
                        Case{"A,B-C", "A", "B-C"}, Case{",,Arial,,Bold", "Arial", "Bold"},
                        Case{"Plain", "Plain", ""}}) {
    // Fresh strings for each case: splitFontName does not write style for an unsplit name, so a
    // reused string would still hold the style of the case before.
    std::string family, style;
    platform::text::splitFontName(c.name, family, style);
    EXPECT_EQ(family, c.family) << c.name;
    EXPECT_EQ(style, c.style) << c.name;
  }
  EXPECT_TRUE(platform::text::isBoldItalicStyle("SemiboldIt"));
  // "SemiboldIt" begins with a bold word, yet whole-word matching keeps it out of the bold class.
  EXPECT_FALSE(platform::text::isBoldStyle("SemiboldIt"));
  EXPECT_TRUE(platform::text::isBoldStyle("Semibold"));
  EXPECT_TRUE(platform::text::isItalicStyle("CnIt"));
  // "Roman" belongs to no class, which is what makes "Times-Roman" a plain face.
  EXPECT_FALSE(platform::text::isBoldStyle("Roman") || platform::text::isBoldItalicStyle("Roman") ||
               platform::text::isItalicStyle("Roman"));
  std::string style;
  // BitstreamVera stands in both family lists, so both tests accept it.
  EXPECT_TRUE(platform::text::isSerifFontFamily("BitstreamVera-Bold", style));
  EXPECT_EQ(style, "Bold");
  EXPECT_TRUE(platform::text::isMonospaceFontFamily("BitstreamVera", style));
  EXPECT_FALSE(platform::text::isSerifFontFamily("garamond", style));  // exact, case-sensitive
}

TEST(FontNames, PlatformNamesInMappingOrder) {
  // A platform on which only these PostScript names are installed.
  const std::set<std::string> installed{"Arial-BoldMT", "TimesNewRomanPS-BoldMT", "Verdana-Bold",
                                        "Foo-Bar"};
  // Takes the place of the default installed-test, so the results below follow from the set above
  // alone.
  const auto has = [&](const std::string& n) { return installed.count(n) > 0; };
  struct Case {
    std::optional<std::string> pdf;
    const char* platform;
  };
  for (const Case& c : {
           // Not in the installed set, without an alias and in neither family list: the name comes
           // back from the last fallback, not from the first test.
           Case{"Helvetica", "Helvetica"},
           Case{"Arial,Bold", "Arial-BoldMT"},          // the alias table
           Case{"Verdana,Bold", "Verdana-Bold"},        // commas as hyphens, before the table
           Case{"Foo,Bar", "Foo-Bar"},
           Case{"Garamond,Italic", "TimesNewRomanPS-ItalicMT"},
           Case{"Garamond", "TimesNewRomanPSMT"},
           Case{"TimesNewRoman,Bold", "TimesNewRomanPS-BoldMT"},
           Case{"Times-Roman", "TimesNewRomanPSMT"},    // table entry not installed: serif fallback
           Case{"Consolas-BoldItalic", "Courier-BoldOblique"},
           Case{"CourierNew,Italic", "Courier-Oblique"},
           Case{"OpenSans-Semibold", "Helvetica-Bold"},
           Case{"OpenSans-Italic", "Helvetica-Oblique"},
           Case{"Arial,BoldItalic", "Helvetica-BoldOblique"},
           Case{"", "Helvetica"},
           Case{std::nullopt, "Helvetica"},
       }) {
    EXPECT_EQ(platform::text::platformFontName(c.pdf, has), c.platform) << c.pdf.value_or("(none)");
  }
}

TEST(FontNames, InstalledMeansTheFontLocatorFindsTheName) {
  // Debian's URW faces (fonts-urw-base35) are the build's own dependency.
  EXPECT_TRUE(platform::text::isInstalledFontName("NimbusSans-Bold"));
  // No face answers to this name, so the Helvetica result further down comes from the fallback,
  // which returns names without testing them.
  EXPECT_FALSE(platform::text::isInstalledFontName("Helvetica"));
  EXPECT_EQ(platform::text::platformFontName(std::string("NimbusSans-Bold")), "NimbusSans-Bold");
  // This can come from the alias table alone: the family fallback would turn "Symbol" into
  // Helvetica.
  EXPECT_EQ(platform::text::platformFontName(std::string("Symbol")), "StandardSymbolsPS");
  EXPECT_EQ(platform::text::platformFontName(std::string("Helvetica")), "Helvetica");
}

}  // namespace
