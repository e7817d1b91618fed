/*
 * Maps a path to device space, flattens it into contours and feeds them to a scanline sweep, whose
 * callbacks grow pieces point by point and triangulate a piece when it closes. A chain point gets
 * its output vertex as soon as it is made, and indices follow at triangulation, so points carry
 * their vertex numbers along. In spread mode the grid vertices are provisional: they are rewound
 * before the offset chains write their own. fill() must set the budget, size hint, spread flag and
 * mark before the sweep runs, and it undoes the output if anything throws.
 */
#include "engine/tessellator/shapes_route.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/seidel_route.h"

using BTESS::sPoint;
using BTESS::TessShapesPoint;

namespace {

constexpr double kShapesLargest = 3.4028234663852886e38;  // FLT_MAX
constexpr double kShapesDiagonal = 0.707099974155426;     // 0.7071f

// Offset tables: rows the class of the incoming step, columns the class of
// the outgoing step (1 to 5).
constexpr int kLeftOffsetModes[5][5] = {{12, 7, 7, 11, 11},
                                        {7, 7, 7, 11, 11},
                                        {7, 7, 11, 11, 6},
                                        {7, 11, 11, 6, 6},
                                        {11, 11, 6, 6, 13}};
// The left table mirrored in x: 7 becomes 9, 11 becomes 10 and 6 becomes 8, while the purely
// vertical 12 and 13 stay. Right chains look it up with mirrored classes too, so a change to one
// table needs its counterpart in the other.
constexpr int kRightOffsetModes[5][5] = {{12, 9, 9, 10, 10},
                                         {9, 9, 9, 10, 10},
                                         {9, 9, 10, 10, 8},
                                         {9, 10, 10, 8, 8},
                                         {10, 10, 8, 8, 13}};

// Sorts a step into five direction sectors, split at the tangents of 22.5 and 67.5 degrees. For a
// downward step, 1 is nearly flat to the right, 3 steep, and 5 nearly flat to the left: (10, 3)
// has t = 0.3 and gives 1, (-10, 10) gives 4. A zero step counts as 3.
int slopeClass(const sPoint& a, const sPoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0) return 3;
  if (dy == 0) return dx > 0 ? 1 : 5;
  const double t = std::fabs(dy / dx);
  if (t < 0.4142) return dx * dy > 0 ? 1 : 5;
  if (t < 2.4142) return dx * dy > 0 ? 2 : 4;
  return 3;
}

// Diagonal modes move by k = 0.7071 * 0.45, about 0.318, on both axes, so the distance is the same
// 0.45 as in the straight modes. A mode outside 6 to 13 leaves the point where it is.
sPoint offsetByMode(const sPoint& p, int mode) {
  const double f = ShapesTessellator::kFringe, k = kShapesDiagonal * f;
  switch (mode) {
    case 6:
      return {p.x - k, p.y - k};
    case 7:
      return {p.x - k, p.y + k};
    case 8:
      return {p.x + k, p.y - k};
    case 9:
      return {p.x + k, p.y + k};
    case 10:
      return {p.x + f, p.y};
    case 11:
      return {p.x - f, p.y};
    case 12:
      return {p.x, p.y + f};
    case 13:
      return {p.x, p.y - f};
    default:
      return p;
  }
}

sPoint unitOf(double dx, double dy) {
  const double len = std::hypot(dx, dy);
  // A zero step yields a zero vector instead of a division by zero; callers add it to another
  // direction without harm.
  return len > 0 ? sPoint{dx / len, dy / len} : sPoint{0, 0};
}

// Floors to the 1/32 grid, also below zero: 1.99 becomes 63/32 = 1.96875 and -0.01 becomes
// -0.03125.
double snapDown(double v) { return std::floor(v * 32) / 32; }

