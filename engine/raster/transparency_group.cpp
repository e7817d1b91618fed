/*
 * Composites elements and child groups into a transparency group's planes by chaining painters on
 * a transient heap and blitting the last one. A group asks its parent for backdrop painters, so
 * nested groups form a chain, which an isolated backdrop can end by answering with zeros. A
 * composite cuts the area to the bounds, records it as painted, has the planes filled there from
 * the parent's backdrop, and then stacks blend, composite, mask, knockout and clip steps as
 * needed. One set of row extents tracks which pixels are filled, another which are painted. The
 * painters made for a composite live under a heap mark, so they must not be kept past the call.
 */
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

// Returned by value; both classes that use it store it as a member, because the view arrays they
// hand to painters hold pointers to it.
PlaneView ZeroPlaneView(MorvaneContext& context) {
  return {&context.origin_rectangle(), &context.constant_plane_descriptor(), ZeroSample(), 0};
}

// The address test settles the case of one shared space without a virtual call; Equals decides
// between distinct objects.
bool SameColorSpace(const color::ColorSpace& a, const color::ColorSpace& b) {
  return &a == &b || a.Equals(b);
}

// The area cut to the rectangle, its columns with it.
PaintArea AreaWithin(const PaintArea& area, const mvk::int_rectangle& r) {
  // The new columns come from the cut rectangle, not from the area's own x0 and x1: bounds 0..100
  // cut to 20..60 give columns 20 and 60. The result may be empty, so callers test for that before
  // painting.
  const mvk::int_rectangle cut = mvk::rectangle::intersect(area.bounds, r);
  return {cut, cut.x0, cut.x1};
}

// A line buffer's layout: the group's alpha and colour, n components of the
// requested space, the given shape kind.
RasterLayout GroupLineLayout(std::uint64_t n, std::uint32_t shapeKind, const RasterLayout& group) {
  return MakeRasterLayout(n, shapeKind, group.alphaKind, group.colourPresent != 0, false, false);
}

// The blit of a composite into the group's planes.
void BlitIntoGroup(TransparencyGroup& group, mvk::int_rectangle area, ScanlineRegion* region,
                   RasterPainter& painter) {
  // While parts are being composited, the coverage, mask and element painters go on to the next
  // part after this blit, so the heap memory they took during it has to stay.
  if (group.compositing_parts())
    BlitPainterIntoPlanesKeepingHeap(group.heap(), group.context(), area, group.views(), region,
                                     painter);
  else
    BlitPainterIntoPlanes(group.heap(), group.context(), area, group.views(), region, painter);
}

// Marks the group as compositing parts while it lives.
class PartsScope {
 public:
  // The earlier value is kept rather than assumed false, so a nested scope does not clear the flag
  // of the one around it.
  explicit PartsScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  // Runs on an exception too, so a painter that throws in mid-part does not leave the group
  // choosing the heap-keeping blit afterwards.
  ~PartsScope() { flag_ = was_; }
  PartsScope(const PartsScope&) = delete;
  PartsScope& operator=(const PartsScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// The context and the heap are held by address and must outlive the backdrop.
TransparencyBackdrop::TransparencyBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                                           color::ColorSpaceRef space)
    : context_(&context), heap_(&heap), space_(std::move(space)) {}

// The entries of zeros_ point into this very object, so it has to stay where it was constructed.
IsolatedBackdrop::IsolatedBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                                   color::ColorSpaceRef space)
    : TransparencyBackdrop(context, heap, std::move(space)),
      zero_(ZeroPlaneView(context)),
      zeros_{&zero_, &zero_, &zero_} {}

IsolatedBackdrop* IsolatedBackdrop::Create(mvk::transient_heap& heap, MorvaneContext& context,
                                           color::ColorSpaceRef space) {
  return heap.create<IsolatedBackdrop>(context, heap, std::move(space));
}

// The requested space and the initial flag are ignored: with zero alpha and shape the colour
// carries no weight, so one answer serves both kinds of request in any space.
RasterPainter* IsolatedBackdrop::MakeBackdropPainter(const PaintArea& area,
                                                     const color::ColorSpace&, bool) {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, zeros_);
}

