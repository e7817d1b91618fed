// The platform's tile surfaces. A KNTileIOS wraps one platform tile:
// PKNTile keeps its pixels in a memory buffer while it is painted and,
// once it is complete and the views hold an image of it, in a read-only
// mapping of a file that has no name (memfd), so rendered tiles leave the
// heap. The views take a tile's pixels only as an immutable image
// (KNCGImageContainer), made once per change of the pixels.
//
// Also here: the process-wide list of tile keys a view shows, and the
// factories the tile caches and the tile manager make tiles with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/gpu/render_context.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/transparency_group.h"
#include "platform/image/image.h"
#include "viewer/core/kn_surface.h"

namespace folivo {

// One image of a tile's pixels, RGBA with premultiplied alpha.
class KNCGImageContainer {
 public:
  explicit KNCGImageContainer(std::shared_ptr<const platform::Image> image);
  const std::shared_ptr<const platform::Image>& CGImage() const { return image_; }

 private:
  std::shared_ptr<const platform::Image> image_;
};

class KNTileIOS;

// What every platform tile answers.
class PKNTileProtocol {
 public:
  virtual ~PKNTileProtocol() = default;
  virtual std::int32_t surfaceKind() const = 0;
  virtual const KNTileKey& key() const = 0;
  virtual std::int32_t pixelLayout() const = 0;
  virtual std::size_t bytesPerPixel() const = 0;
  virtual std::recursive_mutex& lock() = 0;
  virtual std::int32_t state() const = 0;
  virtual void setTileState(std::int32_t state) = 0;
  virtual std::int32_t progress() const = 0;
  virtual void setProgress(std::int32_t progress) = 0;
  virtual std::int32_t overlayRequirement() const = 0;
  virtual void setOverlayRequirement(std::int32_t requirement) = 0;
  virtual std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                 std::int32_t yMax, std::size_t* stride) = 0;
  virtual void checkIn(std::uint8_t* pixels) = 0;
  virtual void fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
                    std::int32_t rgb) = 0;
  virtual void prepareForCopy() = 0;
  virtual std::shared_ptr<KNCGImageContainer> imageContainer() = 0;
  virtual void copyPixels(PKNTileProtocol& source) = 0;
  virtual void copyRawPixels(const std::uint8_t* bytes, std::size_t length,
                             std::int32_t source_row_pixels, bool grey) = 0;
  virtual void copyOverlappingPixelsFromTile(PKNTileProtocol& source,
                                             const nq::IntegralRect& dest_rect,
                                             const nq::IntegralRect& src_rect) = 0;
  // The tile left its cache: pending mapping requests are dropped.
  virtual void removedFromCache() {}
  // Texture tiles only: the paint's render context, and a memory surface
  // for the renderer's CPU pass.
  virtual gpu::gpuRenderContext* acquireGpuRenderContext() { return nullptr; }
  virtual void releaseGpuRenderContext(gpu::gpuRenderContext*) {}
  virtual nqdoc::Surface* createCompatibleSurface(std::int32_t, bool) { return nullptr; }
};

// Pixels in the shared GPU texture while the engine paints the tile, and in
// an image copied out of it between paints.
class PKNCVTextureBasedTile final : public PKNTileProtocol {
 public:
  static std::shared_ptr<PKNCVTextureBasedTile> make(const KNTileKey& key, std::int32_t layout);
  ~PKNCVTextureBasedTile() override;

