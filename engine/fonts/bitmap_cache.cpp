#include "engine/fonts/bitmap_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::fonts {

GlyphRequestKey MakeGlyphRequestKey(std::uint64_t glyph, std::uint32_t subpixel_position,
                                    const mvk::int_rectangle* clip) {
  if (glyph == GlyphRequestKey::kAbsentGlyph || subpixel_position == GlyphRequestKey::kAbsentPosition)
    mvk::throw_overflow_error();
  GlyphRequestKey key;
  key.glyphValue = glyph;
  key.positionValue = subpixel_position;
  if (clip) {
    key.hasClip = true;
    key.clip = *clip;
  }
  return key;
}

bool GlyphRequestKeyLess::operator()(const GlyphRequestKey& a, const GlyphRequestKey& b) const {
  auto tie = [](const GlyphRequestKey& k) {
    return std::tie(k.glyphValue, k.positionValue, k.hasClip, k.clip.x0, k.clip.y0, k.clip.x1,
                    k.clip.y1);
  };
  return tie(a) < tie(b);
}

bool MatrixLess::operator()(const Matrix& x, const Matrix& y) const {
  return std::tie(x.a, x.b, x.c, x.d, x.e, x.f) < std::tie(y.a, y.b, y.c, y.d, y.e, y.f);
}

std::uint64_t bitmap_cache_traits::size_of(const value_type& cache) {
  return (cache ? cache->GetMemorySize() : 0) + sizeof(void*);
}

// ---- BitmapCache

BitmapCache::BitmapCache(const Font& font, const Matrix& matrix, bool cached)
    : matrix_(matrix), subpixels_(font.GetSubpixelPositions(matrix)), cached_(cached) {
  glyph_heap_.set_shared(true);
}

BitmapCache::~BitmapCache() = default;

std::uint64_t BitmapCache::GetMemorySize() const {
  std::lock_guard guard(mutex_);
  return glyph_bytes_ + sizeof(BitmapCache);
}

void BitmapCache::set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
  std::lock_guard guard(mutex_);
  cache_entry_ = std::move(entry);
}

const GlyphBitmapHeader* BitmapCache::FindGlyph(const GlyphRequestKey& key) {
  std::lock_guard guard(mutex_);
  auto it = glyphs_.find(key);
  return it == glyphs_.end() ? nullptr : it->second;
}

const GlyphBitmapHeader* BitmapCache::GetGlyph(const GlyphRequestKey& key, const Font& font) {
  if (const GlyphBitmapHeader* found = FindGlyph(key)) return found;
  const GlyphBitmapHeader* record = RenderGlyph(key, font, glyph_heap_);
  std::shared_ptr<mvk::cache_detail::cache_entry_base> entry;
  {
    std::lock_guard guard(mutex_);
    auto [it, inserted] = glyphs_.try_emplace(key, record);
    if (!inserted) return it->second;  // another thread's record won
    glyph_bytes_ += record->size;
    entry = cache_entry_.lock();
  }
  if (entry) entry->update_size();
  return record;
}

GlyphBitmapHeader* BitmapCache::AllocateGlyphBitmap(mvk::transient_heap& heap,
                                                    const mvk::int_rectangle& rect,
                                                    const GlyphRequestKey& key) {
  const std::uint64_t size = imaging_model::GlyphBitmapSize(rect);
  auto* header = static_cast<GlyphBitmapHeader*>(
      heap.allocate(static_cast<std::size_t>(mvk::checked_size_to_int64(size)), alignof(GlyphBitmapHeader)));
  imaging_model::InitGlyphBitmapHeader(*header, rect);
  header->key = key;
  return header;
}

// ---- Look-up

std::shared_ptr<BitmapCache> GetBitmapCache(const Font& font, const Matrix& matrix) {
  const Rectangle box = TransformRectBounds(font.GetFontBBox(), matrix);
  const double larger = std::max(box.width, box.height);
  if (larger < 200) {
    auto entry = font.bitmap_caches().get_entry(matrix);
    BitmapCache* cache = entry->value().get();
    cache->set_cache_entry(entry);
    return std::shared_ptr<BitmapCache>(entry, cache);
  }
  // Very large glyphs (or a box that is not finite) are rendered afresh.
  return std::shared_ptr<BitmapCache>(font.CreateBitmapCache(matrix, false).release(),
                                      mvk::engine_delete{});
}

