/*
 * Multiplies affine matrices and maps points through them, letting a matrix's type code choose the
 * arithmetic. classifyMatrix sets the code, concatTypedMatrices picks a routine by it, and that
 * routine classifies its product, which is then ready for the next call. A matrix whose entries
 * change without being reclassified gives wrong results, since the code decides which entries are
 * read. matrixScales ignores the code and looks at the entries.
 */
#include "engine/tessellator/typed_matrix.h"

#include <algorithm>
#include <cmath>

namespace BTESS {

sTypedMatrix& classifyMatrix(sTypedMatrix& m) {
  if (m.b == 0 && m.c == 0) {
    if (m.a == 1 && m.d == 1)
      m.type = (m.tx == 0 && m.ty == 0) ? kIdentityType : kTranslateType;
    else
      m.type = kScaleType;
  } else {
    m.type = (m.a == 0 && m.d == 0) ? kAxisSwapType : kGeneralType;
  }
  return m;
}

const sTypedMatrix kIdentityMatrix{1, 0, 0, 1, 0, 0, kIdentityType};

void concatTranslate(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag) {
  const sTypedMatrix& s = flag == 0 ? m1 : m2;
  const sTypedMatrix& g = flag == 0 ? m2 : m1;
  // The result is built in r and copied at the end, so out may be the same object as m1 or m2. The
  // type given here is a placeholder until classifyMatrix runs.
  sTypedMatrix r{g.a, g.b, g.c, g.d, 0, 0, kIdentityType};
  if (flag == 0) {
    // A shift applied first passes through g's linear part: (2, 3) followed by a scale of 2 gives
    // (4, 6). The terms are added in concatGeneral's order; regrouping them could change the
    // rounding and break exact equality with it.
    r.tx = g.tx + g.a * s.tx + g.c * s.ty;
    r.ty = g.b * s.tx + g.d * s.ty + g.ty;
  } else {
    r.tx = g.tx + s.tx;
    r.ty = g.ty + s.ty;
  }
  out = r;
  classifyMatrix(out);
}

void concatScale(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag) {
  const sTypedMatrix& s = flag == 0 ? m1 : m2;
  const sTypedMatrix& g = flag == 0 ? m2 : m1;
  sTypedMatrix r;
  if (flag == 0) {
    r.a = s.a * g.a;
    r.b = s.a * g.b;
    r.c = s.d * g.c;
    r.d = s.d * g.d;
    r.tx = g.tx + g.a * s.tx + g.c * s.ty;
    r.ty = g.b * s.tx + g.d * s.ty + g.ty;
  } else {
    r.a = g.a * s.a;
    r.b = g.b * s.d;
    r.c = g.c * s.a;
    r.d = g.d * s.d;
    r.tx = s.a * g.tx + s.tx;
    r.ty = s.d * g.ty + s.ty;
  }
  out = r;
  classifyMatrix(out);
}

void concatAxisSwap(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag) {
  const sTypedMatrix& s = flag == 0 ? m1 : m2;
  const sTypedMatrix& g = flag == 0 ? m2 : m1;
  sTypedMatrix r;
  if (flag == 0) {
    r.a = s.b * g.c;
    r.b = s.b * g.d;
    r.c = s.c * g.a;
    r.d = s.c * g.b;
    r.tx = g.tx + g.a * s.tx + g.c * s.ty;
    r.ty = g.b * s.tx + g.d * s.ty + g.ty;
  } else {
    // With s.a and s.d zero, g's y entries times s.c become the x entries, and its x entries times
    // s.b the y entries.
    r.a = g.b * s.c;
    r.b = g.a * s.b;
    r.c = g.d * s.c;
    r.d = g.c * s.b;
    r.tx = s.c * g.ty + s.tx;
    r.ty = s.b * g.tx + s.ty;
  }
  out = r;
  classifyMatrix(out);
}

void concatGeneral(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int) {
  sTypedMatrix r;
  r.a = m1.a * m2.a + m1.b * m2.c;
  r.b = m1.a * m2.b + m1.b * m2.d;
  r.c = m1.c * m2.a + m1.d * m2.c;
  r.d = m1.c * m2.b + m1.d * m2.d;
  r.tx = m2.tx + m1.tx * m2.a + m1.ty * m2.c;
  r.ty = m1.tx * m2.b + m1.ty * m2.d + m2.ty;
  out = r;
  classifyMatrix(out);
}

const ConcatFunction kConcatByType[5] = {nullptr, concatTranslate, concatScale, concatAxisSwap,
                                         concatGeneral};

void concatTypedMatrices(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out) {
  // The identity tests must come first, because entry 0 of the table is null. Two operands of
  // equal type take the last branch, with flag 1.
  if (m1.type == kIdentityType)
    out = m2;
  else if (m2.type == kIdentityType)
    out = m1;
  else if (m1.type < m2.type)
    kConcatByType[m1.type](m1, m2, out, 0);
  else
    kConcatByType[m2.type](m1, m2, out, 1);
}

void transformTranslate(const sTypedMatrix& m, double& x, double& y, int applyTranslation) {
  if (applyTranslation) {
    x += m.tx;
    y += m.ty;
  }
}

void transformScale(const sTypedMatrix& m, double& x, double& y, int applyTranslation) {
  x = m.a * x;
  y = m.d * y;
  transformTranslate(m, x, y, applyTranslation);
}

void transformAxisSwap(const sTypedMatrix& m, double& x, double& y, int applyTranslation) {
  const double x0 = x;
  x = m.c * y;
  y = m.b * x0;
  transformTranslate(m, x, y, applyTranslation);
}

void transformGeneral(const sTypedMatrix& m, double& x, double& y, int applyTranslation) {
  const double x0 = x;
  x = m.a * x0 + m.c * y;
  y = m.b * x0 + m.d * y;
  transformTranslate(m, x, y, applyTranslation);
}

const TransformFunction kTransformByType[5] = {nullptr, transformTranslate, transformScale,
                                               transformAxisSwap, transformGeneral};

void matrixScales(const sTypedMatrix& m, double& larger, double& smaller) {
  double sx, sy;
  if (m.b == 0 && m.c == 0) {
    sx = std::fabs(m.a);
    sy = std::fabs(m.d);
  } else if (m.a == 0 && m.d == 0) {
    sx = std::fabs(m.b);
    sy = std::fabs(m.c);
  } else {
    // f is the dot product of (a, b) and (c, d), g and h their squared lengths; the squared scales
    // are (g + h ± r) / 2. For {1, 0, 1, 1}, f = 1, g = 1, h = 2 and r = √5, so the larger scale
    // is about 1.618. When a·c is 0 the orthogonality test cannot pass and this formula is used.
    const double f = m.a * m.c + m.b * m.d;
    const double g = m.a * m.a + m.b * m.b;
    const double h = m.c * m.c + m.d * m.d;
    // Columns orthogonal to within rounding: their lengths are the scales.
    if (std::fabs(f) < std::fabs(m.a * m.c) * 0x1p-52 * 16) {
      sx = std::sqrt(g);
      sy = std::sqrt(h);
    } else {
      const double r = std::sqrt(4 * f * f + (g - h) * (g - h));
      sx = std::sqrt((g + h + r) / 2);
      // Rounding can leave g + h a hair below r for a singular matrix.
      sy = std::sqrt(std::max(0.0, (g + h - r) / 2));
    }
  }
  larger = std::max(sx, sy);
  smaller = std::min(sx, sy);
}

double maxScale(const sTypedMatrix& m) {
  double larger, smaller;
  matrixScales(m, larger, smaller);
  return larger;
}

}  // namespace BTESS
