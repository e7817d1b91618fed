// Glyph bitmaps, kept per font program and per device matrix. Every font
// program owns a cache map from glyph matrices to BitmapCaches; a bitmap
// cache renders each glyph once (outline, then 16-times super-sampled
// coverage) and keeps the 8-bit result in a transient heap of its own, the
// records never freed one by one. Caches are entries of the engine's
// purgeable caches: their sizes and build times drive the memory-pressure
// purge, which frees a cache's glyphs all at once.
//
// The text painter asks GetBitmapCache for a font's cache at a glyph
// matrix (very large glyphs get a fresh, uncached one), makes request keys
// with MakeGlyphRequestKey and gets bitmaps through GetGlyph.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/fonts/font.h"
#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/glyph_bitmap.h"

namespace morvane::fonts {

using imaging_model::GlyphBitmapHeader;
using imaging_model::GlyphRequestKey;

// A request: the glyph (id, code or Unicode value as the program addresses
// its glyphs), the sub-pixel position (horizontal index in byte 0, vertical
// in byte 1) and an optional clip rectangle in device pixels.
// std::overflow_error when the glyph or the position is all ones.
GlyphRequestKey MakeGlyphRequestKey(std::uint64_t glyph, std::uint32_t subpixel_position,
                                    const mvk::int_rectangle* clip);

struct GlyphRequestKeyLess {
  bool operator()(const GlyphRequestKey& a, const GlyphRequestKey& b) const;
};

class BitmapCache {
 public:
  // Copies the matrix, asks the font for its sub-pixel counts at it, and
  // starts with no glyphs. cached: the cache lives in its font's map.
  BitmapCache(const Font& font, const Matrix& matrix, bool cached);
  BitmapCache(const BitmapCache&) = delete;
  BitmapCache& operator=(const BitmapCache&) = delete;
  virtual ~BitmapCache();

  // The glyph bytes held plus the object itself.
  virtual std::uint64_t GetMemorySize() const;

  // Renders one glyph into a record allocated from heap. Exceptions (a
  // corrupt charstring) leave nothing behind that counts.
  virtual const GlyphBitmapHeader* RenderGlyph(const GlyphRequestKey& key, const Font& font,
                                               mvk::transient_heap& heap) = 0;

  // The cached record of a request, or null.
  const GlyphBitmapHeader* FindGlyph(const GlyphRequestKey& key);
  // The record of a request, rendered (outside the lock) when missing; when
  // two threads render one glyph the first inserted record wins.
  const GlyphBitmapHeader* GetGlyph(const GlyphRequestKey& key, const Font& font);

  const Matrix& matrix() const { return matrix_; }
  SubpixelPositions subpixel_positions() const { return subpixels_; }
  bool cached() const { return cached_; }

  void set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry);

 protected:
  // A record for the rectangle, the key copied, from the heap; the size
  // through checked arithmetic (std::overflow_error).
  static GlyphBitmapHeader* AllocateGlyphBitmap(mvk::transient_heap& heap,
                                                const mvk::int_rectangle& rect,
                                                const GlyphRequestKey& key);
  mvk::transient_heap& glyph_heap() { return glyph_heap_; }
  // The record of an outline (points under residual, in the current
  // thread's scratch heap) scan-converted at 16 samples per pixel within
  // clip into unpadded coverage rows; an empty record when nothing marks.
  static const GlyphBitmapHeader* ScanConvertOutline(MorvaneContext& context,
                                                     mvk::transient_heap& heap,
                                                     const GlyphRequestKey& key,
                                                     const GlyphOutline& points,
                                                     const Matrix& residual,
                                                     const mvk::int_rectangle& clip);

 private:
  std::weak_ptr<mvk::cache_detail::cache_entry_base> cache_entry_;
  Matrix matrix_;
  // Shared: glyphs of one cache may be rendered on several threads.
  mvk::transient_heap glyph_heap_{2048, 512};
  SubpixelPositions subpixels_;
  mutable std::mutex mutex_;
  std::uint64_t glyph_bytes_ = 0;  // under mutex_
  std::map<GlyphRequestKey, const GlyphBitmapHeader*, GlyphRequestKeyLess,
           mvk::allocator<std::pair<const GlyphRequestKey, const GlyphBitmapHeader*>>>
      glyphs_;  // under mutex_
  bool cached_;
};

// The bitmap cache of a font at a glyph matrix: from the font's cache map
// when the font box transformed by the matrix is below 200 device units on
// its larger side; otherwise (very large glyphs, or a box that is not
// finite) a new cache of its own, never shared.
std::shared_ptr<BitmapCache> GetBitmapCache(const Font& font, const Matrix& matrix);

// The default glyph rectangle of the outline fonts' caches: the font box,
// scaled by 8 about the glyph origin and mapped through the matrix's linear
// part, rounded out, and kept within kMaxUnclippedGlyphExtent of the origin;
// empty when it is not finite or leaves the 32-bit range. A request without
// a clip of its own is drawn within it: glyphs of 200 device units and more
// come with the text painter's clip, so the bound only stops a font box of
// absurd size (or a hostile outline) from making a bitmap of gigabytes.
inline constexpr std::int32_t kMaxUnclippedGlyphExtent = 2048;
mvk::int_rectangle DefaultGlyphRectangle(const Rectangle& font_box, const Matrix& matrix);

// The bitmap cache of the CFF-family programs (CFF, Type 1 and the fonts
// derived from them): outlines from the program, scan-converted at 16
// samples per pixel into the request's clip rectangle, else into the
// default glyph rectangle.
class CFFBitmapCache final : public BitmapCache {
 public:
  CFFBitmapCache(const Font& font, const Matrix& matrix, bool cached);
  std::uint64_t GetMemorySize() const override;
  const GlyphBitmapHeader* RenderGlyph(const GlyphRequestKey& key, const Font& font,
                                       mvk::transient_heap& heap) override;
  const mvk::int_rectangle& default_rectangle() const { return default_rectangle_; }
  // Appends the request's glyph outline, for the cache's matrix (divided
  // by 1000 when the font matrix is the usual [0.001 0 0 0.001 0 0], else
  // after the font matrix), and answers the residual matrix whose
  // translation is the requested sub-pixel offset.
  Matrix OutlineGlyph(const GlyphRequestKey& key, const Font& font, GlyphOutline& points) const;

 private:
  mvk::int_rectangle default_rectangle_;
};

}  // namespace morvane::fonts
