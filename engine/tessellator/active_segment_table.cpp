// The active segment table's edges, winding and steps; crossings are in
// ast_crossings.cpp, regions in ast_regions.cpp, output in
// ast_triangulation.cpp.
#include "engine/tessellator/active_segment_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace BTESS {

namespace {

// Sweeps down through increasing y, keeping the edges that cross the current level in a circular
// list ordered from left to right, with winding and ordinal numbers. Local minima put pairs of
// edges into a pending list; stepToY merges them, lets the regions react, handles crossings up to
// the new level and then advances each edge. Ended edges are marked dead and stay linked until the
// next step has updated the regions around them. Edges come from a store with a free list, and a
// work budget stops runs that grow too large. A table must be reset before it steps.
constexpr double kAstLargest = std::numeric_limits<double>::max();
constexpr double kAstLowest = std::numeric_limits<double>::lowest();
// 2^-52, the gap between 1 and the next double.
constexpr double kAstEps = 0x1p-52;

}  // namespace

using AST = CActiveSegmentTableV2_T<double>;

AST::CActiveSegmentTableV2_T() : currentY_(kAstLowest), newY_(kAstLowest),
                                 crossingCurrentY_(kAstLowest), crossingPreviousY_(kAstLowest) {
  options_.tolerance = 0.03125;
  options_.dimension = 2;
  // The head is a sentinel linked to itself: the list is empty when head_.next is &head_, and
  // linking needs no null checks.
  head_.next = head_.previous = &head_;
}

AST::~CActiveSegmentTableV2_T() = default;

void AST::charge(std::uint64_t units) {
  // Compared before subtracting, because the budget is unsigned and would wrap to a huge number.
  // With 10 left, a charge of 12 throws and leaves the 10.
  if (units > budget_)
    throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                       "beztessellator/sources/CBezierShapesEngine", 49);
  budget_ -= units;
}

void AST::reset(std::int32_t fillRule, const sEngineOptions& options, TriangleSink& sink,
                double y, std::uint64_t workBudget) {
  // Clearing comes first, so edges and regions left by an earlier run go back to the free lists
  // before the new state is set.
  clear();
  fillRule_ = fillRule;
  options_ = options;
  sink_ = &sink;
  budget_ = workBudget;
  currentY_ = newY_ = y;
  crossingCurrentY_ = crossingPreviousY_ = y;
  pendingReorders_ = 0;
}

void AST::clear() {
  // Edges of the list and pending edges go back to the free list; regions
  // and their chains too (a failed run leaves some open).
  while (head_.next != &head_) {
    sActiveEdge* e = head_.next;
    unlink(e);
    freeEdge(e);
  }
  // Pending edges are not linked yet, so the loop above has not freed them. Those in removal_ are
  // still linked and were freed there; freeing them again would put them on the free list twice.
  for (sActiveEdge* e : pending_) freeEdge(e);
  pending_.clear();
  removal_.clear();
  events_.clear();
  futurePairs_.clear();
  clearForward_.clear();
  clearBackward_.clear();
  if (openRegions_) {
    // A failed run leaves regions and chain nodes handed out: every record
    // of the two stores goes back to its free list.
    freeRegions_ = nullptr;
    for (sRegion& r : regionStore_) {
      r = sRegion();
      r.nextFree = freeRegions_;
      freeRegions_ = &r;
    }
    freeNodes_ = nullptr;
    for (sChainNode& n : nodeStore_) {
      n.next = freeNodes_;
      freeNodes_ = &n;
    }
    openRegions_ = 0;
  }
  liveCount_ = 0;
}

// Edges.

AST::sActiveEdge* AST::newEdge(CSegment* segment, bool backward) {
  // Reuses a freed record when there is one, wiped to its defaults. The direction flag must be set
  // before setUpEdge, which keeps it but does not set it.
  sActiveEdge* e;
  if (freeEdges_) {
    e = freeEdges_;
    freeEdges_ = e->next;
    --freeEdgeCount_;
    *e = sActiveEdge();
  } else {
    e = &edgeStore_.emplace_back();
  }
  e->flags = backward ? kBackward : 0;
  setUpEdge(e, segment);
  return e;
}

