#include "engine/raster/accelerated_transparency_group.h"

#include <algorithm>

#include "engine/gpu/compositor.h"

namespace morvane::imaging_model {
namespace {

const PlaneView* const kNoViews[3] = {nullptr, nullptr, nullptr};

std::uint32_t Extent(std::int32_t from, std::int32_t to) {
  return to > from ? static_cast<std::uint32_t>(to - from) : 0;
}

// The element's hard clip: the paint area (narrowed by a rectangular
// region), negative coordinates raised to 0.
void SetHardClip(gpu::gpuElementAttributes& element, const PaintArea& area,
                 const ScanlineRegion* region) {
  mvk::int_rectangle clip = area.bounds;
  if (region) {
    if (!region->isRectangle()) {
      throw gpu::GLES2UnimplementedException("CompositeInternal - clip region not a rectangle");
    }
    clip = mvk::rectangle::intersect(clip, region->bounds());
  }
  element.hasHardClip = true;
  element.hardClip[0] = std::max(clip.x0, 0);
  element.hardClip[1] = std::max(clip.y0, 0);
  element.hardClip[2] = std::max(clip.x1, 0);
  element.hardClip[3] = std::max(clip.y1, 0);
}

}  // namespace

AcceleratedTransparencyGroup::AcceleratedTransparencyGroup(
    MorvaneContext& context, mvk::transient_heap& heap, gpu::gpuRenderContext& renderContext,
    const PaintArea& bounds, color::ColorSpaceRef space, TransparencyBackdrop& parent,
    bool isolated)
    : TransparencyGroup(context, heap, bounds, kNoViews, space,
                        GroupRasterLayout(space ? space->ComponentCount() : 3, false), parent,
                        isolated, false),
      renderContext_(&renderContext) {
  gpu::gpuTransparencyStack* stack = renderContext.GetTransparencyStack();
  if (!stack) throw gpu::GLES2UnimplementedException("AcceleratedTransparencyGroup - no stack");
  const mvk::int_rectangle& r = bounds.bounds;
  const std::int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
  gpuGroup_.emplace(renderContext, stack->Top(), static_cast<std::uint32_t>(x0),
                    static_cast<std::uint32_t>(y0), Extent(x0, r.x1), Extent(y0, r.y1), isolated);
  if (gpuGroup_->HasRaster()) stack->Push(renderContext, &*gpuGroup_);
}

AcceleratedTransparencyGroup::~AcceleratedTransparencyGroup() {
  gpu::gpuTransparencyStack* stack = renderContext_->GetTransparencyStack();
  if (stack && gpuGroup_ && stack->Top() == &*gpuGroup_) stack->Pop();
}

TransparencyGroup* AcceleratedTransparencyGroup::MakeChildGroup(const PaintArea& bounds,
                                                                const PlaneView* const[3],
                                                                color::ColorSpaceRef space,
                                                                const RasterLayout&,
                                                                bool isolated, bool knockout) {
  return MakeAcceleratedTransparencyGroup(*heap_, *context_, *renderContext_, bounds,
                                          std::move(space), *this, isolated, knockout);
}

void AcceleratedTransparencyGroup::CompositeElement(PaintArea area, ScanlineRegion* region,
                                                    RasterPainter* coverage, RasterPainter* alpha,
                                                    RasterPainter& element,
                                                    const Blender* blender) {
  // The element's type, first match wins.
  int type = -1;
  if (coverage && coverage->GetGPUElementKind() == 0) {
    type = 0;
  } else if (element.GetGPUElementKind() == 1) {
    type = 1;
  } else if (coverage && coverage->GetGPUElementKind() == 2) {
    type = 2;
  } else if (element.GetGPUElementKind() == 3) {
    type = 3;
  } else if (coverage && coverage->GetGPUElementKind() == 4) {
    type = 4;
  }
  if (type < 0 || !gpuGroup_->HasRaster()) return;
  gpu::gpuElementAttributes attributes;
  SetHardClip(attributes, area, region);
  if (blender) blender->SetGPUBlendMode(attributes);
  gpu::gpuCompositor* compositor = renderContext_->GetCompositor();
  const std::uint64_t queued = compositor ? compositor->ElementsQueued() : 0;
  try {
    if (type == 1 || type == 3) {
      if (coverage) coverage->CompositeClip(attributes);
      if (alpha) alpha->CompositeMask(attributes);
      element.CompositeColor(attributes);
    } else {
      element.CompositeColor(attributes);
      if (alpha) alpha->CompositeMask(attributes);
      coverage->CompositeClip(attributes);
    }
  } catch (const gpu::GLES2NonMarkingObjectException&) {
    return;  // marks nothing
  }
  // A painter of the CPU path has no GPU drawing: the element would be lost
  // silently, so the page goes to the CPU instead.
  if (!compositor || compositor->ElementsQueued() == queued) {
    throw gpu::GLES2UnimplementedException("CompositeInternal - element with no GPU drawing");
  }
}

void AcceleratedTransparencyGroup::CompositeGroup(PaintArea area, ScanlineRegion* region,
                                                  RasterPainter* coverage, RasterPainter* mask,
                                                  TransparencyGroup& child,
                                                  const Blender* blender) {
  auto* accelerated = dynamic_cast<AcceleratedTransparencyGroup*>(&child);
  if (!accelerated) {
    throw gpu::GLES2UnimplementedException("CompositeGroup - child group not on the GPU");
  }
  gpu::gpuTransparencyGroup& childGroup = accelerated->gpuGroup();
  if (!childGroup.HasRaster()) return;
  if (coverage) throw gpu::GLES2UnimplementedException("CompositeGroup - coverage painter");
  if (gpu::gpuCompositor* compositor = renderContext_->GetCompositor()) compositor->Flush();
  if (!childGroup.IsIsolated()) childGroup.RemoveBackdrop(*renderContext_);
  gpu::gpuTransparencyStack* stack = renderContext_->GetTransparencyStack();
  if (stack->Top() == &childGroup) stack->Pop();
  if (!gpuGroup_->HasRaster()) return;
  gpu::gpuElementAttributes attributes;
  SetHardClip(attributes, area, region);
  if (blender) blender->SetGPUBlendMode(attributes);
  try {
    if (mask) mask->CompositeMask(attributes);
    childGroup.Composite(*renderContext_, attributes);
  } catch (const gpu::GLES2NonMarkingObjectException&) {
  }
}

AcceleratedTransparencyGroup* MakeAcceleratedTransparencyGroup(
    mvk::transient_heap& heap, MorvaneContext& context, gpu::gpuRenderContext& renderContext,
    const PaintArea& bounds, color::ColorSpaceRef space, TransparencyBackdrop& parent,
    bool isolated, bool knockout) {
  if (knockout) {
    throw gpu::GLES2UnimplementedException("AcceleratedTransparencyGroup - knockout group");
  }
  return heap.create<AcceleratedTransparencyGroup>(context, heap, renderContext, bounds,
                                                   std::move(space), parent, isolated);
}

AcceleratedTransparencyGroup* MakeAcceleratedPageGroup(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       gpu::gpuRenderContext& renderContext,
                                                       const PaintArea& area,
                                                       color::ColorSpaceRef space,
                                                       TransparencyBackdrop& backdrop) {
  AcceleratedTransparencyGroup* page = MakeAcceleratedTransparencyGroup(
      heap, context, renderContext, area, std::move(space), backdrop, true, false);
  if (gpu::gpuCompositor* compositor = renderContext.GetCompositor()) {
    compositor->StartPage(area.bounds);
  }
  return page;
}

}  // namespace morvane::imaging_model
