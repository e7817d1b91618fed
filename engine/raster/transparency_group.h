// Transparency groups and backdrops. A backdrop hands out painters of what
// lies behind a group; a group owns a raster that elements are composited
// into, over the backdrop it was made on, and is itself the backdrop of the
// groups nested in it. Painters are combined lazily through one-row line
// buffers: no intermediate image is made for backdrops or results.
//
// A group's raster always holds the colour of its content over the colour
// it started from (its parent's colour, alpha and shape zero), and its own
// alpha and shape. So Normal compositing into it needs no backdrop
// arithmetic; a group's result without its backdrop (for blending, or for
// another colour space) removes that colour again (RemoveBackdrop) and
// restores it afterwards. Isolated groups blend against their own content
// only (their parent's initial backdrop, alpha zero); knockout groups
// composite every element over their initial backdrop instead of what the
// earlier elements left.
//
// Everything here lives on the transient heap the group was made on, which
// must be the calling thread's (colour converters are made there too). A
// nested group keeps a plain pointer to its parent, older on the same heap.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/blender.h"
#include "engine/raster/color_space.h"
#include "engine/raster/raster.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/scanline_region.h"

namespace morvane::imaging_model {

class TransparencyBackdrop {
 public:
  TransparencyBackdrop(MorvaneContext& context, mvk::transient_heap& heap,
                       color::ColorSpaceRef space);
  virtual ~TransparencyBackdrop() = default;
  TransparencyBackdrop(const TransparencyBackdrop&) = delete;
  TransparencyBackdrop& operator=(const TransparencyBackdrop&) = delete;

  virtual bool IsAccelerated() const { return false; }
  // What lies behind a group over the area, in the space: with initial, the
  // backdrop a group nested here starts from; else the backdrop its
  // elements are composited onto.
  virtual RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                             bool initial) = 0;
  // The content over the area, in the space.
  virtual RasterPainter* MakeContentPainter(const PaintArea& area,
                                            const color::ColorSpace& space) = 0;

  const color::ColorSpaceRef& colorSpace() const { return space_; }
  MorvaneContext& context() const { return *context_; }
  mvk::transient_heap& heap() const { return *heap_; }

 protected:
  MorvaneContext* context_;
  mvk::transient_heap* heap_;
  color::ColorSpaceRef space_;
};

// The backdrop of isolated content: shape, alpha and colour all zero.
class IsolatedBackdrop final : public TransparencyBackdrop {
 public:
  IsolatedBackdrop(MorvaneContext& context, mvk::transient_heap& heap, color::ColorSpaceRef space);
  static IsolatedBackdrop* Create(mvk::transient_heap& heap, MorvaneContext& context,
                                  color::ColorSpaceRef space);

  RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                     bool initial) override;
  RasterPainter* MakeContentPainter(const PaintArea& area, const color::ColorSpace& space) override;

 private:
  PlaneView zero_;
  const PlaneView* zeros_[3];
};

// Per-row column extents over a rectangle's rows: each row keeps one span,
// the hull of the columns added on it. A group keeps what it initialised
// and what it painted so: a diagonal run of glyphs touches a band of each
// row, where its bounding rectangle is most of the page.
class RowExtents {
 public:
  RowExtents() = default;
  RowExtents(mvk::transient_heap& heap, const mvk::int_rectangle& bounds);

  // Takes the area (cut to the bounds) into the rows. First hands missing
  // rectangles covering what that adds to the rows (rows adding the same
  // columns joined, top to bottom); a row is taken in only once they have
  // returned, so a call that throws leaves its rows as they were.
  template <class F>
  void Add(const mvk::int_rectangle& area, F&& missing);
  void Add(const mvk::int_rectangle& area) {
    Add(area, [](const mvk::int_rectangle&) {});
  }
  // Whether every row of the area holds the area's columns.
  bool Contains(const mvk::int_rectangle& area) const;
  // The hull of every row's span.
  const mvk::int_rectangle& hull() const { return hull_; }
  // Rectangles covering the spans within the area, top to bottom, disjoint:
  // bands of at most band rows, each the hull of its rows' spans, joined
  // where one band goes on at the columns of the one above.
  void Parts(const mvk::int_rectangle& within, std::int32_t band,
             mvk::transient_vector<mvk::int_rectangle>& parts) const;

