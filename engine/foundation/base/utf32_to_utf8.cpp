/*
 * Checks a whole sequence of code points first and encodes it afterwards, so that an invalid value
 * throws before any output is built.
 */
#include "engine/foundation/base/utf32_to_utf8.h"

#include <stdexcept>

namespace mvk {

void append_utf8(std::string& out, std::uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // The lead byte carries the bits above the low six: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
    // 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // Four bits, then six, then six: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

std::string utf32_to_utf8(std::span<const std::int32_t> code_points) {
  // The whole sequence is checked, also past a U+0000 that ends the text.
  for (const std::int32_t c : code_points) {
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // The message callers have always matched on.
      throw std::range_error("wstring_convert: to_bytes error");
    }
  }
  std::string out;
  for (const std::int32_t c : code_points) {
    // Without this stop a zero byte and the text after it would go into the string.
    if (c == 0) break;
    append_utf8(out, static_cast<std::uint32_t>(c));
  }
  return out;
}

}  // namespace mvk
