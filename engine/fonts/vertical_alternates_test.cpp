#include "engine/fonts/vertical_alternates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/fonts/testing/font_oracles.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/fonts/testing/sfnt_builder.h"
#include "tests/support/testing.h"

namespace morvane::fonts::parsers {
namespace {

std::uint32_t BigEndianAt(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

// The GSUB table of face 0 of a collection file.
std::string FirstFaceGsub(const std::string& collection) {
  const std::size_t directory = BigEndianAt(collection, 12, 4);
  const std::size_t tables = BigEndianAt(collection, directory + 4, 2);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = directory + 12 + 16 * i;
    if (collection.compare(record, 4, "GSUB") == 0)
      return collection.substr(BigEndianAt(collection, record + 8, 4), BigEndianAt(collection, record + 12, 4));
  }
  return {};
}

std::span<const std::uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// fonttools' reading of the same: the `vert` features of the DFLT script's
// default language system, their lookups applied in list order.
constexpr const char* kFontToolsVert = R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1], fontNumber=0, lazy=True)
gsub = font["GSUB"].table
order = {name: i for i, name in enumerate(font.getGlyphOrder())}
dflt = [s for s in gsub.ScriptList.ScriptRecord if s.ScriptTag == "DFLT"][0]
chosen = dflt.Script.DefaultLangSys.FeatureIndex
lookups = sorted({l for i in chosen for l in gsub.FeatureList.FeatureRecord[i].Feature.LookupListIndex
                  if gsub.FeatureList.FeatureRecord[i].FeatureTag == "vert"})
current = list(range(len(order)))
for index in lookups:
    lookup = gsub.LookupList.Lookup[index]
    mapping = {}
    for table in lookup.SubTable:
        if lookup.LookupType == 7:
            table = table.ExtSubTable
        for a, b in table.mapping.items():
            mapping.setdefault(order[a], order[b])
    current = [mapping.get(g, g) for g in current]
for g, alternate in enumerate(current):
    if alternate != g:
        print(g, alternate)
)";

TEST(VerticalAlternates, EqualFontToolsOnTheJapaneseCjkFace) {
  if (!pdf::text::testing::HaveFace(pdf::text::testing::kNotoSansCjkFile))
    GTEST_SKIP() << "fonts-noto-cjk missing";
  if (!testing::HaveFontTools()) GTEST_SKIP() << "python3-fonttools not installed";
  const std::string gsub = FirstFaceGsub(folivo::testing::ReadFile(pdf::text::testing::kNotoSansCjkFile));
  ASSERT_FALSE(gsub.empty());
  const auto ours = ReadVerticalAlternates(Span(gsub));
  const auto result = testing::RunFontToolsScript(
      kFontToolsVert, " " + folivo::testing::ShellQuote(pdf::text::testing::kNotoSansCjkFile));
  ASSERT_EQ(result.exit_code, 0) << result.out;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> theirs;
  for (const std::string& line : testing::Lines(result.out)) {
    const std::size_t space = line.find(' ');
    theirs.emplace_back(static_cast<std::uint16_t>(std::stoul(line.substr(0, space))),
                        static_cast<std::uint16_t>(std::stoul(line.substr(space + 1))));
  }
  EXPECT_GT(theirs.size(), 300u);
  EXPECT_EQ(ours, theirs);
  for (const auto& [glyph, alternate] : theirs) EXPECT_EQ(FindVerticalAlternate(ours, glyph), alternate);
  EXPECT_EQ(FindVerticalAlternate(ours, 0), 0);
}

// A GSUB of one `vert` feature under DFLT and one lookup of the given
// subtables (type 1, or extensions of them).
std::string OneLookupGsub(const std::vector<std::string>& subtables, bool extension) {
  testing::Bytes scripts;  // DFLT, default LangSys naming feature 0
  scripts.u16(1).raw("DFLT").u16(8).u16(4).u16(0).u16(0).u16(0xFFFF).u16(1).u16(0);
  testing::Bytes features;
  features.u16(1).raw("vert").u16(8).u16(0).u16(1).u16(0);
  testing::Bytes lookup;
  const std::uint32_t count = static_cast<std::uint32_t>(subtables.size());
  lookup.u16(extension ? 7 : 1).u16(0).u16(count);
  std::uint32_t at = 6 + 2 * count;
  std::string body;
  for (const std::string& subtable : subtables) {
    lookup.u16(at + static_cast<std::uint32_t>(body.size()));
    body += extension ? testing::Bytes().u16(1).u16(1).u32(8).data + subtable : subtable;
  }
  testing::Bytes lookups;
  lookups.u16(1).u16(4);
  const std::string lookup_list = lookups.data + lookup.data + body;
  testing::Bytes header;
  const std::uint32_t script_at = 10, feature_at = script_at + static_cast<std::uint32_t>(scripts.data.size());
  const std::uint32_t lookup_at = feature_at + static_cast<std::uint32_t>(features.data.size());
  header.u16(1).u16(0).u16(script_at).u16(feature_at).u16(lookup_at);
  return header.data + scripts.data + features.data + lookup_list;
}

TEST(VerticalAlternates, SubstitutionFormatsAndDamagedTables) {
  // Format 1: glyphs 5 and 9 (coverage format 1) move by 100; format 2:
  // glyphs 20 to 22 (coverage format 2) become 40, 41, 42; glyph 9 again,
  // covered by the first subtable already.
  const std::string delta = testing::Bytes().u16(1).u16(6).u16(100).u16(1).u16(2).u16(5).u16(9).data;
  const std::string list = testing::Bytes()
                               .u16(2).u16(14).u16(4).u16(40).u16(41).u16(42).u16(77)
                               .u16(2).u16(2).u16(20).u16(22).u16(0).u16(9).u16(9).u16(3)
                               .data;
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected = {
      {5, 105}, {9, 109}, {20, 40}, {21, 41}, {22, 42}};
  for (bool extension : {false, true}) {
    const std::string gsub = OneLookupGsub({delta, list}, extension);
    EXPECT_EQ(ReadVerticalAlternates(Span(gsub)), expected) << extension;
    // Cut anywhere, the table gives nothing, and never reads past its end.
    for (std::size_t cut = 0; cut < gsub.size(); ++cut)
      EXPECT_TRUE(ReadVerticalAlternates(Span(gsub.substr(0, cut))).empty()) << cut;
  }
  // A coverage of 65,536 glyphs in each of 65,535 ranges is given up on.
  testing::Bytes huge;
  huge.u16(1).u16(6).u16(1).u16(2).u16(0xFFFF);
  for (int r = 0; r < 0xFFFF; ++r) huge.u16(0).u16(0xFFFF).u16(0);
  EXPECT_TRUE(ReadVerticalAlternates(Span(OneLookupGsub({huge.data}, false))).empty());
}

}  // namespace
}  // namespace morvane::fonts::parsers
