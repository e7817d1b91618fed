/*
 * Checks the typed matrix routines against hand-worked values and against the general routines
 * they specialise. Random matrices of each non-identity type go through the specialised routine
 * and through concatGeneral or transformGeneral, and the results must be equal, not merely close.
 * The other tests cover classification, identity operands, products that fall back to a simpler
 * type, vectors and singular values.
 */
#include "engine/tessellator/typed_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace BTESS {
namespace {

TEST(TypedMatrix, ClassificationByExactComparison) {
  struct Case {
    double a, b, c, d, tx, ty;
    int type;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0, 0, kIdentityType},
      {1, 0, 0, 1, 0, 5, kTranslateType},
      {2, 0, 0, 1, 0, 0, kScaleType},
      {1, 0, 0, 2, 3, 4, kScaleType},  // a scale of 1 in one axis is still a scale
      {0, 1, 1, 0, 0, 0, kAxisSwapType},
      {0, 1, 0, 0, 0, 0, kAxisSwapType},  // a degenerate swap
      {0, 0, 0, 0, 0, 0, kScaleType},
      {1, 1, 0, 1, 0, 0, kGeneralType},
      {-0.0, 0, 0, 1, 0, 0, kScaleType},  // negative zero is zero
      {1, -0.0, 0, 1, 0, 0, kIdentityType},
      {1, 0, 0, 1, 1e-300, 0, kTranslateType},
  };
  for (const Case& c : cases) {
    // The type starts as -1, which is no valid code, so a classification that did not store its
    // result would show.
    sTypedMatrix m{c.a, c.b, c.c, c.d, c.tx, c.ty, -1};
    EXPECT_EQ(classifyMatrix(m).type, c.type) << c.a << " " << c.b << " " << c.c << " " << c.d;
  }
}

// A random matrix of the given type with entries in [-4, 4].
sTypedMatrix randomMatrix(std::mt19937_64& rng, int type) {
  std::uniform_real_distribution<double> value(-4, 4);
  // A braced list is evaluated left to right, so tx is drawn before ty and the order of draws is
  // fixed. A translation has no case below, as a = d = 1 and b = c = 0 already fit it.
  sTypedMatrix m{1, 0, 0, 1, value(rng), value(rng), 0};
  switch (type) {
    case kScaleType:
      m.a = value(rng);
      m.d = value(rng);
      break;
    case kAxisSwapType:
      m.a = m.d = 0;
      m.b = value(rng);
      m.c = value(rng);
      break;
    case kGeneralType:
      m.a = value(rng);
      m.b = value(rng);
      m.c = value(rng);
      m.d = value(rng);
      break;
  }
  return classifyMatrix(m);
}

void expectSameMatrix(const sTypedMatrix& x, const sTypedMatrix& y) {
  // Equality is exact, but 0 and -0 compare equal. That matters because the general product adds
  // zero terms that the short routines leave out, which can change the sign of a zero.
  EXPECT_EQ(x.a, y.a);
  EXPECT_EQ(x.b, y.b);
  EXPECT_EQ(x.c, y.c);
  EXPECT_EQ(x.d, y.d);
  EXPECT_EQ(x.tx, y.tx);
  EXPECT_EQ(x.ty, y.ty);
  EXPECT_EQ(x.type, y.type);
}

TEST(TypedMatrix, SpecialisedRoutinesEqualTheGeneralProduct) {
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> value(-100, 100);
  for (int t1 = kTranslateType; t1 <= kGeneralType; ++t1) {
    for (int t2 = kTranslateType; t2 <= kGeneralType; ++t2) {
      for (int round = 0; round < 200; ++round) {
        const sTypedMatrix m1 = randomMatrix(rng, t1);
        const sTypedMatrix m2 = randomMatrix(rng, t2);
        // A draw of exactly 0 could yield another type, and the pair would then exercise a
        // different routine from the one meant.
        ASSERT_EQ(m1.type, t1);
        ASSERT_EQ(m2.type, t2);
        sTypedMatrix typed, general;
        concatTypedMatrices(m1, m2, typed);
        concatGeneral(m1, m2, general, 0);
        expectSameMatrix(typed, general);
      }
      const sTypedMatrix m = randomMatrix(rng, t1);
      for (int round = 0; round < 50; ++round) {
        double x = value(rng), y = value(rng);
        for (int flag = 0; flag <= 1; ++flag) {
          double tx = x, ty = y, gx = x, gy = y;
          kTransformByType[t1](m, tx, ty, flag);
          transformGeneral(m, gx, gy, flag);
          EXPECT_EQ(tx, gx);
          EXPECT_EQ(ty, gy);
        }
      }
    }
  }
}

