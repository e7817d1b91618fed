/*
 * Builds the outline that covers a range of content on one page, as a start caret, quads and an
 * end caret in one point list. A single handler collects the points from either of two sources: a
 * walk over cached text information, which clips at whole glyphs, or an enumeration of the page,
 * which can cut inside a ligature. Both can follow reading order, and a closing call completes the
 * list, since the end caret is known only after the last covered item. The bounding box of a range
 * is read back from the finished quads.
 */
#include "engine/textextract/highlight.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/structure_element.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_info.h"

namespace morvane::pdf::textextract {

namespace highlight_detail {

using StructureOrder = ContentPointLessThan_StructureOrder<PageStructure>;

Point Plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Order along the page's content. Leaves and marks are clipped in this order, while the handler's
// Before uses structure order; the two differ where text is read in another order than it is
// drawn, so exchanging them would cover the wrong text.
bool ContentBefore(const ContentPoint& a, const ContentPoint& b) {
  return content::ContentPointLessThan_DocumentOrder()(a, b);
}

ContentPoint PageStart(document::PageID page) {
  ContentPoint p;
  p.page = page;
  return p;
}

ContentPoint PageEnd(document::PageID page) {
  ContentPoint p;
  p.page = page;
  // The largest values, with after set, put this point behind the real positions on the page, so a
  // range that goes on to a later page takes in the rest of this one.
  p.entry = p.string = p.glyph = std::numeric_limits<std::uint64_t>::max();
  p.after = 1;
  return p;
}

// The highlight of one range on one page, fed by a structure enumeration
// (mark handler) or a walk of text information.
class HighlightMarkHandler : public MarkHandler, public TextInfoHandler {
 public:
  // The range and the output are held by reference and must outlive the handler.
  HighlightMarkHandler(const PageStructure* structure, const content::ContentRange& range,
                       document::PageID page, HighlightPath& output, bool ignoreImages)
      : order_{structure},
        range_(range),
        page_(page),
        out_(output),
        ignoreImages_(ignoreImages),
        startsHere_(range.start.page == page),
        endsHere_(range.end.page == page) {}

  // Closes the path: the end edge when the range ends on the page.
  void Finish() {
    // Must run once, after the walk: until then quadsEnd and the end edge marks stay zero. The end
    // caret is written here because each covered segment or image replaces the pending one and
    // only the last counts. If nothing was covered, none is pending and the end edge stays empty.
    out_.quadsEnd = out_.points.size();
    out_.endEdgeBegin = out_.quadsEnd;
    if (endEdgePending_ && endsHere_) {
      Push(endEdgeFirst_, PathPoint::kMove);
      Push(endEdgeSecond_, PathPoint::kLine);
    }
    out_.endEdgeEnd = out_.points.size();
  }

