/*
 * Grows a triangle or quadrilateral outward by fixed distances and writes the new outline as x, y
 * pairs. The points are loaded first, then computeEdges derives unit directions from which each
 * corner is pushed out according to its angle. Shapes that collapse onto a line become a rectangle
 * around their longest extent, a quadrilateral with two collinear corners is handled as a
 * triangle, and a concave one is refused.
 */
#include "engine/tessellator/small_polygon_spread.h"

#include <cmath>

namespace BTESS {

namespace {
// Absolute, so tiny shapes count as collinear: perpendicular edges of length 1e-8 have a cross
// product of only 1e-16.
constexpr double kOrientationTolerance = 2.220446049250313e-15;
// -cos of the turn above which a corner is cut by two points.
constexpr float kSharpTurn = 0.57736f;
constexpr double kRightAngleFactor = 1.414199948310852;
}  // namespace

int CSmallPolygonSpread::orientation(const sPoint& a, const sPoint& b, const sPoint& c) {
  const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
  if (cross > kOrientationTolerance) return kCounterClockwise;
  if (cross < -kOrientationTolerance) return kClockwise;
  return kCollinear;
}

// Resets both distances to their defaults, so a different value has to be set after loading. count
// must fit points_.
void CSmallPolygonSpread::load(const sPoint* points, int count) {
  count_ = count;
  for (int i = 0; i < count; ++i) points_[i] = points[i];
  outputCount_ = 0;
  diagonal_ = kDiagonalDistance;
  side_ = kSideDistance;
}

void CSmallPolygonSpread::computeEdges() {
  for (int k = 0; k < count_; ++k) {
    sEdge& e = edges_[k];
    e.start = points_[k];
    e.end = points_[(k + 1) % count_];
    e.next = (k + 1) % count_;
    e.ux = e.end.x - e.start.x;
    e.uy = e.end.y - e.start.y;
    e.length = std::sqrt(e.ux * e.ux + e.uy * e.uy);
    // A zero-length edge keeps the direction (0,0) rather than dividing by zero.
    if (e.length > 0) {
      e.ux /= e.length;
      e.uy /= e.length;
    }
  }
}

void CSmallPolygonSpread::emit(double x, double y) {
  // outputCount_ counts coordinates, two for each point.
  output_[outputCount_++] = x;
  output_[outputCount_++] = y;
}

void CSmallPolygonSpread::spreadCorner(const sEdge& e, const sPoint& p, const sEdge& f, int o) {
  const double ux = e.ux, uy = e.uy, vx = f.ux, vy = f.uy;
  // Cosine of the interior angle at p, between the reversed incoming edge e and the outgoing edge
  // f. It is rounded to float to match the precision of kSharpTurn.
  const double g = static_cast<float>(-(ux * vx + uy * vy));
  const double s = diagonal_;
  // Interior angles up to about 54.7 degrees get two points: one ahead along e and outward from
  // it, one back along f and outward from that. The incoming side comes first to keep the outline
  // in order.
  if (g >= kSharpTurn) {
    if (o == kCounterClockwise) {
      emit(p.x + s * (ux + uy), p.y + s * (uy - ux));
      emit(p.x + s * (vy - vx), p.y + s * -(vx + vy));
    } else {
      emit(p.x + s * (ux - uy), p.y + s * (ux + uy));
      emit(p.x + s * -(vx + vy), p.y + s * (vx - vy));
    }
    return;
  }
  // The point moves along the sum of both outward normals, which shrinks as the corner sharpens;
  // the factor makes up for part of that from a right angle on. Directions (1,0) and (0,1)
  // counter-clockwise give p + 1.4142 * side_ * (1,-1).
  const double md = (g >= 0 ? kRightAngleFactor : 1.0) * side_;
  if (o == kCounterClockwise)
    emit(p.x + md * (uy + vy), p.y + md * -(ux + vx));
  else
    emit(p.x + md * -(uy + vy), p.y + md * (ux + vx));
}

// The rectangle around the segment from a to b, grown by the side distance
// at both ends and both sides.
void CSmallPolygonSpread::spreadAround(const sPoint& a, const sPoint& b) {
  double ux = b.x - a.x, uy = b.y - a.y;
  const double length = std::sqrt(ux * ux + uy * uy);
  if (length > 0) {
    ux /= length;
    uy /= length;
  }
  const double nx = -uy, ny = ux;
  const double d = side_;
  emit(a.x + d * (-ux + nx), a.y + d * (-uy + ny));
  emit(a.x + d * (-ux - nx), a.y + d * (-uy - ny));
  emit(b.x + d * (ux - nx), b.y + d * (uy - ny));
  emit(b.x + d * (ux + nx), b.y + d * (uy + ny));
}

bool CSmallPolygonSpread::spreadTriangleOf(const sPoint& a, const sPoint& b, const sPoint& c) {
  const sPoint triangle[3] = {a, b, c};
  load(triangle, 3);
  return spreadTriangle();
}

bool CSmallPolygonSpread::spreadTriangle() {
  outputCount_ = 0;
  computeEdges();
  const int o = orientation(points_[0], points_[1], points_[2]);
  if (o != kCollinear) {
    for (int k = 0; k < 3; ++k) spreadCorner(edges_[(k + 2) % 3], points_[k], edges_[k], o);
  } else {
    int longest = 0;
    // For collinear points the longest edge spans all three: (0,0), (4,0), (1,0) has lengths 4, 3
    // and 1.
    for (int k = 1; k < 3; ++k)
      if (edges_[k].length > edges_[longest].length) longest = k;
    spreadAround(edges_[longest].start, edges_[longest].end);
  }
  return outlineCount() >= 3;
}

bool CSmallPolygonSpread::spreadQuad() {
  outputCount_ = 0;
  computeEdges();
  // Corner k sits at point k, between edge k - 1 and edge k.
  int corner[4];
  int collinear = 0;
  for (int k = 0; k < 4; ++k) {
    corner[k] = orientation(points_[(k + 3) % 4], points_[k], points_[(k + 1) % 4]);
    if (corner[k] == kCollinear) ++collinear;
  }
  if (collinear <= 1) {
    // -1 stands for no turn seen yet, so no orientation code may use it. All corners are checked
    // before the first point is emitted, leaving the output empty on refusal.
    int turn = -1;
    for (int k = 0; k < 4; ++k) {
      if (corner[k] == kCollinear) continue;
      if (turn == -1) turn = corner[k];
      if (corner[k] != turn) return false;  // concave
    }
    // A single collinear corner is left out, as its neighbours' edges already run along the same
    // line.
    for (int k = 0; k < 4; ++k)
      if (corner[k] != kCollinear) spreadCorner(edges_[(k + 3) % 4], points_[k], edges_[k], turn);
    return outlineCount() >= 3;
  }
  if (collinear == 2) {
    // Two coincident points make both of their corners collinear, and the shortest edge joins
    // them. For (0,0), (4,0), (4,0), (0,4) that is edge 1; its start is dropped and its twin
    // stays.
    int shortest = 0;
    for (int k = 1; k < 4; ++k)
      if (edges_[k].length < edges_[shortest].length) shortest = k;
    sPoint rest[3];
    for (int k = 1; k < 4; ++k) rest[k - 1] = points_[(shortest + k) % 4];
    // This reloads the object, which afterwards holds the triangle instead of the quadrilateral.
    return spreadTriangleOf(rest[0], rest[1], rest[2]);
  }
  // Three or four collinear corners: around the longest of the sides and
  // the diagonals.
  sPoint a = edges_[0].start, b = edges_[0].end;
  double longest = edges_[0].length;
  auto consider = [&](const sPoint& p, const sPoint& q) {
    const double l = std::hypot(q.x - p.x, q.y - p.y);
    if (l > longest) {
      longest = l;
      a = p;
      b = q;
    }
  };
  for (int k = 1; k < 4; ++k) consider(edges_[k].start, edges_[k].end);
  // The sides alone can miss the full extent: (0,0), (2,0), (3,0), (1,0) has no side longer than
  // 2, but its first diagonal is 3.
  consider(points_[0], points_[2]);
  consider(points_[1], points_[3]);
  spreadAround(a, b);
  return true;
}

}  // namespace BTESS
