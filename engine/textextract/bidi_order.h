// The logical order of a line of mixed-direction text, from its glyphs as
// a page draws them. Producers draw right-to-left text in every order: in
// logical order, each glyph placed left of the one before (as cairo
// writes it), in visual order (left to right), or runs in visual order
// with each right-to-left run in logical order inside. Whatever the order,
// the glyphs' places give the line as it is shown, left to right, and the
// Unicode bidirectional algorithm (platform/text/bidi_line.h) orders it:
// reordering a shown line by the levels the algorithm gives it yields the
// order it was typed in for text without explicit embeddings, each
// right-to-left run reversed, the numbers and left-to-right words inside
// it kept as they read. The paragraph's direction is the one whose first
// strong letter the shown line agrees with (a right-to-left paragraph
// ends at the line's left, so its first strong letter is the rightmost's
// direction, a left-to-right one's the leftmost's), by most letters when
// both or neither agree. A line drawn in an order the algorithm itself
// shows as the glyphs stand is read as drawn: that order is the logical
// one, its paragraph's direction the first strong letter's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/textextract/character_tables.h"

namespace morvane::pdf::textextract {

// R or AL; L, R or AL.
inline bool IsRightToLeftClass(BidiClass c) { return c == BidiClass::kR || c == BidiClass::kAL; }
inline bool IsStrongClass(BidiClass c) { return c == BidiClass::kL || IsRightToLeftClass(c); }

// One glyph of a line (or a unit read in its place): the character it
// reads as, where it starts along the line's writing direction and where
// its advance ends. A mark (class NSM) goes with the glyph drawn before it.
struct DrawnUnit {
  std::uint32_t character = 0;
  double start = 0;
  double end = 0;
};

// The order to read the units in, given in drawing order: order[i] is the
// drawing index of the i-th unit in logical order. Empty when the line is
// read as drawn: it holds no right-to-left letter, or it was drawn in
// logical order.
std::vector<std::size_t> LogicalOrderOfDrawnLine(const DrawnUnit* units, std::size_t count);

// A gap of a line as it stands: two glyphs side by side, each with the
// marks drawn after it ([left, leftEnd) and [right, rightEnd) in drawing
// order), the left one's advance ending more than the gap asked for before
// the right one starts.
struct ShownGap {
  std::size_t left, leftEnd, right, rightEnd;
};

// The line's gaps wider than minGap, left to right, between glyphs that
// advance (a unit of no advance, such as a marked-content boundary, stands
// in no gap) and are not white space: where a line whose glyphs were not
// drawn left to right reads its spaces, which the gaps in drawing order
// do not give (a run drawn leftwards leaves none, the jump to the next run
// one that is none).
std::vector<ShownGap> GapsOfShownLine(const DrawnUnit* units, std::size_t count, double minGap);

// The character a unit of several characters reads as: its first strong
// one (L, R, AL), else its first; a unit of none, or of strong letters of
// both directions (one glyph standing for a whole phrase), reads as
// U+FFFC, neutral, and stays where it was drawn.
std::uint32_t UnitCharacter(const std::uint32_t* characters, std::size_t count);

// The same, the unit's characters told one by one.
class UnitReading {
 public:
  void Add(std::uint32_t c);
  std::uint32_t character() const;
  // Whether a right-to-left letter (R, AL) was told.
  bool rightToLeft() const { return rightToLeft_; }

 private:
  std::uint32_t first_ = 0xFFFC;
  std::uint32_t strong_ = 0;
  bool any_ = false, mixed_ = false, rightToLeft_ = false;
};

}  // namespace morvane::pdf::textextract
