// Image pipes: sources of image rows, one row of packed samples per call
// (each row starting on a byte boundary). The painters read every image
// through one and chain their own over it. StreamImagePipe reads rows from
// decoded data; BufferImagePipe walks rows already in memory (an inline
// image's samples). Both live in a transient heap, their destructors
// registered there.
#pragma once

#include <cstdint>

#include "engine/content/image_info.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::data_io {
class BufferedStream;
}

namespace morvane::pdf::render {

class ImagePipe {
 public:
  virtual ~ImagePipe() = default;
  // The next row's bytes, valid until the next call.
  virtual const std::uint8_t* NextRow() = 0;
  // {x0, y0, x1, y1} in samples.
  virtual const mvk::int_rectangle* GetBounds() const = 0;
  virtual std::uint64_t GetRowBytes() const = 0;
  // Bits per component × components.
  virtual std::uint64_t GetBitsPerPixel() const = 0;
  virtual void SetBounds(const mvk::int_rectangle&) {}
};

class StreamImagePipe final : public ImagePipe {
 public:
  // Takes the decoded data over; budget may be null (nothing charged).
  StreamImagePipe(mvk::transient_heap& heap, TimeSliceBudget* budget, const ImageInfo& info,
                  mvk::owned_data_block_stream data);

  // Data that end before a row is complete give that row padded with
  // zeros; the row after it is mvk::corrupt_data. Decoding errors pass. A
  // row beyond the engine heap's largest allocation is mvk::unimplemented.
  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return bits_per_pixel_; }
  // Keeps the rectangle; rows become (x1 × bits per pixel + 7) / 8 bytes.
  void SetBounds(const mvk::int_rectangle& bounds) override;

  // The data ended: the last row given was padded.
  bool ended() const { return short_row_ != nullptr; }
  // The bytes the data gave of the padded row.
  std::size_t short_row_length() const { return short_row_length_; }

 private:
  mvk::transient_heap& heap_;
  TimeSliceBudget* budget_;
  std::uint8_t* short_row_ = nullptr;
  std::size_t short_row_length_ = 0;
  data_io::BufferedStream* reader_;
  std::uint64_t row_bytes_;
  std::uint64_t bits_per_pixel_;
  mvk::int_rectangle bounds_;
  bool first_row_ = true;
};

class BufferImagePipe final : public ImagePipe {
 public:
  // rows: how many rows samples holds (a truncated image has fewer than
  // its height).
  BufferImagePipe(const ImageInfo& info, const std::uint8_t* samples, std::uint64_t rows);

  // The next row; past the rows held, mvk::corrupt_data.
  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return bits_per_pixel_; }

 private:
  const std::uint8_t* samples_;
  std::uint64_t rows_;
  std::uint64_t next_ = 0;
  std::uint64_t row_bytes_;
  std::uint64_t bits_per_pixel_;
  mvk::int_rectangle bounds_;
};

// The pipes made in heap, their destructors registered there.
StreamImagePipe* MakeStreamImagePipe(mvk::transient_heap& heap, TimeSliceBudget* budget,
                                     const ImageInfo& info, mvk::owned_data_block_stream data);
BufferImagePipe* MakeBufferImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                     const std::uint8_t* samples, std::uint64_t rows);

}  // namespace morvane::pdf::render
