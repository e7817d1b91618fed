/*
 * Computes packed row sizes, brings Decode arrays into the form painters use, and hands out image
 * rows from a decoding stream or from memory. Both pipes take their row size from ImageInfo when
 * they are built, so width, bits and components must be set by then. The stream pipe only peeks at
 * a row and skips it on the following call, while the memory pipe steps through an array by row
 * number.
 */
#include "engine/content/image_pipe.h"

#include <cstring>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"

namespace morvane::pdf::render {

namespace {

// What reading one row of a decoding stream costs of the engine's budget.
constexpr std::int32_t kImageRowCharge = 100000;

// Rounds up to whole bytes: 10 samples of 1 bit give (10 + 7) / 8 = 2. The checked steps keep a
// huge width from wrapping round to a small size.
std::uint64_t PackedRowBytes(std::uint64_t width, std::uint64_t bits_per_pixel) {
  return mvk::checked_offset_add(mvk::checked_size_multiply(width, bits_per_pixel), 7) / 8;
}

}  // namespace

std::uint64_t ImageInfo::BitsPerPixel() const {
  return mvk::checked_size_multiply(static_cast<std::uint64_t>(bits_per_component), components);
}

std::uint64_t ImageInfo::RowBytes() const {
  return PackedRowBytes(static_cast<std::uint64_t>(width), BitsPerPixel());
}

// Works in place, so the caller's array is changed and may become decode itself. The components,
// bits, indexed and image_mask fields must be set before the call.
void ImageInfo::SetDecode(mvk::transient_heap& heap, double* given) {
  const std::uint64_t n = 2 * components;
  if (given) {
    // An Indexed image's Decode is in index units.
    const double scale =
        indexed ? static_cast<double>((std::uint64_t{1} << bits_per_component) - 1) : 1;
    bool identity = true;
    for (std::uint64_t i = 0; i < n; ++i) {
      // With 4 bits the index scale is 15, so [0 15] becomes [0 1] and is dropped below as the
      // default.
      given[i] /= scale;
      identity = identity && given[i] == (i % 2 == 0 ? 0.0 : 1.0);
    }
    if (identity) given = nullptr;
  }
  if (image_mask) {
    // Internally a mask paints where its decoded sample is 1.
    if (!given) {
      // A mask's default has to exist as numbers, because the turn below makes it [1 0].
      given = heap.allocate_array<double>(2);
      given[0] = 0;
      given[1] = 1;
    }
    given[0] = 1 - given[0];
    given[1] = 1 - given[1];
  }
  decode = given;
  // The test comes after the mask's turn, so a mask with the default decode counts as inverted.
  if (given && !indexed) {
    bool all_turned = true;
    for (std::uint64_t i = 0; i < n; i += 2)
      all_turned = all_turned && given[i] == 1 && given[i + 1] == 0;
    inverted = all_turned;
  }
}

StreamImagePipe::StreamImagePipe(mvk::transient_heap& heap, TimeSliceBudget* budget,
                                 const ImageInfo& info, mvk::owned_data_block_stream data)
    : heap_(heap),
      budget_(budget),
      reader_(data_io::MakeBufferedDataBlockStreamInHeap(heap, std::move(data))),
      row_bytes_(info.RowBytes()),
      bits_per_pixel_(info.BitsPerPixel()),
      bounds_{0, 0, info.width, info.height} {}

// The row length runs from sample 0 to x1, whatever x0 is. Set the bounds before the first
// NextRow, which skips the previous row by the current length.
void StreamImagePipe::SetBounds(const mvk::int_rectangle& bounds) {
  bounds_ = bounds;
  row_bytes_ = PackedRowBytes(static_cast<std::uint64_t>(bounds.x1), bits_per_pixel_);
}

const std::uint8_t* StreamImagePipe::NextRow() {
  // A row is joined (or padded) in one buffer: one beyond the engine
  // heap's largest allocation is not read, whatever data follow.
  if (row_bytes_ > mvk::kMaxAllocation) throw mvk::unimplemented();
  if (first_row_) {
    first_row_ = false;
  } else {
    // The skip waits until now because the pointer given out last time refers to the reader's own
    // bytes.
    reader_->Advance(row_bytes_);
  }
  const std::uint8_t* row = nullptr;
  const std::size_t available = reader_->Peek(row, row_bytes_);
  if (available < row_bytes_) {
    // A non-null short_row_ also marks that the padded row has been given.
    if (short_row_) throw mvk::corrupt_data();
    short_row_ = static_cast<std::uint8_t*>(heap_.allocate_bytes(row_bytes_));
    short_row_length_ = available;
    if (available > 0) std::memcpy(short_row_, row, available);
    std::memset(short_row_ + available, 0, row_bytes_ - available);
    return short_row_;
  }
  // Only complete rows are charged; the padded one has returned already.
  ConsumeTimeSlice(budget_, kImageRowCharge);
  return row;
}

// The samples are not copied, so they must outlive the pipe.
BufferImagePipe::BufferImagePipe(const ImageInfo& info, const std::uint8_t* samples,
                                 std::uint64_t rows)
    : samples_(samples),
      rows_(rows),
      row_bytes_(info.RowBytes()),
      bits_per_pixel_(info.BitsPerPixel()),
      bounds_{0, 0, info.width, info.height} {}

const std::uint8_t* BufferImagePipe::NextRow() {
  // The limit is the rows held, not the height: with 4 rows of an image 10 high, the fifth call
  // throws.
  if (next_ >= rows_) throw mvk::corrupt_data();
  return samples_ + row_bytes_ * next_++;
}

StreamImagePipe* MakeStreamImagePipe(mvk::transient_heap& heap, TimeSliceBudget* budget,
                                     const ImageInfo& info, mvk::owned_data_block_stream data) {
  return heap.create<StreamImagePipe>(heap, budget, info, std::move(data));
}

BufferImagePipe* MakeBufferImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                     const std::uint8_t* samples, std::uint64_t rows) {
  return heap.create<BufferImagePipe>(info, samples, rows);
}

}  // namespace morvane::pdf::render