// Nothing can be painted into this backdrop, so its content is the same zeros as its backdrop.
RasterPainter* IsolatedBackdrop::MakeContentPainter(const PaintArea& area,
                                                    const color::ColorSpace&) {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, zeros_);
}

// Keeps one begin and end column per row of the bounds. Empty or inverted bounds become the zero
// rectangle, which gives zero rows instead of a negative count and leaves spans_ unallocated.
RowExtents::RowExtents(mvk::transient_heap& heap, const mvk::int_rectangle& bounds)
    : bounds_(mvk::rectangle::is_empty(bounds) ? mvk::int_rectangle{} : bounds) {
  // Widened before subtracting, since the height of a rectangle with far-apart 32-bit edges can
  // exceed 32 bits.
  const std::int64_t rows = std::int64_t{bounds_.y1} - bounds_.y0;
  if (rows == 0) return;
  spans_ = heap.allocate_array<std::int32_t>(static_cast<std::uint64_t>(2 * rows));
  // A row starts as the empty span 0..0; five rows take ten integers.
  std::fill(spans_, spans_ + 2 * rows, 0);
}

// Tells whether the area, cut to the bounds, has been recorded in full. What lies outside the
// bounds is ignored, so an empty area or one wholly outside yields true. The hull gives a cheap
// refusal before the rows are read.
bool RowExtents::Contains(const mvk::int_rectangle& area) const {
  const mvk::int_rectangle a = mvk::rectangle::intersect(area, bounds_);
  if (complete_ || mvk::rectangle::is_empty(a)) return true;
  if (!mvk::rectangle::contains_or_empty(hull_, a)) return false;
  for (std::int32_t y = a.y0; y < a.y1; ++y) {
    const std::int32_t* s = Row(y);
    // A row recorded as 10..50 does not hold 20..60, as 50 < 60. An untouched row, 0..0, fails for
    // any non-empty request: one starting at 0 or later ends past 0, and one starting below 0
    // begins before the span.
    if (s[0] > a.x0 || s[1] < a.x1) return false;
  }
  return true;
}

// Appends rectangles that cover the recorded pixels, top to bottom and without overlap. Rows are
// taken in bands and a band yields one rectangle, so it can include columns that were never
// recorded: with a band of 4, rows 0..2 at columns 0..10 and rows 2..4 at 20..30 give 0..30 for
// all four rows.
void RowExtents::Parts(const mvk::int_rectangle& within, std::int32_t band,
                       mvk::transient_vector<mvk::int_rectangle>& parts) const {
  const mvk::int_rectangle w = mvk::rectangle::intersect(within, hull_);
  if (mvk::rectangle::is_empty(w)) return;
  // With the whole bounds recorded there are no gaps to find, so the rows need not be read.
  if (complete_) {
    parts.push_back(w);
    return;
  }
  // The caller's vector may already hold rectangles; remembering its size keeps the merge below
  // from extending one of those.
  const std::size_t first = parts.size();
  for (std::int32_t y0 = w.y0; y0 < w.y1;) {
    // The sum is made in 64 bits so that it cannot overflow near the largest row number, and a
    // band of zero or less counts as 1 so the loop advances. Rows 0..10 with a band of 4 split
    // into 0..4, 4..8 and 8..10.
    const std::int32_t y1 = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{y0} + std::max(band, 1), w.y1));
    mvk::int_rectangle part{};
    for (std::int32_t y = y0; y < y1; ++y) {
      const std::int32_t* s = Row(y);
      const mvk::int_rectangle row =
          mvk::rectangle::intersect({s[0], y, s[1], y + 1}, {w.x0, y, w.x1, y + 1});
      part = mvk::rectangle::unite(part, row);
    }
    // Advanced before the empty test, because the continue would otherwise repeat the same band
    // for ever.
    y0 = y1;
    if (mvk::rectangle::is_empty(part)) continue;
    // Looked up afresh for each band, since push_back may move the vector's storage.
    mvk::int_rectangle* last = parts.size() > first ? &parts[parts.size() - 1] : nullptr;
    // Bands that touch and share their columns become one rectangle: 0..4 and 4..8, both at
    // columns 10..30, end as rows 0..8. Fewer parts mean fewer painter chains built later.
    if (last && last->y1 == part.y0 && last->x0 == part.x0 && last->x1 == part.x1)
      last->y1 = part.y1;
    else
      parts.push_back(part);
  }
}

