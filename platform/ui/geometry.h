// The toolkit's geometry in points: points, sizes, rectangles (origin at
// the top left, y down), edge insets and affine transforms, and colours.
#pragma once

#include <algorithm>
#include <cmath>

namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator*(double s) const { return {x * s, y * s}; }
};

// std::hypot keeps very large or small differences from overflowing or vanishing when squared.
inline double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// Distances inward from the four sides, as Rect::Inset applies them; a negative one pushes its
// side outward.
struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// The size may be negative. The plain accessors return it as stored, while the Min and Max ones
// put the edges in order: Rect(10, 0, -4, 5) has x() 10, MinX() 6 and MaxX() 10. IsEmpty counts
// such a rectangle as empty.
struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(double x, double y, double width, double height)
      : origin{x, y}, size{width, height} {}
  Rect(Point origin, Size size) : origin(origin), size(size) {}
  bool operator==(const Rect&) const = default;

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double MinX() const { return std::min(origin.x, origin.x + size.width); }
  double MinY() const { return std::min(origin.y, origin.y + size.height); }
  double MaxX() const { return std::max(origin.x, origin.x + size.width); }
  double MaxY() const { return std::max(origin.y, origin.y + size.height); }
  double MidX() const { return origin.x + size.width / 2; }
  double MidY() const { return origin.y + size.height / 2; }
  Point Center() const { return {MidX(), MidY()}; }
  // Written as a negated comparison so that a NaN size is empty too.
  bool IsEmpty() const { return !(size.width > 0) || !(size.height > 0); }
  // Half-open: the maximum edges are outside.
  bool Contains(Point p) const { return p.x >= MinX() && p.x < MaxX() && p.y >= MinY() && p.y < MaxY(); }
  // The comparisons are strict, so rectangles that just share an edge, such as x 0 to 10 and x 10
  // to 20, do not intersect.
  bool Intersects(const Rect& o) const {
    return !IsEmpty() && !o.IsEmpty() && MinX() < o.MaxX() && o.MinX() < MaxX() &&
           MinY() < o.MaxY() && o.MinY() < MaxY();
  }
  Rect Intersection(const Rect& o) const {
    const double x0 = std::max(MinX(), o.MinX()), y0 = std::max(MinY(), o.MinY());
    const double x1 = std::min(MaxX(), o.MaxX()), y1 = std::min(MaxY(), o.MaxY());
    // No overlap, or a mere shared edge, gives the zero rectangle at (0, 0), so the result's
    // origin means nothing when it is empty.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  Rect Union(const Rect& o) const {
    // An empty rectangle adds nothing, not even its origin. A union can therefore be built up from
    // a default Rect without stretching to (0, 0).
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    const double x0 = std::min(MinX(), o.MinX()), y0 = std::min(MinY(), o.MinY());
    return {x0, y0, std::max(MaxX(), o.MaxX()) - x0, std::max(MaxY(), o.MaxY()) - y0};
  }
  // The size is not clamped: a width of 10 with 6 off both sides becomes -2, which IsEmpty reports
  // as empty.
  Rect Inset(const EdgeInsets& e) const {
    return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
            size.height - e.top - e.bottom};
  }
  // Takes dx and dy off both sides: a width of 100 with dx 10 becomes 80. Negative values grow the
  // rectangle about its centre.
  Rect Inset(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
  }
};

// [a b 0; c d 0; tx ty 1]: p' = (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const AffineTransform&) const = default;

  static AffineTransform Identity() { return {}; }
  static AffineTransform Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // With y down, a positive angle turns clockwise on the screen: a quarter turn takes (1, 0) to
  // (0, 1), which is below the origin.
  static AffineTransform Rotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // Compares exactly, so a product that is the identity but for rounding does not count.
  bool IsIdentity() const { return *this == AffineTransform{}; }
  // This, then other.
  AffineTransform Then(const AffineTransform& o) const {
    // Points are row vectors, so this matrix stands on the left of the product. Scale(2,
    // 2).Then(Translation(10, 0)) takes (1, 0) to (12, 0); the other order gives (22, 0).
    return {a * o.a + b * o.c,        a * o.b + b * o.d,        c * o.a + d * o.c,
            c * o.b + d * o.d,        tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
  }
  double Determinant() const { return a * d - b * c; }
  // The identity when not invertible.
  AffineTransform Inverted() const {
    const double det = Determinant();
    // Just an exact zero or a non-finite determinant is refused. The identity returned looks like
    // a real result, so a caller that must know checks Determinant itself.
    if (det == 0 || !std::isfinite(det)) return {};
    // The last two terms undo the translation after the linear part is inverted: scale 2 with tx
    // 10 gives scale 0.5 with tx -5, and 12 goes back to 1.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The bounding box of the transformed rectangle.
  Rect Apply(const Rect& r) const {
    // After a rotation or skew a different corner may be the outermost, so the four are mapped and
    // their extremes taken. A 10 by 10 square turned by 45 degrees gives a box about 14.14 wide.
    const Point p[4] = {Apply(Point{r.MinX(), r.MinY()}), Apply(Point{r.MaxX(), r.MinY()}),
                        Apply(Point{r.MinX(), r.MaxY()}), Apply(Point{r.MaxX(), r.MaxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
      x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
};

// Straight (not premultiplied) sRGB with alpha, each 0 to 1.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Color&) const = default;
  static Color Rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  static Color Clear() { return {}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color White() { return {1, 1, 1, 1}; }
  static Color Gray(double level, double a = 1) { return {level, level, level, a}; }
  Color WithAlpha(double a) const { return {red, green, blue, a}; }
  bool IsClear() const { return alpha <= 0; }
};

}  // namespace platform::ui
