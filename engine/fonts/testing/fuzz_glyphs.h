// What the CFF-family fuzz harnesses do with a font that parsed: its glyph
// names and encoding, then its first 256 glyphs outlined and scan-converted
// into bitmaps at two matrices (12 pixels upright, 48 rotated and sheared).
// A glyph that is corrupt loses only itself.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/cff.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::fonts::testing {

inline void ExerciseFontGlyphs(parsers::CFF& font, mvk::transient_heap_scope& scope) {
  {
    mvk::transient_heap::mark mark(scope.heap());
    font.GetGlyphNames();
    font.GetBuiltInEncoding();
  }
  const Matrix matrices[] = {{12, 0, 0, -12, 0, 0}, {40, 20, -15, 45, 3, 4}};
  const std::uint64_t glyphs = std::min<std::uint64_t>(font.GetGlyphCount(), 256);
  for (const Matrix& m : matrices) {
    CFFBitmapCache cache(font, m, false);
    mvk::transient_heap records(4096, 1024);
    for (std::uint64_t g = 0; g < glyphs; ++g) {
      mvk::transient_heap::mark mark(scope.heap());
      try {
        cache.RenderGlyph(MakeGlyphRequestKey(g, 1, nullptr), font, records);
      } catch (const mvk::corrupt_data&) {
      }
    }
  }
}

}  // namespace morvane::fonts::testing
