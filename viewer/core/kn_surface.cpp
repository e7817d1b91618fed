/*
 * Turns a layout number into bytes: how wide a pixel is, where its colour bytes lie and in what
 * order a fill stores them. The free functions work on raw buffers and keep no state; KNSurface
 * and KNBitmap pass them their own layout and size. A KNBitmap owns its packed pixels, allocated
 * once in the constructor, and both checkOut and fill address them by the same stride.
 */
#include "viewer/core/kn_surface.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

nq::IntegralSize nonNegative(nq::IntegralSize size) {
  return {std::max(size.width, 0), std::max(size.height, 0)};
}

}  // namespace

std::size_t bytesPerPixelOf(std::int32_t layout) {
  const std::size_t colour = (layout & 0x3) ? 3 : (layout & 0xC) ? 2 : 1;
  return colour + ((layout & 0x330) ? 1 : 0);
}

// The step is fixed at 4 bytes, so pixels must hold 4 * count bytes. For layout 34, the bytes 10,
// 20, 30, 40 have mean 20 and become 235, 235, 235, 40.
void flipPixelsInGrayScale(std::int32_t layout, std::uint8_t* pixels, std::size_t count) {
  int first;
  switch (layout) {
    case 17: case 18: case 257: case 258: first = 1; break;
    case 33: case 34: case 513: case 514: first = 0; break;
    default: return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = pixels + 4 * i + first;
    const auto grey = static_cast<std::uint8_t>(255 - (p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = grey;
  }
}

void fillPixels(std::uint8_t* buffer, nq::IntegralSize size, std::int32_t layout,
                std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                std::int32_t rgb) {
  // Clipped: the fill never writes outside the buffer.
  xMin = std::max(xMin, 0);
  yMin = std::max(yMin, 0);
  xMax = std::min(xMax, size.width);
  yMax = std::min(yMax, size.height);
  if (xMax - xMin < 1 || yMax <= yMin || !buffer) return;
  const auto colour = static_cast<std::uint32_t>(rgb) & 0xFFFFFF;
  std::uint32_t v = 0xFF000000u | colour;
  // Traced for 0x123456: layout 34 keeps 0xFF123456, stored as 56 34 12 FF; layout 17 is only
  // swapped, giving FF 12 34 56; layout 33 first becomes 0x123456FF, then is swapped, giving 12 34
  // 56 FF.
  if ((layout & 0x220) && (layout & 0x1)) v = (colour << 8) | 0xFF;
  if (layout & 0x1) v = __builtin_bswap32(v);
  const std::size_t bpp = bytesPerPixelOf(layout);
  std::uint8_t value[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  const std::size_t count = static_cast<std::size_t>(xMax - xMin);
  // One row is built pixel by pixel, then copied whole to each line.
  std::vector<std::uint8_t> row(count * bpp);
  for (std::size_t i = 0; i < count; ++i) std::memcpy(row.data() + i * bpp, value, bpp);
  const std::size_t stride = bpp * static_cast<std::size_t>(size.width);
  for (std::int32_t y = yMin; y < yMax; ++y)
    std::memcpy(buffer + stride * static_cast<std::size_t>(y) + bpp * static_cast<std::size_t>(xMin),
                row.data(), row.size());
}

KNSurface::KNSurface(nq::IntegralSize size, std::int32_t layout, const KNTileKey& key)
    : layout_(layout), size_(nonNegative(size)), key_(key) {}

void KNSurface::flipColorsInGrayScale(std::uint8_t* pixels, std::size_t count) {
  KN_ASSERT(getBytesPerPixel() == 4);
  flipPixelsInGrayScale(layout_, pixels, count);
}

// The base is built first, so size_ is already clamped here; a negative side cast to size_t would
// ask for a huge buffer.
KNBitmap::KNBitmap(nq::IntegralSize size, std::int32_t layout, const KNTileKey& key)
    : KNSurface(size, layout, key),
      pixels_(bytesPerPixelOf(layout) * static_cast<std::size_t>(size_.width) *
              static_cast<std::size_t>(size_.height)) {}

std::uint8_t* KNBitmap::checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                 std::int32_t yMax, std::size_t* stride) {
  // The stride is written even when the answer is null.
  if (stride) *stride = this->stride();
  if (pixels_.empty()) return xMin == 0 && yMin == 0 ? pixels_.data() : nullptr;
  if (xMin < 0 || yMin < 0 || xMin >= size_.width || yMin >= size_.height) return nullptr;
  // The maxima are exclusive, so they may equal the width and height.
  if (xMax < xMin || yMax < yMin || xMax > size_.width || yMax > size_.height) return nullptr;
  // Offsets in 64 bits: a large bitmap's rows pass 2^31 bytes.
  return pixels_.data() + this->stride() * static_cast<std::size_t>(yMin) +
         getBytesPerPixel() * static_cast<std::size_t>(xMin);
}

void KNBitmap::fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                    std::int32_t rgb) {
  fillPixels(pixels_.data(), size_, layout_, xMin, yMin, xMax, yMax, rgb);
}

}  // namespace folivo