// The free list runs through the same next pointer as the active list, so an edge has to be
// unlinked before it comes here.
void AST::freeEdge(sActiveEdge* e) {
  e->region = nullptr;
  e->previous = nullptr;
  e->next = freeEdges_;
  freeEdges_ = e;
  ++freeEdgeCount_;
}

// Loads a segment into an edge, new or already in the list. Region, winding and ordinal are left
// alone, so an edge that goes on to its next segment keeps its place and its region.
void AST::setUpEdge(sActiveEdge* e, CSegment* s) {
  e->segment = s;
  const sPoint& top = s->upper();
  const sPoint& bottom = s->lower();
  e->pointEmitted = top;
  e->bottomPoint = bottom;
  e->paramEmitted = s->endParam(s->upperEnd);
  e->paramBottom = s->endParam(s->lowerEnd);
  // Keeps the flags that belong to the edge and clears those that describe the old segment, which
  // are worked out again below.
  e->flags &= static_cast<std::uint16_t>(kInside | kBoundary | kBackward | kDead | kReplaced);
  if (s->upperEnd == 0) e->flags |= kDownward;
  const double dy = bottom.y - top.y;
  const double dx = bottom.x - top.x;
  if (s->isHorizontal()) {
    e->flags |= kHorizontal;
    // A horizontal segment has no finite slope; the largest values avoid the division by zero and
    // sort it beyond all ordinary slopes.
    e->slope = dx < 0 ? -kAstLargest : kAstLargest;
  } else {
    e->slope = dx / dy;
  }
  if (s->isVertical()) e->flags |= kVertical;
  e->bottomY = bottom.y;
  e->topY = top.y;
  const double b = s->midpointOffset();
  e->xSpread = std::fabs(b);
  // The bound is the left side of a band of width xSpread that follows the slope. Top x 10 with
  // offset -2 gives bound 8 and spread 2, so 8 to 10; offset +2 gives 10 to 12.
  e->topXBound = b < 0 ? top.x + b : top.x;
  e->xEstimate = e->xEstimateNext = e->topXBound;
  e->cachedX = top.x;
  e->cachedY = top.y;
  if (s->flags & (kSegEndsAtMinimum | kSegStartsAtMinimum)) e->flags |= kAtMinimum;
  if (s->flags & (kSegEndsAtMaximum | kSegStartsAtMaximum)) e->flags |= kAtMaximum;
}

double AST::edgeXAtY(sActiveEdge* e, double y) {
  // Returns the stored x for the same y, so at an edge's top the answer is exactly the vertex and
  // edges that share it compare equal.
  if (y == e->cachedY) return e->cachedX;
  if (!(e->flags & kHorizontal)) {
    e->cachedX = e->segment->xAtY(y);
    e->cachedY = y;
    return e->cachedX;
  }
  // A horizontal edge has no single x: it gives its stored x up to its own level and its right end
  // below it.
  return y > e->cachedY ? e->segment->right().x : e->cachedX;
}

// Answers 1 when a runs to the left of b just below y, -1 for the reverse and 0 when they are
// nearly parallel.
int AST::directionOrder(sActiveEdge* a, sActiveEdge* b, double y) {
  double ax, ay, bx, by;
  a->segment->tangentAtY(y, ax, ay);
  b->segment->tangentAtY(y, bx, by);
  // Tangents follow the segment's parameter, so those of segments that run upward are turned round
  // to make both point down.
  if (!(a->flags & kDownward)) {
    ax = -ax;
    ay = -ay;
  }
  if (!(b->flags & kDownward)) {
    bx = -bx;
    by = -by;
  }
  // With a pointing straight down as (0, 1) and b as (1, 1), d is 1: b leans to the right, so a
  // comes first.
  const double d = bx * ay - by * ax;
  if (std::fabs(d) < kAstEps) return 0;
  return d > 0 ? 1 : -1;
}

