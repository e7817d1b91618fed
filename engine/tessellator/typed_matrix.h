// The typed affine matrix shared by the tessellator, the rasteriser's path
// code and the GPU back end. A matrix carries a type code saying which of its
// entries are non-trivial, and concatenation and point transforms dispatch on
// it through two five-entry tables, so that the common identity, translation
// and scale cases multiply only what they must.
//
// Convention (PDF's): points are row vectors, p' = p·M, so
// x' = a·x + c·y + tx and y' = b·x + d·y + ty, and "M1 then M2" is M1·M2.
#pragma once

#include <cstdint>

namespace BTESS {

enum eMatrixType : std::int32_t {
  kIdentityType = 0,     // a = d = 1, b = c = tx = ty = 0
  kTranslateType = 1,    // a = d = 1, b = c = 0, a translation
  kScaleType = 2,        // b = c = 0, not one of the above
  kAxisSwapType = 3,     // b or c non-zero, a = d = 0
  kGeneralType = 4,      // b or c non-zero, a or d non-zero
};

struct sTypedMatrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  std::int32_t type = kIdentityType;
};

// Computes the type from the six entries by exact comparisons (negative zero
// is zero), stores it and answers the same record. Call it whenever entries
// are written by hand.
sTypedMatrix& classifyMatrix(sTypedMatrix& m);

// A classified matrix from six entries.
inline sTypedMatrix makeTypedMatrix(double a, double b, double c, double d, double tx,
                                    double ty) {
  sTypedMatrix m{a, b, c, d, tx, ty, kIdentityType};
  return classifyMatrix(m);
}

// {1, 0, 0, 1, 0, 0}, type 0: the default transform.
extern const sTypedMatrix kIdentityMatrix;

// Concatenation routines: write m1·m2 (m1 applied first) into out, then
// classify out. flag says which argument has the routine's type (0: m1,
// 1: m2); a routine reads only the entries its type allows to be
// non-trivial in that argument, and all entries of the other.
using ConcatFunction = void (*)(const sTypedMatrix& m1, const sTypedMatrix& m2,
                                sTypedMatrix& out, int flag);
void concatTranslate(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag);
void concatScale(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag);
void concatAxisSwap(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag);
void concatGeneral(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out, int flag);
// Indexed by type; entry 0 is empty.
extern const ConcatFunction kConcatByType[5];

// The product m1·m2 through the table: a copy of the other operand when one
// is the identity; otherwise the routine of m1's type with flag 0 when m1's
// type is the smaller, else the routine of m2's type with flag 1.
void concatTypedMatrices(const sTypedMatrix& m1, const sTypedMatrix& m2, sTypedMatrix& out);

// Point transforms, in place; with applyTranslation 0 only the linear part
// applies (a vector, not a point).
using TransformFunction = void (*)(const sTypedMatrix& m, double& x, double& y,
                                   int applyTranslation);
void transformTranslate(const sTypedMatrix& m, double& x, double& y, int applyTranslation);
void transformScale(const sTypedMatrix& m, double& x, double& y, int applyTranslation);
void transformAxisSwap(const sTypedMatrix& m, double& x, double& y, int applyTranslation);
void transformGeneral(const sTypedMatrix& m, double& x, double& y, int applyTranslation);
// Indexed by type; entry 0 is empty (the identity: callers skip the call).
extern const TransformFunction kTransformByType[5];

// Maps a point through any classified matrix.
inline void transformPoint(const sTypedMatrix& m, double& x, double& y) {
  if (m.type != kIdentityType) kTransformByType[m.type](m, x, y, 1);
}

// The two singular values of the matrix's 2x2 part.
void matrixScales(const sTypedMatrix& m, double& larger, double& smaller);
// The larger singular value.
double maxScale(const sTypedMatrix& m);

}  // namespace BTESS