  // The enumeration path.
  bool BeginTextRun(const render::GState&, const ContentPoint& point, const LeafContent& leaf,
                    const NodeLayout&, const render::TextContext& text, bool,
                    bool visible) override {
    run_ = &text;
    segmentOpen_ = wholeRun_ = false;
    if (!visible || text.glyphs.empty()) return false;
    // Leaves are played in reading order and Before compares in that order, so once a run starts
    // behind the range's end nothing later can be covered.
    if (Before(range_.end, point)) {
      stopRequested = 1;
      return false;
    }
    const std::uint64_t strings = text.stringStarts.size();
    const ContentPoint runEnd = PositionAfterString(point, text, strings ? strings - 1 : 0);
    // The leaf may end inside the run: then only its part counts.
    const bool leafEndsInRun = ContentBefore(leaf.range.end, runEnd);
    const ContentPoint& bound = leafEndsInRun ? leaf.range.end : runEnd;
    if (!Before(range_.start, bound)) return false;
    // The run's first position lies in the range, so the segment opens at once with no width. That
    // already sets both carets if the range ends right here.
    if (InRange(point)) {
      const Point origin = text.GetGlyphOrigin(point.string, point.glyph, 0, 1);
      StartSegment(origin);
      SetSegmentEnd(origin);
    }
    // Shortcut for a run covered from its first position to its end: the run's end point closes
    // the quad and no glyph needs measuring. It holds only if neither the leaf nor the range ends
    // inside the run and no part of it is displaced; otherwise the glyphs move the segment's end
    // one by one.
    if (segmentOpen_ && !leafEndsInRun && !Before(range_.end, runEnd) && !text.hasDisplacedRuns) {
      wholeRun_ = true;
      SetSegmentEnd(text.GetEndPoint());
    }
    return !(segmentOpen_ && wholeRun_);
  }
  void EndTextRun(const LeafContent&) override {
    // The quad goes out before run_ is cleared, because EmitQuad reads the line's top and bottom
    // from it.
    if (segmentOpen_) EmitQuad();
    segmentOpen_ = wholeRun_ = false;
    run_ = nullptr;
  }
  bool BeginString(const ContentPoint& point, const LeafContent&, const NodeLayout&,
                   const std::uint8_t*, const std::uint8_t*, const text::CharCodeMap*,
                   bool) override {
    if (!run_ || Before(range_.end, point)) return false;
    return Before(range_.start, PositionAfterString(point, *run_, point.string));
  }
  void EndString(const ContentPoint&, const LeafContent&) override {}
  bool BeginGlyph(const ContentPoint& point, const LeafContent&, const NodeLayout&,
                  bool) override {
    if (!run_ || Before(range_.end, point)) return false;
    const std::uint64_t i = GlyphIndex(point);
    if (i >= run_->glyphs.size()) return false;
    // A break inside the run closes the current quad, and this glyph, if covered, opens another.
    if (Glyph(i).runBreak && segmentOpen_) {
      EmitQuad();
      segmentOpen_ = false;
    }
    // The position behind the whole glyph. If it lies in the range, the glyph is covered from its
    // own start, even when the range starts inside it: a range from before the i of an fi ligature
    // takes the whole glyph.
    ContentPoint after = point;
    after.character = 0;
    after.count = 0;
    after.after = 1;
    if (!InRange(after)) return true;  // its characters decide
    if (!segmentOpen_) StartSegment(Device(run_->GetGlyphPoint(i, 0, 1, true)));
    SetSegmentEnd(Device(run_->GetGlyphPoint(i, 1, 1, true)));
    return false;
  }
  void EndGlyph(const ContentPoint&, const LeafContent&) override {}
  void AddCharacter(const ContentPoint& point, std::uint32_t, bool) override {
    if (!run_ || Before(range_.end, point)) return;
    ContentPoint after = point;
    after.after = 1;
    if (Before(after, range_.start)) return;
    const std::uint64_t i = GlyphIndex(point);
    if (i >= run_->glyphs.size()) return;
    const std::uint64_t k = point.character;
    // A count of zero is taken as one character, which keeps n - 1 below from wrapping.
    const std::uint64_t n = point.count ? point.count : 1;
    if (!segmentOpen_) StartSegment(Device(run_->GetGlyphPoint(i, k, n, true)));
    ContentPoint last = point;
    last.character = static_cast<std::uint8_t>(n - 1);
    last.after = 1;
    // Three cases. The range goes on past the glyph: the end is this character's far side, k + 1
    // of n. It ends exactly at this character: the near side, k of n. It ends later within the
    // glyph: the far side again, along the glyph's own width. For a range up to the end of the f
    // of fi, k is 0 and n is 2, so a glyph 5.56 wide at x 15 is cut at 17.78.
    if (Before(last, range_.end)) {
      SetSegmentEnd(Device(run_->GetGlyphPoint(i, k + 1, n, true)));
    } else if (range_.end == point) {
      // The range ends in this glyph: measured along its own width.
      SetSegmentEnd(Device(run_->GetGlyphPoint(i, k, n, false)));
    } else {
      SetSegmentEnd(Device(run_->GetGlyphPoint(i, k + 1, n, false)));
    }
  }
  void Path(const ContentPoint&, const LeafContent&, const NodeLayout&, PathIterator,
            PathIterator, bool, int, int) override {}
  void Image(const Matrix&, const Matrix& deviceMatrix, const ContentPoint& point,
             const LeafContent&, const NodeLayout&) override {
    if (ignoreImages_) return;
    if (Before(range_.end, point)) {
      stopRequested = 1;
    } else if (!Before(point, range_.start)) {
      FigureQuad(deviceMatrix);
    }
  }
  void InlineImage(const Matrix& stateMatrix, const Matrix&, const ContentPoint& point,
                   const LeafContent&, const NodeLayout&) override {
    // An inline image outside the range is passed over without asking for a stop.
    if (ignoreImages_ || !InRange(point)) return;
    FigureQuad(stateMatrix);
  }
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const LeafContent&) override {
    // A leaf may end while its run goes on, so its quad is closed here. EndTextRun then finds no
    // open segment and does not write it twice.
    if (segmentOpen_) EmitQuad();
    segmentOpen_ = false;
  }

