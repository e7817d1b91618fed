// TextRasterPainter: the shape of a run of glyphs, painted from the 8-bit
// coverage bitmaps of the font's bitmap cache. Missing bitmaps are made up
// front (CacheAllGlyphs), several at once on the worker pool when the font
// allows it; then each row of the painter is the union of the coverage of
// the glyphs that cross it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/fonts/bitmap_cache.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/raster_painter.h"
#include "engine/render/text_context.h"

namespace gpu {
class gpuRenderContext;
}
namespace morvane::imaging_model {
class PixelBuffer;
}

namespace morvane::pdf::render {

// Glyph bitmaps of at least this many device pixels across are rasterised
// clipped to the target (plus a margin), whatever the cache would do.
inline constexpr double kLargeGlyphPixels = 200;
// The margin around a clip that a clipped glyph bitmap keeps.
inline constexpr std::int32_t kGlyphClipMargin = 2;

// The key of a glyph whose device origin is (x, y): the sub-pixel phase
// on the cache's grid and, for a clipped request, the clip relative to the
// integer origin widened by the margin. False, and no key, when the origin
// is not finite or not within the 32-bit range.
bool MakeBitmapCacheKey(const fonts::BitmapCache& cache, std::uint64_t glyph,
                        const mvk::int_rectangle* clip, double x, double y,
                        imaging_model::GlyphRequestKey& key);

// The integer pixel a bitmap of the grid is placed at for a device
// coordinate: floor(v + 1/(2n)), which agrees with the phase's rounding.
std::int32_t GlyphPixel(double v, std::int32_t grid);

// A glyph and its origin in device space.
struct PlacedGlyph {
  std::uint64_t glyph = 0;
  Point device;
};

// Glyphs [begin, end) of the text placed by the CTM, on heap.
PlacedGlyph* PlaceGlyphs(mvk::transient_heap& heap, const Matrix& ctm, const TextContext& text,
                         std::uint64_t begin, std::uint64_t& end);

class TextRasterPainter final : public imaging_model::RasterPainter {
 public:
  // device_glyph_matrix: the linear part of the text rendering matrix
  // times the CTM. With a GPU context the painter has no rows: CompositeClip
  // queues one quad a glyph, sampling the same bitmaps through the
  // context's glyph cache.
  TextRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                    const mvk::int_rectangle& target, std::shared_ptr<fonts::Font> font,
                    const Matrix& device_glyph_matrix, const PlacedGlyph* glyphs,
                    std::uint64_t count, gpu::gpuRenderContext* gpu = nullptr);
  void CompositeClip(gpu::gpuElementAttributes& element) override;

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override { SetYImpl(y_ + 1); }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;
  int GetGPUElementKind() override { return imaging_model::kGPUText; }

  // The union of the rectangles of the glyphs that meet the target.
  const mvk::int_rectangle& painted_bounds() const { return painted_; }
  // The same within rows [y0, y1): outside it the painter's coverage there
  // is zero.
  mvk::int_rectangle PaintedWithinRows(std::int32_t y0, std::int32_t y1) const;
  // Bitmaps rasterised while this painter was made.
  std::uint64_t rasterised_count() const { return rasterised_; }

 private:
  struct GlyphRecord {
    imaging_model::GlyphRequestKey key;
    mvk::int_rectangle rect;
    const imaging_model::GlyphBitmapHeader* bitmap = nullptr;
  };

  std::shared_ptr<fonts::Font> font_;
  std::shared_ptr<fonts::BitmapCache> cache_;
  GlyphRecord* records_ = nullptr;
  std::uint64_t count_ = 0;
  mvk::int_rectangle painted_{};
  imaging_model::PixelBuffer* row_ = nullptr;
  imaging_model::PlaneCursor zero_walker_, one_walker_, row_walker_;
  imaging_model::WalkerTriple triples_[3];
  std::int32_t y_ = 0;
  bool row_active_ = false;
  // Whether runs of no or full coverage are split off (large glyphs only).
  bool split_runs_ = false;
  std::uint64_t rasterised_ = 0;
  gpu::gpuRenderContext* gpu_ = nullptr;
  Matrix device_glyph_matrix_;
};

// Fewer missing bitmaps than this are made on the calling thread: handing
// them to the pool (and starting its workers) costs more than it saves.
inline constexpr std::uint64_t kParallelGlyphMinimum = 64;

// Gets every missing bitmap of the keys into the cache: serially, or on the
// worker pool when at least kParallelGlyphMinimum are missing and the font
// allows parallel rendering (parallel = false forces the calling thread). A
// failing glyph is rethrown here once every task has ended; the others stay
// cached. Answers the number rasterised.
std::uint64_t CacheAllGlyphs(fonts::BitmapCache& cache, const fonts::Font& font,
                             const imaging_model::GlyphRequestKey* keys, std::uint64_t count,
                             bool parallel = true);

}  // namespace morvane::pdf::render
