#include "engine/fonts/to_unicode_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/fonts/testing/cmap_support.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::text {
namespace {

using fonts::testing::Decoded;
using fonts::testing::DecodeAll;

std::string CMapStreamObject(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

class ToUnicodeTest : public ::testing::Test {
 protected:
  // Object 1 is the font; the others as given.
  store::Dictionary Font(const std::string& entries,
                         std::map<std::int32_t, std::string> others = {}) {
    others[1] = "<< /Type /Font " + entries + " >>";
    stores_.push_back(store::testing::OpenStore(others));
    return stores_.back()->GetObject({1, 0}).AsDictionary();
  }
  std::shared_ptr<const CharCodeMap> MapOf(const std::string& entries,
                                           std::map<std::int32_t, std::string> others = {}) {
    return CreateToUnicodeMap(GetMorvaneContext(), Font(entries, std::move(others)));
  }
  static std::uint32_t One(const CharCodeMap& map, std::uint8_t code) {
    return DecodeAll(map, std::string(1, static_cast<char>(code))).front().values.front();
  }

  mvk::transient_heap_scope scope_;
  std::vector<std::unique_ptr<store::Store>> stores_;
};

TEST_F(ToUnicodeTest, SimpleFontsByEncoding) {
  struct Case {
    const char* entries;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> codes;
  };
  const Case cases[] = {
      {"/Subtype /TrueType /Encoding << /Differences [65 /B /notaglyphname] >>",
       {{65, 0x42}, {66, 0}, {67, 0x43}}},
      // Differences names with a value set the code for every kind of font.
      {"/Subtype /Type1 /Encoding << /Differences [65 /B /notaglyphname] >>",
       {{65, 0x42}, {66, 0}}},
      {"/Subtype /TrueType /Encoding << /Differences [250 /a /b /c /d /e /f /g] >>",
       {{250, 'a'}, {255, 'f'}, {249, 0xF9}}},
      {"/Subtype /TrueType /Encoding /WinAnsiEncoding", {{0x80, 0x20AC}, {0x41, 0x41}}},
      {"/Subtype /Type1 /Encoding << /BaseEncoding /MacRomanEncoding >>", {{0x80, 0xC4}}},
      {"/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a1] >>",
       {{65, 0x2701}}},
  };
  for (const Case& c : cases) {
    auto map = MapOf(c.entries);
    ASSERT_TRUE(map) << c.entries;
    EXPECT_EQ(map->GetMapFlag(), 1);
    for (const auto& [code, value] : c.codes) EXPECT_EQ(One(*map, code), value) << c.entries;
  }
  EXPECT_FALSE(MapOf("/Subtype /Type1 /Encoding /StandardEncoding"));
  EXPECT_FALSE(MapOf("/Subtype /Type1"));
  EXPECT_FALSE(MapOf("/Subtype /Type1 /Encoding << /BaseEncoding /StandardEncoding >>"));
  EXPECT_THROW(MapOf("/Subtype /Type1 /Encoding << /Differences [65 (B)] >>"), mvk::corrupt_data);
}

// Differences and built-in encodings name glyphs with suffixes and
// ligatures: their text is the part before the period, each component of a
// ligature name in turn.
TEST_F(ToUnicodeTest, GlyphNamesWithSuffixesAndLigatures) {
  auto map = MapOf(
      "/Subtype /Type1 /Encoding << /Differences [49 /one.os /seven.oldstyle /a.sc /f_f_i "
      "/u1F600 /uniD800 /A] >>");
  ASSERT_TRUE(map);
  EXPECT_EQ(DecodeAll(*map, "1234567"),
            (std::vector<Decoded>{{{'1'}, 1},
                                  {{'7'}, 1},
                                  {{'a'}, 1},
                                  {{'f', 'f', 'i'}, 1, true},
                                  {{0x1F600}, 1, true},
                                  {{0}, 1},
                                  {{'A'}, 1}}));
  EXPECT_EQ(*map->ReverseLookup('7').begin, '2');

  const char* names[256] = {};
  names[0x31] = "one.lf";
  names[0x66] = "f_l";
  names[0x67] = "uni00660069";
  SimpleToUnicodeCharCodeMap built_in(GetMorvaneContext(), names, false);
  EXPECT_EQ(DecodeAll(built_in, "1fgA"), (std::vector<Decoded>{{{'1'}, 1},
                                                                 {{'f', 'l'}, 1, true},
                                                                 {{'f', 'i'}, 1, true},
                                                                 {{0}, 1}}));
}

// Names that map nowhere: a name that numbers its code ("a" and decimal
// digits, or the digits alone) keeps the code's base character in any simple
// font; a Type 3 font's printable ASCII codes keep theirs whatever the name;
// every other such code has no text.
TEST_F(ToUnicodeTest, NamesThatMapNowhere) {
  struct Case {
    const char* font;
    std::uint8_t code;
    const char* name;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"/Subtype /Type3", 73, "a73", 'I'},
      {"/Subtype /Type3", 224, "a224", 0xE0},
      {"/Subtype /Type3", 48, "048", '0'},
      {"/Subtype /Type3", 0x96, "a150", 0x2013},  // through the base encoding
      {"/Subtype /Type3", 65, "C41", 'A'},
      {"/Subtype /Type3", 45, "B9", '-'},
      {"/Subtype /Type3", 98, "CR", 'b'},
      {"/Subtype /Type3", 73, "a74", 'I'},
      {"/Subtype /Type3", 126, "g3", '~'},
      {"/Subtype /Type3", 151, "C97", 0},
      {"/Subtype /Type3", 200, "a65", 0},
      {"/Subtype /Type3", 31, "foo", 0},
      {"/Subtype /Type3", 127, "foo", 0},
      {"/Subtype /Type3", 16, "a16", 0},  // the base encoding has nothing there
      {"/Subtype /Type3 /Encoding << /BaseEncoding /MacRomanEncoding", 0x80, "a128", 0xC4},
      {"/Subtype /Type3", 66, "uni0043", 'C'},
      {"/Subtype /Type1 /BaseFont /Helvetica", 68, "a68", 'D'},
      {"/Subtype /Type1 /BaseFont /Helvetica", 224, "a224", 0xE0},
      {"/Subtype /TrueType", 68, "068", 'D'},
      {"/Subtype /Type1 /BaseFont /Helvetica", 65, "C41", 0},
      {"/Subtype /Type1 /BaseFont /Helvetica", 72, "g72", 0},
      {"/Subtype /Type1 /BaseFont /Helvetica", 66, "a65", 0},
      {"/Subtype /Type1 /BaseFont /Helvetica", 65, "a0000065", 0},
      {"/Subtype /Type1 /BaseFont /Helvetica", 65, "a", 'a'},
      // ZapfDingbats reads its own names first.
      {"/Subtype /Type1 /BaseFont /ZapfDingbats", 52, "a20", 0x2714},
  };
  for (const Case& c : cases) {
    std::string font = c.font;
    const bool own_encoding = font.find("/Encoding") != std::string::npos;
    if (!own_encoding) font += " /Encoding <<";
    font += " /Differences [" + std::to_string(c.code) + " /" + c.name + "] >>";
    auto map = MapOf(font);
    ASSERT_TRUE(map) << font;
    EXPECT_EQ(One(*map, c.code), c.value) << font;
  }
}

// Text in the built-in ZapfDingbats reads its encoding's names by the
// ZapfDingbats list; Symbol's names are standard ones.
TEST_F(ToUnicodeTest, BuiltInDingbatsAndSymbolText) {
  if (!testing::HaveFace(testing::kNimbusSansFace)) GTEST_SKIP() << "fonts-urw-base35 missing";
  testing::FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
                         {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}});
  const std::shared_ptr<PDFFont> dingbats = file.Font(2);
  ASSERT_EQ(dingbats->program_source(), ProgramSource::kBuiltIn);
  auto map = BuildToUnicodeMap(GetMorvaneContext(), file.Dict(2), dingbats.get());
  EXPECT_EQ(DecodeAll(*map, "!4l\xa1"),
            (std::vector<Decoded>{{{0x2701}, 1}, {{0x2714}, 1}, {{0x25CF}, 1}, {{0x2761}, 1}}));
  EXPECT_EQ(*map->ReverseLookup(0x2714).begin, '4');
  const std::shared_ptr<PDFFont> symbol = file.Font(3);
  map = BuildToUnicodeMap(GetMorvaneContext(), file.Dict(3), symbol.get());
  EXPECT_EQ(DecodeAll(*map, "aD"), (std::vector<Decoded>{{{0x3B1}, 1}, {{0x2206}, 1}}));
}

