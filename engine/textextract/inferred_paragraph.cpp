/*
 * Builds one paragraph from finished lines and writes it into the page's structure tree. The
 * constructor takes in the first line; after that AcceptLine tests each offered line, and a
 * refusal leaves the paragraph unchanged. An accepted line goes to Absorb, which updates the box
 * and the statistics that later tests read, and cuts the line's items into content ranges.
 * EmitPendingRange turns the open range into a child node, and FinishBlock hangs the paragraph's
 * own node under the active root. FinishBlock does not emit the open range itself, so
 * EmitPendingRange has to run before it.
 */
#include "engine/textextract/inferred_paragraph.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/character_tables.h"
#include "engine/textextract/page_structure.h"

namespace morvane::pdf::textextract {

namespace inferred_paragraph_detail {

constexpr std::uint32_t kNoteAndListMarks[] = {0x002A, 0x2020, 0x2021, 0x2022,
                                               0x2023, 0x2024, 0x2025, 0x2026};
constexpr std::uint32_t kClausePunctuation[] = {0x002C, 0x003B, 0x3001, 0xFE50, 0xFE51,
                                                0xFE54, 0xFF0C, 0xFF1B, 0xFF64};
constexpr std::uint32_t kLineOpeningMarks[] = {0x00A1, 0x00BF, 0x2020, 0x2021, 0x2022,
                                               0x2023, 0x2024, 0x2025, 0x2026};
// The decimal digits of the Basic Multilingual Plane (Unicode 5.1).
constexpr CodePointRange kDecimalDigitRanges[] = {
    {0x0030, 0x0039}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x07C0, 0x07C9}, {0x0966, 0x096F},
    {0x09E6, 0x09EF}, {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE6, 0x0BEF},
    {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9},
    {0x0F20, 0x0F29}, {0x1040, 0x1049}, {0x1090, 0x1099}, {0x17E0, 0x17E9}, {0x1810, 0x1819},
    {0x1946, 0x194F}, {0x19D0, 0x19D9}, {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49},
    {0x1C50, 0x1C59}, {0xA620, 0xA629}, {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xAA50, 0xAA59},
    {0xFF10, 0xFF19},
};
static_assert(std::size(kDecimalDigitRanges) == 31);

// Binary search, so each table passed here must stay in ascending order; an entry out of place
// could make lookups miss.
template <std::size_t N>
bool In(const std::uint32_t (&table)[N], std::uint32_t c) {
  return std::binary_search(table, table + N, c);
}


OrientedBox RectangleBox(const Rectangle& r) {
  return OrientedBox::FromRectangle(r.x, r.y, r.width, r.height);
}

// Compares only the linear part (a to d), exactly; translation is ignored. The test is not
// symmetric: a reference with the identity part accepts any other matrix, while a scaled reference
// needs an equal one.
bool MatricesFit(const LineTextMatrix& reference, const LineTextMatrix& other) {
  const Matrix& m = reference.ctm;
  const Matrix& n = other.ctm;
  return reference.any || (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) ||
         (m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d);
}

bool IsFigureLine(const InferredLine& line) { return line.hasFigure && line.nonText; }

// Guards container chains, which the nesting pass keeps free of cycles.
constexpr int kMostContainerSteps = 1000;

}  // namespace inferred_paragraph_detail

namespace ipd = inferred_paragraph_detail;

bool IsDecimalDigit(std::uint32_t c) { return IsInTable(ipd::kDecimalDigitRanges, c); }

double PunctuationScore(std::uint32_t previousLast, std::uint32_t nextFirst) {
  if (ipd::In(ipd::kNoteAndListMarks, nextFirst)) return 1.0;
  if (IsSentenceEnding(previousLast)) return 0.75;
  const bool clause = ipd::In(ipd::kClausePunctuation, previousLast);
  if (ipd::In(ipd::kLineOpeningMarks, nextFirst)) return clause ? -0.3 : 0.5;
  return clause ? -0.8 : 0;
}

