/*
 * Finds the four sides of a page from the set pixels of a mask and the colours of the photo.
 * FindLines votes in a Hough accumulator, merges neighbouring peaks, has RateLine score each line
 * and appends a substitute line on the image border. ChooseQuadrilateral thins the four lists with
 * DeduplicateLines, tries the combinations of top, bottom, left and right, and keeps the one with
 * the lowest score. It depends on the lists being sorted best first, because thinning favours
 * earlier entries. A line is a·x + b·y = c in pixels throughout, with theta in degrees.
 */
#include "pods/image-cleaning/line_finding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pods/image-cleaning/base_bitmap.h"
#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace Brightwash {
namespace line_finding_detail {

constexpr int kAngles = 151;             // θ_k = 0.4 k − 30°, k = 0..150
constexpr double kDegreesPerRadian = 57.29578;
constexpr std::uint32_t kPeaks = 100;
constexpr std::uint32_t kMinPeakVotes = 50;  // a peak needs more votes than this
constexpr double kMinRating = 0.3;

double AngleOf(int k) { return 0.4 * k - 30; }

// trunc(v) as an integer, or false when v is not a number or beyond ±2^62.
bool TruncToInt(double v, std::int64_t* out) {
  // Written as a negation so that NaN, for which the comparison is false, is refused too. Casting
  // a double beyond the range of int64 would be undefined.
  if (!(std::fabs(v) < 4.6e18)) return false;
  *out = static_cast<std::int64_t>(v);
  return true;
}

// An unused slot keeps 0 votes, so it sorts behind real peaks and fails the minimum vote test
// later.
struct Peak {
  std::uint32_t votes = 0;
  std::uint64_t index = 0;
};

// Sets a, b and bNearHorizontal of a line from its theta.
void SetNormal(_LineInfo* line, bool horizontal) {
  const double t = line->theta / kDegreesPerRadian;
  // These normals must match the two rho formulas in FindLines, or c would no longer describe the
  // same line. At theta 0 they give y = c for a horizontal line and x = c for a vertical one.
  if (horizontal) {
    line->a = -std::sin(t);
    line->b = std::cos(t);
  } else {
    line->a = std::cos(t);
    line->b = std::sin(t);
  }
  line->bNearHorizontal = horizontal ? 1 : 0;
}

// The comparisons are exact, so a slight tilt or a fraction of a pixel is enough for a line not to
// count as border. Subtracting 1.0 moves the sum into double, so a size of 0 gives −1 instead of
// wrapping.
bool IsBorderLine(const _LineInfo& l, std::uint32_t width, std::uint32_t height) {
  if (l.a == 0 && l.b == 1) return l.c == 0 || l.c == height - 1.0;
  if (l.a == 1 && l.b == 0) return l.c == 0 || l.c == width - 1.0;
  return false;
}

// Both branches give the distance between the angles: 3 and −2 are 5 apart.
double AngleDifference(double t1, double t2) {
  if ((t1 < 0) != (t2 < 0) && t1 != 0 && t2 != 0) return std::fabs(t1) + std::fabs(t2);
  return std::fabs(t1 - t2);
}

// The six lines of one side pair, in the order outer-shifted first side,
// first side, inner-shifted first side, inner-shifted second side, second
// side, outer-shifted second side.
struct ShiftedLines {
  _LineInfo line[6];
};

// The normal (a, b) has length 1, so adding to c moves a line by that many pixels. The first side
// must be the one with the smaller c, since inward is +band for it and −band for the second: top
// 100, bottom 900 and band 10 give 90, 100, 110, 890, 900, 910.
ShiftedLines Shift(const _LineInfo& first, const _LineInfo& second, double band) {
  ShiftedLines s;
  const double shifts[6] = {-band, 0, band, -band, 0, band};
  for (int i = 0; i < 6; ++i) {
    s.line[i] = i < 3 ? first : second;
    s.line[i].c += shifts[i];
  }
  return s;
}

// Position of a pixel across one pair of sides: 0 outside, 1 to 5 the bands
// of the cell grid. d1 and d2 are a·x + b·y − c of the first and second side.
int BandOf(double d1, double d2, double band) {
  // With sides at y = 100 and y = 900 and a band of 10, y = 95 is band 1, 105 is 2, 500 is 3, 895
  // is 4 and 905 is 5, while 911 is outside. The order of the tests matters when the sides are so
  // close that bands overlap: the first side's band then wins.
  if (d1 < -band || d2 > band) return 0;
  if (d1 < 0) return 1;
  if (d1 < band) return 2;
  if (d2 < -band) return 3;
  if (d2 < 0) return 4;
  return 5;
}

struct CellSums {
  // The sums are 64 bits wide because 32 bits could overflow after about 16.8 million pixels of
  // value 255.
  std::uint64_t r = 0, g = 0, b = 0, n = 0;
  void Add(const CellSums& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    n += o.n;
  }
};

double DeltaE(const double p[3], const double q[3]) {
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

// The mean colour of three cells, in Lab; (0, 0, 0) without pixels.
void BandLab(const CellSums cells[6][6], const int (*rc)[2], double lab[3]) {
  // The sums are joined before dividing, so a cell weighs as much as it has pixels, and a cell cut
  // off by the image edge does not distort the mean.
  CellSums sum;
  for (int i = 0; i < 3; ++i) sum.Add(cells[rc[i][0]][rc[i][1]]);
  if (sum.n == 0) {
    lab[0] = lab[1] = lab[2] = 0;
    return;
  }
  BandColourToLab(static_cast<std::uint32_t>(sum.r / sum.n),
                  static_cast<std::uint32_t>(sum.g / sum.n),
                  static_cast<std::uint32_t>(sum.b / sum.n), lab);
}

// Sums the pixels of the border cells of a candidate into cells[row band]
// [column band]. The rows and columns examined are those of the outer
// intersections' bounding box, clamped into the image; the box inside all
// four inward-shifted lines (only cell (3, 3)) is skipped.
void SumCells(const CRGBABitmap& image, const ShiftedLines& rows, const ShiftedLines& columns,
              double band, CellSums cells[6][6]) {
  const double w = image.mWidth, h = image.mHeight;
  // The extremes start just outside the image. If the corners all lie to its right, min_x stays w,
  // x0 ends up above x1 and nothing is summed; the other directions work alike.
  double min_x = w, max_x = -1, min_y = h, max_y = -1;
  for (int i : {0, 5})
    for (int j : {0, 5}) {
      std::int64_t x, y;
      IntersectLines(rows.line[i], columns.line[j], &x, &y);
      min_x = std::min<double>(min_x, x);
      max_x = std::max<double>(max_x, x);
      min_y = std::min<double>(min_y, y);
      max_y = std::max<double>(max_y, y);
    }
  // The inscribed box of the inner quadrilateral.
  std::int64_t ix[4], iy[4];
  IntersectLines(rows.line[2], columns.line[2], &ix[0], &iy[0]);
  IntersectLines(rows.line[2], columns.line[3], &ix[1], &iy[1]);
  IntersectLines(rows.line[3], columns.line[2], &ix[2], &iy[2]);
  IntersectLines(rows.line[3], columns.line[3], &ix[3], &iy[3]);
  // On each side the tighter of the two corners is taken, so the box fits inside even a slanted
  // quadrilateral. The extra pixel allows for the rounding of the intersections.
  const double in_x0 = std::max(ix[0], ix[2]) + 1.0, in_x1 = std::min(ix[1], ix[3]) - 1.0;
  const double in_y0 = std::max(iy[0], iy[1]) + 1.0, in_y1 = std::min(iy[2], iy[3]) - 1.0;

  const auto x0 = static_cast<std::int64_t>(std::max(0.0, min_x));
  const auto x1 = static_cast<std::int64_t>(std::min(w - 1, max_x));
  const auto y0 = static_cast<std::int64_t>(std::max(0.0, min_y));
  const auto y1 = static_cast<std::int64_t>(std::min(h - 1, max_y));
  const _LineInfo& top = rows.line[1];
  const _LineInfo& bottom = rows.line[4];
  const _LineInfo& left = columns.line[1];
  const _LineInfo& right = columns.line[4];
  for (std::int64_t y = y0; y <= y1; ++y) {
    const bool inner_row = y >= in_y0 && y <= in_y1;
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (inner_row && x >= in_x0 && x <= in_x1) {
        // Jumps to the last column of the inner box, and the loop's increment then leaves it.
        // These pixels would be dropped as cell (3, 3) anyway, so the jump only saves time.
        x = static_cast<std::int64_t>(in_x1);
        continue;
      }
      const double fx = static_cast<double>(x), fy = static_cast<double>(y);
      const int r = BandOf(top.a * fx + top.b * fy - top.c,
                           bottom.a * fx + bottom.b * fy - bottom.c, band);
      if (r == 0) continue;
      const int k = BandOf(left.a * fx + left.b * fy - left.c,
                           right.a * fx + right.b * fy - right.c, band);
      if (k == 0 || (r == 3 && k == 3)) continue;
      std::uint8_t red, green, blue;
      // GetRGB takes the row before the column. Both are inside the image because the loop bounds
      // were clamped to it.
      image.GetRGB(static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(x), &red, &green,
                   &blue);
      CellSums& cell = cells[r][k];
      cell.r += red;
      cell.g += green;
      cell.b += blue;
      ++cell.n;
    }
  }
}

// A side of a page separates the paper from what lies outside the page
// along its length; a line along the tops or feet of a line of text, or
// through it, has paper on its outer side for most of its way, though its
// mean colours may pass the band test. Sides are sampled at kSidePoints
// points between their corners (the ends left out), kSideOffset pixels to
// either side.
constexpr int kSidePoints = 32;
constexpr double kSideOffset = 3;
// An outer sample this far (CIE76) from the paper's colour is not paper.
constexpr double kNotPaperDeltaE = 15;
// What a side that never leaves the paper adds to a candidate's score.
constexpr double kPaperSideCost = 1.5;
// The share of a side's points off the paper that makes it the paper's
// edge all its way.
constexpr double kEdgeAllTheWay = 0.9;

// For each side of the quadrilateral (corners top-left, top-right,
// bottom-right, bottom-left), the share of its points whose outer sample
// is unlike the paper, into out in the order top, bottom, left, right. The
// paper's colour is the mean of the lighter half of the inner samples. A
// point whose samples leave the image counts as unlike: the page may run
// off the photo there.
void SideSeparations(const CRGBABitmap& image, const std::int64_t corners[4][2], double out[4]) {
  // The centre of the corners decides below which way is inward, so the sampling does not rely on
  // the sign of the normal.
  const double cx = (corners[0][0] + corners[1][0] + corners[2][0] + corners[3][0]) / 4.0;
  const double cy = (corners[0][1] + corners[1][1] + corners[2][1] + corners[3][1]) / 4.0;
  // Reads the pixel nearest to a point. Outside the image it returns false and leaves lab alone,
  // so the known flags must be tested before the colours are used.
  const auto lab_at = [&](double x, double y, double lab[3]) {
    const double rx = std::round(x), ry = std::round(y);
    if (!(rx >= 0 && ry >= 0 && rx < image.mWidth && ry < image.mHeight)) return false;
    std::uint8_t r, g, b;
    image.GetRGB(static_cast<std::uint32_t>(ry), static_cast<std::uint32_t>(rx), &r, &g, &b);
    BandColourToLab(r, g, b, lab);
    return true;
  };
  struct Point {
    bool inside_known, outside_known;
    double inside[3], outside[3];
  };
  std::vector<Point> points(4 * kSidePoints);
  // Clockwise sides; out's order is top, bottom, left, right.
  static constexpr int kSideOrder[4] = {0, 3, 1, 2};
  for (int side = 0; side < 4; ++side) {
    const double ax = static_cast<double>(corners[side][0]);
    const double ay = static_cast<double>(corners[side][1]);
    const double bx = static_cast<double>(corners[(side + 1) % 4][0]);
    const double by = static_cast<double>(corners[(side + 1) % 4][1]);
    const double length = std::hypot(bx - ax, by - ay);
    // The normal is the side's direction turned by 90 degrees. A side of length 0 gets a zero
    // normal, which puts both of its samples on the corner itself.
    double nx = length > 0 ? -(by - ay) / length : 0, ny = length > 0 ? (bx - ax) / length : 0;
    // A negative dot product with the direction to the centre means that the normal points
    // outward, so it is flipped.
    if ((cx - (ax + bx) / 2) * nx + (cy - (ay + by) / 2) * ny < 0) {
      nx = -nx;
      ny = -ny;
    }
    for (int k = 0; k < kSidePoints; ++k) {
      // The points run from t = 0.1125 to t = 0.8875, clear of the corners, where the neighbouring
      // side would influence the samples.
      const double t = 0.1 + 0.8 * (k + 0.5) / kSidePoints;
      const double px = ax + t * (bx - ax), py = ay + t * (by - ay);
      Point& point = points[static_cast<std::size_t>(side * kSidePoints + k)];
      point.inside_known = lab_at(px + kSideOffset * nx, py + kSideOffset * ny, point.inside);
      point.outside_known = lab_at(px - kSideOffset * nx, py - kSideOffset * ny, point.outside);
    }
  }
  // These are pointers into points, which must not be resized from here on.
  std::vector<const double*> inner;
  for (const Point& point : points)
    if (point.inside_known) inner.push_back(point.inside);
  // If no inner sample is known the paper stays at 0, but then each point already counts as unlike
  // and this colour decides nothing.
  double paper[3] = {0, 0, 0};
  if (!inner.empty()) {
    std::sort(inner.begin(), inner.end(),
              [](const double* a, const double* b) { return a[0] > b[0]; });
    // Rounding up keeps one sample when there is only one; 5 samples keep 3. Taking the lighter
    // half stops dark print near a side from pulling the paper's colour down.
    const std::size_t lighter = (inner.size() + 1) / 2;
    for (std::size_t i = 0; i < lighter; ++i)
      for (int c = 0; c < 3; ++c) paper[c] += inner[i][c] / static_cast<double>(lighter);
  }
  for (int side = 0; side < 4; ++side) {
    int unlike = 0;
    for (int k = 0; k < kSidePoints; ++k) {
      const Point& point = points[static_cast<std::size_t>(side * kSidePoints + k)];
      if (!point.inside_known || !point.outside_known ||
          DeltaE(point.outside, paper) >= kNotPaperDeltaE)
        ++unlike;
    }
    // With 32 points, 29 unlike ones give 0.906 and reach kEdgeAllTheWay, while 28 give 0.875 and
    // do not.
    out[kSideOrder[side]] = static_cast<double>(unlike) / kSidePoints;
  }
}

bool BelowLengthRatio(double length, double strength) {
  if (strength == 0) return false;  // an infinite quotient
  return length / strength < 0.7;
}

}  // namespace line_finding_detail

