/*
 * Compares bounding boxes in user space: the overload with a range matrix maps the state's clip
 * through the inverse, then hands it to the plain overload, which widens stroked bounds and tests
 * for overlap.
 */
#include "engine/render/clip_tests.h"

#include <algorithm>
#include <cfloat>

#include "engine/foundation/base/exceptions.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::pdf::render {

Rectangle WidenForStroke(const GState& state, const Rectangle& bounds) {
  const double width = state.line_width == 0 ? 1e-4 : state.line_width;
  // Width 2 with miter limit 1 gives w = 1.4143, added on both sides.
  const double w = width * std::max(state.miter_limit, static_cast<double>(1.4143f)) * 0.5;
  return {bounds.x - w, bounds.y - w, bounds.width + 2 * w, bounds.height + 2 * w};
}

bool PathBoundsIntersectClip(const GState& state, const Rectangle& clip, const Rectangle& bounds,
                             bool stroked) {
  return RectsIntersect(stroked ? WidenForStroke(state, bounds) : bounds, clip);
}

bool PathBoundsIntersectClip(const GState& state, const Matrix& range, const Rectangle& bounds,
                             bool stroked) {
  Matrix inverse_range;
  // Without a usable mapping the answer is true, so nothing is skipped untested.
  if (!state.device_matrix_invertible() || state.user_clip_bounds().x == -DBL_MAX ||
      !imaging_model::InvertMatrix(inverse_range, range))
    return true;
  Matrix mapping = inverse_range;
  const Matrix& ctm = state.ctm();
  if (!(ctm == Matrix{})) {
    Matrix inverse_ctm;
    if (!imaging_model::InvertMatrix(inverse_ctm, ctm)) throw mvk::corrupt_data();
    // With a CTM doubling and a range moving by 50, clip x 0..50 becomes 0..100, then -50..50,
    // then -25..25.
    mapping = ConcatMatrices(ConcatMatrices(ctm, inverse_range), inverse_ctm);
  }
  return PathBoundsIntersectClip(state, TransformRectBounds(state.user_clip_bounds(), mapping),
                                 bounds, stroked);
}

}  // namespace morvane::pdf::render