// The three view pointers are copied, not the views, and the parent is kept by address; the views,
// the planes behind them and the parent must all outlive the group.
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

// The coarse answer: at most one rectangle, taken from the painted extent. SimpleTransparencyGroup
// gives a finer one from its row spans.
void TransparencyGroup::PaintedParts(const mvk::int_rectangle& within,
                                     mvk::transient_vector<mvk::int_rectangle>& parts) const {
  const mvk::int_rectangle r = mvk::rectangle::intersect(within, painted());
  if (!mvk::rectangle::is_empty(r)) parts.push_back(r);
}

// Composites part by part through the single-area call. SimpleTransparencyGroup has its own
// version, which holds one heap mark across the parts.
void TransparencyGroup::CompositeGroupParts(const mvk::transient_vector<mvk::int_rectangle>& parts,
                                            ScanlineRegion* region, RasterPainter* coverage,
                                            RasterPainter* mask, TransparencyGroup& child,
                                            const Blender* blender) {
  for (const mvk::int_rectangle& part : parts)
    CompositeGroup({part, part.x0, part.x1}, region, coverage, mask, child, blender);
}

void TransparencyGroup::CompositeElementParts(
    const mvk::transient_vector<mvk::int_rectangle>& parts, ScanlineRegion* region,
    RasterPainter* coverage, RasterPainter* alpha, RasterPainter& element,
    const Blender* blender) {
  for (const mvk::int_rectangle& part : parts)
    CompositeElement({part, part.x0, part.x1}, region, coverage, alpha, element, blender);
}

// Spans the whole bounds and does not check that the planes are filled; in a
// SimpleTransparencyGroup go through PlanesPainter, which fills them first.
RasterPainter* TransparencyGroup::MakeGroupPlanesPainter() {
  return MakeFastPixelBufferRasterPainter(*heap_, *context_, bounds_.bounds, views_);
}

// Each step of a chain gets a scratch raster of its own, so a step does not overwrite the input it
// is still reading.
WalkerTriple TransparencyGroup::Scratch(const RasterLayout& layout, const PaintArea& area) {
  return MakeScratchRaster(*heap_, *context_, layout, area);
}

// Here group reads the planes as they are and result is the child's content. The order matters:
// the mask works against the backdrop q, the knockout step then brings in the present content, and
// the clip comes last so that pixels outside it keep what the planes held.
void TransparencyGroup::CompositeGroupResult(const PaintArea& area, ScanlineRegion* region,
                                             RasterPainter* coverage, RasterPainter* mask,
                                             RasterPainter& group, RasterPainter& result) {
  mvk::transient_heap& heap = *heap_;
  // In a knockout group the child meets the initial backdrop, not what earlier siblings painted;
  // otherwise the present content is the backdrop.
  RasterPainter* q = knockout_ ? parent_->MakeBackdropPainter(area, *space_, true) : &group;
  RasterPainter* s =
      MakeETGCompositeOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *q, result);
  // A mask known to be one throughout changes nothing, so its step and scratch raster are saved.
  if (mask && !mask->alphaIsOne())
    s = MakeMaskOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *mask, *q, *s);
  if (knockout_)
    s = MakeKOCompositeOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), group,
                                              *q, *s);
  if (coverage)
    s = MakeClipOperationRasterPainter(heap, *context_, area, Scratch(layout_, area), *coverage,
                                       group, *s);
  BlitIntoGroup(*this, area.bounds, region, *s);
}

