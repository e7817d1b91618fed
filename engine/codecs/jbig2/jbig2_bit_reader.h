// JBIG2BitReader: reads one segment's (or one stream's) data by bytes,
// big-endian, and by bits, most significant first. Reading past the end throws
// mvk::unknown: every header and table read of the decoder goes through here,
// so short data can never be read beyond.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jbig2 {

class JBIG2BitReader {
 public:
  JBIG2BitReader() = default;
  JBIG2BitReader(const std::uint8_t* data, std::size_t length) { init(data, length); }

  void init(const std::uint8_t* data, std::size_t length) {
    cursor_ = data;
    end_ = data + length;
    last_ = 0;
    bits_used_ = 8;
  }

  // n of 1 to 4 bytes, big-endian; continues at the cursor (the unread bits of
  // a partly used byte are skipped).
  std::uint32_t readBytes(int n);
  std::uint8_t readByte();
  // n of 0 to 32 bits, most significant first.
  std::uint32_t readBits(int n);
  std::uint32_t readBit();

  // Drops the unread bits of the current byte.
  void alignToByte() { bits_used_ = 8; }
  void skip(std::size_t n);

  const std::uint8_t* cursor() const { return cursor_; }
  const std::uint8_t* end() const { return end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }
  bool at_end() const { return cursor_ == end_; }

 private:
  const std::uint8_t* cursor_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint8_t last_ = 0;
  int bits_used_ = 8;  // of last_; 8: none left
};

}  // namespace jbig2
