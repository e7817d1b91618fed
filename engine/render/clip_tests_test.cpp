#include "engine/render/clip_tests.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::render {
namespace {

struct State {
  mvk::transient_heap_scope scope;
  GState state{&GetMorvaneContext(), Matrix{}, Rectangle{0, 0, 100, 100}, nullptr};
};

TEST(PathBoundsIntersectClip, StrokeWidening) {
  State s;
  const Rectangle clip{0, 0, 10, 10};
  // A box ending w short of the clip is visible exactly when the stroke
  // widens it by more than that.
  const struct {
    double width, miter, widening;
  } cases[] = {
      {0, 10, 1e-4 * 10 * 0.5},
      {2, 1, 2 * 1.4142999649047852 * 0.5},
      {1, 4, 2},
  };
  for (const auto& c : cases) {
    s.state.line_width = c.width;
    s.state.miter_limit = c.miter;
    const double gap = c.widening;
    const Rectangle near{10 + gap * 0.99, 2, 5, 5}, far{10 + gap * 1.01, 2, 5, 5};
    EXPECT_TRUE(PathBoundsIntersectClip(s.state, clip, near, true)) << c.width << " " << c.miter;
    EXPECT_FALSE(PathBoundsIntersectClip(s.state, clip, far, true)) << c.width << " " << c.miter;
    EXPECT_FALSE(PathBoundsIntersectClip(s.state, clip, near, false));
  }
  // Empty bounds of a fill never meet; a stroked line of no area does.
  EXPECT_FALSE(PathBoundsIntersectClip(s.state, clip, {2, 2, 0, 5}, false));
  EXPECT_TRUE(PathBoundsIntersectClip(s.state, clip, {2, 2, 0, 5}, true));
}

TEST(PathBoundsIntersectClip, ThroughAContentRange) {
  State s;
  s.state.line_width = 1;
  s.state.miter_limit = 1;
  // The user clip is {0, 0, 100, 100}; a range matrix moving by 50 maps it
  // back by 50 before the test.
  const Matrix range{1, 0, 0, 1, 50, 0};
  EXPECT_TRUE(PathBoundsIntersectClip(s.state, range, {-40, 10, 5, 5}, false));
  EXPECT_FALSE(PathBoundsIntersectClip(s.state, range, {60, 10, 5, 5}, false));
  // A scaled CTM conjugates the range's inverse.
  s.state.ConcatMatrix({2, 0, 0, 2, 0, 0});  // user clip {0, 0, 50, 50}
  EXPECT_TRUE(PathBoundsIntersectClip(s.state, range, {-20, 10, 5, 5}, false));
  EXPECT_FALSE(PathBoundsIntersectClip(s.state, range, {30, 10, 5, 5}, false));
  // A range matrix that cannot be inverted: everything may be visible.
  EXPECT_TRUE(PathBoundsIntersectClip(s.state, Matrix{0, 0, 0, 0, 0, 0}, {900, 900, 1, 1}, false));
}

TEST(PathBoundsIntersectClip, UnboundedClipIsNotMapped) {
  mvk::transient_heap_scope scope;
  // A device matrix that cannot be inverted leaves the user clip unbounded.
  GState state(&GetMorvaneContext(), Matrix{0, 0, 0, 0, 0, 0}, Rectangle{0, 0, 10, 10}, nullptr);
  EXPECT_TRUE(PathBoundsIntersectClip(state, Matrix{1, 0, 0, 1, 5, 5}, {1e300, 1e300, 1, 1}, false));
}

}  // namespace
}  // namespace morvane::pdf::render
