// Glyph loading of the TrueType program: the fixed-point scaler of font
// units, the glyph zone (the points of a glyph and its eight phantom
// points) and the loader of simple and composite glyphs. Internal to
// engine/fonts (truetype.cpp, the hinting interpreter and their tests).
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_heap.h"

namespace morvane::fonts::parsers {

// Font units to 26.6 pixels at a ppem (16.16) for a unitsPerEm, by a
// strategy chosen once: a shift when the reduced denominator is a power of
// two, an integer multiply-divide when the numerator is small, a 16.16
// multiply otherwise.
class FUnitScaler {
 public:
  enum Strategy : std::uint8_t { kShift, kMultiplyDivide, kFixedMultiply };

  FUnitScaler() = default;
  FUnitScaler(std::int32_t ppem, std::uint32_t units_per_em);

  // Font units to 26.6 pixels.
  std::int32_t Scale(std::int32_t v) const;
  // 26.6 font units (font units × 64) to 26.6 pixels.
  std::int32_t ScaleSubunits(std::int32_t v) const;
  // 26.6 pixels back to 26.6 font units.
  std::int32_t Unscale(std::int32_t v) const;

  std::int32_t factor() const { return factor_; }
  Strategy strategy() const { return strategy_; }

 private:
  std::int32_t factor_ = 0;  // 16.16: 26.6 pixels per font unit
  std::int64_t num_ = 0;
  std::int64_t den_ = 0;
  std::int32_t shift_ = 0;
  Strategy strategy_ = kFixedMultiply;
};

// Parallel point arrays of a glyph (or of the twilight zone) with room for
// a fixed number of points and contours.
struct GlyphZone {
  std::int32_t* cx = nullptr;  // current (26.6)
  std::int32_t* cy = nullptr;
  std::int32_t* ox = nullptr;  // scaled originals (26.6)
  std::int32_t* oy = nullptr;
  std::int32_t* fx = nullptr;  // font units
  std::int32_t* fy = nullptr;
  std::uint8_t* on_curve = nullptr;
  std::uint8_t* touched = nullptr;  // bit 0 x, bit 1 y
  std::uint16_t* contour_start = nullptr;
  std::uint16_t* contour_end = nullptr;
  std::int32_t point_capacity = 0;
  std::int32_t contour_capacity = 0;
  std::int32_t point_count = 0;
  std::int32_t contour_count = 0;

  // Arrays for at least 9 points in the heap: flags and contours cleared,
  // coordinates left for the loader to write.
  static GlyphZone Make(mvk::transient_heap& heap, std::int32_t points, std::int32_t contours);
};

// Glyph loading results other than the interpreter's error codes.
enum GlyphLoadError : std::int32_t {
  kInvertedBox = 5120,
  kBadPoints = 5121,
  kBadContours = 5123,
  kBadContourCount = 5127,
  kComponentLimit = 5131,
};

// Bounds on a composite glyph's tree whatever `maxp` claims: its depth,
// and the elements one glyph may load in all.
inline constexpr std::int32_t kMaxComponentDepth = 16;
inline constexpr std::int32_t kMaxGlyphElements = 4096;

}  // namespace morvane::fonts::parsers
