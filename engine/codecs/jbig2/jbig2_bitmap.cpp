/*
 * Creates the decoder's bitmaps of one bit per pixel and combines, cuts out, packs and draws into
 * them. The leftmost pixel of a byte is its top bit, and a new bitmap has two guard rows above its
 * pixels and padding after each row. The compose functions differ in the sources and placements
 * they refuse, then share one routine that clips to the destination and works a byte at a time.
 * Functions that replace a block allocate the new one first, so a failed allocation leaves the
 * bitmap as it was.
 */
#include "engine/codecs/jbig2/jbig2_bitmap.h"

#include <algorithm>
#include <cstring>

#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/foundation/base/checked_arithmetic.h"

namespace jbig2 {

// The bitmap owns block alone; aligned and data point into it and must not be freed themselves.
JBIG2Bitmap::~JBIG2Bitmap() { Deallocate(block); }

// Lays out the bitmap without giving its pixels a value; JBIG2BitmapInit does that. A width of 0
// is unsupported, while a height of 0 gives a bitmap of guard rows only.
int JBIG2BitmapCreate(JBIG2Bitmap& bitmap, std::uint32_t width, std::uint32_t height) {
  if (width == 0) return kUnsupported;
  // Keeps width + 7 from wrapping in the byte count below.
  if (width > 0x7FFFFFFFu - 7) return kNoMemory;
  const std::uint32_t pixel_bytes = (width + 7) / 8;
  // Pixel bytes and padding make at least 8 together: width 20 gives 3 + 5 = 8, and width 33 gives
  // 5 + 4 = 9, which 3 bytes of alignment bring to a stride of 12.
  const std::uint32_t padding = width + 7 >= 40 ? 4 : 8 - pixel_bytes;
  const std::uint32_t unaligned = pixel_bytes + padding;
  const std::int32_t alignment = static_cast<std::int32_t>((4 - unaligned % 4) % 4);
  const std::uint32_t stride = unaligned + static_cast<std::uint32_t>(alignment);
  std::uint32_t rows, size;
  // The 2 rows added are the guard rows; the 3 bytes make up for those skipped when the start is
  // moved to a multiple of 4.
  if (!mvk::try_checked_add_u32(height, 2, rows) ||
      !mvk::try_checked_multiply_u32(rows, stride, size) ||
      !mvk::try_checked_add_u32(size, 3, size))
    return kNoMemory;
  auto* block = static_cast<std::uint8_t*>(Allocate(size));
  if (!block) return kNoMemory;
  Deallocate(bitmap.block);
  bitmap.width = static_cast<std::int32_t>(width);
  bitmap.height = static_cast<std::int32_t>(height);
  bitmap.block = block;
  bitmap.aligned = block + ((4 - reinterpret_cast<std::uintptr_t>(block) % 4) % 4);
  bitmap.data = bitmap.aligned + 2 * static_cast<std::size_t>(stride);
  bitmap.guard_rows = 2;
  bitmap.padding = padding;
  bitmap.alignment = alignment;
  bitmap.stride = stride;
  bitmap.pixel_bytes = pixel_bytes;
  bitmap.block_size = size;
  // Guard rows, padding and the unused bits of each last pixel byte are 0.
  std::memset(bitmap.aligned, 0, 2 * static_cast<std::size_t>(stride));
  const std::uint8_t last_mask =
      width % 8 ? static_cast<std::uint8_t>(0xFF << (8 - width % 8)) : 0xFF;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.row(static_cast<std::int32_t>(y));
    row[pixel_bytes - 1] &= last_mask;
    std::memset(row + pixel_bytes, 0, stride - pixel_bytes);
  }
  return kOk;
}

// Both sizes must fit a signed 32-bit integer, as the bitmap stores them so. out is replaced only
// on success.
int JBIG2BitmapInit(JBIG2BitmapPtr& out, std::uint32_t width, std::uint32_t height,
                    int initial_value) {
  if (width >= 0x80000000u || height >= 0x80000000u) return kLimit;
  auto bitmap = JBIG2BitmapPtr(new JBIG2Bitmap);
  if (int status = JBIG2BitmapCreate(*bitmap, width, height)) return status;
  bitmap->initial_value = initial_value ? 1 : 0;
  const std::uint8_t fill = initial_value ? 0xFF : 0;
  // Bits past the width stay 0 even when the fill is 1: width 10 leaves two pixels in its second
  // byte, 0xC0.
  const std::uint8_t last = width % 8 ? static_cast<std::uint8_t>(fill << (8 - width % 8)) : fill;
  for (std::int32_t y = 0; y < bitmap->height; ++y) {
    std::uint8_t* row = bitmap->row(y);
    std::memset(row, fill, bitmap->pixel_bytes - 1);
    row[bitmap->pixel_bytes - 1] = last;
  }
  out = std::move(bitmap);
  return kOk;
}