  // The text-information path.
  bool VisitTextRun(const TextInfoRun& item, const content::ContentRange& mark) override {
    if (!item.visible) return true;
    // The carets where the mark starts and ends, and the quad's ends.
    Point start = EndPoint(item, mark.start, item.start);
    Point end = EndPoint(item, mark.end, item.end);
    Point from = start, to = end;
    // Changes the four points only for glyphs that go leftwards; otherwise the carets and the quad
    // share the same ends.
    CoverGlyphs(item, mark, start, end, from, to);
    const Point direction = Minus(item.end, item.start);
    // Equal marks mean that no start caret exists yet. The first covered run writes it ahead of
    // its quad: the caret takes points 0 and 1, and the quads begin at 2.
    if (startsHere_ && out_.startEdgeBegin == out_.startEdgeEnd) {
      out_.startEdgeBegin = out_.points.size();
      Push(Plus(start, item.descent), PathPoint::kMove);
      Push(Plus(start, item.ascent), PathPoint::kLine);
      out_.startEdgeEnd = out_.quadsBegin = out_.points.size();
      out_.firstRunDirection = direction;
    }
    out_.lastRunDirection = direction;
    // Written even when from equals to, so an empty range gives a quad of no width here, whereas
    // EmitQuad drops it.
    Push(Plus(from, item.descent), PathPoint::kMove);
    Push(Plus(to, item.descent), PathPoint::kLine);
    Push(Plus(to, item.ascent), PathPoint::kLine);
    Push(Plus(from, item.ascent), PathPoint::kLine);
    Push({}, PathPoint::kClose);
    endEdgeFirst_ = Plus(end, item.descent);
    endEdgeSecond_ = Plus(end, item.ascent);
    endEdgePending_ = true;
    return true;
  }
  bool VisitImage(const TextInfoImage& item, const content::ContentRange& mark) override {
    if (ignoreImages_) return true;
    if (Before(range_.end, mark.start)) {
      stopRequested = 1;
    } else if (!Before(mark.start, range_.start) && !ContentBefore(item.position, mark.start)) {
      FigureQuad(item.matrix);
    }
    return true;
  }

 private:
  bool Before(const ContentPoint& a, const ContentPoint& b) const { return order_(a, b); }
  // Both ends count as inside.
  bool InRange(const ContentPoint& p) const {
    return !Before(p, range_.start) && !Before(range_.end, p);
  }

  std::uint64_t GlyphIndex(const ContentPoint& p) const {
    // The cast is only there to read the array. A string index past the end gives the glyph count,
    // so the callers' single check against glyphs.size() refuses a bad string as well as a bad
    // glyph.
    auto& starts = const_cast<render::TextContext*>(run_)->stringStarts;
    if (p.string >= starts.size()) return run_->glyphs.size();
    return starts[p.string] + p.glyph;
  }
  const render::GlyphGeometryInfo& Glyph(std::uint64_t i) const {
    return const_cast<render::TextContext*>(run_)->glyphs[i];
  }
  Point Device(Point p) const { return TransformPoint(run_->ctm, p); }

