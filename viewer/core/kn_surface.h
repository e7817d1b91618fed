// The viewer's pixel targets of the renderer. KNSurface carries the pixel
// layout, size and the key of the tile it serves (so the painting code can
// tell which tile a surface is for); KNBitmap is a plain buffer in memory,
// what a GPU tile lends the renderer for a CPU pass; KNTile is the abstract
// tile surface the tile caches hold (its platform class keeps the pixels in
// memory, in a mapped file or a texture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "docapi/nq/geometry.h"
#include "docapi/nq/renderer.h"
#include "viewer/core/kn_tile_key.h"

namespace folivo {

// Pixel layouts of tiles: blue, green, red and an ignored byte (opaque);
// blue, green, red and premultiplied alpha.
inline constexpr std::int32_t kLayoutOpaqueBGRX = 514;
inline constexpr std::int32_t kLayoutBGRA = 34;

// Bytes a pixel of the layout takes: 3, 2 or 1 colour bytes (by bits 0x3,
// 0xC), one more with an alpha or padding byte (0x330).
std::size_t bytesPerPixelOf(std::int32_t layout);

// Night-mode grey of count 4-byte pixels in place: the colour bytes
// become 255 minus their mean (integer division), alpha stays. Layouts 17,
// 18, 257, 258 have the alpha first, 33, 34, 513, 514 last; any other
// layout is left alone.
void flipPixelsInGrayScale(std::int32_t layout, std::uint8_t* pixels, std::size_t count);

class KNSurface : public nqdoc::Surface {
 public:
  KNSurface(nq::IntegralSize size, std::int32_t layout, const KNTileKey& key);
  ~KNSurface() override = default;

  std::int32_t getSurfaceKind() override { return kind_; }
  std::int32_t getPixelLayout() override { return layout_; }
  const std::uint8_t* getToneTable(std::int32_t) override { return nullptr; }
  void* getGroupAttachment(std::int32_t) override { return nullptr; }
  std::int32_t getDitherMode(std::int32_t) override { return 0; }
  void checkIn(std::uint8_t*) override {}
  gpu::gpuRenderContext* acquireGpuRenderContext() override { return nullptr; }
  void releaseGpuRenderContext(gpu::gpuRenderContext*) override {}
  nqdoc::Surface* createCompatibleSurface(std::int32_t, bool) override { return nullptr; }
  // Fills the rectangle with the colour 0xRRGGBB, opaque.
  virtual void fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                    std::int32_t rgb) = 0;
  // Night-mode grey in place (see flipPixelsInGrayScale); the surface
  // must have 4 bytes a pixel (fatal assertion).
  virtual void flipColorsInGrayScale(std::uint8_t* pixels, std::size_t count);

  std::size_t getBytesPerPixel() const { return bytesPerPixelOf(layout_); }
  std::int32_t width() const { return size_.width; }
  std::int32_t height() const { return size_.height; }
  const KNTileKey& key() const { return key_; }

 protected:
  std::int32_t kind_ = nqdoc::kSurfaceMemory;
  std::int32_t layout_;
  nq::IntegralSize size_;
  KNTileKey key_;
};

// Pixels in memory, rows packed, zeroed at construction.
class KNBitmap final : public KNSurface {
 public:
  // A negative side counts as 0.
  KNBitmap(nq::IntegralSize size, std::int32_t layout, const KNTileKey& key);

  // The pixel (xMin, yMin) and the row stride; null for a region that does
  // not lie within the bitmap (an empty bitmap answers its start).
  std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                         std::int32_t yMax, std::size_t* stride) override;
  // Clipped to the bitmap; an empty or inverted range does nothing.
  void fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
            std::int32_t rgb) override;

  std::uint8_t* data() { return pixels_.data(); }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::size_t stride() const { return getBytesPerPixel() * static_cast<std::size_t>(size_.width); }

 private:
  std::vector<std::uint8_t> pixels_;
};

// Fills rows of a packed buffer of the layout: the one rule of fills.
void fillPixels(std::uint8_t* buffer, nq::IntegralSize size, std::int32_t layout,
                std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                std::int32_t rgb);

class KNTile : public KNSurface {
 public:
  using KNSurface::KNSurface;

  // Makes the pixels writable (a mapped buffer back into memory).
  virtual void prepareForCopy() = 0;
  // All pixels of a tile of the same size.
  virtual void copyPixels(const std::shared_ptr<KNTile>& source) = 0;
  // Bytes in the tile's layout, length bytes in all, source rows
  // source_row_pixels apart; grey turns them to night mode.
  virtual void copyPixels(const std::uint8_t* bytes, std::size_t length,
                          std::int32_t source_row_pixels, bool grey) = 0;
  // The part of the source (lying at src_rect) that overlaps this tile
  // (at dest_rect), both in page-view pixels.
  virtual void copyOverlappingPixelsFromTile(const std::shared_ptr<KNTile>& source,
                                             const nq::IntegralRect& dest_rect,
                                             const nq::IntegralRect& src_rect, bool grey) = 0;
  virtual std::int32_t getTileState() = 0;
  // The tile's recursive lock, for callers changing pixels and state
  // together.
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual std::int32_t getOverlayRequirement() = 0;
  virtual void setOverlayRequirement(std::int32_t requirement) = 0;
  virtual std::int32_t getProgress() = 0;
  virtual void setProgress(std::int32_t progress) = 0;
  virtual void flipTileColorsInGrayScale() = 0;
  // The same state, or any state on a discarded tile, changes nothing.
  virtual void setTileState(std::int32_t state) = 0;
};

using KNTilePtr = std::shared_ptr<KNTile>;

}  // namespace folivo
