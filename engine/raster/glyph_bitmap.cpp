/*
 * Computes the size of a glyph bitmap record with overflow checks, and resets a header to match it
 * without touching the coverage bytes.
 */
#include "engine/raster/glyph_bitmap.h"

#include <algorithm>

#include "engine/foundation/base/checked_arithmetic.h"

namespace morvane::imaging_model {

std::uint64_t GlyphBitmapSize(const mvk::int_rectangle& rect) {
  // Subtracted in 64 bits so that extreme edges do not wrap; x0 = 5, x1 = 2 gives -3, clamped to
  // 0, leaving only the header.
  const std::int64_t width = std::max<std::int64_t>(0, std::int64_t{rect.x1} - rect.x0);
  const std::int64_t height = std::max<std::int64_t>(0, std::int64_t{rect.y1} - rect.y0);
  return mvk::checked_offset_add(
      mvk::checked_size_multiply(static_cast<std::uint64_t>(width),
                                 static_cast<std::uint64_t>(height)),
      sizeof(GlyphBitmapHeader));
}

void InitGlyphBitmapHeader(GlyphBitmapHeader& header, const mvk::int_rectangle& rect) {
  header.key = GlyphRequestKey{};
  header.rect = rect;
  header.size = GlyphBitmapSize(rect);
}

}  // namespace morvane::imaging_model