// Position decides first, then direction, slope and finally the segment's id, so that edges lying
// on top of each other still get a fixed order for the sort.
bool AST::edgeLess(sActiveEdge* a, sActiveEdge* b, double y) {
  const double xa = edgeXAtY(a, y), xb = edgeXAtY(b, y);
  if (xa != xb) return xa < xb;
  if (const int order = directionOrder(a, b, y)) return order > 0;
  if (a->slope != b->slope) return a->slope < b->slope;
  return a->segment->id < b->segment->id;
}

bool AST::edgeLessFast(sActiveEdge* a, sActiveEdge* b, double y) {
  // Compares the bands from xEstimate to xEstimate + xSpread and evaluates the curves only when
  // they touch. Estimates 1 and 2 with spread 0.5 are settled at once, since 1.5 is less than 2.
  // The small margin absorbs rounding in the estimates.
  const double la = a->xEstimate, lb = b->xEstimate;
  if (la + a->xSpread < lb - 4 * kAstEps * std::max(std::fabs(lb), 1.0)) return true;
  if (lb + b->xSpread < la - 4 * kAstEps * std::max(std::fabs(la), 1.0)) return false;
  return edgeLess(a, b, y);
}

void AST::applyWinding(sActiveEdge* e, std::int32_t& w, std::int32_t& k) const {
  // A dead edge no longer counts: it copies the values of the edge to its left and passes them on
  // unchanged.
  if (e->flags & kDead) {
    e->winding = w;
    e->ordinal = k;
    return;
  }
  std::int32_t next;
  if (fillRule_ == 1) {
    next = w + 1;
    e->flags |= kBoundary;
  } else {
    next = (e->flags & kDownward) ? w + 1 : w - 1;
    // A boundary is where the winding leaves or reaches 0. Edges down, down, up, up give 1, 2, 1,
    // 0, so just the first and last are boundaries. Under rule 1 the same four give 1, 2, 3, 4 and
    // all are boundaries.
    if (next == 0 || (std::abs(next) == 1 && w == 0))
      e->flags |= kBoundary;
    else
      e->flags &= static_cast<std::uint16_t>(~kBoundary);
  }
  e->winding = next;
  // On a boundary this tells whether the filled side lies to the right: odd for 1 or -1, even for
  // 0.
  if (next & 1)
    e->flags |= kInside;
  else
    e->flags &= static_cast<std::uint16_t>(~kInside);
  w = next;
  e->ordinal = ++k;
}

// Starts from the left neighbour's numbers, so those must be right already. It runs to the end of
// the list because a change at one edge shifts the numbers of those after it.
void AST::windFrom(sActiveEdge* first) {
  std::int32_t w = 0, k = 0;
  if (first->previous != &head_) {
    w = first->previous->winding;
    k = first->previous->ordinal;
  }
  for (sActiveEdge* e = first; e != &head_; e = e->next) applyWinding(e, w, k);
}

void AST::unlink(sActiveEdge* e) {
  e->previous->next = e->next;
  e->next->previous = e->previous;
  e->previous = e->next = nullptr;
}

// Passing &head_ as before appends at the right end.
void AST::linkBefore(sActiveEdge* e, sActiveEdge* before) {
  e->next = before;
  e->previous = before->previous;
  before->previous->next = e;
  before->previous = e;
}

// Expects right to follow left directly. Windings and ordinals are not renumbered here.
void AST::swapAdjacent(sActiveEdge* left, sActiveEdge* right) {
  unlink(left);
  linkBefore(left, right->next);
}

// Steps.