bool samePoint(const TessShapesPoint& a, const TessShapesPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// Clips a closed contour to a box; the part inside keeps its winding.
std::vector<sPoint> clipContour(const std::vector<sPoint>& in, double limit) {
  // Cuts against one side of the box at a time, each pass taking the previous pass's polygon as
  // input. Points exactly on the limit count as inside, so a cut point made by one pass, which
  // gets the edge coordinate exactly, survives that side. The result can be empty.
  std::vector<sPoint> poly = in, next;
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    next.clear();
    const auto inside = [&](const sPoint& p) {
      switch (side) {
        case 0:
          return p.x >= -limit;
        case 1:
          return p.x <= limit;
        case 2:
          return p.y >= -limit;
        default:
          return p.y <= limit;
      }
    };
    // Ends near opposite ends of the double range: differences taken of
    // halves and a blend of the ends, so nothing overflows into a NaN.
    const auto cut = [&](const sPoint& a, const sPoint& b) {
      const double edge = side == 0 ? -limit : side == 1 ? limit : side == 2 ? -limit : limit;
      const auto param = [&](double p, double q) {
        // Example: p = 50, q = 150 and edge = 100 give (50 - 25) / (75 - 25) = 0.5. The ends lie
        // on different sides of the edge here; the clamp keeps rounding from placing the cut
        // outside the segment.
        return std::clamp((edge * 0.5 - p * 0.5) / (q * 0.5 - p * 0.5), 0.0, 1.0);
      };
      const auto blend = [](double p, double q, double t) { return p * (1 - t) + q * t; };
      if (side < 2) return sPoint{edge, blend(a.y, b.y, param(a.x, b.x))};
      return sPoint{blend(a.x, b.x, param(a.y, b.y)), edge};
    };
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const sPoint& a = poly[i];
      const sPoint& b = poly[(i + 1) % poly.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) next.push_back(a);
      if (ia != ib) next.push_back(cut(a, b));
    }
    poly.swap(next);
  }
  return poly;
}

}  // namespace

// The filter sink of the offset chains.

void CFilterSink<TessShapesPoint, ShapesTessellator>::beginFirst(std::uint64_t expected) {
  // The output is the piece's scratch vector, which after endFirst() holds the old left chain, so
  // it has to be emptied before the second chain is collected.
  output_.clear();
  output_.reserve(std::min<std::uint64_t>(expected, ShapesTessellator::kMaxSizeHint));
}

void CFilterSink<TessShapesPoint, ShapesTessellator>::addPoint(double x, double y) {
  if (!output_.empty() && output_.back().x == x && output_.back().y == y) return;
  addPointAlways(x, y);
}

void CFilterSink<TessShapesPoint, ShapesTessellator>::addPointAlways(double x, double y) {
  output_.push_back({x, y, owner_.newVertex(x, y)});
}

void CFilterSink<TessShapesPoint, ShapesTessellator>::replaceLast(double x, double y) {
  // The replaced point's vertex stays in the context; the chain simply refers to a new one. On an
  // empty chain this is a plain append.
  if (output_.empty()) {
    addPointAlways(x, y);
    return;
  }
  output_.back() = {x, y, owner_.newVertex(x, y)};
}

bool CFilterSink<TessShapesPoint, ShapesTessellator>::isAtOrBelowLast(double, double y) {
  return output_.empty() || y >= output_.back().y;
}

// The route.

ShapesTessellator::ShapesTessellator(Tessellator& context) : context_(context) {}

std::uint64_t ShapesTessellator::newVertex(double x, double y) {
  // Charged before the vertex is added. Nothing here refunds units, so provisional vertices that
  // are later rewound count towards the fill's work as well.
  budget_.charge(1);
  return context_.addVertex(x, y);
}

void* ShapesTessellator::newPieceCallback(void* data) {
  auto* self = static_cast<ShapesTessellator*>(data);
  Piece* piece;
  if (self->freePieces_) {
    piece = self->freePieces_;
    self->freePieces_ = piece->link;
    piece->link = nullptr;
  } else {
    // A deque keeps existing elements in place when it grows at the back, so the piece pointers
    // held by the sweep and the free list stay valid.
    self->pieces_.emplace_back();
    piece = &self->pieces_.back();
  }
  if (self->sizeHint_) {
    piece->left.reserve(self->sizeHint_ + 1);
    piece->right.reserve(self->sizeHint_ + 1);
  }
  return piece;
}

void ShapesTessellator::addLeftCallback(void* data, void* piece, const BTESS::sSweepEdge* edge,
                                        double y) {
  auto* self = static_cast<ShapesTessellator*>(data);
  self->addChainPoint(static_cast<Piece*>(piece)->left, edge, y);
}

