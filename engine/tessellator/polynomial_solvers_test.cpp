/*
 * Checks the solvers by building polynomials from known roots and comparing what comes back, and
 * the curve helpers on small shapes with exact answers. fromRoots supplies the coefficients, and
 * expectRoots looks both for found values that are not roots and for expected roots that were
 * missed. Roots come back in no fixed order, so the tests search or sort before comparing.
 */
#include "engine/tessellator/polynomial_solvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace BTESS {
namespace {

// Coefficients (highest first) of the monic polynomial with these roots.
std::vector<long double> fromRoots(const std::vector<double>& roots) {
  std::vector<long double> c{1};
  // Each round multiplies by (t − r): the shifted copy is added and r times the old one
  // subtracted. Roots 1 and 2 take {1} to {1, -1} and then {1, -3, 2}.
  for (double r : roots) {
    std::vector<long double> next(c.size() + 1, 0);
    for (std::size_t i = 0; i < c.size(); ++i) {
      next[i] += c[i];
      next[i + 1] -= c[i] * r;
    }
    c = next;
  }
  return c;
}

long double evaluate(const std::vector<long double>& c, long double t) {
  long double v = 0;
  // Horner's scheme, which is why the coefficients must come highest first.
  for (long double k : c) v = v * t + k;
  return v;
}

// Every expected root is matched by a found root; every found root has a
// small residual relative to the polynomial's scale near it.
void expectRoots(const std::vector<double>& expected, const double* found, int n,
                 double tolerance) {
  const auto c = fromRoots(expected);
  for (int i = 0; i < n; ++i) {
    long double scale = 0;
    long double power = 1;
    // Runs from the constant term upwards, so power grows with the degree. Dividing the residual
    // by this sum of term sizes keeps the limit meaningful for large roots, where even a good root
    // leaves a large absolute value.
    for (std::size_t k = c.size(); k-- > 0;) {
      scale += std::fabs(c[k]) * power;
      power *= std::max<long double>(1, std::fabs(found[i]));
    }
    EXPECT_LE(std::fabs(evaluate(c, found[i])) / scale, 1e-9L) << "root " << found[i];
  }
  // Tolerance is relative above 1 and absolute below. A repeated root is satisfied by a single
  // found value, so the number of roots must be checked separately where it matters.
  for (double r : expected) {
    bool hit = false;
    for (int i = 0; i < n; ++i)
      if (std::fabs(found[i] - r) <= tolerance * std::max(1.0, std::fabs(r))) hit = true;
    EXPECT_TRUE(hit) << "missed root " << r;
  }
}

TEST(PolynomialSolvers, QuadraticCases) {
  double r[2];
  // Linear: a = 0 gives the single root -c/b.
  ASSERT_EQ(solveQuadratic(r, 0, 2, -6), 1);
  EXPECT_DOUBLE_EQ(r[0], 3);
  EXPECT_EQ(solveQuadratic(r, 0, 0, 1), 0);
  EXPECT_EQ(solveQuadratic(r, 1, 0, 1), 0);
  // A NaN coefficient makes the discriminant NaN, which must end as no roots rather than NaN ones.
  EXPECT_EQ(solveQuadratic(r, 1, std::nan(""), 1), 0);
  // A double root comes once.
  ASSERT_EQ(solveQuadratic(r, 1, -4, 4), 1);
  EXPECT_DOUBLE_EQ(r[0], 2);
  ASSERT_EQ(solveQuadratic(r, 1, -3, 2), 2);
  std::sort(r, r + 2);
  EXPECT_DOUBLE_EQ(r[0], 1);
  EXPECT_DOUBLE_EQ(r[1], 2);
}

TEST(PolynomialSolvers, CubicAndQuarticFromKnownRoots) {
  double r[4];
  // a = 0 gives the quadratic's roots.
  ASSERT_EQ(solveCubic(r, 0, 1, -3, 2), 2);
  struct Case {
    std::vector<double> roots;
    double tolerance;
  };
  // Repeated roots get looser tolerances because they are ill-conditioned: an error of 1e-16 in a
  // coefficient can move a double root by about 1e-8 and a triple one by about 5e-6.
  const Case cubics[] = {{{1, 2, 3}, 1e-9},       {{-5, 0.5, 7}, 1e-9},
                         {{2, 2, -1}, 1e-6},      {{1.5, 1.5, 1.5}, 1e-4},
                         {{0.1, 0.1000001, 9}, 1e-5}, {{-1e3, 1, 1e3}, 1e-9}};
  for (const Case& c : cubics) {
    const auto k = fromRoots(c.roots);
    const int n = solveCubic(r, k[0], k[1], k[2], k[3]);
    SCOPED_TRACE(c.roots[0]);
    expectRoots(c.roots, r, n, c.tolerance);
  }
  // (t² − 1)(t² − 4) has four roots; t⁴ + 1 none.
  ASSERT_EQ(solveQuartic(r, 1, 0, -5, 0, 4), 4);
  expectRoots({-2, -1, 1, 2}, r, 4, 1e-12);
  EXPECT_EQ(solveQuartic(r, 1, 0, 0, 0, 1), 0);
  // The sign patterns of these six sets, 10, 14 and 13, all select quarticFerrari. The random
  // quartics below can also reach quarticNeumark, for instance with three negative roots and a
  // small positive one.
  const Case quartics[] = {{{1, 2, 3, 4}, 1e-8},      {{-3, -1, 0.25, 6}, 1e-8},
                           {{0.5, 0.5, 2, 3}, 1e-5},  {{-2, 1, 1, 5}, 1e-5},
                           {{0.1, 0.2, 0.3, 0.9}, 1e-7}, {{-0.7, 0.001, 0.4, 0.9}, 1e-7}};
  for (const Case& c : quartics) {
    const auto k = fromRoots(c.roots);
    const int n = solveQuartic(r, k[0], k[1], k[2], k[3], k[4]);
    SCOPED_TRACE(c.roots[0]);
    expectRoots(c.roots, r, n, c.tolerance);
  }
}

TEST(PolynomialSolvers, RandomQuarticsKeepSmallResiduals) {
  // A fixed seed repeats the generator's sequence, so a failing round can be run again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pick(-4, 4);
  double r[4];
  for (int i = 0; i < 500; ++i) {
    std::vector<double> roots{pick(rng), pick(rng), pick(rng), pick(rng)};
    const auto k = fromRoots(roots);
    const int n = solveQuartic(r, k[0], k[1], k[2], k[3], k[4]);
    // Well separated roots are all found.
    std::vector<double> sorted = roots;
    std::sort(sorted.begin(), sorted.end());
    double gap = 1e9;
    for (int j = 0; j + 1 < 4; ++j) gap = std::min(gap, sorted[j + 1] - sorted[j]);
    // Roots closer than this may merge or vanish through rounding, so for such sets neither the
    // count nor the values are checked.
    if (gap > 0.05) {
      ASSERT_EQ(n, 4) << i;
      expectRoots(roots, r, n, 1e-6);
    }
  }
}

TEST(PolynomialSolvers, ResolventRootSolvesItsCubic) {
  const double cases[][3] = {{1, -2, 0.5}, {-3, 3, -1}, {0, -4, 1}, {5, 6, 1}, {1e200, 1, 1}};
  for (const auto& c : cases) {
    const double y = resolventCubicRoot(c[0], c[1], c[2]);
    // Evaluating this cubic directly would be swamped by the huge coefficient; the guard's exact
    // answer is tested after the loop instead.
    if (std::fabs(c[0]) > 1e100) continue;  // the overflow guard answers -p
    const long double v = ((y + static_cast<long double>(c[0])) * y + c[1]) * y + c[2];
    EXPECT_NEAR(static_cast<double>(v), 0, 1e-9) << c[0] << " " << c[1] << " " << c[2];
  }
  EXPECT_EQ(resolventCubicRoot(1e200, 1, 1), -1e200);
}

TEST(PolynomialSolvers, SplitsAndSort) {
  // The middle point is a quarter of the ends plus half the control: x = 2, y = 2. The two inner
  // controls are midpoints of the polygon's sides.
  const sPoint q[3] = {{0, 0}, {2, 4}, {4, 0}};
  sPoint l[3], rr[3];
  splitQuadAt(q, 0.5, l, rr);
  EXPECT_EQ(l[2], (sPoint{2, 2}));
  EXPECT_EQ(l[1], (sPoint{1, 2}));
  EXPECT_EQ(rr[1], (sPoint{3, 2}));
  const sPoint c[4] = {{0, 0}, {0, 3}, {3, 3}, {3, 0}};
  sPoint cl[4], cr[4];
  splitCubicAt(c, 0.5, cl, cr);
  // The weights at one half are 1/8, 3/8, 3/8, 1/8, so x = 9/8 + 3/8 = 1.5 and y = 9/8 + 9/8 =
  // 2.25. All of these are exact in binary, so equality can be demanded.
  EXPECT_EQ(cl[3], (sPoint{1.5, 2.25}));
  EXPECT_EQ(cr[0], cl[3]);
  EXPECT_EQ(cr[3], c[3]);
  double v[4] = {3, -1, 2, 0};
  sortSmall(v, 4);
  EXPECT_TRUE(std::is_sorted(v, v + 4));
}

// Keeps only the end of each line, enough to count lines and see where the last one stops. The
// curve callbacks return false and record nothing, since flattening sends lines alone.
class LineCollector : public ISegmentSink_T<double> {
 public:
  std::vector<sPoint> ends;
  bool line(double, double, double x1, double y1) override {
    ends.push_back({x1, y1});
    return true;
  }
  bool quad(double, double, double, double, double, double) override { return false; }
  bool cubic(double, double, double, double, double, double, double, double) override {
    return false;
  }
};

TEST(PolynomialSolvers, FlatteningStopsAtDepthSixteen) {
  LineCollector sink;
  // A zero tolerance never flattens: 2^16 lines, no more.
  BezierHelperBase::flattenQuadToLines(sink, 0, {0, 0}, {50, 100}, {100, 0}, 0);
  EXPECT_EQ(sink.ends.size(), 65536u);
  // The last end is exact because every right half carries the original end point along unchanged.
  EXPECT_EQ(sink.ends.back(), (sPoint{100, 0}));
  sink.ends.clear();
  BezierHelperBase::flattenCubicToLines(sink, 0, {0, 0}, {0, 100}, {100, 100}, {100, 0}, 0.25);
  EXPECT_GT(sink.ends.size(), 8u);
  EXPECT_LT(sink.ends.size(), 200u);
  EXPECT_EQ(sink.ends.back(), (sPoint{100, 0}));
}

TEST(PolynomialSolvers, CubicCurveMatrixOfASerpentine) {
  const sPoint c[4] = {{0, 0}, {1, 2}, {2, -2}, {3, 0}};
  double m[16];
  // For this curve u0 is 0 and o is -36, so the branch for a vanishing u0 runs with r = -108 and t
  // = -54. The first row's k is then -54 and the last row's 54, each with l equal to k³ and a
  // third entry of 1.
  cubicCurveMatrix(m, c);
  // The implicit form k³ − l·m vanishes at both end points.
  for (int row : {0, 3}) {
    const double k = m[4 * row], l = m[4 * row + 1], n = m[4 * row + 2];
    EXPECT_NEAR(k * k * k - l * n, 0, 1e-9) << row;
  }
  const sPoint line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  // All y values are 0, so u0 and o vanish, no branch fills the coefficients and the matrix must
  // be zero throughout; a stray NaN would fail the comparison.
  cubicCurveMatrix(m, line);
  for (double v : m) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace BTESS