double AST::insertLocalMinimum(CSegment* start) {
  // The contour has its local top between start and start->next. One edge walks back along
  // previous from it, the other forward along next, and both go down.
  CSegment* behind = start;
  CSegment* ahead = start->next;
  if (!ahead) return kAstLargest;
  if (behind->isHorizontal()) {
    // Horizontal segments at the top are passed over. Coming back to the starting segment means
    // there is no other kind, and the null makes the function give up below.
    CSegment* s = behind->previous;
    while (s != start && s->isHorizontal()) s = s->previous;
    behind = s == start ? nullptr : s;
  }
  if (ahead->isHorizontal()) {
    CSegment* s = ahead->next;
    while (s != start->next && s->isHorizontal()) s = s->next;
    ahead = s == start->next ? nullptr : s;
  }
  // A contour of horizontal segments only encloses nothing.
  if (!behind || !ahead) return kAstLargest;
  sActiveEdge* backward = newEdge(behind, true);
  sActiveEdge* forward = nullptr;
  try {
    forward = newEdge(ahead, false);
    pending_.push_back(backward);
    pending_.push_back(forward);
  } catch (...) {
    // An edge belongs to the table once it is in pending_. If the second insertion fails, backward
    // is already there and is left for clear, while forward is freed here.
    if (forward && (pending_.empty() || pending_.back() != forward)) freeEdge(forward);
    if (pending_.empty() || pending_.back() != backward) freeEdge(backward);
    throw;
  }
  // The nearer bottom bounds the next step. The early returns give the largest double, which
  // constrains nothing.
  return std::min(backward->bottomY, forward->bottomY);
}

void AST::mergePending(sActiveEdge*& firstAffected, sActiveEdge*& lastAffected) {
  // The level reached by the last step, where pending edges begin; stepToY moves currentY_ on
  // after this call.
  const double y = currentY_;
  sActiveEdge* firstInserted = nullptr;
  sActiveEdge* lastInserted = nullptr;
  if (!pending_.empty()) {
    charge(pending_.size());
    if (pending_.size() > 1)
      std::sort(pending_.begin(), pending_.end(),
                [&](sActiveEdge* a, sActiveEdge* b) { return edgeLess(a, b, y); });
    // Pending edges are sorted, so the search continues where the last one was placed and a single
    // pass over the list is enough.
    sActiveEdge* at = head_.next;
    for (sActiveEdge* p : pending_) {
      while (at != &head_ && !edgeLessFast(p, at, y)) at = at->next;
      linkBefore(p, at);
      ++liveCount_;
      if (!firstInserted) firstInserted = p;
      lastInserted = p;
    }
    pending_.clear();
    windFrom(firstInserted);
  }
  // The leftmost and rightmost by position: ordinals, a live edge before a
  // dead one with the same ordinal.
  const auto before = [](const sActiveEdge* a, const sActiveEdge* b) {
    // A dead edge shares the ordinal of the live edge to its left, so on a tie the live one comes
    // first.
    if (a->ordinal != b->ordinal) return a->ordinal < b->ordinal;
    return !(a->flags & kDead) && (b->flags & kDead);
  };
  firstAffected = firstInserted;
  lastAffected = lastInserted;
  if (!removal_.empty()) {
    // advance collects ended edges from left to right, so the front and back of removal_ are its
    // extremes.
    if (!firstAffected || before(removal_.front(), firstAffected)) firstAffected = removal_.front();
    if (!lastAffected || before(lastAffected, removal_.back())) lastAffected = removal_.back();
  }
}

double AST::stepToY(double y) {
  newY_ = y;
  crossingPreviousY_ = crossingCurrentY_;
  crossingCurrentY_ = y;
  sActiveEdge* first = nullptr;
  sActiveEdge* last = nullptr;
  mergePending(first, last);
  if (first) {
    // Regions are updated at the old level while the dead edges are still linked. These must have
    // given up their regions by the time they are freed.
    updateRegions(first, last, currentY_);
    for (sActiveEdge* e : removal_) {
      if (e->region)
        throwTessException(kTessErrorActiveSegmentTable,
                           "updateASTBoundsAtY:: *** xi past end of ast list ** ",
                           "beztessellator/sources/includes/CActiveSegmentTableV2_T", 1219);
      unlink(e);
      freeEdge(e);
      --liveCount_;
    }
    removal_.clear();
  }
  double next = kAstLargest;
  if (head_.next != &head_) {
    // The charge grows with the number of live edges, so long lists use up the budget faster.
    charge(liveCount_);
    if (detectCrossings(y)) processCrossings(y);
    dropEventsUpTo(y);
    crossingPreviousY_ = y;
    // Advancing comes after the crossings, which may change the order of the edges it walks
    // through. The result is the nearest bottom below y, or the largest double when nothing is
    // left.
    next = advance(y);
  }
  currentY_ = y;
  return next;
}

