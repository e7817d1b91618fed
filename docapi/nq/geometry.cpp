#include "docapi/nq/geometry.h"

#include <algorithm>
#include <utility>

namespace nq {
namespace {

// Half away from zero, then truncated; values past the 32-bit range
// saturate (NaN gives 0).
std::int32_t roundToIntegral(double value) {
  const double rounded = value >= 0 ? value + 0.5 : value - 0.5;
  if (!(rounded > -2147483648.0)) return rounded != rounded ? 0 : INT32_MIN;
  if (!(rounded < 2147483648.0)) return INT32_MAX;
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

IntegralPoint toIntegralPoint(double x, double y) {
  return {roundToIntegral(x), roundToIntegral(y)};
}

IntegralPoint toIntegralPoint(const RealPoint& point) { return toIntegralPoint(point.x, point.y); }

IntegralRect toIntegralRect(const RealRect& rect) {
  IntegralRect result{roundToIntegral(rect.xMin), roundToIntegral(rect.yMin),
                      roundToIntegral(rect.xMax), roundToIntegral(rect.yMax)};
  if (result.xMin > result.xMax) std::swap(result.xMin, result.xMax);
  if (result.yMin > result.yMax) std::swap(result.yMin, result.yMax);
  return result;
}

}  // namespace nq
