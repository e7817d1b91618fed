/*
 * Places page content in reflow coordinates, region by region. The Create functions add a region
 * to the layout together with a builder that refers to it; AddRun and PlaceFigureRegion then
 * derive its transform and runs from page and target points, adding line records when paging.
 * Shift works on displacements before Finish passes them through the run matrix, and Resolve comes
 * last because it copies other regions' runs as they stand. LinkRegions sets the links that
 * ChainEnd follows; AddRun reads them while making a first run, so a later link does not redirect
 * that run.
 */
#include "engine/textextract/reflow/reflow_region.h"

#include <stdexcept>
#include <unordered_set>

#include "engine/foundation/base/geometry.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"

namespace morvane::pdf::textextract {

bool ContainsContentPoint(const LeafContent& leaf, const ContentPoint& position) {
  for (const ContentPoint& start : leaf.lineStarts)
    if (start == position) return true;
  return false;
}

}  // namespace morvane::pdf::textextract

namespace morvane::pdf::reflow {

namespace reflow_region_detail {

Matrix Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

Matrix Then(const Matrix& first, const Matrix& second) { return ConcatMatrices(first, second); }

}  // namespace reflow_region_detail

namespace rrd = reflow_region_detail;

// The set holds the regions walked so far, and a failed insert stops the walk before it re-enters
// one. With a to b to c to a, starting at a gives c and starting at b gives a; a region linked to
// itself gives itself.
const ReflowRegion& ChainEnd(const ReflowRegion& region) {
  const ReflowRegion* at = &region;
  if (!at->linkedTo) return *at;
  std::unordered_set<const ReflowRegion*> passed{at};
  while (at->linkedTo && passed.insert(at->linkedTo).second) at = at->linkedTo;
  return *at;
}

ReflowLayout::ReflowLayout(const ReflowLayoutKey& k) : key(k) {
  static constexpr std::int32_t kInverse[4] = {0, 3, 2, 1};
  // A negative rotation has a negative remainder, so 4 is added to keep the index within 0 to 3:
  // -1 becomes 3, whose inverse is 1.
  pageRotationInverse = kInverse[((key.pageRotation % 4) + 4) % 4];
}

ReflowLayout::~ReflowLayout() = default;

ReflowRegion& CreateRegion(ReflowLayout& layout, const ContentPoint& position) {
  // Appending to a deque leaves existing elements in place. The pointers in regions, the builders'
  // references and the runs' transform pointers all depend on that.
  ReflowRegion& region = layout.regionStorage.emplace_back();
  region.start = region.end = position;
  region.runs.reserve(10);
  layout.regions.push_back(&region);
  return region;
}

namespace reflow_detail {

// The transform and the link stay as they were; a text region gets a new transform once AddRun
// sees its start position again.
void CRRLBuilder::ResetRegion() {
  ReflowRegion& region = Region();
  region.end = region.start;
  region.runs.clear();
}

void FlowTextCRRLBuilder::Shift(double dy, std::uint64_t fromRun, std::uint64_t toRun) {
  if (toRun == 0) toRun = region.runs.size();
  if (toRun > region.runs.size()) toRun = region.runs.size();
  if (dy == 0 || fromRun >= toRun) return;
  for (std::uint64_t i = fromRun; i < toRun; ++i)
    if (!(i < parkedRuns.size() && parkedRuns[i])) region.runs[i].offsetY += dy;
}

void FlowTextCRRLBuilder::Finish() {
  if (!hasRunMatrix) return;
  for (ReflowRun& run : region.runs) {
    // The matrix's translation is applied as well as its linear part, and the result replaces the
    // displacement, so a second call would transform it again.
    const Point p = TransformPoint(runMatrix, {run.offsetX, run.offsetY});
    run.offsetX = p.x;
    run.offsetY = p.y;
  }
}

void FigureCRRLBuilder::Shift(double dy, std::uint64_t, std::uint64_t) {
  if (dy != 0 && !parked) region.transform.f += dy;
}

// Every other region starting in the target's entry adds its runs, while the transform is
// overwritten each time, so the last match in region order decides it. Copied runs still point at
// the transforms their sources used. With no match the region keeps its own transform and gains no
// runs.
void IndirectCRRLBuilder::Resolve() {
  for (ReflowRegion* source : layout.regions) {
    if (source == &region || source->start.entry != target.entry) continue;
    region.transform = ChainEnd(*source).transform;
    region.runs.insert(region.runs.end(), source->runs.begin(), source->runs.end());
  }
  resolved = true;
}

FlowTextCRRLBuilder& CreateFlowTextRegion(ReflowLayout& layout, const ContentPoint& position) {
  ReflowRegion& region = CreateRegion(layout, position);
  // The index is taken before the push, so it equals the builder's position in layout.builders,
  // which line records use to name it.
  auto builder = std::make_unique<FlowTextCRRLBuilder>(region, layout.builders.size(), layout);
  FlowTextCRRLBuilder& made = *builder;
  layout.builders.push_back(std::move(builder));
  return made;
}

FigureCRRLBuilder& CreateFigureRegion(ReflowLayout& layout, const ContentPoint& position) {
  const std::int64_t turns =
      static_cast<std::int64_t>(layout.pageRotationInverse) + layout.key.viewRotation;
  // The sum is 64-bit, and the double modulo lifts negative turns into range: -1 turn gives -90,
  // then 270.
  const std::int64_t degrees = ((turns * 90) % 360 + 360) % 360;
  Matrix rotation;
  switch (degrees) {
    case 0: rotation = {1, 0, 0, 1, 0, 0}; break;
    case 90: rotation = {0, 1, -1, 0, 0, 0}; break;
    case 180: rotation = {-1, 0, 0, -1, 0, 0}; break;
    case 270: rotation = {0, -1, 1, 0, 0, 0}; break;
    default: throw std::domain_error("bad orthogonal_rotation");
  }
  ReflowRegion& region = CreateRegion(layout, position);
  auto builder =
      std::make_unique<FigureCRRLBuilder>(region, layout.builders.size(), rotation, layout);
  FigureCRRLBuilder& made = *builder;
  layout.builders.push_back(std::move(builder));
  return made;
}

IndirectCRRLBuilder& CreateIndirectRegion(ReflowLayout& layout, const ContentPoint& position,
                                          const ContentPoint& target) {
  ReflowRegion& region = CreateRegion(layout, position);
  auto builder = std::make_unique<IndirectCRRLBuilder>(region, target, layout);
  IndirectCRRLBuilder& made = *builder;
  layout.builders.push_back(std::move(builder));
  return made;
}

CRRLBuilder* FindRegionBuilder(ReflowLayout& layout, const ContentPoint& position) {
  for (const auto& builder : layout.builders) {
    if (builder->Region().start == position) {
      builder->ResetRegion();
      return builder.get();
    }
  }
  return nullptr;
}

namespace {

void RecordLine(ReflowLayout& layout, std::uint64_t index, const ReflowRegion& region,
                double top, double height) {
  layout.lastLineRecord = static_cast<std::int64_t>(layout.lineRecords.size());
  layout.lineRecords.push_back(
      {index, region.runs.empty() ? 0 : region.runs.size() - 1, top, height, 0});
}

// The parked flag of the run just appended (flags past the runs, left by
// a reset region, go).
void MarkLastRun(FlowTextCRRLBuilder& builder, double targetX, double targetY) {
  builder.parkedRuns.resize(builder.region.runs.size());
  builder.parkedRuns.back() = targetX == kParkedAt && targetY == kParkedAt;
}

}  // namespace

void AddRun(FlowTextCRRLBuilder& builder, const ContentPoint& position, bool startsRun, double x,
            double y, double targetX, double targetY) {
  ReflowRegion& region = builder.region;
  if (position == region.start) {
    const Point p = TransformPoint(builder.unrotation, {x, y});
    // Turns the page, moves the turned glyph to the origin, then moves it to the target, so the
    // region's first glyph needs no displacement.
    region.transform = rrd::Then(rrd::Then(builder.unrotation, rrd::Translation(-p.x, -p.y)),
                                 rrd::Translation(targetX, targetY));
    // The run keeps a pointer, not a copy, so later changes to the chain end's transform still
    // reach it.
    region.runs.push_back({&ChainEnd(region).transform, 0, 0, 1});
    MarkLastRun(builder, targetX, targetY);
    return;
  }
  region.end = position;
  // In a linked region a glyph joins the last run even when it starts one, and its target is
  // ignored. With no run yet, a run is made even if startsRun is false.
  if (!region.runs.empty() && (region.linkedTo || !startsRun)) {
    ++region.runs.back().glyphCount;
    return;
  }
  // The displacement is the target minus the point where the region's transform alone puts the
  // glyph.
  const Point q = TransformPoint(region.transform, {x, y});
  region.runs.push_back({&region.transform, targetX - q.x, targetY - q.y, 1});
  MarkLastRun(builder, targetX, targetY);
}

void AddFlowedGlyph(FlowTextCRRLBuilder& builder, const ContentPoint& position, bool startsRun,
                    bool startsLine, double x, double y, double targetX, double targetY,
                    double ascent, double descent) {
  AddRun(builder, position, startsRun, x, y, targetX, targetY);
  // AddRun has to come first: the record names the region's last run, which must already hold this
  // glyph.
  if (builder.paging && startsLine)
    RecordLine(builder.layout, builder.index, builder.region, targetY + ascent, ascent + descent);
}

void PlaceFigureRegion(FigureCRRLBuilder& builder, double cornerX, double cornerY,
                       double boxHeight, double positionX, double positionY, bool recordLine,
                       double scale) {
  const Point corner = TransformPoint(builder.rotation, {cornerX, cornerY});
  // Scaling happens while the corner sits at the origin, so the corner lands exactly on the given
  // position at any scale.
  builder.region.transform =
      rrd::Then(rrd::Then(rrd::Then(builder.rotation, rrd::Translation(-corner.x, -corner.y)),
                          Matrix{scale, 0, 0, scale, 0, 0}),
                rrd::Translation(positionX, positionY));
  if (builder.paging && recordLine)
    RecordLine(builder.layout, builder.index, builder.region, positionY + boxHeight * scale,
               boxHeight * scale);
}

}  // namespace reflow_detail

void LinkRegions(ReflowLayout& layout, const textextract::PageStructure& structure) {
  using Order = textextract::ContentPointLessThan_StructureOrder<textextract::PageStructure>;
  const textextract::StructureNode* root = structure.ActiveRoot();
  if (!root) return;
  for (ReflowRegion* region : layout.regions) {
    const textextract::StructureNode* leaf = Order::FindLeaf(root, region->start);
    if (!leaf || !leaf->parent || !leaf->parent->layout) continue;
    const ContentPoint* container = leaf->parent->layout->containerStart;
    if (!container) continue;
    // The first match in region order wins. Only the region itself is excluded, so two regions can
    // link to each other, which ChainEnd tolerates.
    for (ReflowRegion* other : layout.regions) {
      if (other != region && content::ContentPointInRange(*container, {other->start, other->end})) {
        region->linkedTo = other;
        break;
      }
    }
  }
}

}  // namespace morvane::pdf::reflow