namespace {

// Eight source pixels starting at pixel p of the row (p may be -7..-1 for the
// first destination byte of an unaligned placement; the bits before the row
// are 0). Reading one byte past the last pixel byte stays in the padding.
inline std::uint8_t SourceByte(const std::uint8_t* row, std::int64_t p) {
  if (p < 0) return static_cast<std::uint8_t>(row[0] >> (-p));
  const std::size_t i = static_cast<std::size_t>(p >> 3);
  const unsigned shift = static_cast<unsigned>(p & 7);
  if (shift == 0) return row[i];
  // For p = 5 this gives pixels 5 to 12: the last three bits of row[0], then the first five of
  // row[1].
  return static_cast<std::uint8_t>(((row[i] << 8) | row[i + 1]) >> (8 - shift));
}

// Bits of d outside the mask m keep their value under every operator; AND needs ones there, hence
// s | ~m.
inline void Apply(std::uint8_t& d, std::uint8_t s, std::uint8_t m, int op) {
  switch (op) {
    case kOr:
      d = static_cast<std::uint8_t>(d | (s & m));
      break;
    case kAnd:
      d = static_cast<std::uint8_t>(d & (s | ~m));
      break;
    case kXor:
      d = static_cast<std::uint8_t>(d ^ (s & m));
      break;
    case kXnor:
      d = static_cast<std::uint8_t>((d & ~m) | (~(d ^ s) & m));
      break;
    case kReplace:
      d = static_cast<std::uint8_t>((d & ~m) | (s & m));
      break;
  }
}

// Combines the visible part of the source; x and y as signed placements.
void ComposeVisible(JBIG2Bitmap& dst, const JBIG2Bitmap& src, std::int64_t x, std::int64_t y,
                    int op) {
  // An unknown operator leaves the destination unchanged.
  if (op < kOr || op > kReplace) return;
  // The edges are computed in 64 bits, so a 32-bit placement plus the width cannot wrap. A source
  // 10 pixels wide at x = -3 on a wide destination gives dx0 = 0 and dx1 = 7: its pixels 3 to 9
  // land in columns 0 to 6, and last_mask is 0xFE.
  const std::int64_t dx0 = std::max<std::int64_t>(x, 0);
  const std::int64_t dx1 = std::min<std::int64_t>(x + src.width, dst.width);
  const std::int64_t dy0 = std::max<std::int64_t>(y, 0);
  const std::int64_t dy1 = std::min<std::int64_t>(y + src.height, dst.height);
  if (dx0 >= dx1 || dy0 >= dy1) return;
  const std::int64_t first_byte = dx0 >> 3, last_byte = (dx1 - 1) >> 3;
  const std::uint8_t first_mask = static_cast<std::uint8_t>(0xFF >> (dx0 & 7));
  const std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((dx1 - 1) & 7)));
  for (std::int64_t dy = dy0; dy < dy1; ++dy) {
    const std::uint8_t* s = src.row(static_cast<std::int32_t>(dy - y));
    std::uint8_t* d = dst.row(static_cast<std::int32_t>(dy));
    // A run within a single byte needs both masks at once, so it goes through the general loop.
    if (op == kOr && (x & 7) == 0 && first_byte < last_byte) {
      // Byte-aligned OR, the common case of symbols and regions.
      const std::uint8_t* sp = s + ((first_byte * 8 - x) >> 3);
      d[first_byte] |= static_cast<std::uint8_t>(sp[0] & first_mask);
      for (std::int64_t b = first_byte + 1; b < last_byte; ++b) d[b] |= sp[b - first_byte];
      d[last_byte] |= static_cast<std::uint8_t>(sp[last_byte - first_byte] & last_mask);
      continue;
    }
    for (std::int64_t b = first_byte; b <= last_byte; ++b) {
      std::uint8_t m = 0xFF;
      if (b == first_byte) m &= first_mask;
      if (b == last_byte) m &= last_mask;
      // b * 8 - x is the source pixel under the byte's left edge: with x = 5, byte 0 starts at p =
      // -5 and byte 1 at p = 3.
      Apply(d[b], SourceByte(s, b * 8 - x), m, op);
    }
  }
}

}  // namespace

// x and y hold signed placements in unsigned form: 0xFFFFFFFE means -2. A null source or one
// without a block is refused.
void JBIG2BitmapCompose(JBIG2Bitmap& destination, const JBIG2Bitmap* source, std::uint32_t x,
                        std::uint32_t y, int op) {
  if (!source || !source->block) mvk::throw_for_status(1);
  const auto sx = static_cast<std::int32_t>(x), sy = static_cast<std::int32_t>(y);
  // The sums are not used; the calls reject a placement whose far edge leaves the signed 32-bit
  // range, a check JBIG2BitmapComposeClipped does not make.
  mvk::checked_add_i32(source->height, sy);
  mvk::checked_add_i32(source->width, sx);
  ComposeVisible(destination, *source, sx, sy, op);
}

