#include "engine/fonts/platform_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::text {
namespace {

bool HavePlatformFaces() {
  return testing::HaveFace(testing::kNotoSansCjkFile) && testing::HaveFace(testing::kNimbusSansFace);
}

// The bounds {x0, y0, x1, y1} of an outline's points under the residual.
std::array<double, 4> OutlineBounds(const fonts::GlyphOutline& points, const Matrix& residual) {
  std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
  for (const PathPoint& p : points) {
    if (p.kind == PathPoint::kClose) continue;
    const double x = residual.a * p.x + residual.c * p.y + residual.e;
    const double y = residual.b * p.x + residual.d * p.y + residual.f;
    b[0] = std::min(b[0], x);
    b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x);
    b[3] = std::max(b[3], y);
  }
  return b;
}

TEST(PlatformFonts, NamesThroughTheInstalledSet) {
  if (!HavePlatformFaces()) GTEST_SKIP() << "fonts-noto-cjk or fonts-urw-base35 missing";
  MorvaneContext& context = GetMorvaneContext();
  const struct {
    const char* name;
    bool allow_helvetica;
    const char* face;  // null: no font
  } cases[] = {
      {"Helvetica", false, "NimbusSans-Regular"},
      {"TimesNewRomanPSMT", false, "NimbusRoman-Regular"},
      {"Times-Roman", false, nullptr},  // the standard name is not a platform name
      {"CourierNewPS-BoldMT", false, "NimbusMonoPS-Bold"},
      {"NoSuchFont-Bold", false, nullptr},
      {"NoSuchFont-Bold", true, "NimbusSans-Regular"},
      {"DejaVuSans", false, "DejaVuSans"},
      {"NotoSansCJKkr-Regular", false, "NotoSansCJKkr-Regular"},
  };
  for (const auto& c : cases) {
    const auto font = CreatePlatformUnicodeFont(context, c.name, c.allow_helvetica);
    if (!c.face) {
      EXPECT_FALSE(font) << c.name;
      continue;
    }
    ASSERT_TRUE(font) << c.name;
    EXPECT_EQ(font->face().face().postscript_name, c.face) << c.name;
  }
}

TEST(PlatformFonts, CharactersTheFaceLacksComeFromAFallbackFace) {
  if (!HavePlatformFaces()) GTEST_SKIP() << "fonts-noto-cjk or fonts-urw-base35 missing";
  const auto helvetica = CreatePlatformUnicodeFont(GetMorvaneContext(), "Helvetica", false);
  ASSERT_TRUE(helvetica);
  EXPECT_EQ(helvetica->face().GlyphOf(0x4E00), 0);
  const PlatformGlyphMetrics han = helvetica->GetGlyphMetrics(0x4E00);
  EXPECT_TRUE(han.found);
  EXPECT_NEAR(han.advance, 1.0, 1e-9);
  mvk::transient_heap_scope scope;
  fonts::GlyphOutline points(TransientAllocator{&scope.heap()});
  helvetica->GetGlyphOutline(points, 0x4E00, {20, 0, 0, -20, 0, 0});
  EXPECT_GT(points.size(), 4u);
  // Values past U+FFFF are looked up as they are: no face has these.
  for (std::uint64_t value : {0x10FFFDull, 0x110000ull, 0xFFFFFFFFull, 0x1234567890ull}) {
    EXPECT_FALSE(helvetica->GetGlyphMetrics(value).found) << value;
    fonts::GlyphOutline none(TransientAllocator{&scope.heap()});
    EXPECT_NO_THROW(helvetica->GetGlyphOutline(none, value, {20, 0, 0, -20, 0, 0}));
    EXPECT_TRUE(none.empty());
  }
  const PlatformGlyphMetrics a = helvetica->GetGlyphMetrics('A');
  EXPECT_TRUE(a.found);
  EXPECT_NEAR(a.advance, 0.667, 0.001);
}

// Installed faces are drawn as designed, unhinted: at 14 pixels to the em a
// hinter would move the top of "x" (NimbusSans 524/1000 em, DejaVuSans
// 1120/2048 em, as fontTools reads them) onto a pixel row.
TEST(PlatformFonts, InstalledFacesAreDrawnUnhinted) {
  if (!testing::HaveFace(testing::kNimbusSansFace) || !testing::HaveFace(testing::kDejaVuSansFace))
    GTEST_SKIP() << "fonts-urw-base35 or fonts-dejavu-core missing";
  const struct {
    const char* name;  // a CFF face, then a TrueType one
    double x_top;      // em
  } cases[] = {{"Helvetica", 524.0 / 1000}, {"DejaVuSans", 1120.0 / 2048}};
  mvk::transient_heap_scope scope;
  for (const auto& c : cases) {
    const auto font = CreatePlatformUnicodeFont(GetMorvaneContext(), c.name, false);
    ASSERT_TRUE(font) << c.name;
    fonts::GlyphOutline points(TransientAllocator{&scope.heap()});
    const Matrix residual = font->GetGlyphOutline(points, 'x', {14, 0, 0, 14, 0, 0});
    const auto bounds = OutlineBounds(points, residual);
    EXPECT_NEAR(bounds[1], 0, 1e-6) << c.name;
    EXPECT_NEAR(bounds[3], 14 * c.x_top, 1e-6) << c.name;
  }
}

