/*
 * Builds 4 × 4 transforms, chains them and applies them to points of the z = 0 plane. Points are
 * row vectors, so the translation sits in the fourth row and the perspective terms in the fourth
 * column. RectToQuad solves for the matrix that warps a rectangle onto four points.
 * PlaneHomography then reduces a matrix to the nine numbers that matter for the plane, in the
 * layout InvertHomography takes.
 */
#include "platform/ui/projective_transform.h"

#include <cmath>

namespace platform::ui {

ProjectiveTransform ProjectiveTransform::Translation(double x, double y, double z) {
  ProjectiveTransform t;
  t.m41 = x, t.m42 = y, t.m43 = z;
  return t;
}

// With row vectors p · A · B applies A first, so this matrix is the left factor; swapping the
// factors would reverse the order.
ProjectiveTransform ProjectiveTransform::Then(const ProjectiveTransform& o) const {
  const double a[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
  const double b[4][4] = {{o.m11, o.m12, o.m13, o.m14},
                          {o.m21, o.m22, o.m23, o.m24},
                          {o.m31, o.m32, o.m33, o.m34},
                          {o.m41, o.m42, o.m43, o.m44}};
  double r[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3],
          r[2][0], r[2][1], r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]};
}

Point ProjectiveTransform::Apply(Point p) const {
  const double w = m14 * p.x + m24 * p.y + m44;
  return {(m11 * p.x + m21 * p.y + m41) / w, (m12 * p.x + m22 * p.y + m42) / w};
}

ProjectiveTransform ProjectiveTransform::RectToQuad(const Rect& rect, Point tl, Point tr, Point bl, Point br) {
  // The unit square to the quadrilateral, in homogeneous form (every
  // coefficient times den, so that none divides by it): (0,0) to tl, (1,0)
  // to tr, (1,1) to br, (0,1) to bl.
  const double sx = tl.x - tr.x + br.x - bl.x, sy = tl.y - tr.y + br.y - bl.y;
  // For a parallelogram sx and sy are 0, hence g and h are 0 too and the map has no perspective
  // part.
  const double dx1 = tr.x - br.x, dx2 = bl.x - br.x, dy1 = tr.y - br.y, dy2 = bl.y - br.y;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = sx * dy2 - dx2 * sy, h = dx1 * sy - sx * dy1;
  const double sq[9] = {tr.x * (den + g) - tl.x * den, bl.x * (den + h) - tl.x * den, tl.x * den,
                        tr.y * (den + g) - tl.y * den, bl.y * (den + h) - tl.y * den, tl.y * den,
                        g,                             h,                             den};
  // Then the rectangle onto the unit square: u = (x - X) / W, v = (y - Y) / H.
  const double W = rect.width(), H = rect.height(), X = rect.x(), Y = rect.y();
  double k[9];
  for (int row = 0; row < 3; ++row) {
    // Putting u and v into p u + q v + r gives p/W for x, q/H for y and the rest as the constant.
    // The rectangle needs a width and height other than 0, as both are divisors.
    const double p = sq[row * 3], q = sq[row * 3 + 1], r = sq[row * 3 + 2];
    k[row * 3] = p / W;
    k[row * 3 + 1] = q / H;
    k[row * 3 + 2] = r - p * X / W - q * Y / H;
  }
  double i = k[8];
  // Written as a negated >= so that a NaN is replaced as well. An i of exactly 0 becomes -0.0001.
  if (!(std::fabs(i) >= 0.0001)) i = i > 0 ? 0.0001 : -0.0001;
  ProjectiveTransform t;
  t.m11 = k[0] / i, t.m21 = k[1] / i, t.m41 = k[2] / i;
  t.m12 = k[3] / i, t.m22 = k[4] / i, t.m42 = k[5] / i;
  t.m14 = k[6] / i, t.m24 = k[7] / i, t.m44 = 1;
  return t;
}

// Leaves out the z row and z column and transposes, so the result multiplies a column vector (x,
// y, 1).
std::array<double, 9> PlaneHomography(const ProjectiveTransform& t) {
  return {t.m11, t.m21, t.m41, t.m12, t.m22, t.m42, t.m14, t.m24, t.m44};
}

// The inverse is the matrix of cofactors, transposed, over the determinant. On false r is left as
// it was.
bool InvertHomography(const std::array<double, 9>& m, std::array<double, 9>& r) {
  const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  // The finite check also refuses a determinant that overflowed or came from NaN entries.
  if (det == 0 || !std::isfinite(det)) return false;
  r = {c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
       c1 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
       c2 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
  return true;
}

}  // namespace platform::ui
