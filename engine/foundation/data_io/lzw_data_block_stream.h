// LZWDecode ("LZW"): variable-width codes of 9 to 12 bits, most significant
// bit first, with the clear code 256 and the end code 257; EarlyChange moves
// each width step one code earlier. The whole string table lives inside the
// stream, so decoding allocates nothing after construction. Undefined codes
// and missing input end the data with what was decoded.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

class LzwDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  // Entries for the codes 258 upwards; the 3839th is the last one made, after
  // which the table stays frozen until the next clear code.
  static constexpr int kTableSize = 3839;

  LzwDataBlockStream(mvk::owned_data_block_stream source, bool early_change);

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  struct Entry {
    std::uint16_t prefix;  // a byte value or another entry's code
    std::uint8_t length;   // saturated: 255 means 255 or more
    std::uint8_t last;     // the byte this entry appends to its prefix
  };

  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kFirstEntry = 258;

  void Restart();
  // The next code with its table bookkeeping done: clear codes reset the
  // table, other codes make their entry; undefined codes and missing input
  // come back as kEnd.
  int ReadCode();
  int RawCode();
  std::uint32_t StringLength(int code) const;

  const int early_change_;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  int width_ = 9;
  int count_ = 0;
  int threshold_;
  int open_entry_ = -1;  // entry whose last byte the next code supplies
  int pending_code_ = -1;
  Entry entries_[kTableSize];
  std::uint8_t first_bytes_[kTableSize];
};

mvk::owned_data_block_stream MakeLzwDataBlockStream(mvk::owned_data_block_stream source,
                                                    bool early_change);

}  // namespace morvane::data_io