mvk::int_rectangle DefaultGlyphRectangle(const Rectangle& font_box, const Matrix& matrix) {
  const Matrix scaled{matrix.a * 8, matrix.b * 8, matrix.c * 8, matrix.d * 8, 0, 0};
  mvk::int_rectangle rect;
  if (!imaging_model::MapExtentToIntBounds(rect, font_box, scaled)) return {};
  constexpr std::int32_t e = kMaxUnclippedGlyphExtent;
  return mvk::rectangle::intersect(rect, {-e, -e, e, e});
}

// ---- CFF-family caches

CFFBitmapCache::CFFBitmapCache(const Font& font, const Matrix& matrix, bool cached)
    : BitmapCache(font, matrix, cached),
      default_rectangle_(DefaultGlyphRectangle(font.GetFontBBox(), matrix)) {}

std::uint64_t CFFBitmapCache::GetMemorySize() const {
  return BitmapCache::GetMemorySize() - sizeof(BitmapCache) + sizeof(CFFBitmapCache);
}

Matrix CFFBitmapCache::OutlineGlyph(const GlyphRequestKey& key, const Font& font,
                                    GlyphOutline& points) const {
  const Matrix& m = matrix();
  const Matrix outline_matrix = font.GetFontMatrix() == Matrix{0.001, 0, 0, 0.001, 0, 0}
                                    ? Matrix{m.a / 1000, m.b / 1000, m.c / 1000, m.d / 1000,
                                             m.e / 1000, m.f / 1000}
                                    : ConcatMatrices(font.GetFontMatrix(), m);
  Matrix residual = font.GetGlyphOutline(points, key.glyph(), outline_matrix, nullptr, nullptr);
  // The bitmap is drawn at the glyph origin's pixel, shifted by the
  // requested sub-pixel position.
  const std::uint32_t position = key.position();
  residual.e = static_cast<double>(position & 0xff) / subpixel_positions().horizontal;
  residual.f = static_cast<double>(position >> 8 & 0xff) / subpixel_positions().vertical;
  return residual;
}

const GlyphBitmapHeader* CFFBitmapCache::RenderGlyph(const GlyphRequestKey& key, const Font& font,
                                                     mvk::transient_heap& heap) {
  mvk::transient_heap& scratch = CurrentThreadHeap();
  mvk::transient_heap::mark mark(scratch);
  GlyphOutline points(TransientAllocator{&scratch});
  const Matrix residual = OutlineGlyph(key, font, points);
  return ScanConvertOutline(font.context(), heap, key, points, residual,
                            key.hasClip ? key.clip : default_rectangle_);
}

const GlyphBitmapHeader* BitmapCache::ScanConvertOutline(MorvaneContext& context,
                                                         mvk::transient_heap& heap,
                                                         const GlyphRequestKey& key,
                                                         const GlyphOutline& points,
                                                         const Matrix& residual,
                                                         const mvk::int_rectangle& clip) {
  if (points.empty() || mvk::rectangle::is_empty(clip)) return AllocateGlyphBitmap(heap, {}, key);
  mvk::transient_heap& scratch = CurrentThreadHeap();
  mvk::transient_heap::mark mark(scratch);
  const imaging_model::PaintArea area{clip, clip.x0, clip.x1};
  auto* painter = scratch.create<imaging_model::GlyphPathPainter>(
      context, scratch, nullptr, area, points.begin(), points.end(), residual, nullptr, false);
  mvk::int_rectangle rect = painter->deviceBounds();
  if (mvk::rectangle::is_empty(rect)) rect = {};
  GlyphBitmapHeader* record = AllocateGlyphBitmap(heap, rect, key);
  // Rows from y0 on, each exactly the width: no padding.
  const std::size_t width = static_cast<std::size_t>(rect.x1 - rect.x0);
  auto* sums = static_cast<std::int32_t*>(scratch.allocate(
      static_cast<std::size_t>(mvk::checked_size_to_int64(
          mvk::checked_array_size(std::uint64_t{width} + 1, 2 * sizeof(std::int32_t)))),
      alignof(std::int32_t)));
  std::uint8_t* out = record->coverage();
  for (std::int32_t y = rect.y0; y < rect.y1; ++y, out += width)
    painter->FillCoverageRow(y, rect.x0, rect.x1, out, sums);
  return record;
}

}  // namespace morvane::fonts
