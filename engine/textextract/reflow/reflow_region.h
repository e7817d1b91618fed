// Reflow regions: the reflowed page never copies text. Its content is cut
// into regions, each a range of content positions that moves as one kind
// of thing (flowing text, a figure, or content that repeats the layout of
// another region), and each region records how its glyphs and graphics are
// moved: one transform for the region, and runs of glyphs sharing one
// displacement. The run-list builders fill a region during the build and
// go with it; regions outlive it.
//
// A region's placement is the transform of the last region of its
// linkedTo chain; the chain stops at a region already passed, so that a
// cycle ends it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/matrix.h"
#include "engine/render/annotation_drawing.h"

namespace morvane::pdf::textextract {
class PageStructure;
struct LeafContent;

// Whether position is one of the leaf's source-line starts.
bool ContainsContentPoint(const LeafContent& leaf, const ContentPoint& position);
}  // namespace morvane::pdf::textextract

namespace morvane::pdf::reflow {

using textextract::ContentPoint;

// Where content that takes no part in the flow goes (both coordinates):
// above the reflowed column, whose flow starts at y = 0 and runs down.
inline constexpr double kParkedAt = 1000;

struct ReflowRun {
  // The transform the displacement is relative to.
  const Matrix* transform = nullptr;
  double offsetX = 0;
  double offsetY = 0;
  std::uint64_t glyphCount = 0;
};

struct ReflowRegion {
  ContentPoint start;
  ContentPoint end;
  // Page position of the region's content to reflow coordinates.
  Matrix transform;
  ReflowRegion* linkedTo = nullptr;
  std::vector<ReflowRun> runs;
};

// The last region of the chain from region (itself when unlinked); a
// region met a second time ends the chain before it.
const ReflowRegion& ChainEnd(const ReflowRegion& region);

struct ReflowLayoutKey {
  document::PageID page;
  double width = 0;
  std::int32_t viewRotation = 0;
  std::int32_t pageRotation = 0;
  // 0: one column; positive: pages from the top; negative: from the bottom.
  double pageHeight = 0;
  double firstPageOffset = 0;
};

struct ReflowLineRecord {
  std::uint64_t builderIndex = 0;
  std::uint64_t runIndex = 0;
  double top = 0;
  double height = 0;
  double shift = 0;
};

namespace reflow_detail {
class CRRLBuilder;
}

// The reflow layout of one page for one key: for every content range of
// the page a transform and the displacement runs that move its glyphs and
// figures into one column. It copies no text. Immutable once built (see
// reflow_layout.h), so any number of threads read it without locks.
struct ReflowLayout final : render::ReflowLinkLayout {
  explicit ReflowLayout(const ReflowLayoutKey& key);
  ~ReflowLayout() override;
  ReflowLayout(const ReflowLayout&) = delete;
  ReflowLayout& operator=(const ReflowLayout&) = delete;

  // Per-annotation rectangles in reflow coordinates (nothing adds to them
  // yet): link borders follow them.
  std::size_t link_count() const override { return annotationGeometries.size(); }
  const render::LinkRecord* link(std::size_t i) const override {
    return i < annotationGeometries.size() ? annotationGeometries[i].get() : nullptr;
  }
  // Geometry i; mvk::corrupt_data past the end or for an empty slot.
  const render::LinkRecord& AnnotationGeometry(std::size_t i) const {
    return render::GetLinkRecord(*this, i);
  }

