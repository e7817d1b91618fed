#include "engine/render/text_raster_painter.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/thread_pool.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/compositor.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/texture_atlas.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/pixel_walkers.h"

namespace morvane::pdf::render {

using imaging_model::GlyphBitmapHeader;
using imaging_model::GlyphRequestKey;
using imaging_model::PlaneCursor;

namespace text_painter_detail {

enum RunKind : std::uint64_t { kNone = 0, kFull = 1, kPartial = 2 };

// Runs of no coverage or of full coverage at least this long are handed
// over as constant planes, which lets compositing skip them (nothing to
// paint) or copy the element (nothing to mix); shorter ones stay in the
// row, where splitting would cost more per run than it saves.
constexpr std::int32_t kConstantRunMinimum = 32;
// Rows are looked at for such runs only where a glyph is at least this wide:
// in rows of smaller glyphs they are too few to pay for the looking.
constexpr std::int32_t kSplitGlyphWidth = 2 * kConstantRunMinimum;

// How many of the n bytes from p equal v, counted from the first.
std::int32_t LeadingRunOf(const std::uint8_t* p, std::int32_t n, std::uint8_t v) {
  std::int32_t i = 0;
  const std::uint64_t word = 0x0101010101010101ull * v;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w != word) break;
  }
  while (i < n && p[i] == v) ++i;
  return i;
}

// out[i] = U(out[i], in[i]) for n bytes, U the union 255 − D((255 − a)(255 − b))
// in 16-bit sums (the product and the rounding never pass 65535), which the
// compiler widens.
void UniteInto(std::uint8_t* out, const std::uint8_t* in, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint16_t t =
        static_cast<std::uint16_t>((255 - out[i]) * (255 - in[i]) + 128);
    out[i] = static_cast<std::uint8_t>(255 - ((t + (t >> 8)) >> 8));
  }
}

// Where the first run of at least kConstantRunMinimum bytes of 0 or of 255
// starts in the n bytes from p, or n. Such a run holds a whole block of
// eight at any eight-byte step, so blocks are looked at, not bytes.
std::int32_t LongConstantRunStart(const std::uint8_t* p, std::int32_t n) {
  static_assert(kConstantRunMinimum >= 15);
  for (std::int32_t b = 0; b + 8 <= n;) {
    std::uint64_t w;
    std::memcpy(&w, p + b, 8);
    if (w != 0 && w != ~std::uint64_t{0}) {
      b += 8;
      continue;
    }
    const std::uint8_t v = p[b];
    std::int32_t start = b;
    while (start > 0 && p[start - 1] == v) --start;
    const std::int32_t end = b + 8 + LeadingRunOf(p + b + 8, n - b - 8, v);
    if (end - start >= kConstantRunMinimum) return start;
    b = end;
  }
  return n;
}

bool InIntRange(double v) { return std::isfinite(v) && v > -2147483648.0 && v < 2147483647.0; }

std::int32_t Phase(double v, std::int32_t grid) {
  if (grid <= 1) return 0;
  const double f = std::floor((v - std::floor(v)) * grid + 0.5);
  return static_cast<std::int32_t>(f) % grid;
}

// Counts down the tasks of one CacheAllGlyphs call and keeps the last
// failure.
struct TaskLatch {
  std::mutex mutex;
  std::condition_variable done;
  std::uint64_t remaining = 0;
  std::exception_ptr failure;
};

}  // namespace text_painter_detail

namespace tpd = text_painter_detail;

std::int32_t GlyphPixel(double v, std::int32_t grid) {
  return static_cast<std::int32_t>(std::floor(v + 1.0 / (2.0 * std::max(grid, 1))));
}

bool MakeBitmapCacheKey(const fonts::BitmapCache& cache, std::uint64_t glyph,
                        const mvk::int_rectangle* clip, double x, double y, GlyphRequestKey& key) {
  // A glyph whose origin cannot be a pixel is not drawn, and never reaches
  // an integer conversion.
  if (!tpd::InIntRange(x) || !tpd::InIntRange(y)) return false;
  const fonts::SubpixelPositions grid = cache.subpixel_positions();
  const std::uint32_t phase = static_cast<std::uint32_t>(tpd::Phase(x, grid.horizontal)) +
                              256u * static_cast<std::uint32_t>(tpd::Phase(y, grid.vertical));
  if (!clip) {
    key = fonts::MakeGlyphRequestKey(glyph, phase, nullptr);
    return true;
  }
  const std::int64_t fx = static_cast<std::int64_t>(std::floor(x));
  const std::int64_t fy = static_cast<std::int64_t>(std::floor(y));
  auto relative = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  const mvk::int_rectangle r{relative(clip->x0 - fx - kGlyphClipMargin),
                             relative(clip->y0 - fy - kGlyphClipMargin),
                             relative(clip->x1 - fx + kGlyphClipMargin),
                             relative(clip->y1 - fy + kGlyphClipMargin)};
  key = fonts::MakeGlyphRequestKey(glyph, phase, &r);
  return true;
}

