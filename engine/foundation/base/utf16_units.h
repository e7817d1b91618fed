// UTF-16 code units held one to a 32-bit word (as CMaps and the document
// API's text hand them over): a high surrogate followed by a low one is one
// character above U+FFFF.
#pragma once

#include <cstdint>

namespace mvk {

inline bool is_surrogate_pair(std::uint32_t high, std::uint32_t low) {
  return high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF;
}

// The character of a pair is_surrogate_pair accepts.
inline std::uint32_t combine_surrogates(std::uint32_t high, std::uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace mvk
