/*
 * Groups the runs collected for each content layer into lines and paragraphs, and answers which
 * paragraph lies under a point. Runs gather in the last set; FinishLayer groups and indexes them,
 * then opens an empty set, so the run, line and paragraph vectors stay parallel and one layer
 * number serves all three. A lookup narrows the candidates by page box in an R-tree, then tests
 * the point in each paragraph's own turned frame. The tree stores positions, not paragraphs, so
 * the paragraph vectors must keep their order once indexed.
 */
#include "engine/authoring/page_record.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <numbers>
#include <tuple>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "engine/colour/color_space_construction.h"
#include "engine/document/document_caches.h"

namespace morvane::pdf::authoring {

namespace page_record_detail {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using IndexPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using IndexBox = bg::model::box<IndexPoint>;

// {page box, layer, paragraph}.
using IndexedParagraph = std::tuple<IndexBox, std::uint64_t, std::uint64_t>;

using Tree = bgi::rtree<IndexedParagraph, bgi::linear<16, 4>>;

// Whether a paragraph may be offered for editing in the view.
bool IsEditable(const Paragraph& p, double rotation) {
  // The rotation belongs to the view and is known only at lookup, so the index holds paragraphs of
  // every angle and this filters them per query.
  return p.hasVisibleText && !p.rightToLeft && MatchesRotation(p.angle, rotation);
}

// Counts reserved slots, used or not, but not what the elements own on the heap; callers add that
// themselves.
template <class T>
std::uint64_t VectorBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

std::uint64_t EntityBytes(const basic_layout_entity& e) { return VectorBytes(e.members); }

// A node of a red-black tree: its value, three links and a colour.
constexpr std::uint64_t kTreeNodeOverhead = 4 * sizeof(void*);

}  // namespace page_record_detail

namespace prd = page_record_detail;

struct PDFAuthoringPageRecord::ParagraphIndex {
  prd::Tree tree;
};

bool MatchesRotation(double angle, double rotation) {
  const double degrees = angle * 90 / (std::numbers::pi / 2);
  // fmod leaves d between -360 and 360, and the next line folds it to the distance from the
  // nearest full turn: 359.8 gives 180 - 179.8 = 0.2, a match, while 270 gives 90, none.
  const double d = std::fmod(rotation - degrees, 360.0);
  return std::fabs(180 - std::fabs(std::fabs(d) - 180)) <= 0.5;
}

Rectangle PageBox(const basic_layout_entity& entity) {
  return CornersBoundingBox(RotatedCorners(entity.bounds, entity.angle));
}

// Lines and paragraphs start with one empty set, to pair with the run set that is open before any
// layer has finished.
PDFAuthoringPageRecord::PDFAuthoringPageRecord(document::PageID p,
                                               document::DocumentCaches* caches)
    : context(caches ? pdfcolor::GetColorSpaceCache(*caches) : nullptr),
      page(p),
      linesByLayer(1),
      paragraphsByLayer(1) {}

// Defined here, where ParagraphIndex is complete, because the unique_ptr has to delete it.
PDFAuthoringPageRecord::~PDFAuthoringPageRecord() = default;

void PDFAuthoringPageRecord::StartLayer() {
  runsByLayer.emplace_back();
  linesByLayer.emplace_back();
  paragraphsByLayer.emplace_back();
}

void PDFAuthoringPageRecord::FinishLayer() {
  const std::uint64_t layer = runsByLayer.size() - 1;
  const std::vector<TextRun>& runs = runsByLayer.back();
  std::vector<Line>& lines = linesByLayer.back();
  std::vector<Paragraph>& paragraphs = paragraphsByLayer.back();
  BuildLines(runs, lines);
  if (const std::optional<std::vector<std::uint64_t>> order = OrderLines(lines)) {
    BuildParagraphs(*order, lines, paragraphs, runs);
    // Must come before the indexing below, which records each paragraph's final position.
    RemoveRightToLeftParagraphs(paragraphs);
  } else {
    unorderedLayers.push_back(layer);
  }
  for (std::uint64_t i = 0; i < paragraphs.size(); ++i) {
    const Rectangle box = PageBox(paragraphs[i]);
    if (!index_) index_ = std::make_unique<ParagraphIndex>();
    index_->tree.insert({{{box.x, box.y}, {box.x + box.width, box.y + box.height}}, layer, i});
  }
  // Has to stay last: growing the outer vectors may move their elements, which would leave runs,
  // lines and paragraphs dangling.
  StartLayer();
}

std::optional<ParagraphAddress> PDFAuthoringPageRecord::FindParagraphAt(double x, double y,
                                                                        double rotation) const {
  if (!index_ || index_->tree.empty()) return std::nullopt;
  std::vector<prd::IndexedParagraph> hits;
  index_->tree.query(prd::bgi::intersects(prd::IndexPoint(x, y)), std::back_inserter(hits));
  std::optional<ParagraphAddress> best;
  double smallest = DBL_MAX;
  for (const prd::IndexedParagraph& hit : hits) {
    const auto& [box, layer, paragraph] = hit;
    const Paragraph& p = paragraphsByLayer[layer][paragraph];
    // The point in the paragraph's own frame.
    const double c = std::cos(p.angle), s = std::sin(p.angle);
    // Turns the point back by the paragraph's angle. At 90°, (55, 120) becomes (120, -55), which
    // lies inside bounds of x 100..150 and y -60..-50.
    const double fx = c * x + s * y, fy = -s * x + c * y;
    const Rectangle& b = p.bounds;
    if (!(fx >= b.x && fx <= b.x + b.width && fy >= b.y && fy <= b.y + b.height)) continue;
    if (!prd::IsEditable(p, rotation)) continue;
    // Size is compared by page box, not by own bounds: a 100 x 10 paragraph tilted 45° counts as
    // about 6050, not 1000.
    const Rectangle pageBox = PageBox(p);
    const double area = pageBox.width * pageBox.height;
    if (area < smallest) {
      smallest = area;
      best = ParagraphAddress{layer, paragraph};
    }
  }
  return best;
}

bool PDFAuthoringPageRecord::GetParagraphAt(double x, double y, double rotation,
                                            ParagraphHit& hit) const {
  const std::optional<ParagraphAddress> found = FindParagraphAt(x, y, rotation);
  if (!found) return false;
  const Paragraph& p = paragraphsByLayer[found->layer][found->paragraph];
  const std::vector<Line>& lines = linesByLayer[found->layer];
  hit.pageBox = PageBox(p);
  hit.extendedBox = UniteBoxes(
      hit.pageBox, CornersBoundingBox(RotatedCorners(p.fontBoxBounds, p.angle)));
  hit.bounds = p.bounds;
  hit.runIndices.clear();
  // Two steps of indirection: a paragraph's members index its layer's lines, and a line's members
  // index that layer's runs.
  for (std::uint64_t line : p.members)
    hit.runIndices.insert(hit.runIndices.end(), lines[line].members.begin(),
                          lines[line].members.end());
  hit.layer = found->layer;
  return true;
}

bool PDFAuthoringPageRecord::PointsInSameParagraph(Point a, Point b, double rotation) const {
  ParagraphHit first, second;
  if (!GetParagraphAt(a.x, a.y, rotation, first) || !GetParagraphAt(b.x, b.y, rotation, second))
    return false;
  // Paragraphs are told apart by layer, run count and first run; one without runs matches nothing,
  // not even itself.
  return first.layer == second.layer && !first.runIndices.empty() &&
         first.runIndices.size() == second.runIndices.size() &&
         first.runIndices.front() == second.runIndices.front();
}

std::vector<Rectangle> PDFAuthoringPageRecord::ParagraphBoxes(double rotation) const {
  std::vector<Rectangle> boxes;
  for (const std::vector<Paragraph>& layer : paragraphsByLayer)
    for (const Paragraph& p : layer)
      if (prd::IsEditable(p, rotation)) boxes.push_back(PageBox(p));
  return boxes;
}

std::uint64_t PDFAuthoringPageRecord::MemorySize() const {
  std::uint64_t bytes = sizeof(*this);
  bytes += prd::VectorBytes(runsByLayer) + prd::VectorBytes(linesByLayer) +
           prd::VectorBytes(paragraphsByLayer);
  for (const std::vector<TextRun>& runs : runsByLayer) {
    bytes += prd::VectorBytes(runs);
    for (const TextRun& run : runs) {
      bytes += prd::EntityBytes(run) + prd::VectorBytes(run.pieces);
      for (const TextPiece& piece : run.pieces) bytes += piece.text.capacity() * sizeof(char32_t);
    }
  }
  for (const std::vector<Line>& lines : linesByLayer) {
    bytes += prd::VectorBytes(lines);
    for (const Line& line : lines) bytes += prd::EntityBytes(line);
  }
  // Also the number of entries in the index, since FinishLayer inserts one per paragraph.
  std::uint64_t paragraphs = 0;
  for (const std::vector<Paragraph>& layer : paragraphsByLayer) {
    bytes += prd::VectorBytes(layer);
    for (const Paragraph& p : layer) bytes += prd::EntityBytes(p);
    paragraphs += layer.size();
  }
  bytes += entryToRun.size() * (sizeof(std::pair<const std::uint64_t, std::uint64_t>) +
                                prd::kTreeNodeOverhead);
  for (const auto& [key, font] : fontRecords)
    bytes += sizeof(std::pair<const store::IdentityRecord, PDFAuthoringFontRecord>) +
             prd::kTreeNodeOverhead + font.name.capacity();
  // The index's leaves hold the values; its inner nodes, at least 4 of 16
  // children each, add at most a third as much again.
  if (index_) bytes += sizeof(ParagraphIndex) + paragraphs * sizeof(prd::IndexedParagraph) * 4 / 3;
  // The held display list and record add only their pointers, already within sizeof(*this).
  bytes += prd::VectorBytes(unorderedLayers) + prd::VectorBytes(runsUnderEdit);
  return bytes;
}

}  // namespace morvane::pdf::authoring
