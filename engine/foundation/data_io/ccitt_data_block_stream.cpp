/*
 * Turns fax-coded bits into packed pixel rows. filter() hands out bytes of row_ and, when the row
 * is used up, asks NextRow() for another. NextRow() deals with the end-of-line codes, picks the
 * coding of the row and lets a row decoder collect in current_ the positions where the colour
 * changes; Render() paints them into row_, and the list then becomes reference_, against which a
 * two-dimensional row is decoded. Input passes through a 64-bit window that goes on with counted
 * zeros after the source ends, so the decoders need no end check at every read.
 */
#include "engine/foundation/data_io/ccitt_data_block_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/ccitt_code_tables.h"

namespace morvane::data_io {
namespace {

using ccitt::kBlackMakeUp;
using ccitt::kBlackTerminating;
using ccitt::kModeCodes;
using ccitt::kSharedMakeUp;
using ccitt::kWhiteMakeUp;
using ccitt::kWhiteTerminating;
using ccitt::Mode;
using ccitt::ModeCode;
using ccitt::RunCode;

// The extension codes that enter the uncompressed mode: one-dimensional
// (000000001 111) and two-dimensional (0000001 111).
constexpr std::uint32_t kUncompressed1D = 0b000000001111;  // 12 bits
constexpr std::uint32_t kUncompressed2D = 0b0000001111;    // 10 bits

constexpr int kRunLookupBits = 13;  // the longest run code
constexpr int kModeLookupBits = 7;

struct RunEntry {
  std::int16_t run;
  std::uint8_t length;  // 0: no code starts with these bits
};

struct ModeEntry {
  Mode mode;
  std::int8_t offset;
  std::uint8_t length;
};

// The code tables hold their codes as text of '0' and '1', so "0111" has length 4 and value 7.
// Both helpers are constexpr because the lookup tables are built from them at compile time.
constexpr int CodeLength(const char* bits) {
  int n = 0;
  while (bits[n]) ++n;
  return n;
}

constexpr std::uint32_t CodeValue(const char* bits) {
  std::uint32_t value = 0;
  for (int k = 0; bits[k]; ++k) value = value * 2 + static_cast<std::uint32_t>(bits[k] - '0');
  return value;
}

template <std::size_t N>
constexpr void AddRunCodes(std::array<RunEntry, 1 << kRunLookupBits>& table,
                           const RunCode (&codes)[N]) {
  for (const RunCode& code : codes) {
    const int length = CodeLength(code.bits);
    // A code shorter than 13 bits owns every index that starts with it. For "0111" first is 7 << 9
    // = 3584 and the loop fills 512 entries, 3584 to 4095, so one lookup finds the code whatever
    // bits follow it.
    const std::uint32_t first = CodeValue(code.bits) << (kRunLookupBits - length);
    for (std::uint32_t k = 0; k < (1u << (kRunLookupBits - length)); ++k)
      table[first + k] = {code.run, static_cast<std::uint8_t>(length)};
  }
}

// Every 13-bit pattern to the run code it starts with.
constexpr auto kWhiteRuns = [] {
  std::array<RunEntry, 1 << kRunLookupBits> table{};
  AddRunCodes(table, kWhiteTerminating);
  AddRunCodes(table, kWhiteMakeUp);
  AddRunCodes(table, kSharedMakeUp);
  return table;
}();

constexpr auto kBlackRuns = [] {
  std::array<RunEntry, 1 << kRunLookupBits> table{};
  AddRunCodes(table, kBlackTerminating);
  AddRunCodes(table, kBlackMakeUp);
  AddRunCodes(table, kSharedMakeUp);
  return table;
}();

// Built like the run tables, with 7 bits: the one-bit code "1" fills the 64 entries from 64 to
// 127. The length in the entry tells the decoder how many of the 7 peeked bits to consume.
constexpr auto kModes = [] {
  std::array<ModeEntry, 1 << kModeLookupBits> table{};
  for (const ModeCode& code : kModeCodes) {
    const int length = CodeLength(code.bits);
    const std::uint32_t first = CodeValue(code.bits) << (kModeLookupBits - length);
    for (std::uint32_t k = 0; k < (1u << (kModeLookupBits - length)); ++k)
      table[first + k] = {code.mode, code.offset, static_cast<std::uint8_t>(length)};
  }
  return table;
}();

constexpr int kWhiteColour = 0;
constexpr int kBlackColour = 1;

}  // namespace

// The check on Columns sits in the initialiser so that it runs before the rounding up to whole
// bytes, which then cannot overflow. 1728 columns give 216 bytes, 10 columns give 2.
CCITTDataBlockStream::CCITTDataBlockStream(mvk::owned_data_block_stream source,
                                           const CCITTParameters& parameters)
    : filtered_data_block_stream(std::move(source)),
      parameters_(parameters),
      bytes_per_row_(parameters.columns >= 1 && parameters.columns <= kMaxColumns
                         ? (static_cast<std::uint32_t>(parameters.columns) + 7) / 8
                         : throw mvk::corrupt_data()) {
  row_.resize(bytes_per_row_);
  Restart();
}

// Brings the decoder back to its state before the first row, but leaves the source alone; rewind()
// moves that first.
void CCITTDataBlockStream::Restart() {
  bits_ = 0;
  bit_count_ = 0;
  padding_bits_ = 0;
  input_ended_ = false;
  rows_decoded_ = 0;
  damaged_total_ = 0;
  damaged_in_a_row_ = 0;
  stopped_ = false;
  first_row_ = true;
  last_row_damaged_ = false;
  // The row above the first is all white.
  reference_.assign(3, parameters_.columns);
  current_.clear();
  // An offset at the end of the row means that nothing is left to deliver, so filter() decodes a
  // row before it copies from row_.
  row_offset_ = bytes_per_row_;
}

// The window may hold up to 64 bits read ahead from the old position, so they have to be dropped
// together with the row state.
void CCITTDataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  Restart();
}