// The node is created without a parent and stays outside the tree until FinishBlock. The obstacles
// are kept by reference and read again on later AcceptLine calls.
InferredParagraph::InferredParagraph(const std::vector<Rectangle>& obstacleRects,
                                     PageStructure& pageStructure, const InferredLine& first,
                                     mvk::transient_heap& heap)
    : Paragraph(heap),
      obstacles(obstacleRects),
      structure(pageStructure),
      node(pageStructure.NewNode(nullptr, pageStructure.heap.create<NodeLayout>())),
      referenceLine(first) {
  // The gap 0 and ratio 1 are placeholders: Absorb skips the gap statistics while firstLinePending
  // is set.
  Absorb(first, first.lineBox, 0, 1);
  if (first.IsQuotedSentence()) sealed = true;
}

double InferredParagraph::WidthScore(const OrientedBox& lineBox) const {
  const RunningStatistic& stat = widths.first.count > 1 ? laterWidths.first : widths.first;
  const double t = Tolerance(stat, 1.0, 0.1);
  const double d = lineBox.alongLength() - stat.mean;
  // The negated comparison also catches NaN, which then falls through both sign tests and scores
  // 0.
  if (!(std::fabs(d) <= 20 * t)) {
    if (d > 0) return 20;
    return d < 0 ? -20 : 0;
  }
  return t > 0 ? d / t : 0;
}

// The obstacle must overlap the line's extent, and its top edge must be higher than the line's top
// by less than one line height. Each rectangle is first expressed in the line's own frame, so this
// also works for rotated text.
bool InferredParagraph::ObstacleAbove(const InferredLine& line) const {
  const OrientedBox& l = line.lineBox;
  for (const Rectangle& rect : obstacles) {
    const OrientedBox o = ExpressInFrameOf(ipd::RectangleBox(rect), l);
    if (o.empty()) continue;
    const double above = o.acrossMax - l.acrossMax;
    if (o.alongMax >= l.alongMin && o.alongMin <= l.alongMax && above > 0 &&
        above < l.acrossLength())
      return true;
  }
  return false;
}

// The obstacle may lie up to two line heights above or below the last line. Along the line it
// counts if it overlaps, or if the distance is under 6 average glyph widths on the left or 12 on
// the right. The glyph width comes from the offered line, the position from the last one.
bool InferredParagraph::ObstacleBesideLastLine(const InferredLine& line) const {
  const OrientedBox& last = lastLineBox;
  const double h = last.acrossLength();
  const double a = 12 * std::fabs(line.AverageGlyphWidth());
  for (const Rectangle& rect : obstacles) {
    const OrientedBox o = ExpressInFrameOf(ipd::RectangleBox(rect), last);
    if (o.empty()) continue;
    if (!(o.acrossMax + 2 * h >= last.acrossMin && o.acrossMin - 2 * h <= last.acrossMax)) continue;
    const double left = last.alongMin - o.alongMax;
    const double right = o.alongMin - last.alongMax;
    if ((left > 0 && left < a / 2) || (right > 0 && right < a) || (left < 0 && right < 0))
      return true;
  }
  return false;
}

