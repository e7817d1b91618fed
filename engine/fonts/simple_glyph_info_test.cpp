/*
 * Checks how a simple font's dictionary becomes tables indexed by single-byte character code:
 * glyph ids, Unicode values and widths. The dictionary tests write the entries as PDF syntax,
 * parse them through the fixture, hand the result to the function under test and look at chosen
 * codes. A stub program supplies nothing but an optional built-in encoding, so the expected glyph
 * ids are positions in the name array passed beside it. Several tests reuse one output table
 * across calls, so the order of calls matters wherever an entry is expected to stay unchanged.
 */
#include "engine/fonts/simple_glyph_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::text {
namespace {

// A program with glyph names and, optionally, a built-in encoding that puts
// "b" at code 65.
class NamedFont final : public fonts::Font {
 public:
  explicit NamedFont(bool has_encoding) : Font(GetMorvaneContext(), nullptr), has_encoding_(has_encoding) {}
  bool HasOutlines() const override { return true; }
  Rectangle GetFontBBox() const override { return {}; }
  std::uint64_t GetGlyphCount() const override { return 0; }
  Matrix GetFontMatrix() const override { return {}; }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByName; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override {
    if (!has_encoding_) return nullptr;
    // The table comes from the current thread's heap and is not freed here. Code 32 stays
    // ".notdef" and 65 is "b", both unlike StandardEncoding, so a result shows which of the two
    // encodings was read.
    auto** table = fonts::CurrentThreadHeap().allocate_array<const char*>(256);
    std::fill(table, table + 256, ".notdef");
    table[65] = "b";
    return table;
  }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix&, bool) const override {
    return nullptr;
  }

 private:
  bool has_encoding_;
};

// Glyphs: 0 "space", 1 ".notdef", 2 "a", 3 "b", 4 "A", 5 "a" again, 6 none.
const char* const kNames[] = {"space", ".notdef", "a", "b", "A", "a", nullptr};
// Counts the trailing null too, so a lookup over the names has to accept a null entry.
constexpr std::uint64_t kNameCount = 7;

class SimpleGlyphInfoTest : public ::testing::Test {
 protected:
  // Wraps the entries in a one-object store and returns object 1. The store is kept until the test
  // ends, so a dictionary used within the test does not outlive it.
  store::Dictionary Font(const std::string& entries) {
    stores_.push_back(std::make_unique<store::testing::SyntaxStore>(
        std::map<std::int32_t, std::string>{{1, "<< /Type /Font " + entries + " >>"}}));
    return stores_.back()->Dict(1);
  }

  mvk::transient_heap_scope scope_;
  std::vector<std::unique_ptr<store::testing::SyntaxStore>> stores_;
};

