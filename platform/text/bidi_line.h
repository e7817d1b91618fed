// The Unicode bidirectional algorithm (UAX #9) over one paragraph shown as
// one line, as the platform's text system lays text out (GNU FriBidi): each
// character's embedding level (paragraph direction, explicit embeddings and
// isolates, weak and neutral types, paired brackets, implicit levels), then
// the order the line shows them in (white space ending the line at the
// paragraph's level, every run at or above each odd level reversed, from
// the highest level down). Marks are not moved after their base: callers
// that reorder glyphs keep each mark with the glyph it was drawn on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::text {

enum class ParagraphDirection {
  // From the first strong character (L, R or AL) outside isolates; left
  // to right when there is none.
  kFirstStrong,
  kLeftToRight,
  kRightToLeft,
};

struct BidiLine {
  // The paragraph's direction, as given or resolved.
  bool rightToLeft = false;
  // Each character's level (odd: right to left), white space ending the
  // line at the paragraph's.
  std::vector<std::uint8_t> levels;
  // The characters' indices in the order the line shows them, left to
  // right.
  std::vector<std::size_t> visualOrder;
};

// The line of the characters (code points; a surrogate or a value past
// U+10FFFF reads as U+FFFD). std::bad_alloc when the algorithm cannot have
// its memory; std::length_error past 2^30 characters.
BidiLine ResolveBidiLine(std::u32string_view text, ParagraphDirection direction);

}  // namespace platform::text
