/*
 * Exercises the base classes of a PDF font through two stubs: a font program that has nothing but
 * a fixed box, and a concrete font whose glyph info carries a writing mode and a fixed memory
 * cost. The font dictionaries come from small object stores written in PDF syntax, so each case
 * picks its descriptor by object number. The first test covers boxes, default ascent and descent,
 * memory size and cache key; the second compares line extents in horizontal and vertical writing
 * under one matrix.
 */
#include "engine/fonts/pdf_font.h"

#include <gtest/gtest.h>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::text {
namespace {

// A program that only has a box.
class BoxFont final : public fonts::Font {
 public:
  BoxFont() : Font(GetMorvaneContext(), nullptr) {}
  bool HasOutlines() const override { return true; }
  // The numbers are x, y, width and height, so the top edge lies at -0.2 + 1.1 = 0.9, which the
  // glyph extent test relies on.
  Rectangle GetFontBBox() const override { return {-0.1, -0.2, 1.0, 1.1}; }
  std::uint64_t GetGlyphCount() const override { return 0; }
  Matrix GetFontMatrix() const override { return {}; }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByName; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override { return nullptr; }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix&, bool) const override {
    return nullptr;
  }
};

// The least concrete font over the base classes.
class TestFont final : public NormalPDFFont {
 public:
  TestFont(store::Dictionary dictionary, std::shared_ptr<fonts::Font> program, bool vertical)
      : NormalPDFFont(std::move(dictionary), std::move(program)) {
    auto info = mvk::make_engine_unique<VerticalInfo>();
    info->vertical = vertical;
    set_glyph_info(std::move(info));
  }
  std::shared_ptr<const CharCodeMap> GetToUnicodeMap(ToUnicodeMapCache&, PDFFontCache&) const override {
    return nullptr;
  }

 private:
  struct VerticalInfo final : GlyphInfo {
    bool vertical = false;
    Glyph NextGlyph(const std::uint8_t*& cursor, const std::uint8_t*) const override {
      ++cursor;
      return {};
    }
    std::int32_t GetWritingMode() const override { return vertical ? 1 : 0; }
    // Reappears as the 100 in the memory size expectation.
    std::uint64_t GetMemoryCost() const override { return 100; }
    double GetWidth(std::uint32_t) const override { return 0; }
  };
};

TEST(PdfFont, BaseOperations) {
  store::testing::SyntaxStore store({
      {1, "<< /Type /Font /FontDescriptor 2 0 R >>"},
      {2, "<< /Type /FontDescriptor /FontBBox [10 -200 -50 800] >>"},
      {3, "<< /Type /Font >>"},
      {4, "<< /Type /Font /FontDescriptor << /FontBBox [1 2 3] >> >>"},
  });
  auto program = std::make_shared<BoxFont>();
  TestFont font(store.Dict(1), program, false);
  // The x corners are given in reverse order (10, then -50); the result is ordered: x from -50,
  // width 60, y from -200, height 1000.
  EXPECT_EQ(font.GetFontBBox(), (Rectangle{-50, -200, 60, 1000}));
  EXPECT_EQ(font.GetProgramBBox(), program->GetFontBBox());
  EXPECT_EQ(font.GetFontProgram(), program);
  EXPECT_FALSE(font.IsType3());
  EXPECT_FALSE(font.AlwaysPlaysGlyphProcedures());
  EXPECT_TRUE(font.usable());
  double ascent, descent;
  font.GetAscentDescent(ascent, descent);
  // The descriptor has no Ascent or Descent, and 850 and -300 are not the edges of its box (800
  // and -200), so these are fixed defaults.
  EXPECT_EQ(ascent, 850);
  EXPECT_EQ(descent, -300);
  EXPECT_EQ(font.GetMemorySize(), sizeof(NormalPDFFont) + program->GetMemorySize() + 100);
  EXPECT_EQ(font.GetCacheKey(), store::ObjectImpl::CurrentVersionSlot(store.Dict(1).payload()));
  // Two failures are told apart here: object 3 has no descriptor at all, object 4 has a box of
  // three numbers.
  EXPECT_THROW(TestFont(store.Dict(3), program, false).GetFontBBox(), mvk::corrupt_data);
  EXPECT_THROW(TestFont(store.Dict(4), program, false).GetFontBBox(), mvk::corrupt_data);
}

TEST(PdfFont, ExtentsFollowTheWritingMode) {
  store::testing::SyntaxStore store({{1, "<< /Type /Font >>"}});
  auto program = std::make_shared<BoxFont>();
  const Matrix m{2, 0, 0, 3, 5, 7};  // translation not used
  Point top, bottom;
  TestFont horizontal(store.Dict(1), program, false);
  horizontal.GetDefaultExtent(m, top, bottom);
  // The defaults 850 and -300 appear in em units and scaled by d = 3; with the translation the top
  // would be 9.55 instead of 2.55.
  EXPECT_EQ(top, (Point{0, 3 * 0.85}));
  EXPECT_EQ(bottom, (Point{0, 3 * -0.3}));
  horizontal.GetGlyphExtent(m, top, bottom);
  EXPECT_NEAR(top.y, 3 * 0.9, 1e-12);
  EXPECT_NEAR(bottom.y, 3 * -0.2, 1e-12);
  TestFont vertical(store.Dict(1), program, true);
  vertical.GetDefaultExtent(m, top, bottom);
  // In vertical writing the extent lies along x: half an em to each side, scaled by a = 2.
  EXPECT_EQ(top, (Point{1, 0}));
  EXPECT_EQ(bottom, (Point{-1, 0}));
  vertical.GetGlyphExtent(m, top, bottom);
  // The glyph extent is wider than the default one, 0.7 em to each side, and symmetrical although
  // the program's box runs from -0.1 to 0.9.
  EXPECT_EQ(top, (Point{2 * 0.7, 0}));
  EXPECT_EQ(bottom, (Point{2 * -0.7, 0}));
}

}  // namespace
}  // namespace morvane::pdf::text