// Bits ---------------------------------------------------------------------

void CCITTDataBlockStream::FillBits() {
  // Up to 56 bits held leave room for one more byte; the loop ends with 57 to 64 bits, enough for
  // the widest peek of 32.
  while (bit_count_ <= 56) {
    if (!input_ended_ && input_cursor_ == input_end_) {
      refill_input();
      if (end_) {
        // The source is done, the decoder not: zeros follow, counted.
        end_ = false;
        input_ended_ = true;
      }
    }
    std::uint64_t byte = 0;
    if (input_cursor_ != input_end_)
      byte = *input_cursor_++;
    else
      padding_bits_ += 8;
    // The window is filled from the top. With 10 bits held, the new byte is shifted left by 46 and
    // lands right below them.
    bits_ |= byte << (56 - bit_count_);
    bit_count_ += 8;
  }
}

// n must be from 1 to 32: a shift by 64 is undefined, and the answer has 32 bits.
std::uint32_t CCITTDataBlockStream::PeekBits(int n) {
  if (bit_count_ < n) FillBits();
  return static_cast<std::uint32_t>(bits_ >> (64 - n));
}

void CCITTDataBlockStream::SkipBits(int n) {
  if (n == 0) return;
  if (bit_count_ < n) FillBits();
  // Padding lies behind the real bits, so a skip uses it up after them. With 10 bits held, 8 of
  // them padding, skipping 5 takes 2 real bits and 3 of padding, which leaves 5 bits, all padding.
  const int real = bit_count_ - padding_bits_;
  if (n > real) padding_bits_ -= n - real;
  bits_ <<= n;
  bit_count_ -= n;
}

// True when nothing but padding is left. An empty window also has equal counts, hence the refill
// before the second comparison.
bool CCITTDataBlockStream::InputExhausted() {
  if (bit_count_ > padding_bits_) return false;
  FillBits();
  return bit_count_ == padding_bits_;
}

// Tests for the zeros alone, so it also answers true on longer fill and on the padding after the
// input. That is how a row cut off by the end of the data stops its decoder.
bool CCITTDataBlockStream::AtEndOfLine() { return PeekBits(11) == 0; }

// Searches bit by bit for eleven zeros and a 1. The code stays unread because NextRow() counts it
// with ConsumeEndOfLine().
bool CCITTDataBlockStream::SkipToEndOfLine() {
  for (;;) {
    if (InputExhausted()) return false;
    if (PeekBits(12) == 1) return true;
    SkipBits(1);
  }
}

// Expects the reader to stand on an end-of-line code or fill, as AtEndOfLine() reports, since it
// takes everything up to and including the next 1 bit. For a plain code 11 leading zeros are
// counted and 12 bits skipped; 32 zeros at once are fill and are dropped before looking again.
bool CCITTDataBlockStream::ConsumeEndOfLine() {
  for (;;) {
    if (InputExhausted()) return false;
    const std::uint32_t next = PeekBits(32);
    if (next == 0) {
      SkipBits(32);
      continue;
    }
    SkipBits(__builtin_clz(next) + 1);
    return true;
  }
}

// Rows ---------------------------------------------------------------------

void CCITTDataBlockStream::AddChange(std::int32_t position) {
  // A run of length 0 between two others changes nothing.
  if (!current_.empty() && current_.back() == position)
    current_.pop_back();
  else
    current_.push_back(position);
}