  std::int32_t surfaceKind() const override { return nqdoc::kSurfaceGpu; }
  const KNTileKey& key() const override { return key_; }
  std::int32_t pixelLayout() const override { return layout_; }
  std::size_t bytesPerPixel() const override { return bytesPerPixelOf(layout_); }
  std::recursive_mutex& lock() override { return lock_; }
  std::int32_t state() const override { return state_.load(); }
  void setTileState(std::int32_t state) override;
  std::int32_t progress() const override { return progress_.load(); }
  void setProgress(std::int32_t progress) override { progress_.store(progress); }
  std::int32_t overlayRequirement() const override { return overlay_.load(); }
  void setOverlayRequirement(std::int32_t requirement) override { overlay_.store(requirement); }
  // No CPU pixels: checkOut answers null, fill and prepareForCopy do
  // nothing.
  std::uint8_t* checkOut(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::size_t*) override {
    return nullptr;
  }
  void checkIn(std::uint8_t*) override {}
  void fill(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void prepareForCopy() override {}
  std::shared_ptr<KNCGImageContainer> imageContainer() override;
  void copyPixels(PKNTileProtocol& source) override;
  // Opaque tiles only (fatal assertion); the grey flag is the GPU's.
  void copyRawPixels(const std::uint8_t* bytes, std::size_t length,
                     std::int32_t source_row_pixels, bool grey) override;
  void copyOverlappingPixelsFromTile(PKNTileProtocol& source, const nq::IntegralRect& dest_rect,
                                     const nq::IntegralRect& src_rect) override;
  // The shared texture attached to the output framebuffer, holding the
  // tile's image or, for a first paint, grey (63 in night mode, 192).
  gpu::gpuRenderContext* acquireGpuRenderContext() override;
  // The texture's pixels become the tile's image; the texture goes back.
  void releaseGpuRenderContext(gpu::gpuRenderContext* context) override;
  // A memory bitmap (layout 34) of the tile's pixels (day colours) or grey.
  nqdoc::Surface* createCompatibleSurface(std::int32_t kind, bool copy) override;

 private:
  PKNCVTextureBasedTile(const KNTileKey& key, std::int32_t layout) : key_(key), layout_(layout) {}

  KNTileKey key_;
  std::int32_t layout_;
  std::atomic<std::int32_t> state_{kTileEmpty};
  std::atomic<std::int32_t> progress_{0};
  std::atomic<std::int32_t> overlay_{kOverlayUnknown};
  std::recursive_mutex lock_;
  bool initialized_ = false;
  std::shared_ptr<const platform::Image> cached_image_;
  gpu::gpuCVTexture2D* texture_ = nullptr;
  std::unique_ptr<gpu::gpuFrameBuffer> framebuffer_;
  std::unique_ptr<gpu::gpuTransparencyStack> stack_;
  std::unique_ptr<gpu::gpuRenderContext> context_;
};

// Pixels in memory, then in a mapped nameless file.
class PKNTile final : public PKNTileProtocol, public std::enable_shared_from_this<PKNTile> {
 public:
  // How long after the views took a complete tile's image its pixels move
  // into the file (seconds).
  static constexpr double mapBufferDelay = 0.25;
  // The most pixel bytes a tile may have (a 8192 x 8192 screen); a larger
  // key gets no buffer and reads state 1.
  static constexpr std::size_t kMaxTileBytes = std::size_t{256} << 20;

  // The buffer is zeroed; state 2, or 1 when it cannot be had.
  static std::shared_ptr<PKNTile> make(const KNTileKey& key, std::int32_t layout);
  ~PKNTile() override;

  std::int32_t surfaceKind() const override { return nqdoc::kSurfaceMemory; }
  const KNTileKey& key() const override { return key_; }
  std::int32_t pixelLayout() const override { return layout_; }
  std::size_t bytesPerPixel() const override { return bytes_per_pixel_; }
  std::recursive_mutex& lock() override { return lock_; }
  std::int32_t state() const override { return state_.load(); }
  // Entering state 5 maps the pixels at once when no view shows the key or
  // on the main loop; otherwise once the view has taken its image.
  void setTileState(std::int32_t state) override;
  std::int32_t progress() const override { return progress_.load(); }
  void setProgress(std::int32_t progress) override { progress_.store(progress); }
  std::int32_t overlayRequirement() const override { return overlay_.load(); }
  void setOverlayRequirement(std::int32_t requirement) override { overlay_.store(requirement); }
  // The pixel (xMin, yMin) of the buffer, brought back into memory first
  // when mapped (the mapping is read-only); null outside the tile or
  // without pixels.
  std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                         std::int32_t yMax, std::size_t* stride) override;
  // The pixels may have changed: the image goes.
  void checkIn(std::uint8_t* pixels) override;
  void fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
            std::int32_t rgb) override;
  void prepareForCopy() override;
  std::shared_ptr<KNCGImageContainer> imageContainer() override;
  // The source must be a memory tile of the same size (fatal assertion).
  void copyPixels(PKNTileProtocol& source) override;
  void copyRawPixels(const std::uint8_t* bytes, std::size_t length,
                     std::int32_t source_row_pixels, bool grey) override;
  void copyOverlappingPixelsFromTile(PKNTileProtocol& source, const nq::IntegralRect& dest_rect,
                                     const nq::IntegralRect& src_rect) override;
  void removedFromCache() override;

  std::size_t bufferSize() const { return buffer_size_; }
  // The memory buffer, else the mapping; null with neither.
  const std::uint8_t* activeBuffer() const;
  bool memoryMapped() const;
  bool hasCachedImage() const;
  // Whether tiles go into files at all (the preference "mmapCacheTiles").
  static bool mappingEnabled();
  // Moves the pixels into the file when an image of them exists; a file
  // that cannot be made, written whole or mapped leaves them in memory.
  void mapBuffer();
  // Back into memory.
  void unmapBuffer();
  void releaseCachedCGImage();
  // Tests: where pixel files come from (null: the platform's).
  static void setPixelFileOpenerForTesting(std::function<int()> opener);

 private:
  PKNTile(const KNTileKey& key, std::int32_t layout);
  std::shared_ptr<const platform::Image> image();
  void scheduleMapping();

  KNTileKey key_;
  std::int32_t layout_;
  std::size_t bytes_per_pixel_;
  std::size_t buffer_size_ = 0;
  std::atomic<std::int32_t> state_{kTileNoStorage};
  std::atomic<std::int32_t> progress_{0};
  std::atomic<std::int32_t> overlay_{kOverlayUnknown};
  mutable std::recursive_mutex lock_;
  bool can_map_buffer_ = false;
  // Raised to drop the mapping requests already posted.
  std::uint64_t mapping_generation_ = 0;
  std::shared_ptr<const platform::Image> cached_image_;
  // Pixels in memory: pages of their own, so that moving them into the
  // file gives them back to the system at once.
  struct Unmap {
    std::size_t bytes;
    void operator()(std::uint8_t* pixels) const;
  };
  using Buffer = std::unique_ptr<std::uint8_t, Unmap>;
  static Buffer allocate(std::size_t bytes);
  Buffer mem_buffer_;
  int mapped_file_ = -1;
  std::uint8_t* mapped_buffer_ = nullptr;
};

