/*
 * Expands LZW codes into bytes: filter takes one code at a time from ReadCode and writes its
 * string, while ReadCode gets the bits from RawCode and keeps the string table in step with the
 * encoder. A code makes an entry whose last byte stays open until the next code supplies it.
 * Table, bit buffer and a code whose string did not fit all carry over from one filter call to the
 * next.
 */
#include "engine/foundation/data_io/lzw_data_block_stream.h"

#include <utility>

namespace morvane::data_io {

LzwDataBlockStream::LzwDataBlockStream(mvk::owned_data_block_stream source, bool early_change)
    : filtered_data_block_stream(std::move(source)), early_change_(early_change ? 1 : 0) {
  Restart();
}

// Old entries need no wiping: with count_ at 0, ReadCode refuses every code from 258 up.
void LzwDataBlockStream::Restart() {
  bits_ = 0;
  bit_count_ = 0;
  width_ = 9;
  count_ = 0;
  // With early change this is 253: the 254th code after a clear, which makes entry 511, is the
  // last one of nine bits.
  threshold_ = 254 - early_change_;
  open_entry_ = -1;
  pending_code_ = -1;
}

void LzwDataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  Restart();
}

int LzwDataBlockStream::RawCode() {
  while (bit_count_ < width_) {
    // Input that stops inside a code ends the data; the leftover bits are dropped.
    if (input_cursor_ == input_end_) {
      refill_input();
      if (input_cursor_ == input_end_) return kEnd;
    }
    // At most 11 unread bits are held here, so 19 after the shift; used bits move up and are
    // masked off below.
    bits_ = bits_ << 8 | *input_cursor_++;
    bit_count_ += 8;
  }
  bit_count_ -= width_;
  return static_cast<int>(bits_ >> bit_count_) & ((1 << width_) - 1);
}

int LzwDataBlockStream::ReadCode() {
  const int code = RawCode();
  if (code == kEnd) {
    input_cursor_ = input_end_;
    return kEnd;
  }
  if (code == kClear) {
    count_ = 0;
    width_ = 9;
    threshold_ = 254 - early_change_;
    open_entry_ = -1;
    return kClear;
  }
  // A full table skips these checks: codes are 12 bits wide by then, and the highest, 4095, is
  // index 3837 of 3839.
  if (count_ < kTableSize) {
    if (count_ == threshold_) {
      ++width_;
      // For early change the steps are 253, 765 and 1789, making entries 511, 1023 and 2047; the
      // next would be 3837, so the width stays at 12.
      threshold_ = 2 * count_ + kFirstEntry + early_change_;
      if (threshold_ > 3836) threshold_ = kTableSize;
    }
    // The newest entry, still open, is allowed: after 65 alone, 258 passes and 259 does not.
    if (code >= kFirstEntry + count_) {
      note_damage("LZW data damaged (a code beyond the table)");
      return kEnd;
    }
  }
  const std::uint8_t first =
      code < kClear ? static_cast<std::uint8_t>(code) : first_bytes_[code - kFirstEntry];
  // The entry made by the previous code is completed by this string's first
  // byte (which is also how a string followed by itself is decoded).
  if (open_entry_ >= 0) {
    entries_[open_entry_].last = first;
    open_entry_ = -1;
  }
  if (count_ < kTableSize) {
    const std::uint32_t length = code < kClear ? 1 : entries_[code - kFirstEntry].length;
    entries_[count_] = {static_cast<std::uint16_t>(code),
                        static_cast<std::uint8_t>(length >= 255 ? 255 : length + 1), 0};
    first_bytes_[count_] = first;
    open_entry_ = count_++;
  }
  return code;
}

std::uint32_t LzwDataBlockStream::StringLength(int code) const {
  if (code < kClear) return 1;
  const Entry* entry = &entries_[code - kFirstEntry];
  if (entry->length < 255) return entry->length;
  // A saturated length is counted along the prefixes, which ends because an entry's prefix is
  // always a lower code.
  std::uint32_t length = 1;
  while (code >= kFirstEntry) {
    ++length;
    code = entries_[code - kFirstEntry].prefix;
  }
  return length;
}

std::uint64_t LzwDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  std::uint64_t written = 0;
  while (written < capacity) {
    int code;
    // ReadCode has already made this code's entry, so it must not pass through there again.
    if (pending_code_ >= 0) {
      code = pending_code_;
      pending_code_ = -1;
    } else {
      code = ReadCode();
      if (code == kClear) continue;
      if (code == kEnd) {
        end_ = true;
        break;
      }
    }
    const std::uint32_t length = StringLength(code);
    if (length > capacity - written) {
      pending_code_ = code;  // delivered whole at the start of the next block
      break;
    }
    // The prefix chain yields the last byte first, so the string is written backwards from its
    // end.
    std::uint8_t* out = destination + written + length;
    while (code >= kFirstEntry) {
      const Entry& entry = entries_[code - kFirstEntry];
      *--out = entry.last;
      code = entry.prefix;
    }
    *--out = static_cast<std::uint8_t>(code);
    written += length;
  }
  return written;
}

mvk::owned_data_block_stream MakeLzwDataBlockStream(mvk::owned_data_block_stream source,
                                                    bool early_change) {
  return mvk::make_engine_unique<LzwDataBlockStream>(std::move(source), early_change);
}

}  // namespace morvane::data_io
