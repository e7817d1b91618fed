// The pipes image painting chains over an image's first pipe (the stream or
// buffer pipe of the content layer): a window of the image, a colour-key
// mask, samples widened to bytes, samples mapped through a Decode array,
// and rows reduced by a power of two across and down. Each reads its
// source's rows in order, writes into one row buffer of its own allocated
// at construction, and lives in the transient heap of one drawing, its
// destructor registered there.
#pragma once

#include <cstdint>

#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/color_space.h"

namespace morvane::pdf::render {

// The rows and columns of window (a rectangle of the source's samples,
// x0 chosen so that it starts on a byte). The first row read skips the
// rows above the window.
class SubsectionImagePipe final : public ImagePipe {
 public:
  SubsectionImagePipe(ImagePipe& source, std::uint64_t bits_per_pixel,
                      const mvk::int_rectangle& window);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return bits_per_pixel_; }

 private:
  ImagePipe& source_;
  std::uint64_t bits_per_pixel_;
  mvk::int_rectangle bounds_;
  std::int64_t rows_to_skip_;
  std::uint64_t byte_offset_;
  std::uint64_t row_bytes_;
};

// One sample of bits_per_component bits per pixel: all ones where some
// sample of the pixel lies outside its colour-key range (painted), zero
// where every sample lies inside (masked out). Exactly x1 - x0 pixels are
// read, never the padding bits of a row's last byte.
class ColorKeyMaskImagePipe final : public ImagePipe {
 public:
  ColorKeyMaskImagePipe(mvk::transient_heap& heap, ImagePipe& source, const ImageInfo& info);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return source_.GetBounds(); }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return bits_per_component_; }

 private:
  ImagePipe& source_;
  std::uint32_t bits_per_component_;
  std::uint32_t components_;
  const std::int32_t* ranges_;
  std::uint64_t pixels_;
  std::uint64_t row_bytes_;
  std::uint8_t* row_;
};

// Samples of 1, 2, 4 or 16 bits widened to one byte each: 1-, 2- and 4-bit
// samples scaled to 0..255 (inverted for a [1 0] Decode, unscaled palette
// indices for Indexed) through a table per nibble; 16-bit samples keep
// their high byte (complemented when inverted). Another depth is
// mvk::corrupt_data.
class DecoderImagePipe final : public ImagePipe {
 public:
  DecoderImagePipe(mvk::transient_heap& heap, ImagePipe& source, const ImageInfo& info,
                   std::uint64_t samples_per_pixel);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return source_.GetBounds(); }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return 8 * samples_per_pixel_; }

  // Output bytes per nibble (4, 2 or 1), 0 for 16-bit samples.
  std::uint32_t bytes_per_nibble() const { return bytes_per_nibble_; }

 private:
  ImagePipe& source_;
  std::uint64_t samples_per_pixel_;
  std::uint64_t row_bytes_;
  std::uint32_t bytes_per_nibble_;
  bool inverted_;
  // Per source byte, the 2 x bytes_per_nibble_ bytes it widens to: one
  // table per depth and kind of scaling, made once for every pipe.
  const std::uint8_t (*byte_table_)[8] = nullptr;
  std::uint8_t* row_;
};

// 8-bit samples mapped through the Decode array (2 doubles per component)
// and clamped to 0..255: one 256-entry table when every pair is the same,
// else each component through its own pair.
class DecodeArrayImagePipe final : public ImagePipe {
 public:
  DecodeArrayImagePipe(mvk::transient_heap& heap, ImagePipe& source, const ImageInfo& info);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return source_.GetBounds(); }
  std::uint64_t GetRowBytes() const override { return source_.GetRowBytes(); }
  std::uint64_t GetBitsPerPixel() const override { return source_.GetBitsPerPixel(); }

 private:
  ImagePipe& source_;
  std::uint64_t components_;
  const double* decode_;
  bool uniform_;
  std::uint8_t table_[256] = {};
  std::uint8_t* row_;
};

