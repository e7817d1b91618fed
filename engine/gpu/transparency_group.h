// Transparency groups on the GPU: every group, and the page itself, is drawn
// into a texture of its own; open groups form a stack held by the render
// context, and the compositor always draws into the innermost one. At its
// end a group is composited into the enclosing group as one raster
// element. The copy primitive all of this uses, and the presentation of the
// page group into the output, live here too.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/foundation/base/geometry.h"
#include "engine/gpu/gpu_element.h"
#include "engine/gpu/textures.h"

namespace gpu {

class gpuRenderContext;

class gpuTransparencyGroup {
 public:
  // Flushes the context's compositor; with a non-empty size makes the group
  // texture (max(width, 32) × max(height, 32), RGBA) and its framebuffer.
  gpuTransparencyGroup(gpuRenderContext& context, gpuTransparencyGroup* parent, std::uint32_t x,
                       std::uint32_t y, std::uint32_t width, std::uint32_t height, bool isolated);
  ~gpuTransparencyGroup();
  gpuTransparencyGroup(const gpuTransparencyGroup&) = delete;
  gpuTransparencyGroup& operator=(const gpuTransparencyGroup&) = delete;

  bool HasRaster() const { return width_ != 0 && height_ != 0; }

  // Queues the group texture into the enclosing group as a raster element
  // (kind 3) with the attributes (colour and blend mode of the group).
  void Composite(gpuRenderContext& context, gpuElementAttributes attributes);
  // At the end of a non-isolated group: takes the backdrop out of its
  // colour again, leaving the group's own premultiplied colour.
  void RemoveBackdrop(gpuRenderContext& context);
  // A new RGBA texture of exactly width × height (linear filtering) with a
  // copy of the content; the caller owns it.
  std::unique_ptr<gpuTexture2D> CopyRaster(gpuRenderContext& context);
  // The copy of the current content that shader blending reads, refreshed
  // (only inside the hard clip when given).
  gpuTexture2D* BackdropCopy(gpuRenderContext& context, bool hasHardClip,
                             const mvk::int_rectangle& hardClip);
  // The accumulated alpha of the enclosing non-isolated groups, made once.
  gpuTexture2D* BackdropAlpha(gpuRenderContext& context);
  // Bracket an anti-aliased clip: SaveClip returns the coverage to restore
  // (none for the group's first clip), RestoreClip puts it back.
  std::unique_ptr<gpuTexture2D> SaveClip(gpuRenderContext& context);
  void RestoreClip(gpuRenderContext& context, std::unique_ptr<gpuTexture2D> saved);

  void BindFrameBuffer() const;

  gpuFrameBuffer* FrameBuffer() const { return frameBuffer_.get(); }
  gpuTexture2D* Texture() const { return texture_.get(); }
  gpuFrameBuffer* ClipFrameBuffer() const { return clip_.framebuffer.get(); }
  gpuTexture2D* ClipTexture() const { return clip_.texture.get(); }
  bool HasAAClip() const { return clip_.framebuffer != nullptr; }
  bool ClipHasCoverage() const { return clipHasCoverage_; }
  void SetClipHasCoverage(bool on) { clipHasCoverage_ = on; }
  bool HasSpareClip() const { return spareClip_.framebuffer != nullptr; }
  gpuTransparencyGroup* Parent() const { return parent_; }
  std::uint32_t TextureWidth() const { return textureWidth_; }
  std::uint32_t TextureHeight() const { return textureHeight_; }
  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::uint32_t X() const { return x_; }
  std::uint32_t Y() const { return y_; }
  const mvk::int_rectangle& Rect() const { return rect_; }
  bool IsIsolated() const { return isolated_; }

 private:
  struct TargetTexture {
    std::unique_ptr<gpuTexture2D> texture;
    std::unique_ptr<gpuFrameBuffer> framebuffer;
  };
  TargetTexture MakeTarget() const;

  std::unique_ptr<gpuTexture2D> texture_;
  std::unique_ptr<gpuFrameBuffer> frameBuffer_;
  TargetTexture clip_;
  TargetTexture spareClip_;
  bool clipHasCoverage_ = false;
  std::unique_ptr<gpuTexture2D> backdropAlpha_;
  std::unique_ptr<gpuTexture2D> backdropCopy_;
  gpuTransparencyGroup* parent_;
  std::uint32_t textureWidth_;
  std::uint32_t textureHeight_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t x_;
  std::uint32_t y_;
  mvk::int_rectangle rect_;
  bool isolated_;
};

// The open groups, innermost on top; owns none of them.
class gpuTransparencyStack {
 public:
  gpuTransparencyGroup* Top() const { return mStack.empty() ? nullptr : mStack.back(); }
  // Pushes, binds the group's framebuffer and starts it: cleared when
  // isolated, else over a copy of the enclosing content with zero alpha.
  void Push(gpuRenderContext& context, gpuTransparencyGroup* group);
  // Pops and binds the framebuffer of the new innermost group. Never throws.
  void Pop() noexcept;
  std::size_t Size() const { return mStack.size(); }

 private:
  std::deque<gpuTransparencyGroup*> mStack;
};

// Copies the rectangle (sx, sy, width, height) of the source texture (of
// the given size) to (dx, dy) of the destination framebuffer with the
// backdrop-display program, in night mode when asked.
void RegionCopy(gpuRenderContext& context, const gpuTexture2D& source,
                const gpuFrameBuffer& destination, std::int32_t sx, std::int32_t sy,
                std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t dx,
                std::int32_t dy, std::int32_t width, std::int32_t height, bool nightMode);
// Copies from the source framebuffer into the destination texture: by a
// region copy when the destination can be drawn into, else by
// glCopyTexSubImage2D.
void CopyFramebufferToTexture(gpuRenderContext& context, const gpuFrameBuffer& source,
                              gpuTexture2D& destination, std::int32_t dx, std::int32_t dy,
                              std::int32_t width, std::int32_t height, std::int32_t sx,
                              std::int32_t sy);
// Night mode over the rectangle of the output: 1 - mean of the colour.
void NightModePass(gpuRenderContext& context, const mvk::int_rectangle& rect);

}  // namespace gpu