TEST_F(SimpleGlyphInfoTest, EncodingsByName) {
  NamedFont with_encoding(true);
  CodeGlyphs glyphs{};
  // A StandardEncoding name means the program's own encoding.
  EXPECT_TRUE(BuildGlyphIdsByNames(Font("/Encoding /StandardEncoding"), kNames, kNameCount,
                                   &with_encoding, false, glyphs));
  EXPECT_EQ(glyphs[65], 3u);  // "b" by the built-in encoding
  EXPECT_EQ(glyphs[32], 1u);  // ".notdef"
  // WinAnsiEncoding: code 97 "a", the last of the duplicate names wins.
  EXPECT_TRUE(BuildGlyphIdsByNames(Font("/Encoding /WinAnsiEncoding"), kNames, kNameCount,
                                   &with_encoding, false, glyphs));
  EXPECT_EQ(glyphs[97], 5u);
  EXPECT_EQ(glyphs[65], 4u);
  // Glyph 0 is a real match here, "space" at index 0; a missing name shows as 1, the index of
  // ".notdef".
  EXPECT_EQ(glyphs[32], 0u);
  EXPECT_EQ(glyphs[98], 3u);
  EXPECT_EQ(glyphs[99], 1u);  // "c" missing: the .notdef glyph
  EXPECT_EQ(glyphs[0], 1u);   // no name
  // No Encoding and no program: nonsymbolic fonts read StandardEncoding,
  // symbolic ones are corrupt.
  EXPECT_TRUE(BuildGlyphIdsByNames(Font(""), kNames, kNameCount, nullptr, false, glyphs));
  EXPECT_EQ(glyphs[97], 5u);
  EXPECT_EQ(glyphs[39], 1u);  // quoteright
  EXPECT_THROW(BuildGlyphIdsByNames(Font(""), kNames, kNameCount, nullptr, true, glyphs),
               mvk::corrupt_data);
  // A program without a built-in encoding: every code gets the fallback.
  NamedFont no_encoding(false);
  EXPECT_TRUE(BuildGlyphIdsByNames(Font(""), kNames, kNameCount, &no_encoding, true, glyphs));
  // StandardEncoding would give 5 for "a" at code 97, so 1 shows that it does not stand in when a
  // program is present but has no encoding.
  EXPECT_EQ(glyphs[97], 1u);
  // Fallback 0 when the font has no .notdef.
  const char* const no_notdef[] = {"x", "a"};
  EXPECT_TRUE(BuildGlyphIdsByNames(Font("/Encoding /MacRomanEncoding"), no_notdef, 2, nullptr,
                                   false, glyphs));
  EXPECT_EQ(glyphs[97], 1u);
  // "b" is missing, and the fallback 0 is also the index of "x": without a .notdef the two cases
  // look the same in the table.
  EXPECT_EQ(glyphs[98], 0u);
  // A number is neither an encoding name nor a dictionary.
  EXPECT_THROW(BuildGlyphIdsByNames(Font("/Encoding 5"), kNames, kNameCount, nullptr, false, glyphs),
               mvk::corrupt_data);
}

TEST_F(SimpleGlyphInfoTest, EncodingDictionaries) {
  NamedFont with_encoding(true);
  CodeGlyphs glyphs{};
  // BaseEncoding StandardEncoding inside a dictionary is the table itself.
  EXPECT_FALSE(BuildGlyphIdsByNames(
      Font("/Encoding << /BaseEncoding /StandardEncoding >>"), kNames, kNameCount, &with_encoding,
      false, glyphs));  // the table names glyphs the font lacks
  // "A" from StandardEncoding; the program's own encoding would give 3. The table is filled in
  // even though the call returned false.
  EXPECT_EQ(glyphs[65], 4u);
  // Differences [32 /space /a 300 /b]: 32 space, 33 a, b ignored.
  EXPECT_TRUE(BuildGlyphIdsByNames(
      Font("/Encoding << /Differences [32 /space /a 300 /b] >>"), kNames, kNameCount,
      &with_encoding, false, glyphs));
  EXPECT_EQ(glyphs[32], 0u);
  // A number sets the current code and each name then takes the next one: 32 is space, 33 is "a".
  // The duplicate resolves to its last index, 5.
  EXPECT_EQ(glyphs[33], 5u);
  EXPECT_EQ(glyphs[65], 3u);  // the program's encoding underneath
  // Without a program a symbolic font starts empty, a nonsymbolic one from
  // StandardEncoding.
  EXPECT_TRUE(BuildGlyphIdsByNames(Font("/Encoding << /Differences [65 /a] >>"), kNames, kNameCount,
                                   nullptr, true, glyphs));
  EXPECT_EQ(glyphs[65], 5u);
  // "B" is not in the font, so code 66 would be 1 under StandardEncoding as well. The true result
  // above is what shows an empty start, since a full StandardEncoding base returns false.
  EXPECT_EQ(glyphs[66], 1u);
  EXPECT_FALSE(BuildGlyphIdsByNames(Font("/Encoding << /Differences [65 /nosuch] >>"), kNames,
                                    kNameCount, nullptr, true, glyphs));
  // In turn: an unknown base name, a base that is not a name, a string among the differences, a
  // fractional code, and differences that are not an array.
  for (const char* bad : {"/Encoding << /BaseEncoding /Symbol >>",
                          "/Encoding << /BaseEncoding 3 >>",
                          "/Encoding << /Differences [32 (space)] >>",
                          "/Encoding << /Differences [32.5 /space] >>",
                          "/Encoding << /Differences 7 >>"}) {
    EXPECT_THROW(BuildGlyphIdsByNames(Font(bad), kNames, kNameCount, nullptr, false, glyphs),
                 mvk::corrupt_data)
        << bad;
  }
}