void ShapesTessellator::addRightCallback(void* data, void* piece, const BTESS::sSweepEdge* edge,
                                         double y) {
  auto* self = static_cast<ShapesTessellator*>(data);
  self->addChainPoint(static_cast<Piece*>(piece)->right, edge, y);
}

void ShapesTessellator::closePieceCallback(void* data, void* piece) {
  auto* self = static_cast<ShapesTessellator*>(data);
  auto* p = static_cast<Piece*>(piece);
  self->closePiece(*p);
  // The piece joins the free list only after closePiece() has emptied its chains; the vectors keep
  // their capacity for the next piece.
  p->link = self->freePieces_;
  self->freePieces_ = p;
}

void ShapesTessellator::addChainPoint(std::vector<TessShapesPoint>& chain,
                                      const BTESS::sSweepEdge* edge, double y) {
  // x is taken at the exact height, before y is snapped; evaluating the edge at the snapped height
  // would shift points on slanted edges.
  const double x = snapDown(edge->xAt(y));
  y = snapDown(y);
  if (!chain.empty() && chain.back().y == y) {
    if (chain.back().x == x) return;
    // At most two points share one height: where the chain arrives and where it leaves. With x =
    // 3, 5, 9 at one y the chain keeps 3 and 9, and a further 3 removes the 9, leaving a single
    // point.
    if (chain.size() >= 2 && chain[chain.size() - 2].y == y) {
      if (chain[chain.size() - 2].x == x) {
        chain.pop_back();
      } else {
        chain.back() = {x, y, newVertex(x, y)};
      }
      return;
    }
  }
  chain.push_back({x, y, newVertex(x, y)});
}

void ShapesTessellator::closePiece(Piece& piece) {
  // Both chains need two points and some height; spreadPiece() and triangulate() index the second
  // point without checking. A flat piece yields no triangles, but its chains are still cleared so
  // that the piece can be reused.
  if (piece.left.size() >= 2 && piece.right.size() >= 2 &&
      piece.left.front().y != piece.left.back().y &&
      piece.right.front().y != piece.right.back().y) {
    if (spread_) spreadPiece(piece);
    triangulate(piece);
  }
  piece.left.clear();
  piece.right.clear();
}

void ShapesTessellator::spreadPiece(Piece& piece) {
  // Drops the grid vertices made since the last spread piece, including those of pieces still
  // open. That is harmless because an open piece gets fresh vertices when its own turn comes, and
  // its grid vertices are not referenced by any index.
  context_.rewindVertices(mark_);
  const auto near = [](const TessShapesPoint& a, const TessShapesPoint& b) {
    return std::fabs(a.x - b.x) < 1.1920928955078125e-7 &&
           std::fabs(a.y - b.y) < 1.1920928955078125e-7;
  };
  // Finds the point next to a chain's end when walking round the piece's outline. If the chains
  // share that end, the neighbour is the other chain's second point; otherwise it is the other
  // chain's own end, across the flat top or bottom.
  const auto outer = [&](const std::vector<TessShapesPoint>& other, bool first, bool shared) {
    const TessShapesPoint& p =
        first ? (shared ? other[1] : other[0])
              : (shared ? other[other.size() - 2] : other.back());
    return sPoint{p.x, p.y};
  };
  const bool sameStart = near(piece.left.front(), piece.right.front());
  const bool sameEnd = near(piece.left.back(), piece.right.back());
  // Both chains' neighbours from the chains as they were.
  const sPoint leftFirst = outer(piece.right, true, sameStart);
  const sPoint leftLast = outer(piece.right, false, sameEnd);
  const sPoint rightFirst = outer(piece.left, true, sameStart);
  const sPoint rightLast = outer(piece.left, false, sameEnd);
  CFilterSink<TessShapesPoint, ShapesTessellator> sink(*this, piece.scratch);
  sink.beginFirst(piece.left.size());
  offsetChain(piece.left, true, leftFirst, leftLast, sink);
  sink.endFirst(piece.left);
  sink.beginSecond(piece.right.size());
  offsetChain(piece.right, false, rightFirst, rightLast, sink);
  sink.endSecond(piece.right);
  // From here on the vertices just written are kept, since the triangles made next refer to them.
  mark_ = context_.vertexCountMark();
}