LineAcceptance InferredParagraph::AcceptLine(InferredLine& line, bool emitNow) {
  const OrientedBox& p = box;
  const OrientedBox& l = line.lineBox;
  if (sealed) return kNeverAccepted;
  // A line with visible characters needs a paragraph that already has content. A line without any
  // joins only if it has a figure and the paragraph has content, or if neither is the case.
  if (line.visibleChars == 0 ? HasContent() != line.hasFigure : !HasContent())
    return kNeverAccepted;
  if (line.IsQuotedSentence()) return kNeverAccepted;
  // Tells the caller whether a refused line lies wholly before or past the paragraph's extent or
  // starts a new one in its column.
  const bool beside = l.alongMax < p.alongMin || l.alongMin > p.alongMax;
  const LineAcceptance refused = beside ? kBesideParagraph : kStartsNewParagraph;
  const bool continues = !line.firstIsBullet && !line.firstRunNonUnicode && !line.noVisibleChars &&
                         !(line.hasFigure && !line.nonText && figureThenText) &&
                         p.alongMin <= l.alongMax && l.alongMin <= p.alongMax;
  if (!continues) return refused;
  if (!ipd::MatricesFit(referenceLine.textMatrix, line.textMatrix) ||
      !IsCompatible(referenceLine.lineBox, l, false))
    return kBesideParagraph;
  if (line.dropCapSize != 0) return kStartsNewParagraph;
  // A line of parts far apart on one baseline (code and the comment
  // beside it, a table's row) flows as a line of its own.
  if (line.hasFarPart || referenceLine.hasFarPart) return kStartsNewParagraph;
  // An opening quote set in from the paragraph's and the last line's
  // start opens a new paragraph.
  if (line.startsWithOpeningQuote && !referenceLine.firstIsBullet && p.alongMin < l.alongMin &&
      lastLineBox.alongMin < l.alongMin - p.alongLength() / 100)
    return kStartsNewParagraph;
  const OrientedBox m = JoinAcross(l, p);
  if (m.empty()) return refused;

  // A line much wider than the paragraph: a centred line, or one that
  // runs on past an image that narrowed the lines above.
  bool explained = false;
  const double wide = p.alongLength();
  // Example: a paragraph 55.6 wide and a line of 72.28 differ by 16.68, more than the allowed
  // 11.12. Aligned at the left, the centres are 8.34 apart, over the limit of 6.18, so only an
  // obstacle above can keep the line.
  if (l.alongLength() - wide > wide / 5) {
    const double centre = (l.alongMin + l.alongMax) / 2;
    const double lastCentre = (lastLineBox.alongMin + lastLineBox.alongMax) / 2;
    explained = std::fabs(centre - lastCentre) <= wide / 9 || ObstacleAbove(line);
    if (!explained) return kStartsNewParagraph;
  }

  // How far the joined box reaches below the paragraph, that is, the advance from the last bottom
  // edge to the new one.
  const double gap = p.acrossMin - m.acrossMin;
  double ratio = 1;
  // The ratio is the advance beyond one font size: at size 10, an advance of 17.5 gives 0.75 and 5
  // gives -0.5. A line without font sizes keeps 1 and so cannot directly follow a lone first line.
  if (line.fontSizes.sizes.count > 0) {
    const double size = line.fontSizes.sizes.max;
    ratio = (gap - size) / size;
  }
  // Written so that NaN starts a new paragraph.
  if (!(ratio >= 0)) return kStartsNewParagraph;
  // With only one line there are no gap samples yet, so a fixed limit applies; later lines are
  // held against the gaps and ratios collected so far.
  if (widths.first.count == 1) {
    if (ratio > 0.76) return kStartsNewParagraph;
    const double hRef = referenceLine.lineBox.acrossLength(), hLine = l.acrossLength();
    if (referenceLine.nonText && hRef > 0 && hLine > 0 && (hLine / hRef < 0.5 || hLine / hRef > 2))
      return kStartsNewParagraph;
  } else if (!IsWithin(lineGaps, gap, 0.25, static_cast<double>(0.675f)) ||
             !IsWithin(lineAdvanceRatios, ratio, 0.25, 2.625)) {
    return kStartsNewParagraph;
  }
  if (fontSizes.sizes.count > 0 && line.fontSizes.sizes.count > 0) {
    // Fonts are compared only when both sides have a nonzero identifier; otherwise the sizes alone
    // decide.
    const bool known = (fontSizes.font[0] | fontSizes.font[1]) != 0 &&
                       (line.fontSizes.font[0] | line.fontSizes.font[1]) != 0;
    if (!Overlaps(fontSizes.sizes, line.fontSizes.sizes, 0.875, 1.0) ||
        (known && fontSizes.font != line.fontSizes.font))
      return kStartsNewParagraph;
  }
  if (!explained) {
    const double score = PunctuationScore(lastChar, line.ReadingFirstChar()) +
                         std::max(0.0, -lastWidthScore / 6) +
                         std::max(0.0, WidthScore(line.innerLineBox) / 6);
    if (score > 1 && !ObstacleBesideLastLine(line)) return kStartsNewParagraph;
  }
  Absorb(line, m, gap, ratio);
  if (emitNow) EmitPendingRange();
  return kAccepted;
}

