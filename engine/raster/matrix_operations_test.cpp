/*
 * Checks the matrix helpers against tables of ordinary, limiting and non-finite input, then the
 * size and header set-up of glyph bitmaps. Output objects start with marker values, so a failing
 * call that writes to them is caught. Successful inversions are checked by multiplying back to the
 * identity.
 */
#include "engine/raster/matrix_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/raster/glyph_bitmap.h"

namespace morvane::imaging_model {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(MatrixOperations, Inversion) {
  struct Case {
    Matrix m;
    bool invertible;
  };
  const Case cases[] = {
      {{1e-17, 0, 0, 1e-17, 0, 0}, false},  // every entry below 2^-52
      {{1e-17, 0, 0, 1e17, 0, 0}, true},    // determinant 1
      {{1, 2, 2, 4, 0, 0}, false},          // determinant 0
      {{2, 0, 0, 4, 6, 8}, true},
      {{0, 1, -1, 0, 5, 5}, true},
      {{1e-200, 0, 0, 1e-200, 0, 0}, false},  // the inverse's entries would overflow
      {{kNaN, 0, 0, 1, 0, 0}, false},
      {{kInf, 0, 0, 1, 0, 0}, false},
      {{1, 0, 0, 1, kNaN, 0}, false},
  };
  for (const Case& c : cases) {
    Matrix out{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(InvertMatrix(out, c.m), c.invertible) << c.m.a << " " << c.m.d;
    if (!c.invertible) {
      EXPECT_EQ(out, (Matrix{7, 7, 7, 7, 7, 7}));
      continue;
    }
    // Inverse after the matrix is the identity.
    const Matrix product = ConcatMatrices(c.m, out);
    // The comparison allows a tolerance because the reciprocal and the products are rounded.
    EXPECT_NEAR(product.a, 1, 1e-12);
    EXPECT_NEAR(product.b, 0, 1e-12);
    EXPECT_NEAR(product.c, 0, 1e-12);
    EXPECT_NEAR(product.d, 1, 1e-12);
    EXPECT_NEAR(product.e, 0, 1e-12);
    EXPECT_NEAR(product.f, 0, 1e-12);
  }
  // Here 1 · 4 − 2 · 2 is 0, so the limit is 0 and no entry lies below it.
  EXPECT_FALSE(IsMatrixInvertible(1, 2, 2, 4));
  // The determinant 0.25 is below 1, so this takes the path that compares entries with the limit.
  EXPECT_TRUE(IsMatrixInvertible(0.5, 0, 0, 0.5));
}

TEST(MatrixOperations, Classification) {
  struct Case {
    Matrix m;
    int kind;
  };
  // The translations in some rows must not affect the class. The last three rows give 0 for a
  // shear, a zero on the diagonal and a NaN.
  const Case cases[] = {
      {{2, 0, 0, 3, 9, 9}, 1},   {{2, 0, 0, -3, 0, 0}, 2}, {{-2, 0, 0, 3, 0, 0}, 3},
      {{-2, 0, 0, -3, 0, 0}, 4}, {{0, 1, 1, 0, 0, 0}, 5},  {{0, 1, -1, 0, 5, 5}, 6},
      {{0, -1, 1, 0, 0, 0}, 7},  {{0, -1, -1, 0, 0, 0}, 8}, {{1, 0.5, 0, 1, 0, 0}, 0},
      {{0, 0, 0, 1, 0, 0}, 0},   {{kNaN, 0, 0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyMatrix(c.m), c.kind);
}

TEST(MatrixOperations, BoxesMappedToIntegerBounds) {
  // x becomes 10 − y and y becomes the old x, so the corners span 9 to 10 and 0 to 2.
  EXPECT_EQ(TransformBoxBounds({0, 0, 2, 1}, {0, 1, -1, 0, 10, 0}), (mvk::box{9, 0, 10, 2}));
  struct Case {
    mvk::box b;
    Matrix m;
    bool fits;
    mvk::int_rectangle out;
  };
  // The third row sits exactly on both integer limits, and the two after it just pass one of them.
  // In the infinite row, infinity times the edge at 0 is already NaN.
  const Case cases[] = {
      {{0.5, 0.5, 1.5, 1.5}, {}, true, {0, 0, 2, 2}},
      {{0, 0, 1, 1}, {2, 0, 0, -2, 0, 0}, true, {0, -2, 2, 0}},
      {{-2147483648.0, 0, 2147483647.0, 1}, {}, true, {INT32_MIN, 0, INT32_MAX, 1}},
      {{-2147483649.0, 0, 1, 1}, {}, false, {}},
      {{0, 0, 2147483647.5, 1}, {}, false, {}},
      {{0, 0, 1, 1}, {kInf, 0, 0, 1, 0, 0}, false, {}},
      {{0, 0, 1, 1}, {1, 0, kNaN, 1, 0, 0}, false, {}},
      {{kNaN, 0, 1, 1}, {}, false, {}},
  };
  for (const Case& c : cases) {
    mvk::int_rectangle out{9, 9, 9, 9};
    EXPECT_EQ(MapBoxToIntBounds(out, c.b, c.m), c.fits);
    EXPECT_EQ(out, c.fits ? c.out : (mvk::int_rectangle{9, 9, 9, 9}));
  }
  mvk::int_rectangle out;
  // x runs from 0.25 · 4 = 1 to 1.25 · 4 = 5.
  EXPECT_TRUE(MapExtentToIntBounds(out, {0.25, 0, 1, 1}, {4, 0, 0, 4, 0, 0}));
  EXPECT_EQ(out, (mvk::int_rectangle{1, 0, 5, 4}));
  EXPECT_FALSE(MapExtentToIntBounds(out, {0, 0, kInf, 1}, {}));
}

TEST(GlyphBitmap, SizeAndHeader) {
  const std::uint64_t header = sizeof(GlyphBitmapHeader);
  // One byte per pixel: 3 · 2 = 6.
  EXPECT_EQ(GlyphBitmapSize({0, 0, 3, 2}), header + 6);
  EXPECT_EQ(GlyphBitmapSize({5, 5, 2, 9}), header);  // inverted: no pixels
  // Each side is 2^32 − 1, too large for a signed 32-bit difference; the product plus the header
  // still fits 64 bits.
  EXPECT_EQ(GlyphBitmapSize({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}),
            header + 0xFFFFFFFFull * 0xFFFFFFFFull);
  // The 4 extra bytes hold the coverage of the 2 × 2 rectangle used below, directly after the
  // header.
  alignas(GlyphBitmapHeader) unsigned char storage[sizeof(GlyphBitmapHeader) + 4];
  auto* record = new (storage) GlyphBitmapHeader;
  record->key.glyphValue = 5;
  InitGlyphBitmapHeader(*record, {1, 1, 3, 3});
  EXPECT_EQ(record->size, header + 4);
  EXPECT_EQ(record->rect, (mvk::int_rectangle{1, 1, 3, 3}));
  // Setting glyphValue alone does not make glyph() usable, and position() throws in the same way.
  EXPECT_THROW(record->key.glyph(), std::bad_cast);
  EXPECT_THROW(record->key.position(), std::bad_cast);
  EXPECT_FALSE(record->key.hasClip);
  EXPECT_EQ(record->coverage(), storage + sizeof(GlyphBitmapHeader));
}

}  // namespace
}  // namespace morvane::imaging_model