void ShapesTessellator::offsetChain(const std::vector<TessShapesPoint>& chain, bool left,
                                    const sPoint& outerFirst, const sPoint& outerLast,
                                    ISink<TessShapesPoint>& sink) {
  const std::size_t n = chain.size();
  const auto at = [&](std::size_t i) { return sPoint{chain[i].x, chain[i].y}; };
  const auto cls = [&](const sPoint& a, const sPoint& b) {
    const int c = slopeClass(a, b);
    // Mirrors the class for right chains: a step down to the right, class 2 on the left, is looked
    // up as 4.
    return left ? c : (c >= 1 && c <= 5 ? 6 - c : 3);
  };
  // The end points move along the joined normals of their two steps.
  const auto endMove = [&](const sPoint& from, const sPoint& p, const sPoint& to) {
    const sPoint in = unitOf(p.x - from.x, p.y - from.y);
    const sPoint out = unitOf(to.x - p.x, to.y - p.y);
    double nx = -in.y + -out.y, ny = in.x + out.x;
    sPoint dir = unitOf(nx, ny);
    if (nx == 0 && ny == 0) dir = in;
    const double s = left ? kFringe : -kFringe;
    return sPoint{p.x + s * dir.x, p.y + s * dir.y};
  };
  // Starts one unit above the first point. The first move is at most 0.45, so that point passes
  // the height test below.
  sPoint lastOut{chain[0].x, chain[0].y - 1};
  std::size_t outCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const sPoint p = at(i);
    sPoint moved;
    if (i == 0) {
      moved = endMove(outerFirst, p, n > 1 ? at(1) : outerLast);
    } else if (i == n - 1) {
      moved = endMove(at(i - 1), p, outerLast);
    } else {
      const int a = cls(at(i - 1), p), b = cls(p, at(i + 1));
      const int mode = (a >= 1 && a <= 5 && b >= 1 && b <= 5)
                           ? (left ? kLeftOffsetModes[a - 1][b - 1] : kRightOffsetModes[a - 1][b - 1])
                           : 0;
      moved = offsetByMode(p, mode);
      // The table's move must not pull the point inside either of its
      // edges (it does at sharp tips): the joined normal instead.
      const sPoint in = unitOf(p.x - chain[i - 1].x, p.y - chain[i - 1].y);
      const sPoint out = unitOf(chain[i + 1].x - p.x, chain[i + 1].y - p.y);
      const double s = left ? 1 : -1;
      // Outward unit normals of the two edges. A negative dot product with the move means that the
      // point would end up on the inner side of that edge.
      const sPoint nIn{-in.y * s, in.x * s}, nOut{-out.y * s, out.x * s};
      const double dx = moved.x - p.x, dy = moved.y - p.y;
      if (dx * nIn.x + dy * nIn.y < -1e-9 || dx * nOut.x + dy * nOut.y < -1e-9) {
        sPoint n = unitOf(nIn.x + nOut.x, nIn.y + nOut.y);
        if (n.x == 0 && n.y == 0) n = nIn;
        moved = {p.x + kFringe * n.x, p.y + kFringe * n.y};
      }
    }
    // Keep the moved point from passing below a chain that turns back.
    if (i + 1 < n && moved.y > chain[i + 1].y) {
      std::size_t j = i + 1;
      while (j + 1 < n && (left ? chain[j + 1].x >= chain[j].x : chain[j + 1].x <= chain[j].x) &&
             chain[j + 1].y <= moved.y)
        ++j;
      if (j + 1 < n && (left ? chain[j + 1].x < chain[j].x : chain[j + 1].x > chain[j].x) &&
          chain[j + 1].y < moved.y)
        moved.y = std::min(moved.y, (p.y + chain[j + 1].y) / 2);
    }
    // Output heights must strictly increase, or the offset chain would no longer be monotone. A
    // point that fails is dropped when straight above or level with the last one, and otherwise
    // nudged just below it.
    if (!(moved.y > lastOut.y)) {
      if (moved.x == lastOut.x) continue;
      moved.y = lastOut.y + 0.00009999999747378752;
    }
    // Points in the same unit cell merge into one, taking the outermost x and the lower y so that
    // coverage does not shrink: (3.2, 5.1) and (3.6, 5.7) on the left become (3.2, 5.7). The first
    // point is exempt because two must already be out.
    if (outCount >= 2 && std::floor(moved.x) == std::floor(lastOut.x) &&
        std::floor(moved.y) == std::floor(lastOut.y)) {
      const double x = left ? std::min(moved.x, lastOut.x) : std::max(moved.x, lastOut.x);
      sink.replaceLast(x, moved.y);
      moved.x = x;
    } else {
      sink.addPoint(moved.x, moved.y);
      ++outCount;
    }
    if (sink.isAtOrBelowLast(moved.x, moved.y)) lastOut = moved;
  }
}