// Adds up make-up codes until a run below 64 closes the sum: 70 is 64 and then 6, and exactly 64
// still needs a closing 0. A sum beyond Columns ends the loop too, so a long chain of make-up
// codes cannot keep it going.
std::int32_t CCITTDataBlockStream::ReadRun(int colour) {
  const auto& table = colour == kWhiteColour ? kWhiteRuns : kBlackRuns;
  std::int64_t total = 0;
  for (;;) {
    // Has to come before the lookup: the zeros of an end-of-line code start no run code and would
    // throw, whereas -1 lets the caller treat the row as damaged.
    if (AtEndOfLine()) return -1;
    const RunEntry entry = table[PeekBits(kRunLookupBits)];
    if (entry.length == 0) throw mvk::corrupt_data();
    SkipBits(entry.length);
    total += entry.run;
    // Past the row already: the caller finds the row damaged.
    if (total > parameters_.columns || entry.run < 64)
      return static_cast<std::int32_t>(std::min<std::int64_t>(total, kMaxColumns + 1));
  }
}

int CCITTDataBlockStream::ReadUncompressed(std::int32_t& position, int colour) {
  int pixel_colour = colour;
  // Adds count pixels of colour c and records a change where the colour differs from the pixel
  // before. It answers false as soon as a pixel would fall beyond Columns.
  auto pixels = [&](int c, int count) {
    for (int n = 0; n < count; ++n) {
      if (position >= parameters_.columns) return false;
      if (c != pixel_colour) {
        AddChange(position);
        pixel_colour = c;
      }
      ++position;
    }
    return true;
  };
  for (;;) {
    if (InputExhausted()) return -1;
    const std::uint32_t next = PeekBits(12);
    if (next == 0) return -1;
    // The 12 bits sit at the bottom of a 32-bit word, so 20 of the leading zeros do not belong to
    // them. A value of 0 was turned away above because __builtin_clz is undefined for it.
    const int zeros = __builtin_clz(next) - 20;
    if (zeros <= 4) {  // zeros white pixels, then a black one
      SkipBits(zeros + 1);
      if (!pixels(kWhiteColour, zeros) || !pixels(kBlackColour, 1)) return -1;
    } else if (zeros == 5) {  // five white pixels
      SkipBits(6);
      if (!pixels(kWhiteColour, 5)) return -1;
    } else if (zeros <= 10) {  // exit, after zeros − 6 white pixels
      SkipBits(zeros + 1);
      if (!pixels(kWhiteColour, zeros - 6)) return -1;
      // The bit after the exit code names the colour of the next run. A change to it is recorded
      // here, so the caller carries on in that colour without adding one.
      const int next_colour = static_cast<int>(PeekBits(1));
      SkipBits(1);
      if (next_colour != pixel_colour) AddChange(position);
      return next_colour;
    } else {
      return -1;
    }
  }
}

// Runs alternate from white, and AddChange() keeps the list in step: even indexes are changes to
// black, odd ones to white. A row starting with black opens with a white run of 0, which stores a
// change at 0 and keeps this order.
CCITTDataBlockStream::RowResult CCITTDataBlockStream::DecodeOneDimensional() {
  const std::int32_t columns = parameters_.columns;
  current_.clear();
  std::int32_t position = 0;
  int colour = kWhiteColour;
  for (;;) {
    // With EndOfLine a full row must be followed by its code. If it is not, the loop reads on, and
    // any further run longer than 0 no longer fits and marks the row as damaged.
    if (position == columns && (!parameters_.end_of_line || AtEndOfLine()))
      return RowResult::kComplete;
    if (AtEndOfLine()) return RowResult::kDamaged;
    if (PeekBits(12) == kUncompressed1D) {
      SkipBits(12);
      colour = ReadUncompressed(position, colour);
      if (colour < 0) return RowResult::kDamaged;
      continue;
    }
    const std::int32_t run = ReadRun(colour);
    if (run < 0 || run > columns - position) return RowResult::kDamaged;
    position += run;
    colour ^= 1;
    AddChange(position);
  }
}

