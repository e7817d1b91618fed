// morvane::fonts::Font: the interface of every font program the engine can
// draw (embedded CFF, Type 1 and TrueType programs, built-in, substituted
// and platform fonts, Type 3 fonts). The PDF font layer holds one program
// per PDF font and asks it for glyph names, encodings, metrics and outlines;
// the text painter asks its bitmap caches (bitmap_cache.h) for glyph
// bitmaps at a device matrix.
//
// Programs are built once, may be shared between threads and are read-only
// afterwards: whatever an operation hands out (names, encodings, outline
// points) goes to the calling thread's transient heap, so a thread must be
// inside an mvk::transient_heap_scope to ask.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/foundation/data_io/data_store.h"
#include "engine/raster/path_point.h"

namespace morvane::fonts {

class BitmapCache;

// Glyph matrices ordered lexicographically over a, b, c, d, e, f.
struct MatrixLess {
  bool operator()(const Matrix& x, const Matrix& y) const;
};

// What a font's cache map of glyph bitmap caches holds: glyph matrix to an
// owned bitmap cache (bitmap_cache.h).
struct bitmap_cache_traits {
  using key_type = Matrix;
  using key_compare = MatrixLess;
  using value_type = mvk::engine_unique_ptr<BitmapCache>;
  // The cache's memory size plus one pointer of entry overhead.
  static std::uint64_t size_of(const value_type& cache);
};
using BitmapCacheMap = mvk::cache_detail::cache_map<bitmap_cache_traits>;

// Glyph outline points in device pixels of the hinting matrix, appended in
// order: move, line, curve (three points: two controls, then the end) and
// close records.
using GlyphOutline = TransientPathStack;

// How the PDF layer addresses a program's glyphs.
enum class GlyphAccess : std::int32_t {
  kByName = 0,      // name-keyed CFF, Type 1, Type 3
  kByCharMaps = 1,  // the program's own character maps (TrueType)
  kByCid = 2,       // CID-keyed CFF, platform CID fonts
  kByCode = 3,      // the character code itself (system fonts)
};

// Sub-pixel positions at which glyph bitmaps of one matrix are rendered.
struct SubpixelPositions {
  std::int32_t horizontal = 1;
  std::int32_t vertical = 1;

  bool operator==(const SubpixelPositions&) const = default;
};

// The rule of the CFF-family programs: with b = 0, 4 horizontal positions
// while the largest of |a|, |b|, |c|, |d| is below 24, 2 below 32, else 1;
// with a = 0 (a quarter turn) the same rule gives the vertical count; any
// other matrix renders at one position.
SubpixelPositions OutlineSubpixelPositions(const Matrix& matrix);

// Whether the engine thread pool may render several glyphs of a font at
// once: only with more than one worker, so that the painter waiting for them
// never waits on itself.
bool CanRenderGlyphsInParallel();

class Font {
 public:
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  virtual ~Font();

  // True when GetGlyphOutline delivers outlines for the engine to
  // scan-convert; false for glyphs drawn another way (Type 3 procedures,
  // platform-drawn fonts).
  virtual bool HasOutlines() const = 0;

  // Appends the glyph's outline, transformed and hinted for the
  // glyph-space-to-device matrix (its translation is not used), to the
  // points and returns the residual matrix still to be applied to them.
  // design_weights (four, multiple-master blending) and horizontal_shift
  // default to the program's own when null. The default adds nothing and
  // returns the identity.
  virtual Matrix GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                                 const double* design_weights,
                                 const double* horizontal_shift) const;

  // The glyph's advance width in em units (1.0 = one em), when the
  // program knows it; none by default.
  virtual std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const;

  // {1, 1} by default.
  virtual SubpixelPositions GetSubpixelPositions(const Matrix& matrix) const;

  // The font's box in em units (1.0 = one em) as {x, y, width, height}.
  virtual Rectangle GetFontBBox() const = 0;
  // Glyph slots (for a CID-keyed program, the highest CID + 1).
  virtual std::uint64_t GetGlyphCount() const = 0;
  // [0.001 0 0 0.001 0 0] for ordinary fonts.
  virtual Matrix GetFontMatrix() const = 0;
  virtual GlyphAccess GetGlyphAccess() const = 0;

  // GetGlyphCount names indexed by glyph (null where a glyph has none) in
  // the calling thread's transient heap, or null when the font has no names.
  virtual const char* const* GetGlyphNames() const = 0;
  // 256 names by code (".notdef" for unassigned codes) in the calling
  // thread's transient heap, or null.
  virtual const char* const* GetBuiltInEncoding() const = 0;
  // For programs addressed through their own character maps: 256 glyph ids
  // by code in the calling thread's transient heap; or, through names, a
  // glyph-name array the PDF layer maps codes through instead. base_encoding
  // is 0 none, 1 MacRomanEncoding, 2 MacExpertEncoding, 3 WinAnsiEncoding.
  // Null for every other program.
  virtual const std::uint16_t* GetCodeToGlyphMap(std::int32_t base_encoding, bool symbolic,
                                                 const char* const** names) const = 0;

  // Whether single-byte codes can be mapped at all (TrueType: it has a
  // `cmap`); embedded programs of simple PDF fonts must.
  virtual bool CanMapCodes() const;
  // Whether the program was read well enough to be drawn.
  virtual bool IsUsable() const;
  // Bytes held: the object, plus the font data store's overhead.
  virtual std::uint64_t GetMemorySize() const;
  // Whether the text painter may render several missing glyph bitmaps of
  // this font at once on the engine thread pool.
  virtual bool AllowsParallelRendering() const;
  // A bitmap cache for one glyph matrix; cached: it goes into this font's
  // map (GetBitmapCache in bitmap_cache.h decides).
  virtual mvk::engine_unique_ptr<BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                                bool cached) const = 0;

  // The font's bitmap caches by glyph matrix; a miss creates one.
  BitmapCacheMap& bitmap_caches() const { return *bitmap_caches_; }

  MorvaneContext& context() const { return context_; }
  const std::shared_ptr<mvk::data_store>& data() const { return data_; }

  // The purgeable cache entry holding this font, when one does: glyph
  // builds add their time to its cost.
  const std::weak_ptr<mvk::cache_detail::cache_entry_base>& cache_entry() const {
    return cache_entry_;
  }
  void set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
    cache_entry_ = std::move(entry);
  }

 protected:
  Font(MorvaneContext& context, std::shared_ptr<mvk::data_store> data);

 private:
  std::weak_ptr<mvk::cache_detail::cache_entry_base> cache_entry_;
  MorvaneContext& context_;
  std::shared_ptr<mvk::data_store> data_;
  std::shared_ptr<BitmapCacheMap> bitmap_caches_;
};

}  // namespace morvane::fonts
