// A projective (perspective) transform of a view's plane: a 4 × 4 matrix
// applied to a point (x, y, 0, 1) as a row vector, the result divided by
// its w, as the platform's layer transforms were. The toolkit draws a view
// with one as the engine draws everything (its subtree drawn flat, then
// warped onto the quadrilateral); the GTK back end hands the matrix to GTK.
#pragma once

#include <array>

#include "platform/ui/geometry.h"

namespace platform::ui {

struct ProjectiveTransform {
  double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  double m41 = 0, m42 = 0, m43 = 0, m44 = 1;
  bool operator==(const ProjectiveTransform&) const = default;

  static ProjectiveTransform Identity() { return {}; }
  static ProjectiveTransform Translation(double x, double y, double z = 0);
  bool IsIdentity() const { return *this == ProjectiveTransform{}; }
  // This, then other.
  ProjectiveTransform Then(const ProjectiveTransform& other) const;
  // (x, y, 0, 1) through the matrix, divided by w (a w of 0 gives
  // infinities, as the division does).
  Point Apply(Point p) const;

  // The transform taking the rectangle's corners to the four points (top
  // left, top right, bottom left, bottom right): the homography
  // ((a x + b y + c) / (g x + h y + i), (d x + e y + f) / (g x + h y + i))
  // normalised by i, an |i| below 0.0001 first taken as ±0.0001 so that a
  // nearly singular quadrilateral stays finite.
  static ProjectiveTransform RectToQuad(const Rect& rect, Point tl, Point tr, Point bl, Point br);
};

// The 3 × 3 plane homography of a transform's x, y and w columns, row
// major ({a b c; d e f; g h i} as above), and its inverse (empty when
// singular).
std::array<double, 9> PlaneHomography(const ProjectiveTransform& t);
bool InvertHomography(const std::array<double, 9>& h, std::array<double, 9>& inverse);

}  // namespace platform::ui