  // Where a mark's end lies in a run of text information: at the glyph it
  // names (its start, or its end after it), else the run's own end.
  Point EndPoint(const TextInfoRun& item, const ContentPoint& p, Point otherwise) const {
    // A mark that starts or ends in another entry or page does not cut this run, so the run's own
    // end stands.
    if (p.page != page_ || p.entry != item.position.entry) return otherwise;
    if (item.glyphPoints.empty()) return p.after ? item.end : item.start;
    if (p.string >= item.stringGlyphs.size()) return item.end;
    const std::uint64_t g = item.stringGlyphs[p.string] + p.glyph;
    if (g >= item.glyphCount()) return item.end;
    // Each glyph has two points, its start at 2g and its end at 2g + 1. For glyph 2 of Hello drawn
    // at x 10, index 4 is 22.78 and index 5 is 25.00. The character within the glyph is not looked
    // at, so a ligature is never cut here.
    return item.glyphPoints[2 * g + (p.after ? 1 : 0)];
  }

  // The glyph a mark's end lies in, or beside (after it, for an end after
  // the glyph); none outside the run.
  std::optional<std::uint64_t> GlyphAt(const TextInfoRun& item, const ContentPoint& p) const {
    if (p.page != page_ || p.entry != item.position.entry || p.string >= item.stringGlyphs.size())
      return std::nullopt;
    const std::uint64_t g = item.stringGlyphs[p.string] + p.glyph;
    if (g >= item.glyphCount()) return std::nullopt;
    return g;
  }
  // A run whose glyphs go leftwards (right-to-left text drawn in logical
  // order): the quad reaches from its rightmost covered glyph's end (from,
  // where such text is read from) to its leftmost's start (to), along the
  // glyphs' own advance, and the mark starts at its first glyph's right
  // side and ends at its last glyph's left side.
  void CoverGlyphs(const TextInfoRun& item, const content::ContentRange& mark, Point& start,
                   Point& end, Point& from, Point& to) const {
    const std::uint64_t n = item.glyphCount();
    if (n == 0) return;
    std::uint64_t first = 0, last = n - 1;
    // A start after glyph g begins coverage at g + 1, and an end before glyph g stops it at g - 1.
    // Glyph 0 is tested first because the unsigned g - 1 would wrap. An empty mark before glyph 2
    // gives first 2 and last 1, and so changes nothing.
    if (const auto g = GlyphAt(item, mark.start)) first = *g + (mark.start.after ? 1 : 0);
    if (const auto g = GlyphAt(item, mark.end)) {
      if (!mark.end.after && *g == 0) return;
      last = mark.end.after ? *g : *g - 1;
    }
    if (first > last) return;
    // The first glyph's own advance. Projections on it are only compared with each other, so it
    // needs no unit length, but a zero advance gives no direction to compare along.
    const Point u = Minus(item.glyphPoints[1], item.glyphPoints[0]);
    if (u.x == 0 && u.y == 0) return;
    const auto along = [&u](Point p) { return p.x * u.x + p.y * u.y; };
    bool forwards = true;
    // One glyph that starts behind its predecessor makes the run leftward. A lone glyph has no
    // neighbour to compare and counts as forward.
    for (std::uint64_t g = first; g < last && forwards; ++g)
      forwards = along(item.glyphPoints[2 * (g + 1)]) >= along(item.glyphPoints[2 * g]);
    if (forwards) return;
    // Three glyphs 5 wide at x 20, 15 and 10 give from 25 and to 10, with the carets at 25 and 10
    // too. All covered glyphs are searched, because in a run that changes direction the first and
    // last need not be the outermost.
    from = to = item.glyphPoints[2 * first];
    for (std::uint64_t g = first; g <= last; ++g)
      for (const Point& p : {item.glyphPoints[2 * g], item.glyphPoints[2 * g + 1]}) {
        if (along(p) > along(from)) from = p;
        if (along(p) < along(to)) to = p;
      }
    start = item.glyphPoints[2 * first + 1];
    end = item.glyphPoints[2 * last];
  }

