// Where two lines, or two line segments, meet. The thick stroker uses it for
// miter tips and to trim inner corners; it keeps no state.
#pragma once

namespace morvane::imaging_model {

// The intersection of the line through (x1, y1) and (x2, y2) with the line
// through (x3, y3) and (x4, y4) into (x, y). False, outputs untouched, when
// the lines are parallel or, with segmentTest, when the segments do not
// cross; an end point lying exactly on the other line counts as lying on
// its non-negative side.
bool IntersectLines(double& x, double& y, bool segmentTest, double x1, double y1, double x2,
                    double y2, double x3, double y3, double x4, double y4);

}  // namespace morvane::imaging_model
