/*
 * Runs one line of code points through FriBidi and returns its levels, visual order and resolved
 * direction. The calls build on each other: character types feed the bracket types, both feed the
 * embedding levels, and the reordering needs types, levels and resolved base.
 */
#include "platform/text/bidi_line.h"

#include <fribidi.h>

#include <new>
#include <numeric>
#include <stdexcept>

namespace platform::text {

BidiLine ResolveBidiLine(std::u32string_view text, ParagraphDirection direction) {
  BidiLine line;
  line.rightToLeft = direction == ParagraphDirection::kRightToLeft;
  // Empty text never reaches FriBidi, so its direction is the given one, or left to right for
  // kFirstStrong.
  if (text.empty()) return line;
  // Keeps the cast to FriBidi's signed int index below from overflowing.
  if (text.size() > (std::size_t{1} << 30)) throw std::length_error("a line of over 2^30 characters");
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> characters(text.begin(), text.end());
  for (FriBidiChar& c : characters)
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  fribidi_get_bidi_types(characters.data(), n, types.data());
  fribidi_get_bracket_types(characters.data(), n, types.data(), brackets.data());
  FriBidiParType base = direction == ParagraphDirection::kLeftToRight   ? FRIBIDI_PAR_LTR
                        : direction == ParagraphDirection::kRightToLeft ? FRIBIDI_PAR_RTL
                                                                        : FRIBIDI_PAR_ON;
  std::vector<FriBidiLevel> levels(text.size());
  // Also replaces base with the resolved direction; a result of 0 means failure.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
    throw std::bad_alloc();
  std::vector<FriBidiStrIndex> map(text.size());
  std::iota(map.begin(), map.end(), 0);
  // No flags: marks stay where they stand (see the header), the text is
  // not shaped or mirrored, and no character is removed.
  if (fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, map.data()) == 0)
    throw std::bad_alloc();
  line.rightToLeft = FRIBIDI_IS_RTL(base);
  line.levels.assign(levels.begin(), levels.end());
  line.visualOrder.assign(map.begin(), map.end());
  return line;
}

}  // namespace platform::text
