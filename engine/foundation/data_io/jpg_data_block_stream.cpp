/*
 * Decodes JPEG data through libjpeg, one scanline per block. The constructor creates the library
 * object and reads the header; StartDecode then fixes the scale and starts decompression, and
 * next_block pulls rows through filter until the last one sets end_. The library asks for input
 * through FillInput, which draws on the source by way of FetchInput. Library errors and source
 * exceptions both end up in error_.pending, which RethrowPending throws once control is back
 * outside the library.
 */
#include "engine/foundation/data_io/jpg_data_block_stream.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {

// library must stay the first member, because the callbacks cast info->src back to this type. The
// end marker bytes live here since the library still reads them after FillInput has returned.
struct JPGDataBlockStream::SourceManager {
  jpeg_source_mgr library;
  JPGDataBlockStream* client;
  bool start_of_file;
  JOCTET end_of_image[2];  // supplied when the data stop early
};

namespace {

bool IsPdfWhiteSpace(std::uint8_t byte) {
  return byte == 0 || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

}  // namespace

// Library callbacks. None of them holds a C++ object with a destructor while
// it may jump back to the guard.

void JPGDataBlockStream::InitSource(j_decompress_ptr info) {
  reinterpret_cast<SourceManager*>(info->src)->start_of_file = true;
}

// Loads input_ directly instead of through refill_input, because running out of coded data must
// not set end_, which here means that the last row was decoded. Exceptions are stored, as they
// must not pass through the library's C frames.
bool JPGDataBlockStream::FetchInput() {
  if (error_.pending || error_.suppress) return false;
  try {
    for (;;) {
      input_ = source_->next_block();
      if (input_.empty()) return false;
      input_cursor_ = input_.data;
      input_end_ = input_.data + input_.length;
      // The line end after the stream keyword is sometimes followed by one
      // more white-space byte: the first block ever read drops it.
      if (skip_leading_white_) {
        skip_leading_white_ = false;
        if (IsPdfWhiteSpace(*input_cursor_)) ++input_cursor_;
      }
      // A first block holding just one white-space byte is now used up, so the loop fetches
      // another.
      if (input_cursor_ != input_end_) return true;
    }
  } catch (...) {
    error_.pending = std::current_exception();
    return false;
  }
}

boolean JPGDataBlockStream::FillInput(j_decompress_ptr info) {
  auto* source = reinterpret_cast<SourceManager*>(info->src);
  JPGDataBlockStream& self = *source->client;
  if (self.FetchInput()) {
    source->library.next_input_byte = self.input_cursor_;
    source->library.bytes_in_buffer =
        static_cast<std::size_t>(self.input_end_ - self.input_cursor_);
    // The library now tracks its own position in the block; input_ keeps the bytes alive until the
    // next fetch.
    self.input_cursor_ = self.input_end_;
  } else {
    // No data at the very start is an error. Later on it is a warning, and a made-up end-of-image
    // marker lets the library finish a truncated image. A stored source exception takes the same
    // path and surfaces at the next RethrowPending.
    if (source->start_of_file) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    source->end_of_image[0] = 0xFF;
    source->end_of_image[1] = JPEG_EOI;
    source->library.next_input_byte = source->end_of_image;
    source->library.bytes_in_buffer = 2;
  }
  source->start_of_file = false;
  // FALSE would make the library suspend, which the callers here do not handle.
  return TRUE;
}

void JPGDataBlockStream::SkipInput(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  if (count <= 0) return;
  // Skipping 5000 bytes with 2000 buffered leaves 3000 to skip; if the next block has 4096 bytes,
  // the pointer moves 3000 into it and 1096 remain.
  while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillInput(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JPGDataBlockStream::TermSource(j_decompress_ptr) {}

// The stream ---------------------------------------------------------------

bool JPGDataBlockStream::Guarded(void (*call)(JPGDataBlockStream&)) {
  struct Call {
    void (*call)(JPGDataBlockStream&);
    JPGDataBlockStream* self;
  } bound{call, this};
  return RunJpegGuarded(
      error_, [](void* p) { static_cast<Call*>(p)->call(*static_cast<Call*>(p)->self); }, &bound);
}

void JPGDataBlockStream::RethrowPending() { RethrowJpegFailure(error_); }

JPGDataBlockStream::JPGDataBlockStream(mvk::owned_data_block_stream source)
    : filtered_data_block_stream(std::move(source)) {
  info_.err = InitJpegErrorManager(error_);
  if (!Guarded([](JPGDataBlockStream& self) {
        jpeg_CreateDecompress(&self.info_, JPEG_LIB_VERSION, sizeof(self.info_));
      })) {
    // The destructor does not run when the constructor throws, so the library object is destroyed
    // here; suppress keeps clean-up from recording a failure of its own.
    error_.suppress = true;
    Guarded([](JPGDataBlockStream& self) { jpeg_destroy_decompress(&self.info_); });
    RethrowPending();
    throw mvk::unknown();
  }
  created_ = true;
  info_.mem->max_memory_to_use = kMaxLibraryMemory;
  try {
    ReadHeader();
  } catch (...) {
    error_.suppress = true;
    Guarded([](JPGDataBlockStream& self) { jpeg_destroy_decompress(&self.info_); });
    throw;
  }
}

void JPGDataBlockStream::ReadHeader() {
  Guarded([](JPGDataBlockStream& self) {
    // Memory from the permanent pool survives jpeg_abort_decompress, so a rewind reuses the same
    // manager.
    if (!self.source_manager_) {
      auto* manager = static_cast<SourceManager*>((*self.info_.mem->alloc_small)(
          reinterpret_cast<j_common_ptr>(&self.info_), JPOOL_PERMANENT, sizeof(SourceManager)));
      manager->library.init_source = InitSource;
      manager->library.fill_input_buffer = FillInput;
      manager->library.skip_input_data = SkipInput;
      manager->library.resync_to_restart = jpeg_resync_to_restart;
      manager->library.term_source = TermSource;
      manager->client = &self;
      manager->start_of_file = true;
      self.source_manager_ = manager;
    }
    self.info_.src = &self.source_manager_->library;
    // An empty buffer makes the library call FillInput first and drops what was left from before a
    // rewind.
    self.info_.src->next_input_byte = nullptr;
    self.info_.src->bytes_in_buffer = 0;
    jpeg_read_header(&self.info_, TRUE);
    // An Adobe marker decides whether three components are YCbCr or RGB,
    // even beside a JFIF marker.
    if (self.info_.num_components == 3 && self.info_.saw_Adobe_marker)
      self.info_.jpeg_color_space = self.info_.Adobe_transform != 0 ? JCS_YCbCr : JCS_RGB;
  });
  // Needed even if the guarded call succeeded: a source exception does not stop the library, so
  // pending is its only trace.
  RethrowPending();
  switch (info_.out_color_space) {
    case JCS_GRAYSCALE:
      bytes_per_pixel_ = 1;
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      bytes_per_pixel_ = 3;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      bytes_per_pixel_ = 4;
      break;
    default:
      bytes_per_pixel_ = info_.num_components;
      break;
  }
}

JPGDataBlockStream::~JPGDataBlockStream() {
  error_.suppress = true;
  if (created_) Guarded([](JPGDataBlockStream& self) { jpeg_destroy_decompress(&self.info_); });
  error_.pending = nullptr;
}

void JPGDataBlockStream::rewind() {
  // The source has to be back at its start, and pending cleared, before ReadHeader: FetchInput
  // refuses to read while a failure is pending.
  filtered_data_block_stream::rewind();
  Guarded([](JPGDataBlockStream& self) { jpeg_abort_decompress(&self.info_); });
  error_.pending = nullptr;
  started_ = false;
  skip_leading_white_ = true;
  ReadHeader();
}

int JPGDataBlockStream::StartDecode(int scale, std::int32_t* width, std::int32_t* height) {
  // Decoding starts once per pass; later calls answer 0 until rewind.
  if (started_ || (scale != 1 && scale != 2 && scale != 4 && scale != 8)) return 0;
  started_ = true;
  // Rounds up in 64 bits: a width of 1001 at scale 8 gives (1001 + 7) / 8 = 126. The size limit is
  // checked before the library starts decompressing.
  const std::uint64_t out_width = (std::uint64_t{info_.image_width} + scale - 1) / scale;
  const std::uint64_t out_height = (std::uint64_t{info_.image_height} + scale - 1) / scale;
  if (out_width * out_height > kMaxDecodedPixels) throw mvk::corrupt_data();
  info_.scale_num = 1;
  info_.scale_denom = static_cast<unsigned>(scale);
  Guarded([](JPGDataBlockStream& self) { jpeg_start_decompress(&self.info_); });
  RethrowPending();
  if (width) *width = static_cast<std::int32_t>(info_.output_width);
  if (height) *height = static_cast<std::int32_t>(info_.output_height);
  return scale;
}

mvk::data_block JPGDataBlockStream::next_block() {
  // Falls back to full size; if the caller has already chosen a scale, this call is refused and
  // changes nothing.
  StartDecode(1, nullptr, nullptr);
  if (end_) return {};
  // An RGB row 640 pixels wide makes a block of 1920 bytes; kOutputBlockSize plays no part.
  const std::uint64_t length = std::uint64_t{info_.output_width} * bytes_per_pixel_;
  auto owner = mvk::make_heap_data_block(length);
  filter(owner->data(), length);
  return {owner->data(), length, std::move(owner)};
}

std::uint64_t JPGDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  // destination must have room for a whole row. It goes through a member because the captureless
  // lambda can reach only self.
  scanline_ = destination;
  Guarded([](JPGDataBlockStream& self) { jpeg_read_scanlines(&self.info_, &self.scanline_, 1); });
  RethrowPending();
  if (info_.output_scanline >= info_.output_height) {
    Guarded([](JPGDataBlockStream& self) { jpeg_finish_decompress(&self.info_); });
    RethrowPending();
    end_ = true;
  }
  return capacity;
}

}  // namespace morvane::data_io
