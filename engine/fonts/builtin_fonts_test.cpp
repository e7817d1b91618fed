/*
 * Checks the substitute fonts against the URW faces installed on the machine, so nearly every test
 * first asks whether a face can be found and skips when it cannot. The built-in font tests create
 * fonts by index and compare glyph names, encodings and placements with what the underlying CFF
 * face reports. A parameterized test then feeds descriptors and widths to CreateFauxFont and
 * checks the chosen face, slant, scale and fit. The last test covers the Helvetica PDF font, from
 * metrics to text mapping. Names and encodings live in the thread's transient heap, so a test
 * opens a transient_heap_scope before asking for them and keeps it open while reading.
 */
#include "engine/fonts/builtin_fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/fonts/helvetica_pdf_font.h"
#include "engine/fonts/to_unicode_map.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/path_point.h"
#include "platform/font_locator.h"

namespace morvane::fonts::substitution {
namespace {

// One face stands for the whole set: when NimbusSans-Regular is found, the tests go on to expect
// the roman, monospaced, symbol and dingbat faces as well.
bool FacesInstalled() { return platform::FindOpenTypeFontFile("NimbusSans-Regular").has_value(); }

// Draws the glyph at 40 units per em and returns how many points came out, 0 meaning an empty
// outline. The scope is declared before the stack because the stack allocates from its heap and
// must be destroyed first; only the count leaves the function.
std::size_t OutlinePoints(const Font& font, std::uint64_t glyph) {
  mvk::transient_heap_scope scope;
  TransientPathStack points(TransientAllocator{&scope.heap()});
  font.GetGlyphOutline(points, glyph, Matrix{40, 0, 0, 40, 0, 0}, nullptr, nullptr);
  return points.size();
}

// A linear search that gives -1 for an unknown name. Callers use the result directly as an array
// index, so a name passed here must belong to the standard Latin set.
int LatinIndex(const char* name) {
  const auto& names = StandardLatinGlyphNames();
  for (int i = 0; i < kStandardLatinGlyphCount; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

TEST(BuiltInFontTest, EveryStandardFontOutlinesItsGlyphs) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  for (int index = 0; index < 14; ++index) {
    SCOPED_TRACE(index);
    std::shared_ptr<Font> font = CreateBuiltInFont(GetMorvaneContext(), index);
    ASSERT_TRUE(font);
    EXPECT_EQ(CreateBuiltInFont(GetMorvaneContext(), index), font);  // shared
    std::size_t drawn = 0;
    // Indices 0 to 11 are Latin fonts built as FauxFont, which is what permits the static_cast; 12
    // and 13 keep their own glyph sets and are examined through the plain Font interface.
    if (index < 12) {
      auto& faux = static_cast<const FauxFont&>(*font);
      EXPECT_EQ(font->GetGlyphCount(), 230u);
      // Glyph 0 is left out, so a face with nothing missing gives 229 drawn glyphs out of 230.
      for (std::uint32_t g = 1; g < 230; ++g) {
        if (!faux.Place(g).draw) continue;
        ++drawn;
        if (g != 1) {  // every glyph but "space" has an outline
          EXPECT_GT(OutlinePoints(*font, g), 0u) << StandardLatinGlyphNames()[g];
        }
      }
      // The faces carry the whole Latin set.
      EXPECT_EQ(drawn, 229u);
    } else {
      // The names array must outlive the loop, while OutlinePoints opens and closes a scope of its
      // own on every pass. Closing that inner scope must release only what was allocated inside
      // it.
      mvk::transient_heap_scope scope;
      const char* const* names = font->GetGlyphNames();
      for (std::uint64_t g = 1; g < font->GetGlyphCount(); ++g) {
        if (names[g] && std::strcmp(names[g], "space") != 0 && OutlinePoints(*font, g) > 0)
          ++drawn;
      }
      EXPECT_GT(drawn, 180u);
    }
  }
  // The valid range is 0 to 13; the values just outside it on either side give a null pointer
  // rather than an exception.
  EXPECT_FALSE(CreateBuiltInFont(GetMorvaneContext(), 14));
  EXPECT_FALSE(CreateBuiltInFont(GetMorvaneContext(), -1));
}

TEST(BuiltInFontTest, StandardGlyphsAreTheFacesGlyphsByName) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  auto font = CreateBuiltInFont(GetMorvaneContext(), 4);
  mvk::transient_heap_scope scope;
  const char* const* names = font->GetGlyphNames();
  EXPECT_STREQ(names[LatinIndex("A")], "A");
  EXPECT_STREQ(names[229], "Euro");
  EXPECT_STREQ(font->GetBuiltInEncoding()[0x41], "A");
  EXPECT_EQ(font->GetGlyphAccess(), GlyphAccess::kByName);
  // Drawn as the face draws it: no transform, no shift.
  const FauxGlyph a = static_cast<const FauxFont&>(*font).Place(LatinIndex("a"));
  EXPECT_TRUE(a.draw);
  EXPECT_EQ(a.transform, Matrix{});
  EXPECT_EQ(a.shift, 0);
}

// Every latin glyph a standard font draws is the face's first glyph of that
// name, over the faces of the twelve latin standard fonts (Symbol and
// ZapfDingbats keep their own encodings).
TEST(BuiltInFontTest, EveryLatinGlyphIsTheFacesFirstOfItsName) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  const auto& latin = StandardLatinGlyphNames();
  for (int index = 0; index < 12; ++index) {
    auto font = CreateBuiltInFont(GetMorvaneContext(), index);
    // The dynamic_cast proves the type that the other tests assume with a static_cast.
    const auto* found = dynamic_cast<const FauxFont*>(font.get());
    ASSERT_TRUE(found) << index;
    const FauxFont& faux = *found;
    mvk::transient_heap_scope scope;
    // The qualified calls bypass FauxFont's overrides. They give the names and count of the face's
    // own glyphs, whereas an ordinary call would answer in standard Latin positions and leave
    // nothing to compare.
    const char* const* names = faux.parsers::CFF::GetGlyphNames();
    const std::uint64_t count = faux.parsers::CFF::GetGlyphCount();
    int drawn = 0;
    for (int i = 0; i < kStandardLatinGlyphCount; ++i) {
      std::int64_t expected = -1;
      // The search stops at the first match, so a name the face holds twice resolves to its lower
      // glyph. If there is no match, expected stays -1, and a glyph drawn all the same fails the
      // comparison below.
      for (std::uint64_t g = 0; names && g < count && expected < 0; ++g)
        if (names[g] && std::strcmp(names[g], latin[i]) == 0) expected = static_cast<std::int64_t>(g);
      const FauxGlyph placed = faux.Place(static_cast<std::uint32_t>(i));
      if (!placed.draw) {
        // Nothing of that name, or no width in the standard font's metrics.
        if (expected >= 0) {
          EXPECT_EQ(mvk::standard_font_widths(index)[i], 0) << index << " " << latin[i];
        }
        continue;
      }
      ++drawn;
      EXPECT_EQ(static_cast<std::int64_t>(placed.face_glyph), expected) << index << " " << latin[i];
    }
    EXPECT_GT(drawn, 180) << index;
  }
}

TEST(BuiltInFontTest, SymbolEncoding) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  auto font = CreateBuiltInFont(GetMorvaneContext(), 12);
  mvk::transient_heap_scope scope;
  const char* const* encoding = font->GetBuiltInEncoding();
  ASSERT_TRUE(encoding);
  EXPECT_STREQ(encoding[0x61], "alpha");
  EXPECT_STREQ(encoding[0x41], "Alpha");
  EXPECT_STREQ(encoding[0x20], "space");
}

