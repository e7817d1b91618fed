#include "engine/raster/transparency_group.h"

#include <stdexcept>
#include <utility>

#include "engine/raster/blitter.h"
#include "engine/raster/clip_operation.h"
#include "engine/raster/composite_operation.h"
#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/group_operations.h"
#include "engine/raster/knockout_operation.h"

namespace morvane::imaging_model {

namespace {

PlaneView ZeroPlaneView(MorvaneContext& context) {
  return {&context.origin_rectangle(), &context.constant_plane_descriptor(), ZeroSample(), 0};
}

bool SameColorSpace(const color::ColorSpace& a, const color::ColorSpace& b) {
  return &a == &b || a.Equals(b);
}

// The area cut to the rectangle, its columns with it.
PaintArea AreaWithin(const PaintArea& area, const mvk::int_rectangle& r) {
  const mvk::int_rectangle cut = mvk::rectangle::intersect(area.bounds, r);
  return {cut, cut.x0, cut.x1};
}

// A line buffer's layout: the group's alpha and colour, n components of the
// requested space, the given shape kind.
RasterLayout GroupLineLayout(std::uint64_t n, std::uint32_t shapeKind, const RasterLayout& group) {
  return MakeRasterLayout(n, shapeKind, group.alphaKind, group.colourPresent != 0, false, false);
}

}  // namespace

TransparencyBackdrop::TransparencyBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                                           color::ColorSpaceRef space)
    : context_(&context), heap_(&heap), space_(std::move(space)) {}

IsolatedBackdrop::IsolatedBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                                   color::ColorSpaceRef space)
    : TransparencyBackdrop(context, heap, std::move(space)),
      zero_(ZeroPlaneView(context)),
      zeros_{&zero_, &zero_, &zero_} {}

IsolatedBackdrop* IsolatedBackdrop::Create(mvk::transient_heap& heap, MorvaneContext& context,
                                           color::ColorSpaceRef space) {
  return heap.create<IsolatedBackdrop>(context, heap, std::move(space));
}

RasterPainter* IsolatedBackdrop::MakeBackdropPainter(const PaintArea& area,
                                                     const color::ColorSpace&, bool) {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, zeros_);
}

RasterPainter* IsolatedBackdrop::MakeContentPainter(const PaintArea& area,
                                                    const color::ColorSpace&) {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, zeros_);
}

TransparencyGroup::TransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap,
                                     const PaintArea& bounds, const PlaneView* const views[3],
                                     color::ColorSpaceRef space, const RasterLayout& layout,
                                     TransparencyBackdrop& parent, bool isolated, bool knockout)
    : TransparencyBackdrop(context, heap, std::move(space)),
      isolated_(isolated),
      knockout_(knockout),
      bounds_(bounds),
      layout_(layout),
      views_{views[0], views[1], views[2]},
      parent_(&parent) {}

RasterPainter* TransparencyGroup::MakeGroupPlanesPainter() {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, bounds_.bounds, views_);
}

WalkerTriple TransparencyGroup::Scratch(const RasterLayout& layout, const PaintArea& area) {
  return MakeScratchRaster(*heap_, *context_, layout, area);
}

void TransparencyGroup::CompositeGroupResult(const PaintArea& area, ScanlineRegion* region,
                                             RasterPainter* coverage, RasterPainter* mask,
                                             RasterPainter& group, RasterPainter& result) {
  mvk::transient_heap& heap = *heap_;
  RasterPainter* q = knockout_ ? parent_->MakeBackdropPainter(area, *space_, true) : &group;
  RasterPainter* s =
      MakeETGCompositeOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *q, result);
  if (mask && !mask->alphaIsOne())
    s = MakeMaskOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *mask, *q, *s);
  if (knockout_)
    s = MakeKOCompositeOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), group,
                                              *q, *s);
  if (coverage)
    s = MakeClipOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *coverage,
                                       group, *s);
  mvk::int_rectangle blit = area.bounds;
  BlitPainterIntoPlanes(heap, *context_, blit, views_, region, *s);
}

