// Big-endian fields of binary tables (font tables, among others) read with
// their bounds checked: a field that does not lie inside the bytes throws
// mvk::corrupt_data rather than reading past them.
#pragma once

#include <cstdint>
#include <span>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

// True when `size` bytes at `offset` lie inside the bytes.
inline bool fits_in(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t size) {
  return offset <= bytes.size() && size <= bytes.size() - offset;
}

inline std::uint16_t big_endian_u16(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (!fits_in(bytes, offset, 2)) throw corrupt_data();
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline std::uint32_t big_endian_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (!fits_in(bytes, offset, 4)) throw corrupt_data();
  return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
         std::uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

inline std::int16_t big_endian_i16(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  return static_cast<std::int16_t>(big_endian_u16(bytes, offset));
}

}  // namespace mvk
