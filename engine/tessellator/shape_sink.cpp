/*
 * Turns path calls into linked rings of snapped segments for the sweep. Curves are split into
 * monotone pieces that come back through quad and line, which take memory from the arenas and
 * append to the open contour. Closing links the chain into a ring and marks its extrema, and
 * collectStartSegments reads those marks, so it has to run after the contours are closed. Segments
 * belong to the arenas and must not be used after release; contour records are recycled through a
 * free list.
 */
#include "engine/tessellator/shape_sink.h"

#include <cmath>
#include <new>

#include "engine/tessellator/bezier_helpers.h"
#include "engine/tessellator/simple_path.h"

namespace BTESS {

// Blocks and arenas.

void* CShapeBlockPool::take() {
  if (free_) {
    FreeBlock* b = free_;
    free_ = b->next;
    --count_;
    return b;
  }
  return ::operator new(kBlockBytes);
}

void CShapeBlockPool::give(void* block) {
  // The link is written over the start of the block, so its contents are lost as soon as it is
  // given back.
  auto* b = static_cast<FreeBlock*>(block);
  b->next = free_;
  free_ = b;
  ++count_;
}

void CShapeBlockPool::trim(std::size_t keep) {
  while (count_ > keep) {
    FreeBlock* b = free_;
    free_ = b->next;
    --count_;
    ::operator delete(b);
  }
}

void* CShapeArena::allocate(std::size_t bytes) {
  // Rounds up to a multiple of 8: 13 + 7 = 20, masked to 16.
  bytes = (bytes + 7) & ~std::size_t{7};
  // Must come before a block is taken: a larger request would not fit even an empty one and would
  // run past its end.
  if (bytes > CShapeBlockPool::kPayload) throw std::bad_alloc();
  // Only the newest block is tried; space left in older ones stays unused. At 48 bytes each, 21
  // requests fill 1008 bytes and the 22nd starts a new block.
  if (!blocks_ || blocks_->used + bytes > CShapeBlockPool::kPayload) {
    auto* h = static_cast<Header*>(pool_.take());
    h->next = blocks_;
    h->used = 0;
    h->reserved = 0;
    blocks_ = h;
  }
  void* p = reinterpret_cast<unsigned char*>(blocks_ + 1) + blocks_->used;
  blocks_->used += bytes;
  return p;
}

void CShapeArena::release() {
  while (blocks_) {
    // Read before give, which overwrites the start of the block with its own link.
    Header* next = blocks_->next;
    pool_.give(blocks_);
    blocks_ = next;
  }
}

// Contours.

CShape::ShapeContour* CShape::ContourSet::take() {
  ShapeContour* c;
  if (freeList_) {
    c = freeList_;
    freeList_ = c->nextFree;
    *c = ShapeContour();
  } else {
    c = new ShapeContour();
  }
  try {
    contours_.push_back(c);
  } catch (...) {
    // If the list cannot grow, the record goes to the free list instead of leaking.
    c->nextFree = freeList_;
    freeList_ = c;
    throw;
  }
  return c;
}

void CShape::ContourSet::releaseAll() {
  for (ShapeContour* c : contours_) {
    c->first = c->last = nullptr;
    c->nextFree = freeList_;
    freeList_ = c;
  }
  contours_.clear();
}

double CShape::snap(double v) {
  // For example 3.3 * 32 = 105.6 rounds to 106, giving 3.3125. The range test below is negated so
  // that NaN fails it too, and it must precede the cast, which is undefined for values an int32
  // cannot hold.
  const double scaled = std::nearbyint(v * 32);
  // Outside the 32-bit grid (or not a number) the path cannot be taken in.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
    throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                       "beztessellator/sources/CBezierShapesEngine", 49);
  return static_cast<double>(static_cast<std::int32_t>(scaled)) * 0.03125;
}

double CShape::clampControl(double s, double c, double e, double x) {
  // The product is zero or negative exactly when c lies between the ends or on one of them.
  if ((c - s) * (c - e) <= 0) return c;
  if (e > s) {
    if (c < s && s - c <= x) return s;
    if (c > e && c - e <= x) return e;
  } else if (e < s) {
    if (c < e && e - c <= x) return e;
    if (c > s && c - s <= x) return s;
  }
  // Reached when both ends are equal or c is too far out. With s = e = 3 and x = 0.5, 3.1 becomes
  // 3; a control too far outside unequal ends is also more than x from s, so it is kept.
  return std::fabs(c - s) <= x ? s : c;
}

