// The header of a glyph bitmap record: the request it answers, its pixel
// rectangle and its total size. The record is one block, the header
// followed by one coverage byte per pixel (0 none, 255 full), rows from y0
// on, x1 − x0 bytes a row without padding. The glyph bitmap caches of the
// font layer make and keep these; the rasteriser sizes and fills them.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "engine/foundation/base/geometry.h"

namespace morvane::imaging_model {

// What the text painter asks a bitmap cache for.
struct GlyphRequestKey {
  static constexpr std::uint64_t kAbsentGlyph = ~std::uint64_t{0};
  static constexpr std::uint32_t kAbsentPosition = ~std::uint32_t{0};

  std::uint64_t glyphValue = kAbsentGlyph;
  // Byte 0: the horizontal sub-pixel position index; byte 1: the vertical.
  std::uint32_t positionValue = kAbsentPosition;
  bool hasClip = false;
  mvk::int_rectangle clip;  // device pixels

  // Reading an absent value is a logic error.
  std::uint64_t glyph() const {
    if (glyphValue == kAbsentGlyph) throw std::bad_cast();
    return glyphValue;
  }
  std::uint32_t position() const {
    if (positionValue == kAbsentPosition) throw std::bad_cast();
    return positionValue;
  }

  bool operator==(const GlyphRequestKey&) const = default;
};

struct GlyphBitmapHeader {
  GlyphRequestKey key;
  mvk::int_rectangle rect;  // device pixels, x1 and y1 exclusive
  std::uint64_t size = 0;   // of the whole record

  unsigned char* coverage() { return reinterpret_cast<unsigned char*>(this + 1); }
  const unsigned char* coverage() const {
    return reinterpret_cast<const unsigned char*>(this + 1);
  }
};

// The record's size for a pixel rectangle: the header plus one byte per
// pixel (an inverted rectangle has none). std::overflow_error when it does
// not fit 64 bits.
std::uint64_t GlyphBitmapSize(const mvk::int_rectangle& rect);

// Both key values absent, no clip, the rectangle and the size.
void InitGlyphBitmapHeader(GlyphBitmapHeader& header, const mvk::int_rectangle& rect);

}  // namespace morvane::imaging_model
