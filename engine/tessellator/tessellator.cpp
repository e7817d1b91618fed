/*
 * Collects the vertices, attributes and triangle indices the fills produce, into an attached sink
 * or else into the context's own block chains. A batch runs in order: attach a sink if there is
 * one, choose the layout, add output, then call finish, which resets the counts, layout and sink
 * for the next batch. Vertex numbers come from the context's own count in both cases, so the fills
 * build indices without knowing where the output goes. Marks let a caller drop a failed attempt's
 * output before trying another route.
 */
#include "engine/tessellator/tessellator.h"

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/gpu_interfaces.h"
#include "engine/tessellator/hairline_stroker.h"
#include "engine/tessellator/seidel_route.h"
#include "engine/tessellator/shapes_route.h"
#include "engine/tessellator/small_polygon_spread.h"

namespace BTESS {

void initTessRequest(sTessRequest& request, gpu::gpuPainterState* clipSource,
                     std::int32_t evenOdd, std::uint32_t options, std::uint32_t mode,
                     std::int32_t kind, std::uint32_t itemFlags) {
  request.evenOdd = evenOdd;
  request.mode = mode;
  request.clipSource = clipSource;
  request.options = options;
  // Reduces bit 4 to 0 or 1: flags 0x30 shift to 3, and the mask leaves 1.
  request.thinLineAttributes = (itemFlags >> 4) & 1;
  request.kind = kind;
  request.itemFlags = itemFlags;
}

}  // namespace BTESS

using BTESS::sPoint;

namespace {
// Positions are appended one record of this size at a time, which is what lets recordAt find
// vertex i by its number alone.
constexpr std::size_t kPositionBytes = 2 * sizeof(double);
}  // namespace

Tessellator& Tessellator::instance() {
  static Tessellator context;
  return context;
}

Tessellator::Tessellator() = default;
// Defined here because the unique_ptr members point to classes the header only forward-declares;
// destroying them needs the full types included above.
Tessellator::~Tessellator() = default;

SeidelTessellator& Tessellator::seidel() {
  if (!seidel_) seidel_ = std::make_unique<SeidelTessellator>(*this);
  return *seidel_;
}

BTESS::CBezierTessellator& Tessellator::bezier() {
  if (!bezier_) bezier_ = std::make_unique<BTESS::CBezierTessellator>();
  return *bezier_;
}

BTESS::sTessOutputMark Tessellator::takeOutputMark() const {
  BTESS::sTessOutputMark mark;
  mark.positions = positions_.save();
  mark.indices = indices_.save();
  mark.attributes = attributes_.save();
  mark.vertexCount = vertexCount_;
  mark.indexCount = indexCount_;
  mark.attributeCount = attributeCount_;
  // The store keeps its own index count, separate from indexCount_. Without a sink the field stays
  // 0, so a mark must be restored with the same sink attached as when it was taken.
  if (sink_) mark.sinkIndexCount = sink_->IndexCount();
  return mark;
}

void Tessellator::restoreOutputMark(const BTESS::sTessOutputMark& mark) {
  positions_.restore(mark.positions);
  indices_.restore(mark.indices);
  attributes_.restore(mark.attributes);
  vertexCount_ = mark.vertexCount;
  indexCount_ = mark.indexCount;
  attributeCount_ = mark.attributeCount;
  if (sink_) sink_->Truncate(mark.vertexCount, mark.sinkIndexCount);
}

void Tessellator::setDefaultAttributePair(bool on, double a, double b) {
  defaultPair_ = on;
  defaultA_ = a;
  defaultB_ = b;
}

void Tessellator::chooseLayout(std::int32_t kind) {
  // The first choice holds until finish: kind 2 followed by kind 0 still leaves layout 6 with two
  // attributes a vertex.
  if (layout_ != kNoLayout) return;
  switch (kind) {
    case BTESS::kThinLineVertices:
      layout_ = 4;
      attributesPerVertex_ = 1;
      break;
    case BTESS::kAntialiasedVertices:
      layout_ = 6;
      attributesPerVertex_ = 2;
      break;
    default:
      layout_ = 0;
      attributesPerVertex_ = 0;
      break;
  }
}

void Tessellator::finish() {
  vertexCount_ = attributeCount_ = indexCount_ = 0;
  positions_.rewind();
  attributes_.rewind();
  indices_.rewind();
  attributesPresent_ = false;
  layout_ = kNoLayout;
  attributesPerVertex_ = 0;
  // Once detached, a batch that attaches nothing writes to the context's own chains instead of the
  // previous store.
  sink_ = nullptr;
  if (shapes_) shapes_->trim();
}

std::uint64_t Tessellator::addVertex(double x, double y) {
  if (sink_) {
    sink_->AddVertex(x, y);
  } else {
    auto* p = static_cast<double*>(positions_.append(kPositionBytes));
    p[0] = x;
    p[1] = y;
  }
  const std::uint64_t index = vertexCount_++;
  // Runs after the vertex is stored, because the sink's attribute calls name no vertex and apply
  // to the latest one.
  if (defaultPair_) addAttributePair(defaultA_, defaultB_);
  return index;
}

void Tessellator::addAttribute(double value) {
  attributesPresent_ = true;
  if (sink_)
    sink_->SetVertexValue(value);
  else
    *static_cast<double*>(attributes_.append(sizeof(double))) = value;
  ++attributeCount_;
}