bool CShape::isContourClosed(const ShapeContour& contour) {
  return contour.first && contour.last->next == contour.first &&
         contour.first->first() == contour.last->last();
}

namespace {

// p precedes q: smaller y, then smaller x.
bool shapeStartPrecedes(const sPoint& p, const sPoint& q) {
  return p.y < q.y || (p.y == q.y && p.x < q.x);
}

// An extremum is a vertex, so both segments meeting there are marked. This needs previous to be
// set, hence a linked ring.
void markShapeMinimum(CSegment* s) {
  s->flags |= kSegStartsAtMinimum;
  s->previous->flags |= kSegEndsAtMinimum;
}

void markShapeMaximum(CSegment* s) {
  s->flags |= kSegStartsAtMaximum;
  s->previous->flags |= kSegEndsAtMaximum;
}

}  // namespace

CSegment* CShape::findLowestStart(const ShapeContour& contour) {
  CSegment* lowest = contour.first;
  for (CSegment* s = contour.first->next; s && s != contour.first; s = s->next)
    if (shapeStartPrecedes(s->first(), lowest->first())) lowest = s;
  return lowest;
}

// Walks the ring once from its lowest vertex, holding a candidate minimum and a candidate maximum;
// each is marked once y turns back. For heights -10, 0, 20, 5, 20, 0, the first 20 is marked on
// reaching 5, and 5 on reaching the next 20. A minimum still pending at the end is dropped, as it
// only leads down to s0, already marked.
void CShape::markContourExtrema(ShapeContour& contour) {
  CSegment* s0 = findLowestStart(contour);
  markShapeMinimum(s0);
  CSegment* descending = nullptr;
  CSegment* ascending = nullptr;
  CSegment* highest = contour.first;
  for (CSegment* p = s0->next; p != s0; p = p->next) {
    const sPoint& q = p->first();
    const double predecessorY = p->previous->first().y;
    if (!descending) {
      if (q.y < predecessorY) descending = p;
    } else if (shapeStartPrecedes(q, descending->first())) {
      descending = p;
    } else if (q.y > descending->first().y) {
      markShapeMinimum(descending);
      descending = nullptr;
    }
    if (!ascending) {
      if (q.y > predecessorY) ascending = p;
    } else if (q.y > ascending->first().y ||
               (q.y == ascending->first().y && ascending->first().x <= q.x)) {
      ascending = p;
    } else if (q.y < ascending->first().y) {
      markShapeMaximum(ascending);
      ascending = nullptr;
    }
    if (q.y > highest->first().y || (q.y == highest->first().y && highest->first().x <= q.x))
      highest = p;
  }
  // The walk stops before s0, so a maximum just ahead of it is still pending. In the square (0,0),
  // (10,0), (10,10), (0,10) this marks (10,10): at equal height the larger x wins.
  if (ascending) markShapeMaximum(ascending);
  // A ring lying at one height never rises, so this alone gives it a maximum: (0,0) to (10,0) and
  // back marks (10,0).
  if (!(highest->flags & (kSegStartsAtMaximum | kSegEndsAtMaximum))) markShapeMaximum(highest);
  contour.first = s0;
  contour.last = s0->previous;
}

// Does nothing for an empty or already closed contour, so repeated closes are harmless. Both links
// are set first because marking follows previous.
void CShape::closeContour(ShapeContour& contour) {
  if (!contour.first || isContourClosed(contour)) return;
  contour.last->next = contour.first;
  contour.first->previous = contour.last;
  markContourExtrema(contour);
}

void CShape::collectStartSegments(const ContourSet& contours, StartSet& starts) {
  for (const ShapeContour* c : contours.contours()) {
    if (!c->first) continue;
    bool any = false;
    CSegment* s = c->first;
    do {
      if (s->flags & kSegEndsAtMinimum) {
        starts.insert(s);
        any = true;
      }
      s = s->next;
    } while (s && s != c->first);
    // Marks are set only on closing, so a contour left open enters by its last segment.
    if (!any) starts.insert(c->last);
  }
}

// The sink.

using ShapeSink = CShape::CShapeSink<double, true>;

CShape::ShapeContour* ShapeSink::openContour() {
  // Drawing after a close (or before any move) starts a contour at the
  // current point.
  if (!contour_ || (contour_->first && contour_->last->next)) {
    contour_ = contours_.take();
  }
  return contour_;
}