// Builds the row from a0, the point reached so far, and the changes of the row above. With 16
// columns and changes at 4 and 12 above, three vertical codes of offset 0 give a1 = 4, 12 and 16,
// and the row is complete.
CCITTDataBlockStream::RowResult CCITTDataBlockStream::DecodeTwoDimensional() {
  const std::int32_t columns = parameters_.columns;
  const Changes& reference = reference_;
  current_.clear();
  std::int32_t a0 = -1;  // before the first pixel
  int colour = kWhiteColour;
  // Index into the row above. Its parity tells the new colour of a change, even for black, so j &
  // 1 equal to the current colour marks a change away from that colour. It is kept between codes,
  // as a0 moves to the right.
  std::size_t j = 0;
  for (;;) {
    if (a0 >= columns) {
      // With EndOfLine only its code may follow a complete row.
      return !parameters_.end_of_line || AtEndOfLine() ? RowResult::kComplete : RowResult::kDamaged;
    }
    if (AtEndOfLine()) return RowResult::kDamaged;
    // b1: the first change of the row above right of a0 whose new colour is
    // the opposite of a0's; b2 the change after it. The row above ends in
    // three changes at Columns, so both are always found.
    while (j > 0 && reference[j - 1] > a0) --j;
    while (reference[j] <= a0 || static_cast<int>(j & 1) != colour) ++j;
    const std::int32_t b1 = reference[j];
    const std::int32_t b2 = reference[j + 1];

    const ModeEntry mode = kModes[PeekBits(kModeLookupBits)];
    switch (mode.mode) {
      // The current run goes on below b2, so neither a change is recorded nor the colour switched.
      case Mode::kPass:
        SkipBits(mode.length);
        a0 = b2;
        break;
      case Mode::kHorizontal: {
        SkipBits(mode.length);
        // At the start of the row a0 is -1, but the first run is measured from pixel 0.
        const std::int32_t start = std::max(a0, 0);
        const std::int32_t first = ReadRun(colour);
        if (first < 0 || first > columns - start) return RowResult::kDamaged;
        const std::int32_t second = ReadRun(colour ^ 1);
        if (second < 0 || second > columns - start - first) return RowResult::kDamaged;
        AddChange(start + first);
        AddChange(start + first + second);
        a0 = start + first + second;
        break;
      }
      case Mode::kVertical: {
        SkipBits(mode.length);
        const std::int32_t a1 = b1 + mode.offset;
        // A run of 0 or less is an error, except a first white run of 0.
        if (a1 > columns || a1 < 0 || (a0 >= 0 && a1 <= a0)) return RowResult::kDamaged;
        AddChange(a1);
        a0 = a1;
        colour ^= 1;
        break;
      }
      case Mode::kExtension: {
        // The table knows the first 7 bits only; all 10 must match, as any other extension cannot
        // be decoded.
        if (PeekBits(10) != kUncompressed2D) throw mvk::corrupt_data();
        SkipBits(10);
        std::int32_t position = std::max(a0, 0);
        colour = ReadUncompressed(position, colour);
        if (colour < 0) return RowResult::kDamaged;
        a0 = position;
        break;
      }
      // Bad codes throw and end decoding with an error, while positions that do not fit come back
      // as kDamaged, which NextRow() may replace with a row.
      case Mode::kNone:
        throw mvk::corrupt_data();
    }
  }
}

