// The fonts installed on the system, as the engine draws them when a PDF
// font brings no usable program of its own. fontconfig (platform/
// font_locator.h) only says which file and face holds a font; the engine's
// own TrueType and CFF programs read the face (a face of a collection file
// at its own table directory), its `cmap`, `head`, `hhea` and `hmtx` are
// read with the length-checked mvk::sfnt readers, and glyphs are outlined
// and scan-converted like any embedded glyph.
//
// - PlatformUnicodeFont: a face addressed by Unicode value, standing in for
//   simple fonts (system_fonts.h). A character the face lacks comes from
//   the first face of fontconfig's sorted fallback list that has it; when
//   none has it there is no glyph.
// - PlatformCJKFont: the face of a standard CJK collection (Noto Sans CJK
//   JP, SC, TC, KR) for Type 0 fonts whose CIDFont is not embedded; the
//   Type 0 glyph info turns CIDs into Unicode values through the
//   collection's UCS-2 CMap. Vertical writing takes the face's vertical
//   alternates.
// - The installed-font set: the PostScript names fontconfig lists, plus the
//   names the standard fonts and their usual aliases go by, each mapped to
//   its metric-compatible URW face.
//
// Code points are taken as they are, above U+FFFF too: a value no face has
// simply has no glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/font.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/sfnt_cmap.h"
#include "engine/foundation/base/sfnt_metrics.h"
#include "platform/font_locator.h"

namespace morvane::pdf::text {

// One installed face, read once per process.
class PlatformFace {
 public:
  // The face of the file, read by the TrueType or CFF program; null when it
  // cannot be read. Shared process-wide by file and index.
  static std::shared_ptr<const PlatformFace> Open(MorvaneContext& context,
                                                  const platform::FontFace& face);

  const platform::FontFace& face() const { return face_; }
  const std::shared_ptr<fonts::Font>& program() const { return program_; }
  // The glyph of a code point through the face's `cmap`, 0 when none.
  std::uint16_t GlyphOf(std::uint64_t code_point) const;
  // The advance of a glyph in em units, from `hmtx`.
  std::optional<double> Advance(std::uint16_t glyph) const;
  const mvk::sfnt::metrics_record& metrics() const { return metrics_; }
  // The bytes of a table copied when the face was opened (cmap, head,
  // hhea, hmtx, OS/2, post); empty when the face has none.
  const std::vector<std::uint8_t>& table(std::string_view tag) const;
  // The glyph the face's `vert` feature draws in vertical writing in place
  // of this one; 0 when none (vertical_alternates.h).
  std::uint16_t VerticalAlternate(std::uint16_t glyph) const;

  // What opening the face makes; use Open.
  PlatformFace(platform::FontFace face, std::shared_ptr<fonts::Font> program,
               std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables,
               std::vector<std::pair<std::uint16_t, std::uint16_t>> vertical_alternates = {});

 private:
  platform::FontFace face_;
  std::shared_ptr<fonts::Font> program_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables_;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> vertical_alternates_;
  mvk::sfnt::cmap_record cmap_;
  mvk::sfnt::metrics_record metrics_;
};

// The descriptive metrics of a platform font, in em units at size 1.
struct PlatformFontMetrics {
  double slant = 0;  // degrees
  double ascent = 0;
  double cap_height = 0;
  double descent = 0;
  double stem_v = 0;
  double x_height = 0;
  Rectangle box{-4, -4, 18, 14};
  std::int32_t flags = 0;  // FontDescriptor bits: FixedPitch 1, Serif 2, Symbolic 4, Italic 64
};

// The metrics of one character, at size 1.
struct PlatformGlyphMetrics {
  bool found = false;
  double advance = 0;
  Point advance_vector;
  Rectangle bounds;
};

// A face, and its fallbacks, addressed by Unicode value.
class PlatformUnicodeFont {
 public:
  explicit PlatformUnicodeFont(std::shared_ptr<const PlatformFace> face);

  const PlatformFontMetrics& metrics() const { return metrics_; }
  const PlatformFace& face() const { return *face_; }
  PlatformGlyphMetrics GetGlyphMetrics(std::uint64_t unicode) const;
  // Appends the character's outline for a matrix from em units to device
  // space and returns the residual matrix; nothing for a character no face
  // has.
  Matrix GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t unicode,
                         const Matrix& matrix) const;

 private:
  struct Resolved {
    const PlatformFace* face = nullptr;
    std::uint16_t glyph = 0;
  };
  // The face that draws the character (the font's own, else the first
  // fallback face that has it) and its glyph.
  Resolved Resolve(std::uint64_t unicode) const;

  std::shared_ptr<const PlatformFace> face_;
  PlatformFontMetrics metrics_;
};

// Whether a PostScript name is in the installed-font set.
bool IsInstalledFontName(std::string_view name);

// The Unicode font of an installed name; Helvetica (its URW face) instead
// when the name is not installed and allow_helvetica is set; else null.
std::unique_ptr<PlatformUnicodeFont> CreatePlatformUnicodeFont(MorvaneContext& context,
                                                               std::string_view name,
                                                               bool allow_helvetica);

// The face of a standard CJK collection (1 Japan1, 2 GB1, 3 CNS1, 4
// Korea1): glyph ids are Unicode values; in vertical writing a character
// the face has a vertical alternate for is drawn as that glyph, and the
// other characters the collection turns a quarter turn clockwise.
class PlatformCJKFont final : public fonts::Font {
 public:
  PlatformCJKFont(MorvaneContext& context, std::shared_ptr<const PlatformFace> face,
                  std::int32_t collection, bool vertical);

  bool HasOutlines() const override { return true; }
  Matrix GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override;
  Rectangle GetFontBBox() const override;
  std::uint64_t GetGlyphCount() const override { return 0x110000; }
  Matrix GetFontMatrix() const override { return {}; }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByCid; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override { return nullptr; }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                               bool cached) const override;

  std::int32_t collection() const { return collection_; }
  const PlatformFace& face() const { return *face_; }

 private:
  std::shared_ptr<const PlatformFace> face_;
  std::int32_t collection_;
  bool vertical_;
};

// The face names of the collections' fonts: "Noto Sans CJK JP", SC, TC, KR.
std::string_view CJKFamilyName(std::int32_t collection);
// Whether the collection's face is installed (false for collection 0).
bool IsCJKFontAvailable(std::int32_t collection);
// The collection's font, or null when its face is missing.
std::shared_ptr<PlatformCJKFont> CreatePlatformCJKFont(MorvaneContext& context,
                                                       std::int32_t collection, bool vertical);

// Outlines of a face's glyph for a matrix from em units to device space.
Matrix OutlineFaceGlyph(const PlatformFace& face, fonts::GlyphOutline& points,
                        std::uint16_t glyph, const Matrix& matrix);

}  // namespace morvane::pdf::text