SimpleTransparencyGroup::SimpleTransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap,
                                                 const PaintArea& bounds,
                                                 const PlaneView* const views[3],
                                                 color::ColorSpaceRef space,
                                                 const RasterLayout& layout,
                                                 TransparencyBackdrop& parent, bool isolated,
                                                 bool knockout, bool deferred)
    : TransparencyGroup(context, heap, bounds, views, std::move(space), layout, parent, isolated,
                        knockout),
      zero_(ZeroPlaneView(context)) {
  keeps_painted_ = true;
  // The raster is read and written over the bounds, and the parent's planes
  // over them too.
  const auto* parentGroup = dynamic_cast<const TransparencyGroup*>(&parent);
  if (parentGroup &&
      !mvk::rectangle::contains_or_empty(parentGroup->bounds().bounds, bounds.bounds))
    throw std::invalid_argument("");
  if (deferred) return;
  mvk::transient_heap::mark mark(heap);
  RasterPainter* initial = parent.MakeBackdropPainter(bounds, *space_, true);
  mvk::int_rectangle blit = bounds.bounds;
  BlitPainterIntoPlanes(heap, context, blit, views_, nullptr, *initial);
  initialised_ = bounds.bounds;
}

void SimpleTransparencyGroup::Initialise(const mvk::int_rectangle& area) {
  const mvk::int_rectangle wanted = mvk::rectangle::intersect(area, bounds_.bounds);
  if (mvk::rectangle::contains_or_empty(initialised_, wanted)) return;
  const mvk::int_rectangle done = initialised_;
  const mvk::int_rectangle all = mvk::rectangle::unite(done, wanted);
  // What the parent hands out for the group's start does not change while
  // the group lives: everything painted meanwhile goes into the group.
  mvk::transient_heap::mark mark(*heap_);
  const auto copy = [&](mvk::int_rectangle part) {
    if (mvk::rectangle::is_empty(part)) return;
    RasterPainter* initial = parent_->MakeBackdropPainter({part, part.x0, part.x1}, *space_, true);
    BlitPainterIntoPlanes(*heap_, *context_, part, views_, nullptr, *initial);
  };
  if (mvk::rectangle::is_empty(done)) {
    copy(all);
  } else {
    // The frame around what was done: the rows above and below it, then
    // the columns either side of it in its rows.
    copy({all.x0, all.y0, all.x1, done.y0});
    copy({all.x0, done.y1, all.x1, all.y1});
    copy({all.x0, done.y0, done.x0, done.y1});
    copy({done.x1, done.y0, all.x1, done.y1});
  }
  // Only once copied: a copy that failed is tried again by the next use.
  initialised_ = all;
}

RasterPainter* SimpleTransparencyGroup::PlanesPainter(const PaintArea& area) {
  Initialise(area.bounds);
  return MakeGroupPlanesPainter();
}

RasterPainter* SimpleTransparencyGroup::MakeBackdropPainter(const PaintArea& area,
                                                            const color::ColorSpace& space,
                                                            bool initial) {
  mvk::transient_heap& heap = *heap_;
  if (initial) {
    if (knockout_) return parent_->MakeBackdropPainter(area, space, true);
    // The colour the group holds, with no alpha or shape of its own.
    Initialise(area.bounds);
    const PlaneView* colourOnly[3] = {&zero_, &zero_, views_[2]};
    RasterPainter* p = MakeFastPixelBufferRasterPainter(heap, *context_, area.bounds, colourOnly);
    return AdaptPainterColorSpace(heap, *context_, *p, area, *space_, space);
  }
  RasterPainter* a = parent_->MakeBackdropPainter(area, space, isolated_);
  // What earlier elements of a knockout group left is never under the next.
  if (knockout_) return a;
  RasterPainter* b =
      AdaptPainterColorSpace(heap, *context_, *PlanesPainter(area), area, *space_, space);
  return MakeNonisolatedBackdropOperationRasterPainter(
      heap, *context_, area, Scratch(GroupLineLayout(space.ComponentCount(), 0, layout_), area), *a, *b);
}

