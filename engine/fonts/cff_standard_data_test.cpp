/*
 * Checks the predefined CFF tables in three ways: hand-picked values, properties that must hold
 * across a whole table, and comparison with independent copies from fontTools and Ghostscript.
 * String ids are turned into names through StandardString before the outside comparisons, so a
 * failure there may lie in the id table or in the string table. The comparisons with outside
 * copies skip themselves when the tool or resource is not found, leaving only the first two kinds
 * of check.
 */
#include "engine/fonts/cff_standard_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/testing/font_oracles.h"

namespace morvane::fonts::parsers {
namespace {

// Every id must be below 391: StandardString gives null from there on, and a std::string cannot be
// built from null.
std::vector<std::string> SidNames(std::span<const std::uint16_t> sids) {
  std::vector<std::string> names;
  for (std::uint16_t sid : sids) names.push_back(StandardString(sid));
  return names;
}

TEST(CffStandardData, StringsAndLookUp) {
  EXPECT_STREQ(StandardString(0), ".notdef");
  EXPECT_STREQ(StandardString(228), "zcaron");
  EXPECT_STREQ(StandardString(229), "exclamsmall");
  EXPECT_STREQ(StandardString(390), "Semibold");
  EXPECT_EQ(StandardString(391), nullptr);
  // The round trip also proves the names distinct, since a name held by two ids could return only
  // one of them.
  for (std::uint32_t sid = 0; sid < kStandardStringCount; ++sid)
    EXPECT_EQ(FindStandardString(StandardString(sid)), sid);
  EXPECT_FALSE(FindStandardString("Euro").has_value());
}

TEST(CffStandardData, EncodingsAndCharsets) {
  EXPECT_EQ(StandardEncodingSid(32), 1);    // space
  EXPECT_EQ(StandardEncodingSid(126), 95);  // asciitilde
  EXPECT_EQ(StandardEncodingSid(127), 0);
  EXPECT_EQ(StandardEncodingSid(194), 125);  // acute
  EXPECT_EQ(StandardEncodingSid(251), 149);  // germandbls
  // The Standard Encoding places exactly the standard strings 1 to 149.
  std::vector<int> seen(150, 0);
  for (int code = 0; code < 256; ++code) {
    const auto sid = StandardEncodingSid(static_cast<std::uint8_t>(code));
    // Stops the test before an id of 150 or more could index past the end of seen.
    ASSERT_LT(sid, 150);
    ++seen[sid];
  }
  // Starts at 1 because id 0 gathers every unassigned code: 256 codes less 149 assigned leaves
  // 107.
  for (int sid = 1; sid < 150; ++sid) EXPECT_EQ(seen[sid], 1) << sid;
  EXPECT_EQ(ExpertEncodingSid(33), 229);  // exclamsmall
  EXPECT_EQ(ExpertEncodingSid(255), 378);  // Ydieresissmall
  EXPECT_EQ(ExpertCharsetSids().size(), 166u);
  EXPECT_EQ(ExpertSubsetCharsetSids().size(), 87u);
}

// The strings and predefined charsets as python3-fonttools' cffLib holds
// them, and its Standard Encoding.
TEST(CffStandardData, EqualFontTools) {
  if (!testing::HaveFontTools()) GTEST_SKIP() << "python3-fonttools not installed";
  const auto result = testing::RunFontToolsScript(R"(
from fontTools import cffLib
from fontTools.encodings.StandardEncoding import StandardEncoding
for title, names in (("strings", cffLib.cffStandardStrings),
                     ("isoadobe", cffLib.cffISOAdobeStrings),
                     ("expert", cffLib.cffIExpertStrings),
                     ("expertsubset", cffLib.cffExpertSubsetStrings),
                     ("standardencoding", StandardEncoding)):
    print(title + " " + " ".join(names))
)");
  ASSERT_EQ(result.exit_code, 0);
  const auto lines = testing::Lines(result.out);
  ASSERT_EQ(lines.size(), 5u);
  // Splits at whitespace and drops the leading title, so "isoadobe .notdef space" gives ".notdef"
  // and "space". The line must hold at least the title, as erasing from an empty vector is
  // undefined.
  auto words = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    out.erase(out.begin());
    return out;
  };
  std::vector<std::string> strings;
  for (std::uint32_t sid = 0; sid < kStandardStringCount; ++sid)
    strings.push_back(StandardString(sid));
  EXPECT_EQ(words(lines[0]), strings);
  EXPECT_EQ(words(lines[1]),
            std::vector<std::string>(strings.begin(), strings.begin() + kIsoAdobeCharsetCount));
  EXPECT_EQ(words(lines[2]), SidNames(ExpertCharsetSids()));
  EXPECT_EQ(words(lines[3]), SidNames(ExpertSubsetCharsetSids()));
  std::vector<std::string> standard;
  // Covers unassigned codes too, which must come out as ".notdef" on both sides.
  for (int code = 0; code < 256; ++code)
    standard.push_back(StandardString(StandardEncodingSid(static_cast<std::uint8_t>(code))));
  EXPECT_EQ(words(lines[4]), standard);
}

// The Expert Encoding as Ghostscript's resource writes it.
TEST(CffStandardData, ExpertEncodingEqualsGhostscript) {
  const auto path = testing::GhostscriptResource("Encoding/ExpertEncoding");
  if (!path) GTEST_SKIP() << "ghostscript not installed";
  const auto names =
      testing::PostScriptEncodingNames(folivo::testing::ReadFile(*path), "/ExpertEncoding");
  ASSERT_EQ(names.size(), 256u);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(names[code], StandardString(ExpertEncodingSid(static_cast<std::uint8_t>(code))))
        << code;
}

}  // namespace
}  // namespace morvane::fonts::parsers
