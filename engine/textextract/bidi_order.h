// The logical order of a line whose glyphs were drawn in visual order
// (left to right along the writing direction), as many producers write
// right-to-left text: the line's units (glyphs, or characters) reordered as
// the Unicode bidirectional algorithm (UAX #9) orders them for display.
// Reordering a visual line so gives back the order it was typed in for
// text without explicit embeddings: each right-to-left run reversed, the
// numbers and left-to-right words inside it kept as they read.
//
// The algorithm is the implicit one: weak types (W1-W7), neutrals (N1,
// N2), implicit levels (I1, I2), trailing white space (L1) and the
// reversal (L2); explicit embedding and isolate controls count as neutrals.
// The paragraph's direction is that of most of the line's strong letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/textextract/character_tables.h"

namespace morvane::pdf::textextract {

// R or AL; L, R or AL.
inline bool IsRightToLeftClass(BidiClass c) { return c == BidiClass::kR || c == BidiClass::kAL; }
inline bool IsStrongClass(BidiClass c) { return c == BidiClass::kL || IsRightToLeftClass(c); }

// The order of the units: order[i] is the visual index of the i-th unit in
// logical order. classes: each unit's class, left to right.
std::vector<std::size_t> LogicalOrderOfVisualLine(const BidiClass* classes, std::size_t count);

// Whether a line's right-to-left units were drawn in visual order: along
// each unit's start along the writing direction, in the order they were
// drawn. Drawn right to left (each unit before the previous one, as a
// producer writing logical order places them) is not.
bool DrawnInVisualOrder(const BidiClass* classes, const double* along, std::size_t count);

// The logical order of a line's units as drawn (classes and along in
// drawing order): when some unit is a right-to-left letter and the line was
// drawn in visual order, the units sorted along the line when most of its
// letters are right to left (left to right; units at one place keep their
// drawing order) and then reordered as
// LogicalOrderOfVisualLine orders them; order[i] is the drawing index of
// the i-th unit in logical order. Empty when the line is read as drawn.
std::vector<std::size_t> LogicalOrderOfDrawnLine(const BidiClass* classes, const double* along,
                                                 std::size_t count);

// The class a unit of several characters reads as: its first strong one
// (L, R, AL), else its first character's; a unit of none is ON.
BidiClass UnitBidiClass(const std::uint32_t* characters, std::size_t count);

}  // namespace morvane::pdf::textextract
