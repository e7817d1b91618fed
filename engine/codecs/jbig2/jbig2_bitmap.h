// JBIG2Bitmap: the 1-bit bitmap every JBIG2 decoding step writes (page,
// regions, symbols, patterns, gray-scale planes), with its creation, the five
// combination operators of the format, extraction of a rectangle and the two
// conversions the output needs.
//
// Layout: rows top to bottom, leftmost pixel in the most significant bit, 1 is
// black. Two zero guard rows lie above row 0 and at least four zero bytes
// follow every row's pixel bytes, so the region decoders may read the two rows
// above and a 32-bit word past any pixel byte without bounds tests. The bits
// after the last pixel of a row are always 0.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/codecs/jbig2/jbig2_memory.h"

namespace jbig2 {

// The combination operators of regions and pages.
enum ComposeOp : int { kOr = 0, kAnd = 1, kXor = 2, kXnor = 3, kReplace = 4 };

class JBIG2Bitmap : public HeapObject {
 public:
  JBIG2Bitmap() = default;
  ~JBIG2Bitmap();
  JBIG2Bitmap(const JBIG2Bitmap&) = delete;
  JBIG2Bitmap& operator=(const JBIG2Bitmap&) = delete;

  std::uint8_t* row(std::int32_t y) { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  const std::uint8_t* row(std::int32_t y) const {
    return data + static_cast<std::ptrdiff_t>(y) * stride;
  }
  // Unchecked: (x, y) must lie inside (or in the guard rows).
  int pixel(std::int32_t x, std::int32_t y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  // 0 for any position outside the bitmap.
  int pixel_or_zero(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  }
  void set_pixel(std::int32_t x, std::int32_t y, int value) {
    std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
    if (value)
      row(y)[x >> 3] |= bit;
    else
      row(y)[x >> 3] &= static_cast<std::uint8_t>(~bit);
  }

  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t* block = nullptr;    // owned
  std::uint8_t* aligned = nullptr;  // first 4-byte-aligned address of the block
  std::uint8_t* data = nullptr;     // row 0
  std::uint32_t guard_rows = 2;
  std::uint32_t padding = 0;   // zero bytes after each row's pixel bytes
  std::int32_t alignment = 0;  // bytes that round pixel bytes + padding up to 4
  std::uint32_t stride = 0;
  std::uint32_t pixel_bytes = 0;  // (width + 7) / 8
  std::uint32_t block_size = 0;
  std::uint8_t initial_value = 0;
};

using JBIG2BitmapPtr = std::unique_ptr<JBIG2Bitmap>;

// Lays out and allocates the block (rows not yet filled). kUnsupported for
// width 0, kNoMemory when a size overflows or memory is short.
int JBIG2BitmapCreate(JBIG2Bitmap& bitmap, std::uint32_t width, std::uint32_t height);

// A new bitmap with every pixel set to the initial value (0 or 1). kLimit when
// a side is 2^31 or more, otherwise as JBIG2BitmapCreate.
int JBIG2BitmapInit(JBIG2BitmapPtr& out, std::uint32_t width, std::uint32_t height,
                    int initial_value);

// Combines source into destination with its top-left pixel at (x, y) (signed
// 32-bit values passed as unsigned). A placement whose far edge overflows
// signed 32 bits throws mvk::corrupt_data; a missing source throws
// std::invalid_argument; pixels outside the destination are dropped; an
// operator above 4 changes nothing.
void JBIG2BitmapCompose(JBIG2Bitmap& destination, const JBIG2Bitmap* source, std::uint32_t x,
                        std::uint32_t y, int op);
// The same for any placement, without the overflow check.
void JBIG2BitmapComposeClipped(JBIG2Bitmap& destination, const JBIG2Bitmap* source, std::uint32_t x,
                               std::uint32_t y, int op);

// The clipped combination at any signed placement (text and halftone
// placements, whose coordinates are computed in 64 bits).
void JBIG2BitmapComposeAt(JBIG2Bitmap& destination, const JBIG2Bitmap& source, std::int64_t x,
                          std::int64_t y, int op);

// How many pixels of a width x height source placed at (x, y) fall inside the
// destination: what a placement costs.
std::uint64_t JBIG2VisibleArea(const JBIG2Bitmap& destination, std::int64_t x, std::int64_t y,
                               std::int64_t width, std::int64_t height);

// A new bitmap with the source's pixels of the rectangle; null when memory is
// short. A rectangle not inside the source throws std::invalid_argument.
JBIG2BitmapPtr JBIG2BitmapExtract(const JBIG2Bitmap& source, std::int32_t x, std::int32_t y,
                                  std::int32_t width, std::int32_t height);

// Inverts every byte of the block, guard rows and padding included.
void JBIG2BitmapInvert(JBIG2Bitmap& bitmap);

// Drops guard rows and padding: rows become pixel_bytes long, back to back.
int JBIG2BitmapCompact(JBIG2Bitmap& bitmap);

// Sets `length` pixels of row y from column x to 1 (the MMR decoder's black
// runs). A run outside the row throws std::invalid_argument.
void JBIG2BitmapFillRun(JBIG2Bitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t length);

}  // namespace jbig2