// With deferred set the planes are left unfilled and Initialise fills them area by area on first
// use; otherwise the whole bounds are filled here. Bounds that reach outside a parent group's are
// refused.
SimpleTransparencyGroup::SimpleTransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap,
                                                 const PaintArea& bounds,
                                                 const PlaneView* const views[3],
                                                 color::ColorSpaceRef space,
                                                 const RasterLayout& layout,
                                                 TransparencyBackdrop& parent, bool isolated,
                                                 bool knockout, bool deferred)
    : TransparencyGroup(context, heap, bounds, views, std::move(space), layout, parent, isolated,
                        knockout),
      zero_(ZeroPlaneView(context)),
      initialised_(heap, bounds.bounds),
      painted_(heap, bounds.bounds) {
  // The raster is read and written over the bounds, and the parent's planes
  // over them too.
  const auto* parentGroup = dynamic_cast<const TransparencyGroup*>(&parent);
  // The cast gives null for a parent that is not a group, such as an isolated backdrop, and such a
  // parent has no bounds to exceed.
  if (parentGroup &&
      !mvk::rectangle::contains_or_empty(parentGroup->bounds().bounds, bounds.bounds))
    throw std::invalid_argument("");
  if (!deferred) Initialise(bounds.bounds);
}

// Fills the planes from the parent's initial backdrop, so a group starts with the colour beneath
// it and no alpha or shape. This has to come before the first read or write of an area, and must
// not be repeated over it, since the blit would wipe out what was painted.
void SimpleTransparencyGroup::Initialise(const mvk::int_rectangle& area) {
  if (initialised_.Contains(area)) return;
  // What the parent hands out for the group's start does not change while
  // the group lives: everything painted meanwhile goes into the group.
  mvk::transient_heap::mark mark(*heap_);
  // The row spans were allocated in the constructor, ahead of the mark above, so releasing the
  // backdrop painters leaves them intact.
  initialised_.Add(area, [&](mvk::int_rectangle part) {
    RasterPainter* initial = parent_->MakeBackdropPainter({part, part.x0, part.x1}, *space_, true);
    BlitPainterIntoPlanes(*heap_, *context_, part, views_, nullptr, *initial);
  });
}

// The parts are as tight as a band of rows allows, so they may take in pixels that were not
// painted.
void SimpleTransparencyGroup::PaintedParts(const mvk::int_rectangle& within,
                                           mvk::transient_vector<mvk::int_rectangle>& parts) const {
  painted_.Parts(within, kPaintedBandRows, parts);
}

// The way to read the planes inside this class: a deferred group's planes hold nothing meaningful
// until Initialise has run over the area.
RasterPainter* SimpleTransparencyGroup::PlanesPainter(const PaintArea& area) {
  Initialise(area.bounds);
  return MakeGroupPlanesPainter();
}

// With initial set, answers what a child starts from: colour alone. Without it, answers the full
// backdrop: the parent's, with this group's own painting laid over it unless the group is a
// knockout one.
RasterPainter* SimpleTransparencyGroup::MakeBackdropPainter(const PaintArea& area,
                                                            const color::ColorSpace& space,
                                                            bool initial) {
  mvk::transient_heap& heap = *heap_;
  if (initial) {
    // Passes the request up, so children of nested knockout groups start from the nearest ancestor
    // that does not knock out.
    if (knockout_) return parent_->MakeBackdropPainter(area, space, true);
    // The colour the group holds, with no alpha or shape of its own.
    Initialise(area.bounds);
    const PlaneView* colourOnly[3] = {&zero_, &zero_, views_[2]};
    RasterPainter* p = MakeFastPixelBufferRasterPainter(heap, *context_, area.bounds, colourOnly);
    return AdaptPainterColorSpace(heap, *context_, *p, area, *space_, space);
  }
  // The isolated flag goes in as the initial flag: an isolated group gets its parent's starting
  // colour without alpha, any other the accumulated backdrop.
  RasterPainter* a = parent_->MakeBackdropPainter(area, space, isolated_);
  // What earlier elements of a knockout group left is never under the next.
  if (knockout_) return a;
  RasterPainter* b =
      AdaptPainterColorSpace(heap, *context_, *PlanesPainter(area), area, *space_, space);
  // Both inputs are already in the requested space, so the line takes its component count from
  // that space, not from the group's own.
  return MakeNonisolatedBackdropOperationRasterPainter(
      heap, *context_, area, Scratch(GroupLineLayout(space.ComponentCount(), 0, layout_), area), *a, *b);
}

// The area may reach past the bounds: inside them the planes are used, outside the parent's
// content. For an area wholly outside, the inner part is empty and no plane is filled.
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

