// Type 3 fonts: each glyph is a content stream (its glyph procedure, named
// in CharProcs) drawn under FontMatrix. When every procedure begins with d1
// (a glyph coloured by the text, with a declared box) and all of them can be
// test-rendered, the font gets a program, Type3Font, whose bitmap caches
// render each glyph once into 8-bit coverage; otherwise the font plays its
// procedures into the text painter's consumer every time a glyph is shown.
//
// Playing and rendering a procedure needs the content layer and the
// renderer, which sit above the fonts: they install a Type3GlyphPlayer at
// engine start. Without one, fonts are play-always and draw nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/pdf_font.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/foundation/base/morvane_context.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::text {

// What the text painter plays glyph procedures into: its consumer, as the
// renderer wraps it.
class GlyphProcedureConsumer {
 public:
  virtual ~GlyphProcedureConsumer();
};

class Type3PDFFont;

// Plays and renders glyph procedures; the renderer implements it.
class Type3GlyphPlayer {
 public:
  virtual ~Type3GlyphPlayer();
  // Plays a glyph procedure into the consumer as a form of the current
  // text state: the font's Resources first, then the consumer's own.
  virtual void Play(const Type3PDFFont& font, const store::Dictionary& procedure,
                    GlyphProcedureConsumer& consumer) const = 0;
  // Renders a glyph procedure into 8-bit coverage of the rectangle (device
  // pixels; rows from y0 on, x1 - x0 bytes each, cleared first), glyph
  // space mapped to the device by matrix. Exceptions of the procedure pass.
  virtual void Render(const Type3PDFFont& font, const store::Dictionary& procedure,
                      const Matrix& matrix, const mvk::int_rectangle& rect,
                      std::uint8_t* coverage) const = 0;
};

// Installs the player (null: none); the renderer's library does so once.
void InstallType3GlyphPlayer(const Type3GlyphPlayer* player);
const Type3GlyphPlayer* InstalledType3GlyphPlayer();

// Glyph bitmaps of Type 3 fonts are at most this many pixels a side; a
// larger glyph is played instead (Type3Font::FitsBitmap).
inline constexpr std::int32_t kMaxType3GlyphExtent = 4096;

// The box of a procedure that begins "wx wy llx lly urx ury d1", as {x, y,
// width, height}; none for one that begins otherwise (d0 among them).
std::optional<Rectangle> ReadGlyphBox(const store::Dictionary& procedure);

class Type3PDFFont final : public PDFFontWithDictionary {
 public:
  // mvk::corrupt_data for a missing CharProcs or FontMatrix, a FontMatrix
  // with fewer than six numbers, not finite or singular, or missing
  // Widths, FirstChar or LastChar. document: where the procedures' display
  // lists and nested fonts come from (may be null).
  Type3PDFFont(MorvaneContext& context, store::Dictionary dictionary,
               document::DocumentCaches* document);
  ~Type3PDFFont() override;

  bool IsType3() const override { return true; }
  bool AlwaysPlaysGlyphProcedures() const override { return play_always_; }
  // code: the glyph id the glyph info gave; 0 plays nothing.
  void PlayGlyphProcedure(std::uint32_t code, GlyphProcedureConsumer& consumer) const override;
  void GetDefaultExtent(const Matrix& matrix, Point& top, Point& bottom) const override;
  void GetGlyphExtent(const Matrix& matrix, Point& top, Point& bottom) const override;
  // The union of the glyph boxes in glyph space.
  Rectangle GetFontBBox() const override { return glyph_box_; }
  // The same in text space.
  Rectangle GetProgramBBox() const override { return text_box_; }
  const std::shared_ptr<fonts::Font>& GetFontProgram() const override { return program_; }
  std::uint64_t GetMemorySize() const override;

  const Matrix& font_matrix() const { return font_matrix_; }
  std::uint64_t glyph_count() const { return procedures_.size(); }
  // The procedure of glyph id n (1 to glyph_count), or none.
  std::optional<store::Dictionary> Procedure(std::uint64_t glyph) const;
  const std::optional<store::Dictionary>& resources() const { return resources_; }
  document::DocumentCaches* document() const { return document_; }

 private:
  void MeasureGlyphs();
  // Plays every procedure into a scratch raster; false when one fails.
  bool TestRender() const;

  document::DocumentCaches* document_;
  std::vector<store::Dictionary> procedures_;
  std::optional<store::Dictionary> resources_;
  Matrix font_matrix_;
  std::shared_ptr<fonts::Font> program_;
  bool play_always_ = false;
  Rectangle glyph_box_;
  Rectangle text_box_;
};

class Type3Font final : public fonts::Font {
 public:
  Type3Font(MorvaneContext& context, const Type3PDFFont& font);

  bool HasOutlines() const override { return false; }
  Rectangle GetFontBBox() const override { return box_; }
  std::uint64_t GetGlyphCount() const override { return font_.glyph_count() + 1; }
  Matrix GetFontMatrix() const override { return font_.font_matrix(); }
  fonts::GlyphAccess GetGlyphAccess() const override { return fonts::GlyphAccess::kByName; }
  const char* const* GetGlyphNames() const override { return nullptr; }
  const char* const* GetBuiltInEncoding() const override { return nullptr; }
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  std::uint64_t GetMemorySize() const override { return sizeof(*this); }
  mvk::engine_unique_ptr<fonts::BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                               bool cached) const override;

  // Whether glyphs drawn with the glyph matrix fit a bitmap; the text
  // painter plays the procedures of those that do not.
  bool FitsBitmap(const Matrix& matrix) const;
  const Type3PDFFont& pdf_font() const { return font_; }

 private:
  const Type3PDFFont& font_;  // owns this program
  Rectangle box_;
};

class Type3BitmapCache final : public fonts::BitmapCache {
 public:
  Type3BitmapCache(const Type3Font& font, const Matrix& matrix, bool cached);
  std::uint64_t GetMemorySize() const override;
  // The glyph played into coverage of the default rectangle, cut to the
  // request's clip; a rectangle past kMaxType3GlyphExtent on a side gives
  // an empty bitmap.
  const fonts::GlyphBitmapHeader* RenderGlyph(const fonts::GlyphRequestKey& key,
                                              const fonts::Font& font,
                                              mvk::transient_heap& heap) override;
  const mvk::int_rectangle& default_rectangle() const { return default_rectangle_; }

 private:
  mvk::int_rectangle default_rectangle_;
};

}  // namespace morvane::pdf::text