TEST_F(ToUnicodeTest, IdentityMapAndSpace) {
  SimpleToUnicodeCharCodeMap identity(GetMorvaneContext(), std::uint8_t{0});
  EXPECT_EQ(One(identity, 0x41), 0x41u);
  EXPECT_EQ(One(identity, 0xE9), 0xE9u);
  EXPECT_EQ(identity.GetMapFlag(), 0);
  const std::uint8_t space = 32;
  const std::uint8_t* cursor = &space;
  bool is_space = false;
  identity.Map(cursor, cursor + 1, &is_space);
  EXPECT_TRUE(is_space);
}

TEST_F(ToUnicodeTest, ReversePrefersExplicitCodesAndMissesAreEmpty) {
  std::uint16_t base[256] = {};
  base[65] = 0x41;
  base[97] = 0x41;
  const store::Dictionary none = Font("/Differences []");
  const store::Dictionary redo = Font("/Differences [97 /A]");
  SimpleToUnicodeCharCodeMap plain(GetMorvaneContext(), base, false, none.GetArray("Differences"),
                                   GlyphNameReading::kPlain);
  SimpleToUnicodeCharCodeMap preferred(GetMorvaneContext(), base, false,
                                       redo.GetArray("Differences"), GlyphNameReading::kPlain);
  EXPECT_EQ(*plain.ReverseLookup(0x41).begin, 65);
  EXPECT_EQ(*preferred.ReverseLookup(0x41).begin, 97);
  EXPECT_TRUE(plain.ReverseLookup(0x42).empty());
  EXPECT_TRUE(plain.ReverseLookup(0x10041).empty());

  // Concurrent first look-ups build the reverse map once and agree.
  SimpleToUnicodeCharCodeMap shared(GetMorvaneContext(), std::uint8_t{0});
  std::vector<std::thread> threads;
  std::vector<int> found(4, -1);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { found[t] = *shared.ReverseLookup(0x61).begin; });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(found, std::vector<int>(4, 0x61));
}

