#include "engine/raster/line_intersection.h"

namespace morvane::imaging_model {

bool IntersectLines(double& x, double& y, bool segmentTest, double x1, double y1, double x2,
                    double y2, double x3, double y3, double x4, double y4) {
  if (segmentTest) {
    // The sides of P3 and P4 relative to the line P1P2.
    const double l = (y2 - y1) * x1 + (x1 - x2) * y1;
    const double s3 = (y2 - y1) * x3 + (x1 - x2) * y3 - l;
    const double s4 = (y2 - y1) * x4 + (x1 - x2) * y4 - l;
    if ((s3 < 0) == (s4 < 0)) return false;
  }
  // The sides of P1 and P2 relative to the line P3P4.
  const double l = (y4 - y3) * x3 + (x3 - x4) * y3;
  const double m = (y4 - y3) * x1 + (x3 - x4) * y1 - l;
  const double n = (y4 - y3) * x2 + (x3 - x4) * y2 - l;
  if (m == n) return false;
  if (segmentTest && (m < 0) == (n < 0)) return false;
  const double t = m / (m - n);
  x = (1 - t) * x1 + t * x2;
  y = (1 - t) * y1 + t * y2;
  return true;
}

}  // namespace morvane::imaging_model
