/*
 * Reads big-endian integers and bit fields from a byte range. Bit reads work on a copy of the
 * current byte, with the cursor already past it, so byte reads and skips only have to mark that
 * copy as used up.
 */
#include "engine/codecs/jbig2/jbig2_bit_reader.h"

#include "engine/codecs/jbig2/jbig2_status.h"

namespace jbig2 {

std::uint32_t JBIG2BitReader::readBytes(int n) {
  if (n < 1 || n > 4) mvk::throw_for_status(1);
  // Checked before the first byte is taken, so a failed read leaves the cursor in place.
  if (remaining() < static_cast<std::size_t>(n)) mvk::throw_for_status(-1);
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | *cursor_++;
  bits_used_ = 8;
  return value;
}

std::uint8_t JBIG2BitReader::readByte() {
  if (cursor_ == end_) mvk::throw_for_status(-1);
  bits_used_ = 8;
  return *cursor_++;
}

std::uint32_t JBIG2BitReader::readBit() {
  if (bits_used_ == 8) {
    if (cursor_ == end_) mvk::throw_for_status(-1);
    last_ = *cursor_++;
    bits_used_ = 0;
  }
  return (last_ >> (7 - bits_used_++)) & 1;
}

std::uint32_t JBIG2BitReader::readBits(int n) {
  if (n < 0 || n > 32) mvk::throw_for_status(1);
  std::uint32_t value = 0;
  while (n > 0) {
    if (bits_used_ == 8) {
      if (cursor_ == end_) mvk::throw_for_status(-1);
      last_ = *cursor_++;
      bits_used_ = 0;
    }
    const int available = 8 - bits_used_;
    const int take = n < available ? n : available;
    // With 3 bits used and 2 wanted, available is 5, and the shift by 3 brings down bits 4 and 3
    // of last_.
    const std::uint32_t bits = (last_ >> (available - take)) & ((1u << take) - 1);
    value = (value << take) | bits;
    bits_used_ += take;
    n -= take;
  }
  return value;
}

void JBIG2BitReader::skip(std::size_t n) {
  if (remaining() < n) mvk::throw_for_status(-1);
  cursor_ += n;
  bits_used_ = 8;
}

}  // namespace jbig2