// Rows of the source space's 8-bit samples converted into the destination
// space, one row of x1 - x0 pixels at a time.
class ColorConverterImagePipe final : public ImagePipe {
 public:
  ColorConverterImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                          const color::ColorSpace& from, const color::ColorSpace& to,
                          std::int32_t intent);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return source_.GetBounds(); }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return 8 * components_; }

  // Whether every pixel the pipe gives has all its channels equal (a gray
  // source whose every value converts to equal channels).
  bool EqualChannels() const { return equal_channels_; }
  // With EqualChannels: the next row's first count pixels (at most the
  // pipe's width) as one channel a pixel, what every channel of NextRow
  // holds, into out; false, having written nothing, when the source has no
  // more rows.
  bool NextRowOfOneChannel(std::uint8_t* out, std::uint64_t count);

 private:
  ImagePipe& source_;
  color::ByteColorConverter* converter_;
  // One-channel sources of many pixels: each of the 256 values converted
  // once (components_ bytes each), then looked up; null when not used.
  std::uint8_t* table_ = nullptr;
  bool equal_channels_ = false;
  // With equal channels, the table's first channel (256 bytes).
  std::uint8_t* first_channel_ = nullptr;
  // The converter copies its samples as they are (the same device family,
  // not linear): the source's rows pass through.
  bool pass_through_ = false;
  std::uint64_t components_;
  std::uint64_t row_bytes_;
  // The one-row rasters the converter reads and writes.
  mvk::int_rectangle row_bounds_;
  imaging_model::PlaneDescriptor source_descriptor_;
  imaging_model::PlaneDescriptor row_descriptor_;
  std::uint8_t* row_;
};

// Rows of p bytes per pixel with every 2^shift pixels averaged into one
// (truncating); a last partial block repeats its last pixel.
class HorizThumbnailImagePipe final : public ImagePipe {
 public:
  HorizThumbnailImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                          std::uint64_t samples_per_pixel, std::int32_t shift);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return 8 * samples_per_pixel_; }

 private:
  ImagePipe& source_;
  std::uint64_t samples_per_pixel_;
  std::int32_t shift_;
  std::uint64_t source_width_;
  mvk::int_rectangle bounds_;
  std::uint64_t row_bytes_;
  std::uint8_t* row_;
};

// Every 2^shift rows averaged into one (truncating); a last partial block
// repeats its last row.
class VertThumbnailImagePipe final : public ImagePipe {
 public:
  VertThumbnailImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                         std::uint64_t samples_per_pixel, std::int32_t shift);

  const std::uint8_t* NextRow() override;
  const mvk::int_rectangle* GetBounds() const override { return &bounds_; }
  std::uint64_t GetRowBytes() const override { return row_bytes_; }
  std::uint64_t GetBitsPerPixel() const override { return 8 * samples_per_pixel_; }

 private:
  ImagePipe& source_;
  std::uint64_t samples_per_pixel_;
  std::int32_t shift_;
  std::int64_t next_source_row_;
  mvk::int_rectangle bounds_;
  std::uint64_t row_bytes_;
  // The block's sums so far (2^5 x 255 fits 16 bits), added as each source
  // row arrives, and the reduced row.
  std::uint16_t* sums_;
  std::uint8_t* row_;
};

// The makers: each builds its pipe over source in heap.
SubsectionImagePipe* MakeSubsectionImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                             std::uint64_t bits_per_pixel,
                                             const mvk::int_rectangle& window);
ColorKeyMaskImagePipe* MakeColorKeyMaskImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                                 ImagePipe& source);
DecoderImagePipe* MakeDecoderImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                       std::uint64_t samples_per_pixel, ImagePipe& source);
DecodeArrayImagePipe* MakeDecodeArrayImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                               ImagePipe& source);
ColorConverterImagePipe* MakeColorConverterImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                                     const color::ColorSpace& from,
                                                     const color::ColorSpace& to,
                                                     std::int32_t intent);
HorizThumbnailImagePipe* MakeHorizThumbnailImagePipe(mvk::transient_heap& heap,
                                                     std::uint64_t samples_per_pixel,
                                                     ImagePipe& source, std::int32_t shift);
VertThumbnailImagePipe* MakeVertThumbnailImagePipe(mvk::transient_heap& heap,
                                                   std::uint64_t samples_per_pixel,
                                                   ImagePipe& source, std::int32_t shift);

}  // namespace morvane::pdf::render