TEST_F(SimpleGlyphInfoTest, DifferencesByNames) {
  CodeGlyphs glyphs{};
  // 9 is past the last index of the name array, so an entry still holding it was not written.
  glyphs.fill(9);
  ApplyDifferencesByNames(Font("/Encoding << /Differences [10 /a /zzz 255 /A /b] >>"), kNameCount,
                          glyphs, kNames);
  // The opposite of BuildGlyphIdsByNames, which gives the last duplicate, 5.
  EXPECT_EQ(glyphs[10], 2u);  // the first glyph named "a"
  EXPECT_EQ(glyphs[11], 9u);  // not in the font: unchanged
  // /A takes 255, and /b would fall on 256, past the table, so it is dropped without an error.
  EXPECT_EQ(glyphs[255], 4u);
  // An Encoding that is a plain name has no Differences, so nothing is applied.
  ApplyDifferencesByNames(Font("/Encoding /WinAnsiEncoding"), kNameCount, glyphs, kNames);
  EXPECT_EQ(glyphs[12], 9u);
}

TEST_F(SimpleGlyphInfoTest, UnicodeFromEncodingAndExpressibility) {
  CodeGlyphs unicode{};
  BuildUnicodeFromEncoding(Font("/Encoding /WinAnsiEncoding"), unicode);
  EXPECT_EQ(unicode[128], 0x20ACu);
  unicode.fill(7);
  BuildUnicodeFromEncoding(
      Font("/Encoding << /BaseEncoding /MacRomanEncoding /Differences [65 /Euro /uni0416 /nonsense] >>"),
      unicode);
  EXPECT_EQ(unicode[65], 0x20ACu);
  EXPECT_EQ(unicode[66], 0x416u);
  EXPECT_EQ(unicode[67], 0x43u);  // MacRoman's, unchanged by a name that does not convert
  // PDF's MacRomanEncoding has the currency sign at 0xDB, where later Mac OS Roman has the euro.
  EXPECT_EQ(unicode[0xDB], 0xA4u);
  unicode.fill(7);
  BuildUnicodeFromEncoding(Font(""), unicode);
  // Without an Encoding the table is left as the caller filled it.
  EXPECT_EQ(unicode[65], 7u);
  // StandardEncoding is refused here, although BuildGlyphIdsByNames accepts the same entry.
  EXPECT_THROW(BuildUnicodeFromEncoding(Font("/Encoding /StandardEncoding"), unicode),
               mvk::corrupt_data);
  EXPECT_THROW(
      BuildUnicodeFromEncoding(Font("/Encoding << /BaseEncoding /PDFDocEncoding >>"), unicode),
      mvk::corrupt_data);

  // An empty Encoding dictionary counts as expressible, but an absent Encoding does not. The
  // unknown name at code 400 does no harm because that code is out of range; the same name at code
  // 2 makes the answer false.
  struct Case {
    const char* entries;
    bool expressible;
  } cases[] = {
      {"/Encoding /MacExpertEncoding", true},
      {"/Encoding /StandardEncoding", false},
      {"", false},
      {"/Encoding << >>", true},
      {"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /a /uni20AC 400 /nonsense] >>",
       true},
      {"/Encoding << /Differences [1 /a /nonsense] >>", false},
      {"/Encoding << /Differences [1 /a1] >>", false},  // dingbat names do not count
      {"/Encoding << /BaseEncoding /StandardEncoding >>", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsEncodingExpressibleInUnicode(Font(c.entries)), c.expressible) << c.entries;
  EXPECT_THROW(IsEncodingExpressibleInUnicode(Font("/Encoding << /Differences [1 (a)] >>")),
               mvk::corrupt_data);
}

TEST_F(SimpleGlyphInfoTest, Widths) {
  CodeWidths widths{};
  // The ten widths cover codes 32 to 41, fewer than LastChar promises, and that is accepted. Codes
  // 42 to 126, like those below FirstChar, get the missing width 0.5, which is used as given and
  // not multiplied by the scale.
  ReadWidths(widths,
             Font("/FirstChar 32 /LastChar 126 /Widths [250 333.9 400 500 500 833 778 180 333 333]"),
             0.5, 0.001);
  EXPECT_EQ(widths[31], 0.5);
  EXPECT_EQ(widths[32], 0.25);
  EXPECT_DOUBLE_EQ(widths[33], 0.3339);  // as written, not floored
  EXPECT_DOUBLE_EQ(widths[41], 0.333);
  EXPECT_EQ(widths[42], 0.5);
  EXPECT_EQ(widths[126], 0.5);
  ReadWidths(widths, Font("/FirstChar 0 /LastChar 1 /Widths [1.5 2]"), 0, 2);
  // 1.5 times the scale 2.
  EXPECT_EQ(widths[0], 3);  // another scale
  // A short array is accepted, but an empty one is not. The others have codes outside 0 to 255, a
  // reversed range, a missing key or an element that is not a number.
  for (const char* bad : {"/FirstChar 300 /LastChar 301 /Widths [1 2]",
                          "/FirstChar -1 /LastChar 1 /Widths [1 2]",
                          "/FirstChar 5 /LastChar 4 /Widths [1]",
                          "/FirstChar 5 /LastChar 9 /Widths []",
                          "/FirstChar 250 /LastChar 256 /Widths [1 2 3 4 5 6 7]",
                          "/LastChar 9 /Widths [1]",
                          "/FirstChar 1 /LastChar 9",
                          "/FirstChar 1 /LastChar 2 /Widths [1 /a]"}) {
    EXPECT_THROW(ReadWidths(widths, Font(bad), 0, 0.001), mvk::corrupt_data) << bad;
  }
}

TEST_F(SimpleGlyphInfoTest, NextGlyphReadsOneByte) {
  SimpleGlyphInfo info;
  info.glyphs[32] = 3;
  info.widths[32] = 0.25;
  info.glyphs[65] = 7;
  const std::uint8_t text[] = {65, 32};
  const std::uint8_t* cursor = text;
  // The call moves the cursor on by one byte, so the next call reads code 32.
  auto glyph = info.NextGlyph(cursor, text + 2);
  EXPECT_EQ(glyph.glyph, 7u);
  EXPECT_FALSE(glyph.is_space);
  glyph = info.NextGlyph(cursor, text + 2);
  EXPECT_EQ(glyph.glyph, 3u);
  EXPECT_EQ(glyph.width, 0.25);
  // Code 32 is reported as a space although its glyph id is 3.
  EXPECT_TRUE(glyph.is_space);
  EXPECT_EQ(cursor, text + 2);
  EXPECT_EQ(info.GetWritingMode(), 0);
  EXPECT_EQ(info.GetWidth(32), 0.25);
  // A code past the single-byte range has width 0.
  EXPECT_EQ(info.GetWidth(300), 0);
  EXPECT_EQ(info.GetMemoryCost(), sizeof(SimpleGlyphInfo));
}

}  // namespace
}  // namespace morvane::pdf::text