std::uint64_t CacheAllGlyphs(fonts::BitmapCache& cache, const fonts::Font& font,
                             const GlyphRequestKey* keys, std::uint64_t count, bool parallel) {
  std::vector<GlyphRequestKey> missing;
  missing.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) missing.push_back(keys[i]);
  const fonts::GlyphRequestKeyLess less;
  std::sort(missing.begin(), missing.end(), less);
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  std::erase_if(missing, [&](const GlyphRequestKey& key) { return cache.FindGlyph(key); });
  if (missing.empty()) return 0;
  if (!parallel || missing.size() < kParallelGlyphMinimum || !font.AllowsParallelRendering() ||
      !fonts::CanRenderGlyphsInParallel()) {
    for (const GlyphRequestKey& key : missing) cache.GetGlyph(key, font);
    return missing.size();
  }
  tpd::TaskLatch latch;
  latch.remaining = missing.size();
  mvk::thread_pool& pool = GetGlobalThreadPool();
  for (const GlyphRequestKey& key : missing) {
    pool.schedule([&latch, &cache, &font, key] {
      try {
        mvk::transient_heap_scope scope;
        cache.GetGlyph(key, font);
      } catch (...) {
        std::lock_guard guard(latch.mutex);
        latch.failure = std::current_exception();
      }
      std::lock_guard guard(latch.mutex);
      if (--latch.remaining == 0) latch.done.notify_all();
    });
  }
  {
    // Other engine threads may run while this one waits for the workers.
    detail::BatonReleaseScope release;
    std::unique_lock lock(latch.mutex);
    latch.done.wait(lock, [&] { return latch.remaining == 0; });
  }
  if (latch.failure) std::rethrow_exception(latch.failure);
  return missing.size();
}

PlacedGlyph* PlaceGlyphs(mvk::transient_heap& heap, const Matrix& ctm, const TextContext& text,
                         std::uint64_t begin, std::uint64_t& end) {
  end = std::min<std::uint64_t>(end, text.glyphs.size());
  const std::uint64_t count = end > begin ? end - begin : 0;
  PlacedGlyph* glyphs = heap.allocate_array<PlacedGlyph>(count ? count : 1);
  auto it = text.glyphs.begin();
  it += static_cast<std::ptrdiff_t>(begin);
  for (std::uint64_t i = 0; i < count; ++i, ++it)
    glyphs[i] = {it->glyph, TransformPoint(ctm, it->origin)};
  return glyphs;
}