TEST_F(ToUnicodeTest, Type0Chains) {
  const std::string japan =
      "/Subtype /Type0 /DescendantFonts [2 0 R] /Encoding ";
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Japan1) /Supplement 2 >> >>";
  auto identity_h = MapOf(japan + "/Identity-H", {{2, descendant}});
  ASSERT_TRUE(identity_h);
  EXPECT_EQ(DecodeAll(*identity_h, std::string("\x02\x79\x00\x22", 4)),
            (std::vector<Decoded>{{{0x3000}, 2}, {{0x41}, 2}}));
  const auto code = identity_h->ReverseLookup(0x41);
  EXPECT_EQ(DecodeAll(*identity_h, std::string(code.begin, code.end)).front().values,
            std::vector<std::uint32_t>{0x41});
  EXPECT_TRUE(identity_h->ReverseLookup(0xE000).empty());

  auto rksj = MapOf(japan + "/90ms-RKSJ-H", {{2, descendant}});
  EXPECT_EQ(DecodeAll(*rksj, "\x81\x40").front().values, std::vector<std::uint32_t>{0x3000});
  // The reverse chain goes through the last CID that shows U+3000, which
  // this encoding does not reach: an empty answer, not an error.
  EXPECT_TRUE(rksj->ReverseLookup(0x3000).empty());

  const std::string embedded =
      "1 begincodespacerange <00> <ff> endcodespacerange "
      "2 begincidchar <41> 34 <42> 70000 endcidchar";
  auto chain = MapOf(japan + "3 0 R", {{2, descendant}, {3, CMapStreamObject(embedded)}});
  EXPECT_EQ(DecodeAll(*chain, "A").front().values, std::vector<std::uint32_t>{0x41});
  EXPECT_THROW(DecodeAll(*chain, "B"), mvk::corrupt_data);

  EXPECT_THROW(MapOf("/Subtype /Type0 /DescendantFonts [2 0 R]", {{2, descendant}}),
               mvk::corrupt_data);
  EXPECT_THROW(MapOf(japan + "5", {{2, descendant}}), mvk::corrupt_data);
}