class KNTileIOS final : public KNTile {
 public:
  KNTileIOS(std::int32_t layout, std::shared_ptr<PKNTileProtocol> tile, const KNTileKey& key);

  std::int32_t getSurfaceKind() override;
  std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                         std::int32_t yMax, std::size_t* stride) override;
  void checkIn(std::uint8_t* pixels) override;
  void fill(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax,
            std::int32_t rgb) override;
  void prepareForCopy() override;
  void copyPixels(const std::shared_ptr<KNTile>& source) override;
  void copyPixels(const std::uint8_t* bytes, std::size_t length, std::int32_t source_row_pixels,
                  bool grey) override;
  void copyOverlappingPixelsFromTile(const std::shared_ptr<KNTile>& source,
                                     const nq::IntegralRect& dest_rect,
                                     const nq::IntegralRect& src_rect, bool grey) override;
  gpu::gpuRenderContext* acquireGpuRenderContext() override;
  void releaseGpuRenderContext(gpu::gpuRenderContext* context) override;
  nqdoc::Surface* createCompatibleSurface(std::int32_t kind, bool copy) override;
  std::int32_t getTileState() override;
  void lock() override;
  void unlock() override;
  std::int32_t getOverlayRequirement() override;
  void setOverlayRequirement(std::int32_t requirement) override;
  std::int32_t getProgress() override;
  void setProgress(std::int32_t progress) override;
  void flipTileColorsInGrayScale() override;
  void setTileState(std::int32_t state) override;

  PKNTileProtocol* platformTile() const { return tile_.get(); }

  // A scratch tile: layout 514 when opaque, else 34; empty when the size is
  // refused or no pixels can be had.
  static std::shared_ptr<KNTile> createTile(const KNTileKey& key, bool opaque);
  // A cache's tile, layout 514; made even when its pixels cannot be had
  // (it then reads state 1).
  static std::shared_ptr<KNTile> createCacheTile(const KNTileKey& key);
  // At most the largest texture each way on the GPU, else the screen in
  // pixels.
  static bool canCreateTileOfSize(nq::IntegralSize size);
  static std::shared_ptr<KNCGImageContainer> getImageContainer(const std::shared_ptr<KNTile>& tile);

  // The keys render views show (one process-wide list; removal takes every
  // equal key).
  static void addTileKeyInUse(const KNTileKey& key);
  static void removeTileKeyInUse(const KNTileKey& key);
  static bool isTileKeyInUse(const KNTileKey& key);

 private:
  std::shared_ptr<PKNTileProtocol> tile_;
};

namespace utils {
// The night-mode grey of a colour (each component 0 to 1): 1 minus their
// mean, and alpha 1.
struct RGBAColour {
  double red = 0, green = 0, blue = 0, alpha = 1;
};
RGBAColour flipColorInGrayScale(double red, double green, double blue);
}  // namespace utils

}  // namespace folivo
