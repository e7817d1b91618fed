/*
 * Turns four corners given as fractions of the photo into a flat page. CropToCorners orders the
 * corners, scales them to pixels, estimates the page's size and calls WarpPerspective, which
 * solves for the mapping from page to photo, fills a new bitmap and takes over its buffer. The
 * corner record holds x and y, while the pixel geometry uses (row, column), so the two must not be
 * mixed. A degenerate quadrilateral gets size 0 × 0, which WarpPerspective then refuses.
 */
#include "pods/image-cleaning/perspective.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/snapwash.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace perspective_detail {

constexpr double kHullEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kTiny = 1e-10;

struct XY {
  double x = 0, y = 0;
};

// Twice the signed area of the triangle o, a, b. With y pointing down, a positive value means that
// the path o → a → b turns clockwise on screen: (0, 0), (1, 0), (1, 1) gives 1.
double Cross(const XY& o, const XY& a, const XY& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double Distance2(const XY& a, const XY& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// |Δy / Δx| of the edge a → b; infinite for a vertical edge.
double Steepness(const XY& a, const XY& b) {
  const double dx = b.x - a.x;
  if (std::fabs(dx) <= kHullEpsilon) return INFINITY;
  return std::fabs((b.y - a.y) / dx);
}

double Length(const PixelPoint& a, const PixelPoint& b) {
  return std::hypot(a.row - b.row, a.column - b.column);
}

PixelPoint Minus(const PixelPoint& a, const PixelPoint& b) {
  return {a.row - b.row, a.column - b.column};
}
double Dot(const PixelPoint& a, const PixelPoint& b) { return a.row * b.row + a.column * b.column; }
double Cross2(const PixelPoint& a, const PixelPoint& b) {
  return a.row * b.column - a.column * b.row;
}

struct Vec3 {
  double v[3];
};
Vec3 Cross3(const Vec3& a, const Vec3& b) {
  return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
           a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}
double Dot3(const Vec3& a, const Vec3& b) {
  return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

// The rectangle's aspect (width / height) of a perspective image of a
// rectangle (Zhang and He's whiteboard method), or 0 when it cannot be had.
double WhiteboardAspect(const PixelPoint& tl, const PixelPoint& tr, const PixelPoint& bl,
                        const PixelPoint& br, double width, double height) {
  const double cx = std::round(width / 2), cy = std::round(height / 2);
  // Rows grow downwards, so the row is flipped, and the origin moves to the rounded image centre,
  // which the method takes as the camera's optical centre.
  auto m = [&](const PixelPoint& p) { return Vec3{{p.column - cx, (height - p.row) - cy, 1}}; };
  const Vec3 m1 = m(tl), m2 = m(tr), m3 = m(bl), m4 = m(br);
  const Vec3 m14 = Cross3(m1, m4);
  // k2 and k3 scale the top-right and bottom-left rays so that the corners form a parallelogram in
  // space. A value of 1 means that the matching pair of sides does not converge in the image,
  // which leaves the formula nothing to work with.
  const double k2 = Dot3(m14, m3) / Dot3(Cross3(m2, m4), m3);
  const double k3 = Dot3(m14, m2) / Dot3(Cross3(m3, m4), m2);
  // Written as a negated test so that a NaN from 0 / 0 is refused too.
  if (!(std::fabs(k2 - 1) > kTiny && std::fabs(k3 - 1) > kTiny)) return 0;
  const double w2[2] = {k2 * m2.v[0] - m1.v[0], k2 * m2.v[1] - m1.v[1]};
  const double w3[2] = {k3 * m3.v[0] - m1.v[0], k3 * m3.v[1] - m1.v[1]};
  const double r = w2[0] * w3[0] + w2[1] * w3[1];
  double s = 0, u = 0;
  if (std::fabs(r) > kTiny) {
    // s and u stand for the squared width and height up to a common factor, so the focal length
    // never has to be worked out. Their signs must agree for the root below to be real.
    s = (k2 - 1) * (k3 - 1) * (w2[0] * w2[0] + w2[1] * w2[1]) / r - (k2 - 1) * (k2 - 1);
    u = (k2 - 1) * (k3 - 1) * (w3[0] * w3[0] + w3[1] * w3[1]) / r - (k3 - 1) * (k3 - 1);
  }
  if (s * u > kTiny && std::fabs(s) > kTiny && std::fabs(u) > kTiny) return std::sqrt(s / u);
  return 0;
}

// Distance of p from the line through a and b, points as (column, row) in
// single precision for the two far corners.
double DistanceFromLine(const PixelPoint& a, const PixelPoint& b, const PixelPoint& p) {
  const double px = static_cast<float>(p.column), py = static_cast<float>(p.row);
  const double dx = b.column - a.column, dy = b.row - a.row;
  // Twice the area of the triangle divided by its base gives its height; the caller has already
  // ruled out a base of length 0.
  return std::fabs(dx * (py - a.row) - dy * (px - a.column)) / std::hypot(dx, dy);
}

bool Finite(const PixelPoint& p) { return std::isfinite(p.row) && std::isfinite(p.column); }

}  // namespace perspective_detail

using namespace perspective_detail;

std::int32_t OrderCorners(CCornersInfo* corners) {
  if (corners == nullptr) return kStatusInvalidArgument;
  XY p[4] = {{corners->mLeftTopX, corners->mLeftTopY},
             {corners->mRightTopX, corners->mRightTopY},
             {corners->mLeftBottomX, corners->mLeftBottomY},
             {corners->mRightBottomX, corners->mRightBottomY}};
  for (const XY& q : p)
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return kStatusInvalidArgument;
  // Graham scan: the pivot is the topmost (then leftmost) point.
  int pivot = 0;
  for (int i = 1; i < 4; ++i)
    if (p[i].y < p[pivot].y || (p[i].y == p[pivot].y && p[i].x < p[pivot].x)) pivot = i;
  std::swap(p[0], p[pivot]);
  // Insertion sort of the other three by angle around the pivot, clockwise on screen. Of two
  // points in the same direction the nearer comes first, so that the farther one removes it from
  // the hull below.
  for (int i = 2; i < 4; ++i) {
    for (int j = i; j > 1; --j) {
      const double c = Cross(p[0], p[j - 1], p[j]);
      const bool before = std::fabs(c) <= kHullEpsilon
                              ? Distance2(p[0], p[j]) < Distance2(p[0], p[j - 1])
                              : c < 0;
      if (!before) break;
      std::swap(p[j], p[j - 1]);
    }
  }
  XY hull[4];
  int n = 0;
  // A corner that is repeated, on a line with two others or inside their triangle is popped here,
  // which leaves n below 4.
  for (const XY& q : p) {
    while (n >= 2 && Cross(hull[n - 2], hull[n - 1], q) <= kHullEpsilon) --n;
    hull[n++] = q;
  }
  if (n < 4) return kStatusInvalidArgument;
  // The flatter edge from the first point goes to its horizontal neighbour;
  // when that neighbour lies to its left it is the top-left corner.
  const double s1 = Steepness(hull[0], hull[1]);
  const double s3 = Steepness(hull[0], hull[3]);
  const XY& neighbour = s1 <= s3 ? hull[1] : hull[3];
  // Example: from (0.5, 0) the edge to (0.7, 0.8) has steepness 4 and the edge to (0.1, 0.1) 0.25.
  // The second is flatter and leads left, so the rotation makes (0.1, 0.1) the top-left corner and
  // (0.5, 0) the top-right.
  if (neighbour.x < hull[0].x) std::rotate(hull, hull + 3, hull + 4);
  corners->mLeftTopX = hull[0].x;
  corners->mLeftTopY = hull[0].y;
  corners->mRightTopX = hull[1].x;
  corners->mRightTopY = hull[1].y;
  corners->mRightBottomX = hull[2].x;
  corners->mRightBottomY = hull[2].y;
  corners->mLeftBottomX = hull[3].x;
  corners->mLeftBottomY = hull[3].y;
  return kStatusOk;
}

// Takes the aspect from the first source that applies: side lengths for a parallelogram, the
// whiteboard formula when its result is plausible, else a measurement from one side. The aspect
// then splits the area into width and height. Both outputs are zeroed first, so each early return
// reports 0 × 0.
void EstimateOutputSize(const PixelPoint& tl, const PixelPoint& tr, const PixelPoint& br,
                        const PixelPoint& bl, double image_width, double image_height,
                        double max_area, std::uint32_t* width, std::uint32_t* height) {
  *width = *height = 0;
  if (!Finite(tl) || !Finite(tr) || !Finite(br) || !Finite(bl) || !std::isfinite(image_width) ||
      !std::isfinite(image_height) || std::isnan(max_area))
    return;
  const double top = Length(tl, tr), left = Length(tl, bl);
  const double bottom = Length(bl, br), right = Length(tr, br);
  if (top <= kTiny || left <= kTiny || bottom <= kTiny || right <= kTiny) return;

  double aspect = 0;
  const PixelPoint t = Minus(tl, tr), l = Minus(tl, bl), b = Minus(bl, br), r = Minus(tr, br);
  if (std::fabs(Cross2(t, b)) <= kTiny && std::fabs(Cross2(r, l)) <= kTiny) {
    aspect = top / left;
  } else {
    // The largest cosine between neighbouring side vectors, floored at 0. At 0.17 two such vectors
    // stand about 80° apart; below that, or with d outside 0.5 to 2, the fallback takes over.
    const double e = std::max({0.0, Dot(t, l) / (top * left), Dot(t, r) / (top * right),
                               Dot(l, b) / (left * bottom), Dot(r, b) / (bottom * right)});
    const double d = WhiteboardAspect(tl, tr, bl, br, image_width, image_height);
    if (d > 0.5 && d < 2 && e >= 0.17) aspect = d;
  }
  if (aspect == 0) {
    // Fallback: the side shortest against its opposite, and the farther of
    // the other two corners from it.
    const double lengths[4] = {top, right, bottom, left};
    const PixelPoint ends[4][2] = {{tl, tr}, {tr, br}, {br, bl}, {bl, tl}};
    const PixelPoint others[4][2] = {{br, bl}, {tl, bl}, {tl, tr}, {tr, br}};
    int j = 0;
    for (int i = 1; i < 4; ++i)
      if (lengths[i] / lengths[(i + 2) % 4] < lengths[j] / lengths[(j + 2) % 4]) j = i;
    const double x = std::max(DistanceFromLine(ends[j][0], ends[j][1], others[j][0]),
                              DistanceFromLine(ends[j][0], ends[j][1], others[j][1]));
    // An odd j is the right or left side, so its length serves as the page's height and x as its
    // width; for the top or bottom the roles swap.
    aspect = (j % 2 == 1) ? x / lengths[j] : lengths[j] / x;
  }
  if (!(aspect > 0) || !std::isfinite(aspect)) return;

  // Half the cross product of the two diagonals, positive for corners that run clockwise on screen
  // and negative for the reverse.
  const double area = ((br.column - tl.column) * (bl.row - tr.row) -
                       (br.row - tl.row) * (bl.column - tr.column)) / 2;
  if (!(area > 0) || !std::isfinite(area)) return;
  const double limit = max_area > 0 ? std::min(max_area, kLargestMaxOutputArea)
                                    : kDefaultMaxOutputArea;
  // Dividing both sides by f divides the area by f². A 4000 × 3000 page at the default limit has f
  // = sqrt(12,000,000 / 5,038,848) ≈ 1.543 and comes out as 2592 × 1944.
  const double f = std::sqrt(area / limit);
  double w = std::sqrt(area * aspect), h = std::sqrt(area / aspect);
  if (f > 1) {
    w /= f;
    h /= f;
  }
  // Guard the truncation against the last bit of rounding (an exact 2592 that
  // came out as 2591.9999999).
  auto to_multiple_of_8 = [](double v) -> std::uint32_t {
    v = std::floor(v + 1e-9);
    if (!(v >= 0) || v > 4294967295.0) return 0;
    return static_cast<std::uint32_t>(v) / 8 * 8;
  };
  *width = to_multiple_of_8(w);
  *height = to_multiple_of_8(h);
  if (*width == 0 || *height == 0) *width = *height = 0;
}

// Factors a copy of m into L and U, held in one array, then solves for the inverse one column at a
// time. m is overwritten only once all results are known to be finite.
std::int32_t SolveLinearSystem8(double* m) {
  if (m == nullptr) return kStatusInvalidArgument;
  constexpr int n = 8;
  double lu[n][n];
  int perm[n];
  for (int i = 0; i < n; ++i) {
    perm[i] = i;
    for (int j = 0; j < n; ++j) lu[i][j] = m[i * n + j];
  }
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(lu[i][k]) > std::fabs(lu[pivot][k])) pivot = i;
    // Negated so that a NaN pivot fails as well.
    if (!(std::fabs(lu[pivot][k]) > 0)) return kStatusNoData;
    // Whole rows move, including the multipliers already stored left of the diagonal, and perm
    // keeps track of which original row sits where.
    if (pivot != k) {
      std::swap(lu[pivot], lu[k]);
      std::swap(perm[pivot], perm[k]);
    }
    for (int i = k + 1; i < n; ++i) {
      lu[i][k] /= lu[k][k];
      for (int j = k + 1; j < n; ++j) lu[i][j] -= lu[i][k] * lu[k][j];
    }
  }
  // Column by column of the identity, permuted: forward then back substitution.
  double inverse[n][n];
  for (int col = 0; col < n; ++col) {
    double x[n];
    for (int i = 0; i < n; ++i) {
      double v = perm[i] == col ? 1.0 : 0.0;
      for (int j = 0; j < i; ++j) v -= lu[i][j] * x[j];
      x[i] = v;
    }
    for (int i = n - 1; i >= 0; --i) {
      double v = x[i];
      for (int j = i + 1; j < n; ++j) v -= lu[i][j] * x[j];
      x[i] = v / lu[i][i];
    }
    for (int i = 0; i < n; ++i) {
      if (!std::isfinite(x[i])) return kStatusNoData;
      inverse[i][col] = x[i];
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m[i * n + j] = inverse[i][j];
  return kStatusOk;
}

// Each corner pair gives two linear equations. Multiplying the row formula by its denominator and
// gathering the unknowns gives h0 r + h1 c + h2 − h6 r u − h7 c u = u; the column formula gives
// the same with h3 to h5 and v. h is written only when the system could be solved.
std::int32_t PerspectiveCoefficients(const IntPoint output[4], const IntPoint source[4],
                                     double h[8]) {
  double a[64] = {};
  double rhs[8];
  for (int i = 0; i < 4; ++i) {
    const double r = static_cast<double>(output[i].row), c = static_cast<double>(output[i].column);
    const double u = static_cast<double>(source[i].row), v = static_cast<double>(source[i].column);
    double* row1 = a + 16 * i;
    double* row2 = row1 + 8;
    const double first[8] = {r, c, 1, 0, 0, 0, -r * u, -c * u};
    const double second[8] = {0, 0, 0, r, c, 1, -r * v, -c * v};
    std::memcpy(row1, first, sizeof first);
    std::memcpy(row2, second, sizeof second);
    rhs[2 * i] = u;
    rhs[2 * i + 1] = v;
  }
  if (const std::int32_t status = SolveLinearSystem8(a)) return status;
  for (int i = 0; i < 8; ++i) {
    h[i] = 0;
    for (int j = 0; j < 8; ++j) h[i] += a[8 * i + j] * rhs[j];
  }
  return kStatusOk;
}

std::int32_t CRGBABitmap::WarpPerspective(const IntPoint output[4], const IntPoint source[4]) {
  // The bottom-right corner alone sets the page's size, as last index plus 1. The upper bound
  // keeps that sum within 32 bits; the lower one refuses a page one pixel wide or high, and also
  // the −1 that an empty estimate produces.
  const std::int64_t last_column = output[2].column, last_row = output[2].row;
  if (last_column <= 0 || last_row <= 0 || last_column >= 0xFFFFFFFF || last_row >= 0xFFFFFFFF)
    return kStatusInvalidArgument;
  double h[8];
  if (const std::int32_t status = PerspectiveCoefficients(output, source, h)) return status;
  CRGBABitmap page;
  if (const std::int32_t status = page.Create(static_cast<std::uint32_t>(last_column + 1),
                                              static_cast<std::uint32_t>(last_row + 1)))
    return status;
  // The photo is the source here and must keep its buffer until the warp returns. An error up to
  // this point leaves before Release.
  if (const std::int32_t status = RunPerspectiveWarp(this, &page, h)) return status;
  // The photo's pixels go as soon as the page is there.
  Release();
  TakeBuffer(page);
  PixelsChanged();
  return kStatusOk;
}

std::int32_t CRGBABitmap::CropToCorners(CCornersInfo* corners) {
  if (corners == nullptr) return kStatusInvalidArgument;
  if (!IsValid()) return kStatusNoData;
  // The record is rewritten here, so the caller gets the ordered corners back even when a later
  // step fails.
  if (const std::int32_t status = OrderCorners(corners)) return status;
  const double w = mWidth, h = mHeight;
  const PixelPoint tl{corners->mLeftTopY * h, corners->mLeftTopX * w};
  const PixelPoint tr{corners->mRightTopY * h, corners->mRightTopX * w};
  const PixelPoint br{corners->mRightBottomY * h, corners->mRightBottomX * w};
  const PixelPoint bl{corners->mLeftBottomY * h, corners->mLeftBottomX * w};
  std::uint32_t out_w = 0, out_h = 0;
  EstimateOutputSize(tl, tr, br, bl, w, h, corners->mMaxOutputImageArea, &out_w, &out_h);
  const IntPoint output[4] = {{0, 0},
                              {0, std::int64_t{out_w} - 1},
                              {std::int64_t{out_h} - 1, std::int64_t{out_w} - 1},
                              {std::int64_t{out_h} - 1, 0}};
  auto truncated = [](const PixelPoint& p) {
    auto to_int = [](double v) {
      // Finite corners can still be huge, and converting a double outside the 64-bit range is
      // undefined, hence the clamp. The conversion cuts towards zero: 57.6 becomes 57.
      return static_cast<std::int64_t>(std::clamp(v, -4e18, 4e18));
    };
    return IntPoint{to_int(p.row), to_int(p.column)};
  };
  const IntPoint source[4] = {truncated(tl), truncated(tr), truncated(br), truncated(bl)};
  return WarpPerspective(output, source);
}

}  // namespace Brightwash