  ReflowLayoutKey key;
  // The regions in creation order (sorted by start after the build); their
  // storage keeps addresses fixed.
  std::vector<ReflowRegion*> regions;
  std::deque<ReflowRegion> regionStorage;
  // The build's: emptied when it ends.
  std::vector<std::unique_ptr<reflow_detail::CRRLBuilder>> builders;
  std::vector<ReflowLineRecord> lineRecords;
  std::vector<std::unique_ptr<render::LinkRecord>> annotationGeometries;
  // What a text leaf paints besides its text (underlines, strike-outs,
  // backgrounds), which no region holds: each moves with the leaf's text
  // region before it (the first after it when none), by that region's
  // placement. Paths that clip are not kept: they would clip the flowed
  // text.
  struct AttachedContent {
    ContentPoint position;
    const ReflowRegion* region = nullptr;
  };
  std::vector<AttachedContent> attached;
  std::int64_t lastLineRecord = -1;
  std::int32_t pageRotationInverse = 0;
  // The depth of the reflowed content (positive).
  double height = 0;
  // height without paging; the first page's body from the top; 0 from the
  // bottom.
  double pageBodyHeight = 0;
  // Paginated: the used height of the last page.
  double lastPageFill = 0;
  // Something flowed leaves ink: a glyph of a run that paints in a colour
  // other than white, a figure, or a repeat of another drawing.
  bool flowedInk = false;
  // The page shows text (a string of a run its marked content does not
  // hide, in a paragraph or in a figure).
  bool hasText = false;
  // The inferred structure gave up on the page (one figure), or the page
  // has no text, or nothing of it flowed, or nothing flowed leaves ink: it
  // is shown unflowed.
  bool tooComplex = false;
};

// A new region at position: start = end = position, identity transform.
ReflowRegion& CreateRegion(ReflowLayout& layout, const ContentPoint& position);

namespace reflow_detail {

class CRRLBuilder {
 public:
  virtual ~CRRLBuilder() = default;
  // Moves runs [fromRun, toRun) down or up by dy (toRun 0: to the last).
  virtual void Shift(double dy, std::uint64_t fromRun, std::uint64_t toRun) = 0;
  virtual void Finish() = 0;
  // Called in reverse creation order, after every Finish.
  virtual void Resolve() = 0;
  virtual ReflowRegion& Region() = 0;
  // end = start, no runs.
  void ResetRegion();
};

class FlowTextCRRLBuilder final : public CRRLBuilder {
 public:
  FlowTextCRRLBuilder(ReflowRegion& region, std::uint64_t index, ReflowLayout& layout)
      : region(region), index(index), paging(layout.key.pageHeight != 0), layout(layout) {}
  void Shift(double dy, std::uint64_t fromRun, std::uint64_t toRun) override;
  // Displacements into the runs' own user space.
  void Finish() override;
  void Resolve() override {}
  ReflowRegion& Region() override { return region; }

  ReflowRegion& region;
  std::uint64_t index;
  Matrix unrotation;
  Matrix runMatrix;
  bool hasRunMatrix = false;
  bool paging;
  ReflowLayout& layout;
  // Per run: its glyphs are parked. Pagination leaves them where they
  // are: moved with the lines, they would land inside the flowed column.
  std::vector<bool> parkedRuns;
};

class FigureCRRLBuilder final : public CRRLBuilder {
 public:
  FigureCRRLBuilder(ReflowRegion& region, std::uint64_t index, const Matrix& rotation,
                    ReflowLayout& layout)
      : region(region), index(index), rotation(rotation), layout(layout),
        paging(layout.key.pageHeight != 0) {}
  // The whole figure moves, whatever the run bounds.
  void Shift(double dy, std::uint64_t, std::uint64_t) override;
  void Finish() override {}
  void Resolve() override {}
  ReflowRegion& Region() override { return region; }

  ReflowRegion& region;
  std::uint64_t index;
  Matrix rotation;
  ReflowLayout& layout;
  bool paging;
  // Hidden (parked): pagination does not move it.
  bool parked = false;
};

class IndirectCRRLBuilder final : public CRRLBuilder {
 public:
  IndirectCRRLBuilder(ReflowRegion& region, const ContentPoint& target, ReflowLayout& layout)
      : region(region), target(target), layout(layout) {}
  void Shift(double, std::uint64_t, std::uint64_t) override {}
  void Finish() override {}
  // Takes the placement and the runs of the regions of the target's entry.
  void Resolve() override;
  ReflowRegion& Region() override { return region; }

  ReflowRegion& region;
  ContentPoint target;
  ReflowLayout& layout;
  bool resolved = false;
};

FlowTextCRRLBuilder& CreateFlowTextRegion(ReflowLayout& layout, const ContentPoint& position);
// std::domain_error "bad orthogonal_rotation" unless the view and page
// rotations make whole quarter turns.
FigureCRRLBuilder& CreateFigureRegion(ReflowLayout& layout, const ContentPoint& position);
IndirectCRRLBuilder& CreateIndirectRegion(ReflowLayout& layout, const ContentPoint& position,
                                          const ContentPoint& target);
// The first builder whose region starts at position, its region reset; or
// null.
CRRLBuilder* FindRegionBuilder(ReflowLayout& layout, const ContentPoint& position);

// The glyph at position, at page point (x, y), is to appear at (targetX,
// targetY).
void AddRun(FlowTextCRRLBuilder& builder, const ContentPoint& position, bool startsRun, double x,
            double y, double targetX, double targetY);
// AddRun, and a line record for a glyph that starts a line while paging.
void AddFlowedGlyph(FlowTextCRRLBuilder& builder, const ContentPoint& position, bool startsRun,
                    bool startsLine, double x, double y, double targetX, double targetY,
                    double ascent, double descent);
// Puts the figure's corner at position, scaled.
void PlaceFigureRegion(FigureCRRLBuilder& builder, double cornerX, double cornerY,
                       double boxHeight, double positionX, double positionY, bool recordLine,
                       double scale);

}  // namespace reflow_detail

// Each region whose leaf's parent carries a container start follows the
// first other region that holds that position.
void LinkRegions(ReflowLayout& layout, const textextract::PageStructure& structure);

}  // namespace morvane::pdf::reflow
