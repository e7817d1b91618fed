// Flate: decodes FlateDecode data (content, object, cross-reference and image
// streams) and, in its second mode, compresses data for the PDF writer. zlib
// does the work, its memory coming from the engine heap. A damaged or
// truncated compressed stream ends quietly after what could be decoded; the
// encoder, whose output is written into files, throws on any failure instead.
// The decoder's damage() says what ended it early.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

// What a zlib result means for the stream.
enum class ZlibOutcome { kGoOn, kEnd };

// Z_OK goes on and Z_STREAM_END ends; Z_MEM_ERROR throws std::bad_alloc.
// Any other result ends a decoder's data quietly, and throws mvk::unknown
// from an encoder: a compressed stream cut short would be saved as if whole.
ZlibOutcome ClassifyZlibResult(int result, bool encode);

class ZlibDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  ZlibDataBlockStream(mvk::owned_data_block_stream source, bool encode);
  ~ZlibDataBlockStream() override;

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  // Notes what a failed inflate result says of the data.
  void NoteInflateDamage(int result);

  bool encode_;
  bool initialised_ = false;
  z_stream zlib_{};
};

// Takes the source over; with encode false the FlateDecode decoder, with
// encode true the compressor.
mvk::owned_data_block_stream MakeZlibDataBlockStream(mvk::owned_data_block_stream source,
                                                     bool encode);

}  // namespace morvane::data_io
