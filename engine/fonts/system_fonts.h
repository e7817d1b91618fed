// Platform fonts as engine font programs, for simple fonts whose glyphs no
// embedded program gives (platform_fonts.h has the platform side):
//
// - SystemFont: a program whose glyph ids are Unicode values, over a
//   platform Unicode font; the simple font's glyph info takes the values
//   from its Encoding.
// - CompositeStandardFont: a program addressed by character code that draws
//   each code from the built-in standard font when that font has the glyph,
//   and otherwise from a SystemFont by the code's Unicode value (a
//   Helvetica whose Differences name a Cyrillic letter, say).
//
// Both are outline programs: their glyphs are scan-converted like any
// other, in CFF-family bitmap caches.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/fonts/platform_fonts.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {

class SystemFont final : public fonts::Font {
 public:
  SystemFont(MorvaneContext& context, std::unique_ptr<PlatformUnicodeFont> platform);

  bool HasOutlines() const override { return true; }
  // The matrix maps em units to device space.
  Matrix GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override;
  Rectangle GetFontBBox() const override { return box_; }
  std::uint64_t GetGlyphCount() const override { return 0x110000; }
  Matrix GetFontMatrix() const override { return {}; }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByCode; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override { return nullptr; }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                               bool cached) const override;

  // The advance of a Unicode value in em units, when a face has it.
  std::optional<double> GetUnicodeAdvance(std::uint64_t unicode) const;
  const PlatformUnicodeFont& platform() const { return *platform_; }
  const PlatformFontMetrics& metrics() const { return metrics_; }

 private:
  std::unique_ptr<PlatformUnicodeFont> platform_;
  PlatformFontMetrics metrics_;
  Rectangle box_;
};

class CompositeStandardFont final : public fonts::Font {
 public:
  // glyphs: the primary font's glyph of each code (0 none); unicode: each
  // code's Unicode value (0 none).
  CompositeStandardFont(MorvaneContext& context, std::shared_ptr<fonts::Font> primary,
                        const CodeGlyphs& glyphs, std::shared_ptr<SystemFont> secondary,
                        const CodeGlyphs& unicode);

  bool HasOutlines() const override { return true; }
  // The glyph is a character code; the matrix is the primary font's.
  Matrix GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override;
  fonts::SubpixelPositions GetSubpixelPositions(const Matrix& matrix) const override;
  Rectangle GetFontBBox() const override;
  std::uint64_t GetGlyphCount() const override { return 256; }
  Matrix GetFontMatrix() const override;
  fonts::GlyphAccess GetGlyphAccess() const override;
  const char* const* GetGlyphNames() const override;
  const char* const* GetBuiltInEncoding() const override;
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  bool AllowsParallelRendering() const override;
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                               bool cached) const override;

  const fonts::Font& primary() const { return *primary_; }
  const SystemFont& secondary() const { return *secondary_; }
  // Whether a code is drawn from the platform font.
  bool FromSecondary(std::uint64_t code) const;

 private:
  std::shared_ptr<fonts::Font> primary_;
  std::shared_ptr<SystemFont> secondary_;
  CodeGlyphs glyphs_;
  CodeGlyphs unicode_;
};

// The platform font name a simple font is looked for under: fixed names for
// the standard indexes 0 to 11, the BaseFont itself for 12 to 14.
std::optional<std::string> SystemFontName(const store::Dictionary& font, int standard_index);

// The platform name of a BaseFont that is not installed itself: an
// installed narrow sans in the named weight and slant for a name that says
// Narrow, Condensed, Cond or Compressed ("ArialNarrow,Bold" is
// "LiberationSansNarrow-Bold"); the standard font of a Latin standard name
// or alias ("Arial,Bold" is "Helvetica-Bold"); the name unchanged otherwise.
std::string_view PlatformNameOfBaseFont(std::string_view base_font);

// A SystemFont for a simple font whose Encoding is expressible in Unicode:
// the installed platform font of SystemFontName, else (allow_helvetica)
// Helvetica; null otherwise.
std::shared_ptr<SystemFont> FindSystemFontForSimpleFont(MorvaneContext& context,
                                                        const store::Dictionary& font,
                                                        int standard_index, bool allow_helvetica);

std::shared_ptr<fonts::Font> MakeCompositeStandardFont(std::shared_ptr<fonts::Font> primary,
                                                       const CodeGlyphs& glyphs,
                                                       std::shared_ptr<SystemFont> secondary,
                                                       const CodeGlyphs& unicode);

// Widths of a simple font drawn by a SystemFont without Widths of its own:
// each code with exactly one Unicode value in the font's ToUnicode map takes
// the platform advance of that value; every other code 0.001.
void SystemFontWidths(MorvaneContext& context, const store::Dictionary& font,
                      const SystemFont& system, CodeWidths& widths);

}  // namespace morvane::pdf::text
