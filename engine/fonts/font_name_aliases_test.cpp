/*
 * Looks font names up in the alias map and checks that only an exact match, letter case and
 * trailing space included, yields an alias; the map itself is then checked as a whole.
 */
#include "engine/fonts/font_name_aliases.h"

#include <gtest/gtest.h>

namespace morvane::pdf::text {
namespace {

TEST(FontNameAliases, ExactCaseSensitiveAndFirstPairingWins) {
  struct Case {
    const char* name;
    const char* alias;  // null: not in the map
  } cases[] = {
      {"Arial,Bold", "Arial-BoldMT"},
      {"arial,bold", nullptr},
      {"Frutiger-Light", "Avenir-Light"},
      {"Times-Roman", "TimesNewRomanPSMT"},
      {"Courier New,Italic", "CourierNewPS-ItalicMT"},
      {"Tahoma-Bold", "Verdana Bold"},
      {"FranklinGothic-Demi", "HelveticaNeue-CondensedBold"},
      {"Arial ", nullptr},
      {"Helvetica", nullptr},
  };
  for (const Case& c : cases) {
    const char* alias = FindFontNameAlias(c.name);
    if (c.alias)
      EXPECT_STREQ(alias, c.alias) << c.name;
    else
      EXPECT_EQ(alias, nullptr) << c.name;
  }
  // Comparing addresses proves that repeated calls hand out the same map object and do not build a
  // new one.
  EXPECT_EQ(&GetFontNameAliases(), &GetFontNameAliases());
  EXPECT_EQ(GetFontNameAliases().size(), 89u);  // 90 pairs, one key listed twice
}

}  // namespace
}  // namespace morvane::pdf::text
