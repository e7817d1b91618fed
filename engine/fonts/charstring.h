// The charstring interpreter of the CFF-family programs: one interpreter for
// Type 2 charstrings (CFF) and Type 1 charstrings (Type 1 programs, whose
// class supplies decrypted charstrings and subroutines through the CFF
// class's virtual operations), with the vertical hinter. Horizontal stems
// and the alignment zones of the font dictionary (BlueValues, OtherBlues,
// BlueScale, BlueShift, BlueFuzz) build a piecewise-linear map of glyph y to
// device y applied to every outline point; vertical stems are counted but
// move nothing.
//
// Hostile charstrings end in mvk::corrupt_data: operand stack bounds, more
// than 10 nested subroutine calls, more than 96 stems at a hint mask,
// routines or masks that run past their end, an accent inside an accent,
// and a budget of operators per glyph (subroutine fan-out under the depth
// limit would otherwise be exponential). Stems beyond 96 are ignored and the
// hint map never holds more than 192 edges. The points already appended stay;
// the caller discards the glyph.
#pragma once

#include <cstdint>

#include "engine/fonts/cff.h"

namespace morvane::fonts::parsers {

// Operators one glyph may execute, subroutines and accents included.
inline constexpr std::uint32_t kCharStringOperatorBudget = 200000;

// The hinting matrix {a, b = 0, c, d > 0} and the residual (an axis
// permutation or reflection, or, for a general matrix, the whole linear
// part with an identity hinting matrix) into which a device matrix splits:
// device = hinting then residual. Translations are 0.
struct MatrixSplit {
  Matrix hinting;
  Matrix residual;
};
MatrixSplit SplitHintingMatrix(const Matrix& device);

// The effective alignment zones of a font dictionary at a vertical scale.
struct AlignmentZone {
  double bottom;
  double top;
  double flat;  // device position edges are aligned to
  bool is_bottom;
};
struct AlignmentZones {
  std::int32_t count = 0;
  AlignmentZone zones[12];
  bool suppress_overshoot = false;
  double suppression = 0;  // the amount s
  double blue_scale = 0;   // after the caps
};
AlignmentZones ComputeAlignmentZones(const CffFontDict& dict, double vertical_scale);

// Interprets one charstring into the points: the glyph's font dictionary,
// the hinting matrix, whether this run is an accent's (nested), design
// weights (may be null), the start point and the horizontal shift. With
// hint false the stems are read but the outline is only scaled, as an
// unhinted reference for tests.
void RunCharString(const CFF& font, CffReader& reader, GlyphOutline& points,
                   const CharStringEntry& entry, const CffFontDict& dict, const Matrix& hinting,
                   bool nested, const double* design_weights, double start_x, double start_y,
                   double horizontal_shift, bool hint = true);

}  // namespace morvane::fonts::parsers
