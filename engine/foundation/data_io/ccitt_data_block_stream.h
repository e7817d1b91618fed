// CCITTFaxDecode ("CCF"): Group 3 one-dimensional, Group 3 two-dimensional and
// Group 4 fax data (with the uncompressed mode extension) to rows of 1-bit
// pixels, most significant bit first, each row padded to whole bytes. Rows
// are decoded as runs; damaged rows are replaced or end the data as the
// parameters allow, and the end of the input ends the data quietly, as does
// the last of Rows rows, whatever follows it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

// The decode parameters, with the defaults PDF gives them.
struct CCITTParameters {
  std::int32_t rows = 0;  // 0: unknown
  std::int32_t columns = 1728;
  std::int32_t k = 0;  // < 0: Group 4; 0: one-dimensional; > 0: mixed
  std::int32_t damaged_rows_before_error = 0;
  bool encoded_byte_align = false;
  bool end_of_block = true;
  bool end_of_line = false;
  bool black_is_1 = false;
};

class CCITTDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  // Wider rows are refused: no fax or scan comes near a million pixels.
  static constexpr std::int32_t kMaxColumns = 1 << 20;

  // Throws mvk::corrupt_data for Columns below 1 or above kMaxColumns.
  CCITTDataBlockStream(mvk::owned_data_block_stream source, const CCITTParameters& parameters);

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;
  // The data ends when the decoder stops, not when the source does.
  bool end_is_final() override { return false; }

 private:
  using Changes = std::vector<std::int32_t, mvk::allocator<std::int32_t>>;
  enum class RowResult { kComplete, kDamaged };

  void Restart();
  // Decodes (or replaces) the next row into row_; false once stopped.
  bool NextRow();
  RowResult DecodeOneDimensional();
  RowResult DecodeTwoDimensional();
  // One run length of a colour: make-up codes and their terminating code.
  // Negative when an end-of-line code comes first.
  std::int32_t ReadRun(int colour);
  // Pixels of the uncompressed mode, up to its exit code; answers the colour
  // of the run that follows, or -1 on an error.
  int ReadUncompressed(std::int32_t& position, int colour);
  void AddChange(std::int32_t position);
  void Render(const Changes& changes);
  void RenderWhite();

  // Bits of the input, most significant first; past the end, zeros.
  std::uint32_t PeekBits(int n);
  void SkipBits(int n);
  bool InputExhausted();
  bool AtEndOfLine();       // the next bits are at least 11 zeros and a 1
  bool SkipToEndOfLine();   // leaves the reader on the code; false at the end of input
  bool ConsumeEndOfLine();  // fill zeros and the code; false at the end of input
  void FillBits();

  const CCITTParameters parameters_;
  const std::uint32_t bytes_per_row_;

  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  int padding_bits_ = 0;  // zeros in bits_ that follow the end of the input
  bool input_ended_ = false;

  std::int64_t rows_decoded_ = 0;
  std::int32_t damaged_total_ = 0;
  std::int32_t damaged_in_a_row_ = 0;
  bool stopped_ = false;
  bool first_row_ = true;
  bool last_row_damaged_ = false;

  Changes reference_;  // change positions of the last good row, then sentinels
  Changes current_;
  std::vector<std::uint8_t, mvk::allocator<std::uint8_t>> row_;
  std::uint32_t row_offset_ = 0;  // bytes of row_ already delivered
};

mvk::owned_data_block_stream MakeCCITTDataBlockStream(mvk::owned_data_block_stream source,
                                                      const CCITTParameters& parameters);

}  // namespace morvane::data_io
