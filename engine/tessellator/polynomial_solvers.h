// Numerical routines of the exact fill engines: real roots of polynomials of
// degree 2 to 4, de Casteljau splits of quadratic and cubic Bezier curves,
// recursive flattening of curves into lines, and the curve-coordinate
// matrix a GPU shader needs to draw a cubic. Double precision throughout;
// no state but two constants computed once.
#pragma once

#include "engine/tessellator/tess_types.h"

namespace BTESS {

// Real roots of a·t² + b·t + c (degenerate leading terms handled): 0 to 2.
int solveQuadratic(double roots[2], double a, double b, double c);
// Real roots of a·t³ + b·t² + c·t + d: 1 or 3 (a double root is given
// twice), or the quadratic's when a is 0.
int solveCubic(double roots[3], double a, double b, double c, double d);
// Real roots of a·t⁴ + ... + e, unsorted: 0 to 4.
int solveQuartic(double roots[4], double a, double b, double c, double d, double e);
// One real root of y³ + p·y² + q·y + r, safe against overflow.
double resolventCubicRoot(double p, double q, double r);

// Splits at t into the left and right pieces (either may alias nothing of
// the input).
void splitQuadAt(const sPoint q[3], double t, sPoint left[3], sPoint right[3]);
void splitCubicAt(const sPoint c[4], double t, sPoint left[4], sPoint right[4]);

// Ascending, in place; for at most a handful of values.
void sortSmall(double* values, int count);

// The cubic's 4x4 curve-coordinate matrix, row i for control point i.
void cubicCurveMatrix(double result[16], const sPoint c[4]);

namespace BezierHelperBase {
// Lines within tolerance of the curve sent to the sink, at most 16 levels of
// halving deep. Always true.
bool flattenQuadToLines(ISegmentSink_T<double>& sink, int depth, sPoint p0, sPoint c,
                        sPoint p1, double tolerance);
bool flattenCubicToLines(ISegmentSink_T<double>& sink, int depth, sPoint p0, sPoint c1,
                         sPoint c2, sPoint p1, double tolerance);
}  // namespace BezierHelperBase

}  // namespace BTESS
