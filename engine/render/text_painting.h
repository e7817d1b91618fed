// Text painting on the CPU: the render consumer's Tj and TJ. Each
// text-showing entry is laid out in a TextContext, its bounds tested
// against the clip, and its glyphs filled from the font's glyph bitmaps
// and/or stroked along their outlines, by the text render mode.
#pragma once

#include <cstdint>

#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/stack.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/path_point.h"

namespace morvane::fonts {
class Font;
}

namespace morvane::imaging_model {
class RasterPainter;
}

namespace morvane::pdf::render {

class RenderConsumer;
class TextContext;

// What a text render mode (Tr 0-7) does.
struct TextRenderModeFlags {
  bool fill;
  bool stroke;
  bool clip;
};
TextRenderModeFlags GetTextRenderModeFlags(std::int32_t mode);

// Hairline strokes in the fill colour thinner than this many device
// pixels are not drawn over a fill.
inline constexpr double kHairlineTextStroke = 0.075;

// Greeked text: a box from the line's top to its bottom vectors times
// this scale, painted with this coverage.
inline constexpr double kGreekingBoxScale = 0.65;
inline constexpr int kGreekingCoverage = 127;

// The glyphs of a batch per paint: 1 when stroking, when transparent glyphs
// do not knock each other out, and for played Type 3 glyphs; otherwise all.
std::uint64_t TextBatchSize(std::int32_t mode, double fill_alpha, double stroke_alpha,
                            bool alpha_is_shape, bool knockout, bool played,
                            std::uint64_t glyph_count);

// The device outlines of glyphs [begin, end), each placed at its device
// origin snapped to the font's sub-pixel grid.
void AddGlyphOutlines(const fonts::Font& font, const Matrix& ctm, const Matrix& device_glyph_matrix,
                      const TextContext& text, std::uint64_t begin, std::uint64_t end,
                      TransientPathStack& path);

// Whether a text-showing entry's bounds are still the unbounded value of
// an entry never laid out.
bool TextEntryBoundsUnset(const content::TextExtentCache& bounds);

// What a text-showing entry is, by its font and the bounds it holds.
inline constexpr int kVisibleText = 0;
inline constexpr int kUnusableFontText = 1;
inline constexpr int kInvisibleText = 2;
// kVisibleText for fonts that play their glyph procedures; otherwise
// kInvisibleText for empty bounds or bounds that miss the clip (set:
// kVisibleText and unset = true for bounds never computed), and
// kUnusableFontText, with the rendering event (0, 2, 1), when the font
// cannot be used. mvk::corrupt_data without a font.
int ClassifyTextEntry(RenderConsumer& consumer, bool& unset,
                      const content::TextExtentCache& bounds);

// The operations installed in the content layer's table.
void ShowTextOperation(RenderConsumer& consumer, const std::uint8_t* bytes, std::uint64_t length,
                       content::TextExtentCache& entry);
bool TakeTextClipOperation(RenderConsumer& consumer, imaging_model::RasterPainter*& mask,
                           mvk::int_rectangle& area);
void ShowTextArrayOperation(RenderConsumer& consumer, const content::ParserOperand* elements,
                            std::uint64_t count, content::TextExtentCache& entry);

}  // namespace morvane::pdf::render
