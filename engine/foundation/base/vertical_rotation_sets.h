// The code points whose glyphs a system font draws turned by a quarter turn
// in vertical writing (brackets, dashes, arrows, long vowel marks, box
// drawing, unit squares and the like). The font layer picks a set for each
// vertical system font and asks about each code point it draws.
#pragma once

#include <cstdint>

namespace mvk::sfnt {

// True when the code point, taken modulo 65,536, is in rotation set 1 or 2
// (by set_number); false for any other set number.
bool rotates_in_vertical_text(int set_number, std::uint32_t code_point);

}  // namespace mvk::sfnt
