// Regions of the active segment table: the filled area between a left and
// a right boundary edge, collected as two chains of the edges' pieces
// joined by straight links where a region changes edges. The update at a
// height walks the changed edges from the left and moves regions between
// them as boundaries appear, end, cross and change status.
#include <algorithm>
#include <cmath>

#include "engine/tessellator/active_segment_table.h"
#include "engine/tessellator/simple_path.h"

namespace BTESS {

using AST = CActiveSegmentTableV2_T<double>;

namespace {

// Raised when a walk reaches the sentinel or a right boundary finds no region to its left. It
// never returns, so code after a call may rely on the tested condition.
[[noreturn]] void failRegionUpdate() {
  throwTessException(kTessErrorActiveSegmentTable,
                     "updateASTBoundsAtY:: *** xi past end of ast list ** ",
                     "beztessellator/sources/includes/CActiveSegmentTableV2_T", 1219);
}

}  // namespace

// A reused record is reset to defaults, so the sides are set after either branch. The count raised
// here is lowered again in recycleRegion, and drained() relies on the two staying paired.
AST::sRegion* AST::newRegion() {
  sRegion* r;
  if (freeRegions_) {
    r = freeRegions_;
    freeRegions_ = r->nextFree;
    *r = sRegion();
  } else {
    r = &regionStore_.emplace_back();
  }
  r->left.side = 1;
  r->right.side = 0;
  ++openRegions_;
  return r;
}

AST::sChainNode* AST::newNode() {
  sChainNode* n;
  if (freeNodes_) {
    n = freeNodes_;
    freeNodes_ = n->next;
    *n = sChainNode();
  } else {
    n = &nodeStore_.emplace_back();
  }
  return n;
}

// Pushes the nodes onto the free list through their own next links, so next is read before it is
// overwritten. The side outlives the reset because it belongs to the chain's place in the region,
// not to its contents.
void AST::freeChain(sRegionChain& chain) {
  for (sChainNode* n = chain.first; n;) {
    sChainNode* next = n->next;
    n->next = freeNodes_;
    freeNodes_ = n;
    n = next;
  }
  const std::int32_t side = chain.side;
  chain = sRegionChain();
  chain.side = side;
}

void AST::recycleRegion(sRegion* r) {
  freeChain(r->left);
  freeChain(r->right);
  // An edge may already belong to another region, so its back pointer is cleared only while it
  // still names this one.
  if (r->leftEdge && r->leftEdge->region == r) r->leftEdge->region = nullptr;
  if (r->rightEdge && r->rightEdge->region == r) r->rightEdge->region = nullptr;
  r->leftEdge = r->rightEdge = nullptr;
  r->nextFree = freeRegions_;
  freeRegions_ = r;
  --openRegions_;
}

// Adds a straight piece that begins at the chain's last point; from counts only for a chain not
// yet started. Chains therefore have no gaps, and a piece of no length adds nothing.
void AST::appendLine(sRegionChain& chain, const sPoint& from, const sPoint& to,
                     std::uint8_t extra) {
  if (!chain.started) {
    chain.start = from;
    chain.started = true;
  }
  const sPoint start = chain.lastPoint();
  if (start == to) return;
  const bool vertical = start.x == to.x;
  const bool horizontal = start.y == to.y;
  if (sChainNode* last = chain.last) {
    // Axis-parallel lines are lengthened instead of chained, but only when both have the same
    // fringe status, since a node carries a single flag for its whole length.
    if (!(last->flags & kNodeQuad) && (last->flags & kNodeAxisParallel) &&
        (last->flags & kNodeNoFringe) == extra) {
      if (vertical && last->start.x == last->second.x) {
        last->second.y = to.y;
        return;
      }
      // A horizontal run grows only in its own direction. With a last line from x 2 to 5, a point
      // at 7 gives 3 * 2 > 0 and extends it; a point at 4 gives 3 * -1 and needs a new node.
      if (horizontal && last->start.y == last->second.y &&
          (last->second.x - last->start.x) * (to.x - start.x) > 0) {
        last->second.x = to.x;
        return;
      }
    }
  }
  sChainNode* n = newNode();
  n->start = start;
  n->second = to;
  n->flags = extra;
  if (vertical || horizontal) n->flags |= kNodeAxisParallel;
  n->previous = chain.last;
  if (chain.last)
    chain.last->next = n;
  else
    chain.first = n;
  chain.last = n;
  ++chain.nodeCount;
}

// Lines go through appendLine and may merge there; a quadratic always gets its own node, joined to
// the chain's last point rather than to pts[0]. A piece whose ends coincide is dropped, though it
// can still set the chain's start.
void AST::appendPiece(sRegionChain& chain, const sPoint* pts, int count) {
  if (!chain.started) {
    chain.start = pts[0];
    chain.started = true;
  }
  if (pts[count - 1] == pts[0]) return;
  if (count == 2) {
    appendLine(chain, pts[0], pts[1], 0);
    return;
  }
  sChainNode* n = newNode();
  n->start = chain.lastPoint();
  n->second = pts[1];
  n->third = pts[2];
  n->flags = kNodeQuad;
  n->previous = chain.last;
  if (chain.last)
    chain.last->next = n;
  else
    chain.first = n;
  chain.last = n;
  ++chain.nodeCount;
}

namespace {

// The piece of a segment between two parameters, downward, its ends
// replaced by the exact points given; 2 or 3 points.
int astPieceOf(CSegment& s, double t0, const sPoint& p0, double t1, const sPoint& p1,
               double tolerance, sPoint out[3]) {
  if (s.degree == 1 || t0 == t1) {
    out[0] = p0;
    out[1] = p1;
    return 2;
  }
  sPoint q[3];
  // The parameters are put in ascending order, which may reverse the piece. That is harmless, as
  // only the control point is used and it is the same in both directions.
  s.subSegment(std::min(t0, t1), std::max(t0, t1), q);
  out[0] = p0;
  out[1] = q[1];
  out[2] = p1;
  // Holding the control point inside the box of the exact ends keeps the piece monotone in x and y
  // even after rounding or replaced ends.
  out[1].x = std::clamp(out[1].x, std::min(p0.x, p1.x), std::max(p0.x, p1.x));
  out[1].y = std::clamp(out[1].y, std::min(p0.y, p1.y), std::max(p0.y, p1.y));
  if (CSimplePathTessellator<double>::isFlat(out[0], out[1], out[2], tolerance)) {
    out[1] = p1;
    return 2;
  }
  return 3;
}

}  // namespace

// Gives the region the part of the edge between the last point handed over and height y, then
// moves that point to y so the next piece starts exactly where this one ended.
void AST::handOver(sActiveEdge* e, double y) {
  sRegion* r = e->region;
  if (!r) return;
  sRegionChain& chain = r->leftEdge == e ? r->left : r->right;
  const sPoint p{edgeXAtY(e, y), y};
  if (p == e->pointEmitted) return;
  const double t = e->segment->paramAtPoint(p.x, p.y);
  sPoint piece[3];
  const int n = astPieceOf(*e->segment, e->paramEmitted, e->pointEmitted, t, p, options_.tolerance,
                           piece);
  appendPiece(chain, piece, n);
  e->pointEmitted = p;
  e->paramEmitted = t;
  e->flags |= kEmitted;
}

void AST::handOverToBottom(sActiveEdge* e) {
  sRegion* r = e->region;
  if (!r) return;
  sRegionChain& chain = r->leftEdge == e ? r->left : r->right;
  if (e->pointEmitted == e->bottomPoint) return;
  sPoint piece[3];
  int n;
  // Once part of the segment has been handed over, only the rest may follow; otherwise the stored
  // points are copied, reversed when the upper end is not the first point, so that the chain runs
  // downward.
  if (e->flags & kEmitted) {
    n = astPieceOf(*e->segment, e->paramEmitted, e->pointEmitted, e->paramBottom, e->bottomPoint,
                   options_.tolerance, piece);
  } else {
    // The whole segment, downward, not reduced to a line.
    CSegment& s = *e->segment;
    n = s.degree + 1;
    for (int i = 0; i < n; ++i) piece[i] = s.points[s.upperEnd == 0 ? i : n - 1 - i];
  }
  appendPiece(chain, piece, n);
  e->pointEmitted = e->bottomPoint;
  e->paramEmitted = e->paramBottom;
  e->flags |= kEmitted;
}

// Makes e the region's left or right edge from y on. Former owners are detached first: that
// carries the old edge's chain down to y, and the link to e must start from there.
void AST::attach(sActiveEdge* e, sRegion* r, bool left, double y) {
  if (e->region && e->region != r) detach(e, y);
  sActiveEdge*& slot = left ? r->leftEdge : r->rightEdge;
  if (slot && slot != e) detach(slot, y);
  slot = e;
  e->region = r;
  // The part of e above y does not belong to this region, so it is skipped. An edge already
  // standing at y keeps its exact point and its kEmitted state.
  if (e->pointEmitted.y != y) {
    const sPoint p{edgeXAtY(e, y), y};
    e->paramEmitted = e->segment->paramAtPoint(p.x, p.y);
    e->pointEmitted = p;
    e->flags |= kEmitted;
  }
  sRegionChain& chain = left ? r->left : r->right;
  if (chain.started) {
    appendLine(chain, chain.lastPoint(), e->pointEmitted, 0);
  } else {
    chain.start = e->pointEmitted;
    chain.started = true;
  }
}

void AST::detach(sActiveEdge* e, double y) {
  sRegion* r = e->region;
  if (!r) return;
  // This must come before the slots are cleared, because handOver picks the chain by looking at
  // leftEdge.
  handOver(e, y);
  if (r->leftEdge == e) r->leftEdge = nullptr;
  if (r->rightEdge == e) r->rightEdge = nullptr;
  e->region = nullptr;
}

// Walks right from first, carrying up to two unfinished regions, open and spare. For example, when
// both edges of a region end, the left one leaves it as spare and the right one makes it open too;
// finding the same region in both roles closes it. At a merge, the inner right edge leaves its
// region open, the inner left edge leaves the other spare, and the outer right edge closes the
// spare one and joins the open one.
void AST::updateRegions(sActiveEdge* first, sActiveEdge* last, double y) {
  if (first == &head_) failRegionUpdate();
  sRegion* open = nullptr;   // has a left edge, waits for its right edge
  sRegion* spare = nullptr;  // free of edges
  bool passed = false;
  for (sActiveEdge* e = first;; e = e->next) {
    if (e == &head_) failRegionUpdate();
    charge(1);
    sRegion* r = e->region;
    // k is the region that will be spare after this edge; it takes effect in the check at the end
    // of the pass unless endCheck is cleared.
    sRegion* k = nullptr;
    bool endCheck = true;
    const bool live = (e->flags & kBoundary) && !(e->flags & kDead);
    if (live && (e->flags & kInside)) {
      // A left boundary.
      if (r && r->leftEdge == e) {
        k = spare;
      } else {
        if (r && r->rightEdge == e) {
          detach(e, y);
          open = r;
          if (r->leftEdge) {
            detach(r->leftEdge, y);
            spare = r;
          }
        }
        if (!spare) {
          // A region held further right is taken over before a new one is made. The search ends at
          // the first live right boundary, which bounds the area e opens, after looking at that
          // edge's own region.
          for (sActiveEdge* f = e->next; f != &head_; f = f->next) {
            charge(1);
            if (f->region) {
              spare = f->region;
              detach(f, y);
              break;
            }
            if ((f->flags & kBoundary) && !(f->flags & kDead) && !(f->flags & kInside)) break;
          }
          // A new region has no right edge yet, so it is also open and the walk cannot stop before
          // one is found.
          if (!spare) spare = open = newRegion();
        }
        attach(e, spare, true, y);
        spare = nullptr;
        endCheck = false;
      }
    } else if (live) {
      // A right boundary.
      sRegion* t = nullptr;
      bool attachIt = true;
      if (open && r) {
        const bool wasLeft = r->leftEdge == e;
        detach(e, y);
        if (wasLeft) {
          t = open;
          open = nullptr;
          k = r;
        } else if (r == spare) {
          // r has now lost both edges while another region waits for this one, so the two areas
          // meet here: r ends with a join and e carries on the waiting region.
          closeRegion(spare, true, y);
          spare = nullptr;
          t = open;
          open = nullptr;
        } else {
          // The right edges change places: e goes to the waiting region, and r now waits for a
          // right edge of its own.
          t = open;
          open = r;
          k = spare;
        }
      } else if (r && r->rightEdge == e) {
        k = spare;
        attachIt = false;
      } else {
        if (r && r->leftEdge == e) {
          detach(e, y);
          k = r;
        } else {
          k = spare;
        }
        t = open;
        open = nullptr;
      }
      if (attachIt) {
        if (!t) {
          // With nothing waiting, e takes the region of the nearest left edge to its left, and
          // that region's former right edge is released.
          for (sActiveEdge* f = e->previous; f != &head_; f = f->previous) {
            charge(1);
            if (f->region && f->region->leftEdge == f) {
              t = f->region;
              break;
            }
          }
          // Every right boundary has a left boundary, and so a region, to
          // its left in a consistent sweep.
          if (!t) failRegionUpdate();
          if (t->rightEdge) detach(t->rightEdge, y);
        }
        attach(e, t, false, y);
      }
    } else {
      // Not a boundary (or ending).
      if (!r) {
        k = spare;
      } else if (r->leftEdge == e) {
        detach(e, y);
        k = r;
      } else if (!open) {
        detach(e, y);
        open = r;
        k = spare;
      } else {
        detach(e, y);
        // Two regions meet at an edge that no longer bounds the fill. One is closed, preferably
        // the spare one, and a different open region keeps waiting for its right edge.
        sRegion* closing = spare ? spare : r;
        if (closing->leftEdge) detach(closing->leftEdge, y);
        if (closing->rightEdge) detach(closing->rightEdge, y);
        const bool join = open != closing;
        if (open == closing) open = nullptr;
        closeRegion(closing, join, y);
        spare = nullptr;
        endCheck = false;
      }
    }
    if (endCheck) {
      if (k && k == open) {
        closeRegion(open, false, y);
        open = spare = nullptr;
      } else {
        spare = k;
      }
    }
    if (e == last) passed = true;
    // Passing last is not enough: the walk goes on until no region is left open or spare, so edges
    // beyond last may change regions as well.
    if (!open && !spare && passed) break;
  }
}

// Completes the outline so both chains share their first and last points, then has it
// triangulated. A region with an empty chain encloses nothing and is only recycled.
void AST::closeRegion(sRegion* r, bool join, double y) {
  if (r->leftEdge) detach(r->leftEdge, y);
  if (r->rightEdge) detach(r->rightEdge, y);
  sRegionChain& left = r->left;
  sRegionChain& right = r->right;
  if (left.first && right.first) {
    // The top link is put at the head of the right chain, so both chains begin at the left start.
    if (!(left.start == right.start)) {
      sChainNode* n = newNode();
      n->start = left.start;
      n->second = right.start;
      if (left.start.x == right.start.x || left.start.y == right.start.y)
        n->flags |= kNodeAxisParallel;
      n->next = right.first;
      right.first->previous = n;
      right.first = n;
      right.start = left.start;
      ++right.nodeCount;
    }
    const sPoint le = left.lastPoint();
    const sPoint re = right.lastPoint();
    if (!(le == re)) {
      const std::uint8_t extra = join ? kNodeNoFringe : 0;
      // The chain that ends higher gets the closing link, so it runs downward: with ends (2,5) and
      // (6,8) the left chain is extended to (6,8). At equal heights it is the left chain if its
      // end lies further left. A join link gets no fringe, because the fill continues across it.
      if (re.y > le.y || (re.y == le.y && le.x < re.x))
        appendLine(left, le, re, extra);
      else
        appendLine(right, re, le, extra);
    }
    removeHullOverlaps(r);
    if (left.first && right.first) triangulate(r);
  }
  recycleRegion(r);
}

}  // namespace BTESS
