#include "engine/colour/patch_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/colour/color_converter_base.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/line_intersection.h"

namespace morvane::pdf::render::shade_detail {

namespace patch_mesh_detail {

// Piece flags.
constexpr std::uint8_t kCulled = 2;      // lies outside the device rectangle
constexpr std::uint8_t kInside = 4;      // lies inside it: no piece made from it is tested again
constexpr std::uint8_t kLastSplitU = 8;  // made by a split across u

// Curve flags.
constexpr std::uint8_t kSmall = 1;
constexpr std::uint8_t kStraight = 2;
constexpr std::uint8_t kEven = 4;
constexpr std::uint8_t kFlat = 8;  // small, or straight and evenly spaced

// Curves 0 to 3 run along u at j = 0 ... 3 (0 the vmin edge, 3 the vmax
// edge); curves 4 to 7 run along v at i = 0 ... 3 (4 the umin edge, 7 the
// umax edge).
constexpr int kVMinEdge = 0, kVMaxEdge = 3, kUMinEdge = 4, kUMaxEdge = 7;

// What becomes of a piece.
constexpr int kPaint = 0, kSplitU = 1, kSplitV = 2;

// Corners: 0 p00, 1 p03, 2 p33, 3 p30.
constexpr int kCornerGrid[4][2] = {{0, 0}, {0, 3}, {3, 3}, {3, 0}};

// (a + b) / 2 without overflow near the largest doubles (and with the
// same rounding elsewhere).
inline double Middle(double a, double b) { return 0.5 * a + 0.5 * b; }

inline int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The two halves of a cubic at parameter 1/2 (de Casteljau).
void HalveCubic(const double w[4], double left[4], double right[4]) {
  const double a = Middle(w[0], w[1]), b = Middle(w[1], w[2]), c = Middle(w[2], w[3]);
  const double l2 = Middle(a, b), r1 = Middle(b, c);
  const double m = Middle(l2, r1);
  left[0] = w[0];
  left[1] = a;
  left[2] = l2;
  left[3] = m;
  right[0] = m;
  right[1] = r1;
  right[2] = c;
  right[3] = w[3];
}

// The pixels round 16 points with two to spare: floor(min) − 2 to
// ceil(max) + 2, in doubles (the points may lie far beyond the int range).
struct GrownBox {
  double x0, y0, x1, y1;
  GrownBox(const double (&x)[4][4], const double (&y)[4][4]) {
    x0 = x1 = x[0][0];
    y0 = y1 = y[0][0];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        x0 = std::min(x0, x[i][j]);
        x1 = std::max(x1, x[i][j]);
        y0 = std::min(y0, y[i][j]);
        y1 = std::max(y1, y[i][j]);
      }
    x0 = std::floor(x0) - 2;
    y0 = std::floor(y0) - 2;
    x1 = std::ceil(x1) + 2;
    y1 = std::ceil(y1) + 2;
  }
};

}  // namespace patch_mesh_detail

using namespace patch_mesh_detail;
using pdfssdetail::kMostShadeValues;

