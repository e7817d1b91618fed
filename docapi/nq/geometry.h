// Points and rectangles of the document API, and their conversion from
// page units to whole device units.
#pragma once

#include <cstdint>

namespace nq {

struct RealPoint {
  double x = 0;
  double y = 0;
};

struct IntegralPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const IntegralPoint&) const = default;
};

struct RealRect {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct IntegralRect {
  std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool operator==(const IntegralRect&) const = default;
};

// Each coordinate rounded half away from zero (2.5 is 3, -2.5 is -3).
IntegralPoint toIntegralPoint(const RealPoint& point);
IntegralPoint toIntegralPoint(double x, double y);
// The same for each corner coordinate, each pair ordered minimum first.
IntegralRect toIntegralRect(const RealRect& rect);

// A page's size in pixels, width then height.
struct RealSize {
  double width = 0, height = 0;
  bool operator==(const RealSize&) const = default;
};

// A page's box in points (smaller coordinate of each axis first) and its
// rotation in degrees.
struct PageGeometry {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::int32_t rotation = 0;
  bool operator==(const PageGeometry&) const = default;
};

}  // namespace nq

namespace nq {

// A size in whole device pixels, width then height.
struct IntegralSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const IntegralSize&) const = default;
};

}  // namespace nq