  // Spans the whole run even when only part of it is covered, so an empty segment still reports
  // the run's direction.
  Point Baseline() const {
    if (!run_ || run_->glyphs.empty()) return {};
    return Minus(run_->GetEndPoint(), run_->GetGlyphPointDevice(0, 0, 1));
  }
  void Push(Point p, std::int32_t kind) { out_.points.push_back({p.x, p.y, kind}); }

  void StartSegment(Point p) {
    segmentOpen_ = true;
    segmentStart_ = p;
    // Only the page's first segment writes the start caret, and it does so before its quad is
    // pushed, which keeps the points in the order that the marks describe.
    if (startsHere_ && out_.startEdgeBegin == out_.startEdgeEnd) {
      out_.startEdgeBegin = out_.points.size();
      Push(Plus(p, run_->deviceLineBottom), PathPoint::kMove);
      Push(Plus(p, run_->deviceLineTop), PathPoint::kLine);
      out_.startEdgeEnd = out_.quadsBegin = out_.points.size();
      out_.firstRunDirection = Baseline();
    }
  }
  void SetSegmentEnd(Point p) {
    // Called again as coverage grows; the latest call decides the pending end caret.
    segmentEnd_ = p;
    endEdgeFirst_ = Plus(p, run_->deviceLineBottom);
    endEdgeSecond_ = Plus(p, run_->deviceLineTop);
    out_.lastRunDirection = Baseline();
    endEdgePending_ = true;
  }
  void EmitQuad() {
    // A segment of no width leaves no quad, though StartSegment and SetSegmentEnd have already
    // recorded its carets.
    if (segmentStart_ == segmentEnd_) return;
    const Point d = run_->deviceLineBottom, a = run_->deviceLineTop;
    Push(Plus(segmentStart_, d), PathPoint::kMove);
    Push(Plus(segmentEnd_, d), PathPoint::kLine);
    Push(Plus(segmentEnd_, a), PathPoint::kLine);
    Push(Plus(segmentStart_, a), PathPoint::kLine);
    Push({}, PathPoint::kClose);
  }
  // An image's unit square through its matrix.
  void FigureQuad(const Matrix& m) {
    const Point corners[4] = {TransformPoint(m, {0, 0}), TransformPoint(m, {0, 1}),
                              TransformPoint(m, {1, 1}), TransformPoint(m, {1, 0})};
    const std::size_t first = out_.points.size();
    for (int i = 0; i < 4; ++i) Push(corners[i], i == 0 ? PathPoint::kMove : PathPoint::kLine);
    Push({}, PathPoint::kClose);
    // When an image comes first, the start edge gets no points of its own: its marks name the
    // first two points of the image's quad, so the two spans overlap.
    if (startsHere_ && out_.startEdgeBegin == out_.startEdgeEnd) {
      out_.startEdgeBegin = out_.quadsBegin = first;
      out_.startEdgeEnd = first + 2;
    }
    // The end caret is the right side of the corners' bounding box, so for a turned image it stays
    // upright and need not match a side of the image.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& c : corners) {
      x0 = std::fmin(x0, c.x);
      x1 = std::fmax(x1, c.x);
      y0 = std::fmin(y0, c.y);
      y1 = std::fmax(y1, c.y);
    }
    endEdgeFirst_ = {x1, y1};
    endEdgeSecond_ = {x1, y0};
    endEdgePending_ = true;
  }