// The child shares this heap and has this group as its parent, so its bounds must lie within this
// group's or the constructor throws.
TransparencyGroup* SimpleTransparencyGroup::MakeChildGroup(const PaintArea& bounds,
                                                           const PlaneView* const views[3],
                                                           color::ColorSpaceRef space,
                                                           const RasterLayout& layout,
                                                           bool isolated, bool knockout) {
  return MakeSimpleTransparencyGroup(*heap_, *context_, bounds, views, std::move(space), layout,
                                     *this, isolated, knockout);
}

// Like MakeChildGroup, but the final true defers the filling of the planes, which saves work when
// little of a large child gets painted.
SimpleTransparencyGroup* SimpleTransparencyGroup::MakeDeferredChildGroup(
    const PaintArea& bounds, const PlaneView* const views[3], color::ColorSpaceRef space,
    const RasterLayout& layout, bool isolated, bool knockout) {
  return MakeSimpleTransparencyGroup(*heap_, *context_, bounds, views, std::move(space), layout,
                                     *this, isolated, knockout, true);
}

// Takes backdrop a out of b and leaves the group's own colour. The initial flag picks which
// backdrop is taken out; line sets the layout of the result.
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

// What blending uses as the colour beneath. A group that is not isolated has the accumulated
// backdrop taken out, an isolated one the initial backdrop; shape is left out of the line.
RasterPainter* SimpleTransparencyGroup::MakeResultWithoutBackdropPainter(const PaintArea& area) {
  return RemoveBackdrop(area, isolated_, GroupLineLayout(space_->ComponentCount(), 0, layout_));
}

// Takes out the initial backdrop whether or not the group is isolated, and keeps the group's full
// layout, with shape if it has one.
RasterPainter* SimpleTransparencyGroup::MakeResultWithoutInitialBackdropPainter(
    const PaintArea& area) {
  return RemoveBackdrop(area, true, layout_);
}

// The mark releases the painters and scratch rows on return; the pixels and the row extents stay.
void SimpleTransparencyGroup::CompositeGroup(PaintArea area, ScanlineRegion* region,
                                             RasterPainter* coverage, RasterPainter* mask,
                                             TransparencyGroup& child, const Blender* blender) {
  mvk::transient_heap::mark mark(*heap_);
  CompositeGroupPart(area, region, coverage, mask, child, blender);
}

void SimpleTransparencyGroup::CompositeGroupParts(
    const mvk::transient_vector<mvk::int_rectangle>& parts, ScanlineRegion* region,
    RasterPainter* coverage, RasterPainter* mask, TransparencyGroup& child,
    const Blender* blender) {
  // One mark for all: a painter walked through every part (a clip's
  // coverage) grows its row state on the heap as it goes.
  mvk::transient_heap::mark mark(*heap_);
  // Makes BlitIntoGroup keep the heap between parts. Memory therefore grows with the number of
  // parts until the mark above is released.
  const PartsScope scope(compositing_parts_);
  for (const mvk::int_rectangle& part : parts)
    CompositeGroupPart({part, part.x0, part.x1}, region, coverage, mask, child, blender);
}

void SimpleTransparencyGroup::CompositeElement(PaintArea area, ScanlineRegion* region,
                                               RasterPainter* coverage, RasterPainter* alpha,
                                               RasterPainter& element, const Blender* blender) {
  mvk::transient_heap::mark mark(*heap_);
  CompositeElementPart(area, region, coverage, alpha, element, blender);
}

void SimpleTransparencyGroup::CompositeElementParts(
    const mvk::transient_vector<mvk::int_rectangle>& parts, ScanlineRegion* region,
    RasterPainter* coverage, RasterPainter* alpha, RasterPainter& element,
    const Blender* blender) {
  mvk::transient_heap::mark mark(*heap_);
  const PartsScope scope(compositing_parts_);
  for (const mvk::int_rectangle& part : parts)
    CompositeElementPart({part, part.x0, part.x1}, region, coverage, alpha, element, blender);
}

