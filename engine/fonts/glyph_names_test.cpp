#include "engine/fonts/glyph_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/fonts/testing/font_oracles.h"
#include "tests/support/testing.h"

namespace morvane::fonts {
namespace {

using pdf::text::GlyphNameToText;
using pdf::text::GlyphNameToUnicode;

TEST(GlyphNameLists, HaveTheirPublishedSizesAndAreSortedForBinarySearch) {
  EXPECT_EQ(StandardGlyphList().size(), 4200u);
  EXPECT_EQ(ZapfDingbatsGlyphList().size(), 201u);
  EXPECT_EQ(TexGlyphList().size(), 262u);
  for (auto list : {StandardGlyphList(), ZapfDingbatsGlyphList(), TexGlyphList()}) {
    for (std::size_t i = 1; i < list.size(); ++i)
      ASSERT_LT(std::strcmp(list[i - 1].name, list[i].name), 0) << list[i].name;
  }
}

// Every single-valued row of the installed source list is in the table
// with its value: the build generated it from that file.
TEST(GlyphNameLists, StandardListMatchesTheInstalledAglfnRows) {
  const std::filesystem::path source = "/usr/share/aglfn/glyphlist.txt";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "aglfn not installed";
  std::size_t rows = 0;
  for (const std::string& line : testing::Lines(folivo::testing::ReadFile(source))) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t semicolon = line.find(';');
    const std::string name = line.substr(0, semicolon);
    const std::string value = line.substr(semicolon + 1);
    if (value.find(' ') != std::string::npos) continue;  // several code points
    ++rows;
    const auto* record = FindInNameTable(StandardGlyphList().data(), name, 4200);
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->value, std::stoul(value, nullptr, 16)) << name;
  }
  EXPECT_EQ(rows, 4200u);
}

TEST(GlyphNameToUnicode, SearchesTheListsInOrderThenTheUniForms) {
  struct Case {
    const char* name;
    bool zapf;
    int expected;  // -1: no value
  } cases[] = {
      {"A", false, 0x41},
      {"AE", false, 0xC6},
      {"Euro", false, 0x20AC},
      {"fi", false, 0xFB01},
      {"dotlessi", false, 0x131},
      {"zukatakana", false, 0x30BA},
      {"a1", true, 0x2701},
      {"a1", false, -1},       // dingbat names only when asked
      {"a191", true, 0x27BE},  // the last of the dingbats
      {"space", true, 0x20},   // also in the dingbat list
      {"Dbar", false, 0x110},  // TeX supplement
      {"visiblespace", false, 0x2423},
      {"wreathproduct", false, 0x2240},
      {"Finv", false, 0x2132},
      {"angbracketleft", false, 0x27E8},  // first of its alternatives
      {"uni20AC", false, 0x20AC},
      {"uni20ac", false, 0x20AC},
      {"uniD800", false, 0xD800},  // no surrogate check on this form
      {"uD800", false, -1},
      {"u20AC", false, 0x20AC},
      {"uni20AC0", false, -1},
      {"uni20G0", false, -1},
      {"u1F600", false, -1},
      {"A.sc", false, -1},
      {"", false, -1},
      {"ct", false, -1},  // TeX names of several code points are left out
  };
  for (const Case& c : cases) {
    const auto value = GlyphNameToUnicode(c.name, c.zapf);
    if (c.expected < 0)
      EXPECT_FALSE(value.has_value()) << c.name;
    else
      EXPECT_EQ(value, std::optional<std::uint16_t>(c.expected)) << c.name;
  }
}

// Suffixes, ligature names and the longer "uni" and "u" forms, as the
// glyph-list rules read them for text.
TEST(GlyphNameToText, ReadsSuffixesLigaturesAndLongForms) {
  const struct {
    const char* name;
    bool zapf;
    std::u32string expected;
  } cases[] = {
      {"A", false, U"A"},
      {"one.os", false, U"1"},
      {"seven.oldstyle", false, U"7"},
      {"a.sc", false, U"a"},
      {"a.sc.alt", false, U"a"},  // everything after the first period goes
      {"f_f_i", false, U"ffi"},
      {"f_f_i.liga", false, U"ffi"},
      {"T_h", false, U"Th"},
      {"uni20AC", false, U"\u20AC"},
      {"uni006600660069", false, U"ffi"},
      {"uni0066006", false, U""},    // not whole groups of four
      {"uniD800", false, U""},       // surrogates stand for nothing
      {"uni0041D800", false, U""},
      {"u1F600", false, U"\U0001F600"},
      {"u10FFFF", false, U"\U0010FFFF"},
      {"u110000", false, U""},
      {"u1234567", false, U""},
      {"uni0041_B.alt", false, U"AB"},
      {"f_nosuchglyph_i", false, U"fi"},  // components without a value add nothing
      {".notdef", false, U""},
      {"nosuchglyph", false, U""},
      {"", false, U""},
      {"a1", true, U"\u2701"},
      {"a1.alt", true, U"\u2701"},
      {"a1", false, U""},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphNameToText(c.name, c.zapf), c.expected) << c.name;
}

TEST(GlyphNameToUnicode, StandardListWinsOverTheTexSupplement) {
  // Names in both lists take the standard list's value.
  std::size_t shared = 0;
  for (const GlyphNameRecord& tex : TexGlyphList()) {
    if (const auto* standard = FindInNameTable(StandardGlyphList().data(), tex.name, 4200)) {
      ++shared;
      EXPECT_EQ(GlyphNameToUnicode(tex.name, false), standard->value) << tex.name;
    }
  }
  EXPECT_GT(shared, 0u);
}

TEST(FindInNameTable, NullTableAndMissingNames) {
  EXPECT_EQ(FindInNameTable(nullptr, "A", 10), nullptr);
  EXPECT_EQ(FindInNameTable(StandardGlyphList().data(), "nosuchglyph", 4200), nullptr);
  EXPECT_EQ(FindInNameTable(StandardGlyphList().data(), "A", 0), nullptr);
}

}  // namespace
}  // namespace morvane::fonts
