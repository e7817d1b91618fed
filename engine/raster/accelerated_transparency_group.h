// Transparency groups drawn through the GPU back end: each group renders
// into a texture-backed framebuffer pushed on the render context's stack,
// hands its elements' painters to the compositor, and composites finished
// child groups back into itself. What the GPU path cannot draw is refused
// with gpu::GLES2UnimplementedException, and the page is drawn again on the
// CPU.
#pragma once

#include <optional>

#include "engine/gpu/render_context.h"
#include "engine/gpu/transparency_group.h"
#include "engine/raster/transparency_group.h"

namespace morvane::imaging_model {

class AcceleratedTransparencyGroup final : public TransparencyGroup {
 public:
  // Use MakeAcceleratedTransparencyGroup: knockout groups are refused
  // before one is made.
  AcceleratedTransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap,
                               gpu::gpuRenderContext& renderContext, const PaintArea& bounds,
                               color::ColorSpaceRef space, TransparencyBackdrop& parent,
                               bool isolated);
  // Pops the group when it is still the innermost one; never throws.
  ~AcceleratedTransparencyGroup() override;

  bool IsAccelerated() const override { return true; }
  // The GPU group offers no CPU painters of its backdrop or result.
  RasterPainter* MakeBackdropPainter(const PaintArea&, const color::ColorSpace&, bool) override {
    return nullptr;
  }
  RasterPainter* MakeContentPainter(const PaintArea&, const color::ColorSpace&) override {
    return nullptr;
  }
  RasterPainter* MakeResultWithoutBackdropPainter(const PaintArea&) override { return nullptr; }
  RasterPainter* MakeResultWithoutInitialBackdropPainter(const PaintArea&) override {
    return nullptr;
  }
  // A group on the same render context.
  TransparencyGroup* MakeChildGroup(const PaintArea& bounds, const PlaneView* const views[3],
                                    color::ColorSpaceRef space, const RasterLayout& layout,
                                    bool isolated, bool knockout) override;
  // Flushes, takes the backdrop out of a non-isolated child, pops it and
  // draws its texture into this group with the mask and blend mode.
  void CompositeGroup(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                      RasterPainter* mask, TransparencyGroup& child,
                      const Blender* blender) override;
  // Hands the painters to the compositor in the order their kind asks;
  // an element whose painters have no GPU drawing is composited on the CPU
  // over its rectangle and blended in as a texture.
  void CompositeElement(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                        RasterPainter* alpha, RasterPainter& element,
                        const Blender* blender) override;

  gpu::gpuTransparencyGroup& gpuGroup() { return *gpuGroup_; }
  gpu::gpuRenderContext& renderContext() { return *renderContext_; }

 private:
  void CompositeThroughTexture(const PaintArea& area, ScanlineRegion* region,
                               RasterPainter* coverage, RasterPainter* alpha,
                               RasterPainter& element, gpu::gpuElementAttributes attributes);
  // The child drawn through a path's coverage, which goes into this
  // group's clip for the while.
  void CompositeThroughPathCoverage(RasterPainter& coverage, RasterPainter* mask,
                                    gpu::gpuTransparencyGroup& child,
                                    gpu::gpuElementAttributes attributes);

  gpu::gpuRenderContext* renderContext_;
  std::optional<gpu::gpuTransparencyGroup> gpuGroup_;
};

// A group on the render context; a knockout group is refused with
// GLES2UnimplementedException ("AcceleratedTransparencyGroup - knockout
// group") and leaves the stack as it was.
AcceleratedTransparencyGroup* MakeAcceleratedTransparencyGroup(
    mvk::transient_heap& heap, MorvaneContext& context, gpu::gpuRenderContext& renderContext,
    const PaintArea& bounds, color::ColorSpaceRef space, TransparencyBackdrop& parent,
    bool isolated, bool knockout);

// The page's group on the render context, the page started on its
// compositor; CompositeQueue presents it.
AcceleratedTransparencyGroup* MakeAcceleratedPageGroup(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       gpu::gpuRenderContext& renderContext,
                                                       const PaintArea& area,
                                                       color::ColorSpaceRef space,
                                                       TransparencyBackdrop& backdrop);

// A render context whose top group is the accelerated page group.
class AcceleratedRenderContext final : public gpu::gpuRenderContext {
 public:
  using gpu::gpuRenderContext::gpuRenderContext;
  TransparencyGroup* MakeTopGroup(mvk::transient_heap& heap, MorvaneContext& context,
                                  const PaintArea& area, color::ColorSpaceRef space,
                                  TransparencyBackdrop& backdrop) override {
    return MakeAcceleratedPageGroup(heap, context, *this, area, std::move(space), backdrop);
  }
};

}  // namespace morvane::imaging_model