void SimpleTransparencyGroup::CompositeGroupPart(PaintArea area, ScanlineRegion* region,
                                                 RasterPainter* coverage, RasterPainter* mask,
                                                 TransparencyGroup& child,
                                                 const Blender* blender) {
  // Outside its bounds the child is transparent: nothing there changes
  // (its content painter would give this group's own content there, which
  // the group-result composite would unite with itself).
  area = AreaWithin(AreaWithin(area, bounds_.bounds), child.bounds().bounds);
  if (mvk::rectangle::is_empty(area.bounds)) return;
  // Records the whole cut area before coverage or mask are looked at, so the painted extent is an
  // upper limit on what really changed.
  painted_.Add(area.bounds);
  mvk::transient_heap& heap = *heap_;
  RasterPainter* p = child.MakeContentPainter(area, *space_);
  RasterPainter* q = PlanesPainter(area);
  // A child of this group began with this group's colour in its planes, so in the same space and
  // without a blender its content can be composited as it is. A blender needs the child's colour
  // alone, and a change of space also takes the longer way.
  if (layout_.colourPresent && (blender || !SameColorSpace(*child.colorSpace(), *space_))) {
    // The child's own colour, blended, its backdrop put back.
    RasterPainter* initial = MakeBackdropPainter(area, *space_, true);
    // The knockout step needs a shape even where the group stores none: kind 0 becomes 2 in a
    // knockout group and stays 0 in another, while a kind other than 0 is kept.
    const std::uint32_t shapeKind = layout_.shapeKind == 0 && knockout_ ? 2 : layout_.shapeKind;
    const RasterLayout line = MakeRasterLayout(space_->ComponentCount(), shapeKind,
                                               layout_.alphaKind ? layout_.alphaKind : 3, true,
                                               false, false);
    RasterPainter* r = MakeRemoveBackdropOperationRasterPainter(heap, *context_, area,
                                                                Scratch(line, area), *initial, *p);
    // The blend sees both sides without their backdrops: this group's result so far, or its
    // initial backdrop in a knockout group, and the child's colour.
    if (blender)
      r = blender->MakeBlendRasterPainter(heap, area, *space_, Scratch(line, area),
                                          *MakeResultWithoutBackdropPainter(area), *r);
    // Replaces p, so the composite below receives content with its backdrop in place whichever way
    // was taken.
    p = MakeRestoreBackdropOperationRasterPainter(heap, *context_, area, Scratch(line, area),
                                                  *initial, *r);
  }
  CompositeGroupResult(area, region, coverage, mask, *q, *p);
}

// Simpler than the group case: an element carries no backdrop of its own, so nothing is taken out
// of it or put back.
void SimpleTransparencyGroup::CompositeElementPart(PaintArea area, ScanlineRegion* region,
                                                   RasterPainter* coverage, RasterPainter* alpha,
                                                   RasterPainter& element,
                                                   const Blender* blender) {
  area = AreaWithin(area, bounds_.bounds);
  if (mvk::rectangle::is_empty(area.bounds)) return;
  painted_.Add(area.bounds);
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
  // Has to be computed before the call below, which moves space away.
  const RasterLayout layout = GroupRasterLayout(space->ComponentCount(), shape);
  const Raster* raster = MakeRaster(heap, context, heap, bounds.bounds, layout);
  return MakeSimpleTransparencyGroup(heap, context, bounds, raster->painterViews(),
                                     std::move(space), layout, parent, isolated, knockout);
}

// Builds the chain for one element. The groupPainter must read the group's own planes, because the
// clip step writes into its first triple. An opaque element with no alpha, knockout or coverage
// gets no extra step and is blitted directly.
void CompositeElementIntoGroup(TransparencyGroup& group, PaintArea area, ScanlineRegion* region,
                               RasterPainter* coverage, RasterPainter* alpha,
                               RasterPainter& groupPainter, RasterPainter& element) {
  MorvaneContext& context = group.context();
  mvk::transient_heap& heap = group.heap();
  const RasterLayout& layout = group.layout();
  // As with child groups, an element of a knockout group is composited with the initial backdrop
  // instead of its siblings' paint.
  RasterPainter* backdrop =
      group.knockout() ? group.parent().MakeBackdropPainter(area, *group.colorSpace(), true)
                       : &groupPainter;
  RasterPainter* e = &element;
  // An element whose alpha is one hides the backdrop completely, so compositing it would change
  // nothing.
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
  BlitIntoGroup(group, area.bounds, region, *e);
}

}  // namespace morvane::imaging_model