void JBIG2BitmapComposeClipped(JBIG2Bitmap& destination, const JBIG2Bitmap* source, std::uint32_t x,
                               std::uint32_t y, int op) {
  if (!source) mvk::throw_for_status(1);
  // A source without a block draws nothing here, where JBIG2BitmapCompose throws.
  if (!source->block) return;
  ComposeVisible(destination, *source, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                 op);
}

void JBIG2BitmapComposeAt(JBIG2Bitmap& destination, const JBIG2Bitmap& source, std::int64_t x,
                          std::int64_t y, int op) {
  if (!source.block) return;
  ComposeVisible(destination, source, x, y, op);
}

std::uint64_t JBIG2VisibleArea(const JBIG2Bitmap& destination, std::int64_t x, std::int64_t y,
                               std::int64_t width, std::int64_t height) {
  const std::int64_t w =
      std::min<std::int64_t>(x + width, destination.width) - std::max<std::int64_t>(x, 0);
  const std::int64_t h =
      std::min<std::int64_t>(y + height, destination.height) - std::max<std::int64_t>(y, 0);
  // Both extents must be positive before they are multiplied: two negative ones, from a rectangle
  // wholly outside, would give a positive product.
  return w > 0 && h > 0 ? static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) : 0;
}

// A rectangle that leaves the source throws, but a result that cannot be created, a width of 0
// included, comes back as null, so callers must check for it.
JBIG2BitmapPtr JBIG2BitmapExtract(const JBIG2Bitmap& source, std::int32_t x, std::int32_t y,
                                  std::int32_t width, std::int32_t height) {
  if (x < 0 || y < 0 || width < 0 || height < 0 ||
      mvk::checked_add_i32(y, height) > source.height ||
      mvk::checked_add_i32(x, width) > source.width)
    mvk::throw_for_status(1);
  JBIG2BitmapPtr result;
  if (JBIG2BitmapInit(result, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      0) != kOk)
    return nullptr;
  // The negative placement brings source pixel (x, y) to (0, 0) of the result.
  ComposeVisible(*result, source, -static_cast<std::int64_t>(x), -static_cast<std::int64_t>(y),
                 kReplace);
  return result;
}

void JBIG2BitmapInvert(JBIG2Bitmap& bitmap) {
  if (!bitmap.aligned) return;
  const std::size_t total = static_cast<std::size_t>(bitmap.stride) * (bitmap.height + 2u);
  std::uint8_t* p = bitmap.aligned;
  std::size_t i = 0;
  for (; i + 4 <= total; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, p + i, 4);
    word = ~word;
    std::memcpy(p + i, &word, 4);
  }
  for (; i < total; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

// Packs the rows end to end, so that row y starts at y * pixel_bytes, and drops the guard rows.
// Pointers into the old block are invalid afterwards.
int JBIG2BitmapCompact(JBIG2Bitmap& bitmap) {
  std::uint32_t size;
  if (!mvk::try_checked_multiply_u32(bitmap.pixel_bytes, static_cast<std::uint32_t>(bitmap.height),
                                     size))
    return kNoMemory;
  auto* block = static_cast<std::uint8_t*>(Allocate(size));
  if (!block) return kNoMemory;
  for (std::int32_t y = 0; y < bitmap.height; ++y)
    std::memcpy(block + static_cast<std::size_t>(y) * bitmap.pixel_bytes, bitmap.row(y),
                bitmap.pixel_bytes);
  Deallocate(bitmap.block);
  bitmap.block = bitmap.aligned = bitmap.data = block;
  bitmap.guard_rows = 0;
  bitmap.padding = 0;
  bitmap.alignment = 0;
  bitmap.stride = bitmap.pixel_bytes;
  bitmap.block_size = size;
  return kOk;
}

void JBIG2BitmapFillRun(JBIG2Bitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t length) {
  // An empty run returns before the range check, so its x may equal the width.
  if (length == 0) return;
  if (x < 0 || y < 0 || length < 0 || x >= bitmap.width || y >= bitmap.height ||
      mvk::checked_add_i32(x, length) > bitmap.width)
    mvk::throw_for_status(1);
  std::uint8_t* row = bitmap.row(y);
  const std::int32_t end = x + length;  // exclusive
  std::int32_t first = x >> 3, last = (end - 1) >> 3;
  // For x = 3 and length 10, end is 13: byte 0 gets 0x1F (pixels 3 to 7) and byte 1 gets 0xF8
  // (pixels 8 to 12).
  const std::uint8_t first_mask = static_cast<std::uint8_t>(0xFF >> (x & 7));
  const std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << (7 - ((end - 1) & 7)));
  if (first == last) {
    // The run starts and ends in this byte, so only bits in both masks belong to it.
    row[first] |= static_cast<std::uint8_t>(first_mask & last_mask);
    return;
  }
  row[first] |= first_mask;
  if (last - first > 1)
    std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
  row[last] |= last_mask;
}

}  // namespace jbig2