void Tessellator::addAttributePair(double a, double b) {
  attributesPresent_ = true;
  if (sink_) {
    sink_->SetVertexAttributePair(a, b);
  } else {
    auto* p = static_cast<double*>(attributes_.append(2 * sizeof(double)));
    p[0] = a;
    p[1] = b;
  }
  // A pair raises the count by one, not two.
  ++attributeCount_;
}

void Tessellator::reserveAttributes(std::uint64_t n) {
  if (sink_) return;
  // Room in whole blocks: appending and rewinding keeps it for the batch.
  const std::uint64_t bytes = n * static_cast<std::uint64_t>(attributesPerVertex_) * sizeof(double);
  const BTESS::CBlockChain::Saved saved = attributes_.save();
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t step = left < BTESS::CBlockChain::kBlockBytes
                                 ? static_cast<std::size_t>(left)
                                 : BTESS::CBlockChain::kBlockBytes;
    attributes_.append(step);
    left -= step;
  }
  attributes_.restore(saved);
}

void Tessellator::addIndex(std::uint64_t i) {
  if (sink_)
    sink_->AddIndex(i);
  else
    *static_cast<std::uint64_t*>(indices_.append(sizeof(std::uint64_t))) = i;
  ++indexCount_;
}

void Tessellator::getVertexPosition(std::uint64_t i, double& x, double& y) const {
  if (sink_) {
    sink_->GetVertexPosition(i, x, y);
    return;
  }
  const auto* p = static_cast<const double*>(positions_.recordAt(i, kPositionBytes));
  x = p[0];
  y = p[1];
}

void Tessellator::setVertexPosition(std::uint64_t i, double x, double y) {
  if (sink_) {
    sink_->SetVertexPosition(i, x, y);
    return;
  }
  auto* p = static_cast<double*>(positions_.recordAt(i, kPositionBytes));
  p[0] = x;
  p[1] = y;
}

void Tessellator::rewindVertices(std::uint64_t mark) {
  vertexCount_ = mark;
  positions_.truncateRecords(mark, kPositionBytes);
  // Passing the store's current index count keeps its indices, so any that name a dropped vertex
  // will refer to whatever is added in its place.
  if (sink_) sink_->Truncate(mark, sink_->IndexCount());
}

void Tessellator::fillTriangleOrQuad(bool triangle, const BTESS::sTypedMatrix& matrix,
                                     const sPoint* points, const BTESS::sTessRequest&) {
  const int n = triangle ? 3 : 4;
  const std::uint64_t first = vertexCountMark();
  for (int i = 0; i < n; ++i) {
    double x = points[i].x, y = points[i].y;
    BTESS::transformPoint(matrix, x, y);
    addVertex(x, y);
  }
  // Fans from the first corner: a quad starting at vertex 4 gives 4, 5, 6 and 4, 6, 7.
  for (int t = 0; t < n - 2; ++t) {
    addIndex(first);
    addIndex(first + t + 1);
    addIndex(first + t + 2);
  }
}

bool Tessellator::fillSmallPolygon(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                                   const sPoint* points, const std::uint32_t* ops,
                                   const BTESS::sTessRequest& request) {
  std::uint64_t n;
  if (request.mode & BTESS::kModeRectangle) {
    if (count < 4) return false;
    n = 4;
  } else {
    if (count < 2) return true;
    // Only linetos may follow the first point, apart from a closepath in last place; a curve or a
    // second subpath goes to the general fill.
    for (std::uint64_t i = 1; i < count; ++i) {
      if (ops[i] == BTESS::kLineTo) continue;
      if (ops[i] == BTESS::kClosePath && i == count - 1) continue;
      return false;
    }
    // A closepath's point is not a corner; nor are points back at the start.
    n = ops[count - 1] == BTESS::kClosePath ? count - 1 : count;
    while (n >= 2 && points[n - 1] == points[0]) --n;
    // Fewer than three corners enclose no area, so this counts as handled. For (0,0), (5,5), (0,0)
    // and a closepath, n drops from 4 to 3 to 2.
    if (n <= 2) return true;
    // Tested after trimming, so a square that repeats its start before the closepath still
    // qualifies: six points become four.
    if (n > 4) return false;
  }
  if (!spreader_) spreader_ = std::make_unique<BTESS::CSmallPolygonSpread>();
  sPoint mapped[4];
  for (std::uint64_t i = 0; i < n; ++i) {
    mapped[i] = points[i];
    BTESS::transformPoint(matrix, mapped[i].x, mapped[i].y);
  }
  spreader_->load(mapped, static_cast<int>(n));
  // Spreading happens before any vertex is added, so a refusal, as for an arrowhead, leaves no
  // output to rewind.
  if (!(n == 3 ? spreader_->spreadTriangle() : spreader_->spreadQuad())) return false;
  const int outline = spreader_->outlineCount();
  const std::uint64_t first = vertexCountMark();
  for (int i = 0; i < outline; ++i) {
    const sPoint p = spreader_->outlinePoint(i);
    addVertex(p.x, p.y);
  }
  // The outline can have more points than the polygon, since sharp corners are cut by two; five
  // points give three triangles: 0 1 2, 0 2 3 and 0 3 4, counted from first.
  for (int i = 1; i + 1 < outline; ++i) {
    addIndex(first);
    addIndex(first + i);
    addIndex(first + i + 1);
  }
  return true;
}