// Without a UCS-2 CMap for the collection each code is its own value, as
// wide as the encoding reads it: a one-byte identity split every two-byte
// code of a non-embedded Identity-H font and its text was lost.
TEST_F(ToUnicodeTest, Type0CodesOfOtherCollectionsStandForThemselves) {
  const std::string type0 = "/Subtype /Type0 /DescendantFonts [2 0 R] /Encoding ";
  const std::string identity =
      "<< /Type /Font /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>";
  auto plain = MapOf(type0 + "/Identity-H", {{2, identity}});
  EXPECT_EQ(DecodeAll(*plain, std::string("\x00\x55\x01\x1b\x41", 5)),
            (std::vector<Decoded>{{{0x55}, 2}, {{0x11B}, 2}, {{0}, 1}}));
  EXPECT_EQ(plain->GetMapFlag(), 0);
  const auto code = plain->ReverseLookup(0x11B);
  EXPECT_EQ(std::string(code.begin, code.end), std::string("\x01\x1b"));
  EXPECT_TRUE(plain->ReverseLookup(0x10000).empty());

  const std::string mixed =
      "2 begincodespacerange <00> <7f> <8000> <ffff> endcodespacerange "
      "1 begincidrange <00> <7f> 0 endcidrange";
  auto embedded = MapOf(type0 + "3 0 R", {{2, identity}, {3, CMapStreamObject(mixed)}});
  EXPECT_EQ(DecodeAll(*embedded, "A\x81\x40"),
            (std::vector<Decoded>{{{0x41}, 1}, {{0x8140}, 2}}));
  EXPECT_TRUE(embedded->ReverseLookup(0x41).empty());  // no two-byte code shows it
  const auto wide = embedded->ReverseLookup(0x8140);
  EXPECT_EQ(std::string(wide.begin, wide.end), std::string("\x81\x40"));

  // A predefined CMap named by a font of another collection reads its codes.
  auto named = MapOf(type0 + "/90ms-RKSJ-H", {{2, identity}});
  EXPECT_EQ(DecodeAll(*named, "A\x81\x40"),
            (std::vector<Decoded>{{{0x41}, 1}, {{0x8140}, 2}}));
}

TEST_F(ToUnicodeTest, ToUnicodeStreams) {
  const std::string cmap =
      "1 begincodespacerange <00> <ff> endcodespacerange "
      "1 beginbfchar <41> <00660069> endbfchar";
  auto map = MapOf("/Subtype /Type1 /ToUnicode 2 0 R", {{2, CMapStreamObject(cmap)}});
  EXPECT_EQ(DecodeAll(*map, "A").front(), (Decoded{{0x66, 0x69}, 1, true}));
  // A damaged stream gives the map the Encoding derives.
  auto derived = MapOf("/Subtype /TrueType /Encoding /WinAnsiEncoding /ToUnicode 2 0 R",
                       {{2, CMapStreamObject("1 beginbfchar <41> endbfchar")}});
  EXPECT_EQ(One(*derived, 0x80), 0x20ACu);
}

