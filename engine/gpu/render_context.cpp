/*
 * Implements the context a paint draws through, plus a scope that swaps in a temporary context for
 * offscreen work. The constructor with arguments borrows the globals, resources, output and group
 * stack, and owns just the compositor it builds. Drawing gathers in that compositor until
 * CompositeQueue flushes it, ends a started page and reads the GL errors. Glyph and tile caches
 * are either attached from outside or made on first request, so a temporary context can borrow
 * those of the context it replaces.
 */
#include "engine/gpu/render_context.h"

#include <vector>

#include "engine/gpu/compositor.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/texture_atlas.h"
#include "engine/gpu/transparency_group.h"

namespace gpu {

gpuRenderContext::gpuRenderContext() = default;

gpuRenderContext::gpuRenderContext(gpuGlobals* globals, gpuRenderResources* resources,
                                   gpuFrameBuffer* output, gpuTransparencyStack* stack,
                                   bool nightMode)
    : frameBuffer_(output),
      transparencyStack_(stack),
      globals_(globals),
      resources_(resources),
      nightMode_(nightMode) {
  // Built in the body, once the members it may reach through *this are set.
  compositor_ = std::make_unique<gpuCompositor>(*this);
}

gpuRenderContext::~gpuRenderContext() = default;

GlyphTextureCache& gpuRenderContext::GetGlyphCache() {
  if (!glyphCache_) {
    ownGlyphCache_ = std::make_unique<GlyphTextureCache>();
    glyphCache_ = ownGlyphCache_.get();
  }
  return *glyphCache_;
}

void gpuRenderContext::AttachGlyphCache(GlyphTextureCache* cache) {
  // An attached cache is borrowed and has to outlive its use here. Attaching null detaches it, and
  // the next GetGlyphCache then makes a fresh cache of the context's own.
  if (cache) cache->UseCurrentContext();
  glyphCache_ = cache;
}

ImageTileSetCache& gpuRenderContext::GetImageTileCache() {
  if (!imageTileCache_) {
    ownImageTileCache_ = std::make_unique<ImageTileSetCache>();
    imageTileCache_ = ownImageTileCache_.get();
  }
  return *imageTileCache_;
}

void gpuRenderContext::AttachImageTileCache(ImageTileSetCache* cache) {
  if (cache) cache->UseCurrentContext();
  imageTileCache_ = cache;
}

void gpuRenderContext::GetOutputSize(std::int32_t& width, std::int32_t& height) {
  if (frameBuffer_ && frameBuffer_->GetColorTexture()) {
    width = frameBuffer_->GetColorTexture()->GetWidth();
    height = frameBuffer_->GetColorTexture()->GetHeight();
    return;
  }
  // Without an output texture, as on a temporary context, the size comes from the bounds: x from
  // 10 to 110 gives a width of 100.
  width = bounds_.x1 - bounds_.x0;
  height = bounds_.y1 - bounds_.y0;
}

void gpuRenderContext::SetActiveRegion(const mvk::int_rectangle& region) { bounds_ = region; }

morvane::imaging_model::TransparencyGroup* gpuRenderContext::MakeTopGroup(
    mvk::transient_heap&, morvane::MorvaneContext&, const morvane::imaging_model::PaintArea&,
    morvane::color::ColorSpaceRef, morvane::imaging_model::TransparencyBackdrop&) {
  throw GLES2UnimplementedException("MakeTopGroup - no page group on this context");
}

void gpuRenderContext::CompositeQueue(bool) {
  // A default-built context has no compositor, so it returns before GL is asked for errors.
  if (!compositor_) return;
  compositor_->Flush();
  if (compositor_->PageStarted()) compositor_->EndPage(true);
  // A page that GL could not draw whole is drawn again on the CPU rather
  // than shown half-drawn.
  ThrowOnGLError("CompositeQueue");
}

gpuTexture* gpuRenderContext::MakeBGRATexture(std::int32_t width, std::int32_t height,
                                              const std::uint8_t* pixels, std::size_t stride) {
  // A row needs four bytes per pixel: a width of 3 needs a stride of at least 12. A larger stride
  // is fine, as the padding is skipped.
  if (width < 0 || height < 0 || (width > 0 && stride < static_cast<std::size_t>(width) * 4)) {
    throw GLES2UnimplementedException("MakeBGRATexture - invalid size");
  }
  // Rows are repacked tightly and red and blue swapped, since core GLES2 uploads neither BGRA data
  // nor rows with a custom length.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = &rgba[static_cast<std::size_t>(y) * width * 4];
    for (std::int32_t x = 0; x < width; ++x) {
      out[4 * x + 0] = row[4 * x + 2];
      out[4 * x + 1] = row[4 * x + 1];
      out[4 * x + 2] = row[4 * x + 0];
      out[4 * x + 3] = row[4 * x + 3];
    }
  }
  // The caller receives a raw pointer and owns the texture.
  return new gpuTexture2D(width, height, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                          GL_CLAMP_TO_EDGE, GL_RGBA, GL_RGBA, rgba.data());
}

void gpuRenderContext::BlitBackdrop(gpuTexture& texture, const mvk::int_rectangle& where,
                                    bool nightMode) {
  auto* texture2D = dynamic_cast<gpuTexture2D*>(&texture);
  if (!texture2D || !frameBuffer_ || !globals_) {
    throw GLES2UnimplementedException("BlitBackdrop - no GL texture or output");
  }
  RegionCopy(*this, *texture2D, *frameBuffer_, 0, 0, texture2D->GetWidth(),
             texture2D->GetHeight(), where.x0, where.y0, where.x1 - where.x0,
             where.y1 - where.y0, nightMode);
}

bool gpuRenderContext::NightMode() { return nightMode_; }

void gpuRenderContext::ClearAlphaToOne() {
  if (!frameBuffer_) return;
  // MakeOpaque takes no target, so the frame buffer must be bound first.
  frameBuffer_->Bind();
  MakeOpaque();
}

TemporaryRenderContextScope::TemporaryRenderContextScope(gpuRenderContext*& owner)
    : owner_(owner), old_(owner), stack_(std::make_unique<gpuTransparencyStack>()) {
  // Drawing queued so far has to reach the page's group before the temporary context changes GL
  // bindings.
  if (gpuCompositor* compositor = old_->GetCompositor()) compositor->Flush();
  temporary_ = std::make_unique<gpuRenderContext>(old_->GetGlobals(), old_->GetResources(),
                                                  nullptr, stack_.get(), old_->IsNightMode());
  const mvk::int_rectangle& b = old_->GetBounds();
  temporary_->SetBounds(b.x0, b.y0, b.x1, b.y1);
  // The getter makes the old context's cache if it has none, so the cache belongs to the old
  // context and survives the temporary one.
  temporary_->AttachGlyphCache(&old_->GetGlyphCache());
  temporary_->AttachImageTileCache(&old_->GetImageTileCache());
  owner_ = temporary_.get();
}

TemporaryRenderContextScope::~TemporaryRenderContextScope() {
  owner_ = old_;
  // The temporary context holds a raw pointer to stack_, so it goes first, while the stack still
  // exists.
  temporary_.reset();
  while (stack_->Size() > 0) stack_->Pop();
  stack_.reset();
  // Offscreen drawing may have left another frame buffer bound, so the page's innermost group, if
  // there is one, is bound again.
  if (gpuTransparencyStack* stack = old_->GetTransparencyStack()) {
    if (gpuTransparencyGroup* top = stack->Top()) top->BindFrameBuffer();
  }
}

}  // namespace gpu
