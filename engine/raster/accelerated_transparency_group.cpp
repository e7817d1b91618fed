/*
 * Renders transparency groups on the GPU and falls back to the CPU for single elements the
 * compositor cannot draw. A group pushes its raster on the render context's stack when made;
 * elements then pass through their painters into the shared compositor, which queues them. An
 * element that queues nothing is rasterized on the CPU, uploaded as a texture and drawn as a quad.
 * A finished child group is flushed, freed of its backdrop if it has one, popped, and composited
 * into its parent, with a path's coverage going through the parent's clip for that one draw. The
 * flushes matter, because queued drawing depends on the current target, clip and textures.
 */
#include "engine/raster/accelerated_transparency_group.h"

#include <algorithm>
#include <vector>

#include "engine/gpu/compositor.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::imaging_model {
namespace {

// Given to the base group in place of its three planes, since the pixels live in the GPU group.
const PlaneView* const kNoViews[3] = {nullptr, nullptr, nullptr};

std::uint32_t Extent(std::int32_t from, std::int32_t to) {
  // A reversed or empty span gives 0; the bare subtraction would wrap, so that 3 - 5 became
  // 4294967294.
  return to > from ? static_cast<std::uint32_t>(to - from) : 0;
}

// The element's hard clip: the paint area (narrowed by a rectangular
// region), negative coordinates raised to 0.
void SetHardClip(gpu::gpuElementAttributes& element, const PaintArea& area,
                 const ScanlineRegion* region) {
  mvk::int_rectangle clip = area.bounds;
  if (region) {
    // A hard clip holds four edges and cannot express another shape, so such a region is refused
    // instead of being widened to its bounds.
    if (!region->isRectangle()) {
      throw gpu::GLES2UnimplementedException("CompositeInternal - clip region not a rectangle");
    }
    clip = mvk::rectangle::intersect(clip, region->bounds());
  }
  element.hasHardClip = true;
  // A span from -5 to 10 becomes 0 to 10, and one wholly below zero, such as -8 to -3, becomes the
  // empty 0 to 0.
  element.hardClip[0] = std::max(clip.x0, 0);
  element.hardClip[1] = std::max(clip.y0, 0);
  element.hardClip[2] = std::max(clip.x1, 0);
  element.hardClip[3] = std::max(clip.y1, 0);
}

// The sample of a plane view at pixel (x, y), channel i.
std::uint8_t SampleAt(const PlaneView& view, std::int32_t x, std::int32_t y, std::int64_t i) {
  // Offsets count from the view's origin, so x and y are in the same coordinates as the rectangle
  // the group was made for. There is no range check: the caller keeps the pixel inside the view.
  const PlaneDescriptor& d = *view.descriptor;
  return view.data[d.firstOffset + (x - view.origin->x0) * d.xStep +
                   (y - view.origin->y0) * d.yStep + i * d.channelStep];
}

// Painters that can only be drawn by the compositor (they have no rows).
bool OnlyOnTheGpu(const RasterPainter* painter) {
  // A missing painter answers false, which lets callers pass optional painters without checking
  // them first.
  return painter && painter->tripleCount() == 0;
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
  // Extents are measured from the raised origin: bounds from -10 to 20 start at 0 and are 20 wide,
  // not 30.
  const std::int32_t x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
  // The stack's top is read as the parent before this group is pushed; the other way round the
  // group would be its own parent.
  gpuGroup_.emplace(renderContext, stack->Top(), static_cast<std::uint32_t>(x0),
                    static_cast<std::uint32_t>(y0), Extent(x0, r.x1), Extent(y0, r.y1), isolated);
  // A group without a raster is never pushed. The compositing methods test HasRaster for the same
  // reason and draw nothing into it.
  if (gpuGroup_->HasRaster()) stack->Push(renderContext, &*gpuGroup_);
}

AcceleratedTransparencyGroup::~AcceleratedTransparencyGroup() {
  gpu::gpuTransparencyStack* stack = renderContext_->GetTransparencyStack();
  // CompositeGroup may have popped this group already, and popping again would take its parent
  // off. This runs before the member group is destroyed, so the stack is not left pointing at it.
  if (stack && gpuGroup_ && stack->Top() == &*gpuGroup_) stack->Pop();
}

TransparencyGroup* AcceleratedTransparencyGroup::MakeChildGroup(const PaintArea& bounds,
                                                                const PlaneView* const[3],
                                                                color::ColorSpaceRef space,
                                                                const RasterLayout&,
                                                                bool isolated, bool knockout) {
  // The views and layout describe CPU planes and are ignored. This group becomes the child's
  // parent, and a knockout request throws.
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
  if (!gpuGroup_->HasRaster()) return;
  gpu::gpuElementAttributes attributes;
  SetHardClip(attributes, area, region);
  if (blender) blender->SetGPUBlendMode(attributes);
  gpu::gpuCompositor* compositor = renderContext_->GetCompositor();
  if (type < 0) {
    // No painter has a GPU drawing of its own: the CPU draws the element.
    CompositeThroughTexture(area, region, coverage, alpha, element, attributes);
    return;
  }
  // Compared after the painters ran, to tell whether they queued anything; their calls report
  // nothing themselves.
  const std::uint64_t queued = compositor ? compositor->ElementsQueued() : 0;
  try {
    // The painter that decided the type is called last, after the others have been handed the same
    // attributes. In the second branch coverage cannot be null, because types 0, 2 and 4 are
    // chosen only when it is there.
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
  } catch (const gpu::GLES2UnimplementedException&) {
    // A colour or opacity the compositor cannot take (a pattern, a sampled
    // opacity): drawn on the CPU when nothing of it was queued yet.
    if (!compositor || compositor->ElementsQueued() != queued) throw;
  }
  // Painters of the CPU path queue nothing: the CPU draws the element (it
  // would be lost silently otherwise).
  if (!compositor || compositor->ElementsQueued() == queued) {
    // Starts from fresh attributes, since the painters may have filled in some of the first set
    // before giving up.
    gpu::gpuElementAttributes plain;
    SetHardClip(plain, area, region);
    if (blender) blender->SetGPUBlendMode(plain);
    CompositeThroughTexture(area, region, coverage, alpha, element, plain);
  }
}

void AcceleratedTransparencyGroup::CompositeThroughTexture(
    const PaintArea& area, ScanlineRegion* region, RasterPainter* coverage, RasterPainter* alpha,
    RasterPainter& element, gpu::gpuElementAttributes attributes) {
  gpu::gpuCompositor* compositor = renderContext_->GetCompositor();
  if (!compositor)
    throw gpu::GLES2UnimplementedException("CompositeInternal - element with no GPU drawing");
  const mvk::int_rectangle rect{attributes.hardClip[0], attributes.hardClip[1],
                                attributes.hardClip[2], attributes.hardClip[3]};
  // An element clipped away entirely ends here, before a zero-sized raster or texture is made.
  if (mvk::rectangle::is_empty(rect)) return;
  const mvk::transient_heap::mark mark(*heap_);
  // Painters that draw only on the GPU stand in by their CPU counterparts.
  auto onTheCpu = [&](RasterPainter* painter) -> RasterPainter* {
    // Painters with rows, and missing ones, are used as they are. Of the rest, a path painter can
    // supply a twin; anything else is refused.
    if (!OnlyOnTheGpu(painter)) return painter;
    auto* path = dynamic_cast<FillPathPainter*>(painter);
    RasterPainter* twin = path ? path->MakeCpuTwin(*heap_) : nullptr;
    if (!twin)
      throw gpu::GLES2UnimplementedException("CompositeInternal - element with no GPU drawing");
    return twin;
  };
  coverage = onTheCpu(coverage);
  alpha = onTheCpu(alpha);
  RasterPainter* source = onTheCpu(&element);
  const color::ColorSpaceRef& space = colorSpace();
  const std::uint64_t n = space ? space->ComponentCount() : 0;
  // The raster has three colour bytes, which grey fills by repeating its one channel. A missing
  // colour space counts as 0 components and is refused too.
  if (n != 1 && n != 3)
    throw gpu::GLES2UnimplementedException("CompositeInternal - CPU element not in grey or RGB");
  // The element composited on the CPU into a transparent group over its
  // rectangle, Normal blending: what the GPU blends in as a raster.
  const PaintArea over{rect, rect.x0, rect.x1};
  TransparencyGroup* cpu = MakeGroupWithRaster(
      *heap_, *context_, over, space, *IsolatedBackdrop::Create(*heap_, *context_, space), true,
      false, false);
  // Region, coverage and alpha are used up here and are not applied again on the GPU. The blender
  // is null because the requested mode is already in the attributes and takes effect when the quad
  // is drawn.
  cpu->CompositeElement(over, region, coverage, alpha, *source, nullptr);
  const PlaneView* shape = cpu->views()[0];
  const PlaneView* opacity = cpu->views()[1];
  const PlaneView* colour = cpu->views()[2];
  if (!opacity || !colour)
    throw gpu::GLES2UnimplementedException("CompositeInternal - CPU element without planes");
  const std::int32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  // The cast comes first so that the product is computed in size_t and not in 32 bits.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* out = rgba.data();
  for (std::int32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::int32_t x = rect.x0; x < rect.x1; ++x, out += 4) {
      unsigned a = SampleAt(*opacity, x, y, 0);
      // Alpha is opacity times shape, rounded down: 128 and 128 give 16384 / 255 = 64. When both
      // views are the same plane it counts once, or 128 would wrongly become 64.
      if (shape && shape != opacity) a = a * SampleAt(*shape, x, y, 0) / 255;
      // Group colours are premultiplied on the CPU as on the GPU.
      for (int k = 0; k < 3; ++k) out[k] = SampleAt(*colour, x, y, n == 1 ? 0 : k);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  gpu::gpuTexture2D texture(w, h, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                            GL_RGBA, GL_RGBA, rgba.data());
  gpu::gpuQuadElement quad;
  quad.SetRect(static_cast<float>(rect.x0), static_cast<float>(rect.y0),
               static_cast<float>(rect.x1), static_cast<float>(rect.y1));
  // The whole texture from (0, 0) to (1, 1). Its size equals the quad's, so one texel falls on one
  // pixel.
  quad.color = {0, 0, 1, 1};
  quad.texture = &texture;
  attributes.raster = &texture;
  compositor->AddQuadElements(&quad, 1, gpu::kRasterKind, attributes);
  // Drawn now: the texture goes with this scope.
  compositor->CompositeGroupRaster();
  compositor->Flush();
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
  // Such a child was never pushed, so there is nothing to pop either.
  if (!childGroup.HasRaster()) return;
  // A path's coverage is drawn into this group's clip; a constant one
  // scales the group's opacity; no other coverage goes with the raster.
  const bool pathCoverage = OnlyOnTheGpu(coverage) && coverage->HasPathGeometry();
  // Refusal comes before the flush and the pop, so the stack is still as it was when this throws.
  if (coverage && !pathCoverage && (OnlyOnTheGpu(coverage) ||
                                    !dynamic_cast<FastPixelBufferRasterPainter*>(coverage)))
    throw gpu::GLES2UnimplementedException("CompositeGroup - coverage painter");
  gpu::gpuCompositor* compositor = renderContext_->GetCompositor();
  // The child's queued elements must reach its raster before its backdrop is removed and the
  // raster is read.
  if (compositor) compositor->Flush();
  // A non-isolated child includes what lay beneath it; left in, that backdrop would be composited
  // onto itself.
  if (!childGroup.IsIsolated()) childGroup.RemoveBackdrop(*renderContext_);
  gpu::gpuTransparencyStack* stack = renderContext_->GetTransparencyStack();
  // Popping makes the parent the top again before anything is drawn into it. It comes before the
  // raster test below, so a child leaves the stack even when its parent has nothing to draw into.
  if (stack->Top() == &childGroup) stack->Pop();
  if (!gpuGroup_->HasRaster()) return;
  gpu::gpuElementAttributes attributes;
  SetHardClip(attributes, area, region);
  if (blender) blender->SetGPUBlendMode(attributes);
  if (pathCoverage) {
    if (!compositor)
      throw gpu::GLES2UnimplementedException("CompositeGroup - coverage painter");
    CompositeThroughPathCoverage(*coverage, mask, childGroup, attributes);
    return;
  }
  // Coverage or a mask that marks nothing ends the drawing here without an error; an unimplemented
  // case passes on to the caller.
  try {
    if (coverage) coverage->CompositeClip(attributes);
    if (mask) mask->CompositeMask(attributes);
    childGroup.Composite(*renderContext_, attributes);
  } catch (const gpu::GLES2NonMarkingObjectException&) {
  }
}

void AcceleratedTransparencyGroup::CompositeThroughPathCoverage(
    RasterPainter& coverage, RasterPainter* mask, gpu::gpuTransparencyGroup& child,
    gpu::gpuElementAttributes attributes) {
  // The caller has already checked that there is a compositor.
  gpu::gpuCompositor& compositor = *renderContext_->GetCompositor();
  // The clip coverage this group had (none when it had no clip) comes back
  // afterwards, also when drawing fails.
  std::unique_ptr<gpu::gpuTexture2D> saved = gpuGroup_->SaveClip(*renderContext_);
  struct PutBack {
    gpu::gpuRenderContext& context;
    gpu::gpuTransparencyGroup& group;
    std::unique_ptr<gpu::gpuTexture2D>& saved;
    bool done = false;
    void operator()() {
      // Set before the work, so that if the flush or the restore throws, the destructor does not
      // try a second time.
      done = true;
      // Drawing still queued needs the path's clip, so it goes out before the old clip returns.
      context.GetCompositor()->Flush();
      group.RestoreClip(context, std::move(saved));
    }
    // Covers exits by exception. Errors are swallowed because a throw during unwinding would end
    // the program.
    ~PutBack() {
      if (done) return;
      try {
        (*this)();
      } catch (...) {
      }
    }
  } putBack{*renderContext_, *gpuGroup_, saved};
  compositor.BeginClip(true);
  // Separate attributes keep the group's hard clip and blend mode out of the coverage drawing.
  gpu::gpuElementAttributes clip;
  try {
    coverage.CompositeClip(clip);
  } catch (const gpu::GLES2NonMarkingObjectException&) {
  } catch (...) {
    // The compositor leaves its clip mode for the page's next use.
    try {
      // A failure while leaving clip mode is dropped so that the rethrow below reports the first
      // error.
      compositor.EndClip();
    } catch (...) {
    }
    throw;
  }
  // Read before EndClip, while the batch still shows whether the coverage queued anything. A
  // non-marking exception above also ends up here with nothing added.
  const bool marksNothing = compositor.Batch().IsEmpty();
  compositor.EndClip();
  // A path that covers nothing leaves nothing of the child to draw.
  if (marksNothing) {
    putBack();
    return;
  }
  try {
    if (mask) mask->CompositeMask(attributes);
    child.Composite(*renderContext_, attributes);
  } catch (const gpu::GLES2NonMarkingObjectException&) {
  }
  // Called outright and not left to the destructor, so that an error in restoring the clip reaches
  // the caller.
  putBack();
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
  // The page's group is made first and is then already on the stack when the page starts. Without
  // a compositor the group is returned with no page started.
  if (gpu::gpuCompositor* compositor = renderContext.GetCompositor()) {
    compositor->StartPage(area.bounds);
  }
  return page;
}

}  // namespace morvane::imaging_model