// Closes the contour before it, then reuses the current record if nothing was drawn in it.
// current_ keeps the exact point for splitting curves, while snappedCurrent_ is where the next
// segment starts, so neighbours meet exactly.
bool ShapeSink::moveTo(double x, double y) {
  closePath();
  if (!contour_ || contour_->first) contour_ = contours_.take();
  current_ = {x, y};
  snappedCurrent_ = {snap(x), snap(y)};
  return true;
}

bool ShapeSink::lineTo(double x, double y) {
  line(current_.x, current_.y, x, y);
  current_ = {x, y};
  return true;
}

bool ShapeSink::quadTo(double cx, double cy, double x, double y) {
  BezierHelperBase::splitQuadMonotone(*this, current_, {cx, cy}, {x, y}, tolerance_);
  current_ = {x, y};
  return true;
}

bool ShapeSink::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  BezierHelperBase::splitCubicMonotone(*this, current_, {x1, y1}, {x2, y2}, {x3, y3}, tolerance_);
  current_ = {x3, y3};
  return true;
}

bool ShapeSink::closePath() {
  // The closing line has to be added while the chain is open; once it is a ring, append would
  // start another contour.
  if (contour_ && contour_->first && !contour_->last->next &&
      !(contour_->first->first() == contour_->last->last())) {
    const sPoint start = contour_->first->first();
    lineTo(start.x, start.y);
  }
  if (contour_) CShape::closeContour(*contour_);
  return true;
}

bool ShapeSink::cubic(double, double, double x1, double y1, double x2, double y2, double x3,
                      double y3) {
  const double p[8] = {snappedCurrent_.x, snappedCurrent_.y, x1, y1, x2, y2, x3, y3};
  return BezierHelperBase::cubicToQuads(*this, p, tolerance_);
}

bool ShapeSink::line(double, double, double x1, double y1) {
  const sPoint end{snap(x1), snap(y1)};
  // Tiny steps are not lost, as the comparison is with the last snapped point: from 0, 0.01 snaps
  // to 0 and is dropped, but 0.02 snaps to 1/32 and draws.
  if (end == snappedCurrent_) return true;
  auto* pts = static_cast<sPoint*>(arenas_.points.allocate(2 * sizeof(sPoint)));
  pts[0] = snappedCurrent_;
  pts[1] = end;
  snappedCurrent_ = end;
  auto* segment =
      new (arenas_.lines.allocate(sizeof(CSegmentLine))) CSegmentLine(pts, ++segmentCounter_);
  append(segment);
  return true;
}

bool ShapeSink::quad(double, double, double cx, double cy, double x1, double y1) {
  const sPoint s = snappedCurrent_;
  const sPoint e{snap(x1), snap(y1)};
  // Snapping can push the control just outside the ends and break monotonicity. At tolerance 0.01
  // the reach is 4 * 0.04125 = 0.165, so a control at 20.1, snapped to 20.09375, is pulled back to
  // an end at 20.
  const double overshoot = 4 * (tolerance_ + 0.03125);
  const sPoint c{CShape::clampControl(s.x, snap(cx), e.x, overshoot),
                 CShape::clampControl(s.y, snap(cy), e.y, overshoot)};
  // Has to come before snappedCurrent_ moves to e, or line would see no distance and drop the
  // segment.
  if (CSimplePathTessellator<double>::isFlat(s, c, e, tolerance_)) return line(s.x, s.y, e.x, e.y);
  auto* pts = static_cast<sPoint*>(arenas_.points.allocate(3 * sizeof(sPoint)));
  pts[0] = s;
  pts[1] = c;
  pts[2] = e;
  snappedCurrent_ = e;
  auto* segment =
      new (arenas_.quads.allocate(sizeof(CSegmentQuad))) CSegmentQuad(pts, ++segmentCounter_);
  segment->extra = 0;
  append(segment);
  return true;
}

void ShapeSink::append(CSegment* segment) {
  // Fetched first because it may switch to a new contour. The first segment gets its previous link
  // only when the contour is closed.
  ShapeContour* c = openContour();
  if (c->first) {
    c->last->next = segment;
    segment->previous = c->last;
  } else {
    c->first = segment;
  }
  c->last = segment;
}

}  // namespace BTESS