TextRasterPainter::TextRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                                     const mvk::int_rectangle& target,
                                     std::shared_ptr<fonts::Font> font,
                                     const Matrix& device_glyph_matrix, const PlacedGlyph* glyphs,
                                     std::uint64_t wanted, gpu::gpuRenderContext* gpu)
    : font_(std::move(font)),
      zero_walker_(imaging_model::ConstantSampleWalker(context, imaging_model::ZeroSample())),
      one_walker_(imaging_model::ConstantSampleWalker(context, imaging_model::OneSample())),
      gpu_(gpu),
      device_glyph_matrix_(device_glyph_matrix) {
  cache_ = fonts::GetBitmapCache(*font_, device_glyph_matrix);
  // Large glyphs are always rasterised within the target: a huge size or
  // text matrix cannot make an unbounded bitmap.
  const Rectangle box = TransformRectBounds(font_->GetFontBBox(), device_glyph_matrix);
  const bool large = !cache_->cached() || !(box.width < kLargeGlyphPixels) ||
                     !(box.height < kLargeGlyphPixels);
  const mvk::int_rectangle* clip = large ? &target : nullptr;
  const fonts::SubpixelPositions grid = cache_->subpixel_positions();

  records_ = heap.allocate_array<GlyphRecord>(wanted ? wanted : 1);
  for (std::uint64_t i = 0; i < wanted; ++i) {
    const Point p = glyphs[i].device;
    GlyphRecord& record = records_[count_];
    record = GlyphRecord{};
    if (!MakeBitmapCacheKey(*cache_, glyphs[i].glyph, clip, p.x, p.y, record.key)) continue;
    record.rect = {GlyphPixel(p.x, grid.horizontal), GlyphPixel(p.y, grid.vertical), 0, 0};
    ++count_;
  }
  std::vector<GlyphRequestKey> keys;
  keys.reserve(static_cast<std::size_t>(count_));
  for (std::uint64_t i = 0; i < count_; ++i) keys.push_back(records_[i].key);
  rasterised_ = CacheAllGlyphs(*cache_, *font_, keys.data(), keys.size());

  for (std::uint64_t i = 0; i < count_; ++i) {
    GlyphRecord& record = records_[i];
    const GlyphBitmapHeader* bitmap = cache_->GetGlyph(record.key, *font_);
    const std::int64_t ix = record.rect.x0, iy = record.rect.y0;
    const std::int64_t x0 = ix + bitmap->rect.x0, y0 = iy + bitmap->rect.y0;
    const std::int64_t x1 = ix + bitmap->rect.x1, y1 = iy + bitmap->rect.y1;
    record.rect = {};
    if (x1 <= x0 || y1 <= y0 || x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN ||
        y1 > INT32_MAX)
      continue;
    record.rect = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                   static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)};
    if (mvk::rectangle::is_empty(mvk::rectangle::intersect(record.rect, target))) continue;
    record.bitmap = bitmap;
    painted_ = mvk::rectangle::unite(painted_, record.rect);
    split_runs_ = split_runs_ || record.rect.x1 - record.rect.x0 >= tpd::kSplitGlyphWidth;
  }
  painted_ = mvk::rectangle::intersect(painted_, target);
  if (mvk::rectangle::is_empty(painted_)) painted_ = {};
  if (gpu_) {
    SetPlanes(0, nullptr, painted_, imaging_model::kNotSteppedByRow);
    return;
  }
  if (!mvk::rectangle::is_empty(painted_)) {
    row_ = heap.create<imaging_model::PixelBuffer>(
        context, heap, mvk::int_rectangle{painted_.x0, 0, painted_.x1, 1},
        imaging_model::CoverageRowLayout(), false);
    row_walker_ = {row_->data(), &row_->bounds(), &row_->descriptor(), row_->data(), 0};
  } else {
    row_walker_ = zero_walker_;
  }
  triples_[tpd::kNone] = {&zero_walker_, nullptr, nullptr};
  triples_[tpd::kFull] = {&one_walker_, nullptr, nullptr};
  triples_[tpd::kPartial] = {&row_walker_, nullptr, nullptr};
  SetPlanes(3, triples_, painted_, 0);
}

mvk::int_rectangle TextRasterPainter::PaintedWithinRows(std::int32_t y0, std::int32_t y1) const {
  const mvk::int_rectangle rows{painted_.x0, y0, painted_.x1, y1};
  mvk::int_rectangle within{};
  for (std::uint64_t i = 0; i < count_; ++i)
    if (records_[i].bitmap)
      within = mvk::rectangle::unite(within, mvk::rectangle::intersect(records_[i].rect, rows));
  return mvk::rectangle::intersect(within, painted_);
}

void TextRasterPainter::SetYImpl(std::int32_t y) {
  y_ = y;
  segmentKind = tpd::kNone;
  row_active_ = row_ && painted_.y0 <= y && y < painted_.y1;
  if (!row_active_) return;
  std::uint8_t* row = row_->data();
  const std::int32_t width = painted_.x1 - painted_.x0;
  std::fill(row, row + width, std::uint8_t{0});
  for (std::uint64_t i = 0; i < count_; ++i) {
    const GlyphRecord& record = records_[i];
    if (!record.bitmap || y < record.rect.y0 || y >= record.rect.y1) continue;
    const std::int32_t bitmap_width = record.rect.x1 - record.rect.x0;
    const std::uint8_t* source =
        record.bitmap->coverage() + static_cast<std::size_t>(y - record.rect.y0) * bitmap_width;
    // Touching anti-aliased glyphs unite their coverage: a bitwise OR
    // would make seams darker than either glyph.
    const std::int32_t from = std::max(record.rect.x0, painted_.x0);
    const std::int32_t to = std::min(record.rect.x1, painted_.x1);
    tpd::UniteInto(row + (from - painted_.x0), source + (from - record.rect.x0), to - from);
  }
}

