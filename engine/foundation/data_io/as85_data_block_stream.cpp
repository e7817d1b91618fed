/*
 * Maps each input byte through a table to a digit or a class and collects digits until five make a
 * 32-bit number, written high byte first. The pending group lives in the object, so it may span
 * input blocks and filter calls. The end marker and the end of the source both finish it through
 * FinishGroup.
 */
#include "engine/foundation/data_io/as85_data_block_stream.h"

#include <array>
#include <utility>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

// The classes start just above the highest digit, 84, so one comparison with 85 tells digits from
// the rest.
constexpr std::uint8_t kWhite = 85;
constexpr std::uint8_t kZeros = 86;  // "z"
constexpr std::uint8_t kEnd = 87;    // "~" and every byte outside the alphabet

constexpr std::array<std::uint8_t, 256> kA85Classes = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kEnd);
  for (int c = '!'; c <= 'u'; ++c) table[c] = static_cast<std::uint8_t>(c - '!');
  for (int c : {'\b', '\t', '\n', '\v', '\f', '\r', ' '}) table[c] = kWhite;
  table['z'] = kZeros;
  return table;
}();

void WriteBigEndian(std::uint32_t value, std::uint8_t* out, int count) {
  for (int k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

}  // namespace

AS85DataBlockStream::AS85DataBlockStream(mvk::owned_data_block_stream source)
    : filtered_data_block_stream(std::move(source)) {}

void AS85DataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  group_count_ = 0;
}

std::uint64_t AS85DataBlockStream::FinishGroup(std::uint8_t* destination) {
  const int n = group_count_;
  // Cleared before the checks, so no digits stay pending even when the overflow check throws.
  group_count_ = 0;
  if (n <= 1) return 0;  // a lone digit carries no byte
  std::uint64_t value = 0;
  for (int k = 0; k < n; ++k) value = value * 85 + group_[k];
  // Adding 1 before scaling gives one more than padding with the highest digit, 84. For "9j" the
  // digits 24 and 73 make 2113; 2114 * 85^3 is 1,298,260,250, whose top byte is 77, "M".
  value += 1;
  for (int k = n; k < 5; ++k) value *= 85;
  if (value > 0xFFFFFFFFu) throw mvk::corrupt_data();
  WriteBigEndian(static_cast<std::uint32_t>(value), destination, n - 1);
  return static_cast<std::uint64_t>(n - 1);
}

std::uint64_t AS85DataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  std::uint64_t written = 0;
  // One step can write four bytes, so the loop needs room for four and may leave up to three
  // unused.
  while (capacity - written >= 4 && !end_) {
    if (input_cursor_ == input_end_) {
      refill_input();
      if (end_) {
        // The data stopped without its end marker: keep the last group.
        written += FinishGroup(destination + written);
        break;
      }
    }
    const std::uint8_t value = kA85Classes[*input_cursor_++];
    if (value < 85) {
      group_[group_count_++] = value;
      if (group_count_ == 5) {
        // Five digits reach 85^5 - 1 = 4,437,053,124, which exceeds 32 bits, so the sum needs 64.
        std::uint64_t group = 0;
        for (std::uint8_t digit : group_) group = group * 85 + digit;
        if (group > 0xFFFFFFFFu) throw mvk::corrupt_data();
        WriteBigEndian(static_cast<std::uint32_t>(group), destination + written, 4);
        written += 4;
        group_count_ = 0;
      }
    } else if (value == kZeros) {
      if (group_count_ != 0) throw mvk::corrupt_data();
      WriteBigEndian(0, destination + written, 4);
      written += 4;
    } else if (value == kEnd) {
      // Drops the rest of the block, as nothing after the marker is data.
      input_cursor_ = input_end_;
      end_ = true;
      written += FinishGroup(destination + written);
    }
  }
  return written;
}

mvk::owned_data_block_stream MakeAS85DataBlockStream(mvk::owned_data_block_stream source) {
  return mvk::make_engine_unique<AS85DataBlockStream>(std::move(source));
}

}  // namespace morvane::data_io