CSegment* AST::walkNext(const sActiveEdge* e, CSegment* s) {
  return (e->flags & kBackward) ? s->previous : s->next;
}

double AST::advance(double y) {
  double next = kAstLargest;
  for (sActiveEdge* e = head_.next; e != &head_; e = e->next) {
    if (e->bottomY > y) {
      // Follows the chord from the band's left side: bound 8 at top y 0 with slope 0.5 gives 10 at
      // y 4.
      e->xEstimate = (e->flags & kHorizontal) ? e->segment->right().x
                                              : e->topXBound + (y - e->topY) * e->slope;
      next = std::min(next, e->bottomY);
      continue;
    }
    // Ending here: the estimate for y is the bottom (edges merged at the
    // next step are placed against it).
    e->xEstimate = e->bottomPoint.x;
    // Must happen before the edge moves to another segment, as setUpEdge clears the flag that says
    // there are pairs to forget.
    if (e->flags & kCached) forgetSegmentPairs(e);
    // Where the edge goes on: the next segment in its walking direction,
    // past a run of horizontal segments; at a maximum it ends.
    CSegment* following = nullptr;
    bool replaced = false;
    if (!(e->segment->flags & (kSegStartsAtMaximum | kSegEndsAtMaximum))) {
      CSegment* s = walkNext(e, e->segment);
      if (s && s->isHorizontal()) {
        CSegment* runStart = s;
        while (s && s->isHorizontal()) {
          s = walkNext(e, s);
          // Back at the start of the run: the contour has nothing but horizontal segments, and
          // without this test the loop would not end.
          if (s == runStart) {
            s = nullptr;
            break;
          }
        }
        // After a horizontal run the contour goes on at a different x, so the edge cannot simply
        // continue in its place.
        replaced = s != nullptr;
      }
      // The segment must go on downward from the vertex reached; one that
      // climbs from it meets a maximum.
      if (s && s != e->segment) {
        // The end where the walk enters the segment: its last point when going backward, its first
        // when going forward.
        const sPoint& junction = replaced ? ((e->flags & kBackward) ? s->last() : s->first())
                                          : e->bottomPoint;
        if (s->upper() == junction && !s->isHorizontal()) following = s;
      }
      if (!following) replaced = false;
    }
    // Done while the edge still holds the finished segment's bottom, which setUpEdge would
    // overwrite.
    if ((e->flags & kBoundary) && e->region) handOverToBottom(e);
    if (following && !replaced) {
      // The next segment starts at the same vertex, so the edge keeps its position in the list.
      setUpEdge(e, following);
      next = std::min(next, e->bottomY);
      continue;
    }
    if (replaced) {
      e->flags |= kReplaced;
      // The continuation waits in pending_ and is placed by its own x at the next step, while the
      // old edge ends here.
      sActiveEdge* n = newEdge(following, (e->flags & kBackward) != 0);
      try {
        pending_.push_back(n);
      } catch (...) {
        freeEdge(n);
        throw;
      }
    }
    // Stays in the list until the next step, when the regions on both sides are updated and it is
    // freed.
    e->flags |= kDead;
    removal_.push_back(e);
  }
  if (!removal_.empty()) {
    // Continuations are not in the list yet, so the loop above has not counted their bottoms;
    // without them the next step could go past one.
    for (sActiveEdge* p : pending_) next = std::min(next, p->bottomY);
    // Takes the dead edges out of the count: two neighbours with windings 1 and 0 both become 0
    // when they end together.
    windFrom(removal_.front());
  }
  return next;
}

}  // namespace BTESS
