// morvane::data_io::BitReader: reads bit fields, most significant bit first,
// from a buffered stream, for the packed tables of linearization hints, CMaps
// and shadings. A byte stays under the stream's cursor until all its bits are
// taken, so the stream's position is that of the first byte with unread bits.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/buffered_stream.h"

namespace morvane::data_io {

class BitReader {
 public:
  // The stream is not owned and must outlive the reader.
  explicit BitReader(BufferedStream& stream) : stream_(stream) {}

  // The next n bits as an unsigned number; n = 0 reads nothing. Of more than
  // 32 bits only the low 32 are kept. Throws mvk::corrupt_data when the data
  // ends inside the bits (the bits already taken are lost).
  std::uint32_t ReadBits(unsigned n);
  // Drops the unread bits of the current byte, so that the next field
  // starts on a byte boundary.
  void AlignToByte() {
    if (bits_left_ == 0) return;
    bits_left_ = 0;
    stream_.AdvanceOne();
  }
  // True when every bit of the data has been read.
  bool AtEnd() { return bits_left_ == 0 && !stream_.EnsureAvailable(false); }

 private:
  BufferedStream& stream_;
  std::uint8_t byte_ = 0;  // the byte under the cursor while bits_left_ > 0
  unsigned bits_left_ = 0;
};

}  // namespace morvane::data_io