void ShapesTessellator::emitTriangle(const TessShapesPoint& p, const TessShapesPoint& q,
                                     const TessShapesPoint& s) {
  // Drops triangles with coinciding corners or all on one height; the walk in triangulate() can
  // produce both and relies on this filter.
  if (samePoint(p, q) || samePoint(q, s) || samePoint(p, s)) return;
  if (p.y == q.y && q.y == s.y) return;
  context_.addIndex(p.vertex);
  context_.addIndex(q.vertex);
  context_.addIndex(s.vertex);
}

void ShapesTessellator::triangulate(Piece& piece) {
  const std::vector<TessShapesPoint>& lc = piece.left;
  const std::vector<TessShapesPoint>& rc = piece.right;
  // Slope is x per y, as chains run downward. A flat step has no such value and gets the largest
  // float with the sign of its direction, so it still compares correctly with ordinary slopes.
  const auto slope = [](const TessShapesPoint& p, const TessShapesPoint& q) {
    if (q.y == p.y) return p.x < q.x ? kShapesLargest : -kShapesLargest;
    return (q.x - p.x) / (q.y - p.y);
  };
  std::vector<const TessShapesPoint*>& points = pointStack_;
  std::vector<double>& slopes = slopeStack_;
  points.clear();
  slopes.clear();
  points.reserve(std::max(lc.size(), rc.size()) + 1);
  slopes.reserve(std::max(lc.size(), rc.size()) + 1);
  const TessShapesPoint* al = &lc[0];
  const TessShapesPoint* ar = &rc[0];
  // al and ar are the current upper points, l and r index the next unconsumed ones. Each pass that
  // gets beyond the return below consumes at least one point, so the loop ends.
  std::size_t l = 1, r = 1;
  for (;;) {
    while (l < lc.size() && lc[l].y == al->y) al = &lc[l++];
    while (r < rc.size() && rc[r].y == ar->y) ar = &rc[r++];
    if (l >= lc.size() || r >= rc.size()) return;
    const TessShapesPoint* x;
    if (!samePoint(*al, *ar)) {
      // Cuts one triangle off a flat or slanted top so that both sides start at one apex. For a
      // rectangle (1, 2) to (9, 10) this emits (1, 2), (9, 10), (9, 2), and the level case below
      // adds (1, 2), (1, 10), (9, 10).
      if (lc[l].y < rc[r].y) {
        emitTriangle(*al, lc[l], *ar);
        al = ar;
      } else {
        emitTriangle(*al, rc[r], *ar);
        ar = al;
      }
    } else {
      ar = al;
    }
    x = al;
    if (lc[l].y == rc[r].y) {
      if (lc[l].x != rc[r].x) emitTriangle(*x, lc[l], rc[r]);
      al = &lc[l++];
      ar = &rc[r++];
    } else {
      // The leading chain is consumed down to the other's next point, its
      // reflex run kept on the stack, then fanned to that point.
      const bool rightLeads = rc[r].y < lc[l].y;
      const std::vector<TessShapesPoint>& lead = rightLeads ? rc : lc;
      std::size_t& li = rightLeads ? r : l;
      const TessShapesPoint& target = rightLeads ? lc[l] : rc[r];
      // The stack holds slopes.size() == points.size() - 1: a slope belongs to the step between
      // two neighbouring points. The pointers go into the chains, which must not change during the
      // walk.
      points.push_back(x);
      points.push_back(&lead[li]);
      slopes.push_back(slope(*x, lead[li]));
      ++li;
      // Points at the target's height count only up to the target: past
      // it (the piece's part below that height starts further over) the
      // fan would cover what lies between the parts.
      const auto beforeTarget = [&](const TessShapesPoint& p) {
        return p.y < target.y ||
               (p.y == target.y && (rightLeads ? p.x >= target.x : p.x <= target.x));
      };
      while (li < lead.size() && beforeTarget(lead[li])) {
        const TessShapesPoint& next = lead[li];
        for (;;) {
          const TessShapesPoint* t = points.back();
          const double v = slopes.back();
          const double u = slope(*t, next);
          // A reflex corner cannot be cut yet and waits on the stack. On a right chain (0, 0), (2,
          // 1), (3, 2) the slopes 2 then 1 make a convex corner, so its triangle is emitted and
          // the stack becomes (0, 0), (3, 2) with slope 1.5.
          if (rightLeads ? v < u : v > u) {
            points.push_back(&next);
            slopes.push_back(u);
            break;
          }
          if (v == u) {
            // A collinear point extends the last step, whose slope stays valid, so no empty
            // triangle is made.
            points.back() = &next;
            break;
          }
          points.pop_back();
          slopes.pop_back();
          emitTriangle(*t, *points.back(), next);
          if (points.size() < 2) {
            slopes.push_back(slope(*points.back(), next));
            points.push_back(&next);
            break;
          }
        }
        ++li;
      }
      // When the leading chain ends exactly on the target, fanning from that point would give an
      // empty triangle.
      if (samePoint(*points.back(), target) && points.size() > 1) {
        points.pop_back();
        slopes.pop_back();
      }
      while (points.size() > 1) {
        const TessShapesPoint* t = points.back();
        points.pop_back();
        slopes.pop_back();
        emitTriangle(*t, *points.back(), target);
      }
      // The last consumed point is the new apex on both sides; the other
      // chain moves past it when it meets it there.
      const TessShapesPoint* last = &lead[li - 1];
      al = ar = last;
      if (rightLeads) {
        if (samePoint(lc[l], *last)) al = &lc[l++];
      } else {
        if (samePoint(rc[r], *last)) ar = &rc[r++];
      }
    }
    points.clear();
    slopes.clear();
    if (l >= lc.size() || r >= rc.size()) return;
  }
}

