// A path of straight and cubic segments in points (y down).
#pragma once

#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class Path {
 public:
  enum class Kind { kMove, kLine, kCurve, kClose };
  struct Element {
    Kind kind;
    Point points[3];  // kMove, kLine: [0]; kCurve: two controls then the end
  };

  static Path Rectangle(const Rect& r);
  // Corners rounded by radius (at most half the shorter side).
  static Path RoundedRectangle(const Rect& r, double radius);
  static Path Ellipse(const Rect& r);

  void MoveTo(Point p) { elements_.push_back({Kind::kMove, {p}}); }
  void LineTo(Point p) { elements_.push_back({Kind::kLine, {p}}); }
  void CurveTo(Point c1, Point c2, Point p) { elements_.push_back({Kind::kCurve, {c1, c2, p}}); }
  void Close() { elements_.push_back({Kind::kClose, {}}); }
  void AddRect(const Rect& r);
  void AddRoundedRect(const Rect& r, double radius);
  void AddEllipse(const Rect& r);

  bool empty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  // The bounds of every point, controls included.
  Rect ControlBounds() const;

 private:
  std::vector<Element> elements_;
};

}  // namespace platform::ui
