// morvane::fonts::parsers::TrueType: the font program for TrueType data (an
// sfnt with `glyf` and `loca` tables), embedded as FontFile2 or otherwise
// handed to the PDF font loader. The constructor reads the table directory
// and the header tables (`head`, `maxp`, `hhea`, `OS/2`, `vhea`); code-to-
// glyph tables come from `cmap`, glyph names from `post`; outlines are
// loaded from `glyf`, scaled to 26.6 pixels at four times the device size,
// hinted by the font's own bytecode (truetype_interpreter.cpp) and raised
// from quadratic to cubic curves (truetype_glyphs.cpp).
//
// Font files are hostile input: every table record is checked when the
// directory is read (a record reaching outside the data counts as absent),
// and every read past the end of the data throws mvk::corrupt_data. A
// program whose `head`, `glyf`, `loca` or `hhea` cannot be used is still
// created but reports itself unusable, so that the PDF font layer falls
// back to another font instead of drawing invisible text.
//
// Outline requests rewrite per-size state (the scalers of the size, the
// CVT, the twilight zone, the interpreter's graphics state); they hold the
// program's mutex, so the renderer, search and the text painter's workers
// may share one program.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/font.h"
#include "engine/foundation/base/engine_heap.h"

namespace morvane::fonts::parsers {

struct GlyphZone;

// A table record as in the file: tag (four ASCII letters), checksum (not
// verified), offset from the start of the data, length.
struct SfntTableRecord {
  std::uint32_t tag = 0;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

constexpr std::uint32_t SfntTag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3]));
}

// The `maxp` values, as in the file except the two component limits.
struct MaxpRecord {
  std::uint16_t num_glyphs = 0;
  std::uint16_t max_points = 0;
  std::uint16_t max_contours = 0;
  std::uint16_t max_composite_points = 0;
  std::uint16_t max_composite_contours = 0;
  std::uint16_t max_zones = 0;
  std::uint16_t max_twilight_points = 0;
  std::uint16_t max_storage = 0;
  std::uint16_t max_function_defs = 0;
  std::uint16_t max_instruction_defs = 0;
  std::uint16_t max_stack_elements = 0;
  std::uint16_t max_size_of_instructions = 0;
  std::uint16_t max_component_elements = 3;  // at least 3
  std::uint16_t max_component_depth = 1;     // 0 read as 1
};

struct SfntDirectory {
  // Font box from `head` (font units).
  std::int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::uint16_t number_of_h_metrics = 0;
  std::uint16_t num_of_long_ver_metrics = 0;
  bool has_vertical_metrics = false;
  // From `OS/2` (typo values) when present, else from `hhea`.
  std::int16_t ascender = 0, descender = 0;
  std::int16_t hhea_descender = 0;
  std::vector<SfntTableRecord, mvk::allocator<SfntTableRecord>> tables;
  const SfntTableRecord* loca = nullptr;
  const SfntTableRecord* glyf = nullptr;
  // 1000 until a readable `head` says otherwise, so that an unusable
  // program still has a finite font matrix and em box.
  std::uint16_t units_per_em = 1000;
  std::uint16_t head_flags = 0;
  Rectangle em_box;
  std::int32_t index_to_loc_format = 0;  // 0 short offsets, 1 long
  MaxpRecord maxp;
};

class TrueType final : public Font {
 public:
  // Reads the directory and header tables; mvk::corrupt_data for an unknown
  // sfnt version, a missing `head`, a unitsPerEm of 0, a missing `maxp`, a
  // `maxp` version other than 1.0 or no glyphs.
  TrueType(MorvaneContext& context, std::shared_ptr<mvk::data_store> data);
  ~TrueType() override;

  bool HasOutlines() const override;
  // The matrix maps font units to device space.
  Matrix GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  // From `hmtx` (the last long metric for glyphs past it).
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override;
  SubpixelPositions GetSubpixelPositions(const Matrix& matrix) const override;
  Rectangle GetFontBBox() const override;
  std::uint64_t GetGlyphCount() const override;
  Matrix GetFontMatrix() const override;
  GlyphAccess GetGlyphAccess() const override;
  const char* const* GetGlyphNames() const override;
  const char* const* GetBuiltInEncoding() const override;
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t base_encoding, bool symbolic,
                                         const char* const** names) const override;
  bool CanMapCodes() const override;
  // The glyphs of Unicode values through the font's Unicode `cmap`
  // subtable (as mvk::sfnt chooses it); 0 for a value it maps to none.
  void GlyphsOfUnicode(std::span<const std::uint32_t> unicode,
                       std::span<std::uint16_t> glyphs) const;
  // False while the program cannot produce outlines.
  bool IsUsable() const override;
  std::uint64_t GetMemorySize() const override;
  mvk::engine_unique_ptr<BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                        bool cached) const override;

  // Appends the glyph's outline for a matrix that maps one em (1.0) to
  // device pixels and answers the residual matrix still to be applied.
  // Nothing is appended and residual is left alone when the program is
  // unusable or the glyph is not below numGlyphs; a glyph that cannot be
  // loaded appends nothing and gets the identity.
  void BuildGlyphOutline(GlyphOutline& points, Matrix& residual, std::uint64_t glyph,
                         const Matrix& matrix) const;

  // Whether outlines are hinted (they are unless switched off here, for
  // comparisons and benchmarks).
  void SetHinting(bool on);

  // The first record with the tag; null when absent (or unusable).
  const SfntTableRecord* FindTable(std::uint32_t tag) const;
  const SfntDirectory& directory() const { return directory_; }

 private:
  struct OutlineState;  // truetype_interpreter.h
  void ReadMetrics(class CffReader& reader);
  // Hinting set-up of one request: the interpreter's tables and `fpgm` at
  // the first, then the size, the CVT and `prep`; false when the request
  // must load unhinted.
  bool PrepareHinting(OutlineState& state, const std::int32_t (&scaling_ppem)[2],
                      const std::int32_t (&exact_ppem)[2], GlyphZone& glyph_zone) const;
  // Runs `prep` for the request, or takes what it left at the same size
  // when it would start from the same storage and definitions.
  bool RunOrReuseControlProgram(OutlineState& state, GlyphZone& glyph_zone) const;

  SfntDirectory directory_;
  mutable bool unusable_ = true;
  Matrix font_matrix_;
  // Outline requests: one at a time (their per-size state is shared).
  mutable std::mutex outline_mutex_;
  mutable bool first_use_ = true;
  mutable std::unique_ptr<OutlineState> outline_state_;
  bool hinting_ = true;
};

// The bitmap cache of a TrueType program: outlines for the cache's matrix
// as the em-to-device matrix, scan-converted like every outline font's.
class TTBitmapCache final : public BitmapCache {
 public:
  TTBitmapCache(const TrueType& font, const Matrix& matrix, bool cached);
  std::uint64_t GetMemorySize() const override;
  const GlyphBitmapHeader* RenderGlyph(const GlyphRequestKey& key, const Font& font,
                                       mvk::transient_heap& heap) override;
  const mvk::int_rectangle& default_rectangle() const { return default_rectangle_; }

 private:
  mvk::int_rectangle default_rectangle_;
};

// The 258 glyph names of the standard Macintosh order (`post` versions 1.0
// and 2.0), with entries 1, 2 and 172 read "uni0000", "uni000D", "uni00A0".
const char* MacStandardGlyphName(std::uint32_t index);

}  // namespace morvane::fonts::parsers
