// A 2x3 affine matrix [a b c d e f], mapping (x, y) to
// (a·x + c·y + e, b·x + d·y + f): the form of every PDF matrix.
#pragma once

namespace morvane {

struct Matrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;

  bool operator==(const Matrix&) const = default;
};

}  // namespace morvane
