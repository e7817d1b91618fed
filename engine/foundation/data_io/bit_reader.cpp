/*
 * Builds a field piece by piece, taking from one byte at a time and moving the stream on once its
 * last bit is used.
 */
#include "engine/foundation/data_io/bit_reader.h"

#include <algorithm>

namespace morvane::data_io {

std::uint32_t BitReader::ReadBits(unsigned n) {
  std::uint32_t result = 0;
  while (n > 0) {
    if (bits_left_ == 0) {
      stream_.EnsureAvailable(true);
      const std::uint8_t* p;
      stream_.Peek(p, 1);
      byte_ = *p;
      bits_left_ = 8;
    }
    const unsigned take = std::min(bits_left_, n);
    // With five bits left of 0xA5, 0xFF >> 3 keeps 00101.
    const unsigned unread = byte_ & (0xFFu >> (8 - bits_left_));
    result = (result << take) | (unread >> (bits_left_ - take));
    bits_left_ -= take;
    n -= take;
    if (bits_left_ == 0) stream_.AdvanceOne();
  }
  return result;
}

}  // namespace morvane::data_io
