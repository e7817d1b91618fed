// DCTDecode: JPEG data decoded by the system's JPEG library, one scanline per
// block. The library reads the filter's source blocks in place through a
// source manager; its errors come back through a jump buffer and become
// engine exceptions (corrupt data, or std::bad_alloc when it runs out of
// memory); an exception of the source is kept and rethrown once the library
// has handed control back. Truncated data decodes as far as it goes.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"
#include "engine/foundation/data_io/jpeg_error_manager.h"

namespace morvane::data_io {

class JPGDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  // Decoded images larger than this are refused before decoding starts, and
  // the library may not hold more than kMaxLibraryMemory (coefficient
  // buffers of progressive images): a crafted header must not make it
  // allocate without limit.
  static constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;
  static constexpr long kMaxLibraryMemory = 512L << 20;

  // Reads the header: mvk::corrupt_data for data that is not a JPEG image.
  explicit JPGDataBlockStream(mvk::owned_data_block_stream source);
  ~JPGDataBlockStream() override;

  // One decoded scanline per block; the last arrives with at_end true.
  mvk::data_block next_block() override;
  // Starts again from the header.
  void rewind() override;

  // Starts decoding at 1/scale (1, 2, 4 or 8); 0 when already started or
  // for any other scale.
  int StartDecode(int scale, std::int32_t* width, std::int32_t* height);

  int bytes_per_pixel() const { return bytes_per_pixel_; }

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  struct SourceManager;

  // Runs a library call under the jump buffer; false when it failed.
  bool Guarded(void (*call)(JPGDataBlockStream&));
  void RethrowPending();
  void ReadHeader();
  // The next source block for the library; false when none comes.
  bool FetchInput();

  static void InitSource(j_decompress_ptr info);
  static boolean FillInput(j_decompress_ptr info);
  static void SkipInput(j_decompress_ptr info, long count);
  static void TermSource(j_decompress_ptr info);

  JpegErrorManager error_;
  jpeg_decompress_struct info_;
  bool created_ = false;
  SourceManager* source_manager_ = nullptr;
  int bytes_per_pixel_ = 0;
  bool started_ = false;
  bool skip_leading_white_ = true;
  JSAMPROW scanline_ = nullptr;  // where the library writes the next line
};

}  // namespace morvane::data_io
