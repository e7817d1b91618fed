// Vector arithmetic on user-space points for the strokers. For a direction
// v, Left(v) turns it a quarter counter-clockwise (y up) and Right(v) a
// quarter clockwise; the stroker offsets a piece to its left.
#pragma once

#include <cmath>

#include "engine/foundation/base/geometry.h"

namespace morvane::imaging_model::stroker {

inline constexpr double kStrokeEpsilon = 0x1p-52;

inline Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator-(const Point& a) { return {-a.x, -a.y}; }
inline Point operator*(double k, const Point& a) { return {k * a.x, k * a.y}; }
inline Point Left(const Point& v) { return {-v.y, v.x}; }
inline Point Right(const Point& v) { return {v.y, -v.x}; }
inline double Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }
inline double Cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }
inline double Length(const Point& v) { return std::hypot(v.x, v.y); }
inline double NormL1(const Point& v) { return std::fabs(v.x) + std::fabs(v.y); }
inline Point Midpoint(const Point& a, const Point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace morvane::imaging_model::stroker
