// Output of a closed region: the hulls of facing curves are split apart,
// the y-monotone polygon of the two chains (a curve contributes its chord
// when its control lies outside the region, its control point too when it
// lies inside) is triangulated, and every curve gets a curve triangle whose
// attributes let the shader decide per pixel on which side of the curve it
// lies; with edge antialiasing, fringes follow the boundary.
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/tessellator/active_segment_table.h"
#include "engine/tessellator/polynomial_solvers.h"
#include "engine/tessellator/simple_path.h"

namespace BTESS {

using AST = CActiveSegmentTableV2_T<double>;
using AstVertex = sTriangleVertex_T<double, 2ul>;

namespace {

// The b attribute keeps three cases in separate ranges: -20000 at interior vertices, 0 to 1 in a
// curve triangle whose control lies outside the region, and 20000 to 20001 in one whose control
// lies inside.
constexpr double kAstInteriorB = -20000;
constexpr double kAstInsideShift = 20000;
// Compared before a round of passes starts and not within the round, so a node's count can end a
// few above 64.
constexpr int kAstMaxSplitsPerNode = 64;

// Classifies the control by the cross product of the chord and the leg from its end to the
// control, with y growing from a region's top to its bottom. For s (0,0), e (0,10), c (-5,5) the
// product is 50: outside on the left chain, inside on the right one. A control exactly on the
// chord counts as outside, which keeps the outline a plain chord. Lines return untouched.
void setControlSide(AST::sChainNode* n, bool leftChain) {
  if (!(n->flags & AST::kNodeQuad)) return;
  const sPoint& s = n->start;
  const sPoint& c = n->second;
  const sPoint& e = n->third;
  const double cross = (e.x - s.x) * (c.y - e.y) - (e.y - s.y) * (c.x - e.x);
  const bool outside = leftChain ? cross >= 0 : cross <= 0;
  // Both bits are cleared first, so a node classified before cannot end up carrying both.
  n->flags &= static_cast<std::uint8_t>(~(AST::kNodeControlOutside | AST::kNodeControlInside));
  n->flags |= outside ? AST::kNodeControlOutside : AST::kNodeControlInside;
}

// Sign of the turn a, b, c.
int astOrient(const sPoint& a, const sPoint& b, const sPoint& c) {
  const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Strict on both segments: a shared endpoint, a touch or a collinear overlap gives a zero product
// and is no crossing. Two chains that merely start at the same top vertex are therefore not split.
bool astProperCross(const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
  return astOrient(a, b, c) * astOrient(a, b, d) < 0 && astOrient(c, d, a) * astOrient(c, d, b) < 0;
}

// The outline a node contributes to the region: a line, a chord, or the
// two control legs.
int astOutline(const AST::sChainNode* n, sPoint out[3]) {
  out[0] = n->start;
  if (!(n->flags & AST::kNodeQuad)) {
    out[1] = n->second;
    return 2;
  }
  // Needs setControlSide to have run; a quad without the inside flag is taken as its chord.
  if (n->flags & AST::kNodeControlInside) {
    out[1] = n->second;
    out[2] = n->third;
    return 3;
  }
  out[1] = n->third;
  return 2;
}

// Tests the outlines rather than the curves, because the outlines are what triangulate joins into
// its polygon.
bool astOutlinesCross(const AST::sChainNode* a, const AST::sChainNode* b) {
  sPoint pa[3], pb[3];
  const int na = astOutline(a, pa), nb = astOutline(b, pb);
  for (int i = 0; i + 1 < na; ++i)
    for (int j = 0; j + 1 < nb; ++j)
      if (astProperCross(pa[i], pa[i + 1], pb[j], pb[j + 1])) return true;
  return false;
}

// A quadratic stays within the hull of its three points, so including the control gives a bound
// that may be loose but never too small.
double astMaxX(const AST::sChainNode* n) {
  double m = std::max(n->start.x, n->end().x);
  if (n->flags & AST::kNodeQuad) m = std::max(m, n->second.x);
  return m;
}

double astMinX(const AST::sChainNode* n) {
  double m = std::min(n->start.x, n->end().x);
  if (n->flags & AST::kNodeQuad) m = std::min(m, n->second.x);
  return m;
}

// The parameter in (0, 1) where a monotone quadratic reaches height y, or
// a negative value.
double astParamAtHeight(const AST::sChainNode* n, double y) {
  // Solves a*t^2 + b*t + c = 0 for the height difference. Heights 0, 5, 10 and y = 5 give a = 0, b
  // = 10, c = -5, hence t = 0.5.
  const double a = n->start.y - 2 * n->second.y + n->third.y;
  const double b = 2 * (n->second.y - n->start.y);
  const double c = n->start.y - y;
  double roots[2];
  const int count = solveQuadratic(roots, a, b, c);
  // The ends are excluded, since a cut at 0 or 1 would leave an empty piece. Callers test the
  // result with > 0.
  for (int i = 0; i < count; ++i)
    if (roots[i] > 0 && roots[i] < 1) return roots[i];
  return -1;
}

}  // namespace

// Cuts a quadratic at t in place: the node keeps the upper piece and a new node with the lower
// piece is linked in after it. A pointer to the node therefore stays valid but now means the upper
// piece, and the chain's last pointer and nodeCount are kept in step.
void AST::splitNode(sRegionChain& chain, sChainNode* node, double t) {
  // Copied before the fill calls, which overwrite the node's points and flags.
  const sPoint q[3] = {node->start, node->second, node->third};
  sPoint l[3], r[3];
  splitQuadAt(q, t, l, r);
  sChainNode* second = newNode();
  second->previous = node;
  second->next = node->next;
  if (node->next)
    node->next->previous = second;
  else
    chain.last = second;
  node->next = second;
  ++chain.nodeCount;
  const bool leftChain = chain.side == 1;
  const auto fill = [&](sChainNode* n, const sPoint p[3]) {
    const std::uint8_t keep = n->flags & kNodeNoFringe;
    n->start = p[0];
    // A piece flat within the tolerance becomes a line, so repeated splitting ends in lines that
    // need no further cuts. Its third point is then not set, and readers must check kNodeQuad
    // before using it.
    if (CSimplePathTessellator<double>::isFlat(p[0], p[1], p[2], options_.tolerance)) {
      n->second = p[2];
      n->flags = keep | kNodeSplit;
      if (p[0].x == p[2].x || p[0].y == p[2].y) n->flags |= kNodeAxisParallel;
    } else {
      n->second = p[1];
      n->third = p[2];
      n->flags = keep | kNodeSplit | kNodeQuad;
      // The side is decided anew because the piece has its own chord and control.
      setControlSide(n, leftChain);
    }
  };
  fill(node, l);
  fill(second, r);
}

// Walks both chains downward in step and splits quadratics until the outlines of facing nodes no
// longer cross, or the pass and split limits are reached. It has to run before triangulate, which
// relies on the side flags set here and on outlines that do not cross.
void AST::removeHullOverlaps(sRegion* r) {
  sRegionChain& left = r->left;
  sRegionChain& right = r->right;
  for (sChainNode* n = left.first; n; n = n->next) setControlSide(n, true);
  for (sChainNode* n = right.first; n; n = n->next) setControlSide(n, false);
  sChainNode* ln = left.first;
  sChainNode* rn = right.first;
  int leftSplits = 0, rightSplits = 0;
  const double tau = options_.tolerance;
  while (ln && rn) {
    // Split pieces carry kNodeSplit, so the count runs on through the pieces of one node and
    // restarts at a node that was not produced by a split.
    if (!(ln->flags & kNodeSplit)) leftSplits = 0;
    if (!(rn->flags & kNodeSplit)) rightSplits = 0;
    const bool lq = ln->flags & kNodeQuad, rq = rn->flags & kNodeQuad;
    // Cheap bound first: nodes can conflict only where the left one reaches further right than the
    // right one's leftmost x. Two lines are skipped, as there is no curve to refine.
    if ((lq || rq) && astMaxX(ln) - astMinX(rn) > tau && leftSplits < kAstMaxSplitsPerNode &&
        rightSplits < kAstMaxSplitsPerNode) {
      // Two curves get more passes, because halving alternates between them and the last pass is
      // kept for aligning their ends.
      const int passes = lq && rq ? 8 : 4;
      bool higherFirst = true;
      for (int pass = 0; pass < passes; ++pass) {
        if (!(ln->flags & kNodeQuad) && !(rn->flags & kNodeQuad)) break;
        // After a halving, ln or rn still points to the upper piece, so this retests that piece;
        // the lower one gets its turn when the walker advances.
        if (!astOutlinesCross(ln, rn)) break;
        charge(1);
        const bool bothQuads = (ln->flags & kNodeQuad) && (rn->flags & kNodeQuad);
        if (!bothQuads) {
          if (ln->flags & kNodeQuad) {
            splitNode(left, ln, 0.5);
            ++leftSplits;
          } else {
            splitNode(right, rn, 0.5);
            ++rightSplits;
          }
          continue;
        }
        // Halving does not move a node's start, so this stays the same from pass to pass until a
        // walker moves on.
        const bool leftHigher = ln->start.y <= rn->start.y;
        if (pass == passes - 1) {
          // Align the pieces: the one starting higher is cut at the other's
          // start, the one ending lower at the other's end.
          sChainNode* high = leftHigher ? ln : rn;
          sChainNode* low = leftHigher ? rn : ln;
          // With the higher node spanning heights 0 to 10 and the lower one 4 to 16, this cuts the
          // first at 4 and the step below cuts the second at 10, leaving both current nodes on 4
          // to 10. Equal starts give no parameter and no cut.
          const double t = astParamAtHeight(high, low->start.y);
          if (t > 0) {
            splitNode(leftHigher ? left : right, high, t);
            // The lower half is the one facing the other node.
            if (leftHigher)
              ln = ln->next;
            else
              rn = rn->next;
          }
          // Chosen after the first cut, which may have replaced ln or rn by its lower piece and
          // turned that into a line; hence the new kNodeQuad test.
          sChainNode* lowEnd = ln->end().y >= rn->end().y ? ln : rn;
          sChainNode* other = lowEnd == ln ? rn : ln;
          if (lowEnd->flags & kNodeQuad) {
            const double u = astParamAtHeight(lowEnd, other->end().y);
            if (u > 0) splitNode(lowEnd == ln ? left : right, lowEnd, u);
          }
          break;
        }
        // The node starting higher is halved first, then the two take turns, so neither curve uses
        // up the passes alone.
        const bool splitLeft = higherFirst == leftHigher;
        higherFirst = !higherFirst;
        if (splitLeft) {
          splitNode(left, ln, 0.5);
          ++leftSplits;
        } else {
          splitNode(right, rn, 0.5);
          ++rightSplits;
        }
      }
    }
    // Advance the walker whose node ends higher (the right one on ties).
    if (ln->end().y < rn->end().y)
      ln = ln->next;
    else
      rn = rn->next;
  }
}

// Charges the work before the sink is called, then stores the sink's handle in the vertex. Copies
// made earlier lack that handle, so a vertex must be emitted before it is copied into a list or
// used in a triangle.
void AST::emitVertex(AstVertex& v) {
  charge(1);
  v.handle = sink_->vertex(v);
}

namespace {

struct AstPolygonVertex {
  AstVertex v;
  int chain;  // 0 left, 1 right, 2 both
};

// Points away from the region. For a step straight down, (0,10), the left chain gets the direction
// (-1,0) and the right chain (1,0).
sPoint astChainNormal(const sPoint& from, const sPoint& to, bool leftChain) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  return leftChain ? CSimplePathTessellator<double>::normalizeVector(-dy, dx)
                   : CSimplePathTessellator<double>::normalizeVector(dy, -dx);
}

}  // namespace

// Works in three stages: it emits the shared top and bottom vertices, walks each chain to emit its
// curve triangles and fringes while collecting polygon vertices, then merges the two lists by
// height and triangulates them. Both chains must be non-empty and share their first and last
// points, since these are read from the left chain alone. Triangles reach the sink before the area
// check at the end, so a throw leaves partial output there.
void AST::triangulate(sRegion* r) {
  sRegionChain& left = r->left;
  sRegionChain& right = r->right;
  TriangleSink& sink = *sink_;
  const bool aa = options_.edgeAntialiasing != 0;

  // Two single lines: a sliver without interior, drawn by its fringes.
  if (left.nodeCount == 1 && right.nodeCount == 1 && !(left.first->flags & kNodeQuad) &&
      !(right.first->flags & kNodeQuad)) {
    sPoint top = left.start, bottom = left.first->end();
    const bool flat = top.y == bottom.y;
    // A horizontal sliver is moved to the middle of its unit row: y = 3.0 and y = 3.8 both become
    // 3.5.
    if (flat) top.y = bottom.y = std::floor(top.y) + 0.5;
    const double inner = static_cast<double>(0.17f);
    for (const sRegionChain* chain : {&left, &right}) {
      // Both chains of a flat sliver would give the same segment, so it is handled once.
      if (flat && chain == &right) break;
      AstVertex a, b;
      a.x = top.x;
      a.y = top.y;
      a.a = inner;
      a.b = kAstInteriorB;
      b.x = bottom.x;
      b.y = bottom.y;
      b.a = inner;
      b.b = kAstInteriorB;
      emitVertex(a);
      emitVertex(b);
      if (aa && !(chain->first->flags & kNodeNoFringe)) {
        const sPoint n = astChainNormal(top, bottom, chain == &left);
        CSimplePathTessellator<double>::emitFringe(sink, a, b, n, n);
      }
    }
    return;
  }

  // Normals at the chains' vertices for the fringes.
  const auto nodeNormals = [](const sChainNode* n, bool leftChain, sPoint& atStart, sPoint& atEnd) {
    // A curve's tangent at its start runs towards the control and at its end away from it; a line
    // has one normal for both ends.
    atStart = astChainNormal(n->start, n->second, leftChain);
    atEnd = (n->flags & kNodeQuad) ? astChainNormal(n->second, n->third, leftChain) : atStart;
  };
  sPoint leftTop, leftTopEnd, rightTop, rightTopEnd;
  nodeNormals(left.first, true, leftTop, leftTopEnd);
  nodeNormals(right.first, false, rightTop, rightTopEnd);
  // Both chains use this one normal at the top, and bottomJoin at the bottom, so their fringes
  // meet there without a gap.
  const sPoint topJoin = CSimplePathTessellator<double>::joinNormals(leftTop, rightTop);
  sPoint leftBottom, rightBottom, unused;
  nodeNormals(left.last, true, unused, leftBottom);
  nodeNormals(right.last, false, unused, rightBottom);
  const sPoint bottomJoin = CSimplePathTessellator<double>::joinNormals(leftBottom, rightBottom);

  AstVertex topVertex;
  topVertex.x = left.start.x;
  topVertex.y = left.start.y;
  topVertex.b = kAstInteriorB;
  // Emitted before the chains are walked, so that both sides share a single handle for this
  // corner.
  emitVertex(topVertex);
  AstVertex bottomVertex;
  bottomVertex.x = left.lastPoint().x;
  bottomVertex.y = left.lastPoint().y;
  bottomVertex.b = kAstInteriorB;
  emitVertex(bottomVertex);

  std::vector<AstPolygonVertex> sides[2];
  for (int side = 0; side < 2; ++side) {
    const bool leftChain = side == 0;
    sRegionChain& chain = leftChain ? left : right;
    std::vector<AstPolygonVertex>& out = sides[side];
    AstVertex previous = topVertex;
    sPoint previousNormal = topJoin;
    for (sChainNode* n = chain.first; n; n = n->next) {
      sPoint ns, ne;
      nodeNormals(n, leftChain, ns, ne);
      // Joins the same two normals, in the same order, as the previous node did for its end, so
      // neighbouring fringes meet in the same corner.
      const sPoint startNormal = n == chain.first
                                     ? topJoin
                                     : CSimplePathTessellator<double>::joinNormals(previousNormal, ns);
      const bool lastNode = n->next == nullptr;
      AstVertex end;
      if (lastNode) {
        end = bottomVertex;
      } else {
        end.x = n->end().x;
        end.y = n->end().y;
        end.b = kAstInteriorB;
      }
      if (n->flags & kNodeQuad) {
        const bool outside = n->flags & kNodeControlOutside;
        // With the control inside, the polygon goes around it and leaves the curve triangle's area
        // free; with the control outside, it follows the chord and the curve triangle is added
        // beyond it. Either way the two do not cover the same ground.
        if (!outside) {
          AstVertex c;
          c.x = n->second.x;
          c.y = n->second.y;
          c.b = kAstInteriorB;
          emitVertex(c);
          out.push_back({c, side});
        }
        if (!lastNode) emitVertex(end);
        const double shift = outside ? 0 : kAstInsideShift;
        // The curve triangle needs vertices of its own: at the same positions the polygon's
        // vertices carry the interior b, which would be interpolated into the curve's attributes.
        AstVertex s, k, e;
        s.x = n->start.x;
        s.y = n->start.y;
        s.a = 1;
        s.b = shift;
        k.x = n->second.x;
        k.y = n->second.y;
        k.b = 1 + shift;
        e.x = n->third.x;
        e.y = n->third.y;
        e.b = shift;
        emitVertex(s);
        emitVertex(k);
        emitVertex(e);
        sink.triangle(s, k, e);
        if (aa) {
          const sPoint endNormal =
              lastNode ? bottomJoin
                       : CSimplePathTessellator<double>::joinNormals(
                             ne, [&] {
                               sPoint a, b;
                               nodeNormals(n->next, leftChain, a, b);
                               return a;
                             }());
          CSimplePathTessellator<double>::emitCurveFringe(sink, s, k, e, startNormal, endNormal,
                                                          outside);
        }
      } else {
        // The last node ends in bottomVertex, which already has its handle; emitting it again
        // would create a second corner.
        if (!lastNode) emitVertex(end);
        if (aa && !(n->flags & kNodeNoFringe)) {
          sPoint endNormal = bottomJoin;
          if (!lastNode) {
            sPoint a, b;
            nodeNormals(n->next, leftChain, a, b);
            endNormal = CSimplePathTessellator<double>::joinNormals(ne, a);
          }
          CSimplePathTessellator<double>::emitFringe(sink, previous, end, startNormal, endNormal);
        }
      }
      // The bottom is left out here because the merged order appends it once for both chains.
      if (!lastNode) out.push_back({end, side});
      previous = end;
      previousNormal = ne;
    }
  }

  // Monotone polygon triangulation over the merged vertices.
  std::vector<AstPolygonVertex> order;
  order.reserve(sides[0].size() + sides[1].size() + 2);
  order.push_back({topVertex, 2});
  // Only the heads of the two lists are compared, so each list must already run downward. Equal
  // heights are ordered by x, and coinciding vertices take the right one first.
  std::size_t i = 0, j = 0;
  while (i < sides[0].size() || j < sides[1].size()) {
    bool takeLeft;
    if (i >= sides[0].size())
      takeLeft = false;
    else if (j >= sides[1].size())
      takeLeft = true;
    else {
      const AstVertex& a = sides[0][i].v;
      const AstVertex& b = sides[1][j].v;
      takeLeft = a.y < b.y || (a.y == b.y && a.x < b.x);
    }
    order.push_back(takeLeft ? sides[0][i++] : sides[1][j++]);
  }
  order.push_back({bottomVertex, 2});
  // The triangles must tile the polygon: a region whose chains touch
  // along a stretch (pinched at a height where both change edges) is not a
  // monotone polygon, and its fan would cover ground twice. Such a run
  // fails, and its caller fills the path another way.
  double polygonArea = 0, tiled = 0, perimeter = 0;
  {
    // Closed outline: top, left chain down, bottom, right chain back up. The shoelace sum below is
    // taken relative to the top vertex, which keeps the products small for regions far from the
    // origin.
    std::vector<const AstVertex*> ring;
    ring.push_back(&topVertex);
    for (const AstPolygonVertex& p : sides[0]) ring.push_back(&p.v);
    ring.push_back(&bottomVertex);
    for (auto it = sides[1].rbegin(); it != sides[1].rend(); ++it) ring.push_back(&it->v);
    for (std::size_t m = 0; m < ring.size(); ++m) {
      const AstVertex& a = *ring[m];
      const AstVertex& b = *ring[(m + 1) % ring.size()];
      polygonArea += (a.x - topVertex.x) * (b.y - topVertex.y) - (b.x - topVertex.x) * (a.y - topVertex.y);
      perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    polygonArea = std::fabs(polygonArea) / 2;
  }
  const auto emitInterior = [&](const AstVertex& a, const AstVertex& b, const AstVertex& c) {
    charge(1);
    // Absolute areas are added, so overlapping triangles raise the sum instead of cancelling. For
    // a 10 by 10 square, area 100 and perimeter 40, the final check accepts up to about 102.5.
    tiled += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    sink.triangle(a, b, c);
  };
  // Holds the vertices not yet closed off by triangles. Two entries exist even for two single
  // curves with outside controls, where the order is just top and bottom and no interior triangle
  // results.
  std::deque<AstPolygonVertex> queue{order[0], order[1]};
  for (std::size_t m = 2; m < order.size(); ++m) {
    const AstPolygonVertex& v = order[m];
    // A vertex on the other chain, or the bottom, sees the whole queue, so it is fanned to every
    // waiting edge. The last queued vertex stays, as it forms the next open edge with v.
    if (v.chain == 2 || v.chain != queue.back().chain) {
      while (queue.size() > 1) {
        emitInterior(queue[0].v, queue[1].v, v.v);
        queue.pop_front();
      }
      queue.push_back(v);
      continue;
    }
    const bool leftChain = v.chain == 0;
    while (queue.size() > 1) {
      const AstVertex& a = queue[queue.size() - 2].v;
      const AstVertex& b = queue.back().v;
      // Turn at b on the way from a to v. On the left chain (5,0), (0,5), (5,10) gives -50, a
      // corner that can be cut off; (0,0), (5,5), (0,10) gives 50, where the triangle would lie
      // outside the polygon.
      const double d = (b.x - a.x) * (v.v.y - b.y) - (b.y - a.y) * (v.v.x - b.x);
      bool reflex;
      // On a straight run the x direction decides. Going on the same way, x = 0, 5, 8, counts as
      // reflex and keeps b; turning back, x = 0, 5, 3, removes b with a triangle of zero area.
      if (d != 0)
        reflex = leftChain ? d > 0 : d < 0;
      else if (a.x > b.x || (a.x == b.x && leftChain))
        reflex = b.x >= v.v.x;
      else
        reflex = b.x <= v.v.x;
      if (reflex) break;
      emitInterior(a, b, v.v);
      queue.pop_back();
    }
    queue.push_back(v);
  }
  // Slivers along the boundary (facing curves whose hulls the splits did
  // not quite part) are tolerated up to 1/16 unit across the outline.
  if (tiled > polygonArea * (1 + 1e-9) + perimeter / 16)
    throwTessException(kTessErrorActiveSegmentTable,
                       "updateASTBoundsAtY:: *** xi past end of ast list ** ",
                       "beztessellator/sources/includes/CActiveSegmentTableV2_T", 1219);
}

}  // namespace BTESS
