#include "engine/render/image/image_decode_plan.h"

#include <gtest/gtest.h>
#include "engine/render/testing/image_info_support.h"

namespace morvane::pdf::render {
namespace {

using testing::TestImageInfo;

TEST(ImageDecodePlanTest, ReductionFactors) {
  struct Case {
    double scale;
    std::int32_t factor;
    std::int32_t shift;
  } cases[] = {
      {1, 1, 0},    {0.51, 1, 0},  {0.5, 2, 1},   {0.3, 3, 1},    {0.26, 3, 1}, {0.25, 4, 2},
      {0.1, 10, 3}, {0.05, 20, 4}, {0.02, 32, 5}, {0.001, 32, 5}, {8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const Matrix m{c.scale, 0, 0, c.scale, 0, 0};
    EXPECT_EQ(GetImageReductionFactor(m), c.factor);
    EXPECT_EQ(PlanImageDecode(TestImageInfo(100, 100, 8, 1), {0, 0, 1000, 1000}, m).thumbnailShift,
              c.shift);
  }
  // The more stretched direction decides.
  EXPECT_EQ(GetImageReductionFactor({0.02, 0, 0, 0.6, 0, 0}), 1);
}

TEST(ImageDecodePlanTest, WindowsAgainstTheClip) {
  const ImageInfo gray1 = TestImageInfo(100, 100, 1, 1);
  // Inside the clip: the whole image.
  ImageDecodePlan plan = PlanImageDecode(gray1, {0, 0, 500, 500}, {1, 0, 0, 1, 10, 10});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 100, 100}));
  EXPECT_EQ(plan.matrix, (Matrix{1, 0, 0, 1, 10, 10}));
  // Outside it: nothing.
  plan = PlanImageDecode(gray1, {0, 0, 50, 50}, {1, 0, 0, 1, 200, 200});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 0, 0}));
  // Singular: nothing, through the identity.
  plan = PlanImageDecode(gray1, {0, 0, 50, 50}, {1, 2, 2, 4, 5, 5});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{0, 0, 0, 0}));
  EXPECT_EQ(plan.matrix, Matrix());
  // Cut on the left: one device pixel of margin, x0 down to a byte (8
  // one-bit samples).
  plan = PlanImageDecode(gray1, {13, 0, 100, 100}, {1, 0, 0, 1, 0, 0});
  EXPECT_EQ(plan.window, (mvk::int_rectangle{8, 0, 100, 100}));
}

TEST(ImageDecodePlanTest, AlignmentUnderReduction) {
  struct Case {
    const char* name;
    std::int64_t bpc;
    std::uint64_t components;
    mvk::int_rectangle window;
  } cases[] = {
      // Samples 29.5 .. 201.5 across and 19.5 .. 121.5 down reach the clip:
      // x0 steps by lcm(8, 2b) / b samples, y0 and y1 by 2 rows.
      {"8-bit RGB: steps of 2", 8, 3, {28, 18, 200, 122}},
      {"8-bit gray: steps of 2", 8, 1, {28, 18, 200, 122}},
      {"4-bit gray: steps of 2", 4, 1, {28, 18, 200, 122}},
      {"2-bit gray: steps of 4", 2, 1, {28, 18, 200, 122}},
      {"1-bit gray: steps of 8", 1, 1, {24, 18, 200, 122}},
      {"2-bit RGB: steps of 4", 2, 3, {28, 18, 200, 122}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageDecodePlan plan = PlanImageDecode(TestImageInfo(200, 200, c.bpc, c.components),
                                                 {16, 11, 100, 60}, {0.5, 0, 0, 0.5, 0.25, 0.25});
    EXPECT_EQ(plan.thumbnailShift, 1);
    EXPECT_EQ(plan.window, c.window);
    // The plan's matrix maps pixels of the halved image.
    EXPECT_EQ(plan.matrix, (Matrix{1, 0, 0, 1, 0.25, 0.25}));
  }
}

}  // namespace
}  // namespace morvane::pdf::render