void InferredParagraph::Absorb(const InferredLine& line, const OrientedBox& newBox, double gap,
                               double ratio) {
  glyphCount += line.glyphCount;
  visibleChars += line.visibleChars;
  periods += line.periods;
  if (firstLinePending) firstLineGlyphWidth = line.AverageGlyphWidth();
  // Holds only while a non-text first line stands alone; the next absorbed line clears it, and
  // rectilinearFigure with it.
  isFigure = firstLinePending && line.nonText;
  rectilinearFigure = rectilinearFigure && isFigure && line.rectilinear;
  if (ipd::IsFigureLine(line)) {
    strokeLength += line.strokeLength;
    maxAscent = line.extentBox.acrossLength();
    maxDescent = 0;
  } else {
    const auto [ascent, descent] = line.BaselineMetrics();
    maxAscent = std::max(maxAscent, ascent);
    maxDescent = std::max(maxDescent, descent);
  }
  if (firstLinePending) {
    referenceLine = line;
    fontSizes = line.fontSizes;
    bounds = line.bounds;
  } else {
    MergeFontSizeStatistics(fontSizes, line.fontSizes);
    bounds = UnionRect(bounds, line.bounds);
    // Must run before this line enters laterWidths and widths below, so that the line is scored
    // against its predecessors and not against itself.
    lastWidthScore = WidthScore(line.lineBox);
    AddSample(lineGaps, RunningStatistic::Sample(gap));
    AddSample(lineAdvanceRatios, RunningStatistic::Sample(ratio));
    AddWidthAndHeight(laterWidths, line.lineBox);
  }
  hasContent = hasContent || line.hasFigure || line.visibleChars > 0;
  box = newBox;
  lastChar = line.ReadingLastChar();
  lastLineBox = line.lineBox;
  figureThenText = line.hasFigure && !line.nonText;
  AddWidthAndHeight(widths, line.lineBox);
  if (line.glyphCount == 0 || line.nonText) {
    AddSample(directionX, RunningStatistic::Sample(line.lineBox.directionX));
    AddSample(directionY, RunningStatistic::Sample(line.lineBox.directionY));
  } else {
    AddSample(directionX, RunningStatistic::Sample(line.glyphBox.directionX, line.glyphCount));
    AddSample(directionY, RunningStatistic::Sample(line.glyphBox.directionY, line.glyphCount));
  }
  inferredSpaces.insert(inferredSpaces.end(), line.inferredSpaces.begin(),
                        line.inferredSpaces.end());
  lineRanges.push_back({line.firstPosition, line.lastPosition});
  for (std::size_t i = 0; i < line.items.size(); ++i) {
    const LineItem& item = line.items[i];
    // An open range is otherwise kept, so text running over several lines ends up in one range
    // holding all their line starts.
    if (firstLinePending || rangeEmitted) {
      pendingStart = item.start;
      pendingLineStarts.clear();
      rangeEmitted = false;
    }
    pendingEnd = item.end;
    const content::ContentRange range{pendingStart, pendingEnd};
    for (const ContentPoint& start : line.lineStarts) {
      if (content::ContentPointInRange(start, range) &&
          std::find(pendingLineStarts.begin(), pendingLineStarts.end(), start) ==
              pendingLineStarts.end())
        pendingLineStarts.push_back(start);
    }
    firstLinePending = false;
    if (item.isFigure) {
      // EmitPendingRange reads isFigure and bounds, so both are swapped for the item's own values
      // and restored afterwards.
      const bool wasFigure = isFigure;
      const Rectangle wasBounds = bounds;
      isFigure = true;
      bounds = item.figureBounds;
      EmitPendingRange();
      isFigure = wasFigure;
      bounds = wasBounds;
    } else if (i + 1 < line.items.size() || line.startNewItem) {
      // Every item but the last closes its range, so two items of one line never share one. The
      // last text item leaves it open for the next line unless the line asks for a new item.
      EmitPendingRange();
    }
  }
  // Looks only at the two end characters: "12" keeps the flag, "3a" clears it for good.
  numericOnly = numericOnly && IsDecimalDigit(line.firstChar) && IsDecimalDigit(line.lastChar);
  firstLinePending = false;
}

// Null without a container or when it is of another paragraph type. The point is copied, so later
// changes to the container's pendingStart do not reach it.
ContentPoint* InferredParagraph::ContainerStart() {
  auto* figure = dynamic_cast<InferredParagraph*>(container);
  if (!figure) return nullptr;
  return structure.heap.create<ContentPoint>(figure->pendingStart);
}