 private:
  std::int32_t* Row(std::int32_t y) const { return spans_ + 2 * std::int64_t{y - bounds_.y0}; }

  mvk::int_rectangle bounds_{};
  mvk::int_rectangle hull_{};
  // Two columns a row, x0 >= x1 for an empty row.
  std::int32_t* spans_ = nullptr;
  // Every row holds the bounds' columns.
  bool complete_ = false;
};

template <class F>
void RowExtents::Add(const mvk::int_rectangle& area, F&& missing) {
  const mvk::int_rectangle a = mvk::rectangle::intersect(area, bounds_);
  if (complete_ || mvk::rectangle::is_empty(a)) return;
  // The columns a row lacks: left and right of its span within the hull.
  struct Lack {
    std::int32_t l0, l1, r0, r1;
    bool operator==(const Lack&) const = default;
  };
  const auto lackOf = [&](std::int32_t y) -> Lack {
    const std::int32_t* s = Row(y);
    if (s[0] >= s[1]) return {a.x0, a.x1, 0, 0};
    Lack lack{a.x0, s[0], s[1], a.x1};
    if (lack.l0 >= lack.l1) lack.l0 = lack.l1 = 0;
    if (lack.r0 >= lack.r1) lack.r0 = lack.r1 = 0;
    return lack;
  };
  for (std::int32_t y = a.y0; y < a.y1;) {
    const Lack lack = lackOf(y);
    std::int32_t end = y + 1;
    while (end < a.y1 && lackOf(end) == lack) ++end;
    if (lack.l0 < lack.l1) missing(mvk::int_rectangle{lack.l0, y, lack.l1, end});
    if (lack.r0 < lack.r1) missing(mvk::int_rectangle{lack.r0, y, lack.r1, end});
    for (; y < end; ++y) {
      std::int32_t* s = Row(y);
      if (s[0] >= s[1]) {
        s[0] = a.x0;
        s[1] = a.x1;
      } else {
        s[0] = std::min(s[0], a.x0);
        s[1] = std::max(s[1], a.x1);
      }
    }
  }
  hull_ = mvk::rectangle::unite(hull_, a);
  complete_ = a == bounds_;
}

