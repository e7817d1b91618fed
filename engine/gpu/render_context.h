// The GPU render context a GPU surface lends to a paint: the output
// framebuffer, the compositor painters queue their drawing with, the stack
// of open transparency groups, the shared programs and resources, and the
// few drawing calls a paint makes itself (the page group, a texture blit for
// the CPU fallback). The operations are virtual so that tests can drive a
// paint's GPU branches through fakes. Any operation may throw
// GLES2UnimplementedException, which has the page drawn on the CPU instead.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/base/geometry.h"
#include "engine/gpu/gpu_element.h"
#include "engine/gpu/textures.h"

namespace mvk {
class transient_heap;
}
namespace morvane {
class MorvaneContext;
namespace color {
class ColorSpace;
using ColorSpaceRef = std::shared_ptr<ColorSpace>;
}  // namespace color
namespace imaging_model {
struct PaintArea;
class TransparencyBackdrop;
class TransparencyGroup;
}  // namespace imaging_model
}  // namespace morvane

namespace gpu {

class GlyphTextureCache;
class ImageTileSetCache;
class gpuCompositor;
class gpuFrameBuffer;
class gpuTransparencyStack;
struct gpuGlobals;
struct gpuRenderResources;

class gpuRenderContext {
 public:
  // A context without GL state (for fakes).
  gpuRenderContext();
  // A context drawing into the output framebuffer (none for a temporary
  // context) with the shared programs and resources and a stack of groups;
  // makes its own compositor.
  gpuRenderContext(gpuGlobals* globals, gpuRenderResources* resources, gpuFrameBuffer* output,
                   gpuTransparencyStack* stack, bool nightMode);
  virtual ~gpuRenderContext();
  gpuRenderContext(const gpuRenderContext&) = delete;
  gpuRenderContext& operator=(const gpuRenderContext&) = delete;

  // The size of the output framebuffer's texture, in pixels.
  virtual void GetOutputSize(std::int32_t& width, std::int32_t& height);
  // Drawing is limited to the device rectangle (the context's bounds).
  virtual void SetActiveRegion(const mvk::int_rectangle& region);
  // The page's top group over the area, composited into the frame buffer;
  // the engine's page-group factory provides it on a real context.
  virtual morvane::imaging_model::TransparencyGroup* MakeTopGroup(
      mvk::transient_heap& heap, morvane::MorvaneContext& context,
      const morvane::imaging_model::PaintArea& area, morvane::color::ColorSpaceRef space,
      morvane::imaging_model::TransparencyBackdrop& backdrop);
  // Composites the queued drawing (the page content's or the overlay's) and
  // flushes it; GL errors of the page are read here.
  virtual void CompositeQueue(bool pageContent);
  // A texture over BGRA pixels, nearest filtering, clamped to its edges.
  virtual gpuTexture* MakeBGRATexture(std::int32_t width, std::int32_t height,
                                      const std::uint8_t* pixels, std::size_t stride);
  // Draws the texture into the frame buffer over the rectangle.
  virtual void BlitBackdrop(gpuTexture& texture, const mvk::int_rectangle& where,
                            bool nightMode);
  virtual bool NightMode();
  // Sets the frame buffer's alpha to one (only the alpha channel written).
  virtual void ClearAlphaToOne();

  gpuCompositor* GetCompositor() const { return compositor_.get(); }
  // The glyph cache text is drawn from: the one attached (shared by the
  // paints of a device), else one of the context's own, made on first use.
  GlyphTextureCache& GetGlyphCache();
  GlyphTextureCache* GlyphCacheIfAny() const { return glyphCache_; }
  // Attaching a kept cache has it check the context (UseCurrentContext).
  void AttachGlyphCache(GlyphTextureCache* cache);
  // The image tile cache, likewise: the document's when attached (its
  // tiles stay from one paint to the next), else the context's own.
  ImageTileSetCache& GetImageTileCache();
  ImageTileSetCache* ImageTileCacheIfAny() const { return imageTileCache_; }
  void AttachImageTileCache(ImageTileSetCache* cache);
  gpuTransparencyStack* GetTransparencyStack() const { return transparencyStack_; }
  gpuFrameBuffer* GetFrameBuffer() const { return frameBuffer_; }
  gpuGlobals* GetGlobals() const { return globals_; }
  gpuRenderResources* GetResources() const { return resources_; }
  bool IsNightMode() const { return nightMode_; }
  void SetNightMode(bool on) { nightMode_ = on; }
  bool CopyOutputIntoGroup() const { return copyOutputIntoGroup_; }
  void SetCopyOutputIntoGroup(bool on) { copyOutputIntoGroup_ = on; }
  const mvk::int_rectangle& GetBounds() const { return bounds_; }
  void SetBounds(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    bounds_ = {x0, y0, x1, y1};
  }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }

 private:
  mvk::int_rectangle bounds_;
  gpuFrameBuffer* frameBuffer_ = nullptr;
  std::unique_ptr<gpuCompositor> compositor_;
  GlyphTextureCache* glyphCache_ = nullptr;
  std::unique_ptr<GlyphTextureCache> ownGlyphCache_;
  ImageTileSetCache* imageTileCache_ = nullptr;
  std::unique_ptr<ImageTileSetCache> ownImageTileCache_;
  gpuTransparencyStack* transparencyStack_ = nullptr;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  gpuGlobals* globals_ = nullptr;
  gpuRenderResources* resources_ = nullptr;
  bool nightMode_ = false;
  bool copyOutputIntoGroup_ = false;
};

// A context of its own for a drawing that must go to a texture of its own
// (a group's soft mask) while the page's context is in use: the queued
// drawing is flushed, and the owner's pointer names, until the scope ends,
// a context of the same bounds, programs, resources and night mode, without
// output, with an empty stack of groups and a compositor of its own that
// shares the old one's glyph and image tile caches. Ending the scope puts
// the old context back and rebinds its innermost group.
class TemporaryRenderContextScope {
 public:
  explicit TemporaryRenderContextScope(gpuRenderContext*& owner);
  ~TemporaryRenderContextScope();
  TemporaryRenderContextScope(const TemporaryRenderContextScope&) = delete;
  TemporaryRenderContextScope& operator=(const TemporaryRenderContextScope&) = delete;

 private:
  gpuRenderContext*& owner_;
  gpuRenderContext* old_;
  std::unique_ptr<gpuTransparencyStack> stack_;
  std::unique_ptr<gpuRenderContext> temporary_;
};

}  // namespace gpu