bool CCITTDataBlockStream::NextRow() {
  const CCITTParameters& p = parameters_;
  auto stop = [this] {
    stopped_ = true;
    return false;
  };
  if (stopped_) return false;
  // Once Rows rows are out, what follows (an end-of-block code, stray
  // bytes, bad codes) ends the data and the rows stay.
  if (p.rows >= 1 && rows_decoded_ >= p.rows) return stop();
  // The input arrives in whole bytes, so the held bits modulo 8 are those left of the current
  // byte: with 61 held, 5 are skipped. With EndOfLine the fill is taken together with the code.
  if (p.encoded_byte_align && !p.end_of_line) SkipBits(bit_count_ % 8);

  bool damaged = false;
  if (last_row_damaged_) {
    if (!SkipToEndOfLine()) return stop();
    // After damage only a one-dimensional row can be decoded.
    if (p.k > 0 && (PeekBits(13) & 1) == 0) {
      SkipBits(13);
      damaged = true;
    }
  } else if (p.end_of_line && first_row_) {
    if (!SkipToEndOfLine()) return stop();
  }
  first_row_ = false;

  if (!damaged) {
    if (!AtEndOfLine()) {
      damaged = p.end_of_line;  // its end-of-line code is missing
    } else {
      // End-of-line codes: one before a row, two (Group 4) or six (Group 3)
      // at the end of the data.
      int codes = 0;
      bool input_gone = false;
      for (;;) {
        if (!ConsumeEndOfLine()) {
          input_gone = true;
          break;
        }
        ++codes;
        // The 12 bits are the tag bit and the 11 after it. If those 11 are zeros, another
        // end-of-line code follows, and the tag is skipped to reach it.
        if (p.k > 0) {
          if ((PeekBits(12) & 0x7FF) != 0) break;  // the tag bit stays for the row
          SkipBits(1);
        } else if (!AtEndOfLine()) {
          break;
        }
      }
      const int needed = p.k < 0 ? 2 : 6;
      if (codes >= needed) return stop();
      if (input_gone) {
        if (!p.end_of_block || p.damaged_rows_before_error > 0) return stop();
        damaged = true;
      } else if (codes >= 2) {
        if (p.damaged_rows_before_error > 0 && codes >= 3) return stop();
        damaged = true;
      }
    }
  }
  if (!damaged) {
    bool two_dimensional = p.k < 0;
    if (p.k > 0) {
      two_dimensional = PeekBits(1) == 0;
      SkipBits(1);
    }
    damaged =
        (two_dimensional ? DecodeTwoDimensional() : DecodeOneDimensional()) == RowResult::kDamaged;
  }

  if (!damaged) {
    damaged_in_a_row_ = 0;
    last_row_damaged_ = false;
    Render(current_);
    current_.insert(current_.end(), 3, p.columns);
    // Only a good row replaces reference_; a damaged one leaves it as it was. The old buffer is
    // reused, and the row decoders clear it first.
    std::swap(reference_, current_);
    ++rows_decoded_;
    return true;
  }
  if (p.rows <= 0) return stop();
  // The limit counts damaged rows in the whole data, not in a row: with a limit of 2, the first
  // two are replaced and the third ends the data.
  const std::int32_t before = damaged_total_++;
  ++damaged_in_a_row_;
  last_row_damaged_ = true;
  if (before >= p.damaged_rows_before_error || p.k < 0 || !p.end_of_line) return stop();
  ++rows_decoded_;
  // The first damaged row repeats the last good one; more in a row are white.
  if (damaged_in_a_row_ == 1)
    Render(reference_);
  else
    RenderWhite();
  return true;
}

// Output -------------------------------------------------------------------

void CCITTDataBlockStream::Render(const Changes& changes) {
  // Clearing the whole row first keeps the bits after the last column at 0 for either meaning of
  // BlackIs1.
  std::memset(row_.data(), 0, bytes_per_row_);
  // Pixels of this colour are 1 bits.
  const int ones = parameters_.black_is_1 ? kBlackColour : kWhiteColour;
  const std::int32_t columns = parameters_.columns;
  std::uint8_t* row = row_.data();
  // Sets the bits from from up to, not including, to. For 3 to 20 these are bits 3 to 7 singly,
  // one whole byte, then 16 to 19 singly.
  auto set_bits = [row](std::int32_t from, std::int32_t to) {
    while (from < to && (from & 7) != 0) {
      row[from >> 3] |= static_cast<std::uint8_t>(0x80 >> (from & 7));
      ++from;
    }
    const std::int32_t whole = (to - from) >> 3;
    if (whole > 0) {
      std::memset(row + (from >> 3), 0xFF, static_cast<std::size_t>(whole));
      from += whole * 8;
    }
    for (; from < to; ++from) row[from >> 3] |= static_cast<std::uint8_t>(0x80 >> (from & 7));
  };
  int colour = kWhiteColour;
  std::int32_t start = 0;
  for (const std::int32_t change : changes) {
    const std::int32_t end = std::min(change, columns);
    if (colour == ones) set_bits(start, end);
    start = std::max(start, end);
    colour ^= 1;
  }
  // No change closes the last run when the list is empty or stops before Columns, so it is painted
  // here.
  if (colour == ones) set_bits(start, columns);
  row_offset_ = 0;
}

void CCITTDataBlockStream::RenderWhite() { Render(Changes()); }

// A row may be spread over several calls, since row_offset_ remembers how far it was delivered.
// When the rows run out, end_ is set and the bytes already written still count.
std::uint64_t CCITTDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  std::uint64_t written = 0;
  while (written < capacity) {
    if (row_offset_ == bytes_per_row_ && !NextRow()) {
      end_ = true;
      break;
    }
    const std::uint64_t count =
        std::min<std::uint64_t>(capacity - written, bytes_per_row_ - row_offset_);
    std::memcpy(destination + written, row_.data() + row_offset_, count);
    row_offset_ += static_cast<std::uint32_t>(count);
    written += count;
  }
  return written;
}

// A Columns value outside the limits throws from this call, not from the first read.
mvk::owned_data_block_stream MakeCCITTDataBlockStream(mvk::owned_data_block_stream source,
                                                      const CCITTParameters& parameters) {
  return mvk::make_engine_unique<CCITTDataBlockStream>(std::move(source), parameters);
}

}  // namespace morvane::data_io
