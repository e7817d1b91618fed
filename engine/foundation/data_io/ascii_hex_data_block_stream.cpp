/*
 * Classifies each byte through a table and joins two digits into one byte. The first digit of a
 * pair waits in high_nibble_, so a pair may be split by white space, an input block border or the
 * end of a filter call. An exhausted source is treated as if it had delivered the end marker.
 */
#include "engine/foundation/data_io/ascii_hex_data_block_stream.h"

#include <array>
#include <utility>

namespace morvane::data_io {
namespace {

constexpr std::uint8_t kHexWhite = 16;  // skipped
constexpr std::uint8_t kHexEnd = 17;    // ">" and every other byte

// Digit values 0 to 15, white space, or the end of the data.
constexpr std::array<std::uint8_t, 256> kHexClasses = [] {
  std::array<std::uint8_t, 256> table{};
  // Filled first, so that bytes not assigned below, such as vertical tab, end the data.
  table.fill(kHexEnd);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c : {'\0', '\t', '\n', '\f', '\r', ' '}) table[c] = kHexWhite;
  return table;
}();

}  // namespace

AsciiHexDataBlockStream::AsciiHexDataBlockStream(mvk::owned_data_block_stream source)
    : filtered_data_block_stream(std::move(source)) {}

void AsciiHexDataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  // Otherwise a digit left from before the rewind would pair with the first digit of the data.
  high_nibble_ = kNoNibble;
}

std::uint64_t AsciiHexDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  std::uint64_t written = 0;
  // Each pass writes at most one byte, the padded last one included, so room for one is enough.
  while (written < capacity) {
    if (input_cursor_ == input_end_) refill_input();
    const bool ended = input_cursor_ == input_end_;
    const std::uint8_t byte = ended ? '>' : *input_cursor_++;
    const std::uint8_t value = kHexClasses[byte];
    if (value == kHexWhite) continue;
    if (value == kHexEnd) {
      end_ = true;
      // Anything but ">" (or the end of the input) ends the data early.
      if (byte != '>') note_damage("ASCIIHex data end at a byte that is no hexadecimal digit");
      if (high_nibble_ != kNoNibble) {
        // "7>" gives 0x70.
        destination[written++] = static_cast<std::uint8_t>(high_nibble_ << 4);
        high_nibble_ = kNoNibble;
      }
      break;
    }
    if (high_nibble_ == kNoNibble) {
      high_nibble_ = value;
    } else {
      // The digits 4 and A give 4 << 4 | 10 = 0x4A.
      destination[written++] = static_cast<std::uint8_t>(high_nibble_ << 4 | value);
      high_nibble_ = kNoNibble;
    }
  }
  return written;
}

mvk::owned_data_block_stream MakeAsciiHexDataBlockStream(mvk::owned_data_block_stream source) {
  return mvk::make_engine_unique<AsciiHexDataBlockStream>(std::move(source));
}

}  // namespace morvane::data_io