TEST(TypedMatrix, IdentityOperandsAreCopied) {
  const sTypedMatrix m = makeTypedMatrix(0, 2, 3, 0, 4, 5);
  sTypedMatrix out;
  concatTypedMatrices(kIdentityMatrix, m, out);
  expectSameMatrix(out, m);
  concatTypedMatrices(m, kIdentityMatrix, out);
  expectSameMatrix(out, m);
}

TEST(TypedMatrix, ProductsReclassify) {
  sTypedMatrix out;
  concatTypedMatrices(makeTypedMatrix(1, 0, 0, 1, 2, 3), makeTypedMatrix(1, 0, 0, 1, 5, 5), out);
  EXPECT_EQ(out.type, kTranslateType);
  EXPECT_EQ(out.tx, 7);
  concatTypedMatrices(makeTypedMatrix(1, 0, 0, 1, 2, 3), makeTypedMatrix(1, 0, 0, 1, -2, -3),
                      out);
  EXPECT_EQ(out.type, kIdentityType);
  // A swap of the axes twice: the identity's linear part.
  const sTypedMatrix swap = makeTypedMatrix(0, 1, 1, 0, 0, 0);
  concatTypedMatrices(swap, swap, out);
  EXPECT_EQ(out.type, kIdentityType);
  // The first swap sends (x, y) to (y + 1, x) and the second sends that to (x, y + 1), so the
  // shift moves from tx to ty.
  concatTypedMatrices(makeTypedMatrix(0, 1, 1, 0, 1, 0), swap, out);
  EXPECT_EQ(out.type, kTranslateType);
  EXPECT_EQ(out.ty, 1);
}

TEST(TypedMatrix, TranslationOfAVectorLeavesItUnchanged) {
  double x = 3, y = 4;
  transformTranslate(makeTypedMatrix(1, 0, 0, 1, 10, 20), x, y, 0);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  // x becomes -1·4 + 10 = 6 and y becomes 2·3 + 20 = 26. Computing y from the overwritten x of -4
  // would give 12, so this also checks that the old x is kept.
  transformPoint(makeTypedMatrix(0, 2, -1, 0, 10, 20), x, y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 26);
}

TEST(TypedMatrix, Scales) {
  struct Case {
    sTypedMatrix m;
    double larger, smaller;
  };
  const double golden = (1 + std::sqrt(5.0)) / 2;
  const Case cases[] = {
      {makeTypedMatrix(3, 0, 0, -2, 9, 9), 3, 2},
      {makeTypedMatrix(0, 2, -5, 0, 0, 0), 5, 2},
      {makeTypedMatrix(1, 0, 1, 1, 0, 0), golden, 1 / golden},
      {makeTypedMatrix(1, 1, 1, 1, 0, 0), 2, 0},
  };
  for (const Case& c : cases) {
    double larger, smaller;
    matrixScales(c.m, larger, smaller);
    EXPECT_NEAR(larger, c.larger, 1e-12);
    // The tolerance is looser here because the smaller scale of {1, 1, 1, 1} is the root of a
    // difference that is ideally 0: an error of 1e-16 there grows to 1e-8.
    EXPECT_NEAR(smaller, c.smaller, 1e-7);
    EXPECT_EQ(maxScale(c.m), larger);
  }
  // A rotation by 30 degrees times 2: orthogonal columns, both scales 2.
  const double s = 2 * std::sin(M_PI / 6), c = 2 * std::cos(M_PI / 6);
  double larger, smaller;
  matrixScales(makeTypedMatrix(c, s, -s, c, 0, 0), larger, smaller);
  EXPECT_NEAR(larger, 2, 1e-12);
  EXPECT_NEAR(smaller, 2, 1e-12);
}

}  // namespace
}  // namespace BTESS