TEST(BuiltInFontTest, ZapfDingbatsEncoding) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  auto font = CreateBuiltInFont(GetMorvaneContext(), 13);
  mvk::transient_heap_scope scope;
  const char* const* encoding = font->GetBuiltInEncoding();
  // The codes sit at the edges of the encoded ranges, where an off-by-one would show. Codes 127
  // and 255 have no glyph and must hold the string ".notdef", not a null pointer.
  const std::pair<int, const char*> expected[] = {{32, "space"}, {33, "a1"},   {126, "a100"},
                                                  {128, "a89"},  {161, "a101"}, {254, "a191"},
                                                  {127, ".notdef"}, {255, ".notdef"}};
  for (const auto& [code, name] : expected) EXPECT_STREQ(encoding[code], name) << code;
}

// One substitution request together with the result expected of it; the fields from face onward
// are expectations.
struct FauxCase {
  const char* name;
  // In order: flags, stem width, cap height, x-height and italic angle in degrees, with heights
  // and stem in thousandths of an em.
  FauxFontDescriptor descriptor;
  const char* glyph;
  std::uint16_t width;  // target width of that glyph (others 500)
  const char* face;     // PostScript name of the face chosen
  // The tangent of the angle leaned to the right: -12 degrees gives 0.212557, and -60 is held at
  // -45, which gives 1.
  double slant;
  // The requested x-height over the face's own, so 393 asked of a face with 524 gives 0.75.
  double x_scale;
  const char* drawn;    // the face glyph's name, or null for nothing drawn
  int fit;              // 0 exact, 1 squeezed, -1 centred
};

class FauxFontTest : public ::testing::TestWithParam<FauxCase> {};

