// The host's GPU surfaces: pages painted through the GPU back end into an
// output texture of an OpenGL ES context (EGL over Mesa), read back on
// check-out. Where no context can be had (no display or driver, a program
// that does not build, contexts switched off) pages are painted into a
// memory surface instead, with one note why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/renderer.h"
#include "engine/gpu/programs.h"
#include "engine/gpu/textures.h"

namespace platform::gles {
class EglContext;
}

namespace nqhost {

// The process's GL device: a context current on the thread that made it,
// the drawing programs (warmed up) and the shared resources.
class GlesDevice {
 public:
  // The device, made on the first call; null, with the reason in *whyNot,
  // when none can be had or contexts are switched off.
  static GlesDevice* shared(std::string* whyNot = nullptr);
  ~GlesDevice();

  // Makes the device's context current on the calling thread (another
  // context may have been made current since); false when EGL refuses.
  bool makeCurrent();
  gpu::gpuGlobals& globals() { return globals_; }
  gpu::gpuRenderResources& resources() { return resources_; }

 private:
  GlesDevice() = default;
  std::unique_ptr<platform::gles::EglContext> context_;
  gpu::gpuGlobals globals_;
  gpu::gpuRenderResources resources_;
};

// A surface of kind GPU over an output texture; BGRA rows on check-out.
class GlesSurface final : public nqdoc::Surface {
 public:
  // Null when the texture cannot be made (too large for the driver).
  static std::unique_ptr<GlesSurface> make(GlesDevice& device, std::uint32_t width,
                                           std::uint32_t height);
  ~GlesSurface() override;

  std::int32_t getSurfaceKind() override { return nqdoc::kSurfaceGpu; }
  std::int32_t getPixelLayout() override { return nqdoc::kPixelLayoutBGRA; }
  const std::uint8_t* getToneTable(std::int32_t) override { return nullptr; }
  void* getGroupAttachment(std::int32_t) override { return nullptr; }
  std::int32_t getDitherMode(std::int32_t) override { return 0; }
  // The output read back; null for a region outside the surface.
  std::uint8_t* checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                         std::int32_t yMax, std::size_t* stride) override;
  void checkIn(std::uint8_t*) override {}
  gpu::gpuRenderContext* acquireGpuRenderContext() override;
  void releaseGpuRenderContext(gpu::gpuRenderContext* context) override;
  // A zeroed BGRA memory surface of the same size.
  nqdoc::Surface* createCompatibleSurface(std::int32_t kind, bool overlayOnly) override;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  struct Lease;
  GlesSurface(GlesDevice& device, std::uint32_t width, std::uint32_t height);

  GlesDevice* device_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::unique_ptr<gpu::gpuTexture2D> output_;
  std::unique_ptr<gpu::gpuFrameBuffer> outputBuffer_;
  std::vector<std::unique_ptr<Lease>> leases_;
  std::vector<std::uint8_t> pixels_;
};

// A surface to paint pages into: on the GPU when asked and a device can
// be had, else a memory surface (BGRA), *note then saying why.
std::unique_ptr<nqdoc::Surface> makePageSurface(std::uint32_t width, std::uint32_t height,
                                                bool preferGpu, std::string* note);

}  // namespace nqhost