// Does nothing if the range has already been written, so repeated calls add no duplicate nodes.
void InferredParagraph::EmitPendingRange() {
  if (rangeEmitted) return;
  mvk::transient_heap& pageHeap = structure.heap;
  NodeLayout* layout = pageHeap.create<NodeLayout>();
  layout->layoutClass = kInline;
  layout->visible = hasContent ? 1 : 0;
  layout->placement = kPlaceInline;
  if (isFigure) {
    layout->kind = kFigure;
    layout->bbox =
        pageHeap.create<BBoxInfo>(BBoxInfo{bounds.x, bounds.y, bounds.width, bounds.height});
    layout->containerStart = ContainerStart();
  } else {
    layout->kind = kSpan;
    layout->directionX = referenceLine.glyphBox.directionX;
    layout->directionY = referenceLine.glyphBox.directionY;
    layout->lineHeight = pageHeap.create<LineHeightInfo>(
        LineHeightInfo{maxAscent, maxDescent, maxAscent + maxDescent, kLineHeightValue, 0, false});
  }
  StructureNode* child = structure.NewNode(node, layout);
  // One past the highest key keeps the children in the order they were emitted.
  const std::uint64_t key = node->childMap.empty() ? 0 : node->childMap.rbegin()->first + 1;
  node->childMap[key] = child;
  child->content = structure.NewLeafContent({pendingStart, pendingEnd});
  child->content->lineStarts = pendingLineStarts;
  // These are the spaces and line ranges of the whole paragraph so far, not just those of this
  // range.
  child->breaks = inferredSpaces;
  child->ranges = lineRanges;
  pendingStart = pendingEnd;
  pendingLineStarts.clear();
  rangeEmitted = true;
}

// Each container grows by the already grown bounds of the one inside it. A container of another
// type takes over through its own ExtendBounds, which ends the walk here. The result is this
// paragraph's bounds, not the outermost ones.
Rectangle InferredParagraph::ExtendBounds(const Rectangle& rect) {
  bounds = UnionRect(bounds, rect);
  // Up the container chain, without recursion.
  Rectangle grown = bounds;
  Paragraph* outer = container;
  for (int steps = 0; outer && steps < ipd::kMostContainerSteps; ++steps) {
    auto* paragraph = dynamic_cast<InferredParagraph*>(outer);
    if (!paragraph) {
      grown = outer->ExtendBounds(grown);
      break;
    }
    paragraph->bounds = UnionRect(paragraph->bounds, grown);
    grown = paragraph->bounds;
    outer = paragraph->container;
  }
  return bounds;
}

Paragraph* InferredParagraph::OutermostContainer() {
  if (!container) return this;
  Paragraph* outer = container;
  for (int steps = 0; outer->container && steps < ipd::kMostContainerSteps; ++steps)
    outer = outer->container;
  // Storing the result shortens the chain, so the next call starts at the outermost container
  // found.
  container = outer;
  return outer;
}

void InferredParagraph::FinishBlock() {
  mvk::transient_heap& pageHeap = structure.heap;
  NodeLayout* layout = pageHeap.create<NodeLayout>();
  layout->visible = hasContent ? 1 : 0;
  layout->placement = kPlaceBlock;
  if (isFigure) {
    layout->layoutClass = kInline;
    layout->kind = kFigure;
    layout->bbox =
        pageHeap.create<BBoxInfo>(BBoxInfo{bounds.x, bounds.y, bounds.width, bounds.height});
  } else {
    layout->layoutClass = kBlock;
    layout->kind = kParagraphOrHeading;
    layout->directionX = referenceLine.glyphBox.directionX;
    layout->directionY = referenceLine.glyphBox.directionY;
    layout->spacing = pageHeap.create<SpacingInfo>();
  }
  layout->containerStart = ContainerStart();
  layout->pageEdge = role == kHeaderRole ? kPageHead : role == kFooterRole ? kPageFoot : kNotPageEdge;
  node->layout = layout;
  StructureNode* root = structure.ActiveRootNode();
  node->parent = root;
  const std::uint64_t key = root->childMap.empty() ? 0 : root->childMap.rbegin()->first + 1;
  root->childMap[key] = node;
  // The children got their boxes when they were emitted; ExtendBounds may have enlarged the figure
  // since, so they are brought up to the final bounds.
  if (isFigure) {
    for (auto& [childKey, child] : node->childMap) {
      if (child->layout && child->layout->bbox)
        *child->layout->bbox = {bounds.x, bounds.y, bounds.width, bounds.height};
    }
  }
  emitted = true;
}

}  // namespace morvane::pdf::textextract
