// libFuzzer harness of the CCITT fax decoder: the first six bytes choose K,
// Columns, Rows, the flags, DamagedRowsBeforeError and the block size.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/data_io/ccitt_data_block_stream.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 6) return 0;
  CCITTParameters p;
  p.k = static_cast<std::int8_t>(data[0]) % 5;
  p.columns = static_cast<std::int16_t>(data[1] << 8 | data[2]);  // negative ones too
  p.rows = data[3] % 40;
  p.encoded_byte_align = data[4] & 1;
  p.end_of_block = data[4] & 2;
  p.end_of_line = data[4] & 4;
  p.black_is_1 = data[4] & 8;
  p.damaged_rows_before_error = data[5] % 4;
  const auto pieces = folivo::testing::FuzzPieces(data + 6, size - 6, data[4] >> 4);
  folivo::testing::FuzzDrain(
      [&] { return MakeCCITTDataBlockStream(folivo::testing::MakeChunkStream(pieces), p); });
  return 0;
}