  StructureOrder order_;
  const content::ContentRange& range_;
  document::PageID page_;
  HighlightPath& out_;
  bool ignoreImages_;
  bool startsHere_;
  bool endsHere_;
  // Set only between BeginTextRun and EndTextRun. An open segment implies that it is set, which
  // EmitQuad relies on.
  const render::TextContext* run_ = nullptr;
  bool segmentOpen_ = false;
  bool wholeRun_ = false;
  Point segmentStart_, segmentEnd_;
  bool endEdgePending_ = false;
  Point endEdgeFirst_, endEdgeSecond_;
};

// The items of the mark in playback order (or backwards); false from the
// handler ends the walk, and so does this answer.
bool WalkItems(const TextInfo& info, content::ContentRange mark, TextInfoHandler& handler,
               bool forwards) {
  if (ContentBefore(mark.end, mark.start)) std::swap(mark.start, mark.end);
  const std::int32_t page = info.page.empty() ? -2 : info.page.m_map->GetPageIndex(info.page);
  // Entries limit the walk only on the pages where the mark starts or ends. For a mark from entry
  // 5 of page 0 to entry 5 of page 2, page 0 is walked from entry 5 on, page 1 in full and page 2
  // up to entry 5.
  const std::uint64_t lower = mark.start.PageIndex() < page ? 0 : mark.start.entry;
  const bool bounded = !(mark.end.PageIndex() > page);
  const std::uint64_t upper = mark.end.entry;
  auto visit = [&](const TextInfoItem& item) {
    return item.kind == TextInfoItem::kTextRun ? handler.VisitTextRun(info.runs[item.index], mark)
                                               : handler.VisitImage(info.images[item.index], mark);
  };
  auto entryOf = [&](const TextInfoItem& item) {
    return item.kind == TextInfoItem::kTextRun ? info.runs[item.index].position.entry
                                               : info.images[item.index].position.entry;
  };
  if (forwards) {
    for (const TextInfoItem& item : info.items) {
      const std::uint64_t entry = entryOf(item);
      // Relies on the items standing in rising entry order. The end's own entry is still visited,
      // and the handler clips inside it.
      if (bounded && entry > upper) break;
      if (entry < lower) continue;
      if (!visit(item)) return false;
    }
  } else {
    for (auto item = info.items.rbegin(); item != info.items.rend(); ++item) {
      const std::uint64_t entry = entryOf(*item);
      if (bounded && entry > upper) continue;
      if (entry < lower) break;
      if (!visit(*item)) return false;
    }
  }
  return true;
}

}  // namespace highlight_detail

namespace hld = highlight_detail;

void WalkTextInfo(const TextInfo& info, const content::ContentRange* range,
                  const PageStructure* structure, TextInfoHandler& handler, bool forwards) {
  const document::PageID page = info.page;
  content::ContentRange working{hld::PageStart(page), hld::PageEnd(page)};
  if (range) {
    const std::int32_t index = page.empty() ? -2 : page.m_map->GetPageIndex(page);
    if (index < range->start.PageIndex() || range->end.PageIndex() < index) return;
    working = *range;
  }
  const StructureNode* root = structure ? structure->ActiveRoot() : nullptr;
  if (!root || !forwards) {
    hld::WalkItems(info, working, handler, forwards);
    return;
  }
  using Order = hld::StructureOrder;
  const bool startsHere = working.start.page == page;
  const bool endsHere = working.end.page == page;
  const StructureNode* startLeaf = startsHere ? Order::FindLeaf(root, working.start) : nullptr;
  const StructureNode* endLeaf = endsHere ? Order::FindLeaf(root, working.end) : nullptr;
  // Ends given against reading order are exchanged together with their leaves. Otherwise the visit
  // below would pass the end leaf before it met the start leaf, and would then run on to the
  // page's last leaf.
  if (startLeaf && endLeaf && endLeaf->order() < startLeaf->order()) {
    std::swap(working.start, working.end);
    std::swap(startLeaf, endLeaf);
  }
  if (working.start.page != page) working.start = hld::PageStart(page);
  if (working.end.page != page) working.end = hld::PageEnd(page);
  // Without a start leaf, coverage may begin at the first leaf, and only the clip in content order
  // limits it.
  bool met = !startLeaf;
  VisitLeaves(root, [&](const StructureNode& node) {
    const content::ContentRange* leafRange = node.leafRange();
    if (!leafRange) return true;
    content::ContentRange mark = *leafRange;
    // An end that lies in no leaf (a range from the page's start, say)
    // clips the leaves in content order.
    if (!startLeaf && hld::ContentBefore(mark.start, working.start)) mark.start = working.start;
    if (!endLeaf && hld::ContentBefore(working.end, mark.end)) mark.end = working.end;
    // A leaf clipped to nothing must be left out here, because WalkItems would swap the reversed
    // ends and cover what lies between them.
    if (hld::ContentBefore(mark.end, mark.start)) return true;
    if (!met) {
      if (&node != startLeaf) return true;
      mark.start = working.start;
      met = true;
    }
    const bool last = &node == endLeaf;
    if (last) mark.end = working.end;
    // The end leaf is the last one read within the range, so the visit stops there, as it does
    // when the handler answers false.
    return hld::WalkItems(info, mark, handler, true) && !last;
  });
}

