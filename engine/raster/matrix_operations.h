// Small geometric operations of the rasteriser, shared by the scan
// converter, the compositor and the page-drawing code: inversion and
// classification of affine matrices, and the bounds of transformed
// rectangles as integer pixel rectangles. Matrices map (x, y) to
// (a·x + c·y + e, b·x + d·y + f). None keeps state; failures are reported by
// the result, and no NaN or infinity ever reaches an integer conversion.
#pragma once

#include "engine/foundation/base/geometry.h"

namespace morvane::imaging_model {

// Whether a·d − b·c leaves an inverse with finite entries: true when the
// determinant's magnitude D is at least 1, else only when each of |a|, |b|,
// |c|, |d| is strictly below D × DBL_MAX. False for non-finite entries.
bool IsMatrixInvertible(double a, double b, double c, double d);

// The inverse into out. False, out untouched, when |a|, |b|, |c| and |d| are
// all below 2^-52, when IsMatrixInvertible says no, or when an entry is not
// finite.
bool InvertMatrix(Matrix& out, const Matrix& m);

// The orientation class of an axis-preserving matrix: with b = c = 0, 1 to 4
// for the signs of (a, d) as (+,+), (+,−), (−,+), (−,−); with a = d = 0, 5
// to 8 for the signs of (b, c) in the same order; 0 for everything else
// (including a zero where a sign is needed).
int ClassifyMatrix(const Matrix& m);

// The bounding box of the box's four corners mapped through the matrix.
mvk::box TransformBoxBounds(const mvk::box& b, const Matrix& m);

// TransformBoxBounds, then its enclosing integer rectangle. False, out
// untouched, when the mapped box does not fit the 32-bit range (or is NaN).
bool MapBoxToIntBounds(mvk::int_rectangle& out, const mvk::box& b, const Matrix& m);

// The same for an extent {x, y, width, height}.
bool MapExtentToIntBounds(mvk::int_rectangle& out, const Rectangle& extent, const Matrix& m);

}  // namespace morvane::imaging_model
