// Well-formed UTF-8, checked as the platform's text libraries check it (no
// overlong form, surrogate or code point past U+10FFFF), so that text can
// be checked and mended without loading those libraries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the well-formed character text starts with (1 to 4); 0 for
// an empty text or one starting with an ill-formed or cut sequence.
std::size_t Utf8CharacterLength(std::string_view text);

// True when every character is well-formed (U+0000 included).
bool IsWellFormedUtf8(std::string_view text);

// The text with each byte where no well-formed character starts replaced
// by U+FFFD, one for one.
std::string MendedUtf8(std::string_view text);

}  // namespace platform