void CoonsToTensor(const double qx[12], const double qy[12], Patch& p) {
  static constexpr int kGrid[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                       {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  for (int i = 0; i < 12; ++i) {
    p.x[kGrid[i][0]][kGrid[i][1]] = qx[i];
    p.y[kGrid[i][0]][kGrid[i][1]] = qy[i];
  }
  constexpr double k4 = 0.4444444444444444, k6 = 0.6666666666666666, k2 = 0.2222222222222222,
                   k3 = 0.3333333333333333, k1 = 0.1111111111111111;
  auto interior = [&](double(&g)[4][4]) {
    g[1][1] = -k4 * g[0][0] + k6 * (g[0][1] + g[1][0]) - k2 * (g[0][3] + g[3][0]) +
              k3 * (g[3][1] + g[1][3]) - k1 * g[3][3];
    g[1][2] = -k4 * g[0][3] + k6 * (g[0][2] + g[1][3]) - k2 * (g[0][0] + g[3][3]) +
              k3 * (g[3][2] + g[1][0]) - k1 * g[3][0];
    g[2][1] = -k4 * g[3][0] + k6 * (g[3][1] + g[2][0]) - k2 * (g[3][3] + g[0][0]) +
              k3 * (g[0][1] + g[2][3]) - k1 * g[0][3];
    g[2][2] = -k4 * g[3][3] + k6 * (g[3][2] + g[2][3]) - k2 * (g[3][0] + g[0][3]) +
              k3 * (g[0][2] + g[2][0]) - k1 * g[0][0];
  };
  interior(p.x);
  interior(p.y);
}

// A node of the subdivision: its control points, where it lies in the
// patch's parameters, and what is known of its curves.
struct PatchPainter::Piece {
  double x[4][4], y[4][4];
  const Piece* parent;
  double umin, umax, vmin, vmax;
  double variation;  // largest twist of the bilinear values, against their range
  std::uint8_t flags;
  std::uint8_t curve[8];
  std::uint8_t u_splits, v_splits;

  // Point n (0 to 3) of a curve.
  double CurveX(int c, int n) const { return c < 4 ? x[n][c] : x[c - 4][n]; }
  double CurveY(int c, int n) const { return c < 4 ? y[n][c] : y[c - 4][n]; }
  // Edges lying on the patch's border are tested with the boundary
  // tolerances, every other curve with the interior ones.
  bool Boundary(int c) const {
    switch (c) {
      case kVMinEdge: return vmin == 0;
      case kVMaxEdge: return vmax == 1;
      case kUMinEdge: return umin == 0;
      case kUMaxEdge: return umax == 1;
      default: return false;
    }
  }
  bool AllFlat(int first) const {
    return (curve[first] & curve[first + 1] & curve[first + 2] & curve[first + 3] & kFlat) != 0;
  }
};

PatchPainter::PatchPainter(GouraudPolygonSampler& canvas, std::uint64_t k, const double* ranges)
    : canvas_(canvas), heap_(color::CurrentHeap()), k_(k) {
  for (std::uint64_t i = 0; i < k; ++i) ranges_[i] = ranges[i];
  const mvk::int_rectangle& d = canvas.device();
  const std::uint64_t area = static_cast<std::uint64_t>(d.x1 - d.x0) *
                             static_cast<std::uint64_t>(d.y1 - d.y0);
  piece_limit_ = 4 * area + (std::uint64_t{1} << 20);
}

void PatchPainter::Classify(Piece& piece) const {
  if (piece.flags & (kInside | kCulled)) return;
  const GrownBox box(piece.x, piece.y);
  const mvk::int_rectangle& d = canvas_.device();
  if (box.x0 >= d.x0 && box.y0 >= d.y0 && box.x1 <= d.x1 && box.y1 <= d.y1)
    piece.flags |= kInside;
  else if (!(box.x0 < d.x1 && box.x1 > d.x0 && box.y0 < d.y1 && box.y1 > d.y0))
    piece.flags |= kCulled;
}

bool PatchPainter::TestCurve(Piece& piece, int c, std::uint8_t wanted) const {
  std::uint8_t& f = piece.curve[c];
  const int kind = piece.Boundary(c) ? 0 : 1;
  double px[4], py[4];
  for (int n = 0; n < 4; ++n) {
    px[n] = piece.CurveX(c, n);
    py[n] = piece.CurveY(c, n);
  }
  if (!(f & wanted) && !(f & kSmall)) {
    const double ex = std::max({px[0], px[1], px[2], px[3]}) - std::min({px[0], px[1], px[2], px[3]});
    const double ey = std::max({py[0], py[1], py[2], py[3]}) - std::min({py[0], py[1], py[2], py[3]});
    if (std::max(ex, ey) <= small_[kind]) f |= kSmall | kFlat;
  }
  if (!(f & wanted) && !(f & kStraight)) {
    const double s = straight_[kind];
    const double cx = px[3] - px[0], cy = py[3] - py[0];
    const double length = std::hypot(cx, cy);
    bool straight;
    if (s > length) {
      straight = std::fabs(px[1] - px[0]) + std::fabs(py[1] - py[0]) <= s &&
                 std::fabs(px[2] - px[0]) + std::fabs(py[2] - py[0]) <= s;
    } else {
      const double d1 = std::fabs(cx * (py[1] - py[0]) - cy * (px[1] - px[0]));
      const double d2 = std::fabs(cx * (py[2] - py[0]) - cy * (px[2] - px[0]));
      straight = std::max(d1, d2) <= s * length;
    }
    if (straight) f |= kStraight;
  }
  if (!(f & wanted) && (f & kStraight) && !(f & kEven)) {
    const double d1 = std::fabs(px[1] - (2 * px[0] + px[3]) / 3) +
                      std::fabs(py[1] - (2 * py[0] + py[3]) / 3);
    const double d2 = std::fabs(px[2] - (px[0] + 2 * px[3]) / 3) +
                      std::fabs(py[2] - (py[0] + 2 * py[3]) / 3);
    if (std::max(d1, d2) <= spacing_[kind]) f |= kEven | kFlat;
  }
  return (f & wanted) != 0;
}

void PatchPainter::TestFlat(Piece& piece) const {
  // Inner curves only when both edges of their direction are flat: a
  // piece whose edge bends is split across that direction anyway.
  for (const int first : {0, 4}) {
    const bool low = TestCurve(piece, first, kFlat);
    const bool high = TestCurve(piece, first + 3, kFlat);
    if (low && high) {
      TestCurve(piece, first + 1, kFlat);
      TestCurve(piece, first + 2, kFlat);
    }
  }
}

int PatchPainter::Orientation(const Piece& p, int corner) const {
  // The corner and its two neighbours a, b (grid indices).
  static constexpr int kNeighbours[4][2][2] = {
      {{0, 1}, {1, 0}}, {{1, 3}, {0, 2}}, {{3, 2}, {0, 3}}, {{2, 0}, {3, 1}}};
  const int ci = kCornerGrid[corner][0], cj = kCornerGrid[corner][1];
  const auto& a = kNeighbours[corner][0];
  const auto& b = kNeighbours[corner][1];
  const double cx = p.x[ci][cj], cy = p.y[ci][cj];
  return Sign((p.x[a[0]][a[1]] - cx) * (p.y[b[0]][b[1]] - cy) -
              (p.y[a[0]][a[1]] - cy) * (p.x[b[0]][b[1]] - cx));
}

PatchPainter::Piece* PatchPainter::MakeWhole() {
  ++pieces_;
  Piece* piece = new (heap_.allocate(sizeof(Piece), alignof(Piece))) Piece{};
  std::copy(&patch_->x[0][0], &patch_->x[0][0] + 16, &piece->x[0][0]);
  std::copy(&patch_->y[0][0], &patch_->y[0][0] + 16, &piece->y[0][0]);
  piece->parent = nullptr;
  piece->umin = piece->vmin = 0;
  piece->umax = piece->vmax = 1;
  double variation = 0;
  for (std::uint64_t i = 0; i < k_; ++i) {
    const double* c0 = patch_->c[0];
    const double* c1 = patch_->c[1];
    const double* c2 = patch_->c[2];
    const double* c3 = patch_->c[3];
    variation = std::max(variation, std::fabs(c0[i] - c1[i] + c2[i] - c3[i]) * 0.5 / ranges_[i]);
  }
  piece->variation = variation;
  Classify(*piece);
  TestFlat(*piece);
  return piece;
}

PatchPainter::Piece* PatchPainter::Half(const Piece& parent, bool across_u, bool upper) {
  ++pieces_;
  Piece* half = new (heap_.allocate(sizeof(Piece), alignof(Piece))) Piece(parent);
  half->parent = &parent;
  half->variation = parent.variation / 2;
  // Cut each curve of the split's direction at its middle.
  for (int n = 0; n < 4; ++n) {
    double wx[4], wy[4], left[4], right[4];
    for (int t = 0; t < 4; ++t) {
      wx[t] = across_u ? parent.x[t][n] : parent.x[n][t];
      wy[t] = across_u ? parent.y[t][n] : parent.y[n][t];
    }
    HalveCubic(wx, left, right);
    for (int t = 0; t < 4; ++t) (across_u ? half->x[t][n] : half->x[n][t]) = upper ? right[t] : left[t];
    HalveCubic(wy, left, right);
    for (int t = 0; t < 4; ++t) (across_u ? half->y[t][n] : half->y[n][t]) = upper ? right[t] : left[t];
  }
  // The curves of the other direction: the edge the halves do not share
  // keeps its flags; the new edge and the inner curves lie between the
  // parent's four, so what all four had they have.
  const int first = across_u ? 4 : 0;
  const std::uint8_t common = parent.curve[first] & parent.curve[first + 1] &
                              parent.curve[first + 2] & parent.curve[first + 3];
  for (int c = first; c < first + 4; ++c)
    if (c != (upper ? first + 3 : first)) half->curve[c] = common;
  if (across_u) {
    const double middle = Middle(parent.umin, parent.umax);
    (upper ? half->umin : half->umax) = middle;
    half->flags |= kLastSplitU;
    ++half->u_splits;
  } else {
    const double middle = Middle(parent.vmin, parent.vmax);
    (upper ? half->vmin : half->vmax) = middle;
    half->flags &= static_cast<std::uint8_t>(~kLastSplitU);
    ++half->v_splits;
  }
  Classify(*half);
  TestFlat(*half);
  return half;
}

int PatchPainter::Decide(Piece& piece) {
  const int here = Orientation(piece, 0);
  if (!depth_pass_ && here != orientation_) {
    // The patch folds: it is painted again, whole, with the depth buffer.
    fold_ = true;
    return kPaint;
  }
  const bool can_u = piece.u_splits < kMostPatchSplits;
  const bool can_v = piece.v_splits < kMostPatchSplits;
  const bool bent_u = can_u && !piece.AllFlat(0);
  const bool bent_v = can_v && !piece.AllFlat(4);
  const bool v_first = piece.flags & kLastSplitU;
  if (v_first && bent_v) return kSplitV;
  if (bent_u) return kSplitU;
  if (bent_v) return kSplitV;
  bool any_small = false, all_small = true;
  for (const int edge : {kVMinEdge, kVMaxEdge, kUMinEdge, kUMaxEdge}) {
    const bool small = TestCurve(piece, edge, kSmall);
    any_small = any_small || small;
    all_small = all_small && small;
  }
  if (all_small) return kPaint;
  if (piece.variation <= 1.0 / 32) {
    if (any_small) return kPaint;
    if (Orientation(piece, 1) == here && Orientation(piece, 2) == here &&
        Orientation(piece, 3) == here)
      return kPaint;
  }
  if (v_first && can_v) return kSplitV;
  if (can_u) return kSplitU;
  return can_v ? kSplitV : kPaint;
}

void PatchPainter::PaintPiece(Piece& piece) {
  if (fold_ || (piece.flags & kCulled) || Spent()) return;
  const mvk::transient_heap::mark mark(heap_);
  const int decision = Decide(piece);
  if (decision == kPaint) {
    if (!fold_) PaintFlat(piece);
    return;
  }
  mvk::check_stack_depth();
  const bool across_u = decision == kSplitU;
  PaintPiece(*Half(piece, across_u, false));
  PaintPiece(*Half(piece, across_u, true));
}

void PatchPainter::AvoidCrack(const Piece& piece, int corner, double& x, double& y) const {
  // The two edges meeting at the corner: one along u (vmin or vmax), one
  // along v (umin or umax).
  const bool at_vmax = corner == 1 || corner == 2;
  const bool at_umax = corner == 2 || corner == 3;
  const int u_edge = at_vmax ? kVMaxEdge : kVMinEdge;
  const int v_edge = at_umax ? kUMaxEdge : kUMinEdge;
  // The largest ancestor over which each edge stays on the same straight
  // line: a neighbour across it may have painted that whole line as one.
  const Piece* a = &piece;
  while (a->parent && (a->parent->curve[u_edge] & kFlat) &&
         (at_vmax ? a->parent->vmax == piece.vmax : a->parent->vmin == piece.vmin))
    a = a->parent;
  const Piece* b = &piece;
  while (b->parent && (b->parent->curve[v_edge] & kFlat) &&
         (at_umax ? b->parent->umax == piece.umax : b->parent->umin == piece.umin))
    b = b->parent;
  if (a == b) return;
  const int j = at_vmax ? 3 : 0, i = at_umax ? 3 : 0;
  // a's edge from p0j to p3j, b's from pi0 to pi3.
  const double ax0 = a->x[0][j], ay0 = a->y[0][j], ax1 = a->x[3][j], ay1 = a->y[3][j];
  const double bx0 = b->x[i][0], by0 = b->y[i][0], bx1 = b->x[i][3], by1 = b->y[i][3];
  double nx, ny;
  if ((ax0 == bx0 && ay0 == by0) || (ax0 == bx1 && ay0 == by1)) {
    nx = ax0;
    ny = ay0;
  } else if ((ax1 == bx0 && ay1 == by0) || (ax1 == bx1 && ay1 == by1)) {
    nx = ax1;
    ny = ay1;
  } else if (!imaging_model::IntersectLines(nx, ny, false, ax0, ay0, ax1, ay1, bx0, by0, bx1,
                                            by1)) {
    return;
  }
  const double most = 4 * std::max(straight_[0], straight_[1]);
  if (std::fabs(nx - x) + std::fabs(ny - y) <= most) {
    x = nx;
    y = ny;
  }
}

void PatchPainter::PaintFlat(const Piece& piece) {
  ShadeVertex corners[4];
  for (int n = 0; n < 4; ++n) {
    ShadeVertex& corner = corners[n];
    corner.x = piece.x[kCornerGrid[n][0]][kCornerGrid[n][1]];
    corner.y = piece.y[kCornerGrid[n][0]][kCornerGrid[n][1]];
    AvoidCrack(piece, n, corner.x, corner.y);
    const double u = kCornerGrid[n][0] ? piece.umax : piece.umin;
    const double v = kCornerGrid[n][1] ? piece.vmax : piece.vmin;
    const Patch& p = *patch_;
    corner.depth = v;
    for (std::uint64_t i = 0; i < k_; ++i)
      corner.v[i] = (1 - v) * ((1 - u) * p.c[0][i] + u * p.c[3][i]) +
                    v * ((1 - u) * p.c[1][i] + u * p.c[2][i]);
  }
  canvas_.FillTriangle(corners[0], corners[1], corners[2]);
  canvas_.FillTriangle(corners[2], corners[3], corners[0]);
}

// The device pixels a patch can reach, cut to the device rectangle.
mvk::int_rectangle PatchPainter::DepthArea(const Patch& patch) const {
  const GrownBox box(patch.x, patch.y);
  const mvk::int_rectangle& d = canvas_.device();
  auto clamp = [](double v, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
  };
  return {clamp(box.x0, d.x0, d.x1), clamp(box.y0, d.y0, d.y1), clamp(box.x1, d.x0, d.x1),
          clamp(box.y1, d.y0, d.y1)};
}

void PatchPainter::Paint(const Patch& patch) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(patch.x[i][j]) || !std::isfinite(patch.y[i][j])) return;
  if (Spent()) return;
  patch_ = &patch;
  canvas_.DetachDepthBuffer();
  const mvk::transient_heap::mark mark(heap_);
  small_[0] = 3;
  small_[1] = 5;
  straight_[0] = 1;
  straight_[1] = 4;
  spacing_[0] = spacing_[1] = 4;
  fold_ = depth_pass_ = false;
  Piece* whole = MakeWhole();
  orientation_ = Orientation(*whole, 0);
  for (int corner = 1; corner < 4; ++corner)
    if (Orientation(*whole, corner) != orientation_) fold_ = true;
  if (!fold_) PaintPiece(*whole);
  if (fold_) {
    // Inside a fold the pieces must follow the surface closely: the
    // interior curves get the boundary's tolerances.
    small_[1] = small_[0];
    straight_[1] = straight_[0];
    spacing_[1] = spacing_[0];
    fold_ = false;
    depth_pass_ = true;
    canvas_.AttachDepthBuffer(DepthArea(patch));
    PaintPiece(*MakeWhole());
    canvas_.DetachDepthBuffer();
  }
  patch_ = nullptr;
}

}  // namespace morvane::pdf::render::shade_detail