class TransparencyGroup : public TransparencyBackdrop {
 public:
  // views: the group raster's planes as Raster::painterViews hands them.
  TransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap, const PaintArea& bounds,
                    const PlaneView* const views[3], color::ColorSpaceRef space,
                    const RasterLayout& layout, TransparencyBackdrop& parent, bool isolated,
                    bool knockout);

  // A group nested in this one, on this group's heap.
  virtual TransparencyGroup* MakeChildGroup(const PaintArea& bounds,
                                            const PlaneView* const views[3],
                                            color::ColorSpaceRef space, const RasterLayout& layout,
                                            bool isolated, bool knockout) = 0;
  // The group's result over the area with its backdrop removed (what an
  // element in it blends against), or with its initial backdrop removed.
  virtual RasterPainter* MakeResultWithoutBackdropPainter(const PaintArea& area) = 0;
  virtual RasterPainter* MakeResultWithoutInitialBackdropPainter(const PaintArea& area) = 0;
  // Composites a nested group's result into this group over the area (cut
  // to both groups' bounds), through the region (none: everywhere), the
  // coverage (none: full) and the mask (none: opaque), blended by the
  // blender (none: Normal).
  virtual void CompositeGroup(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                              RasterPainter* mask, TransparencyGroup& child,
                              const Blender* blender) = 0;
  // Composites one element: its paint, shape (coverage) and opacity (alpha,
  // the constant alpha with the soft mask).
  virtual void CompositeElement(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                                RasterPainter* alpha, RasterPainter& element,
                                const Blender* blender) = 0;
  // CompositeGroup and CompositeElement over each of the rectangles in turn
  // (top to bottom, disjoint): the painters are walked down through all of
  // them, and what they make as they go lives until the last.
  virtual void CompositeGroupParts(const mvk::transient_vector<mvk::int_rectangle>& parts,
                                   ScanlineRegion* region, RasterPainter* coverage,
                                   RasterPainter* mask, TransparencyGroup& child,
                                   const Blender* blender);
  virtual void CompositeElementParts(const mvk::transient_vector<mvk::int_rectangle>& parts,
                                     ScanlineRegion* region, RasterPainter* coverage,
                                     RasterPainter* alpha, RasterPainter& element,
                                     const Blender* blender);

  // The last steps of CompositeGroup: the result (its colour containing
  // the backdrop) over the group content by the ETG composite, the mask,
  // knockout, the clip by the coverage, written into the group's planes.
  void CompositeGroupResult(const PaintArea& area, ScanlineRegion* region, RasterPainter* coverage,
                            RasterPainter* mask, RasterPainter& group, RasterPainter& result);

  bool isolated() const { return isolated_; }
  bool knockout() const { return knockout_; }
  // The group's colour space stands for an ICC-based space drawn through
  // its alternate: whoever makes the group says so, and painters report
  // colour converted into it.
  bool icc_based_space() const { return icc_based_space_; }
  void set_icc_based_space(bool icc_based) { icc_based_space_ = icc_based; }
  const PaintArea& bounds() const { return bounds_; }
  // Where CompositeElement and CompositeGroup have painted into the group
  // so far (or more); elsewhere it holds what it was made with. A group
  // that keeps no such account answers its bounds.
  virtual mvk::int_rectangle painted() const { return bounds_.bounds; }
  // Rectangles covering what was painted within the area (or more), top to
  // bottom, disjoint, added to parts: several for a group painted along a
  // diagonal. By default the painted rectangle.
  virtual void PaintedParts(const mvk::int_rectangle& within,
                            mvk::transient_vector<mvk::int_rectangle>& parts) const;
  const RasterLayout& layout() const { return layout_; }
  const PlaneView* const* views() const { return views_; }
  TransparencyBackdrop& parent() const { return *parent_; }

  // Within CompositeGroupParts or CompositeElementParts: the blits keep
  // what the painters make on the heap to the end of the last part.
  bool compositing_parts() const { return compositing_parts_; }
  // A painter that reads the group's planes in place.
  RasterPainter* MakeGroupPlanesPainter();
  // A one-row scratch raster of the layout over the area.
  WalkerTriple Scratch(const RasterLayout& layout, const PaintArea& area);

 protected:
  bool isolated_;
  bool knockout_;
  bool icc_based_space_ = false;
  PaintArea bounds_;
  RasterLayout layout_;
  const PlaneView* views_[3];
  TransparencyBackdrop* parent_;
  bool compositing_parts_ = false;
};

// The CPU group.
class SimpleTransparencyGroup final : public TransparencyGroup {
 public:
  // Initialises the raster from the parent's initial backdrop over the
  // bounds; deferred, only where the group first reads or paints its
  // planes, each part once (a page-sized group that paints one word copies
  // the word's area, a diagonal line of glyphs a band of each row), so its
  // planes are read through the group alone. A
  // nested group's bounds must lie inside its parent group's
  // (std::invalid_argument), whose planes it reads.
  SimpleTransparencyGroup(MorvaneContext& context, mvk::transient_heap& heap,
                          const PaintArea& bounds, const PlaneView* const views[3],
                          color::ColorSpaceRef space, const RasterLayout& layout,
                          TransparencyBackdrop& parent, bool isolated, bool knockout,
                          bool deferred = false);

  RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                     bool initial) override;
  RasterPainter* MakeContentPainter(const PaintArea& area, const color::ColorSpace& space) override;
  TransparencyGroup* MakeChildGroup(const PaintArea& bounds, const PlaneView* const views[3],
                                    color::ColorSpaceRef space, const RasterLayout& layout,
                                    bool isolated, bool knockout) override;
  // A nested group initialised deferred (above): for groups that are only
  // painted and composited back into this one, never read from outside.
  SimpleTransparencyGroup* MakeDeferredChildGroup(const PaintArea& bounds,
                                                  const PlaneView* const views[3],
                                                  color::ColorSpaceRef space,
                                                  const RasterLayout& layout, bool isolated,
                                                  bool knockout);
  RasterPainter* MakeResultWithoutBackdropPainter(const PaintArea& area) override;
  RasterPainter* MakeResultWithoutInitialBackdropPainter(const PaintArea& area) override;
  // The hull of what was painted, and bands of rows of it.
  mvk::int_rectangle painted() const override { return painted_.hull(); }
  void PaintedParts(const mvk::int_rectangle& within,
                    mvk::transient_vector<mvk::int_rectangle>& parts) const override;
  void CompositeGroup(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                      RasterPainter* mask, TransparencyGroup& child,
                      const Blender* blender) override;
  void CompositeElement(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                        RasterPainter* alpha, RasterPainter& element,
                        const Blender* blender) override;
  void CompositeGroupParts(const mvk::transient_vector<mvk::int_rectangle>& parts,
                           ScanlineRegion* region, RasterPainter* coverage, RasterPainter* mask,
                           TransparencyGroup& child, const Blender* blender) override;
  void CompositeElementParts(const mvk::transient_vector<mvk::int_rectangle>& parts,
                             ScanlineRegion* region, RasterPainter* coverage,
                             RasterPainter* alpha, RasterPainter& element,
                             const Blender* blender) override;

 private:
  // CompositeGroup and CompositeElement under the caller's heap mark.
  void CompositeGroupPart(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                          RasterPainter* mask, TransparencyGroup& child, const Blender* blender);
  void CompositeElementPart(PaintArea area, ScanlineRegion* region, RasterPainter* coverage,
                            RasterPainter* alpha, RasterPainter& element,
                            const Blender* blender);
  RasterPainter* RemoveBackdrop(const PaintArea& area, bool initial, const RasterLayout& line);
  // Initialises the raster over the area (cut to the bounds) where it is not
  // yet: each row's initialised columns stay one span, grown to hold the
  // area's.
  void Initialise(const mvk::int_rectangle& area);
  // MakeGroupPlanesPainter once the raster is initialised over the area.
  RasterPainter* PlanesPainter(const PaintArea& area);
  PlaneView zero_;
  RowExtents initialised_;
  RowExtents painted_;
};

// The rows of a band of what a group painted, for PaintedParts: short
// enough that a diagonal's bands hold little it did not paint, long enough
// that compositing them back costs no more than one composite.
inline constexpr std::int32_t kPaintedBandRows = 16;

SimpleTransparencyGroup* MakeSimpleTransparencyGroup(mvk::transient_heap& heap,
                                                     MorvaneContext& context,
                                                     const PaintArea& bounds,
                                                     const PlaneView* const views[3],
                                                     color::ColorSpaceRef space,
                                                     const RasterLayout& layout,
                                                     TransparencyBackdrop& parent, bool isolated,
                                                     bool knockout, bool deferred = false);

// The raster layout of a group of n colour components: one alpha byte, the
// colour, and a shape byte when asked (a knockout group and the groups in
// one keep their shape).
RasterLayout GroupRasterLayout(std::uint64_t n, bool shape);
// A group over a raster of its own on heap, of that layout for its space.
SimpleTransparencyGroup* MakeGroupWithRaster(mvk::transient_heap& heap, MorvaneContext& context,
                                             const PaintArea& bounds, color::ColorSpaceRef space,
                                             TransparencyBackdrop& parent, bool isolated,
                                             bool knockout, bool shape);

// The element steps: over the backdrop (the group painter, or the initial
// backdrop in a knockout group) the Normal composite (skipped for an opaque
// element), the opacity (skipped when opaque), the knockout composite, the
// clip by the coverage into the group's planes, and the blit through the
// region. groupPainter reads the group's planes.
void CompositeElementIntoGroup(TransparencyGroup& group, PaintArea area, ScanlineRegion* region,
                               RasterPainter* coverage, RasterPainter* alpha,
                               RasterPainter& groupPainter, RasterPainter& element);

}  // namespace morvane::imaging_model
