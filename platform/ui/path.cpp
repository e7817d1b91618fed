/*
 * Builds rectangles, rounded rectangles and ellipses from move, line and cubic elements, and
 * measures the box around a path's points. The static makers start an empty path and call the
 * matching Add method. Each Add method appends one closed figure, so a path can hold several.
 */
#include "platform/ui/path.h"

#include <algorithm>

namespace platform::ui {
namespace {
// The control distance of a cubic quarter circle of radius 1.
constexpr double kCircleKappa = 0.5522847498307936;
}  // namespace

Path Path::Rectangle(const Rect& r) {
  Path path;
  path.AddRect(r);
  return path;
}

Path Path::RoundedRectangle(const Rect& r, double radius) {
  Path path;
  path.AddRoundedRect(r, radius);
  return path;
}

Path Path::Ellipse(const Rect& r) {
  Path path;
  path.AddEllipse(r);
  return path;
}

void Path::AddRect(const Rect& r) {
  MoveTo({r.MinX(), r.MinY()});
  LineTo({r.MaxX(), r.MinY()});
  LineTo({r.MaxX(), r.MaxY()});
  LineTo({r.MinX(), r.MaxY()});
  Close();
}

void Path::AddRoundedRect(const Rect& r, double radius) {
  // A 100 by 20 rectangle asked for radius 30 gets 10, which makes its short ends half circles.
  radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  // Written as a negation so that a NaN radius also gives square corners.
  if (!(radius > 0)) {
    AddRect(r);
    return;
  }
  // Distance from the rectangle's corner to a control point: about 4.48 for radius 10, which
  // leaves 5.52 between the control and the arc's end.
  const double k = radius * (1 - kCircleKappa);
  const double x0 = r.MinX(), y0 = r.MinY(), x1 = r.MaxX(), y1 = r.MaxY();
  MoveTo({x0 + radius, y0});
  LineTo({x1 - radius, y0});
  CurveTo({x1 - k, y0}, {x1, y0 + k}, {x1, y0 + radius});
  LineTo({x1, y1 - radius});
  CurveTo({x1, y1 - k}, {x1 - k, y1}, {x1 - radius, y1});
  LineTo({x0 + radius, y1});
  CurveTo({x0 + k, y1}, {x0, y1 - k}, {x0, y1 - radius});
  LineTo({x0, y0 + radius});
  CurveTo({x0, y0 + k}, {x0 + k, y0}, {x0 + radius, y0});
  Close();
}

void Path::AddEllipse(const Rect& r) {
  const double cx = r.MidX(), cy = r.MidY(), rx = r.width() / 2, ry = r.height() / 2;
  const double kx = rx * kCircleKappa, ky = ry * kCircleKappa;
  // From the rightmost point through bottom, left and top, since y grows downward.
  MoveTo({cx + rx, cy});
  CurveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  CurveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  CurveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  CurveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  Close();
}

Rect Path::ControlBounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Element& e : elements_) {
    // Reads just the points this kind uses; the filler ones would stretch the box.
    const int count = e.kind == Kind::kCurve ? 3 : e.kind == Kind::kClose ? 0 : 1;
    for (int i = 0; i < count; ++i) {
      const Point p = e.points[i];
      // The first point seeds the box, so the origin is not drawn into it; a path without points
      // gives a zero rectangle.
      if (!any) {
        x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      }
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace platform::ui