void ShapesTessellator::fill(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                             const sPoint* points, const std::uint32_t* ops,
                             const BTESS::sTessRequest& request) {
  // Contours in device space, flattened; clipped to the guard box, and
  // nothing at all when a coordinate is not finite.
  std::vector<std::vector<sPoint>> contours;
  bool finite = true;
  const auto map = [&](sPoint p) {
    // Type 0 skips the transform. One non-finite result sets the flag for the whole path, which
    // stops the loop and the fill.
    if (matrix.type != 0) BTESS::kTransformByType[matrix.type](matrix, p.x, p.y, 1);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;
    return p;
  };
  sPoint current{0, 0};
  // ops and points run in parallel. A curve takes three slots, with its op read from the first,
  // and a close takes one slot whose point is ignored.
  for (std::uint64_t i = 0; i < count && finite;) {
    switch (ops[i]) {
      case BTESS::kMoveTo:
        current = map(points[i]);
        contours.push_back({current});
        ++i;
        break;
      case BTESS::kLineTo:
        current = map(points[i]);
        if (contours.empty()) contours.push_back({});
        contours.back().push_back(current);
        ++i;
        break;
      case BTESS::kCurveTo: {
        // A curve without its three points ends the path here; what was collected before it is
        // still filled.
        if (i + 2 >= count) {
          i = count;
          break;
        }
        const sPoint c1 = map(points[i]), c2 = map(points[i + 1]), end = map(points[i + 2]);
        if (!finite) break;
        if (contours.empty()) contours.push_back({current});
        // A curve wholly on one side beyond the guard box is clipped onto
        // the box's edge whatever its shape: its end point stands for it.
        // (Flattening it could take 65,536 points: far out, the flatness
        // test's tolerance is lost in rounding.)
        const double g = SeidelTessellator::kGuardBox;
        const sPoint q[4] = {current, c1, c2, end};
        bool left = true, right = true, above = true, below = true;
        for (const sPoint& p : q) {
          left &= p.x < -g;
          right &= p.x > g;
          above &= p.y < -g;
          below &= p.y > g;
        }
        if (left || right || above || below) {
          contours.back().push_back(end);
          current = end;
          i += 3;
          break;
        }
        std::vector<sPoint>& contour = contours.back();
        const std::size_t before = contour.size();
        BTESS::flattenCubic(
            [](void* data, double x, double y) {
              static_cast<std::vector<sPoint>*>(data)->push_back({x, y});
            },
            &contour, 0, current, c1, c2, end, 1.0);
        // Control points near the ends of the double range can overflow the
        // flattening (far beyond the guard box, where a chord will do).
        for (std::size_t k = before; k < contour.size(); ++k) {
          if (!std::isfinite(contour[k].x) || !std::isfinite(contour[k].y)) {
            contour.resize(before);
            contour.push_back(end);
            break;
          }
        }
        current = end;
        i += 3;
        break;
      }
      case BTESS::kClosePath:
        // The next drawing starts a new contour at the same point.
        if (!contours.empty() && !contours.back().empty()) {
          current = contours.back().front();
          // If nothing is drawn after the close, this one-point contour is skipped by the size
          // test further down.
          contours.push_back({current});
        }
        ++i;
        break;
      default:
        ++i;
        break;
    }
  }
  // Returns before any output, budget or arena state is touched.
  if (!finite) return;

  budget_.left = kWorkBudget;
  const BTESS::sTessOutputMark outputMark = context_.takeOutputMark();
  BTESS::CSweepPolygon* polygon = BTESS::CSweepPolygon::create(&arena_);
  try {
    std::uint64_t pointCount = 0, contourCount = 0;
    for (std::vector<sPoint>& c : contours) {
      if (c.size() < 2) continue;
      bool beyond = false;
      for (const sPoint& p : c)
        if (std::fabs(p.x) > SeidelTessellator::kGuardBox ||
            std::fabs(p.y) > SeidelTessellator::kGuardBox)
          beyond = true;
      if (beyond) c = clipContour(c, SeidelTessellator::kGuardBox);
      // Clipping may have removed the contour entirely, so the size is tested again before c[0] is
      // read.
      if (c.size() < 2) continue;
      polygon->moveTo(c[0]);
      for (std::size_t k = 1; k < c.size(); ++k) polygon->lineTo(c[k]);
      polygon->closePath();
    }
    polygon->finish(1, request.evenOdd ? 2 : 1, kStep);
    pointCount = polygon->vertexCount();
    contourCount = polygon->contourCount();
    // With many contours a chain is expected to be short, so twice the average is used: 1000
    // points in 100 contours give 20. The threshold also rules out a division by zero.
    sizeHint_ = contourCount >= 51 ? 2 * pointCount / contourCount : pointCount;
    sizeHint_ = std::min(sizeHint_, kMaxSizeHint);
    spread_ = (request.mode & BTESS::kModeExactGeometry) == 0;
    mark_ = context_.vertexCountMark();
    static const BTESS::sPieceCallbacks callbacks = {&newPieceCallback, &addLeftCallback,
                                                     &addRightCallback, &closePieceCallback};
    BTESS::runSweepMode4(*polygon, callbacks, this, kStep, budget_);
    // Vertices of chains that were spread and never referenced.
    if (spread_) context_.rewindVertices(mark_);
  } catch (...) {
    // The polygon lives in the arena, so it is destroyed before the arena is trimmed. Restoring
    // the mark then takes back this fill's partial output, and the caller sees the exception with
    // nothing added.
    polygon->destroy();
    for (Piece& p : pieces_) {
      p.left.clear();
      p.right.clear();
    }
    arena_.trim(8000);
    context_.restoreOutputMark(outputMark);
    throw;
  }
  polygon->destroy();
  arena_.trim(8000);
}

void Tessellator::fillByShapes(const BTESS::sTypedMatrix& matrix, std::uint64_t count,
                               const BTESS::sPoint* points, const std::uint32_t* ops,
                               const BTESS::sTessRequest& request) {
  // Created on first use and kept, so later fills reuse its pieces, stacks and arena.
  if (!shapes_) shapes_ = std::make_unique<ShapesTessellator>(*this);
  shapes_->fill(matrix, count, points, ops, request);
}