TEST_P(FauxFontTest, Substitutes) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  const FauxCase& c = GetParam();
  // One width for each of the 230 standard Latin glyphs. Only the glyph under test departs from
  // 500, so its fit depends on that single entry.
  std::vector<std::uint16_t> widths(230, 500);
  const int glyph = LatinIndex(c.glyph);
  widths[glyph] = c.width;
  auto font = CreateFauxFont(GetMorvaneContext(), c.descriptor, widths.data());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->face_metrics().postscript_name, c.face);
  EXPECT_NEAR(font->slant(), c.slant, 1e-9);
  EXPECT_NEAR(font->x_height_scale(), c.x_scale, 1e-9);
  const FauxGlyph placed = font->Place(glyph);
  EXPECT_EQ(placed.draw, c.drawn != nullptr);
  // With nothing drawn, face_glyph and the transform have no expected values, so the case ends
  // here.
  if (!c.drawn) return;
  {
    mvk::transient_heap_scope scope;
    const char* const* face_names = font->CFF::GetGlyphNames();
    EXPECT_STREQ(face_names[placed.face_glyph], c.drawn);
  }
  // A glyph that is its own case counterpart is a capital and takes the cap-height scale; others
  // take the x-height scale. In the small caps case "a" is drawn with the face's "A", yet scaled
  // by 500/729, about 0.686, because the test looks at the requested glyph and not at the drawn
  // one.
  const bool cap = CaseCounterpart(glyph) == static_cast<std::uint32_t>(glyph);
  const double s = cap ? font->cap_height_scale() : font->x_height_scale();
  EXPECT_NEAR(placed.transform.d, s, 1e-9);
  // The shear is multiplied by the same scale as the height, so a glyph that is made smaller keeps
  // its angle.
  EXPECT_NEAR(placed.transform.c, c.slant * s, 1e-9);
  if (c.fit == 0) {
    EXPECT_NEAR(placed.transform.a, s, 1e-9);
  }
  // Squeezing narrows the glyph horizontally only: a falls below the scale while d, checked above,
  // still equals it.
  if (c.fit == 1) {
    EXPECT_LT(placed.transform.a, s);
  }
  // A glyph narrower than its target width is not stretched; it keeps its scale and moves right.
  if (c.fit == -1) {
    EXPECT_NEAR(placed.transform.a, s, 1e-9);
    EXPECT_GT(placed.shift, 0);
  }
  EXPECT_GT(OutlinePoints(*font, glyph), 0u);
}

// An x-height above the face's, such as 532 against 524, gives scale 1, so lowercase is not
// enlarged. Against a cap height of 700, 350 is exactly half and is used, while 250 against 693 is
// below half and falls back to the face's height. Stem 88 selects the regular face; 150 and 5000
// both select the bold. Tests are named by index because GoogleTest allows only letters, digits
// and underscores in a parameter name, and these descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FauxFontTest,
    ::testing::Values(
        FauxCase{"Helvetica-like", {32, 88, 718, 532, 0}, "a", 556, "NimbusSans-Regular", 0, 1,
                 "a", 0},
        FauxCase{"x-height 0 is the face's", {32, 88, 0, 0, 0}, "x", 500, "NimbusSans-Regular", 0,
                 1, "x", 0},
        FauxCase{"small x-height", {32, 88, 0, 393, 0}, "x", 500, "NimbusSans-Regular", 0,
                 393.0 / 524, "x", 0},
        // Office exports write 250 where a font's tables give no x-height;
        // lowercase keeps its face's height, as both peers draw it.
        FauxCase{"placeholder x-height is the face's", {32, 88, 693, 250, 0}, "x", 500,
                 "NimbusSans-Regular", 0, 1, "x", 0},
        FauxCase{"placeholder x-height without cap height", {4, 88, 0, 250, 0}, "n", 556,
                 "NimbusSans-Regular", 0, 1, "n", 0},
        FauxCase{"x-height at half the cap height kept", {32, 88, 700, 350, 0}, "x", 500,
                 "NimbusSans-Regular", 0, 350.0 / 524, "x", 0},
        FauxCase{"italic -12", {96, 88, 718, 532, -12}, "A", 667, "NimbusSans-Regular", 0.212557,
                 1, "A", 0},
        FauxCase{"italic -60 clamped to -45", {96, 88, 718, 532, -60}, "A", 667,
                 "NimbusSans-Regular", 1, 1, "A", 0},
        FauxCase{"zero width draws nothing", {32, 88, 718, 532, 0}, "A", 0, "NimbusSans-Regular",
                 0, 1, nullptr, 0},
        FauxCase{"small caps", {32 + kSmallCapFlag, 88, 718, 500, 0}, "a", 600,
                 "NimbusSans-Regular", 0, 500.0 / 729, "A", 0},
        FauxCase{"all caps", {32 + kAllCapFlag, 88, 718, 500, 0}, "a", 667, "NimbusSans-Regular",
                 0, 1, "A", 0},
        FauxCase{"wide target is centred", {32, 88, 718, 532, 0}, "i", 900,
                 "NimbusSans-Regular", 0, 1, "i", -1},
        FauxCase{"narrow target is squeezed", {32, 88, 718, 532, 0}, "W", 400,
                 "NimbusSans-Regular", 0, 1, "W", 1},
        FauxCase{"bold by stem", {32, 150, 718, 532, 0}, "a", 556, "NimbusSans-Bold", 0,
                 532.0 / 540, "a", 0},
        FauxCase{"serif", {34, 84, 662, 450, 0}, "a", 444, "NimbusRoman-Regular", 0, 1, "a", 0},
        FauxCase{"fixed pitch", {35, 55, 572, 434, 0}, "a", 600, "NimbusMonoPS-Regular", 0, 1,
                 "a", 0},
        FauxCase{"stem clamped", {32, 5000, 718, 532, 0}, "a", 611, "NimbusSans-Bold", 0,
                 532.0 / 540, "a", 0}),
    [](const ::testing::TestParamInfo<FauxCase>& info) { return std::to_string(info.index); });

