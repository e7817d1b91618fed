// UTF-32 code points to UTF-8, for text the engine hands to the platform's
// accessibility layer as sequences of code points.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mvk {

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; the caller
// has already refused anything else).
void append_utf8(std::string& out, std::uint32_t code_point);

// The UTF-8 text of the code points, ending at the first U+0000. Any code
// point of the sequence (also one after that U+0000) above U+10FFFF,
// negative or in the surrogate range throws
// std::range_error("wstring_convert: to_bytes error"); no partial text is
// returned.
std::string utf32_to_utf8(std::span<const std::int32_t> code_points);

}  // namespace mvk