// A damaged installed face: advances are read within `hmtx` only. A glyph
// past the long metrics takes the last one's advance; a table shorter than
// the count `hhea` claims gives no advances at all.
TEST(PlatformFonts, AdvancesStayInsideTheMetricsTable) {
  using Tables = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
  auto tables = [](std::uint16_t long_metrics, std::vector<std::uint8_t> hmtx) {
    std::vector<std::uint8_t> head(54), hhea(36);
    const std::uint8_t version[] = {0, 1, 0, 0}, magic[] = {0x5F, 0x0F, 0x3C, 0xF5};
    std::copy(version, version + 4, head.begin());
    std::copy(magic, magic + 4, head.begin() + 12);
    head[18] = 1000 >> 8, head[19] = 1000 & 0xFF;  // units per em
    hhea[34] = static_cast<std::uint8_t>(long_metrics >> 8);
    hhea[35] = static_cast<std::uint8_t>(long_metrics);
    return Tables{{"head", head}, {"hhea", hhea}, {"hmtx", std::move(hmtx)}};
  };
  // Advances 500 and 600 (with bearings), then one bearing.
  const std::vector<std::uint8_t> hmtx{0x01, 0xF4, 0, 10, 0x02, 0x58, 0, 20, 0, 30};
  const PlatformFace whole({}, nullptr, tables(2, hmtx));
  EXPECT_EQ(whole.Advance(0), 0.5);
  EXPECT_EQ(whole.Advance(1), 0.6);
  EXPECT_EQ(whole.Advance(2), 0.6);
  EXPECT_EQ(whole.Advance(0xFFFF), 0.6);
  for (const auto& [claimed, bytes] : std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>{
           {3, hmtx}, {0xFFFF, hmtx}, {1, {}}, {1, {0x01, 0xF4, 0}}}) {
    const PlatformFace damaged({}, nullptr, tables(claimed, bytes));
    EXPECT_EQ(damaged.Advance(0), std::nullopt) << claimed << " in " << bytes.size();
    EXPECT_EQ(damaged.Advance(0xFFFF), std::nullopt) << claimed << " in " << bytes.size();
  }
}

TEST(PlatformFonts, CjkCollectionFaces) {
  if (!HavePlatformFaces()) GTEST_SKIP() << "fonts-noto-cjk missing";
  MorvaneContext& context = GetMorvaneContext();
  EXPECT_FALSE(IsCJKFontAvailable(0));
  EXPECT_FALSE(CreatePlatformCJKFont(context, 5, false));
  for (std::int32_t collection = 1; collection <= 4; ++collection) {
    ASSERT_TRUE(IsCJKFontAvailable(collection)) << collection;
    const auto font = CreatePlatformCJKFont(context, collection, false);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetGlyphAccess(), fonts::GlyphAccess::kByCid);
    EXPECT_NEAR(font->GetGlyphAdvance(0x4E00).value_or(0), 1.0, 1e-9);
  }
  // In vertical writing a bracket is turned a quarter turn (the face's
  // vertical alternate, or the glyph turned); a kana is not.
  const auto horizontal = CreatePlatformCJKFont(context, 1, false);
  const auto vertical = CreatePlatformCJKFont(context, 1, true);
  mvk::transient_heap_scope scope;
  const Matrix matrix{100, 0, 0, 100, 0, 0};
  auto bounds_of = [&](const PlatformCJKFont& font, std::uint64_t unicode) {
    fonts::GlyphOutline points(TransientAllocator{&scope.heap()});
    const Matrix residual = font.GetGlyphOutline(points, unicode, matrix, nullptr, nullptr);
    return OutlineBounds(points, residual);
  };
  const auto upright = bounds_of(*horizontal, 0x3008);
  const auto turned = bounds_of(*vertical, 0x3008);
  EXPECT_NEAR(upright[2] - upright[0], turned[3] - turned[1], 1.0);
  EXPECT_NEAR(upright[3] - upright[1], turned[2] - turned[0], 1.0);
  const auto kana = bounds_of(*horizontal, 0x3042);
  const auto vertical_kana = bounds_of(*vertical, 0x3042);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(kana[i], vertical_kana[i], 2.0) << i;
  // The ideographic full stop sits at the bottom left of the em
  // horizontally, at the top right vertically (the face's `vert` form).
  const auto stop = bounds_of(*horizontal, 0x3002);
  const auto vertical_stop = bounds_of(*vertical, 0x3002);
  EXPECT_LT(stop[2], 50);
  EXPECT_LT(stop[3], 40);
  EXPECT_GT(vertical_stop[0], 50);
  EXPECT_GT(vertical_stop[1], 40);
  EXPECT_NEAR(stop[2] - stop[0], vertical_stop[2] - vertical_stop[0], 2.0);
}

}  // namespace
}  // namespace morvane::pdf::text