std::unique_ptr<HighlightPath> ComputeHighlight(mvk::pdf::document& document,
                                                document::PageID page,
                                                const content::ContentRange& range,
                                                const PendingRecords* pending, bool ignoreImages,
                                                bool tagged) {
  auto path = std::make_unique<HighlightPath>();
  const std::int32_t index = page.empty() ? -2 : page.m_map->GetPageIndex(page);
  // The caller gets an empty path here, not null, and no fonts, structure or text are loaded.
  if (index < range.start.PageIndex() || range.end.PageIndex() < index) return path;
  render::InstallDocumentFonts();
  document::DocumentCaches& caches = document.caches();
  if (index >= 0) document.store().PrefetchPageData(index);
  StructureCache& cache =
      tagged ? GetTaggedStructureCache(caches) : GetUntaggedStructureCache(caches);
  // This pointer keeps the structure alive while the handler and the walk use it through raw
  // pointers.
  const std::shared_ptr<PageStructure> structure = cache.GetPageStructure(document, page);
  hld::HighlightMarkHandler handler(structure.get(), range, page, *path, ignoreImages);
  if (!pending) {
    const std::shared_ptr<const TextInfo> info = GetTextInfoCache(caches).GetTextInfo(caches, page);
    WalkTextInfo(*info, &range, structure.get(), handler, true);
  } else {
    const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
        document::GetPageDisplayListCache(caches),
        document::GetPageDictionary(document.store(), page));
    TextConsumerSetup setup(&caches);
    StructureEnumerator enumerator(setup, list, page, handler, *structure, pending->begin,
                                   pending->end);
    EnumerateLeaves(handler, enumerator, structure->ActiveRoot());
  }
  handler.Finish();
  return path;
}

Rectangle HighlightBounds(mvk::pdf::document& document, const content::ContentRange& range) {
  // Reading order of the document's own kind: an untagged page has no
  // tagged leaves to follow.
  const bool tagged = mvk::pdf::find_structure_tree_root(document).has_value();
  const std::unique_ptr<HighlightPath> path =
      ComputeHighlight(document, range.start.page, range, nullptr, false, tagged);
  // The limits start inverted so that the first point replaces them. If no quad point is met, x0
  // keeps its starting value, which is the test for an empty highlight below.
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
  for (std::size_t i = path->quadsBegin; i < path->quadsEnd; ++i) {
    const PathPoint& p = path->points[i];
    // Close points carry the coordinates 0, 0 and would stretch the box to the origin.
    if (p.kind == PathPoint::kClose) continue;
    x0 = std::fmin(x0, p.x);
    y0 = std::fmin(y0, p.y);
    x1 = std::fmax(x1, p.x);
    y1 = std::fmax(y1, p.y);
  }
  if (x0 == DBL_MAX) return {DBL_MAX, DBL_MAX, x1, y1};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace morvane::pdf::textextract