RasterPainter* SimpleTransparencyGroup::MakeContentPainter(const PaintArea& area,
                                                           const color::ColorSpace& space) {
  mvk::transient_heap& heap = *heap_;
  const PaintArea inside = AreaWithin(area, bounds_.bounds);
  RasterPainter* p =
      AdaptPainterColorSpace(heap, *context_, *PlanesPainter(inside), inside, *space_, space);
  if (mvk::rectangle::is_empty(area.bounds) ||
      mvk::rectangle::contains_or_empty(bounds_.bounds, area.bounds))
    return p;
  return MakeTransparencyResultRasterPainter(heap, *context_, area,
                                             *parent_->MakeContentPainter(area, space), *p,
                                             bounds_.bounds);
}

TransparencyGroup* SimpleTransparencyGroup::MakeChildGroup(const PaintArea& bounds,
                                                           const PlaneView* const views[3],
                                                           color::ColorSpaceRef space,
                                                           const RasterLayout& layout,
                                                           bool isolated, bool knockout) {
  return MakeSimpleTransparencyGroup(*heap_, *context_, bounds, views, std::move(space), layout,
                                     *this, isolated, knockout);
}

SimpleTransparencyGroup* SimpleTransparencyGroup::MakeDeferredChildGroup(
    const PaintArea& bounds, const PlaneView* const views[3], color::ColorSpaceRef space,
    const RasterLayout& layout, bool isolated, bool knockout) {
  return MakeSimpleTransparencyGroup(*heap_, *context_, bounds, views, std::move(space), layout,
                                     *this, isolated, knockout, true);
}

RasterPainter* SimpleTransparencyGroup::RemoveBackdrop(const PaintArea& area, bool initial,
                                                       const RasterLayout& line) {
  RasterPainter* a = parent_->MakeBackdropPainter(area, *space_, initial);
  // A knockout group's elements blend against its initial backdrop, never
  // against each other.
  RasterPainter* b =
      knockout_ ? parent_->MakeBackdropPainter(area, *space_, true) : PlanesPainter(area);
  return MakeRemoveBackdropOperationRasterPainter(*heap_, *context_, area, Scratch(line, area), *a,
                                                  *b);
}

RasterPainter* SimpleTransparencyGroup::MakeResultWithoutBackdropPainter(const PaintArea& area) {
  return RemoveBackdrop(area, isolated_, GroupLineLayout(space_->ComponentCount(), 0, layout_));
}

RasterPainter* SimpleTransparencyGroup::MakeResultWithoutInitialBackdropPainter(
    const PaintArea& area) {
  return RemoveBackdrop(area, true, layout_);
}

void SimpleTransparencyGroup::CompositeGroup(PaintArea area, ScanlineRegion* region,
                                             RasterPainter* coverage, RasterPainter* mask,
                                             TransparencyGroup& child, const Blender* blender) {
  // Outside its bounds the child is transparent: nothing there changes
  // (its content painter would give this group's own content there, which
  // the group-result composite would unite with itself).
  area = AreaWithin(AreaWithin(area, bounds_.bounds), child.bounds().bounds);
  if (mvk::rectangle::is_empty(area.bounds)) return;
  painted_ = mvk::rectangle::unite(painted_, area.bounds);
  mvk::transient_heap& heap = *heap_;
  mvk::transient_heap::mark mark(heap);
  RasterPainter* p = child.MakeContentPainter(area, *space_);
  RasterPainter* q = PlanesPainter(area);
  if (layout_.colourPresent && (blender || !SameColorSpace(*child.colorSpace(), *space_))) {
    // The child's own colour, blended, its backdrop put back.
    RasterPainter* initial = MakeBackdropPainter(area, *space_, true);
    const std::uint32_t shapeKind = layout_.shapeKind == 0 && knockout_ ? 2 : layout_.shapeKind;
    const RasterLayout line = MakeRasterLayout(space_->ComponentCount(), shapeKind,
                                               layout_.alphaKind ? layout_.alphaKind : 3, true,
                                               false, false);
    RasterPainter* r = MakeRemoveBackdropOperationRasterPainter(heap, *context_, area,
                                                                Scratch(line, area), *initial, *p);
    if (blender)
      r = blender->MakeBlendRasterPainter(heap, area, *space_, Scratch(line, area),
                                          *MakeResultWithoutBackdropPainter(area), *r);
    p = MakeRestoreBackdropOperationRasterPainter(heap, *context_, area, Scratch(line, area),
                                                  *initial, *r);
  }
  CompositeGroupResult(area, region, coverage, mask, *q, *p);
}