TEST(FauxFontBoxTest, WidensForWideAdvancesAndSlant) {
  if (!FacesInstalled()) GTEST_SKIP() << "fonts-urw-base35 not installed";
  std::vector<std::uint16_t> widths(230, 500);
  auto plain = CreateFauxFont(GetMorvaneContext(), {32, 88, 718, 532, 0}, widths.data());
  // The second font differs from the first in two ways only: the W advance of 3000 and the slant
  // of -12 degrees.
  widths[LatinIndex("W")] = 3000;
  auto wide = CreateFauxFont(GetMorvaneContext(), {32, 88, 718, 532, -12}, widths.data());
  const Rectangle a = plain->GetFontBBox(), b = wide->GetFontBBox();
  // Slant pushes the top right corner out by the tangent times the top edge. Taking that away
  // leaves the widest advance, 3000 thousandths or 3.0 em.
  EXPECT_NEAR(b.x + b.width - 0.212557 * (b.y + b.height), 3.0, 0.1);
  // Shear moves points below the baseline to the left, so the slanted box has to start further
  // left than the upright one.
  EXPECT_LT(b.x, a.x);
}

}  // namespace
}  // namespace morvane::fonts::substitution

namespace morvane::pdf::text {
namespace {

TEST(HelveticaPDFFontTest, MetricsGlyphsAndText) {
  if (!platform::FindOpenTypeFontFile("NimbusSans-Regular")) GTEST_SKIP();
  HelveticaPDFFont font(GetMorvaneContext());
  EXPECT_TRUE(font.usable());
  double ascent = 0, descent = 0;
  font.GetAscentDescent(ascent, descent);
  EXPECT_EQ(ascent, 718);
  EXPECT_EQ(descent, -207);
  // The rectangle holds origin and size, so the right edge is -166 + 1166 = 1000 and the top is
  // -225 + 1156 = 931. These are thousandths of an em, whereas the glyph widths below are in ems.
  EXPECT_EQ(font.GetFontBBox(), (Rectangle{-166, -225, 1166, 1156}));
  EXPECT_EQ(font.GetCacheKey(), (store::IdentityRecord{~std::uint64_t{0}, 0}));
  EXPECT_FALSE(font.IsType3());
  ASSERT_TRUE(font.GetFontProgram());

  const std::uint8_t text[] = {'A', ' ', 0xE9};
  const std::uint8_t* cursor = text;
  // NextGlyph takes the cursor by reference and moves it past the byte it used, which is why the
  // next call reads the space. The glyph is a position in the Latin set, 34, and not the character
  // code 65.
  const GlyphInfo::Glyph a = font.glyph_info()->NextGlyph(cursor, text + 3);
  EXPECT_EQ(a.glyph, 34u);  // "A" in the standard Latin set
  EXPECT_NEAR(a.width, 0.667, 1e-9);
  const GlyphInfo::Glyph space = font.glyph_info()->NextGlyph(cursor, text + 3);
  EXPECT_TRUE(space.is_space);
  EXPECT_NEAR(space.width, 0.278, 1e-9);

  // The font answers its own map; the caches are not looked at.
  ToUnicodeMapCache cache;
  alignas(8) unsigned char unused[8] = {};
  auto map = font.GetToUnicodeMap(cache, *reinterpret_cast<PDFFontCache*>(unused));
  // A fresh pointer starts again at "A", since cursor has already moved on. The two checks go both
  // ways: byte 0x41 to its Unicode value, and that value back to the byte.
  const std::uint8_t* p = text;
  EXPECT_EQ(map->Map(p, text + 3, nullptr).value, 0x41u);
  EXPECT_EQ(*map->ReverseLookup(0x41).begin, 'A');
}

}  // namespace
}  // namespace morvane::pdf::text