using namespace line_finding_detail;

// Angles whose product is below opposite_below may mirror each other, as the sides of a page seen
// in perspective do. With 0, the angles 5 and −3 agree, since their sizes differ by only 2, but 7
// and −2 disagree (5 and 9). With 8, like-signed small angles take this branch too: 1 and 7 then
// disagree (6 and 8), though the plain difference of 6 would pass.
bool SideAnglesDisagree(double t1, double t2, double opposite_below) {
  if (t1 * t2 < opposite_below)
    return std::fabs(std::fabs(t1) - std::fabs(t2)) >= 4 && std::fabs(t1) + std::fabs(t2) >= 8;
  return std::fabs(t1 - t2) >= 8;
}

// Lower is better. A cost of 100 against a largest of 200, with four ratings of 0.75, gives 0.75 +
// 0.875 = 1.625. Costs can be negative, and dividing by the absolute value keeps their order even
// when the largest is negative.
double QuadrilateralScore(double cost, double largest_cost, const double ratings[4]) {
  double shortfall = 0;
  for (int i = 0; i < 4; ++i) shortfall += 1 - ratings[i];
  return 1.5 * cost / std::fabs(largest_cost) + 0.875 * shortfall;
}

// The white point here is D65, whereas the tables of lab_conversion.h use D50, so Lab values from
// the two must not be compared. Inputs above 255 count as 255. Each channel is rounded up to a
// whole number, so nearly equal colours can come out one unit apart.
void BandColourToLab(std::uint32_t r, std::uint32_t g, std::uint32_t b, double lab[3]) {
  auto linear = [](std::uint32_t v) {
    const double c = std::min<std::uint32_t>(v, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double R = linear(r), G = linear(g), B = linear(b);
  const double X = (0.4124564 * R + 0.3575761 * G + 0.1804375 * B) / 0.95047;
  const double Y = (0.2126729 * R + 0.7151522 * G + 0.0721750 * B) / 1.0;
  const double Z = (0.0193339 * R + 0.1191920 * G + 0.9503041 * B) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  lab[0] = std::ceil(116 * f(Y) - 16);
  lab[1] = std::ceil(500 * (f(X) - f(Y)));
  lab[2] = std::ceil(200 * (f(Y) - f(Z)));
}

void IntersectLines(const _LineInfo& l1, const _LineInfo& l2, std::int64_t* x, std::int64_t* y) {
  *x = *y = 0;
  // Cramer's rule: y = 100 and x = 50 give a determinant of −1 and the point (50, 100). For nearly
  // parallel lines, or a crossing too far away for TruncToInt, the result stays (0, 0);
  // DeduplicateLines counts on this by asking for coordinates above 0.
  const double det = l1.a * l2.b - l2.a * l1.b;
  if (!(std::fabs(det) >= 1e-10)) return;
  const double fx = std::round((l2.b * l1.c - l1.b * l2.c) / det);
  const double fy = std::round((l1.a * l2.c - l2.a * l1.c) / det);
  std::int64_t ix, iy;
  if (TruncToInt(fx, &ix) && TruncToInt(fy, &iy)) {
    *x = ix;
    *y = iy;
  }
}

void RateLine(const CBaseBitmap& size, _LineInfo* line, std::uint32_t strongest_votes,
              const CMonoBitmap& mask) {
  // Walks the line one pixel at a time along its main axis and counts how often the mask is set on
  // it or one pixel to either side. The normal must already be set, as p and q come from it.
  const bool horizontal = line->bNearHorizontal != 0;
  // Along the line's axis: columns for horizontal lines, rows for vertical.
  const std::uint32_t along = horizontal ? size.mWidth : size.mHeight;
  const std::uint32_t across = horizontal ? size.mHeight : size.mWidth;
  const double p = horizontal ? line->a : line->b;  // coefficient of the along coordinate
  const double q = horizontal ? line->b : line->a;  // of the across coordinate
  std::uint64_t sampled = 0, hits = 0;
  double centrality = 0;
  if (std::fabs(q) > 1e-10) {
    for (std::uint32_t s = 0; s < along; ++s) {
      std::int64_t t;
      // Steps where the line is outside the image are left out of sampled, so strength is the
      // share of hits on the visible part only.
      if (!TruncToInt((line->c - p * s) / q, &t) || t < 0 || t >= across) continue;
      ++sampled;
      bool hit = false;
      for (std::int64_t d : {0, 1, -1}) {
        // t + d can be −1 or equal to across, which is why the checked accessor is used here.
        hit = horizontal ? mask.GetBitChecked(t + d, s) : mask.GetBitChecked(s, t + d);
        if (hit) break;
      }
      if (hit) ++hits;
    }
    std::int64_t t0;
    // The value is 0 for a line through the middle of the image and grows towards its edges: with
    // across at 1000, a position of 100 gives 0.8.
    if (TruncToInt((line->c - p * (along / 2)) / q, &t0) && t0 >= 0 && t0 < across && across > 0)
      centrality = std::fabs(2.0 * t0 - across) / across;
  }
  line->strength = sampled == 0 ? 0 : static_cast<double>(hits) / sampled;
  const double e = along == 0 ? 0 : std::min(1.0, static_cast<double>(sampled) / along);
  // Each step adds at most one hit, yet the tolerance of one pixel can lift the hits above the
  // votes of the strongest peak, so the quotient is clamped.
  double f = strongest_votes == 0 ? (hits > 0 ? 1 : 0) : static_cast<double>(hits) / strongest_votes;
  f = std::clamp(f, 0.0, 1.0);
  const double g = std::clamp(centrality, 0.0, 1.0);
  const double h = std::clamp(line->numSupportingLines / 10.0, 0.0, 1.0);
  // The divisor is the sum of the four weights, which keeps the rating between 0 and 1. With f =
  // 0.5, g = 0.8, e = 1 and h = 0.2 it is 1.7 / 3.2, about 0.53.
  line->rating = (2 * f + 0.5 * g + 0.2 * e + 0.5 * h) / 3.2;
  line->weights[0] = e;
  line->weights[1] = f;
  line->weights[2] = g;
  line->weights[3] = h;
}

std::uint32_t FindLines(const CBaseBitmap& size, _LineInfo* out, std::uint32_t max_count,
                        bool horizontal, const CMonoBitmap& mask, double from, double to) {
  // A return of 0 means that the search could not run: no output, no room, too many counters or no
  // memory. Otherwise at least the substitute is written.
  if (out == nullptr || max_count == 0) return 0;
  max_count = std::min(max_count, kLineListCapacity);
  const std::uint32_t W = size.mWidth, H = size.mHeight;
  const std::uint64_t span = std::uint64_t{W} + H;
  // Rho is stored in steps of 2 pixels, each taking 302 = 2 × 151 counters, with rho 0 at span ×
  // 151. Rho lies within ±span, so the highest index is span × 302 + 150, the last counter.
  const std::uint64_t counters = span * 302 + kAngles;
  if (counters > kMaxHoughCounters) return 0;
  ScratchArray<std::uint32_t> accumulator(counters);
  if (!accumulator) return 0;
  std::memset(accumulator.get(), 0, counters * sizeof(std::uint32_t));

  // NaN is replaced first because clamp would let it through, and the casts to integers below
  // would then be undefined. If from exceeds to, the band is empty and nothing votes.
  from = std::clamp(std::isnan(from) ? 0.0 : from, 0.0, 1.0);
  to = std::clamp(std::isnan(to) ? 0.0 : to, 0.0, 1.0);
  double cosines[kAngles], sines[kAngles];
  for (int k = 0; k < kAngles; ++k) {
    cosines[k] = std::cos(AngleOf(k) / kDegreesPerRadian);
    sines[k] = std::sin(AngleOf(k) / kDegreesPerRadian);
  }
  const std::uint32_t across_last = horizontal ? (H == 0 ? 0 : H - 1) : (W == 0 ? 0 : W - 1);
  const auto band_first = static_cast<std::uint32_t>(from * across_last);
  const auto band_last = static_cast<std::uint32_t>(to * across_last);
  const std::uint32_t row0 = horizontal ? band_first : 0;
  const std::uint32_t row1 = horizontal ? band_last : (H == 0 ? 0 : H - 1);
  const std::uint32_t col0 = horizontal ? 0 : band_first;
  const std::uint32_t col1 = horizontal ? (W == 0 ? 0 : W - 1) : band_last;
  const double limit = static_cast<double>(span);
  // The bounds start crossed, so the peak scan is skipped when no pixel has voted.
  std::uint64_t lowest = counters, highest = 0;
  // A mask of another size casts no votes, and the caller then gets just the substitute.
  const bool mask_fits = mask.IsValid() && mask.mWidth == W && mask.mHeight == H;
  if (mask_fits && W > 0 && H > 0) {
    for (std::uint32_t row = row0; row <= row1; ++row)
      for (std::uint32_t col = col0; col <= col1; ++col) {
        if (!mask.GetBit(row, col)) continue;
        for (int k = 0; k < kAngles; ++k) {
          double rho = horizontal ? row * cosines[k] - col * sines[k]
                                  : row * sines[k] + col * cosines[k];
          rho = std::clamp(rho, -limit, limit);
          // With a span of 1000, angle index 75 and rho 201, half is 100 and the index is 151000 +
          // 75 + 30200 = 181275.
          const auto half = static_cast<std::int64_t>(rho) / 2;
          const auto index = static_cast<std::uint64_t>(static_cast<std::int64_t>(span * 151) + k +
                                                        302 * half);
          ++accumulator[index];
          lowest = std::min(lowest, index);
          highest = std::max(highest, index);
        }
      }
  }

  // The 100 largest counters in descending order; equal counts keep scan order.
  Peak peaks[kPeaks];
  for (std::uint64_t i = lowest; i <= highest && i < counters; ++i) {
    const std::uint32_t votes = accumulator[i];
    // Past this test the last peak has fewer votes than this counter, so the search for its place
    // ends inside the array. The shift then drops that last peak.
    if (votes <= peaks[kPeaks - 1].votes) continue;
    std::uint32_t at = 0;
    while (peaks[at].votes >= votes) ++at;
    std::memmove(&peaks[at + 1], &peaks[at], (kPeaks - 1 - at) * sizeof(Peak));
    peaks[at] = {votes, i};
  }

  _LineInfo lines[kLineListCapacity];
  // Slot 0 belongs to the substitute, so found lines start at 1 and a max_count of 1 leaves no
  // room for them.
  std::uint32_t n = 1;
  _LineInfo& substitute = lines[0];
  substitute = _LineInfo{};
  substitute.a = horizontal ? 0 : 1;
  substitute.b = horizontal ? 1 : 0;
  // The substitute lies on the border nearer to the middle of the band: 0.6 to 1 averages 0.8 and
  // selects the last row or column.
  substitute.c = (from + to) / 2 < 0.5 ? 0.0 : static_cast<double>(across_last);
  substitute.numSupportingLines = 1;
  substitute.isDummy = 1;
  substitute.bNearHorizontal = horizontal ? 1 : 0;

  for (const Peak& peak : peaks) {
    if (n >= max_count) break;
    if (peak.votes <= kMinPeakVotes) continue;
    const double theta = AngleOf(static_cast<int>(peak.index % kAngles));
    // Undoes the index: 181275 with a span of 1000 gives angle index 75, which is 0 degrees, and a
    // rho of about 200.5.
    const double rho = static_cast<double>(peak.index) / kAngles - static_cast<double>(span);
    _LineInfo* merged = nullptr;
    // Peaks arrive strongest first and are compared with the running means, so the order affects
    // the groups. The search includes slot 0, so a peak close to the border can be absorbed by the
    // substitute.
    for (std::uint32_t i = 0; i < n && merged == nullptr; ++i)
      if (std::fabs(rho - lines[i].c) < 5 && std::fabs(theta - lines[i].theta) < 1)
        merged = &lines[i];
    if (merged != nullptr) {
      const std::int32_t m = merged->numSupportingLines;
      // A running mean weighted by the peaks merged so far: 100 joined by 104 becomes 102, and a
      // further 103 makes it about 102.3.
      merged->c = (rho + m * merged->c) / (m + 1);
      merged->theta = (theta + m * merged->theta) / (m + 1);
      merged->numVotes = static_cast<std::uint32_t>(
          (std::uint64_t{peak.votes} + std::uint64_t(m) * merged->numVotes) / (m + 1));
      merged->numSupportingLines = m + 1;
      continue;
    }
    _LineInfo& line = lines[n++];
    line = _LineInfo{};
    line.c = rho;
    line.theta = theta;
    line.numSupportingLines = 1;
    line.numVotes = peak.votes;
  }

  // Rated lines of 0.3 or more, best first, then the substitute.
  std::uint32_t written = 0;
  for (std::uint32_t i = 1; i < n; ++i) {
    // The normal has to be set before RateLine, which follows the line by a, b and c.
    SetNormal(&lines[i], horizontal);
    RateLine(size, &lines[i], peaks[0].votes, mask);
    if (lines[i].rating >= kMinRating) out[written++] = lines[i];
  }
  std::stable_sort(out, out + written,
                   [](const _LineInfo& x, const _LineInfo& y) { return x.rating > y.rating; });
  // There is always room for this entry: at most n − 1 lines were written, and n never exceeds
  // max_count.
  out[written++] = substitute;
  return written;
}

std::uint32_t DeduplicateLines(_LineInfo* lines, std::uint32_t count, std::uint32_t width,
                               std::uint32_t height, std::uint32_t max_kept, bool skip_border) {
  // Kept lines are moved forward in place. The first is kept without any test, even on the border
  // with skip_border set, so a non-empty list never becomes empty.
  if (lines == nullptr || count == 0 || max_kept == 0) return 0;
  std::uint32_t kept = 1;
  for (std::uint32_t i = 1; i < count && kept < max_kept; ++i) {
    const _LineInfo& line = lines[i];
    if (skip_border && IsBorderLine(line, width, height)) continue;
    bool duplicate = false;
    for (std::uint32_t k = 0; k < kept && !duplicate; ++k) {
      const _LineInfo& other = lines[k];
      const double dc = std::fabs(line.c - other.c);
      // Within 10 pixels in c a line is a duplicate whatever its angle. From there to 20 it must
      // also cross the kept line inside the image at less than 5 degrees.
      if (dc <= 10) {
        duplicate = true;
      } else if (dc <= 20) {
        std::int64_t x, y;
        IntersectLines(line, other, &x, &y);
        duplicate = x > 0 && x < width && y > 0 && y < height &&
                    AngleDifference(line.theta, other.theta) < 5;
      }
    }
    if (!duplicate) lines[kept++] = line;
  }
  return kept;
}

bool ChooseQuadrilateral(const CRGBABitmap& image, _LineInfo* top, std::uint32_t* top_count,
                         _LineInfo* bottom, std::uint32_t* bottom_count, _LineInfo* left,
                         std::uint32_t* left_count, _LineInfo* right, std::uint32_t* right_count,
                         _LineInfo out[4], std::uint32_t max_per_side, bool skip_border,
                         std::uint32_t band) {
  if (!image.IsValid() || top == nullptr || bottom == nullptr || left == nullptr ||
      right == nullptr || out == nullptr)
    return false;
  const std::uint32_t W = image.mWidth, H = image.mHeight;
  *top_count = DeduplicateLines(top, *top_count, W, H, max_per_side, skip_border);
  *bottom_count = DeduplicateLines(bottom, *bottom_count, W, H, max_per_side, skip_border);
  *left_count = DeduplicateLines(left, *left_count, W, H, max_per_side, skip_border);
  *right_count = DeduplicateLines(right, *right_count, W, H, max_per_side, skip_border);
  // Another list that is empty needs no test of its own: the loops then produce no candidate and
  // the function returns false further down. Nothing is written to out on failure.
  if (*top_count == 0) return false;

  struct Candidate {
    double cost;
    std::uint32_t t, b, l, r;
    double paper_sides;  // what sides that keep to the paper add
  };
  std::vector<Candidate> candidates;
  double largest = -999;
  const double width_of_band = band;

  // Pairs of row band and column band, with the sides clockwise from the top. The outer corner
  // cells such as (1, 1) are left out, while the inner corner cells count for both sides that meet
  // there.
  static constexpr int kOuter[4][3][2] = {
      {{1, 2}, {1, 3}, {1, 4}},  // top
      {{2, 5}, {3, 5}, {4, 5}},  // right
      {{5, 2}, {5, 3}, {5, 4}},  // bottom
      {{2, 1}, {3, 1}, {4, 1}},  // left
  };
  static constexpr int kInner[4][3][2] = {
      {{2, 2}, {2, 3}, {2, 4}},
      {{2, 4}, {3, 4}, {4, 4}},
      {{4, 2}, {4, 3}, {4, 4}},
      {{2, 2}, {3, 2}, {4, 2}},
  };

  for (std::uint32_t t = 0; t < *top_count; ++t)
    for (std::uint32_t b = 0; b < *bottom_count; ++b)
      for (std::uint32_t l = 0; l < *left_count; ++l)
        for (std::uint32_t r = 0; r < *right_count; ++r) {
          const _LineInfo &T = top[t], &B = bottom[b], &L = left[l], &R = right[r];
          CCornersInfo corners;
          if (!CornersFromLines(&corners, T, B, L, R, W, H)) continue;
          // The corners must run clockwise from the top left, as SideSeparations expects.
          std::int64_t quad[4][2];
          IntersectLines(T, L, &quad[0][0], &quad[0][1]);
          IntersectLines(T, R, &quad[1][0], &quad[1][1]);
          IntersectLines(B, R, &quad[2][0], &quad[2][1]);
          IntersectLines(B, L, &quad[3][0], &quad[3][1]);
          double separations[4];
          SideSeparations(image, quad, separations);
          // Opposite sides whose angles disagree are no page's, unless both
          // run along the paper's edge all their way (a photo taken at a
          // slant).
          const auto edges = [&](int a, int b) {
            return separations[a] >= kEdgeAllTheWay && separations[b] >= kEdgeAllTheWay;
          };
          // This test needs the separations, so the sampling has to come first. Left and right use
          // the limit 8, which is stricter for small angles of the same sign.
          if ((SideAnglesDisagree(T.theta, B.theta, 0) && !edges(0, 1)) ||
              (SideAnglesDisagree(L.theta, R.theta, 8) && !edges(2, 3)))
            continue;
          // At most one side may be a substitute; a quadrilateral resting on two of them is
          // dropped.
          if (T.isDummy + B.isDummy + L.isDummy + R.isDummy > 1) continue;
          const _QuadInfo& q = corners.mQuadInfo;
          // A pair is rejected only when both of its sides fail the ratio, so one good side saves
          // the other.
          if (BelowLengthRatio(q.mTopLineLength, T.strength) &&
              BelowLengthRatio(q.mBottomLineLength, B.strength))
            continue;
          if (BelowLengthRatio(q.mLeftLineLength, L.strength) &&
              BelowLengthRatio(q.mRightLineLength, R.strength))
            continue;

          // Summing the border pixels comes after the rejections above, so dropped combinations
          // never pay for it.
          CellSums cells[6][6] = {};
          SumCells(image, Shift(T, B, width_of_band), Shift(L, R, width_of_band), width_of_band,
                   cells);
          double outer[4][3], inner[4][3];
          for (int side = 0; side < 4; ++side) {
            BandLab(cells, kOuter[side], outer[side]);
            BandLab(cells, kInner[side], inner[side]);
          }
          // The cost falls when the four inner colours agree, the four outer ones agree (counted
          // twice) and each side shows contrast. With perfect agreement and a contrast of 40 on
          // each side it is −0.5 × 4 × 40 = −80.
          double cost = 0;
          for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
              cost += DeltaE(inner[i], inner[j]) + 2 * DeltaE(outer[i], outer[j]);
          for (int k = 0; k < 4; ++k) cost -= 0.5 * DeltaE(outer[k], inner[k]);
          // A side that leaves the paper at half of its points adds 0.75; one that does so at each
          // point adds nothing.
          double paper_sides = 0;
          for (const double separation : separations)
            paper_sides += kPaperSideCost * (1 - separation);
          candidates.push_back({cost, t, b, l, r, paper_sides});
          largest = std::max(largest, cost);
        }
  if (candidates.empty()) return false;

  // The choice takes a second pass because each score is relative to the largest cost of all
  // candidates. On equal scores the earlier one stays, which has the better placed lines in the
  // loop order.
  const Candidate* winner = nullptr;
  double best = 999;
  for (const Candidate& c : candidates) {
    const double ratings[4] = {top[c.t].rating, bottom[c.b].rating, left[c.l].rating,
                               right[c.r].rating};
    const double score = QuadrilateralScore(c.cost, largest, ratings) + c.paper_sides;
    // A score that is not a number (0 / 0) never wins.
    if (score < best) {
      best = score;
      winner = &c;
    }
  }
  if (winner == nullptr) return false;
  // The order is top, bottom, left, right, not the clockwise order used for the corners.
  out[0] = top[winner->t];
  out[1] = bottom[winner->b];
  out[2] = left[winner->l];
  out[3] = right[winner->r];
  return true;
}

}  // namespace Brightwash