void SimpleTransparencyGroup::CompositeElement(PaintArea area, ScanlineRegion* region,
                                               RasterPainter* coverage, RasterPainter* alpha,
                                               RasterPainter& element, const Blender* blender) {
  area = AreaWithin(area, bounds_.bounds);
  if (mvk::rectangle::is_empty(area.bounds)) return;
  painted_ = mvk::rectangle::unite(painted_, area.bounds);
  mvk::transient_heap::mark mark(*heap_);
  RasterPainter* q = PlanesPainter(area);
  RasterPainter* e = &element;
  if (blender)
    e = blender->MakeBlendRasterPainter(*heap_, area, *space_, Scratch(layout_, area),
                                        *MakeResultWithoutBackdropPainter(area), *e);
  CompositeElementIntoGroup(*this, area, region, coverage, alpha, *q, *e);
}

SimpleTransparencyGroup* MakeSimpleTransparencyGroup(mvk::transient_heap& heap,
                                                     MorvaneContext& context,
                                                     const PaintArea& bounds,
                                                     const PlaneView* const views[3],
                                                     color::ColorSpaceRef space,
                                                     const RasterLayout& layout,
                                                     TransparencyBackdrop& parent, bool isolated,
                                                     bool knockout, bool deferred) {
  return heap.create<SimpleTransparencyGroup>(context, heap, bounds, views, std::move(space),
                                              layout, parent, isolated, knockout, deferred);
}

RasterLayout GroupRasterLayout(std::uint64_t n, bool shape) {
  return MakeRasterLayout(n, shape ? 2 : 0, 3, true, false, false);
}

SimpleTransparencyGroup* MakeGroupWithRaster(mvk::transient_heap& heap, MorvaneContext& context,
                                             const PaintArea& bounds, color::ColorSpaceRef space,
                                             TransparencyBackdrop& parent, bool isolated,
                                             bool knockout, bool shape) {
  const RasterLayout layout = GroupRasterLayout(space->ComponentCount(), shape);
  const Raster* raster = MakeRaster(heap, context, heap, bounds.bounds, layout);
  return MakeSimpleTransparencyGroup(heap, context, bounds, raster->painterViews(),
                                     std::move(space), layout, parent, isolated, knockout);
}

void CompositeElementIntoGroup(TransparencyGroup& group, PaintArea area, ScanlineRegion* region,
                               RasterPainter* coverage, RasterPainter* alpha,
                               RasterPainter& groupPainter, RasterPainter& element) {
  MorvaneContext& context = group.context();
  mvk::transient_heap& heap = group.heap();
  const RasterLayout& layout = group.layout();
  RasterPainter* backdrop =
      group.knockout() ? group.parent().MakeBackdropPainter(area, *group.colorSpace(), true)
                       : &groupPainter;
  RasterPainter* e = &element;
  if (!e->alphaIsOne())
    e = MakeCompositeOperationRasterPainter(heap, context, area, group.Scratch(layout, area),
                                            *backdrop, *e);
  if (alpha && !alpha->alphaIsOne())
    e = MakeMaskOperationRasterPainter(heap, context, area, group.Scratch(layout, area), *alpha,
                                       *backdrop, *e);
  if (group.knockout())
    e = MakeKOCompositeOperationRasterPainter(heap, context, area, group.Scratch(layout, area),
                                              groupPainter, *backdrop, *e);
  // The clip writes the row in place in the group's planes.
  if (coverage)
    e = MakeClipOperationRasterPainter(heap, context, area, groupPainter.triples()[0], *coverage,
                                       groupPainter, *e);
  mvk::int_rectangle blit = area.bounds;
  BlitPainterIntoPlanes(heap, context, blit, group.views(), region, *e);
}

}  // namespace morvane::imaging_model
