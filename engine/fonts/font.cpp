/*
 * Holds the behaviour a font program inherits unless it overrides it, and ties each font to its
 * map of bitmap caches. The map calls back into the font's virtual CreateBitmapCache, so the
 * subclass decides what kind of cache a matrix gets.
 */
#include "engine/fonts/font.h"

#include <algorithm>
#include <cmath>

#include "engine/fonts/bitmap_cache.h"
#include "engine/foundation/base/thread_pool.h"

namespace morvane::fonts {

SubpixelPositions OutlineSubpixelPositions(const Matrix& matrix) {
  // A matrix with a = d = 20 and b = c = 0 gives {4, 1}; a = d = 24 already gives {2, 1}. A
  // quarter turn with b = 28, c = -28 gives {1, 2}.
  const double largest = std::max({std::fabs(matrix.a), std::fabs(matrix.b), std::fabs(matrix.c),
                                   std::fabs(matrix.d)});
  const std::int32_t count = largest < 24 ? 4 : largest < 32 ? 2 : 1;
  if (matrix.b == 0) return {count, 1};
  if (matrix.a == 0) return {1, count};
  return {1, 1};
}

bool CanRenderGlyphsInParallel() {
  return ProcessorCount() > 1;
}

// The callback captures a bare this and calls a pure virtual method, so it must not run before the
// subclass is constructed or after the font is gone.
Font::Font(MorvaneContext& context, std::shared_ptr<mvk::data_store> data)
    : context_(context),
      data_(std::move(data)),
      bitmap_caches_(BitmapCacheMap::create(
          [this](const Matrix& matrix) { return CreateBitmapCache(matrix, true); })) {}

// The map and its entries keep each other alive; the font lets them go.
Font::~Font() { bitmap_caches_->clear(); }

Matrix Font::GetGlyphOutline(GlyphOutline&, std::uint64_t, const Matrix&, const double*,
                             const double*) const {
  return Matrix{};
}

std::optional<double> Font::GetGlyphAdvance(std::uint64_t) const { return std::nullopt; }

SubpixelPositions Font::GetSubpixelPositions(const Matrix&) const { return {}; }

bool Font::CanMapCodes() const { return true; }

bool Font::IsUsable() const { return true; }

std::uint64_t Font::GetMemorySize() const {
  return sizeof(Font) + (data_ ? sizeof(mvk::data_store) : 0);
}

bool Font::AllowsParallelRendering() const { return false; }

}  // namespace morvane::fonts