std::int32_t TextRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  if (!row_active_ || x >= painted_.x1) {
    segmentKind = tpd::kNone;
    return limit;
  }
  if (x < painted_.x0) {
    segmentKind = tpd::kNone;
    return std::min(limit, painted_.x0);
  }
  const std::int32_t end = std::min(limit, painted_.x1);
  if (!split_runs_) {
    segmentKind = tpd::kPartial;
    return end;
  }
  // Long runs of 0 or 255 as constants, the rest as the row.
  const std::uint8_t* row = row_->data() + (x - painted_.x0);
  const std::int32_t n = end - x;
  for (const auto& [value, kind] : {std::pair{std::uint8_t{0}, tpd::kNone},
                                   std::pair{std::uint8_t{255}, tpd::kFull}}) {
    const std::int32_t run = tpd::LeadingRunOf(row, n, value);
    if (run >= tpd::kConstantRunMinimum || (run == n && run > 0)) {
      segmentKind = kind;
      return x + run;
    }
  }
  // Up to the next long constant run.
  const std::int32_t i = tpd::LongConstantRunStart(row, n);
  segmentKind = tpd::kPartial;
  return x + i;
}

void TextRasterPainter::CompositeClip(gpu::gpuElementAttributes& element) {
  if (!gpu_ || !gpu_->GetCompositor()) return;
  gpu::gpuCompositor& compositor = *gpu_->GetCompositor();
  gpu::GlyphTextureCache& glyphs = gpu_->GetGlyphCache();
  gpu::GlyphTextureCache::FontKey font{reinterpret_cast<std::uintptr_t>(cache_.get()), 0, {}};
  const double m[6] = {device_glyph_matrix_.a, device_glyph_matrix_.b, device_glyph_matrix_.c,
                       device_glyph_matrix_.d, 0, 0};
  for (int i = 0; i < 6; ++i) font.matrix[i] = static_cast<float>(m[i]);
  auto findSet = [&]() -> gpu::GlyphTextureCache::GlyphSet& {
    gpu::GlyphTextureCache::GlyphSet& set = glyphs.FindOrAddSet(font);
    // A set made for a bitmap cache that has gone since (its address
    // reused) holds glyphs of another font.
    if (set.owner.lock() != cache_) {
      set = {};
      set.owner = cache_;
    }
    return set;
  };
  gpu::GlyphTextureCache::GlyphSet* set = &findSet();
  std::vector<gpu::gpuQuadElement> quads;
  quads.reserve(static_cast<std::size_t>(count_));
  for (std::uint64_t i = 0; i < count_; ++i) {
    const GlyphRecord& record = records_[i];
    if (!record.bitmap) continue;
    const GlyphRequestKey& k = record.key;
    gpu::GlyphTextureCache::GlyphKey key{k.glyphValue, k.positionValue, k.hasClip,
                                         {k.clip.x0, k.clip.y0, k.clip.x1, k.clip.y1}};
    const gpu::GlyphTextureCache::Glyph* glyph = glyphs.FindGlyph(*set, key);
    if (!glyph) glyph = glyphs.AddGlyph(*set, key, record.bitmap->rect, record.bitmap->coverage());
    if (!glyph) {
      // The atlas is full: what this run placed is drawn first, then the
      // atlas starts over (with cells large enough for this glyph).
      if (!quads.empty()) compositor.AddGlyphElements(quads.data(), quads.size(), element);
      quads.clear();
      compositor.Flush();
      const std::int32_t w = record.rect.x1 - record.rect.x0, h = record.rect.y1 - record.rect.y0;
      glyphs.ClearAndResize(w, h);
      set = &findSet();
      glyph = glyphs.AddGlyph(*set, key, record.bitmap->rect, record.bitmap->coverage());
      if (!glyph) throw gpu::GLES2UnimplementedException("PaintToGpu - glyph larger than the atlas");
    }
    gpu::gpuQuadElement quad;
    quad.SetRect(static_cast<float>(record.rect.x0), static_cast<float>(record.rect.y0),
                 static_cast<float>(record.rect.x1), static_cast<float>(record.rect.y1));
    const float w = static_cast<float>(record.rect.x1 - record.rect.x0);
    const float h = static_cast<float>(record.rect.y1 - record.rect.y0);
    quad.coverage = glyphs.Atlas().Coordinates(glyph->placement, 0, 0, w, h);
    quad.texture = glyphs.PageTexture();
    quads.push_back(quad);
  }
  if (!quads.empty()) compositor.AddGlyphElements(quads.data(), quads.size(), element);
}

}  // namespace morvane::pdf::render
