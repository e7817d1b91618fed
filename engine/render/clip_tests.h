// Whether a path or text may be visible: its bounds (widened for a stroke)
// against the graphics state's clip bounds in user space. The render
// consumer skips what cannot be before any rasterisation.
#pragma once

#include "engine/content/gstate.h"
#include "engine/foundation/base/geometry.h"

namespace morvane::pdf::render {

// The bounds of a path grown by what a stroke can add on every side: half
// the line width (1e-4 for a width of 0) times the larger of the miter
// limit and 1.4143 in single precision.
Rectangle WidenForStroke(const GState& state, const Rectangle& bounds);

// clip and bounds in user space; a stroke widens the bounds first. True
// when the bounds and the clip are both non-empty and overlap.
bool PathBoundsIntersectClip(const GState& state, const Rectangle& clip, const Rectangle& bounds,
                             bool stroked);

// The same while drawing through a content range whose matrix is given:
// the state's user clip bounds are mapped by the range's inverse (conjugated
// by the CTM when that is not the identity) first. True, without mapping,
// when the device matrix or the range matrix cannot be inverted or the clip
// bounds are unbounded (start at -DBL_MAX); mvk::corrupt_data when the CTM
// cannot be inverted.
bool PathBoundsIntersectClip(const GState& state, const Matrix& range, const Rectangle& bounds,
                             bool stroked);

}  // namespace morvane::pdf::render