// Writers list in ToUnicode only what the encoding cannot say (ligatures,
// the hyphen); the encoding answers every other code.
TEST_F(ToUnicodeTest, CodesTheToUnicodeMapLacksComeFromTheEncoding) {
  const std::string listed_fi =
      "1 begincodespacerange <00> <ff> endcodespacerange "
      "1 beginbfchar <8b> <00660069> endbfchar";
  // A two-byte code space over the font's one-byte codes, as some writers
  // make it: none of its entries meets a code, the encoding reads them all.
  const std::string wide_space =
      "1 begincodespacerange <0000> <ffff> endcodespacerange "
      "1 beginbfchar <008b> <00660069> endbfchar";
  const std::string encoding =
      "/Subtype /Type1 /BaseFont /Times-Roman "
      "/Encoding << /Differences [65 /B 139 /fi 173 /hyphen] >> /ToUnicode 2 0 R";
  for (const std::string& stream : {listed_fi, wide_space}) {
    auto map = MapOf(encoding, {{2, CMapStreamObject(stream)}});
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetMapFlag(), 1);
    EXPECT_FALSE(map->IsVertical());
    EXPECT_EQ(DecodeAll(*map, "\x8b" "aA\xad"),
              (std::vector<Decoded>{stream == listed_fi ? Decoded{{0x66, 0x69}, 1, true}
                                                        : Decoded{{0xFB01}, 1, false},
                                    {{'a'}, 1, false},
                                    {{'B'}, 1, false},
                                    {{'-'}, 1, false}}))
        << stream;
    // Reverse lookups reach both layers; a derived code the ToUnicode map
    // gives another value does not show the derived one.
    const CharCodeReverseLookup b = map->ReverseLookup('B');
    ASSERT_EQ(b.end - b.begin, 1);
    EXPECT_EQ(b.begin[0], 'A');
    EXPECT_EQ(map->ReverseLookup(0xFB01).empty(), stream == listed_fi) << stream;
    EXPECT_TRUE(map->ReverseLookup(0x4E00).empty());
    // Both layers are counted for the cache.
    EXPECT_GT(map->GetMemorySize(), sizeof(SimpleToUnicodeCharCodeMap));
  }
  // Without a ToUnicode entry for the code and without an encoding there is
  // nothing beneath: the ToUnicode map alone, as before.
  auto alone = MapOf("/Subtype /Type1 /ToUnicode 2 0 R", {{2, CMapStreamObject(listed_fi)}});
  EXPECT_EQ(One(*alone, 'A'), 0u);
  // A damaged encoding beneath a good ToUnicode map leaves the map usable.
  auto damaged = MapOf("/Subtype /Type0 /ToUnicode 2 0 R", {{2, CMapStreamObject(listed_fi)}});
  EXPECT_EQ(DecodeAll(*damaged, "\x8b").front(), (Decoded{{0x66, 0x69}, 1, true}));
  // Identity stand-ins (codes that are not Unicode) never fill the gaps.
  auto identity = MapOf(
      "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 2 0 R",
      {{2, CMapStreamObject("1 begincodespacerange <0000> <ffff> endcodespacerange "
                            "1 beginbfchar <0005> <0041> endbfchar")},
       {3, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}});
  EXPECT_EQ(DecodeAll(*identity, std::string("\0\5\0\6", 4)),
            (std::vector<Decoded>{{{0x41}, 2, false}, {{0}, 2, false}}));
  // BuildToUnicodeMap layers the same way.
  auto built = BuildToUnicodeMap(GetMorvaneContext(),
                                 Font(encoding, {{2, CMapStreamObject(listed_fi)}}), nullptr);
  EXPECT_EQ(One(*built, 'A'), 'B');
}

TEST_F(ToUnicodeTest, DocumentCacheAndFallbacks) {
  const store::Dictionary font = Font("/Subtype /Type1 /Encoding /WinAnsiEncoding");
  auto built = BuildToUnicodeMap(GetMorvaneContext(), font, nullptr);
  EXPECT_EQ(One(*built, 0x80), 0x20ACu);
  auto fallback = BuildToUnicodeMap(GetMorvaneContext(), Font("/Subtype /Type1"), nullptr);
  EXPECT_EQ(fallback->GetMapFlag(), 0);
  EXPECT_EQ(One(*fallback, 0x80), 0x80u);
}

}  // namespace
}  // namespace morvane::pdf::text
