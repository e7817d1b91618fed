// Crossings of the active segment table within one step: the pairs whose
// order changes between the two heights are intersected (pairs already
// intersected are remembered), their crossing points queued as events in
// height order, and the edges of each event re-sorted just below it with
// their windings and regions updated.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tessellator/active_segment_table.h"

namespace BTESS {

namespace {

constexpr double kCrossingTolerance = 0.03125;

}  // namespace

using AST = CActiveSegmentTableV2_T<double>;

AST::sCrossingEvent* AST::addEvent(sActiveEdge* a, sActiveEdge* b, const sPoint& p, double ta,
                                   double tb) {
  const EventKey key{p.y, p.x, a->segment->id, b->segment->id};
  auto [it, inserted] = events_.try_emplace(key);
  if (inserted) {
    charge(1);
    sCrossingEvent& e = it->second;
    e.edgeA = a;
    e.edgeB = b;
    e.segmentA = a->segment;
    e.segmentB = b->segment;
    e.x = p.x;
    e.y = p.y;
    e.paramA = ta;
    e.paramB = tb;
    e.valid = 1;
  }
  return &it->second;
}

void AST::discardEvent(sCrossingEvent* event) {
  events_.erase(EventKey{event->y, event->x, event->segmentA->id, event->segmentB->id});
}

int AST::intersectForStep(sActiveEdge* e, sActiveEdge* other, double y0, double y1,
                          sCrossingEvent* found[2]) {
  sActiveEdge* a = e;
  sActiveEdge* b = other;
  if (b->segment->id < a->segment->id) std::swap(a, b);
  const SegmentPair pair{a->segment->id, b->segment->id};
  const bool bothLines = a->segment->degree == 1 && b->segment->degree == 1;
  int n = 0;
  if (!bothLines) {
    if (futurePairs_.count(pair)) {
      for (auto it = events_.lower_bound(EventKey{y0, std::numeric_limits<double>::lowest(),
                                                  std::numeric_limits<std::int32_t>::min(), 0});
           it != events_.end() && it->first.y <= y1; ++it) {
        charge(1);
        if (it->first.idA == pair.first && it->first.idB == pair.second && n < 2)
          found[n++] = &it->second;
      }
      return n;
    }
    if ((a->flags & kCached) && clearForward_.count(pair)) return 0;
  }
  sSegmentIntersection r;
  a->segment->intersect(*b->segment, r);
  bool beyond = false;
  for (int i = static_cast<int>(r.count) - 1; i >= 0; --i) {
    const sPoint& p = r.point[i];
    if (!(p.y >= y0)) continue;
    sCrossingEvent* ev = addEvent(a, b, p, r.firstParam[i], r.secondParam[i]);
    if (p.y <= y1) {
      if (n == 0 || found[n - 1] != ev) found[n++] = ev;
    } else {
      beyond = true;
      if (!bothLines) {
        auto [it, inserted] = futurePairs_.try_emplace(pair, p.y);
        if (!inserted) it->second = std::max(it->second, p.y);
      }
    }
  }
  if (n == 2 && found[1]->y < found[0]->y) std::swap(found[0], found[1]);
  if (!bothLines && !beyond && a->bottomY > y1 && b->bottomY > y1) {
    clearForward_.insert(pair);
    clearBackward_.insert({pair.second, pair.first});
    a->flags |= kCached;
    b->flags |= kCached;
  }
  return n;
}

bool AST::detectCrossings(double y) {
  const double y0 = crossingPreviousY_;
  const std::size_t n = static_cast<std::size_t>(liveCount_);
  scratch_.assign(n, nullptr);
  std::size_t start = n;
  for (sActiveEdge* e = head_.previous; e != &head_; e = e->previous) {
    if (start == 0) break;
    e->xEstimateNext = (e->flags & kHorizontal) ? e->segment->right().x
                                                : e->topXBound + (y - e->topY) * e->slope;
    std::size_t pos = --start;
    scratch_[pos] = e;
    // The x range the edge sweeps over the step (monotone edges: the
    // intervals at both heights span it).
    const double margin = 4 * 0x1p-52 * std::max(std::fabs(e->xEstimate), 1.0) + 1e-9;
    const double eHigh = std::max(e->xEstimate, e->xEstimateNext) + e->xSpread + margin;
    for (std::size_t j = pos + 1; j < n; ++j) {
      sActiveEdge* o = scratch_[j];
      if (std::min(o->xEstimate, o->xEstimateNext) >= eHigh) break;
      charge(1);
      sCrossingEvent* found[2] = {nullptr, nullptr};
      const int k = intersectForStep(e, o, y0, y, found);
      if (edgeLess(e, o, y)) {
        if (k == 2 && found[0]->y != found[1]->y) {
          // Crossed and crossed back.
          const bool sameBottom = e->bottomPoint == o->bottomPoint;
          pendingReorders_ += sameBottom && (e->flags & kAtMaximum) && (o->flags & kAtMaximum) ? 1 : 2;
          continue;
        }
        if (k == 1 && found[0]->y == y0) discardEvent(found[0]);
        if (k == 2) {
          discardEvent(found[0]);
          if (found[1] != found[0]) discardEvent(found[1]);
        }
        break;
      }
      ++pendingReorders_;
      if (k == 0) {
        sActiveEdge* a = e;
        sActiveEdge* b = o;
        if (b->segment->id < a->segment->id) std::swap(a, b);
        sSegmentIntersection r;
        findEdgeCrossing(*a->segment, *b->segment, r, false, y0, y, kCrossingTolerance);
        if (r.count) addEvent(a, b, r.point[0], r.firstParam[0], r.secondParam[0]);
      } else if (k == 2 && found[0]->y == y0) {
        discardEvent(found[0]);
      }
      for (std::size_t i = pos; i < j; ++i) scratch_[i] = scratch_[i + 1];
      scratch_[j] = e;
      pos = j;
    }
  }
  return !events_.empty() || pendingReorders_ != 0;
}

bool AST::eventStillValid(const sCrossingEvent& ev) const {
  return ev.edgeA->segment == ev.segmentA && ev.edgeB->segment == ev.segmentB &&
         ev.edgeA->next && ev.edgeB->next && !(ev.edgeA->flags & kDead) &&
         !(ev.edgeB->flags & kDead);
}

void AST::processCrossings(double y) {
  auto it = events_.begin();
  while (it != events_.end() && it->first.y <= y) {
    // One group: the events at one point. Crossings of one edge with two
    // coincident ones are computed apart and may differ in their last bits:
    // points that close count as one.
    const double gx = it->first.x, gy = it->first.y;
    const double near = 0x1p-40 * std::max({1.0, std::fabs(gx), std::fabs(gy)});
    const auto atPoint = [&](const EventKey& key) {
      return std::fabs(key.y - gy) <= near && std::fabs(key.x - gx) <= near;
    };
    sActiveEdge* leftmost = nullptr;
    sActiveEdge* rightmost = nullptr;
    auto groupEnd = it;
    for (; groupEnd != events_.end() && groupEnd->first.y <= y && atPoint(groupEnd->first);
         ++groupEnd) {
      const sCrossingEvent& ev = groupEnd->second;
      --pendingReorders_;
      if (!eventStillValid(ev)) continue;
      for (sActiveEdge* e : {ev.edgeA, ev.edgeB}) {
        if (!leftmost || e->ordinal < leftmost->ordinal) leftmost = e;
        if (!rightmost || e->ordinal > rightmost->ordinal) rightmost = e;
      }
    }
    // Sorted just below the point: halfway to the next height where an
    // event lies (one at the same height elsewhere would leave the edges
    // tied at the crossing).
    double nextHeight = y;
    auto following = groupEnd;
    while (following != events_.end() && following->first.y <= gy + near) ++following;
    if (following != events_.end()) nextHeight = std::min(nextHeight, following->first.y);
    if (leftmost && leftmost != rightmost) sortEdgesAt(leftmost, rightmost, (gy + nextHeight) / 2, gy);
    it = groupEnd;
  }
  pendingReorders_ = 0;
  putInOrder(y);
}

bool AST::outOfOrderAt(sActiveEdge* e, sActiveEdge* n, double y) {
  const double xe = edgeXAtY(e, y), xn = edgeXAtY(n, y);
  if (xe != xn) return xe > xn;
  // Tied at a crossing on the step's last height: two edges that both go
  // on below take their order there now, by their directions, so that the
  // regions change edges at this height once rather than again at the
  // start of the next step.
  if (y != newY_ || !(e->bottomY > y) || !(n->bottomY > y)) return false;
  return directionOrder(n, e, y) > 0;
}

void AST::sortEdgesAt(sActiveEdge* leftmost, sActiveEdge* rightmost, double sortY,
                      double eventY) {
  sActiveEdge* anchor = leftmost->previous;
  sActiveEdge* end = rightmost;
  for (;;) {
    bool swapped = false;
    std::int32_t w = 0, k = 0;
    if (anchor != &head_) {
      w = anchor->winding;
      k = anchor->ordinal;
    }
    sActiveEdge* e = anchor->next;
    while (e != end && e != &head_) {
      sActiveEdge* n = e->next;
      if (n == &head_) break;
      if (outOfOrderAt(e, n, sortY)) {
        charge(1);
        swapAdjacent(e, n);
        applyWinding(n, w, k);
        applyWinding(e, w, k);
        updateRegions(n, e, eventY);
        swapped = true;
        if (n == end) {
          end = e;
          break;
        }
        // e moved one place right and meets its new neighbour next; the
        // edge left of that pair is n.
        w = n->winding;
        k = n->ordinal;
      } else {
        w = e->winding;
        k = e->ordinal;
        e = n;
      }
    }
    if (!swapped || end == anchor->next) break;
    end = end->previous;
    if (end == anchor) break;
  }
}

void AST::putInOrder(double y) {
  // Whatever the events did not settle (crossings found with rounding) is
  // put right at the step's height.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (sActiveEdge* e = head_.next; e != &head_ && e->next != &head_;) {
      sActiveEdge* n = e->next;
      if (edgeXAtY(e, y) > edgeXAtY(n, y)) {
        charge(1);
        swapAdjacent(e, n);
        std::int32_t w = 0, k = 0;
        if (n->previous != &head_) {
          w = n->previous->winding;
          k = n->previous->ordinal;
        }
        applyWinding(n, w, k);
        applyWinding(e, w, k);
        updateRegions(n, e, y);
        swapped = true;
      } else {
        e = n;
      }
    }
  }
}

void AST::dropEventsUpTo(double y) {
  while (!events_.empty() && events_.begin()->first.y <= y) {
    const EventKey key = events_.begin()->first;
    events_.erase(events_.begin());
    auto f = futurePairs_.find({key.idA, key.idB});
    if (f != futurePairs_.end() && f->second <= y) futurePairs_.erase(f);
  }
}

void AST::forgetSegmentPairs(sActiveEdge* e) {
  const std::int32_t id = e->segment->id;
  const SegmentPair from{id, std::numeric_limits<std::int32_t>::min()};
  for (auto it = clearForward_.lower_bound(from); it != clearForward_.end() && it->first == id;) {
    clearBackward_.erase({it->second, it->first});
    it = clearForward_.erase(it);
  }
  for (auto it = clearBackward_.lower_bound(from); it != clearBackward_.end() && it->first == id;) {
    clearForward_.erase({it->second, it->first});
    it = clearBackward_.erase(it);
  }
  e->flags &= static_cast<std::uint16_t>(~kCached);
}

}  // namespace BTESS
