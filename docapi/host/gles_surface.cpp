/*
 * Paints pages into a texture through one GL device shared by the process, and reads them back as
 * BGRA bytes. makePageSurface is the way in: it asks for the device, then for a surface on it, and
 * turns to a memory surface if either is refused. Work on a surface starts by making the device's
 * context current, since texture and framebuffer names mean nothing in another context. A painter
 * borrows a render context from the surface and hands it back; checkOut then copies the output to
 * memory.
 */
#include "docapi/host/gles_surface.h"

#include "docapi/host/host.h"
#include "engine/gpu/compositor.h"
#include "engine/gpu/transparency_group.h"
#include "engine/raster/accelerated_transparency_group.h"
#include "platform/gles/egl_context.h"

namespace nqhost {

GlesDevice* GlesDevice::shared(std::string* whyNot) {
  // Never destroyed: like the display, the device lives until exit (the
  // texture pool it would drain is gone by then).
  static GlesDevice* device = nullptr;
  static std::string failure;
  static bool tried = false;
  // Tested ahead of the cached result, so switching contexts off hides even a device already made,
  // and a call made meanwhile does not use up the single attempt.
  if (!platform::gles::contextsEnabled()) {
    if (whyNot) *whyNot = "GPU switched off";
    return nullptr;
  }
  if (!tried) {
    // Set before the attempt, so a failure is final: later calls return null with the stored
    // reason and do not build again.
    tried = true;
    auto made = std::unique_ptr<GlesDevice>(new GlesDevice());
    made->context_ = platform::gles::EglContext::create(&failure);
    if (made->context_) {
      try {
        gpu::loadShaders(made->globals_);
        gpu::createRenderResources(made->resources_);
        gpu::PrewarmShaders(made->globals_, made->resources_);
        // Ownership is given up only after shaders and resources are ready. If one of them throws,
        // made still owns the half-built device and frees it.
        device = made.release();
      } catch (const std::exception& e) {
        failure = std::string("the GPU programs cannot be built: ") + e.what();
      }
    }
  }
  if (!device && whyNot) *whyNot = failure;
  return device;
}

// Defined here because the header only forward-declares EglContext. Members go in reverse order,
// so the resources and globals are destroyed before the context they were made in.
GlesDevice::~GlesDevice() = default;

// A render context lent to one paint, with its own stack of groups.
struct GlesSurface::Lease {
  // Declared before the context, which keeps a pointer to it, so the stack is destroyed after the
  // context.
  gpu::gpuTransparencyStack stack;
  std::unique_ptr<morvane::imaging_model::AcceleratedRenderContext> context;
};

bool GlesDevice::makeCurrent() { return context_->isCurrent() || context_->makeCurrent(); }

GlesSurface::GlesSurface(GlesDevice& device, std::uint32_t width, std::uint32_t height)
    : device_(&device), width_(width), height_(height) {}

GlesSurface::~GlesSurface() = default;

std::unique_ptr<GlesSurface> GlesSurface::make(GlesDevice& device, std::uint32_t width,
                                               std::uint32_t height) {
  // Rejects empty and oversized requests before any GL call; the same size limit applies as for
  // memory surfaces.
  if (width == 0 || height == 0 || !MemorySurface::sizeAllowed(width, height)) return nullptr;
  if (!device.makeCurrent()) return nullptr;
  std::unique_ptr<GlesSurface> surface(new GlesSurface(device, width, height));
  try {
    surface->output_ = std::make_unique<gpu::gpuTexture2D>(
        static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), GL_NEAREST,
        GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA, GL_RGBA, nullptr);
    surface->outputBuffer_ = std::make_unique<gpu::gpuFrameBuffer>(surface->output_.get());
  } catch (const gpu::GLES2UnimplementedException&) {
    return nullptr;
  }
  gpu::Clear(1, 1, 1, 1);
  return surface;
}

std::uint8_t* GlesSurface::checkOut(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax,
                                    std::int32_t yMax, std::size_t* stride) {
  if (xMin < 0 || yMin < 0 || xMax > static_cast<std::int32_t>(width_) ||
      yMax > static_cast<std::int32_t>(height_) || xMin >= xMax || yMin >= yMax) {
    return nullptr;
  }
  if (!device_->makeCurrent()) return nullptr;
  outputBuffer_->Bind();
  // The whole surface is read whatever region was asked for, and the next check-out replaces this
  // buffer, so earlier pointers do not outlast it.
  pixels_ = gpu::ReadPixelsRGBA(0, 0, static_cast<std::int32_t>(width_),
                                static_cast<std::int32_t>(height_));
  // GL delivers RGBA; swapping bytes 0 and 2 of each pixel gives the BGRA that getPixelLayout
  // promises.
  for (std::size_t i = 0; i + 3 < pixels_.size(); i += 4) std::swap(pixels_[i], pixels_[i + 2]);
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  if (stride) *stride = rowBytes;
  // The pointer leads into the full-width rows, hence a stride of the surface's width and not the
  // region's. At width 100, a region from (10, 2) starts at byte 2 * 400 + 40 = 840.
  return pixels_.data() + static_cast<std::size_t>(yMin) * rowBytes +
         static_cast<std::size_t>(xMin) * 4;
}

gpu::gpuRenderContext* GlesSurface::acquireGpuRenderContext() {
  // The device's names are of its own context.
  if (!device_->makeCurrent()) return nullptr;
  auto lease = std::make_unique<Lease>();
  lease->context = std::make_unique<morvane::imaging_model::AcceleratedRenderContext>(
      &device_->globals(), &device_->resources(), outputBuffer_.get(), &lease->stack, false);
  lease->context->SetBounds(0, 0, static_cast<std::int32_t>(width_),
                            static_cast<std::int32_t>(height_));
  gpu::gpuRenderContext* context = lease->context.get();
  // The surface keeps the lease and the caller gets a bare pointer, valid until it is released or
  // the surface is destroyed.
  leases_.push_back(std::move(lease));
  return context;
}

// Erasing the lease destroys the context together with its group stack. A pointer that matches no
// lease is ignored.
void GlesSurface::releaseGpuRenderContext(gpu::gpuRenderContext* context) {
  for (auto it = leases_.begin(); it != leases_.end(); ++it) {
    if ((*it)->context.get() == context) {
      leases_.erase(it);
      return;
    }
  }
}

// Both arguments are ignored. The caller owns the returned surface.
nqdoc::Surface* GlesSurface::createCompatibleSurface(std::int32_t, bool) {
  return MemorySurface::make(width_, height_, nqdoc::kPixelLayoutBGRA).release();
}

std::unique_ptr<nqdoc::Surface> makePageSurface(std::uint32_t width, std::uint32_t height,
                                                bool preferGpu, std::string* note) {
  if (preferGpu) {
    std::string why;
    if (GlesDevice* device = GlesDevice::shared(&why)) {
      if (auto surface = GlesSurface::make(*device, width, height)) return surface;
      // Reached only when a device exists but gave no surface; otherwise why holds the reason
      // reported by shared.
      why = "the GPU cannot hold a surface of this size";
    }
    if (note) *note = "GPU unavailable (" + why + "): pages are drawn on the CPU";
  }
  return MemorySurface::make(width, height, nqdoc::kPixelLayoutBGRA);
}

}  // namespace nqhost
